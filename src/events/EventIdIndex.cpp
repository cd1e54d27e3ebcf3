// The positions of an event store's entries by ID.
#include "EventIdIndex.h"

#include <algorithm>

namespace {
constexpr long kNumbers = 1000000; // six digits
constexpr qsizetype kLongestNumber = 9;
// The table may run this many numbers ahead of the entries taken: IDs counted up from the file's
// first fill it densely, a stray large one stays in the hash.
constexpr long kSpread = 4;
} // namespace

long EventIdIndex::NumberOf(QStringView id)
{
    if (id.size() < 6 || id.size() > kLongestNumber || (id.size() > 6 && id.front() == QLatin1Char('0')))
        return -1;
    long n = 0;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

long EventIdIndex::Find(const QString& id) const
{
    const long n = NumberOf(id);
    if (n >= 0 && size_t(n) < byNumber_.size() && byNumber_[size_t(n)] != 0)
        return long(byNumber_[size_t(n)]);
    // A number taken while the table was too small for it stayed in the hash.
    return others_.isEmpty() ? 0 : others_.value(id, 0);
}

bool EventIdIndex::tableTakes(long n)
{
    if (n < 0)
        return false;
    if (size_t(n) < byNumber_.size())
        return true;
    const long limit = std::max(kNumbers, kSpread * (entries_ + 1));
    if (n >= limit)
        return false;
    // Grown by doubling: a store of IDs below 100,001 takes half a megabyte at most.
    byNumber_.resize(size_t(std::min(limit, std::max(n + 1, long(byNumber_.size()) * 2))));
    return true;
}

void EventIdIndex::Append(const QString& id, long number)
{
    const long position = ++entries_;
    const long n = number;
    if (!tableTakes(n)) {
        if (others_.contains(id))
            shared_ = true;
        else
            others_.insert(id, position);
        return;
    }
    quint32& at = byNumber_[size_t(n)];
    if (at != 0 || (!others_.isEmpty() && others_.contains(id)))
        shared_ = true;
    else
        at = quint32(position);
}

bool EventIdIndex::Remove(const QString& id, long position)
{
    if (shared_ || Find(id) != position)
        return false;
    const long n = NumberOf(id);
    if (n >= 0 && size_t(n) < byNumber_.size() && byNumber_[size_t(n)] == quint32(position))
        byNumber_[size_t(n)] = 0;
    else
        others_.remove(id);
    for (quint32& at : byNumber_)
        at -= at > quint32(position) ? 1 : 0;
    for (long& at : others_)
        at -= at > position ? 1 : 0;
    --entries_;
    return true;
}

void EventIdIndex::Clear()
{
    byNumber_.clear();
    others_.clear();
    entries_ = 0;
    shared_ = false;
}

// The positions of an event store's entries by ID.
#include "EventIdIndex.h"

#include <algorithm>

namespace {
constexpr long kNumbers = 1000000; // six digits
} // namespace

long EventIdIndex::NumberOf(QStringView id)
{
    if (id.size() != 6)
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
    if (n >= 0)
        return size_t(n) < byNumber_.size() ? long(byNumber_[size_t(n)]) : 0;
    return others_.value(id, 0);
}

void EventIdIndex::Append(const QString& id, long number)
{
    const long position = ++entries_;
    if (number < 0) {
        if (others_.contains(id))
            shared_ = true;
        else
            others_.insert(id, position);
        return;
    }
    if (size_t(number) >= byNumber_.size())
        // Grown by doubling, up to the six-digit numbers: a store of IDs below 100,001 takes
        // half a megabyte at most.
        byNumber_.resize(size_t(std::min(kNumbers, std::max(number + 1, long(byNumber_.size()) * 2))));
    quint32& at = byNumber_[size_t(number)];
    if (at != 0)
        shared_ = true;
    else
        at = quint32(position);
}

bool EventIdIndex::Remove(const QString& id, long position)
{
    if (shared_ || Find(id) != position)
        return false;
    const long n = NumberOf(id);
    if (n >= 0)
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

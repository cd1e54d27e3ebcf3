// The reminder pop-up's lines: gathered, then ordered once by their leading number.
#include "ReminderLines.h"

#include "clsReminder.h"
#include "runtime/Value.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

ReminderLines::ReminderLines(QObject* parent) : QAbstractListModel(parent) {}

int16_t ReminderLines::SortKey(const QString& line)
{
    // Only the beginning a number can be read from counts: walk it taking out each "In " met
    // (left to right, as a remove of them all would), up to and with the first character that
    // ends any number. Most lines have no "In " there and are read as they stand.
    const QStringView in(u"In ");
    QString head;
    bool takenOut = false;
    qsizetype kept = 0; // where the part not yet copied into head begins
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u'I' && QStringView(line).sliced(i).startsWith(in)) {
            head += QStringView(line).sliced(kept, i - kept);
            takenOut = true;
            i += in.size();
            kept = i;
            continue;
        }
        if (!ValReadsOnPast(line[i++]))
            break;
    }
    double value;
    if (takenOut) {
        head += QStringView(line).sliced(kept, i - kept);
        value = Val(head);
    } else {
        value = Val(line);
    }
    const double number = std::nearbyint(value);
    // A description that starts with a huge number sorts last rather than failing.
    return int16_t(std::clamp(number, -32768.0, 32767.0));
}

void ReminderLines::Add(const QString& line)
{
    gather({line, SortKey(line)});
}

void ReminderLines::AddComingUp(long days, const QString& desc)
{
    // The key the whole line would give: its day count, held to 16 bits.
    gather(
        {desc, int16_t(std::clamp(days, -32768L, 32767L)), int32_t(std::clamp(days, 0L, long(INT32_MAX)))});
}

QString ReminderLines::Line(int row) const
{
    const Entry& line = lines_[size_t(row)];
    return line.days == kNotComingUp ? line.text : clsReminder::ComingUpLine(line.days, line.text);
}

void ReminderLines::gather(Entry entry)
{
    pending_.push_back(std::move(entry));
    if (!settleQueued_) {
        settleQueued_ = true;
        QMetaObject::invokeMethod(this, &ReminderLines::Settle, Qt::QueuedConnection);
    }
}

void ReminderLines::Expect(qsizetype lines)
{
    pending_.reserve(pending_.size() + size_t(std::max<qsizetype>(lines, 0)));
}

void ReminderLines::Clear()
{
    beginResetModel();
    lines_.clear();
    pending_.clear();
    endResetModel();
}

void ReminderLines::Settle()
{
    settleQueued_ = false;
    if (pending_.empty())
        return;
    // Each line goes before the first line whose number is equal or greater, as if added one by
    // one: the newest first among equals, and before the equal lines already in place. The keys
    // are small numbers, so the lines are placed by counting them: a pass's millions of lines
    // take two walks, not a sort's.
    const auto [low, high] = keyRange();
    std::vector<size_t> next(size_t(high - low) + 1, 0);
    for (const std::vector<Entry>* lines : {&pending_, &lines_})
        for (const Entry& line : *lines)
            ++next[size_t(line.key - low)];
    size_t start = 0;
    for (size_t& count : next)
        start += std::exchange(count, start);
    std::vector<Entry> merged(lines_.size() + pending_.size());
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        merged[next[size_t(it->key - low)]++] = std::move(*it);
    for (Entry& line : lines_)
        merged[next[size_t(line.key - low)]++] = std::move(line);
    beginResetModel();
    lines_ = std::move(merged);
    // Its room goes back too: a pass over a million events would otherwise keep room for the
    // lines of its largest window beside the lines themselves.
    pending_ = std::vector<Entry>();
    endResetModel();
}

std::pair<int, int> ReminderLines::keyRange() const
{
    int low = INT16_MAX;
    int high = INT16_MIN;
    for (const std::vector<Entry>* lines : {&pending_, &lines_})
        for (const Entry& line : *lines) {
            low = std::min<int>(low, line.key);
            high = std::max<int>(high, line.key);
        }
    return {low, high};
}

int ReminderLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant ReminderLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(lines_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return Line(index.row());
    if (role == Qt::UserRole)
        return int(lines_[size_t(index.row())].key);
    return {};
}

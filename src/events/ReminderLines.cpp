// The reminder pop-up's lines: gathered, then ordered once by their leading number.
#include "ReminderLines.h"

#include "runtime/Value.h"

#include <algorithm>
#include <cmath>
#include <iterator>

ReminderLines::ReminderLines(QObject* parent) : QAbstractListModel(parent) {}

int16_t ReminderLines::SortKey(const QString& line)
{
    QString rest = line;
    rest.remove(QStringLiteral("In "), Qt::CaseSensitive);
    const double number = std::nearbyint(Val(rest));
    // A description that starts with a huge number sorts last rather than failing.
    return int16_t(std::clamp(number, -32768.0, 32767.0));
}

void ReminderLines::Add(const QString& line)
{
    pending_.push_back({line, SortKey(line)});
    if (!settleQueued_) {
        settleQueued_ = true;
        QMetaObject::invokeMethod(this, &ReminderLines::Settle, Qt::QueuedConnection);
    }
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
    // one: the newest first among equals, and before the equal lines already in place.
    std::reverse(pending_.begin(), pending_.end());
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    std::stable_sort(pending_.begin(), pending_.end(), byKey);
    std::vector<Entry> merged;
    merged.reserve(lines_.size() + pending_.size());
    std::merge(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
               std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()),
               std::back_inserter(merged), byKey);
    beginResetModel();
    lines_ = std::move(merged);
    pending_.clear();
    endResetModel();
}

int ReminderLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant ReminderLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(lines_.size()))
        return {};
    const Entry& line = lines_[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return line.text;
    if (role == Qt::UserRole)
        return int(line.key);
    return {};
}

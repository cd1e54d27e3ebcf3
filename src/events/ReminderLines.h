#pragma once
#include <QAbstractListModel>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The lines of a reminder pop-up as a list model, in the order of the number each starts with
// (after any "In "), the newest first among equal numbers. A pass adds tens of thousands of lines
// at once, so they are gathered and put in order once, when the lines are next shown or read.
class ReminderLines : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ReminderLines(QObject* parent = nullptr);

    // Gathers a line; it shows after the next Settle (which the event loop also runs soon).
    void Add(const QString& line);
    // Gathers the line "In <days> day(s): <desc>", kept as its two parts: a pass over a million
    // events gathers hundreds of thousands of these, and the description is the event's own.
    void AddComingUp(long days, const QString& desc);
    void Clear();
    // Makes room for this many more lines to gather. The room is only reserved: memory that no
    // line fills is never touched.
    void Expect(qsizetype lines);
    // Every line, those not yet in order too.
    int Count() const { return int(lines_.size() + pending_.size()); }
    // Puts the gathered lines in their places among those already in order.
    void Settle();
    // The line at `row` once settled.
    QString Line(int row) const;
    int16_t Key(int row) const { return lines_[size_t(row)].key; }

    // The number a line starts with once every "In " is taken out of it (0 when there is none),
    // held to 16 bits: COMING UP lines sort by their day count.
    static int16_t SortKey(const QString& line);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    static constexpr int32_t kNotComingUp = -1;
    struct Entry
    {
        QString text; // the line, or the description of a COMING UP line
        int16_t key;
        int32_t days = kNotComingUp;
    };
    void gather(Entry entry);
    // The lowest and highest key of all lines, gathered or in order (at least one).
    std::pair<int, int> keyRange() const;
    std::vector<Entry> lines_;   // in order
    std::vector<Entry> pending_; // in the order added
    bool settleQueued_ = false;
};

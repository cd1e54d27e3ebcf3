// Where each ID's first entry stands in an event store, kept small enough to build with every load.
#pragma once
#include <QHash>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <vector>

// Positions (from 1) of the first entry of each ID. The store's own IDs are six digits: those, and
// the longer numbers a larger file holds, are kept in a table by their number, four bytes each, so
// that millions of entries cost no hash nodes (at ten million a hash took most of the load); any
// other ID, and a number far above the entries taken, goes into a hash.
class EventIdIndex
{
public:
    // The position of the first entry with this ID; 0 when none.
    long Find(const QString& id) const;
    // Takes the next entry, at position Entries() + 1; one whose ID an earlier entry has is
    // counted but not found.
    void Append(const QString& id) { Append(id, NumberOf(id)); }
    // The same with `number`, NumberOf(id), taken earlier where the ID's text was at hand: a load
    // reads it while it makes the event, not when the text has long left the cache.
    void Append(const QString& id, long number);
    // The entry at `position`, whose ID is `id`, is gone and those after it moved up one. False
    // when the index cannot say so (two entries shared an ID): build it again.
    bool Remove(const QString& id, long position);
    void Clear();
    // How many entries the index has taken, in order from the first.
    long Entries() const { return entries_; }

    // The number of a six-digit ID, or of one of seven to nine digits that does not begin with
    // 0 (so that no two IDs share a number); -1 for any other.
    static long NumberOf(QStringView id);

private:
    // The number's place in the table, which grows to take it; false when the number is far
    // above the entries taken, so that one large ID does not claim a large table.
    bool tableTakes(long n);

    std::vector<quint32> byNumber_; // 0: no entry
    QHash<QString, long> others_;
    long entries_ = 0;
    bool shared_ = false; // two entries had one ID
};

// Where each ID's first entry stands in an event store, kept small enough to build with every load.
#pragma once
#include <QHash>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <vector>

// Positions (from 1) of the first entry of each ID. The store's own IDs are six digits: those are
// kept in a table by their number, four bytes each, so that a million entries cost no hash nodes;
// any other ID a file holds goes into a hash.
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

    // The number of a six-digit ID, or -1.
    static long NumberOf(QStringView id);

private:
    std::vector<quint32> byNumber_; // 0: no entry
    QHash<QString, long> others_;
    long entries_ = 0;
    bool shared_ = false; // two entries had one ID
};

#pragma once
#include <QString>
#include <QStringList>

class AppContext;
class clsDbXml;

// Changes to the local and expired events that their files do not hold yet: tried again while the
// program runs, once more at its end, kept as a recovery copy when even that fails, and taken in
// by the next start.
namespace UnsavedChanges {

// The refresh tick: each store whose last save failed is saved again once its retry is due.
void RetryFailedSaves(AppContext& ctx);

// What the end did with the changes that still waited.
struct AtTheEnd
{
    // For the user: where each file's changes are kept, or that they could be kept nowhere; ""
    // when every file holds its store.
    QString message;
    // Some changes could be kept nowhere: ending now loses them.
    bool lost = false;
};
// The end: each store whose last save failed is saved once more, on this thread; a store that
// still cannot be written is kept as a recovery copy.
AtTheEnd SaveAtTheEnd(AppContext& ctx);

// Saves a store whose last save failed once more, on this thread; where that fails too, keeps it as
// a recovery copy. Gives what the user is to hear ("" when it was saved); `lost` is set when no copy
// could be kept.
QString SaveOrKeep(AppContext& ctx, clsDbXml& store, bool& lost);

// The start: takes in the newest recovery copy an earlier end left for the store's file, once the
// store is loaded from that file, and tells the user what became of it. A copy older than the file,
// or one that cannot be read whole, replaces nothing.
void TakeIn(AppContext& ctx, clsDbXml& store);

// Where the recovery copy of an event file lies, in the order they are tried: the user's folder,
// then the user's private runtime folder (memory, gone at log-out, but there when the disk is full).
QStringList CopyPlaces(const AppContext& ctx, const QString& eventFile);

} // namespace UnsavedChanges

#pragma once
#include <QString>

class AppContext;
class QWidget;

// The main window's add and edit commands: each opens the event dialog modally and stores what
// the user saves in the local store, which writes "Events.xml" and the user's shared file.
namespace modZovSubs {

// Opens the dialog on a new event. A saved event gets its next due date, its days left and a new
// ID and joins the local store. True when the event was stored.
bool AddEvent(AppContext& context, QWidget* parent = nullptr);

// Opens the dialog on a copy of the local event EventID, or of the expired one when FromExpired;
// PickShareMode opens the small form that only asks with whom the event is shared. In networked
// mode another user's local event is refused with a message. A saved copy replaces the stored
// event in the local store; one from the expired list leaves that list, and takes a new ID when
// a different local event already has its ID. True when the event was stored; an ID that the
// store does not hold raises 91.
bool EditEvent(AppContext& context, const QString& EventID, bool FromExpired, bool PickShareMode,
               QWidget* parent = nullptr);

} // namespace modZovSubs

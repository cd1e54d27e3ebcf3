#pragma once
#include "foundation/cSharedDateSubs.h"
#include "runtime/OleDate.h"

#include <QString>

class QWidget;

// Asks the user for one date in the date entry dialog.
class cSharedGetDate
{
public:
    // The dialog's separator comes from dateSubs (the system locale's by default), which must
    // outlive this object.
    explicit cSharedGetDate(const cSharedDateSubs* dateSubs = nullptr) : dateSubs_(dateSubs) {}

    // The date the user accepted, without time of day, or 0 when they cancelled. A default of 0
    // opens the dialog on today. Day and month are asked in `order`, the caller's order of
    // showing dates. The dialog is centred on owner, or on the active window.
    OleDate GetDate(const QString& Title, OleDate DefaultDate, DateOrder order, QWidget* owner = nullptr);

private:
    const cSharedDateSubs* dateSubs_;
};

// The program-wide instance, created on first use.
cSharedGetDate& SharedGetDate();

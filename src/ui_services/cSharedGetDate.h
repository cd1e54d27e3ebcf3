#pragma once
#include "runtime/OleDate.h"

#include <QString>

class QWidget;
class cSharedDateSubs;

// Asks the user for one date in the date entry dialog.
class cSharedGetDate
{
public:
    // The dialog's field order and separator come from dateSubs (the system locale's by
    // default), which must outlive this object.
    explicit cSharedGetDate(const cSharedDateSubs* dateSubs = nullptr) : dateSubs_(dateSubs) {}

    // The date the user accepted, without time of day, or 0 when they cancelled. A default of 0
    // opens the dialog on today. The dialog is centred on owner, or on the active window.
    OleDate GetDate(const QString& Title, OleDate DefaultDate, QWidget* owner = nullptr);

private:
    const cSharedDateSubs* dateSubs_;
};

// The program-wide instance, created on first use.
cSharedGetDate& SharedGetDate();

#include "cSharedGetDate.h"

#include "fSHAREDGetDate.h"
#include "foundation/Trap.h"
#include "foundation/cSharedDateSubs.h"
#include "platform/DialogOwner.h"

#include <QPointer>

OleDate cSharedGetDate::GetDate(const QString& Title, OleDate DefaultDate, DateOrder order, QWidget* owner)
{
    OleDate answer;
    // The owner may go away while the dialog runs its own event loop, and take the form with it.
    QPointer<fSHAREDGetDate> form;
    Trap("GetDate", "mSHAREDGetDate", [&] {
        form = new fSHAREDGetDate(dateSubs_ ? *dateSubs_ : DateSubs(), order, DialogOwner::For(owner));
        answer = form->GetDate(Title, DefaultDate);
        if (!form || form->Cancelled)
            answer = OleDate();
    });
    delete form.data();
    return answer;
}

cSharedGetDate& SharedGetDate()
{
    static cSharedGetDate instance;
    return instance;
}

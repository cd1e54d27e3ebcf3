#include "cSharedText.h"

#include "Trap.h"
#include "runtime/RuntimeError.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

// Kept apart from cSharedText.cpp so that the model code using the text helpers does not
// pull in the widget headers.
void cSharedText::HighlightText(QWidget* TextControl) const
{
    Trap("HighlightText", "cText", [&] {
        if (!TextControl)
            throw RuntimeError(rterr::ObjectNotSet);
        if (auto* line = qobject_cast<QLineEdit*>(TextControl))
            line->selectAll();
        else if (auto* rich = qobject_cast<QTextEdit*>(TextControl))
            rich->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(TextControl))
            plain->selectAll();
        else
            throw RuntimeError(rterr::TypeMismatch);
    });
    // The selection has to be painted before the caller goes on, e.g. into a message box.
    QCoreApplication::processEvents();
}

#include "RunModal.h"

#include <QDialog>

int RunModal(QDialog& dialog)
{
    // exec() on its own makes a dialog modal to the whole application.
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog.exec();
}

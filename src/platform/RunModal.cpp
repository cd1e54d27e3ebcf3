#include "RunModal.h"

#include <QDialog>

int RunModal(QDialog& dialog)
{
    // exec() on its own makes a dialog modal to the whole application. Window-modal to no window
    // still waits in exec() and is still the active modal widget, but blocks no other window.
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

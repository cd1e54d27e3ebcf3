#pragma once

class QDialog;

// Runs a dialog modally to the window it belongs to, and to no window when it belongs to none, so
// that windows of their own, such as the reminder and alarm pop-ups, stay usable meanwhile.
// Returns the dialog's result code.
int RunModal(QDialog& dialog);

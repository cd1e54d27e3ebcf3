// The date entry window, typed into from the keyboard. Bytes are keys: 27 Esc, 13 Enter, 8
// Backspace, 9 Tab, 1 F9, 2 F10, anything else the character of that Windows-1252 code.
#include "FuzzSupport.h"
#include "runtime/Cp1252.h"
#include "ui_services/fSHAREDGetDate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

void stroke(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void type(QWidget* target, uint8_t byte)
{
    switch (byte) {
    case 27:
        return stroke(target, Qt::Key_Escape, QStringLiteral("\x1b"));
    case 13:
        return stroke(target, Qt::Key_Return, QStringLiteral("\r"));
    case 8:
        return stroke(target, Qt::Key_Backspace, QStringLiteral("\b"));
    case 9:
        return stroke(target, Qt::Key_Tab, QStringLiteral("\t"));
    case 1:
        return stroke(target, Qt::Key_F9, QString());
    case 2:
        return stroke(target, Qt::Key_F10, QString());
    default: {
        const QString text = Cp1252::Decode(QByteArray(1, char(byte)));
        return stroke(target, text.at(0).toUpper().unicode(), text);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    fSHAREDGetDate form;
    form.show();
    QApplication::setActiveWindow(&form);
    QCoreApplication::processEvents();
    for (size_t i = 0; i < size && form.isVisible(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        type(focused ? focused : &form, data[i]);
    }
    if (form.isVisible())
        form.cmdAccept_Click();
    return 0;
}

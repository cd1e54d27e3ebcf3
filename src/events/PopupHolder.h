// The one window that holds the reminder pop-ups where the program cannot place windows.
#pragma once
#include "PopupHolding.h"

#include <QPointer>
#include <QWidget>

class QCloseEvent;
class QScrollArea;
class QVBoxLayout;

// A window named after the program, with its icon, in which each waiting pop-up is a section with
// its own heading, list and buttons, so that none lies over another where the window system puts
// every new window in the same place. A pop-up moves in and out as the same widget, so whatever the
// user chose in it (the selection, the minutes to sleep) stays as it was. The rules are
// PopupHolding's; this window shows the sections and forwards the close box to each of them.
class PopupHolder : public QWidget
{
    Q_OBJECT
public:
    // Puts `popup` in the window, opening the window where none is open. Without `activate` the
    // window comes up without asking for the keyboard; with it (the user asked for the pop-up) it
    // comes to the front and takes it.
    static void Hold(QWidget* popup, const QString& heading, bool activate);
    // Takes `popup` out as a hidden window of its own with the window flags given; the holder
    // closes when that leaves it empty.
    static void Release(QWidget* popup, Qt::WindowFlags flags);
    // The window open now, or null.
    static PopupHolder* Current();
    ~PopupHolder() override;

    const PopupHolding& Holding() const { return holding_; }

protected:
    // The close box closes each held pop-up, as each one's own close box would.
    void closeEvent(QCloseEvent* event) override;

private:
    PopupHolder();
    void hold(QWidget* popup, const QString& heading, bool activate);
    void release(QWidget* popup);
    void closeWhenEmpty(bool empty);
    void closeLater();

    static QPointer<PopupHolder> current_;
    PopupHolding holding_;
    QScrollArea* area_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    // The window's height when it opened, where the compositor placed it.
    int openedHeight_ = 0;
};

#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

// Drives the first visible top-level window of type W once the code under test shows it, modal
// dialogs included. A window the test leaves open is closed, so a broken test fails instead of
// hanging; Shown() tells whether the window came at all.
class WindowDriver
{
public:
    ~WindowDriver() { delete poller_; }

    template <typename W> void WhenShown(std::function<void(W&)> drive, int maxTicks = 400)
    {
        shown_ = false;
        delete poller_;
        poller_ = new QTimer;
        poller_->setInterval(5);
        auto ticks = std::make_shared<int>(0);
        QTimer* poller = poller_;
        QObject::connect(poller, &QTimer::timeout, [this, poller, drive, ticks, maxTicks] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<W*>(w); window && window->isVisible()) {
                    poller->stop();
                    shown_ = true;
                    drive(*window);
                    if (window->isVisible()) {
                        ADD_FAILURE() << "the window was left open";
                        if constexpr (std::is_base_of_v<QDialog, W>)
                            static_cast<QDialog*>(window)->reject();
                        else
                            window->close();
                    }
                    return;
                }
            if (++*ticks > maxTicks)
                poller->stop();
        });
        poller_->start();
    }
    bool Shown() const { return shown_; }

protected:
    QTimer* poller_ = nullptr;
    bool shown_ = false;
};

// Acts on the next modal dialog of type D once it shows. A dialog the action leaves open is
// rejected after a while, so that a failing test ends instead of hanging.
template <typename D> inline void whenShown(std::function<void(D&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (deadline.hasExpired()) {
                poll->deleteLater();
                ADD_FAILURE() << "the dialog never showed";
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        QPointer<D> guard(dialog);
        act(*dialog);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                static_cast<QDialog*>(guard.data())->reject();
            }
        });
    });
    poll->start();
}

#include "platform/QtDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
TEST(QtDialogTest, FilterNamesCarryTheirPatternsOnce)
{
    struct Case
    {
        QString description;
        QString pattern;
        QString name;
    } const cases[] = {
        {"WAV files (*.wav)", "*.wav", "WAV files (*.wav)"},
        {"Pictures", "*.png;*.jpg", "Pictures (*.png *.jpg)"},
        {"Text: plain", "*.txt", "Text: plain (*.txt)"},
        // A description naming other patterns gets the real ones after it.
        {"Notes (plain)", "*.txt", "Notes (plain) (*.txt)"},
        {"*.wav ", " *.wav", "*.wav  (*.wav)"},
        {"Everything", "", "Everything (*)"},
        {"", "*.log", "(*.log)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtDialogService::NameFilters({{c.description, c.pattern}}), QStringList{c.name})
            << c.description.toStdString();
    }
}
} // namespace

namespace {
// A common dialog that no caller gave a window never takes the active window, such as a reminder
// pop-up, as its owner.
TEST(QtDialogTest, ADialogWithoutOwnerNeverBelongsToTheActivePopUp)
{
    QWidget popUp;
    popUp.show();
    popUp.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &popUp);
    QWidget* parent = &popUp;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            parent = dialog->parentWidget();
            dialog->reject();
        }
    });
    poll.start(10);
    QtDialogService service;
    DialogService::ColorRequest request;
    const DialogService::ColorAnswer answer = static_cast<DialogService&>(service).ColorDialog(request);
    EXPECT_EQ(answer.outcome, DialogService::Outcome::Cancelled);
    EXPECT_EQ(parent, nullptr);
}
} // namespace

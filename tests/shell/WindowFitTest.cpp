// Every window of the program on a laptop screen of 960 x 540 logical pixels (1920 x 1080 at a
// scale factor of 2) and at 100 %: whole on the screen, never below its layout's minimum.
#include "../events/EventsTestBase.h"
#include "WindowDriver.h"
#include "WindowFitCheck.h"
#include "editor/frmEvent.h"
#include "editor/frmMonthView.h"
#include "events/clsLayers.h"
#include "events/frmEditLayers.h"
#include "events/frmReminder.h"
#include "foundation/fSHAREDErrorRpt.h"
#include "net/fSHAREDInternet.h"
#include "net/fSHAREDProxy.h"
#include "net/fSHAREDUpdater.h"
#include "platform/MemorySecretStore.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"
#include "shell/frmSplash.h"
#include "shell/frmTasks.h"
#include "ui_services/cSharedGetDate.h"
#include "ui_services/fSHAREDAbout.h"
#include "ui_services/fSHAREDGetDate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <functional>
#include <memory>

namespace {

class WindowFitTest : public EventsTestBase, protected WindowDriver
{
protected:
    void SetUp() override
    {
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        LoadSettingsFile("Owner,Alice\r\n");
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.SharedFileName = "Shared_Alice.xml";
        ctx.CategoryTable->LoadLayers();
    }

    // Checks a window that its command shows modally, once it is up, and closes it.
    template <typename W> void ExpectFitsWhenShown(const std::function<void()>& open)
    {
        WhenShown<W>([](W& window) {
            ExpectWindowFits(window);
            window.close();
        });
        open();
        EXPECT_TRUE(Shown());
    }

    MemorySecretStore secrets;
};

TEST_F(WindowFitTest, EveryWindowLiesWholeOnTheScreenAndKeepsItsLayoutsMinimum)
{
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        {"main window",
         [&] {
             auto w = std::make_unique<frmMain>(ctx, nullptr);
             w->SetupToolbar();
             w->LayersToForm();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"settings dialog, single user", [&] { return std::unique_ptr<QWidget>(new frmOptions(ctx)); }},
        {"settings dialog, networked",
         [&] {
             auto* w = new frmOptions(ctx);
             w->optNetworked->setChecked(true);
             return std::unique_ptr<QWidget>(w);
         }},
        {"event dialog",
         [&] {
             auto* w = new frmEvent(ctx);
             w->Load();
             return std::unique_ptr<QWidget>(w);
         }},
        {"event dialog, networked, shared with chosen users, timed, running a file",
         [&] {
             settings.sSet("Networked", true);
             auto* w = new frmEvent(ctx);
             w->Load();
             for (QCheckBox* box : {w->chkShared, w->chkSpecificShare, w->chkTimed, w->chkRunFile})
                 box->setChecked(true);
             settings.sSet("Networked", false);
             return std::unique_ptr<QWidget>(w);
         }},
        {"month view", [&] { return std::unique_ptr<QWidget>(new frmMonthView(ctx)); }},
        {"task list", [&] { return std::unique_ptr<QWidget>(new frmTasks(ctx)); }},
        {"category editor", [&] { return std::unique_ptr<QWidget>(new frmEditLayers(*ctx.CategoryTable)); }},
        {"reminder pop-up",
         [&] {
             auto* w = new frmReminder(ctx);
             w->setHeading("TODAY!");
             w->AddToList("Dentist at noon");
             return std::unique_ptr<QWidget>(w);
         }},
        {"about box", [&] { return std::unique_ptr<QWidget>(new fSHAREDAbout); }},
        {"update window",
         [&] { return std::unique_ptr<QWidget>(new fSHAREDUpdater(settings, secrets, ctx.ProgramFolder)); }},
        {"proxy dialog", [&] { return std::unique_ptr<QWidget>(new fSHAREDProxy(settings, secrets)); }},
        {"transfer window", [&] { return std::unique_ptr<QWidget>(new fSHAREDInternet(settings, secrets)); }},
        {"splash", [&] { return std::unique_ptr<QWidget>(new frmSplash); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> window = w.make();
        ExpectWindowFits(*window);
        // The month grid and the splash place their widgets by hand.
        if (window->layout())
            ExpectLowestWidgetAtBottom(*window);
    }
}

// Only the content scrolls: Save, Cancel and the home page in the settings, and the about box's
// buttons, show whole on the screen however far the content is scrolled.
TEST_F(WindowFitTest, DialogButtonsStayInSightWhateverScrolls)
{
    for (const bool networked : {false, true}) {
        SCOPED_TRACE(networked ? "settings dialog, networked" : "settings dialog, single user");
        frmOptions options(ctx);
        options.optNetworked->setChecked(networked);
        ExpectButtonsInSight(options, {options.cmdSave, options.cmdAbort, options.cmdHomePage});
    }
    SCOPED_TRACE("about box");
    fSHAREDAbout about;
    ExpectButtonsInSight(about, {about.cmdNewsSub, about.cmdExit});
}

// The network settings take room only while they show: the single-user dialog has no blank band
// where they would be, and the window grows and shrinks with them as the mode changes.
TEST_F(WindowFitTest, TheHiddenNetworkSettingsTakeNoRoom)
{
    frmOptions options(ctx);
    options.show();
    QCoreApplication::processEvents();
    const QWidget* content = WindowFit::ContentOf(options);
    const int singleContent = content->sizeHint().height();
    const int singleWindow = options.height();
    EXPECT_LE(singleWindow, options.sizeHint().height()) << "no room beyond what the layout asks for";

    options.optNetworked->setChecked(true);
    QCoreApplication::processEvents();
    const int frame = options.Frame2->sizeHint().height();
    EXPECT_GE(content->sizeHint().height() - singleContent, frame) << "the shown frame adds its height";
    EXPECT_EQ(options.height(), std::min(singleWindow + content->sizeHint().height() - singleContent,
                                         WindowFit::Room(options).height()))
        << "the window grows with it, as far as the screen allows";
    ExpectWindowFits(options);
    ExpectButtonsInSight(options, {options.cmdSave, options.cmdAbort, options.cmdHomePage});

    options.optSingle->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(content->sizeHint().height(), singleContent);
    EXPECT_EQ(options.height(), singleWindow) << "and gives the room back";
}

// A window whose content grows while it is open grows with it: no minimum fixed when it was first
// shown holds it below its layout's.
TEST_F(WindowFitTest, TheUpdateWindowGrowsWithItsDetails)
{
    fSHAREDUpdater updater(settings, secrets, ctx.ProgramFolder);
    ExpectWindowFits(updater);
    const int before = updater.height();
    updater.txtDetails->setVisible(true);
    QCoreApplication::processEvents();
    EXPECT_GT(updater.height(), before);
    ExpectWindowFits(updater);
}

// The main window and the update window end in their own widgets, however tall: the thin strip that
// a window manager such as openbox draws below a window that can be resized is its frame's handle.
TEST_F(WindowFitTest, TheLowestWidgetsReachTheBottomEdge)
{
    frmMain main(ctx, nullptr);
    main.SetupToolbar();
    main.LayersToForm();
    ExpectLowestWidgetAtBottom(main);
    main.resize(main.width(), main.height() + 37);
    ExpectLowestWidgetAtBottom(main);

    fSHAREDUpdater updater(settings, secrets, ctx.ProgramFolder);
    ExpectLowestWidgetAtBottom(updater);
    for (const bool details : {true, false}) {
        SCOPED_TRACE(details ? "details shown" : "details hidden again");
        updater.txtDetails->setVisible(details);
        QCoreApplication::processEvents();
        ExpectLowestWidgetAtBottom(updater);
    }
}

TEST_F(WindowFitTest, TheDateDialogLiesWholeOnTheScreen)
{
    ExpectFitsWhenShown<fSHAREDGetDate>(
        [] { SharedGetDate().GetDate("Pick a date", OleDate(), DateOrder::DayFirst); });
}

TEST_F(WindowFitTest, TheErrorReportLiesWholeOnTheScreen)
{
    ExpectFitsWhenShown<fSHAREDErrorRpt>([] {
        fSHAREDErrorRpt report;
        report.ShowError("5 - Invalid procedure call, frmMain", "0");
    });
}

} // namespace

/*
 * Tests the file and folder pickers, cSharedFileSel and FileSelect, against a scripted dialog
 * service that records every request and answers from a queue. With nothing queued, the pickers
 * report a cancel. lastFile and lastFolder read back the latest recorded request, so each test
 * checks both what the picker asked for (folder, title, filters, flags, save or open) and how it
 * split or rebuilt the answer it got. The last test clears the service to reach the real folder
 * dialog offscreen, drives it from a polling timer, and puts the scripted service back.
 */
#include "../events/EventsTestBase.h"
#include "platform/ScriptedDialogService.h"
#include "ui_services/cSHAREDcDlg.h"
#include "ui_services/cSharedFileSel.h"
#include "ui_services/cSharedFileSelect.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {
using Outcome = DialogService::Outcome;
using Kind = DialogService::FileRequest::Kind;

class FilePickerTest : public EventsTestBase
{
protected:
    // The scripted service held by the dialogs member; the last test installs it again after using
    // the real dialog.
    ScriptedDialogService& script() { return dialogs.Script(); }
    // An empty default when nothing was asked, so a missing request fails on a field comparison
    // instead of reading past an empty list.
    DialogService::FileRequest lastFile()
    {
        const auto requests = script().RequestsOf<DialogService::FileRequest>();
        return requests.empty() ? DialogService::FileRequest{} : requests.back();
    }
    DialogService::FolderRequest lastFolder()
    {
        const auto requests = script().RequestsOf<DialogService::FolderRequest>();
        return requests.empty() ? DialogService::FolderRequest{} : requests.back();
    }

    ScopedDialogs dialogs;
};

// The chosen full path is split into a folder without its trailing separator and a bare name;
// PathPlusFilename joins them back.
TEST_F(FilePickerTest, GetFilenameFillsPathAndName)
{
    cSharedFileSel picker;
    picker.setDefaultPath(QStringLiteral("/srv/sounds"));
    picker.WindowTitle = QStringLiteral("Choose");
    script().QueueFiles({"/srv/sounds/bell.wav"});

    picker.GetFilename();

    EXPECT_FALSE(picker.Cancelled);
    EXPECT_EQ(picker.SelectedPath, "/srv/sounds");
    EXPECT_EQ(picker.SelectedFilename, "bell.wav");
    EXPECT_EQ(picker.PathPlusFilename(), "/srv/sounds/bell.wav");
    EXPECT_EQ(lastFile().kind, Kind::Open);
    EXPECT_EQ(lastFile().folder, "/srv/sounds");
    EXPECT_EQ(lastFile().title, "Choose");
    EXPECT_FALSE(lastFile().fileMustExist);
}

TEST_F(FilePickerTest, WithoutADefaultFolderTheProgramFolderThenTheLastFolderIsUsed)
{
    // With no default, the first picker opens in the test's folder; the second picker, with no
    // answer queued, opens where the first one's choice lay, so the last folder carries over
    // between pickers.
    cSharedFileSel first;
    script().QueueFiles({"/srv/sounds/bell.wav"});
    first.GetFilename();
    EXPECT_EQ(lastFile().folder, folder.path());

    cSharedFileSel second;
    second.GetFilename();
    EXPECT_EQ(lastFile().folder, "/srv/sounds");
}

TEST_F(FilePickerTest, DefaultPathEndingInTwoSeparatorsLosesOne)
{
    // Only one of two trailing separators is dropped, for slashes and backslashes alike; a single
    // one is kept, and "//" stays whole.
    const std::pair<QString, QString> cases[] = {
        {"/data//", "/data/"},
        {"/data/", "/data/"},
        {"C:\\Data\\\\", "C:\\Data\\"},
        {"//", "//"},
    };
    for (const auto& [given, used] : cases) {
        cSharedFileSel picker;
        picker.setDefaultPath(given);
        picker.GetFilename();
        EXPECT_EQ(lastFile().folder, used) << given.toStdString();
    }
}

// The pattern is used as both description and pattern, joined by " | "; splitting at the bar
// leaves the blanks, giving "*.wav " and " *.wav".
TEST_F(FilePickerTest, FilepatternIsAOneEntryListWithItsBlanks)
{
    cSharedFileSel picker;
    picker.setFilepattern(QStringLiteral("*.wav"));
    EXPECT_EQ(picker.CommonDialog().Filter(), "*.wav | *.wav");
    picker.GetFilename();
    ASSERT_EQ(lastFile().filters.size(), 1);
    EXPECT_EQ(lastFile().filters[0].description, "*.wav ");
    EXPECT_EQ(lastFile().filters[0].pattern, " *.wav");

    // With no pattern, no filter is sent; with no answer queued, the result is empty.
    EXPECT_TRUE(FileSelect().GetFile(folder.path(), QString()).isEmpty());
    EXPECT_TRUE(lastFile().filters.isEmpty());
}

TEST_F(FilePickerTest, CancelKeepsThePreviousChoiceAndLeavesATrailEntry)
{
    cSharedFileSel picker;
    script().QueueFiles({"/srv/a.txt"});
    picker.GetFilename();

    // Nothing is queued, so this call cancels and keeps the previous folder and name.
    picker.GetFilename();
    EXPECT_TRUE(picker.Cancelled);
    EXPECT_EQ(picker.SelectedPath, "/srv");
    EXPECT_EQ(picker.SelectedFilename, "a.txt");
    EXPECT_EQ(log.CurrentAction(), "User selected cancel. (20001) in DisplayDialog of module cSHAREDFileSel");

    DialogService::FileAnswer failed;
    // A failed answer is logged with its failure code ORed with the dialog's failure base.
    failed.outcome = Outcome::Failed;
    failed.failureCode = DialogService::DialogFailure;
    script().QueueFile(failed);
    picker.GetFilename();
    EXPECT_TRUE(picker.Cancelled);
    EXPECT_TRUE(
        log.CurrentAction().endsWith(QStringLiteral("(%1) in DisplayDialog of module cSHAREDFileSel")
                                         .arg(DialogService::DialogFailure | cSHAREDcDlg::FailureBase)));
}

TEST_F(FilePickerTest, GetPathChoosesAFolderWithTheFolderDialog)
{
    // A chosen folder loses a trailing separator, except the root "/".
    const std::pair<QString, QString> cases[] = {
        {"/data", "/data"},
        {"/data/", "/data"},
        {"/", "/"},
    };
    for (const auto& [chosen, selected] : cases) {
        cSharedFileSel picker;
        // Choosing a folder clears any previous file name.
        picker.SelectedFilename = QStringLiteral("old");
        picker.SetCaption(QStringLiteral("Select the storage path for your data files"));
        picker.setDefaultPath(QStringLiteral("/home"));
        script().QueueFolderChoice(chosen);
        picker.GetPath(0);
        EXPECT_FALSE(picker.Cancelled);
        EXPECT_EQ(picker.SelectedPath, selected);
        EXPECT_EQ(picker.SelectedFilename, "");
        EXPECT_EQ(lastFolder().folder, "/home");
        EXPECT_EQ(lastFolder().title, "Select the storage path for your data files");
    }
    // GetPath only ever uses the folder dialog.
    EXPECT_TRUE(script().RequestsOf<DialogService::FileRequest>().empty());
}

TEST_F(FilePickerTest, SelectGetPathGivesTheArgumentBackOnCancel)
{
    // On cancel, the folder passed in comes back unchanged.
    EXPECT_EQ(FileSelect().GetPath(QStringLiteral("/keep/me")), "/keep/me");
    script().QueueFolderChoice(QStringLiteral("/new/place"));
    EXPECT_EQ(FileSelect().GetPath(QStringLiteral("/keep/me")), "/new/place");
}

TEST_F(FilePickerTest, GetOutputFileAsksBeforeOverwritingAndPrefersDefaultFilename)
{
    cSharedFileSel picker;
    script().QueueFiles({"/out/list.txt"});
    // The given file name is offered in a save request that asks before overwriting; the answer's
    // name goes to OutputFile and its folder to SelectedPath.
    picker.GetOutputFile(QStringLiteral("Save list"), QStringLiteral("/out/draft.txt"), 0);
    EXPECT_EQ(lastFile().kind, Kind::Save);
    EXPECT_TRUE(lastFile().overwritePrompt);
    EXPECT_EQ(lastFile().title, "Save list");
    EXPECT_EQ(lastFile().fileName, "/out/draft.txt");
    EXPECT_EQ(picker.OutputFile, "list.txt");
    EXPECT_EQ(picker.SelectedPath, "/out");
    EXPECT_EQ(picker.CommonDialog().flags() & 0x2, 0x2);

    // A DefaultFilename takes the place of the given name, and only its name part is offered.
    picker.DefaultFilename = QStringLiteral("/elsewhere/wins.txt");
    picker.GetOutputFile(QStringLiteral("Save list"), QStringLiteral("/out/draft.txt"), 0);
    EXPECT_EQ(lastFile().fileName, "wins.txt");

    // A save answer without a name counts as a cancel.
    script().QueueFiles({"/out/"});
    picker.GetOutputFile(QString(), QString(), 0);
    EXPECT_TRUE(picker.Cancelled);
}

TEST_F(FilePickerTest, GetOutputFilenameEnsuresThePatternsExtensionOnTheName)
{
    // The first plain "*.ext" in the pattern gives the extension, added in capitals when the name
    // part lacks it; so "*.csv;*.txt" adds ".CSV".
    struct Case
    {
        QString pattern;
        QString chosen;
        QString result;
    } const cases[] = {
        {"*.txt", "/docs/Notes", "/docs/Notes.TXT"},
        {"*.txt", "/docs/notes.txt", "/docs/notes.txt"},
        {"*.txt", "/docs/report.txt.old", "/docs/report.txt.old"},
        // Only the name part counts.
        {"*.txt", "/docs/notes.txt.d/Notes", "/docs/notes.txt.d/Notes.TXT"},
        // No plain extension in the pattern: nothing is added.
        {"*.*", "/docs/Notes", "/docs/Notes"},
        {"", "/docs/Notes", "/docs/Notes"},
        {"*.csv;*.txt", "/docs/Notes", "/docs/Notes.CSV"},
    };
    for (const Case& c : cases) {
        script().QueueFiles({c.chosen});
        EXPECT_EQ(FileSelect().GetOutputFilename(QStringLiteral("Export"), QStringLiteral("/docs"), QString(),
                                                 c.pattern),
                  c.result)
            << c.pattern.toStdString() << " " << c.chosen.toStdString();
    }
    script().QueueFiles({"/docs/x"});
    FileSelect().GetOutputFilename(QStringLiteral("Export"), QStringLiteral("/docs"), QString(),
                                   QStringLiteral("*.txt"));
    ASSERT_EQ(lastFile().filters.size(), 1);
    // The filter sent to the dialog carries the capitalised pattern too.
    EXPECT_EQ(lastFile().filters[0].pattern, " *.TXT");
    // No answer is queued here, so the result is empty.
    EXPECT_EQ(FileSelect().GetOutputFilename(QStringLiteral("Export"), QString(), QString(),
                                             QStringLiteral("*.txt")),
              "");
}

// GetFile returns the chosen full path, and only when a pattern is given here does the test queue
// an answer.
TEST_F(FilePickerTest, SelectGetFileAndAskForFilenameReturnFullPaths)
{
    script().QueueFiles({"/media/tune.wav"});
    EXPECT_EQ(FileSelect().GetFile(QStringLiteral("/media"), QStringLiteral("*.wav")), "/media/tune.wav");
    EXPECT_EQ(lastFile().folder, "/media");
    EXPECT_EQ(FileSelect().GetFile(QStringLiteral("/media"), QString()), "");

    script().QueueFiles({"/notes/a.txt"});
    EXPECT_EQ(FileSelect().AskForFilename(QStringLiteral("Which file?"), QStringLiteral("/notes/draft.txt"),
                                          QStringLiteral("*.txt")),
              "/notes/a.txt");
    // AskForFilename opens in the default's folder with its trailing separator kept, but offers no
    // name.
    EXPECT_EQ(lastFile().folder, "/notes/");
    EXPECT_EQ(lastFile().title, "Which file?");
    EXPECT_EQ(lastFile().fileName, ""); // the name part is not offered

    // A bare name has no folder; the dialog does not start in the process's current folder.
    FileSelect().AskForFilename(QString(), QStringLiteral("draft.txt"), QString());
    EXPECT_EQ(lastFile().folder, "/notes");
}

TEST_F(FilePickerTest, MultipleFilesComeBackAsFullPaths)
{
    script().QueueFiles({"/pics/a.png", "/pics/b.png"});
    EXPECT_EQ(FileSelect().GetFiles(QStringLiteral("/pics"), QStringLiteral("*.png")),
              QStringList({"/pics/a.png", "/pics/b.png"}));
    EXPECT_TRUE(lastFile().multiSelect);

    script().QueueFiles({"/pics/a.png"});
    // An empty folder and pattern still return the chosen file; with nothing queued the list is
    // empty.
    EXPECT_EQ(FileSelect().GetFiles(QString(), QString()), QStringList({"/pics/a.png"}));
    EXPECT_TRUE(FileSelect().GetFiles(QStringLiteral("/pics"), QString()).isEmpty());
}

TEST_F(FilePickerTest, GetMultiFilesAddsItsFlagsWithOr)
{
    cSharedFileSel picker;
    // The preset flags survive the call below: its own flag is ORed in, and the request then asks
    // for several files that must exist.
    picker.CommonDialog().setflags(0x200 | 0x1000);
    script().QueueFiles({"/pics/a.png", "/pics/b.png"});
    QString directory;
    QStringList files;
    int counter = 0;
    picker.GetMultiFiles(directory, files, counter, 0x200);
    EXPECT_TRUE(lastFile().multiSelect);
    EXPECT_TRUE(lastFile().fileMustExist);
    // The answer is split into one shared folder and bare names, and counter holds their number.
    EXPECT_EQ(directory, "/pics");
    EXPECT_EQ(files, QStringList({"a.png", "b.png"}));
    EXPECT_EQ(counter, 2);
}

// The real folder dialog, offscreen: a folder typed into it comes back, and the process's
// current folder stays where it was.
TEST_F(FilePickerTest, RealFolderDialogReturnsTheTypedFolder)
{
    DialogService::SetInstance(nullptr);
    QDir(folder.path()).mkdir(QStringLiteral("data"));
    const QString wanted = folder.file("data");
    const QString before = QDir::currentPath();

    // On the heap because it deletes itself once the dialog shows or the 10-second deadline
    // passes.
    auto* poll = new QTimer;
    poll->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, wanted, deadline] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // No dialog yet: keep polling until the deadline, then report and stop.
        if (!dialog) {
            if (deadline.hasExpired()) {
                poll->deleteLater();
                ADD_FAILURE() << "the dialog never showed";
            }
            return;
        }
        // Stopped as well as scheduled for deletion, so it cannot fire again before it is gone.
        poll->deleteLater();
        poll->stop();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->windowTitle(), "Data folder");
        // Types the full path into the dialog's own name field, found by its object name, and
        // accepts.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(wanted);
        static_cast<QDialog*>(dialog)->accept();
        // The guard turns null if the dialog is destroyed; the 5-second check rejects a dialog
        // still open, so the test cannot hang.
        QPointer<QFileDialog> guard(dialog);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                guard->reject();
            }
        });
    });
    poll->start();

    cSharedFileSel picker;
    picker.SetCaption(QStringLiteral("Data folder"));
    picker.setDefaultPath(folder.path());
    // Blocks in the dialog's loop while the timer above answers it.
    picker.GetPath(0);
    DialogService::SetInstance(&script());

    EXPECT_FALSE(picker.Cancelled);
    EXPECT_EQ(picker.SelectedPath, wanted);
    // Choosing a folder leaves the process's current folder where it was.
    EXPECT_EQ(QDir::currentPath(), before);
}
} // namespace

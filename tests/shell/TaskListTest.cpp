// The task list: its order, its file and the older file's conversion, what it refuses, its
// window's commands and its printout.
#include "shell/TaskList.h"
#include "../events/EventsTestBase.h"
#include "SyncWatch.h"
#include "platform/RecordingPrinterObject.h"
#include "platform/RecordingPrompter.h"
#include "platform/ScriptedDialogService.h"
#include "runtime/Cp1252.h"
#include "runtime/Value.h"
#include "shell/frmTasks.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <sys/stat.h>

namespace {

QStringList shownTasks(const frmTasks& window)
{
    QStringList shown;
    for (int i = 0; i < window.lst_tasks->count(); ++i)
        shown << window.lst_tasks->item(i)->text();
    return shown;
}

class TaskListTest : public EventsTestBase
{
protected:
    TaskListTest()
    {
        LoadSettingsFile("Owner,Alice\r\n");
        Clock::SetFakeNow(QDateTime(QDate(2008, 4, 15), QTime(9, 0)));
    }

    QStringList Messages() { return prompts->MessageTexts(); }

    ScopedPrompter prompts;
};

} // namespace

TEST(TaskListRules, TasksTakeTheirAlphabeticalPlaceWithoutRegardToCase)
{
    TaskList list;
    list.Add("banana");
    EXPECT_EQ(list.Add("Apple"), 0);
    EXPECT_EQ(list.Add("cherry"), 2);
    EXPECT_EQ(list.Add(""), 0);
    EXPECT_EQ(list.Tasks(), (QStringList{"", "Apple", "banana", "cherry"}));

    // A changed task moves to its own place; the text stays exactly as typed.
    EXPECT_EQ(list.Change(1, "zebra "), 3);
    EXPECT_EQ(list.Tasks(), (QStringList{"", "banana", "cherry", "zebra "}));
}

// The user's locale orders the list, letter case aside: accents do not send a task to the end,
// equal tasks keep their order, and adding one by one gives the order of one sort.
TEST(TaskListRules, TasksFollowTheLocalesAlphabetLetterCaseAside)
{
    const struct
    {
        const char* locale; // nullptr: the user's
        QStringList given;
        QStringList sorted;
    } cases[] = {
        {nullptr,
         {"zebra", "\u00C9clair", "apple", "Apple", "\u00E9clair", "Eclair", "banana"},
         {"apple", "Apple", "banana", "Eclair", "\u00C9clair", "\u00E9clair", "zebra"}},
        {"C", {"zebra", "\u00C9clair", "Apple"}, {"Apple", "\u00C9clair", "zebra"}},
        {"de_DE", {"zebra", "ost", "\u00F6rn", "Oase"}, {"Oase", "\u00F6rn", "ost", "zebra"}},
        {"sv_SE", {"zebra", "ost", "\u00F6rn", "Oase"}, {"Oase", "ost", "zebra", "\u00F6rn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale ? c.locale : "user");
        const auto order = c.locale
                               ? std::make_shared<const TaskOrder>(QLocale(QString::fromLatin1(c.locale)))
                               : TaskOrder::User();
        EXPECT_EQ(TaskList(c.given, order).Tasks(), c.sorted);
        TaskList added({}, order);
        for (const QString& task : c.given)
            added.Add(task);
        EXPECT_EQ(added.Tasks(), c.sorted);
    }
}

TEST(TaskListRules, TheFileIsWrittenByteForByteWithTextsUnchanged)
{
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                                "<Zov2>\r\n"
                                "\t<TASK>\r\n"
                                "\t\t<DETAILS></DETAILS>\r\n"
                                "\t\t<DETAILS>Buy milk & eggs <2 l></DETAILS>\r\n"
                                "\t\t<DETAILS>Caf\xE9 \"quotes\"</DETAILS>\r\n"
                                "\t</TASK>\r\n"
                                "</Zov2>\r\n";
    EXPECT_EQ(TaskList::FileBytes({"", "Buy milk & eggs <2 l>", QString::fromUtf8("Café \"quotes\"")}),
              expected);
    EXPECT_EQ(TaskList::ReadFileBytes(expected),
              (QStringList{"", "Buy milk & eggs <2 l>", QString::fromUtf8("Café \"quotes\"")}));
}

TEST(TaskListRules, AHandWrittenFileIsReadByItsFirstTaskBlockWithTagsInAnyCase)
{
    const struct
    {
        const char* name;
        const char* text;
        QStringList tasks;
    } cases[] = {
        {"lower-case tags, text around the block",
         "junk <details>outside</details>\n<task>\n<details>one</details><Details>two</DETAILS>\n</task>"
         "<TASK><DETAILS>second block</DETAILS></TASK>",
         {"one", "two"}},
        {"no closing TASK reads to the end", "<TASK><DETAILS>a</DETAILS><DETAILS>b", {"a", "b"}},
        {"no TASK at all", "<DETAILS>a</DETAILS>", {}},
        {"pieces without DETAILS give nothing", "<TASK>x</DETAILS>y<DETAILS>z</DETAILS></TASK>", {"z"}},
        {"a second opening tag is dropped, joined tags too",
         "<TASK><DETAILS>a<details>b</DETAILS><DETAILS>c<DET<DETAILS>AILS>d</DETAILS></TASK>",
         {"ab", "c<DETAILS>d"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskList::ReadFileBytes(c.text), c.tasks);
    }
}

TEST(TaskListRules, TextsThatWouldNotReadBackAreRefusedWithTheReason)
{
    const struct
    {
        QString task;
        const char* reason; // part of the message, or nullptr when the task is kept
    } cases[] = {
        {"Plain task & <b>", nullptr},        {"", nullptr},
        {QString::fromUtf8("Café"), nullptr}, {"call <task> team", "\"<TASK>\""},
        {"a </Details> b", "\"</DETAILS>\""}, {"two\nlines", "one line"},
        {"two\rlines", "one line"},           {QString::fromUtf8("Sushi 日本 日"), "stored: \"日本\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.toStdString());
        const std::optional<QString> refusal = TaskList::Refusal(c.task);
        if (!c.reason) {
            EXPECT_FALSE(refusal.has_value());
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(QString::fromUtf8(c.reason))) << refusal->toStdString();
    }
}

TEST_F(TaskListTest, TheOlderFileIsConvertedOnceAndTheFirstTaskSelected)
{
    folder.write("tasklist.dat", "water plants\r\n\r\nAnswer mail\r\n");
    frmTasks window(ctx);

    EXPECT_EQ(shownTasks(window), (QStringList{"", "Answer mail", "water plants"}));
    EXPECT_EQ(window.lst_tasks->currentRow(), 0);
    EXPECT_TRUE(window.lst_tasks->item(0)->isSelected());
    EXPECT_FALSE(QFile::exists(folder.file("tasklist.dat")));
    EXPECT_EQ(folder.read("tasklist.xml"), TaskList::FileBytes({"", "Answer mail", "water plants"}));
}

TEST_F(TaskListTest, WithBothFilesOnlyTheNewOneIsReadAndTheOlderStays)
{
    folder.write("tasklist.dat", "old\r\n");
    folder.write("tasklist.xml", TaskList::FileBytes({"new"}));
    frmTasks window(ctx);

    EXPECT_EQ(shownTasks(window), QStringList{"new"});
    EXPECT_EQ(window.lst_tasks->selectedItems().size(), 0);
    EXPECT_EQ(folder.read("tasklist.dat"), "old\r\n");
}

TEST_F(TaskListTest, TheOlderFileStaysWhenItsTasksWouldNotReadBack)
{
    folder.write("tasklist.dat", "keep </TASK> marker\r\n");
    frmTasks window(ctx);

    EXPECT_EQ(shownTasks(window), QStringList{"keep </TASK> marker"});
    EXPECT_EQ(folder.read("tasklist.dat"), "keep </TASK> marker\r\n");
}

// Something other than a regular file under a task file's name is not read (a pipe would hold the
// window for ever), is named to the user, and is never replaced.
TEST_F(TaskListTest, APipeADeviceOrAFolderInPlaceOfTheFileIsRefusedAndLeftAlone)
{
    const struct
    {
        const char* name;
        std::function<void(const QString&)> make;
        const char* file;
        const char* kind;
    } cases[] = {
        {"pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "tasklist.xml", "a named pipe"},
        {"older pipe",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "tasklist.dat", "a named pipe"},
        {"device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/null", p)); }, "tasklist.xml",
         "a device"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "tasklist.xml", "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder data;
        settings.sSet("DataPath", data.path());
        prompts->Clear();
        const QString path = data.file(c.file);
        c.make(path);
        struct stat before = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        frmTasks window(ctx);
        EXPECT_EQ(window.lst_tasks->count(), 0);
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_EQ(Messages()[0], "The task list cannot be read: " + path + " is " + c.kind +
                                     ". The list is shown empty, and the file is left as it is.");
        EXPECT_FALSE(window.cmd_add->isEnabled());
        EXPECT_FALSE(window.cmd_change->isEnabled());
        EXPECT_FALSE(window.cmd_delete->isEnabled());
        if (QLatin1String(c.file) == QLatin1String("tasklist.xml")) {
            EXPECT_THROW(TaskFiles::Save(data.path(), {"x"}), RuntimeError);
        }

        struct stat after = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST_F(TaskListTest, AddAndChangeKeepTheOrderAndTheFile)
{
    frmTasks window(ctx);
    prompts->QueueInput(QString("banana"));
    prompts->QueueInput(QString("Apple"));
    window.cmd_add->click();
    window.cmd_add->click();
    ASSERT_EQ(prompts->Inputs().size(), 2u);
    EXPECT_EQ(prompts->Inputs()[0].prompt, "Enter a todo item:");
    EXPECT_EQ(prompts->Inputs()[0].caption, "Enter a task");
    EXPECT_EQ(prompts->Inputs()[0].defaultText, "");
    EXPECT_EQ(shownTasks(window), (QStringList{"Apple", "banana"}));

    window.lst_tasks->setCurrentRow(0);
    prompts->QueueInput(QString("cherry"));
    window.cmd_change->click();
    EXPECT_EQ(prompts->Inputs().back().prompt, "");
    EXPECT_EQ(prompts->Inputs().back().caption, "Change Task");
    EXPECT_EQ(prompts->Inputs().back().defaultText, "Apple");
    EXPECT_EQ(shownTasks(window), (QStringList{"banana", "cherry"}));
    EXPECT_EQ(folder.read("tasklist.xml"), TaskList::FileBytes({"banana", "cherry"}));

    // An empty or cancelled change changes nothing.
    window.lst_tasks->setCurrentRow(0);
    prompts->QueueInput(QString());
    prompts->QueueInput(std::nullopt);
    window.cmd_change->click();
    window.cmd_change->click();
    EXPECT_EQ(shownTasks(window), (QStringList{"banana", "cherry"}));
}

TEST_F(TaskListTest, CancelledAddAddsNothingButAnEmptyAnswerAddsAnEmptyTask)
{
    frmTasks window(ctx);
    prompts->QueueInput(std::nullopt);
    window.cmd_add->click();
    EXPECT_EQ(window.lst_tasks->count(), 0);
    EXPECT_FALSE(QFile::exists(folder.file("tasklist.xml")));

    prompts->QueueInput(QString());
    window.cmd_add->click();
    EXPECT_EQ(shownTasks(window), QStringList{""});
    EXPECT_EQ(folder.read("tasklist.xml"), TaskList::FileBytes({""}));
}

// A refused task comes back in the input box as typed, to be mended or cancelled; until an answer
// is kept, neither the list nor the file changes.
TEST_F(TaskListTest, ARefusedTaskIsExplainedAndOfferedAgainAsTyped)
{
    const QString marker = "a </DETAILS> b";
    const QString foreign = QString::fromUtf8("Sushi 日本");
    const struct
    {
        const char* name;
        QPushButton* frmTasks::*button;
        const char* title;
        std::vector<std::optional<QString>> answers;
        QStringList tasks;
    } cases[] = {
        {"add, mended",
         &frmTasks::cmd_add,
         "Enter a task",
         {marker, foreign, QString("a b")},
         {"a b", "one"}},
        {"add, cancelled",
         &frmTasks::cmd_add,
         "Enter a task",
         {QString("two\nlines"), std::nullopt},
         {"one"}},
        {"change, mended", &frmTasks::cmd_change, "Change Task", {foreign, QString("Sushi")}, {"Sushi"}},
        {"change, cancelled", &frmTasks::cmd_change, "Change Task", {marker, std::nullopt}, {"one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("tasklist.xml", TaskList::FileBytes({"one"}));
        prompts->Clear();
        frmTasks window(ctx);
        window.lst_tasks->setCurrentRow(0);
        for (const auto& answer : c.answers)
            prompts->QueueInput(answer);
        (window.*c.button)->click();

        ASSERT_EQ(prompts->Inputs().size(), c.answers.size());
        for (size_t i = 1; i < c.answers.size(); ++i) {
            EXPECT_EQ(prompts->Inputs()[i].caption, c.title);
            EXPECT_EQ(prompts->Inputs()[i].defaultText, *c.answers[i - 1]);
        }
        EXPECT_EQ(Messages().size(), qsizetype(c.answers.size() - 1));
        EXPECT_EQ(shownTasks(window), c.tasks);
        EXPECT_EQ(folder.read("tasklist.xml"), TaskList::FileBytes(c.tasks));
    }
}

TEST_F(TaskListTest, ChangeAndDeleteWithoutASelectionAskForOne)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"one"}));
    frmTasks window(ctx);
    window.cmd_change->click();
    window.cmd_delete->click();
    EXPECT_EQ(Messages(), (QStringList{"Please select a task first", "Please select a task first"}));
    EXPECT_TRUE(prompts->Inputs().empty());
    EXPECT_EQ(shownTasks(window), QStringList{"one"});
}

TEST_F(TaskListTest, DeleteSelectsTheFirstTaskAndTheLastDeleteRemovesTheFile)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"a", "b", "c"}));
    frmTasks window(ctx);
    window.lst_tasks->setCurrentRow(1);
    window.cmd_delete->click();
    EXPECT_EQ(shownTasks(window), (QStringList{"a", "c"}));
    EXPECT_EQ(window.lst_tasks->currentRow(), 0);
    EXPECT_EQ(folder.read("tasklist.xml"), TaskList::FileBytes({"a", "c"}));

    window.cmd_delete->click();
    window.cmd_delete->click();
    EXPECT_EQ(window.lst_tasks->count(), 0);
    EXPECT_FALSE(QFile::exists(folder.file("tasklist.xml")));
    EXPECT_TRUE(Messages().isEmpty());

    frmTasks reopened(ctx);
    EXPECT_EQ(reopened.lst_tasks->count(), 0);
}

TEST_F(TaskListTest, TheFileIsSyncedBeforeItTakesItsNameAndTheFolderAfter)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"old"}));
    SyncWatch watch(folder.file("tasklist.xml"), TaskList::FileBytes({"new"}));
    TaskFiles::Save(folder.path(), {"new"});
    EXPECT_EQ(watch.Steps(), "file:old folder:new");
}

TEST_F(TaskListTest, AFailedSaveKeepsTheOldFileTellsTheUserAndKeepsTheChangeOnScreen)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir(folder.path()).mkdir("data");
    settings.sSet("DataPath", folder.file("data"));
    folder.write("data/tasklist.xml", TaskList::FileBytes({"one"}));
    QFile::setPermissions(folder.file("data"), QFile::ReadOwner | QFile::ExeOwner);
    frmTasks window(ctx);
    prompts->QueueInput(QString("two"));
    window.cmd_add->click();
    QFile::setPermissions(folder.file("data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(shownTasks(window), (QStringList{"one", "two"}));
    EXPECT_EQ(folder.read("data/tasklist.xml"), TaskList::FileBytes({"one"}));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(
        Messages()[0].startsWith("The task list could not be saved to " + folder.file("data/tasklist.xml")));
    log.WriteActionsToLog();
    EXPECT_TRUE(folder.read("log.txt").contains("SaveTasks"));
}

// Another account that can write a folder above the list's could have put its own folder there.
TEST_F(TaskListTest, AListWhoseFolderOthersCouldSwapIsNotWrittenAndTheUserIsTold)
{
    QDir(folder.path()).mkpath("open/data");
    settings.sSet("DataPath", folder.file("open/data"));
    frmTasks window(ctx);
    // Opened to others after the start took the folder.
    ::chmod(QFile::encodeName(folder.file("open")).constData(), 0777);
    prompts->QueueInput(QString("two"));
    window.cmd_add->click();
    EXPECT_EQ(shownTasks(window), QStringList{"two"});
    EXPECT_FALSE(QFile::exists(folder.file("open/data/tasklist.xml")));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], "The task list could not be saved to " + folder.file("open/data/tasklist.xml") +
                                 ": its folder " + folder.file("open/data") +
                                 " lies in a folder other users can write to");
}

TEST_F(TaskListTest, AMissingDataFolderIsASaveFailureNotACrash)
{
    settings.sSet("DataPath", folder.file("gone"));
    frmTasks window(ctx);
    prompts->QueueInput(QString("two"));
    window.cmd_add->click();
    EXPECT_EQ(shownTasks(window), QStringList{"two"});
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(
        Messages()[0].startsWith("The task list could not be saved to " + folder.file("gone/tasklist.xml")));
    log.WriteActionsToLog();
    EXPECT_TRUE(folder.read("log.txt").contains("SaveTasks"));
}

class TaskPrintTest : public TaskListTest
{
protected:
    TaskPrintTest() { PrinterObject::SetInstance(&printer); }
    ~TaskPrintTest() override { PrinterObject::SetInstance(nullptr); }

    void Choose(DialogService::Outcome outcome)
    {
        DialogService::PrintAnswer answer;
        answer.outcome = outcome;
        answer.printer.outputFileName = folder.file("unused.pdf");
        dialogs->QueuePrint(answer);
    }
    QStringList Printed() const
    {
        QStringList texts;
        for (const auto& item : printer.Texts())
            texts << QString::number(item.x) + "," + QString::number(item.y) + ":" + item.text;
        return texts;
    }

    ScopedDialogs dialogs;
    RecordingPrinterObject printer;
};

TEST_F(TaskPrintTest, TheHeadingTakesTheNextPrintZoneAndTasksAreNumbered)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"", "Buy milk"}));
    frmTasks window(ctx);
    Choose(DialogService::Outcome::Accepted);
    window.cmd_print->click();

    // Empty lines print no text but move the position. Font size 10: a zone column is 100 twips, a line 200
    // twips; "Brevant task list" (17 characters) ends in the second zone, so the date begins at the third.
    const QString today = DateText(Clock::Today());
    EXPECT_EQ(Printed(), (QStringList{"0,200:Brevant task list", "2800,200:Printed " + today, "0,800:1) ",
                                      "0,1000:2) Buy milk"}));
    EXPECT_EQ(printer.EndedDocuments(), 1);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TaskPrintTest, AnEmptyListPrintsTheHeadingOnly)
{
    frmTasks window(ctx);
    Choose(DialogService::Outcome::Accepted);
    window.cmd_print->click();
    EXPECT_EQ(Printed(),
              (QStringList{"0,200:Brevant task list", "2800,200:Printed " + DateText(Clock::Today())}));
    EXPECT_EQ(printer.EndedDocuments(), 1);
}

TEST_F(TaskPrintTest, ACancelledChoicePrintsNothingAndAPrinterNotReadyIsReported)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"one"}));
    frmTasks window(ctx);
    Choose(DialogService::Outcome::Cancelled);
    window.cmd_print->click();
    EXPECT_TRUE(printer.Items().empty());
    EXPECT_TRUE(Messages().isEmpty());

    printer.SetDeviceName("Office Laser");
    printer.FailNextDocument(PrinterObject::PrinterError);
    Choose(DialogService::Outcome::Accepted);
    window.cmd_print->click();
    EXPECT_EQ(Messages(), QStringList{"Unable to print. Office Laser not ready"});
    EXPECT_EQ(printer.EndedDocuments(), 0);
}

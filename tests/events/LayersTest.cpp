/*
 * Tests the category-name table of clsLayers and its editing dialog frmEditLayers against a
 * Zov.ini in a temporary program folder. Each test builds a fresh fixture whose clsLayers reads
 * and writes through the fixture's settings store. SetUp routes logging and error reports into
 * fixture members, and TearDown unhooks them. To check what reached the disk, tests read names
 * back through a separate settings store loaded from the file. The dialog tests reuse the fixture,
 * load the table before each test and find controls by object name.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "events/clsLayers.h"
#include "events/frmEditLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDShowError.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"
#include "runtime/RuntimeError.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Keeps the error report's window out of the tests; it remembers what it was asked to show.
class QuietReport : public cSHAREDShowError
{
public:
    // Every message the code under test reports lands here; the failed-save test expects exactly
    // one.
    QStringList shown;
    void ShowErr(const QString& message, const QString&) override { shown << message; }
};

class LayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramLog(&log);
        cSHAREDShowError::SetInstance(&report);
    }
    // Clears the global hooks that SetUp pointed at members of this fixture, because those members
    // are destroyed right after TearDown returns.
    void TearDown() override
    {
        cSHAREDShowError::SetInstance(nullptr);
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    QuietReport report;

    // The same path that layers was built with, so checks on it see what SaveLayers wrote.
    QString ini() const { return folder.file("Zov.ini"); }
    // Tests that expect no save assert that this file is still absent.
    bool fileWritten() const { return QFile::exists(ini()); }
    // A setting as another run of the program would read it back from the file.
    QString savedName(int index) const
    {
        // A separate store holds only what is in the file, so names that sit in the fixture's
        // settings but were never written come back as the sentinel below.
        cSHAREDSettings fresh;
        fresh.LoadSettings(ini());
        return CStr(fresh.sGet("Layer" + QString::number(index), Value("<missing>")));
    }
    // Categories first..last get names of the user's.
    void nameCategories(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            layers.setLayer(i, "Mine " + QString::number(i));
    }

    // Members are built in declaration order, so folder must come before log and layers, which
    // take its paths, and settings before layers, which keeps a reference to it.
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    ScopedPrompter prompts;
    cSHAREDSettings settings;
    clsLayers layers{folder.file("Zov.ini"), settings};
};

// After a load from empty settings, the table holds 21 entries: 0 "Shared", 1 to 19 "Layer n", and
// 20 "All Categories".
TEST_F(LayersTest, FreshSettingsGiveTheDefaultNames)
{
    layers.LoadLayers();
    EXPECT_EQ(layers.Layer(0), "Shared");
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(layers.Layer(i), "Layer " + QString::number(i));
    EXPECT_EQ(layers.Layer(20), "All Categories");
}

TEST_F(LayersTest, LoadReadsStoredNamesButNeverThoseOfSharedAndAll)
{
    // Stored values are kept raw: padding stays, an empty value stays empty, and "True" stays
    // text. The entries for 0 and 20 are ignored on load.
    folder.write("Zov.ini", "LAYER0,Home\r\nLAYER3, Work \r\nLAYER4,\r\nLAYER7,True\r\nLAYER20,Any\r\n");
    settings.LoadSettings(ini());
    layers.LoadLayers();
    EXPECT_EQ(layers.Layer(0), "Shared");
    EXPECT_EQ(layers.Layer(3), " Work ");
    EXPECT_EQ(layers.Layer(4), ""); // a name stored empty stays empty
    EXPECT_EQ(layers.Layer(7), "True");
    EXPECT_EQ(layers.Layer(5), "Layer 5");
    EXPECT_EQ(layers.Layer(20), "All Categories");
}

// Valid indexes are 0 through 20. Anything outside that range raises the error for reading and for
// writing alike.
TEST_F(LayersTest, IndexOutsideTheTableRaisesSubscriptOutOfRange)
{
    for (int index : {-1, 21, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ErrorOf([&] { (void)layers.Layer(index); }), rterr::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { layers.setLayer(index, "x"); }), rterr::SubscriptOutOfRange);
    }
    // Index 20 can be written even though a load puts its fixed name back; ErrorOf gives 0 when
    // nothing was raised.
    EXPECT_EQ(ErrorOf([&] { layers.setLayer(20, "x"); }), 0);
}

// A save writes all 21 entries, fixed ones included, as "LAYERn,value" lines ending in CRLF, with
// values unchanged.
TEST_F(LayersTest, SaveWritesAll21NamesToTheSettingsFile)
{
    layers.LoadLayers();
    layers.setLayer(0, "Home");
    layers.setLayer(2, " Padded ");
    layers.setLayer(3, "");
    ASSERT_TRUE(layers.SaveLayers());

    const QByteArray bytes = folder.read("Zov.ini");
    for (const char* line : {"LAYER0,Home\r\n", "LAYER2, Padded \r\n", "LAYER3,\r\n", "LAYER19,Layer 19\r\n",
                             "LAYER20,All Categories\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line;

    // A second clsLayers on a store loaded from the file must read back the same names 1 to 19.
    cSHAREDSettings fresh;
    fresh.LoadSettings(ini());
    clsLayers again(ini(), fresh);
    again.LoadLayers();
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(again.Layer(i), layers.Layer(i)) << i;
}

// The file's folder does not exist, so the save fails and is reported once. The names still reach
// the in-memory store.
TEST_F(LayersTest, SaveReportsAFileThatCannotBeWritten)
{
    layers.setSettingsFilePath(folder.file("missing/Zov.ini"));
    layers.LoadLayers();
    EXPECT_FALSE(layers.SaveLayers());
    EXPECT_EQ(report.shown.size(), 1) << "the failed save is reported";
    // The names are in the store all the same, for the next save to write.
    EXPECT_EQ(CStr(settings.sGet("Layer20")), "All Categories");
}

// A lookup trims blanks and ignores case; "layer 5" finds 5 because that category still has its
// own default name.
TEST_F(LayersTest, SeekFindsANamedCategoryIgnoringCaseAndBlanks)
{
    layers.LoadLayers();
    layers.setLayer(3, "Work");
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"layer 5", 5}, {"LAYER 19", 19}, {"Work", 3}, {"  work  ", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(layers.SeekLayerIndex(c.name), c.index) << c.name;
    // Finding an existing category must not write the file.
    EXPECT_FALSE(fileWritten()); // finding allocates nothing
}

// A new name takes the highest free category, counting down from 19, and is saved at once. Trace:
// Alpha gets 19, Beta 18, alpha finds 19 again, Gamma 17, and 16 is left alone.
TEST_F(LayersTest, SeekAllocatesFrom19DownAndFindsThePlacedNameAgain)
{
    layers.LoadLayers();
    EXPECT_EQ(layers.SeekLayerIndex("Alpha"), 19);
    EXPECT_EQ(savedName(19), "Alpha");
    EXPECT_EQ(layers.SeekLayerIndex("Beta"), 18);
    EXPECT_EQ(layers.SeekLayerIndex("alpha"), 19);
    EXPECT_EQ(layers.SeekLayerIndex("Gamma"), 17);
    EXPECT_EQ(savedName(18), "Beta");
    EXPECT_EQ(savedName(17), "Gamma");
    EXPECT_EQ(layers.Layer(16), "Layer 16");
}

// Free means the category still has exactly its own default. Here 19 is renamed, 18 holds another
// category's default and 17 differs only in case, so "New" lands on 16.
TEST_F(LayersTest, SeekSkipsCategoriesThatAreNotUnderTheirOwnDefaultName)
{
    layers.LoadLayers();
    layers.setLayer(19, "Projects");
    layers.setLayer(18, "Layer 19"); // the default of another category: named by the user
    layers.setLayer(17, "layer 17"); // not exactly the default
    EXPECT_EQ(layers.SeekLayerIndex("New"), 16);
    EXPECT_EQ(savedName(16), "New");
    EXPECT_EQ(layers.Layer(18), "Layer 19");
}

// With 1 to 19 all named by the user, no category can be taken: the result is -1, and the table
// and file stay unchanged.
TEST_F(LayersTest, SeekWithNoFreeCategoryReturnsMinusOneAndChangesNothing)
{
    layers.LoadLayers();
    nameCategories(1, 19);
    EXPECT_EQ(layers.SeekLayerIndex("Another"), -1);
    EXPECT_FALSE(fileWritten());
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(layers.Layer(i), "Mine " + QString::number(i));
}

// "Shared" in any case and padding gives 0, even while category 5 has that name. Blank names and
// "All Categories" give -1 and allocate nothing.
TEST_F(LayersTest, SeekMapsSharedToZeroAndRefusesEmptyAndAllCategories)
{
    layers.LoadLayers();
    layers.setLayer(5, "Shared"); // a user's category of that name does not hide category 0
    const struct
    {
        QString name;
        int index;
    } cases[] = {
        {"Shared", 0},          {" SHARED ", 0},         {"", -1}, {"    ", -1}, {"\t\r\n", -1},
        {"All Categories", -1}, {"all categories ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layers.SeekLayerIndex(c.name), c.index) << c.name.toStdString();
    EXPECT_EQ(layers.Layer(19), "Layer 19");
    EXPECT_FALSE(fileWritten());
}

// Cleaning a new name trims it, drops tabs, line breaks, C1 and DEL characters, and angle
// brackets, ends the name at a NUL, and keeps at most 64 characters. For cutAtBlank, the first 64
// characters are 63 'y' and a blank, and only the 63 letters survive.
TEST_F(LayersTest, SeekCleansANewNameBeforeStoringIt)
{
    const QString longName = QString(70, QChar('x'));
    const QString cutAtBlank = QString(63, QChar('y')) + " tail";
    const struct
    {
        QString raw;
        QString stored;
    } cases[] = {
        {"  Team  ", "Team"},
        {"Team\tA\r\nB", "TeamAB"},
        {QString("Pay") + QChar(0x85) + QChar(0x7F) + "roll", "Payroll"},
        {QString("ab") + QChar(0) + "cd", "ab"},
        {"Team<Owner>Eve</Owner>", "TeamOwnerEve/Owner"},
        {longName, QString(64, QChar('x'))},
        {cutAtBlank, QString(63, QChar('y'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        layers.LoadLayers();
        const int16_t index = layers.SeekLayerIndex(c.raw);
        ASSERT_EQ(index, 19);
        EXPECT_EQ(layers.Layer(19), c.stored);
        EXPECT_EQ(savedName(19), c.stored);
        // The same name from the next file finds the category instead of taking another.
        EXPECT_EQ(layers.SeekLayerIndex(c.raw), 19);
        EXPECT_EQ(layers.Layer(18), "Layer 18");
        // Clears the stored names so the next LoadLayers restores the defaults and 19 is free
        // again.
        settings.DeleteAllSettings();
    }
}

class EditLayersTest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        layers.LoadLayers();
    }
    // Finds a child by object name; a missing one fails the test and comes back null.
    template <typename W> W* control(frmEditLayers& form, const QString& name)
    {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* box(frmEditLayers& form, int index)
    {
        return control<QLineEdit>(form, "txtDesc(" + QString::number(index) + ")");
    }
};

// The dialog shows trimmed names. Its captions are "Shared:", "n:" and "All Categories:", it has
// no minimise or maximise buttons, and each named box is the same object as the matching
// form.txtDesc entry.
TEST_F(EditLayersTest, ShowsTheTableWithTrimmedNamesAndItsCaptions)
{
    layers.setLayer(3, "  Work  ");
    layers.setLayer(4, "");
    frmEditLayers form(layers);
    EXPECT_EQ(form.windowTitle(), "Category Names");
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    const struct
    {
        int index;
        const char* caption;
        const char* text;
    } rows[] = {{0, "Shared:", "Shared"}, {3, "3:", "Work"},       {4, "4:", ""},
                {10, "10:", "Layer 10"},  {19, "19:", "Layer 19"}, {20, "All Categories:", "All Categories"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(control<QLabel>(form, "Label1(" + QString::number(r.index) + ")")->text(), r.caption);
        EXPECT_EQ(box(form, r.index)->text(), r.text);
        EXPECT_EQ(box(form, r.index), form.txtDesc[r.index]);
    }
    EXPECT_EQ(control<QPushButton>(form, "cmdAbort")->text(), "Cancel");
    EXPECT_EQ(control<QPushButton>(form, "cmdAccept")->text(), "Accept");
}

// Accept stores each box's text untrimmed, including the fixed entries 0 and 20, saves the file
// and closes the dialog as accepted.
TEST_F(EditLayersTest, AcceptStoresTheNamesAsTypedAndSavesThem)
{
    frmEditLayers form(layers);
    form.show();
    box(form, 0)->setText("Mine");
    box(form, 3)->setText(" Home ");
    box(form, 20)->setText("Everything");
    control<QPushButton>(form, "cmdAccept")->click();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(layers.Layer(3), " Home ");
    EXPECT_EQ(savedName(3), " Home ");
    EXPECT_EQ(savedName(0), "Mine");
    EXPECT_EQ(savedName(20), "Everything");

    // What the main window does after the dialog: the fixed names return at once.
    layers.LoadLayers();
    EXPECT_EQ(layers.Layer(0), "Shared");
    EXPECT_EQ(layers.Layer(20), "All Categories");
    EXPECT_EQ(layers.Layer(3), " Home ");
}

// A refused name gives one message and keeps the dialog open with focus in the offending box.
// Nothing is stored, not even the valid "Garden" in box 3.
TEST_F(EditLayersTest, AcceptRefusesNamesThatCannotBeStoredAsTyped)
{
    const struct
    {
        int index;
        QString typed;
        QString message;
    } cases[] = {
        {5, "Team<Owner>Eve</Owner>",
         "The name of category 5 cannot contain \"<\" or \">\". Please choose another."},
        {0, "a>b", "The name of category Shared cannot contain \"<\" or \">\". Please choose another."},
        {12, QString::fromUtf8("日本 und 日曜"),
         QString::fromUtf8(
             "The name of category 12 contains characters that cannot be stored: \"日本曜\". Only "
             "the Western European character set (Windows-1252) can be kept in the program's "
             "files; please remove or replace them.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        frmEditLayers form(layers);
        form.show();
        box(form, 3)->setText("Garden");
        box(form, c.index)->setText(c.typed);
        prompts->Clear();
        control<QPushButton>(form, "cmdAccept")->click();

        ASSERT_EQ(prompts->Messages().size(), 1u);
        EXPECT_EQ(prompts->Messages()[0].prompt, c.message);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.focusWidget(), box(form, c.index));
        EXPECT_EQ(layers.Layer(3), "Layer 3");
        EXPECT_FALSE(fileWritten());
    }
    // Every character of Windows-1252 can be stored, its own signs included.
    frmEditLayers form(layers);
    form.show();
    box(form, 4)->setText(QString::fromUtf8("Café & Bücher € 50%"));
    prompts->Clear();
    control<QPushButton>(form, "cmdAccept")->click();
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_EQ(savedName(4), QString::fromUtf8("Café & Bücher € 50%"));
}

// Cancel stores nothing: neither the table nor the settings store nor the file changes.
TEST_F(EditLayersTest, CancelAfterTypingStoresNothing)
{
    frmEditLayers form(layers);
    form.show();
    box(form, 5)->setText("Typed");
    control<QPushButton>(form, "cmdAbort")->click();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(layers.Layer(5), "Layer 5");
    EXPECT_FALSE(settings.IsSettingPresent("Layer5"));
    EXPECT_FALSE(fileWritten());
}

// QPointer keeps the form's address for the timer lambdas. Both timers belong to the form, so they
// cannot fire after it is deleted.
TEST_F(EditLayersTest, ModalRunEndsWhenTheUserAccepts)
{
    QPointer<frmEditLayers> form = new frmEditLayers(layers);
    QTimer::singleShot(0, form, [&] {
        box(*form, 7)->setText("Garden");
        form->cmdAccept->click();
    });
    // Should the click not end the run, the test fails instead of hanging.
    QTimer::singleShot(5000, form, [&] { form->done(-1); });
    EXPECT_EQ(form->exec(), QDialog::Accepted);
    EXPECT_EQ(layers.Layer(7), "Garden");
    delete form;
}

TEST_F(EditLayersTest, ClickingIntoABoxSelectsItsWholeName)
{
    frmEditLayers form(layers);
    form.show();
    QLineEdit* target = box(form, 12);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    // Sends a press and release at the box's centre directly to it, without a real pointer.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // Lets any deferred handling of the click run before the selection is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(target->selectedText(), "Layer 12");
}

} // namespace

/*
 * Checks the common-dialog component and its lower routines, first against a scripted dialog
 * service, then against the real Qt dialogs shown offscreen. The scripted service records each
 * request and replays queued answers; when nothing is queued it answers as a cancel, which many
 * cases rely on. The first fixture installs its own high-resolution printer as the current printer
 * for the life of each test. Tests set properties, call a Show method, then compare the recorded
 * request and the properties, errors or log entries that result. The second fixture has no script,
 * so whenShown callbacks act on each real dialog as it opens.
 */
#include "../events/EventsTestBase.h"
#include "ErrorOf.h"
#include "WindowDriver.h"
#include "platform/RecordingShell.h"
#include "platform/ScriptedDialogService.h"
#include "ui_services/cSHAREDcDlg.h"
#include "ui_services/cSHAREDcDlgG.h"
#include "ui_services/cSharedPrinter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace {
using Outcome = DialogService::Outcome;
// The component separates filter pairs and multiple file names with NUL characters.
const QChar NUL(0);

QString nuls(QString text)
{
    // Tests write NULs as bars to keep strings readable; "A|a" becomes A, NUL, a.
    return text.replace(QLatin1Char('|'), NUL);
}

// Returns the RuntimeError that f raised, or nullopt if it returned normally; other exception
// types pass on to the caller.
std::optional<RuntimeError> raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e;
    }
    return std::nullopt;
}

// An answer that reports failure with the service's failure code, used to drive the error paths.
DialogService::FileAnswer failedFile()
{
    DialogService::FileAnswer answer;
    answer.outcome = Outcome::Failed;
    answer.failureCode = DialogService::DialogFailure;
    return answer;
}

int ole(const QColor& c)
{
    // Packs a colour the way the component stores it, red in the low byte: QColor(0x10, 0x20,
    // 0x30) gives 0x302010.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

class CommonDialogTest : public EventsTestBase
{
protected:
    // The fixture's printer becomes the current printer; the destructor clears it again so no
    // later code reaches a destroyed printer.
    CommonDialogTest() { SetCurrentPrinter(&printer); }
    ~CommonDialogTest() override { SetCurrentPrinter(nullptr); }

    ScriptedDialogService& script() { return dialogs.Script(); }
    DialogService::FileRequest lastFileRequest()
    {
        auto requests = script().RequestsOf<DialogService::FileRequest>();
        // A default request when none was recorded, so field checks fail plainly instead of
        // reading past an empty list.
        return requests.empty() ? DialogService::FileRequest{} : requests.back();
    }

    // Members are built in declaration order, so the scripted service and the printer exist before
    // dlg and are destroyed after it.
    ScopedDialogs dialogs;
    QPrinter printer{QPrinter::HighResolution};
    cSHAREDcDlg dlg;
};

TEST_F(CommonDialogTest, StartsWithTheDocumentedDefaults)
{
    EXPECT_FALSE(dlg.CancelError());
    // The filter index starts at 1, and the font name starts as the application font's family.
    EXPECT_EQ(dlg.FilterIndex(), 1);
    EXPECT_EQ(dlg.flags(), 0);
    EXPECT_EQ(dlg.Color(), 0);
    EXPECT_EQ(dlg.Copies(), 0);
    EXPECT_EQ(dlg.hWnd(), nullptr);
    EXPECT_EQ(dlg.Object(), nullptr);
    EXPECT_TRUE(dlg.Filename().isEmpty());
    EXPECT_EQ(dlg.Fontname(), QGuiApplication::font().family());
    EXPECT_FALSE(dlg.FontBold());
}

struct FilterCase
{
    const char* filter; // "|" stands for itself; NULs are written as "~"
    int filterIndex;
    int chosen; // 0-based answer of the dialog
    std::vector<std::pair<QString, QString>> offered;
    // The 0-based index of the filter the request preselects.
    int offeredIndex;
    const char* filterAfter; // "|" here stands for NUL
    // The 1-based index the component reports once the answer is back.
    int filterIndexAfter;
};

TEST_F(CommonDialogTest, FilterListRoundTrip)
{
    // Only the chosen pair stays in Filter afterwards, with its 1-based position; in the second
    // case answer 1 leaves "All files|*.*" and index 2.
    const FilterCase cases[] = {
        {"WAV files (*.wav)|*.wav", 1, 0, {{"WAV files (*.wav)", "*.wav"}}, 0, "WAV files (*.wav)|*.wav", 1},
        // A colon is text; only the bar separates.
        {"Text: plain|*.txt|All files|*.*",
         2,
         1,
         {{"Text: plain", "*.txt"}, {"All files", "*.*"}},
         1,
         "All files|*.*",
         2},
        {"Text: plain|*.txt|All files|*.*",
         1,
         0,
         {{"Text: plain", "*.txt"}, {"All files", "*.*"}},
         0,
         "Text: plain|*.txt",
         1},
        // A description without a pattern at the end is not offered.
        {"A|a|B", 1, 0, {{"A", "a"}}, 0, "A|a", 1},
        // The entry a dialog left behind is offered again on its own.
        {"A~a", 1, 0, {{"A", "a"}}, 0, "A|a", 1},
        // 0 means the first; past the end shows the first.
        {"A|a|B|b", 0, 0, {{"A", "a"}, {"B", "b"}}, 0, "A|a", 1},
        {"A|a|B|b", 7, 1, {{"A", "a"}, {"B", "b"}}, 0, "B|b", 2},
        // No list: the index stands.
        {"", 1, 0, {}, 0, "", 1},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.filter);
        cSHAREDcDlg d;
        // Tildes in the table become real NULs before the filter is set.
        d.setFilter(QString::fromUtf8(c.filter).replace(QLatin1Char('~'), NUL));
        d.setFilterIndex(c.filterIndex);
        // The answer picks filter c.chosen; the file chosen is the same in every case.
        script().QueueFiles({folder.file("a.wav")}, c.chosen);
        d.ShowOpen();

        const DialogService::FileRequest request = lastFileRequest();
        ASSERT_EQ(request.filters.size(), qsizetype(c.offered.size()));
        for (size_t i = 0; i < c.offered.size(); ++i) {
            EXPECT_EQ(request.filters[i].description, c.offered[i].first);
            EXPECT_EQ(request.filters[i].pattern, c.offered[i].second);
        }
        EXPECT_EQ(request.filterIndex, c.offeredIndex);
        // Bars in filterAfter are converted back to NULs to match what the component stores.
        EXPECT_EQ(d.Filter(), nuls(QString::fromUtf8(c.filterAfter)));
        EXPECT_EQ(d.FilterIndex(), c.filterIndexAfter);
    }
}

TEST_F(CommonDialogTest, OpenPassesItsPropertiesAndReadsTheChoiceBack)
{
    dlg.setDialogTitle(QStringLiteral("Pick a sound"));
    dlg.setInitDir(folder.path());
    dlg.setFilename(QStringLiteral("alarm.wav"));
    dlg.setDefaultExt(QStringLiteral("wav"));
    script().QueueFiles({folder.file("bell.wav")});

    dlg.ShowOpen();

    const DialogService::FileRequest request = lastFileRequest();
    EXPECT_EQ(request.kind, DialogService::FileRequest::Kind::Open);
    EXPECT_EQ(request.title, "Pick a sound");
    EXPECT_EQ(request.folder, folder.path());
    EXPECT_EQ(request.fileName, "alarm.wav");
    EXPECT_EQ(request.defaultSuffix, "wav");
    EXPECT_EQ(dlg.Filename(), folder.file("bell.wav"));
    // FileTitle is the name part of the chosen path, without its folder.
    EXPECT_EQ(dlg.FileTitle(), "bell.wav");
}

TEST_F(CommonDialogTest, OpenFlagsDecideTheDialogAndTheReturnedWord)
{
    struct Case
    {
        int flagsIn;
        bool readOnlyAnswer;
        bool mustExist, multi, readOnly, hide;
        int flagsOut;
    } const cases[] = {
        {0x1000, false, true, false, false, false, 0x1000},
        {0x200, false, false, true, false, false, 0x80200},
        {0x1 | 0x4, false, false, false, true, true, 0x4},
        {0x1 | 0x4, true, false, false, true, true, 0x5},
        // Bits the dialog does not know have no effect and do not come back.
        {0x800 | 0x8 | 0x2, false, false, false, false, false, 0},
        // There are no templates: the template bit is cleared.
        {0x40, false, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagsIn);
        cSHAREDcDlg d;
        d.setflags(c.flagsIn);
        DialogService::FileAnswer answer;
        answer.outcome = Outcome::Accepted;
        answer.files = {folder.file("a.txt")};
        answer.readOnly = c.readOnlyAnswer;
        script().QueueFile(answer);
        d.ShowOpen();

        const DialogService::FileRequest request = lastFileRequest();
        EXPECT_EQ(request.fileMustExist, c.mustExist);
        EXPECT_EQ(request.multiSelect, c.multi);
        EXPECT_EQ(request.readOnlyChecked, c.readOnly);
        EXPECT_EQ(request.hideReadOnly, c.hide);
        EXPECT_EQ(d.flags(), c.flagsOut);
    }
}

TEST_F(CommonDialogTest, SaveAsksForOverwriteOnlyWithItsBitAndKeepsIndexZero)
{
    // 0x2 turns on the overwrite prompt; 0x40 is cleared after the dialog, and 0x4 comes back.
    dlg.setflags(0x2 | 0x40);
    dlg.setFilter(QStringLiteral("Text|*.txt|All|*"));
    // Index 0 reaches the save request as 0; answer 1 then becomes index 2, with only that pair
    // kept.
    dlg.setFilterIndex(0);
    script().QueueFiles({folder.file("out.txt")}, 1);

    dlg.ShowSave();

    const DialogService::FileRequest request = lastFileRequest();
    EXPECT_EQ(request.kind, DialogService::FileRequest::Kind::Save);
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(request.filterIndex, 0);
    EXPECT_EQ(dlg.flags(), 0x2 | 0x4);
    EXPECT_EQ(dlg.FilterIndex(), 2);
    EXPECT_EQ(dlg.Filter(), nuls("All|*"));
    EXPECT_EQ(dlg.FileTitle(), "out.txt");

    // With the overwrite bit gone, the next save sends no prompt.
    dlg.setflags(0);
    script().QueueFiles({folder.file("out.txt")});
    dlg.ShowSave();
    EXPECT_FALSE(lastFileRequest().overwritePrompt);
}

TEST_F(CommonDialogTest, CancelAndFailureClearTheOutputsAndRaiseAsTold)
{
    const QString own = CommonDialogErrorSource();
    // Raised failure numbers are the service's failure code offset by FailureBase.
    const int failure = DialogService::DialogFailure | cSHAREDcDlg::FailureBase;
    struct Case
    {
        bool save;
        bool cancelError;
        bool fails;
        int number; // 0: nothing raised
        QString source;
        int filterIndexAfter;
    } const cases[] = {
        {false, false, false, 0, {}, -1},       {true, false, false, 0, {}, 0},
        {false, true, false, 20001, own, -1},   {true, true, false, 20001, QStringLiteral("ShowSave"), 0},
        {false, false, true, failure, own, -1}, {true, false, true, failure, QStringLiteral("ShowSave"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "save " << c.save << " cancelError " << c.cancelError << " fails " << c.fails);
        cSHAREDcDlg d;
        d.setFilename(QStringLiteral("old.txt"));
        d.setFileTitle(QStringLiteral("old.txt"));
        d.setFilter(QStringLiteral("A|a"));
        d.setflags(0x1000);
        d.setCancelError(c.cancelError);
        // Rows without fails queue nothing, and the script answers them as a cancel.
        if (c.fails)
            script().QueueFile(failedFile());

        const auto error = raised([&] { c.save ? d.ShowSave() : d.ShowOpen(); });
        if (c.number == 0) {
            EXPECT_FALSE(error.has_value());
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Number(), c.number);
            EXPECT_EQ(error->Source(), c.source);
            if (c.number == 20001) {
                EXPECT_EQ(error->Description(), "User selected cancel.");
            }
        }
        // Whatever the outcome, the file outputs, the filter and the flags are all cleared.
        EXPECT_EQ(d.Filename(), "");
        EXPECT_EQ(d.FileTitle(), "");
        EXPECT_EQ(d.Filter(), "");
        EXPECT_EQ(d.flags(), 0);
        EXPECT_EQ(d.FilterIndex(), c.filterIndexAfter);
        // ExtendedError keeps the service's raw code, without FailureBase.
        EXPECT_EQ(d.DialogRoutines().ExtendedError(), c.fails ? DialogService::DialogFailure : 0);
    }
}

TEST_F(CommonDialogTest, MultipleChoiceComesBackAsOneBuffer)
{
    dlg.setflags(cSHAREDcDlg::OFN_ALLOWMULTISELECT);
    dlg.setFileTitle(QStringLiteral("kept"));
    script().QueueFiles({"/data/a.txt", "/data/b.txt"});
    dlg.ShowOpen();
    // Several files come back as folder, NUL, each name, NUL, then one more NUL; FileTitle is left
    // as set.
    EXPECT_EQ(dlg.Filename(), nuls("/data|a.txt|b.txt||"));
    EXPECT_EQ(dlg.FileTitle(), "kept");

    script().QueueFiles({"/data/a.txt"});
    dlg.ShowOpen();
    // A single file keeps its full path, followed by two NULs.
    EXPECT_EQ(dlg.Filename(), nuls("/data/a.txt||"));
    // The name box is offered only the part before the first NUL.
    script().QueueFiles({"/data/a.txt"});
    dlg.ShowOpen();
    // The second ShowOpen offers the buffer left by the first one, cut at its first NUL.
    EXPECT_EQ(lastFileRequest().fileName, "/data/a.txt");
}

TEST_F(CommonDialogTest, ParseMultiFileNameSplitsFolderAndNames)
{
    struct Case
    {
        const char* filename; // "|" stands for NUL
        const char* dirIn;
        const char* dirOut;
        QStringList files;
    } const cases[] = {
        {"/data/a.txt", "", "/data", {"a.txt"}},
        {"C:\\Data\\a.txt", "", "C:\\Data", {"a.txt"}},
        {"a.txt", "", "", {"a.txt"}},
        {"/a.txt", "", "", {"/a.txt"}},
        {"\\a.txt", "", "", {"\\a.txt"}},
        {"/data|a.txt|b.txt||", "", "/data", {"a.txt", "b.txt"}},
        {"/data|a.txt|b.txt||", "/x", "/x", {"/data", "a.txt", "b.txt"}},
        {"/data/a.txt||", "", "", {"/data/a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        cSHAREDcDlg d;
        d.setFilename(nuls(QString::fromUtf8(c.filename)));
        QString dir = QString::fromUtf8(c.dirIn);
        QStringList files;
        int count = 0;
        // count must match the number of names returned in files.
        d.ParseMultiFileName(dir, files, count);
        EXPECT_EQ(dir, QString::fromUtf8(c.dirOut));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(count, c.files.size());
    }
}

TEST_F(CommonDialogTest, AnEmptyInitDirStartsInTheLastFolderUsed)
{
    // The first dialog remembers the folder of its chosen file, and a later component with no
    // InitDir starts there.
    script().QueueFiles({"/srv/sounds/a.wav"});
    dlg.ShowOpen();
    EXPECT_EQ(lastFileRequest().folder, "");

    cSHAREDcDlg next;
    next.ShowOpen();
    EXPECT_EQ(lastFileRequest().folder, "/srv/sounds");

    // An explicit InitDir wins over the remembered folder.
    next.setInitDir(folder.path());
    next.ShowOpen();
    EXPECT_EQ(lastFileRequest().folder, folder.path());
}

TEST_F(CommonDialogTest, ColourDialogTranslatesTheColourAndKeepsCustomColours)
{
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    EXPECT_EQ(dlg.CustomColor(5), ole(base)); // the system colour of the same number
    // Index 16 is out of range: it reads back -1 and the write is dropped.
    EXPECT_EQ(dlg.CustomColor(16), -1);
    dlg.setCustomColor(16, 0x123456);
    EXPECT_EQ(dlg.CustomColor(16), -1);
    dlg.setCustomColor(3, 0x0000FF);

    // This system-colour value makes the request start from the palette's Base colour, the same
    // one custom colour 5 returns.
    dlg.setColor(int(0x80000005u));
    DialogService::ColorAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.colour = QColor(0x10, 0x20, 0x30);
    answer.customColors[0] = QColor(1, 2, 3);
    script().QueueColor(answer);
    dlg.ShowColor();

    const auto request = script().RequestsOf<DialogService::ColorRequest>().back();
    EXPECT_EQ(request.colour, base);
    // Stored 0x0000FF, red in the low byte, is offered as pure red.
    EXPECT_EQ(request.customColors[3], QColor(0xFF, 0, 0));
    // The answer (0x10, 0x20, 0x30) reads back packed as 0x302010; custom colour 0 comes back the
    // same way.
    EXPECT_EQ(dlg.Color(), 0x302010);
    EXPECT_EQ(dlg.CustomColor(0), 0x030201);
    EXPECT_EQ(dlg.CustomColor(3), 0x0000FF);

    // A colour that is no colour is offered as none.
    dlg.setColor(0x05000000);
    // Nothing is queued, so this is a cancel; only the request's colour is checked.
    dlg.ShowColor();
    EXPECT_FALSE(script().RequestsOf<DialogService::ColorRequest>().back().colour.isValid());
}

TEST_F(CommonDialogTest, CancelledColourKeepsTheColour)
{
    dlg.setColor(0x00FF00);
    // Without CancelError, a cancel returns quietly and Color is kept.
    EXPECT_NO_THROW(dlg.ShowColor());
    EXPECT_EQ(dlg.Color(), 0x00FF00);

    dlg.setCancelError(true);
    const auto error = raised([&] { dlg.ShowColor(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), 20001);
    EXPECT_EQ(error->Source(), CommonDialogErrorSource());
    // Even when the cancel raises, Color keeps its old value.
    EXPECT_EQ(dlg.Color(), 0x00FF00);
}

TEST_F(CommonDialogTest, FontFieldsRoundTripThroughTheFontDialog)
{
    dlg.setFontname(QStringLiteral("DejaVu Sans"));
    dlg.setFontSize(12);
    dlg.setFontItalic(true);
    dlg.setFontColor(0x0000FF);
    dlg.setMin(8);
    dlg.setMax(20);

    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(10.5);
    chosen.setBold(true);
    chosen.setStrikeOut(true);
    chosen.setUnderline(true);
    DialogService::FontAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.font = chosen;
    answer.colour = QColor(0, 0x80, 0);
    script().QueueFont(answer);
    dlg.ShowFont();

    const auto request = script().RequestsOf<DialogService::FontRequest>().back();
    EXPECT_EQ(request.font.family(), "DejaVu Sans");
    EXPECT_EQ(request.font.pointSizeF(), 12);
    EXPECT_TRUE(request.font.italic());
    EXPECT_TRUE(request.effects);
    // FontColor 0x0000FF is offered as red, matching the colour packing.
    EXPECT_EQ(request.colour, QColor(0xFF, 0, 0));
    EXPECT_EQ(request.minSize, 8);
    EXPECT_EQ(request.maxSize, 20);
    // Screen fonts, effects, size limits and the start-from-font bit stay in flags.
    EXPECT_EQ(dlg.flags(), 0x1 | 0x40 | 0x100 | 0x2000);

    EXPECT_EQ(dlg.Fontname(), "DejaVu Serif");
    EXPECT_EQ(dlg.FontSize(), 10); // 10.5 rounds to even
    // Font keeps the fractional size that FontSize rounds.
    EXPECT_EQ(dlg.Font().pointSizeF(), 10.5);
    EXPECT_TRUE(dlg.FontBold());
    // The answer replaces every style: italic was set before the dialog, but the chosen font is
    // not italic.
    EXPECT_FALSE(dlg.FontItalic());
    EXPECT_TRUE(dlg.FontStrikethru());
    EXPECT_TRUE(dlg.FontUnderline());
    EXPECT_EQ(dlg.FontColor(), 0x008000);
}

TEST_F(CommonDialogTest, FontDialogNeverRaisesButLeavesATrailEntry)
{
    dlg.setCancelError(true);
    dlg.setFontSize(9);
    EXPECT_NO_THROW(dlg.ShowFont());
    // ShowFont records the cancel as the log's current action instead of raising, even with
    // CancelError on.
    EXPECT_EQ(log.CurrentAction(), "User selected cancel. (20001) in ShowFont of module clscDlg");
    EXPECT_EQ(dlg.FontSize(), 9);

    DialogService::FontAnswer failed;
    failed.outcome = Outcome::Failed;
    script().QueueFont(failed);
    dlg.setCancelError(false);
    EXPECT_NO_THROW(dlg.ShowFont());
    // A failure is logged with the service's failure code offset by FailureBase.
    EXPECT_TRUE(
        log.CurrentAction().endsWith(QStringLiteral("(%1) in ShowFont of module clscDlg")
                                         .arg(DialogService::DialogFailure | cSHAREDcDlg::FailureBase)))
        << log.CurrentAction().toStdString();

    // A size that is no size is refused and logged; the font keeps its size.
    dlg.setFontSize(0);
    // The zero size is refused at once with 380 in the log, and FontSize keeps 9.
    EXPECT_EQ(log.CurrentAction(), "Invalid property value (380) in FontSize of module clscDlg");
    EXPECT_EQ(dlg.FontSize(), 9);
}

TEST_F(CommonDialogTest, PrintFlagsShapeTheDialog)
{
    struct Case
    {
        int flags;
        bool pageNumbers, selection, fileShown, fileEnabled;
        DialogService::PrintRange range;
    } const cases[] = {
        {0, false, true, true, true, DialogService::PrintRange::All},
        {0x2, true, true, true, true, DialogService::PrintRange::Pages},
        {0x4, false, false, true, true, DialogService::PrintRange::All},
        {0x100000, false, true, false, true, DialogService::PrintRange::All},
        {0x80000, false, true, true, false, DialogService::PrintRange::All},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        cSHAREDcDlg d;
        d.setflags(c.flags);
        d.setDialogTitle(QStringLiteral("Tasks"));
        // Nothing is queued, so every case is a cancel, which raises PrintCancelled.
        EXPECT_EQ(ErrorOf([&] { d.ShowPrinter(); }), rterr::PrintCancelled);
        const auto request = script().RequestsOf<DialogService::PrintRequest>().back();
        EXPECT_EQ(request.pageNumbers, c.pageNumbers);
        EXPECT_EQ(request.selection, c.selection);
        EXPECT_EQ(request.printToFileShown, c.fileShown);
        EXPECT_EQ(request.printToFileEnabled, c.fileEnabled);
        EXPECT_EQ(request.range, c.range);
        // The page limits are fixed at 1 to 4095, whatever the flags.
        EXPECT_EQ(request.minPage, 1);
        EXPECT_EQ(request.maxPage, 4095);
        EXPECT_EQ(request.title, "Tasks");
        EXPECT_EQ(d.flags(), c.flags);
    }
}

TEST_F(CommonDialogTest, ConfirmedPrintDialogWithAnObjectSwitchesTheCurrentPrinter)
{
    const QString pdf = folder.file("out.pdf");
    DialogService::PrintAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.printer.outputFileName = pdf;
    answer.printer.copies = 3;
    answer.printer.orientation = QPageLayout::Landscape;
    answer.printer.pageSize = QPageSize(QPageSize::Letter);
    answer.range = DialogService::PrintRange::Pages;
    answer.fromPage = 2;
    answer.toPage = 4;
    script().QueuePrint(answer);

    // Setting Object to the current printer is what lets the answer's settings reach it; the next
    // test shows that without it the printer stays as it was.
    dlg.setObject(&CurrentPrinter());
    dlg.ShowPrinter();

    EXPECT_EQ(dlg.Copies(), 3);
    EXPECT_EQ(dlg.FromPage(), 2);
    EXPECT_EQ(dlg.ToPage(), 4);
    // A file name ending in .pdf switches QPrinter to PDF output.
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(printer.copyCount(), 3);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // A confirmed dialog leaves no pending log entries.
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(CommonDialogTest, ConfirmedPrintDialogWithoutAnObjectLeavesTheCurrentPrinter)
{
    printer.setOutputFileName(folder.file("before.pdf"));
    printer.setCopyCount(1);
    DialogService::PrintAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.printer.outputFileName = folder.file("after.pdf");
    answer.printer.copies = 2;
    script().QueuePrint(answer);

    dlg.ShowPrinter();

    // Copies is still read back from the answer, but the current printer keeps its earlier file
    // and copy count.
    EXPECT_EQ(dlg.Copies(), 2);
    EXPECT_EQ(printer.outputFileName(), folder.file("before.pdf"));
    EXPECT_EQ(printer.copyCount(), 1);
}

TEST_F(CommonDialogTest, AChosenPrinterThatIsNotInstalledStillGetsItsSettingsApplied)
{
    printer.setOutputFileName(folder.file("before.pdf"));
    DialogService::PrintAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.printer.printerName = QStringLiteral("Nowhere Laser 9000");
    answer.printer.copies = 4;
    answer.printer.orientation = QPageLayout::Landscape;
    script().QueuePrint(answer);

    dlg.setObject(&CurrentPrinter());
    dlg.ShowPrinter();

    // The unknown printer does not change the output file, yet copies and orientation are still
    // applied.
    EXPECT_EQ(printer.outputFileName(), folder.file("before.pdf"));
    EXPECT_EQ(printer.copyCount(), 4);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(CommonDialogTest, PrintDialogRaises24000OnCancelAndLogsAFailure)
{
    dlg.setCancelError(false);
    // A cancel raises even with CancelError off, and logs nothing.
    const auto cancel = raised([&] { dlg.ShowPrinter(); });
    ASSERT_TRUE(cancel.has_value());
    EXPECT_EQ(cancel->Number(), rterr::PrintCancelled);
    EXPECT_EQ(cancel->Description(), "Cancelled");
    EXPECT_EQ(log.PendingActions(), 0);

    DialogService::PrintAnswer failed;
    failed.outcome = Outcome::Failed;
    failed.failureCode = DialogService::DialogFailure;
    script().QueuePrint(failed);
    // A failure raises the same cancel error, but logs the service's raw code under VBPrintDlg.
    EXPECT_EQ(ErrorOf([&] { dlg.ShowPrinter(); }), rterr::PrintCancelled);
    EXPECT_EQ(log.CurrentAction(),
              QStringLiteral("The print dialog could not be shown (%1) in VBPrintDlg of module "
                             "clscDlgGC")
                  .arg(DialogService::DialogFailure));
}

TEST_F(CommonDialogTest, ChosenPrinterNamesMatchInstalledPrinters)
{
    const QStringList installed = {"Office Laser", "office", "HP LaserJet 4250 PCL 6 (Second Floor East)"};
    struct Case
    {
        QString chosen;
        QString match;
    } const cases[] = {
        {"OFFICE ", "office"},                            // equal, case and blanks aside
        {"Office Laser", "Office Laser"},                 // the first equal one
        {"HP LaserJet 4250 PCL 6 (Second", installed[2]}, // a cut name: its beginning
        {"hp laserjet", ""},                              // the beginning counts case
        {"Nowhere", ""},
        {"", ""},
    };
    // An exact match ignoring case and outer blanks is tried first, in list order; otherwise a
    // case-sensitive prefix of an installed name matches; otherwise the result is empty.
    for (const Case& c : cases)
        EXPECT_EQ(cSHAREDcDlgG::MatchInstalledPrinter(c.chosen, installed), c.match)
            << c.chosen.toStdString();
}

TEST_F(CommonDialogTest, PageSetupTakesMarginsInTheGivenUnitsAndUpdatesThePrinter)
{
    DialogService::PageSetupAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.printer.pageSize = QPageSize(QPageSize::A4);
    answer.printer.orientation = QPageLayout::Landscape;
    answer.printer.resolution = 600;
    answer.margins = QMarginsF(0.5, 0.75, 1.0, 1.25);
    script().QueuePageSetup(answer);

    // The starting margins are replaced by the answer; the minimum values are passed alongside
    // them.
    double left = 1, minLeft = 0, right = 1, minRight = 0, top = 1, minTop = 0, bottom = 1, minBottom = 0;
    int paper = 0, orientation = 0, quality = 0;
    cSHAREDcDlgG routines;
    // The 0 before the printer selects inches, and the request carries the margins as passed in,
    // all 1.
    ASSERT_TRUE(routines.VBPageSetupDlg2(nullptr, false, false, false, false, left, minLeft, right, minRight,
                                         top, minTop, bottom, minBottom, paper, orientation, quality, 0,
                                         &printer));

    const auto request = script().RequestsOf<DialogService::PageSetupRequest>().back();
    EXPECT_EQ(request.units, QPageLayout::Inch);
    EXPECT_EQ(request.margins, QMarginsF(1, 1, 1, 1));
    EXPECT_EQ(left, 0.5);
    EXPECT_EQ(top, 0.75);
    EXPECT_EQ(right, 1.0);
    EXPECT_EQ(bottom, 1.25);
    EXPECT_EQ(paper, 9); // the older platform's number for A4
    // Landscape comes back as 2, and quality carries the answer's resolution.
    EXPECT_EQ(orientation, 2);
    EXPECT_EQ(quality, 600);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    int l = 10, ml = 0, r = 10, mr = 0, t = 10, mt = 0, b = 10, mb = 0;
    // The int variant, with units 1 and nothing queued, selects millimetres, returns false on the
    // cancel and leaves its margins as passed in.
    EXPECT_FALSE(routines.VBPageSetupDlg(nullptr, false, false, false, false, l, ml, r, mr, t, mt, b, mb,
                                         paper, orientation, quality, 1, nullptr));
    EXPECT_EQ(script().RequestsOf<DialogService::PageSetupRequest>().back().units, QPageLayout::Millimeter);
    EXPECT_EQ(l, 10);
}

TEST_F(CommonDialogTest, ShowHelpOpensTheHelpFileOrRefusesOldCommands)
{
    ScopedShell shell;
    dlg.setHelpfile(folder.file("Help/Index.htm"));

    dlg.setHelpCommand(0x201);
    // Command 0x201 is refused with 13705 before anything reaches the shell.
    const auto refused = raised([&] { dlg.ShowHelp(); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Number(), 13705);
    EXPECT_EQ(refused->Description(), "Invalid WinHelp Command Passed to ShowHelp Function.");
    EXPECT_EQ(refused->Source(), CommonDialogErrorSource());
    EXPECT_TRUE(shell->Calls().empty());

    // Command 3 opens the help file through the shell.
    dlg.setHelpCommand(3);
    dlg.ShowHelp();
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target, folder.file("Help/Index.htm"));

    // A shell that reports failure becomes FileNotFound.
    shell->QueueResult(false);
    EXPECT_EQ(ErrorOf([&] { dlg.ShowHelp(); }), rterr::FileNotFound);
}

// The real Qt dialogs, driven offscreen: each proves that a choice made in the dialog lands in
// the component's properties.
class CommonDialogQtTest : public EventsTestBase
{
protected:
    // There is no scripted service here, so Show methods open the real Qt dialogs.
    cSHAREDcDlg dlg;
};

TEST_F(CommonDialogQtTest, OpenDialogReturnsTheTypedFileAndFilter)
{
    folder.write("notes.txt", "x");
    dlg.setInitDir(folder.path());
    dlg.setFilter(QStringLiteral("Text files (*.txt)|*.txt|All files|*"));
    dlg.setFilterIndex(2);
    dlg.setflags(cSHAREDcDlg::OFN_FILEMUSTEXIST);
    const QString path = folder.file("notes.txt");
    // whenShown runs the callback once the dialog opens; index 2 preselects the second filter,
    // written in Qt's "description (pattern)" form, while a description that already holds its
    // pattern is not repeated.
    whenShown<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.selectedNameFilter(), "All files (*)");
        EXPECT_EQ(d.nameFilters().front(), "Text files (*.txt)");
        // The component asks for Qt's own widget dialog, which is what lets the test find the name
        // edit by its object name.
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog&>(d).accept();
    });
    dlg.ShowOpen();
    EXPECT_EQ(dlg.Filename(), path);
    EXPECT_EQ(dlg.FileTitle(), "notes.txt");
    EXPECT_EQ(dlg.FilterIndex(), 2);
    EXPECT_EQ(dlg.Filter(), nuls("All files|*"));
}

TEST_F(CommonDialogQtTest, SaveDialogCancelRaisesTheCancelError)
{
    dlg.setCancelError(true);
    dlg.setDialogTitle(QStringLiteral("Save the list"));
    whenShown<QFileDialog>([](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Save the list");
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        // Rejecting the dialog is a cancel, which raises because CancelError is on.
        d.reject();
    });
    const auto error = raised([&] { dlg.ShowSave(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), 20001);
    EXPECT_EQ(error->Source(), "ShowSave");
}

TEST_F(CommonDialogQtTest, ColourDialogReturnsThePickedColour)
{
    dlg.setColor(0x0000FF);
    whenShown<QColorDialog>([](QColorDialog& d) {
        // Stored 0x0000FF opens the dialog at pure red.
        EXPECT_EQ(d.currentColor(), QColor(0xFF, 0, 0));
        d.setCurrentColor(QColor(0x11, 0x22, 0x33));
        d.accept();
    });
    dlg.ShowColor();
    // The picked (0x11, 0x22, 0x33) is stored with red in the low byte as 0x332211.
    EXPECT_EQ(dlg.Color(), 0x332211);
}

TEST_F(CommonDialogQtTest, FontDialogReturnsThePickedFont)
{
    dlg.setFontSize(9);
    whenShown<QFontDialog>([](QFontDialog& d) {
        QFont font = d.currentFont();
        font.setPointSize(14);
        font.setItalic(true);
        d.setCurrentFont(font);
        d.accept();
    });
    dlg.ShowFont();
    EXPECT_EQ(dlg.FontSize(), 14);
    EXPECT_TRUE(dlg.FontItalic());
}

TEST_F(CommonDialogQtTest, PageSetupDialogKeepsTheMarginsItWasGiven)
{
    QPrinter printer(QPrinter::HighResolution);
    double left = 20, minLeft = 0, right = 15, minRight = 0, top = 10, minTop = 0, bottom = 25, minBottom = 0;
    int paper = 0, orientation = 0, quality = 0;
    // Accepting the dialog unchanged must return the margins it was given, here in millimetres
    // because units is 1.
    whenShown<QPageSetupDialog>([](QPageSetupDialog& d) { d.accept(); });
    cSHAREDcDlgG routines;
    ASSERT_TRUE(routines.VBPageSetupDlg2(nullptr, false, false, false, false, left, minLeft, right, minRight,
                                         top, minTop, bottom, minBottom, paper, orientation, quality, 1,
                                         &printer));
    EXPECT_DOUBLE_EQ(left, 20);
    EXPECT_DOUBLE_EQ(right, 15);
    EXPECT_DOUBLE_EQ(top, 10);
    EXPECT_DOUBLE_EQ(bottom, 25);
    // With no change made, orientation reads back as 1, unlike the 2 that landscape gives.
    EXPECT_EQ(orientation, 1);
}
} // namespace

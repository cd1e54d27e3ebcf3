/*
 * Checks the printer object two ways: a recording printer that logs every text, line and document
 * boundary with positions in twips and fixed character metrics, and the Qt-backed printer writing
 * a PDF that pdftotext turns back into text and word boxes. The recording tests trace how the
 * current position moves after texts, line ends, zones, page breaks and lines, and how documents
 * begin implicitly, end, are killed or fail. ScopedPrinterObject swaps the program-wide instance
 * for a recorder within a scope. The PDF tests are skipped where pdftotext is not installed.
 */
#include "platform/PrinterObject.h"
#include "platform/QtPrinterObject.h"
#include "platform/RecordingPrinterObject.h"

#include "ErrorOf.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Kind = RecordingPrinterObject::Kind;
using LineEnd = PrinterObject::LineEnd;

namespace {

// One expected text with the position, in twips, it was recorded at.
struct Placed
{
    QString text;
    double x;
    double y;
};

// Compares the recorded texts in order; asserting on the count first stops the helper before it
// indexes past the end, and SCOPED_TRACE labels each failure with its text.
void expectTexts(const RecordingPrinterObject& printer, const std::vector<Placed>& expected)
{
    const auto texts = printer.Texts();
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_DOUBLE_EQ(texts[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(texts[i].y, expected[i].y);
    }
}

} // namespace

// At 10 points the recording printer's characters are 100 twips wide and its lines 200 high.
TEST(PrinterObjectRecording, TextsStartAtThePrintPositionAndLineEndsGoToTheNextLine)
{
    RecordingPrinterObject printer;
    // Tracing: the text is recorded at (4500, 150), then its line end sets X to 0 and adds one
    // 200-twip line, so Y becomes 350.
    printer.setCurrentX(4500);
    printer.setCurrentY(150);
    printer.Print(QStringLiteral("May 2024"));
    EXPECT_DOUBLE_EQ(printer.CurrentX(), 0);
    EXPECT_DOUBLE_EQ(printer.CurrentY(), 350);

    printer.setCurrentX(100);
    // LineEnd::None keeps the line: two characters of 100 twips move X from 100 to 300 and leave Y
    // at 350.
    printer.Print(QStringLiteral("12"), LineEnd::None);
    EXPECT_DOUBLE_EQ(printer.CurrentX(), 300);
    printer.Print(QStringLiteral("ab"), LineEnd::None);
    // A Print with no text only ends the line, so Y goes to 550 and X to 0; "next" is recorded
    // there and its own line end leaves Y at 750.
    printer.Print();
    printer.Print(QStringLiteral("next"));

    expectTexts(printer, {{"May 2024", 4500, 150}, {"12", 100, 350}, {"ab", 300, 350}, {"next", 0, 550}});
    EXPECT_DOUBLE_EQ(printer.CurrentY(), 750);
}

TEST(PrinterObjectRecording, FontSizeSetsTheLineSpacingAndTextExtent)
{
    RecordingPrinterObject printer;
    printer.setFontSize(12);
    printer.setFontBold(true);
    EXPECT_DOUBLE_EQ(printer.TextWidth(QStringLiteral("abc")), 360);
    EXPECT_DOUBLE_EQ(printer.TextHeight(QStringLiteral("abc")), 240);
    // Both CRLF and a lone LF break the text: the widest of its three lines is "bcde" at 4 × 120 =
    // 480, and three lines are 3 × 240 = 720 high.
    EXPECT_DOUBLE_EQ(printer.TextWidth(QStringLiteral("a\r\nbcde\nf")), 480);
    EXPECT_DOUBLE_EQ(printer.TextHeight(QStringLiteral("a\r\nbcde\nf")), 720);

    // A description with line breaks keeps its left edge on its following lines.
    printer.setCurrentX(600);
    printer.setCurrentY(500);
    // The text is split at its break into two records, the second at X 600 and Y 500 + 240 = 740;
    // the final line end leaves Y at 980.
    printer.Print(QStringLiteral("first\r\nsecond"));
    expectTexts(printer, {{"first", 600, 500}, {"second", 600, 740}});
    EXPECT_DOUBLE_EQ(printer.CurrentY(), 980);
    const auto texts = printer.Texts();
    // Each record keeps the font size and boldness in force when it was printed.
    EXPECT_DOUBLE_EQ(texts[0].fontSize, 12);
    EXPECT_TRUE(texts[0].bold);
}

TEST(PrinterObjectRecording, ZoneSeparatorMovesToTheNextZoneOfFourteenColumns)
{
    struct Case
    {
        QString text;
        double startX;
        double expectedX;
    };
    // A zone is 14 columns of 100 twips.
    const Case cases[] = {
        {"", 0, 1400},
        {"abc", 0, 1400},
        {"abcdefghijklmn", 0, 2800}, // ends exactly on a zone's start: the next one
        {"Brevant task list", 0, 2800},
        {"x", 2000, 2800},
    };
    // Zones are 1400 twips wide and NextZone moves to the start of the zone after the one the text
    // ends in: ending at 300 gives 1400, ending exactly at 1400 gives 2800, a 17-character text
    // ends at 1700 and gives 2800, and from 2000 one character ends at 2100 and gives 2800. Even
    // an empty text moves on a zone, and Y never changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh printer for each case, so no position carries over.
        RecordingPrinterObject printer;
        printer.setCurrentX(c.startX);
        printer.Print(c.text, LineEnd::NextZone);
        EXPECT_DOUBLE_EQ(printer.CurrentX(), c.expectedX);
        EXPECT_DOUBLE_EQ(printer.CurrentY(), 0);
    }
}

TEST(PrinterObjectRecording, TaskListHeadingPrintsInTwoZones)
{
    RecordingPrinterObject printer;
    // Tracing: the blank line takes Y to 200, the heading is recorded at (0, 200) and moves X to
    // 2800, the date follows at (2800, 200) and ends the line at 400, two blanks reach 800, and
    // the item is recorded at (0, 800). Blank lines record no text.
    printer.Print();
    printer.Print(QStringLiteral("Brevant task list"), LineEnd::NextZone);
    printer.Print(QStringLiteral("Printed 01/05/2024"));
    printer.Print();
    printer.Print();
    printer.Print(QStringLiteral("1) Buy milk"));
    printer.EndDoc();

    expectTexts(printer,
                {{"Brevant task list", 0, 200}, {"Printed 01/05/2024", 2800, 200}, {"1) Buy milk", 0, 800}});
    EXPECT_EQ(printer.EndedDocuments(), 1);
}

TEST(PrinterObjectRecording, LineThatWouldPassThePageEndGoesToANewPage)
{
    RecordingPrinterObject printer;
    // The results show the last argument acting as a page height of 1000 twips.
    printer.SetPaper(12240, 15840, 11000, 1000);
    for (int i = 1; i <= 6; ++i)
        printer.Print(QStringLiteral("line %1").arg(i));

    const auto texts = printer.Texts();
    ASSERT_EQ(texts.size(), 6u);
    // The fifth line ends exactly at the page's end and still fits.
    EXPECT_DOUBLE_EQ(texts[4].y, 800);
    EXPECT_EQ(texts[4].page, 1);
    EXPECT_DOUBLE_EQ(texts[5].y, 0);
    EXPECT_EQ(texts[5].page, 2);
    EXPECT_DOUBLE_EQ(printer.CurrentY(), 200);
}

TEST(PrinterObjectRecording, LineTallerThanThePagePrintsAtTheTopWithoutEndlessPages)
{
    RecordingPrinterObject printer;
    // A page height of 100 is less than one 200-twip line; each such line takes one new page and
    // prints at its top, rather than paging on for ever.
    printer.SetPaper(12240, 15840, 11000, 100);
    printer.Print(QStringLiteral("one"));
    printer.Print(QStringLiteral("two"));

    const auto texts = printer.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].page, 1);
    EXPECT_EQ(texts[1].page, 2);
    EXPECT_DOUBLE_EQ(texts[1].y, 0);
}

TEST(PrinterObjectRecording, LinesUseTheLineWidthAndEndAtTheirEndPoint)
{
    RecordingPrinterObject printer;
    // The line is recorded with its start, end and the draw width in force, and the current
    // position moves to its end point.
    printer.setDrawWidth(3);
    printer.Line(100, 760, 10600, 760);
    EXPECT_DOUBLE_EQ(printer.CurrentX(), 10600);
    EXPECT_DOUBLE_EQ(printer.CurrentY(), 760);

    const auto& items = printer.Items();
    // Drawing began the document implicitly, so a BeginDoc precedes the line in the log.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, Kind::BeginDoc);
    EXPECT_EQ(items[1].kind, Kind::Line);
    EXPECT_DOUBLE_EQ(items[1].x, 100);
    EXPECT_DOUBLE_EQ(items[1].x2, 10600);
    EXPECT_EQ(items[1].drawWidth, 3);
}

TEST(PrinterObjectRecording, EachEndDocReleasesOneDocumentAndAnEmptyOneIsNone)
{
    RecordingPrinterObject printer;
    // Ending a document that holds nothing records nothing, not even a BeginDoc, and is not
    // counted.
    printer.EndDoc();
    EXPECT_TRUE(printer.Items().empty());

    printer.Print(QStringLiteral("first"), LineEnd::None);
    printer.EndDoc();
    // "first" left X at 500; EndDoc resets the position for the next document, which is numbered 2
    // and starts at X 0.
    EXPECT_DOUBLE_EQ(printer.CurrentX(), 0);
    printer.Print(QStringLiteral("second"));
    printer.EndDoc();

    const auto texts = printer.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].document, 1);
    EXPECT_EQ(texts[1].document, 2);
    EXPECT_DOUBLE_EQ(texts[1].x, 0);
    EXPECT_EQ(printer.EndedDocuments(), 2);
}

TEST(PrinterObjectRecording, PrinterThatCannotStartRaisesItsErrorWithTheDeviceName)
{
    // For each error number, FailNextDocument makes the next document's start throw a RuntimeError
    // with that number and the device name in its description. Nothing is logged, and since the
    // failed document never counted, the next print begins document 1.
    for (int number : {PrinterObject::PrinterError, PrinterObject::PrinterNotSetUp}) {
        RecordingPrinterObject printer;
        printer.SetDeviceName(QStringLiteral("Office Laser"));
        printer.FailNextDocument(number);
        try {
            printer.Print(QStringLiteral("lost"));
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), number);
            EXPECT_TRUE(e.Description().contains(QStringLiteral("Office Laser")));
        }
        EXPECT_TRUE(printer.Items().empty());
        // The failure was for that document only.
        printer.Print(QStringLiteral("kept"));
        ASSERT_EQ(printer.Texts().size(), 1u);
        EXPECT_EQ(printer.Texts()[0].document, 1);
    }
}

TEST(PrinterObjectRecording, KillDocAbandonsTheDocumentSoTheNextPrintoutStartsAfresh)
{
    RecordingPrinterObject printer;
    printer.Print(QStringLiteral("half"));
    // Killing abandons the first document: the log holds BeginDoc, "half", KillDoc, then a fresh
    // BeginDoc, "whole" as document 2 at Y 0 (though "half" had moved Y to 200), and a last item
    // from EndDoc. Only the finished document is counted as ended.
    printer.KillDoc();
    printer.Print(QStringLiteral("whole"));
    printer.EndDoc();

    const auto& items = printer.Items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[2].kind, Kind::KillDoc);
    EXPECT_EQ(items[3].kind, Kind::BeginDoc);
    EXPECT_EQ(items[4].document, 2);
    EXPECT_DOUBLE_EQ(items[4].y, 0);
    EXPECT_EQ(printer.EndedDocuments(), 1);
}

TEST(PrinterObjectRecording, InvalidFontSizeAndLineWidthRaise380)
{
    RecordingPrinterObject printer;
    // Each bad value raises error 380 and leaves the setting at its default of 10 points and a
    // width of 1.
    EXPECT_EQ(ErrorOf([&] { printer.setFontSize(0); }), 380);
    EXPECT_EQ(ErrorOf([&] { printer.setFontSize(-4); }), 380);
    EXPECT_EQ(ErrorOf([&] { printer.setDrawWidth(0); }), 380);
    EXPECT_DOUBLE_EQ(printer.FontSize(), 10);
    EXPECT_EQ(printer.DrawWidth(), 1);
}

TEST(PrinterObjectRecording, ScopedInstallerReplacesTheProgramWidePrinterForItsScope)
{
    // The scoped installer points Instance() at its recorder and restores the previous object when
    // it goes out of scope; its arrow operator reaches the same recorder.
    PrinterObject* before = &PrinterObject::Instance();
    {
        ScopedPrinterObject scoped;
        EXPECT_EQ(&PrinterObject::Instance(), &scoped.Recorder());
        PrinterObject::Instance().Print(QStringLiteral("x"));
        EXPECT_EQ(scoped->Texts().size(), 1u);
    }
    EXPECT_EQ(&PrinterObject::Instance(), before);
}

namespace {

class PrinterObjectPdf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips the test body too, so the PDF tests need pdftotext on the path.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext is not installed";
        ASSERT_TRUE(dir_.isValid());
    }

    QString pdfPath() const { return dir_.filePath(QStringLiteral("out.pdf")); }

    // A PDF printer with half-inch margins, so that the printable area starts at (36, 36) points.
    void setUpPrinter(QPrinter& printer, const QString& file) const
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Margins of 36 points are half an inch, or 720 twips, on each side of A4.
        printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    }

    static QString pdfToText(const QString& file, const QStringList& options = {})
    {
        QProcess process;
        // The "-" argument makes pdftotext write to standard output; options come before the file.
        process.start(QStringLiteral("pdftotext"), options + QStringList{file, QStringLiteral("-")});
        // A run that takes more than 30 seconds or exits with an error gives an empty string,
        // which then fails the callers' contains checks.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(PrinterObjectPdf, TestPagePrintsItsTextsAndBreaksPages)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, pdfPath());
    QtPrinterObject object(printer);
    // For PDF output the device name is the output file's path.
    EXPECT_EQ(object.DeviceName(), pdfPath());

    object.setCurrentX(4500);
    object.setCurrentY(150);
    object.Print(QStringLiteral("Zov test page"));
    object.setFontSize(12);
    object.Print(QStringLiteral("Brevant task list"), LineEnd::NextZone);
    object.Print(QStringLiteral("Printed today"));
    object.setDrawWidth(3);
    // The line is drawn 100 twips below the current Y, from X 100 to X 10600.
    object.Line(100, object.CurrentY() + 100, 10600, object.CurrentY() + 100);
    object.setFontBold(true);
    // The line left the position at its end point.
    object.setCurrentX(0);
    object.setCurrentY(object.CurrentY() + 200);
    object.Print(QStringLiteral("Emphasis"));
    object.setFontBold(false);
    // Enough lines to fill the first page.
    const int lines = int(object.ScaleHeight() / object.TextHeight(QStringLiteral("x"))) + 2;
    for (int i = 1; i <= lines; ++i)
        object.Print(QStringLiteral("Row %1").arg(i));
    object.EndDoc();

    const QString text = pdfToText(pdfPath());
    for (const char* expected : {"Zov test page", "Brevant task list", "Printed today", "Emphasis", "Row 1"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    // pdftotext separates pages with form feeds.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Row %1").arg(lines)));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Row %1").arg(lines)));
}

TEST_F(PrinterObjectPdf, TextIsPlacedInTwipsFromThePrintableAreaWithItsTopAtCurrentY)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, pdfPath());
    QtPrinterObject object(printer);
    object.setFontSize(20);
    // At 1440 twips to the inch, X 1440 is 72 points and Y 2880 is 144 points, each measured from
    // the 36-point margin.
    object.setCurrentX(1440);
    object.setCurrentY(2880);
    object.Print(QStringLiteral("Marker"));
    object.EndDoc();

    // The word's box in points: one inch right of and two inches below the half-inch margins.
    const QString html = pdfToText(pdfPath(), {QStringLiteral("-bbox")});
    // With -bbox pdftotext writes each word with its box; this captures the xMin and yMin of the
    // word. A yMin near 180 shows the top of the text, not its baseline, sits at CurrentY.
    const QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Marker<"));
    const auto match = word.match(html);
    ASSERT_TRUE(match.hasMatch()) << html.toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), 36 + 72, 3);
    EXPECT_NEAR(match.captured(2).toDouble(), 36 + 144, 4);
}

TEST_F(PrinterObjectPdf, MetricsAreTwipsWhateverThePrinterResolution)
{
    QPrinter fine(QPrinter::HighResolution);
    setUpPrinter(fine, pdfPath());
    // The same page at 1200 and at 300 dots per inch; metrics in twips must agree within small
    // tolerances.
    fine.setResolution(1200);
    QPrinter coarse(QPrinter::HighResolution);
    setUpPrinter(coarse, pdfPath());
    coarse.setResolution(300);
    QtPrinterObject a(fine);
    QtPrinterObject b(coarse);

    // A4 is 595.28 x 841.89 points; the printable area lacks the margins.
    EXPECT_NEAR(a.Width(), 11906, 2);
    EXPECT_NEAR(a.Height(), 16838, 2);
    EXPECT_NEAR(a.ScaleWidth(), 11906 - 1440, 2);
    EXPECT_NEAR(a.ScaleHeight(), 16838 - 1440, 2);

    const QString sample = QStringLiteral("Calendar for May 2024");
    for (double size : {8.0, 12.0}) {
        a.setFontSize(size);
        b.setFontSize(size);
        EXPECT_NEAR(a.TextWidth(sample), b.TextWidth(sample), 30) << size;
        EXPECT_NEAR(a.TextHeight(sample), b.TextHeight(sample), 10) << size;
        // A line is a little more than the font's size in points (20 twips each).
        EXPECT_GT(a.TextHeight(sample), size * 20);
        EXPECT_LT(a.TextHeight(sample), size * 20 * 1.6);
    }
    a.setFontSize(24);
    const double wide = a.TextWidth(sample);
    a.setFontSize(12);
    // Doubling the font size from 12 to 24 about doubles the width, within 5%.
    EXPECT_NEAR(wide, 2 * a.TextWidth(sample), 0.05 * wide);
}

TEST_F(PrinterObjectPdf, PrinterThatCannotStartRaisesAndDocumentsNothing)
{
    struct Case
    {
        QString file;
        int number;
    };
    // An empty file name gives PrinterNotSetUp; a path in a folder that does not exist gives
    // PrinterError, whose description names the file.
    const Case cases[] = {
        {{}, PrinterObject::PrinterNotSetUp},
        {dir_.filePath(QStringLiteral("missing/out.pdf")), PrinterObject::PrinterError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, c.file);
        QtPrinterObject object(printer);
        try {
            object.Print(QStringLiteral("lost"));
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
            if (!c.file.isEmpty()) {
                EXPECT_TRUE(e.Description().contains(c.file));
            }
        }
        // After a start that failed, ending the document must not throw.
        EXPECT_NO_THROW(object.EndDoc());
    }
}

TEST_F(PrinterObjectPdf, KilledDocumentLeavesThePrinterReadyForTheNext)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, pdfPath());
    QtPrinterObject object(printer);
    // The killed document writes nothing; the next one, to the same file, holds only "Finished".
    object.Print(QStringLiteral("Abandoned"));
    object.KillDoc();
    object.Print(QStringLiteral("Finished"));
    object.EndDoc();

    const QString text = pdfToText(pdfPath());
    EXPECT_TRUE(text.contains(QStringLiteral("Finished")));
    EXPECT_FALSE(text.contains(QStringLiteral("Abandoned")));
}

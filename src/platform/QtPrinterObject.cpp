#include "QtPrinterObject.h"

#include "Twips.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPen>
#include <QPrinter>
#include <QTemporaryDir>

namespace {
// The printer starts with the application's font face and size, as the printouts only ever
// change the size and the weight.
QFont startFont()
{
    QFont font = QGuiApplication::font();
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(10);
    font.setBold(false);
    return font;
}
} // namespace

QtPrinterObject::QtPrinterObject(QPrinter& printer)
    : PrinterObject(startFont().pointSizeF()), printer_(printer), font_(startFont())
{
}

QtPrinterObject::~QtPrinterObject()
{
    unstageFile();
}

double QtPrinterObject::resolution() const
{
    const int dpi = printer_.resolution();
    return dpi > 0 ? dpi : 72;
}

double QtPrinterObject::toDevice(double twips) const
{
    return Twips::ToDevice(twips, resolution());
}

double QtPrinterObject::toTwips(double device) const
{
    return Twips::FromDevice(device, resolution());
}

// Page sizes in millimetres: their rectangles in points are rounded to whole points.
double QtPrinterObject::Width() const
{
    return Twips::FromMillimetres(printer_.pageLayout().fullRect(QPageLayout::Millimeter).width());
}

double QtPrinterObject::Height() const
{
    return Twips::FromMillimetres(printer_.pageLayout().fullRect(QPageLayout::Millimeter).height());
}

double QtPrinterObject::ScaleWidth() const
{
    return Twips::FromMillimetres(printer_.pageLayout().paintRect(QPageLayout::Millimeter).width());
}

double QtPrinterObject::ScaleHeight() const
{
    return Twips::FromMillimetres(printer_.pageLayout().paintRect(QPageLayout::Millimeter).height());
}

QString QtPrinterObject::DeviceName() const
{
    if (staging_)
        return target_;
    if (printer_.outputFormat() == QPrinter::PdfFormat && printer_.printerName().isEmpty())
        return printer_.outputFileName();
    return printer_.printerName();
}

double QtPrinterObject::measureWidth(const QString& line) const
{
    return toTwips(QFontMetricsF(font_, &printer_).horizontalAdvance(line));
}

double QtPrinterObject::lineSpacing() const
{
    return toTwips(QFontMetricsF(font_, &printer_).lineSpacing());
}

double QtPrinterObject::zoneColumnWidth() const
{
    return toTwips(QFontMetricsF(font_, &printer_).averageCharWidth());
}

void QtPrinterObject::fontChanged()
{
    font_.setPointSizeF(FontSize());
    font_.setBold(FontBold());
}

void QtPrinterObject::beginDocument()
{
    // Without a printer in the system, or a PDF printer without a file, nothing is set up to
    // print to; a printer that is set up but refuses the document is a printer error.
    const bool toFile = printer_.outputFormat() == QPrinter::PdfFormat;
    if (toFile ? printer_.outputFileName().isEmpty() : !printer_.isValid())
        fail(PrinterNotSetUp);
    if (toFile && fileWriter_)
        stageFile();
    if (!painter_.begin(&printer_)) {
        unstageFile();
        fail(PrinterError);
    }
}

// The named file may lie where other accounts can plant a link; the printer writes wherever its
// file name leads, so it draws into a private file instead.
void QtPrinterObject::stageFile()
{
    auto staging = std::make_unique<QTemporaryDir>();
    if (!staging->isValid())
        fail(PrinterError);
    target_ = printer_.outputFileName();
    printer_.setOutputFileName(staging->filePath(QStringLiteral("printout.pdf")));
    staging_ = std::move(staging);
}

// Gives the printer its named file back, and the caller the private folder (none when nothing
// was staged), which goes with its file when the caller lets it go.
std::unique_ptr<QTemporaryDir> QtPrinterObject::unstageFile()
{
    if (staging_)
        printer_.setOutputFileName(target_);
    return std::move(staging_);
}

void QtPrinterObject::drawText(double x, double y, const QString& line)
{
    painter_.setFont(font_);
    painter_.setPen(QPen(Qt::black));
    const QFontMetricsF metrics(font_, &printer_);
    painter_.drawText(QPointF(toDevice(x), toDevice(y) + metrics.ascent()), line);
}

void QtPrinterObject::drawLine(double x1, double y1, double x2, double y2)
{
    QPen pen(Qt::black);
    pen.setWidth(DrawWidth());
    pen.setCapStyle(Qt::RoundCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(toDevice(x1), toDevice(y1)), QPointF(toDevice(x2), toDevice(y2)));
}

void QtPrinterObject::beginPage()
{
    if (!printer_.newPage())
        fail(PrinterError);
}

void QtPrinterObject::endDocument()
{
    const bool ended = painter_.end();
    const bool failed = !ended || printer_.printerState() == QPrinter::Error;
    const std::unique_ptr<QTemporaryDir> staging = unstageFile();
    if (failed)
        fail(PrinterError);
    if (!staging)
        return;
    QFile file(staging->filePath(QStringLiteral("printout.pdf")));
    if (!file.open(QIODevice::ReadOnly))
        fail(PrinterError);
    fileWriter_(target_, file.readAll());
}

void QtPrinterObject::abortDocument()
{
    printer_.abort();
    if (painter_.isActive())
        painter_.end();
    unstageFile();
}

void QtPrinterObject::fail(int number) const
{
    QString description = RuntimeError::StandardDescription(number);
    const QString device = DeviceName();
    if (!device.isEmpty())
        description += QStringLiteral(" - ") + device;
    throw RuntimeError(number, description, QStringLiteral("Printer"));
}

#include "QtPrinterObject.h"

#include "Twips.h"
#include "runtime/RuntimeError.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPen>
#include <QPrinter>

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
    if (!painter_.begin(&printer_))
        fail(PrinterError);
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
    if (!ended || printer_.printerState() == QPrinter::Error)
        fail(PrinterError);
}

void QtPrinterObject::abortDocument()
{
    printer_.abort();
    if (painter_.isActive())
        painter_.end();
}

void QtPrinterObject::fail(int number) const
{
    QString description = RuntimeError::StandardDescription(number);
    const QString device = DeviceName();
    if (!device.isEmpty())
        description += QStringLiteral(" - ") + device;
    throw RuntimeError(number, description, QStringLiteral("Printer"));
}

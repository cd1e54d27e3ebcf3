/*
 * Implements the device-independent side of the printer object. It checks property values,
 * measures text, and keeps the print position for Print, Line, NewPage, EndDoc and KillDoc, while
 * every device step goes to virtual hooks a subclass supplies. The first Print, Line or NewPage
 * opens a document through ensureDocument. EndDoc and KillDoc clear inDocument_ before calling the
 * device, so even a throwing device leaves the next printout to begin a document of its own. A
 * file-scope pointer lets a caller install another printer object; otherwise Instance hands out a
 * Qt one built on first use.
 */
#include "PrinterObject.h"

#include "QtPrinterObject.h"
#include "runtime/RuntimeError.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
// Not owned here; while null, Instance falls back to the Qt printer object.
PrinterObject* installed = nullptr;

PrinterObject& qtPrinterObject()
{
    // Created on first use: asking for the system's printers needs the application object, and
    // programs that never print never ask.
    static QPrinter printer(QPrinter::HighResolution);
    static QtPrinterObject object(printer);
    return object;
}

QStringList splitLines(const QString& text)
{
    // Tries "\r\n" before the single characters, so "a\r\nb" splits into "a" and "b" with no empty
    // line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

RuntimeError invalidProperty()
{
    return RuntimeError(PrinterObject::InvalidPropertyValue, QStringLiteral("Invalid property value"),
                        QStringLiteral("Printer"));
}
} // namespace

void PrinterObject::setFontSize(double points)
{
    // Written as a negated test so that NaN fails it too, since every comparison with NaN is
    // false; 0, -3 and NaN throw 380, 2048 passes and 2049 throws.
    if (!(points > 0) || points > 2048)
        throw invalidProperty();
    fontSize_ = points;
    // Called after the field is stored, so the subclass hook reads the new size.
    fontChanged();
}

void PrinterObject::setFontBold(bool bold)
{
    fontBold_ = bold;
    fontChanged();
}

void PrinterObject::setDrawWidth(int pixels)
{
    if (pixels < 1)
        throw invalidProperty();
    drawWidth_ = pixels;
}

double PrinterObject::TextWidth(const QString& text) const
{
    // An empty text splits into one empty line, so its width is 0.
    double widest = 0;
    for (const QString& line : splitLines(text))
        widest = std::max(widest, measureWidth(line));
    return widest;
}

double PrinterObject::TextHeight(const QString& text) const
{
    // One spacing per line: "a\nb" is two spacings, and an empty text still counts as one line.
    return lineSpacing() * double(splitLines(text).size());
}

void PrinterObject::Print(const QString& text, LineEnd end)
{
    ensureDocument();
    // Lines after the first go back to the column where the text began, not to 0.
    const double left = currentX_;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            currentX_ = left;
            currentY_ += lineSpacing();
        }
        // An empty line draws nothing, but the loop has still moved the position one line down.
        printLine(lines[i]);
    }
    switch (end) {
    case LineEnd::NewLine:
        currentX_ = 0;
        currentY_ += lineSpacing();
        break;
    case LineEnd::None:
        break;
    case LineEnd::NextZone: {
        const double zone = ZoneColumns * zoneColumnWidth();
        if (zone > 0)
            currentX_ = (std::floor(currentX_ / zone) + 1) * zone;
        break;
    }
    }
}

void PrinterObject::printLine(const QString& line)
{
    if (line.isEmpty())
        return;
    // A line taller than the page is printed where it stands rather than breaking page after page.
    if (currentY_ > 0 && currentY_ + lineSpacing() > ScaleHeight()) {
        beginPage();
        // Only Y returns to the top; the line keeps its column on the new page.
        currentY_ = 0;
    }
    drawText(currentX_, currentY_, line);
    currentX_ += measureWidth(line);
}

void PrinterObject::Line(double x1, double y1, double x2, double y2)
{
    ensureDocument();
    drawLine(x1, y1, x2, y2);
    currentX_ = x2;
    // Set only after drawLine returns, so a throwing device leaves the position unchanged.
    currentY_ = y2;
}

void PrinterObject::NewPage()
{
    ensureDocument();
    beginPage();
    resetPosition();
}

void PrinterObject::EndDoc()
{
    resetPosition();
    // The position resets even when no document is open.
    if (!inDocument_)
        return;
    // The document is over whether or not the printer accepted it; a retry starts afresh.
    inDocument_ = false;
    endDocument();
}

void PrinterObject::KillDoc()
{
    resetPosition();
    if (!inDocument_)
        return;
    inDocument_ = false;
    abortDocument();
}

void PrinterObject::ensureDocument()
{
    if (inDocument_)
        return;
    beginDocument();
    // Set only after beginDocument returns, so a throw leaves no document open and the next call
    // tries again.
    inDocument_ = true;
}

void PrinterObject::resetPosition()
{
    currentX_ = 0;
    currentY_ = 0;
}

PrinterObject& PrinterObject::Instance()
{
    return installed ? *installed : qtPrinterObject();
}

void PrinterObject::SetInstance(PrinterObject* printer)
{
    installed = printer;
}

PrinterObject* PrinterObject::Installed()
{
    return installed;
}

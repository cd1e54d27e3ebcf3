#pragma once
#include "PrinterObject.h"

#include <QFont>
#include <QPainter>

class QPrinter;

// The printer object over a Qt printer: twips become device pixels at the printer's resolution,
// the origin is the printable area's corner, and texts are measured with the printer font's
// metrics. The printer stays the caller's (the printer choice keeps the program's current one).
class QtPrinterObject : public PrinterObject
{
public:
    explicit QtPrinterObject(QPrinter& printer);
    QtPrinterObject(const QtPrinterObject&) = delete;
    QtPrinterObject& operator=(const QtPrinterObject&) = delete;

    double Width() const override;
    double Height() const override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    // The printer's name; for output to a PDF file, the file's name.
    QString DeviceName() const override;

protected:
    double measureWidth(const QString& line) const override;
    double lineSpacing() const override;
    double zoneColumnWidth() const override;
    void fontChanged() override;

    void beginDocument() override;
    void drawText(double x, double y, const QString& line) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void beginPage() override;
    void endDocument() override;
    void abortDocument() override;

private:
    double resolution() const;
    double toDevice(double twips) const;
    double toTwips(double device) const;
    [[noreturn]] void fail(int number) const;

    QPrinter& printer_;
    QFont font_;
    QPainter painter_;
};

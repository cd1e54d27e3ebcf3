#pragma once
#include "PrinterObject.h"

#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <functional>
#include <memory>

class QTemporaryDir;

class QPrinter;

// The printer object over a Qt printer: twips become device pixels at the printer's resolution,
// the origin is the printable area's corner, and texts are measured with the printer font's
// metrics. The printer stays the caller's (the printer choice keeps the program's current one).
class QtPrinterObject : public PrinterObject
{
public:
    explicit QtPrinterObject(QPrinter& printer);
    ~QtPrinterObject() override;
    QtPrinterObject(const QtPrinterObject&) = delete;
    QtPrinterObject& operator=(const QtPrinterObject&) = delete;

    double Width() const override;
    double Height() const override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    // The printer's name; for output to a PDF file, the file's name.
    QString DeviceName() const override;

    // Writes a finished PDF to the file the user named; raises RuntimeError when it may not.
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;
    // With a writer, a document for a PDF file is drawn into a private file first and handed to
    // the writer whole at its end, so the printer never opens the named path itself.
    void SetFileWriter(FileWriter writer) { fileWriter_ = std::move(writer); }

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
    void stageFile();
    std::unique_ptr<QTemporaryDir> unstageFile();

    QPrinter& printer_;
    QFont font_;
    QPainter painter_;
    FileWriter fileWriter_;
    // While a staged document is drawn: the private folder it is drawn in, and the named file.
    std::unique_ptr<QTemporaryDir> staging_;
    QString target_;
};

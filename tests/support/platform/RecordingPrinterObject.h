#pragma once
#include "platform/PrinterObject.h"

#include <vector>

// A printer object for tests: records what is printed instead of printing it, with fixed
// metrics so that positions are exact. A character is FontSize x 10 twips wide (the print zone
// column too) and a line FontSize x 20 twips high; the paper is 12240 x 15840 twips with a
// printable area of 11520 x 15120 unless the test sets others.
class RecordingPrinterObject : public PrinterObject
{
public:
    enum class Kind { BeginDoc, Text, Line, NewPage, EndDoc, KillDoc };
    struct Item
    {
        Kind kind = Kind::Text;
        QString text;
        double x = 0; // the top left corner of a text, the start of a line
        double y = 0;
        double x2 = 0; // the end of a line
        double y2 = 0;
        double fontSize = 0;
        bool bold = false;
        int drawWidth = 0;
        int document = 0; // counted from 1
        int page = 0;     // counted from 1 within its document
    };

    RecordingPrinterObject() : PrinterObject(10) {}

    double Width() const override { return width_; }
    double Height() const override { return height_; }
    double ScaleWidth() const override { return scaleWidth_; }
    double ScaleHeight() const override { return scaleHeight_; }
    QString DeviceName() const override { return deviceName_; }

    void SetPaper(double width, double height, double scaleWidth, double scaleHeight);
    void SetDeviceName(const QString& name) { deviceName_ = name; }
    // The next document fails to start with this error (482 or 484), as a printer that is
    // missing or not ready does.
    void FailNextDocument(int number) { failNumber_ = number; }

    const std::vector<Item>& Items() const { return items_; }
    // The printed texts alone, in order.
    std::vector<Item> Texts() const;
    // Documents released to the printer.
    int EndedDocuments() const;
    void Clear();

protected:
    double measureWidth(const QString& line) const override;
    double lineSpacing() const override { return FontSize() * 20; }
    double zoneColumnWidth() const override { return FontSize() * 10; }

    void beginDocument() override;
    void drawText(double x, double y, const QString& line) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void beginPage() override;
    void endDocument() override;
    void abortDocument() override;

private:
    Item item(Kind kind) const;

    double width_ = 12240;
    double height_ = 15840;
    double scaleWidth_ = 11520;
    double scaleHeight_ = 15120;
    QString deviceName_ = QStringLiteral("Recording Printer");
    int failNumber_ = 0;
    int document_ = 0;
    int page_ = 0;
    std::vector<Item> items_;
};

// Installs a RecordingPrinterObject as the program-wide printer object for one scope and puts
// the previous one back afterwards.
class ScopedPrinterObject
{
public:
    ScopedPrinterObject() : previous_(PrinterObject::Installed()) { PrinterObject::SetInstance(&recorder_); }
    ~ScopedPrinterObject() { PrinterObject::SetInstance(previous_); }
    ScopedPrinterObject(const ScopedPrinterObject&) = delete;
    ScopedPrinterObject& operator=(const ScopedPrinterObject&) = delete;

    RecordingPrinterObject& Recorder() { return recorder_; }
    RecordingPrinterObject* operator->() { return &recorder_; }

private:
    RecordingPrinterObject recorder_;
    PrinterObject* previous_;
};

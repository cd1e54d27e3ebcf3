#pragma once
#include <QString>

// The printer object of the printouts: a print position, a font and a line width, text and
// straight lines placed in twips from the top left corner of the printable area, one document
// at a time. Printer failures arrive as RuntimeError 482 (printer error) or 484 (printer not
// set up).
class PrinterObject
{
public:
    static constexpr int PrinterError = 482;
    static constexpr int PrinterNotSetUp = 484;
    static constexpr int InvalidPropertyValue = 380;
    // Columns in one print zone; a print zone column is the average character width of the font.
    static constexpr int ZoneColumns = 14;

    // What follows a printed text: a line end (the start of the next line), nothing (the
    // position stays at the end of the text), or the start of the next print zone.
    enum class LineEnd { NewLine, None, NextZone };

    virtual ~PrinterObject() = default;

    double CurrentX() const { return currentX_; }
    void setCurrentX(double twips) { currentX_ = twips; }
    double CurrentY() const { return currentY_; }
    void setCurrentY(double twips) { currentY_ = twips; }

    double FontSize() const { return fontSize_; }
    // 380 for a size that is not above 0 or is beyond any font.
    void setFontSize(double points);
    bool FontBold() const { return fontBold_; }
    void setFontBold(bool bold);
    // The width of lines in device pixels; 380 below 1.
    int DrawWidth() const { return drawWidth_; }
    void setDrawWidth(int pixels);

    // The paper, in twips.
    virtual double Width() const = 0;
    virtual double Height() const = 0;
    // The printable area, in twips; the print position counts from its top left corner.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;

    // The extent of a text in the current font, in twips: the widest of its lines, and one line
    // spacing per line.
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;

    // Prints the text with its top at the print position. A line break inside the text
    // continues at the left of the text one line lower. A line that would pass the end of the
    // page goes to the top of a new page.
    void Print(const QString& text = {}, LineEnd end = LineEnd::NewLine);
    // Draws a black line in the line width; the print position becomes its end point.
    void Line(double x1, double y1, double x2, double y2);
    // Ends the page; the print position goes to the top left corner of the next one.
    void NewPage();
    // Ends the document and releases it to the printer. Without a document nothing happens.
    void EndDoc();
    // Abandons the document begun so far, for a printout that failed half way, so that the
    // next printout starts a document of its own.
    void KillDoc();

    // The printer's name, for the message that the printer is not ready.
    virtual QString DeviceName() const = 0;

    // The program-wide printer object: a Qt one over the program's default printer unless a
    // caller installed another (nullptr restores it). The printer choice installs its own.
    static PrinterObject& Instance();
    static void SetInstance(PrinterObject* printer);
    // The printer object a caller installed, or nullptr while the default one is in use.
    static PrinterObject* Installed();

protected:
    explicit PrinterObject(double fontSize) : fontSize_(fontSize) {}

    // Measures in the current font, in twips.
    virtual double measureWidth(const QString& line) const = 0;
    virtual double lineSpacing() const = 0;
    virtual double zoneColumnWidth() const = 0;
    virtual void fontChanged() {}

    // Device operations, in twips; each raises 482 or 484 when the printer fails.
    virtual void beginDocument() = 0;
    virtual void drawText(double x, double y, const QString& line) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void beginPage() = 0;
    virtual void endDocument() = 0;
    virtual void abortDocument() = 0;

private:
    void ensureDocument();
    void printLine(const QString& line);
    void resetPosition();

    double currentX_ = 0;
    double currentY_ = 0;
    double fontSize_;
    bool fontBold_ = false;
    int drawWidth_ = 1;
    bool inDocument_ = false;
};

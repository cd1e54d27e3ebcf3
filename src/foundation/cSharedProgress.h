#pragma once
#include "cSHAREDDelay.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class QWidget;
class PictureBox;

// A progress bar with a centred percentage or text, and centred printing, on a picture box
// (PictureBox). Any other widget, or none, is left alone. Colours are 0x00BBGGRR numbers or
// system colours; 0 means "not given".
class cSharedProgress
{
public:
    static constexpr quint32 DefaultBarColour = 0x80FF80;
    // Bars are redrawn at most this often, except for the final state.
    static constexpr qint64 ThrottleMs = 150;

    // The bar with its percentage (throttled).
    void ShowProgressPercent(QWidget* statusBar, double currentValue, double maxValue, quint32 foreColour = 0,
                             quint32 backColour = 0);
    // The bar with the text, or with the percentage when the text is empty (throttled).
    void ShowProgressString(QWidget* statusBar, double currentValue, double maxValue,
                            const QString& textString, quint32 foreColour = 0, quint32 backColour = 0);
    // The same without the throttle.
    void ShowProgressStringForced(QWidget* statusBar, double currentValue, double maxValue,
                                  const QString& textString, quint32 foreColour = 0, quint32 backColour = 0);
    // The text in the middle of the box.
    void PrintCentered(QWidget* picBox, const QString& textString, bool clearFirst, quint32 textColour,
                       quint32 backColour);
    // The text centred across the box on its current print line; bold is switched off after.
    void PrintHorzCenter(QWidget* picture, const QString& textString, quint32 colour, float fontSize,
                         bool boldFace);

private:
    // The background colour of the bar is accepted by the callers but never drawn.
    void ShowProgress(QWidget* statusBar, double currentValue, double maxValue, const QString& textString,
                      bool showPercent, bool forced, quint32 foreColour);
    void PrintDeadCenter(PictureBox* box, const QString& textString, bool clearFirst, float fontSize,
                         quint32 textColour, quint32 backColour);

    std::optional<qint64> lastDrawMs_;
    cSHAREDDelay delay_;
};

// The program-wide instance.
cSharedProgress& Progress();

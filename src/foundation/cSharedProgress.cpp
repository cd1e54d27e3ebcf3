/*
 * Draws a progress bar with a centred percentage or text, and prints centred labels, on PictureBox
 * widgets. The three public bar methods differ only in their text and throttling, and all go
 * through ShowProgress. ShowProgress skips redraws that come closer than ThrottleMs apart,
 * measured from lastDrawMs_. It fills the bar in proportion to current over max, prints the label
 * through PrintCentered and PrintDeadCenter, then lets delay_ process pending events. The throttle
 * lives in the instance, so every bar drawn through Progress() shares it.
 */
#include "cSharedProgress.h"

#include "Trap.h"
#include "PictureBox.h"
#include "runtime/Clock.h"

#include <algorithm>
#include <cmath>

namespace {
const char* kModule = "modProgressIndicator";
constexpr quint32 kWindowBackground = 0x80000005u;
constexpr quint32 kButtonText = 0x80000012u;
} // namespace

cSharedProgress& Progress()
{
    static cSharedProgress instance;
    return instance;
}

void cSharedProgress::ShowProgressPercent(QWidget* statusBar, double currentValue, double maxValue,
                                          quint32 foreColour, quint32)
{
    ShowProgress(statusBar, currentValue, maxValue, QString(), true, false, foreColour);
}

void cSharedProgress::ShowProgressString(QWidget* statusBar, double currentValue, double maxValue,
                                         const QString& textString, quint32 foreColour, quint32)
{
    Trap("ShowProgressString", kModule, [&] {
        ShowProgress(statusBar, currentValue, maxValue, textString, textString.isEmpty(), false, foreColour);
    });
}

void cSharedProgress::ShowProgressStringForced(QWidget* statusBar, double currentValue, double maxValue,
                                               const QString& textString, quint32 foreColour, quint32)
{
    Trap("ShowProgressStringForced", kModule, [&] {
        ShowProgress(statusBar, currentValue, maxValue, textString, textString.isEmpty(), true, foreColour);
    });
}

void cSharedProgress::ShowProgress(QWidget* statusBar, double currentValue, double maxValue,
                                   const QString& textString, bool showPercent, bool forced,
                                   quint32 foreColour)
{
    auto* box = qobject_cast<PictureBox*>(statusBar);
    // A missing widget, or one of another type, returns before the clock is read or the throttle
    // updated.
    if (!box)
        return;
    quint32 barColour = foreColour;
    if (barColour == 0 && (showPercent || !textString.isEmpty()))
        barColour = DefaultBarColour;

    const qint64 now = Clock::MonotonicMs();
    // The first call always draws, and so does a call at the final value. After a draw at 0 ms, a
    // call at 100 ms returns, while one at 160 ms draws. The time is stored before drawing, so a
    // draw that fails still counts.
    if (!forced && currentValue != maxValue && lastDrawMs_ && now - *lastDrawMs_ < ThrottleMs)
        return;
    lastDrawMs_ = now;

    Trap("ShowProgress", kModule, [&] {
        const double fraction = [&] {
            // A zero maximum divides by 1, so the fraction is currentValue itself. Negative values
            // and NaN count as an empty bar.
            const double f = currentValue / (maxValue == 0 ? 1.0 : maxValue);
            return f > 0 ? f : 0.0; // also NaN
        }();

        box->setBackColor(OleColorToQColor(kWindowBackground));
        box->setForeColor(OleColorToQColor(kButtonText));
        if (fraction == 0) {
            box->Cls();
        } else {
            // Past 100% the bar is clipped by the box; capping the width draws the same pixels.
            const double width = std::min(fraction, 1.0) * box->ScaleWidth();
            box->FillRect(QRectF(0, 0, width, box->ScaleHeight()), OleColorToQColor(barColour));
        }

        if (showPercent) {
            // Half a percent rounds away from zero.
            const QString percent = QString::number(std::round(fraction * 100.0), 'f', 0) + QLatin1Char('%');
            // With foreColour 0 the text keeps the colour set just above, because PrintDeadCenter
            // only applies non-zero colours.
            PrintCentered(box, percent, false, foreColour, 0);
        } else if (!textString.isEmpty()) {
            PrintCentered(box, textString, false, foreColour, 0);
        }
    });
    // Only reached after a draw, so throttled calls process no events.
    delay_.RegularDoEvents();
}

void cSharedProgress::PrintCentered(QWidget* picBox, const QString& textString, bool clearFirst,
                                    quint32 textColour, quint32 backColour)
{
    if (auto* box = qobject_cast<PictureBox*>(picBox))
        PrintDeadCenter(box, textString, clearFirst, 0, textColour, backColour);
}

void cSharedProgress::PrintDeadCenter(PictureBox* box, const QString& textString, bool clearFirst,
                                      float fontSize, quint32 textColour, quint32 backColour)
{
    Trap("PrintDeadCenter", kModule, [&] {
        if (clearFirst)
            box->Cls();
        if (fontSize > 0)
            box->setFontSize(fontSize);
        if (backColour != 0)
            box->setBackColor(OleColorToQColor(backColour));
        if (textColour != 0)
            box->setForeColor(OleColorToQColor(textColour));
        // A box 200 wide and text 60 wide give x = 70. Text wider than the box starts at a
        // negative x.
        box->setCurrentX((box->ScaleWidth() - box->TextWidth(textString)) / 2);
        box->setCurrentY((box->ScaleHeight() - box->TextHeight(textString)) / 2);
        box->Print(textString);
    });
}

void cSharedProgress::PrintHorzCenter(QWidget* picture, const QString& textString, quint32 colour,
                                      float fontSize, bool boldFace)
{
    auto* box = qobject_cast<PictureBox*>(picture);
    if (!box)
        return;
    Trap("PrintHorzCenter", kModule, [&] {
        if (fontSize != 0)
            box->setFontSize(fontSize);
        if (colour != 0)
            box->setForeColor(OleColorToQColor(colour));
        box->setFontBold(boldFace);
        box->setCurrentX((box->ScaleWidth() - box->TextWidth(textString)) / 2);
        box->Print(textString);
    });
    // Bold is switched off after the Trap block, whatever boldFace was.
    box->setFontBold(false);
}

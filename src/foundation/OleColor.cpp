/*
 * Converts between the stored 0x00BBGGRR colour form and QColor, and resolves system colours
 * through the current application palette.
 */
#include "OleColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

QColor OleColorToQColor(quint32 oleColour)
{
    if (oleColour & 0x80000000u) {
        // The system colour indices of the older platform, in their order, as palette roles.
        static constexpr std::array<QPalette::ColorRole, 25> roles = {
            QPalette::Button,
            QPalette::Window,
            QPalette::Highlight,
            QPalette::Mid,
            QPalette::Window,
            QPalette::Base,
            QPalette::Shadow,
            QPalette::WindowText,
            QPalette::Text,
            QPalette::HighlightedText,
            QPalette::Window,
            QPalette::Window,
            QPalette::Mid,
            QPalette::Highlight,
            QPalette::HighlightedText,
            QPalette::Button,
            QPalette::Dark,
            QPalette::PlaceholderText,
            QPalette::ButtonText,
            QPalette::WindowText,
            QPalette::Light,
            QPalette::Shadow,
            QPalette::Midlight,
            QPalette::ToolTipText,
            QPalette::ToolTipBase,
        };
        const quint32 index = oleColour & 0xFFu;
        const QPalette palette = QGuiApplication::palette();
        // Indices past the table, 25 and up, fall back to the window text colour. The palette is
        // read on each call, so the result follows a palette change.
        return palette.color(index < roles.size() ? roles[index] : QPalette::WindowText);
    }
    // Red is the low byte: 0x00FF0000 gives pure blue.
    return QColor(int(oleColour & 0xFFu), int((oleColour >> 8) & 0xFFu), int((oleColour >> 16) & 0xFFu));
}

int QColorToOleColor(const QColor& colour)
{
    // An invalid colour has no stored form. Every valid one gives a non-negative value, so -1
    // cannot be mistaken for a colour.
    if (!colour.isValid())
        return -1;
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

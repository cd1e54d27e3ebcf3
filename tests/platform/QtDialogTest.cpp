#include "platform/QtDialogService.h"

#include <gtest/gtest.h>

namespace {
TEST(QtDialogTest, FilterNamesCarryTheirPatternsOnce)
{
    struct Case
    {
        QString description;
        QString pattern;
        QString name;
    } const cases[] = {
        {"WAV files (*.wav)", "*.wav", "WAV files (*.wav)"},
        {"Pictures", "*.png;*.jpg", "Pictures (*.png *.jpg)"},
        {"Text: plain", "*.txt", "Text: plain (*.txt)"},
        // A description naming other patterns gets the real ones after it.
        {"Notes (plain)", "*.txt", "Notes (plain) (*.txt)"},
        {"*.wav ", " *.wav", "*.wav  (*.wav)"},
        {"Everything", "", "Everything (*)"},
        {"", "*.log", "(*.log)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtDialogService::NameFilters({{c.description, c.pattern}}), QStringList{c.name})
            << c.description.toStdString();
    }
}
} // namespace

// The converter's window on a laptop screen of 960 x 540 logical pixels (1920 x 1080 at a scale
// factor of 2) and at 100 %: whole on the screen, never below its layout's minimum.
#include "TempProgramFolder.h"
#include "WindowFitCheck.h"
#include "converter/frmMain.h"

#include <QDir>

namespace {

TEST(ConverterWindowFitTest, TheWindowShowsBothPathsWhole)
{
    TempProgramFolder folder;
    // A folder a few levels down, as a user's program folder often is.
    const QString deep = folder.path() + "/Programs/Kestrelon Software/Reminders and calendar";
    ASSERT_TRUE(QDir().mkpath(deep));
    frmMain window(deep);
    ExpectWindowFits(window);
    ExpectLowestWidgetAtBottom(window);
}

} // namespace

#include "CopyStatusBox.h"

#include "cSharedProgress.h"

namespace {
// The copies' own display, so its throttle does not hold back other progress bars.
cSharedProgress& copyProgress()
{
    static cSharedProgress progress;
    return progress;
}
} // namespace

void CopyStatusBox::Show(double copied, double total, const QString& source)
{
    if (box_)
        copyProgress().ShowProgressString(box_, copied, total, source);
}

// The per-event sound list ("EventWavs.ini"): reading, lookups and a change written back.
#include "FuzzSupport.h"
#include "events/clsSounds.h"
#include "runtime/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    // Only the file is written and its path is dropped, because Initialise below takes no path.
    Fuzz::Write(QStringLiteral("EventWavs.ini"), data, size);
    try {
        clsSounds sounds(Fuzz::Context());
        sounds.Initialise();
        // There are four lookups: two six-digit IDs, an empty ID and a one-character ID. The ID
        // 123456 is also the one that the change below sets.
        for (const char* id : {"000001", "123456", "", "0"})
            (void)sounds.GetWavName(QString::fromLatin1(id));
        sounds.AddorChange(QStringLiteral("123456"), QStringLiteral("/x/alarm.wav"));
        sounds.Delete(QStringLiteral("000001"));
    } catch (const RuntimeError&) {
    }
    return 0;
}

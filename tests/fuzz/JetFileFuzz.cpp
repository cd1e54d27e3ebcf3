// A version-1 database ("events.mdb") as the converter reads it: the Jet file copied through the
// engine, upgraded and read event by event. Any input ends in events or in an engine error.
#include "FuzzSupport.h"
#include "converter/clsDB.h"
#include "runtime/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString path = Fuzz::Write(QStringLiteral("events.mdb"), data, size);
    try {
        dao::DBEngine engine; // a fresh engine reads the file anew
        clsDB db(engine);
        db.SetDbName(path);
        db.CreateDB();
        db.LoadAllEvents();
        db.LoadOption(QStringLiteral("Owner"));
    } catch (const RuntimeError&) {
    }
    return 0;
}

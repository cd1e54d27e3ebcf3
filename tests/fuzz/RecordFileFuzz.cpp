// The older program's record file ("Events.dat") with its sound list, read and exported.
#include "FuzzSupport.h"
#include "events/clsDB2.h"
#include "runtime/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString path = Fuzz::Write(QStringLiteral("Events.dat"), data, size);
    try {
        clsDB2 records(Fuzz::Context());
        records.IsEventsDB = true;
        records.LoadDB(path);
        records.ExportToXML(Fuzz::File(QStringLiteral("Converted.xml")));
    } catch (const RuntimeError&) {
    }
    return 0;
}

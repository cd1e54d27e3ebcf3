// The event file ("Events.xml" and its kin): loading, writing back, the single-event and date
// readers and the test for a file cut short.
#include "FuzzSupport.h"
#include "events/DamagedEventFile.h"
#include "events/clsDbXml.h"
#include "runtime/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString path = Fuzz::Write(QStringLiteral("Events.xml"), data, size);
    try {
        clsDbXml store(Fuzz::Context());
        store.LoadDB(path);
        (void)store.FileBytes();
        (void)store.NewUniqueID();
    } catch (const RuntimeError&) {
    }
    const QByteArray bytes = Fuzz::Bytes(data, size);
    (void)clsDbXml::TransferXMLToObject(bytes);
    (void)clsDbXml::ParseDate(bytes, false);
    (void)clsDbXml::ParseDate(bytes, true);
    (void)DamagedEventFile::IsCutShort(bytes);
    return 0;
}

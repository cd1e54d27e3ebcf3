// The settings file ("Zov.ini"): loading, the lookups the program makes and writing back.
#include "FuzzSupport.h"
#include "foundation/cSHAREDSettings.h"
#include "runtime/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString path = Fuzz::Write(QStringLiteral("Zov.ini"), data, size);
    // Loading runs outside the try, so a RuntimeError thrown while reading the file is not
    // swallowed here; only the lookups and the save below may throw one quietly.
    cSHAREDSettings settings;
    settings.LoadSettings(path);
    try {
        // Each stored name is fetched by its index and then read back by that name, so every entry
        // the loader kept goes through both lookups, with 1 as the default.
        for (long i = 0; i < settings.SettingsCount(); ++i) {
            const QString name = settings.SettingNameByIndex(i);
            (void)settings.RetrieveWithDefault(name, Value(int16_t(1)));
            (void)settings.SetCount(name);
        }
        (void)settings.FileBytes();
        settings.SaveSettings(path);
    } catch (const RuntimeError&) {
    }
    return 0;
}

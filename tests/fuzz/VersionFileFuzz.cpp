// The update check's readers of outside input: the version file from the maker's site and the
// record of the last check from the settings file. The comparison must hold as an order.
#include "FuzzSupport.h"
#include "foundation/cSHAREDSettings.h"
#include "net/UpdateSchedule.h"
#include "net/UpdateVersion.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString text = Cp1252::Decode(Fuzz::Bytes(data, size));
    VersionFile file;
    UpdateVersionText::ExtractVersionFromWebFile(text, file);
    UpdateVersion running;
    UpdateVersionText::ExtractVersionFromAppVer(QStringLiteral("2.2.33"), running);
    if (file.Version.IsNewerThan(running) && running.IsNewerThan(file.Version))
        std::abort();
    if (file.Version.IsNewerThan(file.Version))
        std::abort();

    cSHAREDSettings settings;
    UpdateSchedule schedule(settings, QLocale(QLocale::English));
    settings.sSet(QStringLiteral("LastUpdateCheck"), text.left(64));
    try {
        (void)schedule.DoCheckNow();
    } catch (const RuntimeError&) {
    }
    return 0;
}

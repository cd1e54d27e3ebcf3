#include "UpdateSite.h"

#include "cSHAREDSettings.h"
#include "runtime/Blanks.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"


namespace UpdateSite {

QString DefaultAddress()
{
    // Under the reserved ".example" domain until the maker's real site is settled.
    return QStringLiteral("https://www.kestrelon.example");
}

QString Address(const cSHAREDSettings& settings)
{
    QString site = DefaultAddress();
    try {
        const Value v = settings.sGet(QStringLiteral("UpdateSite"), DefaultAddress());
        site = TrimBlanks(CStr(v)).toString();
    } catch (const RuntimeError&) {
        site.clear();
    }
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site.isEmpty() ? DefaultAddress() : site;
}

} // namespace UpdateSite

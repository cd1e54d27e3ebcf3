/*
 * Describes the running system through QSysInfo. It also maps Windows platform and version numbers
 * to short names, using an older table when the form is Converter.
 */
#include "cSharedOSInfo.h"

#include <QSysInfo>

QString cSharedOSInfo::fOSName() const
{
    QString kernel = QSysInfo::kernelType();
    // The kernel type gets a capital first letter, so "linux" reads "Linux".
    if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + kernel + QLatin1Char(' ') +
           QSysInfo::kernelVersion();
}

QString cSharedOSInfo::WindowsVersionName(long platform, long major, long minor, Form form)
{
    // In the converter table every NT version from 6 on reads "WINNT6+", and 5.1 and 5.2 both read
    // "WinXP".
    if (platform == 2 && form == Form::Converter) {
        if (major >= 6)
            return QStringLiteral("WINNT6+");
        if (major == 5)
            return minor == 0 ? QStringLiteral("Win2K") : QStringLiteral("WinXP");
        return QStringLiteral("WinNT");
    }
    if (platform == 2) {
        if (major >= 7)
            return QStringLiteral("WINNT7+");
        if (major == 6)
            return minor == 0 ? QStringLiteral("Vista/Svr2008") : QStringLiteral("WINNT6+");
        if (major == 5) {
            switch (minor) {
            case 0:
                return QStringLiteral("Win2K");
            case 1:
                return QStringLiteral("WinXP");
            case 2:
                return QStringLiteral("XP64/Svr2003");
            default:
                return QStringLiteral("WINNT5+");
            }
        }
        return QStringLiteral("WinNT");
    }
    // The 9x family is told apart by the minor version alone.
    if (platform == 1) {
        switch (minor) {
        case 10:
            return QStringLiteral("Win98");
        case 0:
            return QStringLiteral("Win95");
        case 90:
            return QStringLiteral("WinME");
        default:
            return QStringLiteral("WIN32");
        }
    }
    // Any other platform, including the 0 that GetWinPlatform returns, gives an empty name.
    return {};
}

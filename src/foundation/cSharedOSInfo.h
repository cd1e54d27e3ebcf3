#pragma once
#include <QString>

// Facts about the operating system for the log header and the error report.
class cSharedOSInfo
{
public:
    // The Windows platform identifier (0 Win32s or unknown, 1 the 9x family, 2 the NT family).
    // This is not Windows, so it is 0 and the Windows tests are false.
    long GetWinPlatform() const { return 0; }
    bool IsWindows95() const { return (GetWinPlatform() & 1) != 0; }
    bool IsWindowsNT() const { return (GetWinPlatform() & 2) != 0; }
    bool IsXPorGreater() const { return false; }
    // A short name of the system: the distribution and the kernel.
    QString fOSName() const;

    // The short name of a Windows version, as the error report and the log have always shown
    // it ("WinXP", "WINNT7+"); empty for an unknown platform. The converter's older table knows
    // nothing after "WINNT6+".
    enum class Form { Current, Converter };
    static QString WindowsVersionName(long platform, long major, long minor, Form form = Form::Current);
};

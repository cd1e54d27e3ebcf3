#pragma once
#include <QLocale>
#include <QString>

// The figures and texts of transfer progress. Byte counts are 64-bit, as a package may pass
// 2 GB; they are shown in 1024-byte units ("kb"); numbers are rounded halves to even and written
// plainly: no grouping, no trailing zeros, the system's decimal separator.
namespace TransferTexts {
QString Rounded(double x, int decimals, const QLocale& locale = QLocale::system());
inline QString R0(double x)
{
    return Rounded(x, 0);
}
inline QString R2(double x)
{
    return Rounded(x, 2);
}

// The size a Content-Length header gives: its leading number rounded to a whole number, or -1
// when that is beyond any size a byte count holds.
qint64 ContentLength(const QString& header);

// One chunk report of the receive loop.
struct Report
{
    QString message;
    float percent = 0;
};
// After n counted bytes: against the expected size when the size is wanted and known, else
// the running total.
Report ChunkReport(qint64 counted, qint64 expected, bool sizeWanted, float percent);
// The percentage of the expected size that n counted bytes make, rounded to a whole number.
float Percent(qint64 counted, qint64 expected);
QString Completed(qint64 counted);
// The report of a state the component should never send.
QString OtherState(qint64 expected);
} // namespace TransferTexts

// Where a download address leads: an FTP server's host, folder and file name, from
// "ftp://host/folder/name" or "FTP.host/folder/name" ("\" read as "/").
struct FtpAddress
{
    QString host;
    QString folder; // with its leading and trailing "/"
    QString name;

    // Empty host when the address names no host or no path.
    static FtpAddress Parse(const QString& address);
    // The address libcurl fetches.
    QString Url() const;
};

// An address as it may be shown or logged: a user name and password in it are left out.
QString RedactAddress(const QString& address);

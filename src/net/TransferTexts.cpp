#include "TransferTexts.h"

#include "runtime/Value.h"

#include <QRegularExpression>
#include <cmath>

namespace TransferTexts {
QString Rounded(double x, int decimals, const QLocale& locale)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = RoundHalfEven(x * scale) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

qint64 ContentLength(const QString& header)
{
    const double bytes = RoundHalfEven(Val(header));
    // 2^63 itself is no qint64; anything from there on (or not a number) is no size.
    constexpr double limit = 9223372036854775808.0;
    if (!(bytes > -limit && bytes < limit))
        return -1;
    return qint64(bytes);
}

float Percent(qint64 counted, qint64 expected)
{
    return float(RoundHalfEven(double(counted) / double(expected) * 100.0));
}

Report ChunkReport(qint64 counted, qint64 expected, bool sizeWanted, float percent)
{
    if (expected < 1)
        return {QStringLiteral("Downloaded ") + R2(counted / 1024.0) + QStringLiteral("kb"), 100};
    if (sizeWanted)
        return {R0(counted / 1024.0) + QStringLiteral(" kb of ") + R0(expected / 1024.0) +
                    QStringLiteral(" kb (") + Rounded(percent, 0) + QStringLiteral("%)"),
                percent};
    return {R0(counted / 1024.0) + QStringLiteral(" kb downloaded"), 0};
}

QString Completed(qint64 counted)
{
    return QStringLiteral("Downloaded ") + R2(counted / 1024.0) + QStringLiteral(" kb (100%)");
}

QString OtherState(qint64 expected)
{
    // The counters of the receive loop start afresh in every call, so they read 0 here.
    if (expected > 0)
        return QStringLiteral("File Size: ") + R2(expected / 1024.0) + QStringLiteral(" kb.  Downloaded ") +
               R2(0) + QStringLiteral(" kb (0%)");
    return QStringLiteral("Downloaded ") + R2(0) + QStringLiteral("kb");
}
} // namespace TransferTexts

FtpAddress FtpAddress::Parse(const QString& address)
{
    QString url = address;
    url.replace(QLatin1Char('\\'), QLatin1Char('/'));
    FtpAddress result;
    qsizetype pathStart = -1;
    if (url.startsWith(QLatin1String("FTP."), Qt::CaseInsensitive)) {
        pathStart = url.indexOf(QLatin1Char('/'));
        if (pathStart > 0)
            result.host = url.left(pathStart);
    } else {
        const qsizetype first = url.indexOf(QLatin1Char('/'));
        pathStart = first < 0 ? -1 : url.indexOf(QLatin1Char('/'), first + 2);
        if (pathStart > first + 2)
            result.host = url.mid(first + 2, pathStart - first - 2);
    }
    if (result.host.isEmpty())
        return {};
    const QString path = url.mid(pathStart);
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    result.folder = path.left(last + 1);
    result.name = path.mid(last + 1);
    return result;
}

QString FtpAddress::Url() const
{
    QString path = folder + name;
    path.replace(QLatin1Char(' '), QLatin1String("%20"));
    return QStringLiteral("ftp://") + host + path;
}

QString RedactAddress(const QString& address)
{
    // "scheme://user:password@host..." and "user:password@host..." lose everything before "@".
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)?[^/@]*@"));
    QString text = address;
    return text.replace(userInfo, QStringLiteral("\\1"));
}

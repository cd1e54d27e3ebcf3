#include "TransferLimits.h"

#include "foundation/cSHAREDSettings.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

namespace {
constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = 1024 * kKilobyte;
constexpr qint64 kMinute = 60 * 1000;
constexpr int kDefaultPackageMegabytes = 512;

QString sizeText(qint64 bytes)
{
    if (bytes >= kMegabyte && bytes % kMegabyte == 0)
        return QString::number(bytes / kMegabyte) + QStringLiteral(" MB");
    if (bytes >= kKilobyte && bytes % kKilobyte == 0)
        return QString::number(bytes / kKilobyte) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}
} // namespace

// The version file is a few dozen bytes: two minutes is ample on the slowest line and short
// enough that a site sending a byte a second cannot keep the check waiting.
TransferLimits TransferLimits::Text()
{
    return {kMegabyte, 2 * kMinute};
}

TransferLimits TransferLimits::Signature()
{
    return {4 * kKilobyte, 2 * kMinute};
}

// A package of the largest allowed size still arrives within the hour at about 1.2 Mbit/s.
TransferLimits TransferLimits::Package(const cSHAREDSettings& settings)
{
    qint64 bytes = qint64(kDefaultPackageMegabytes) * kMegabyte;
    try {
        const double megabytes =
            CDbl(settings.sGet(QStringLiteral("UpdatePackageLimitMB"), kDefaultPackageMegabytes));
        if (megabytes >= 1 && megabytes <= 1024 * 1024)
            bytes = qint64(megabytes * kMegabyte);
    } catch (const RuntimeError&) {
    }
    return {bytes, 60 * kMinute};
}

QString TransferOutcome::Why() const
{
    switch (end) {
    case End::Certificate:
        return QStringLiteral("The site's certificate could not be verified.");
    case End::HttpError:
        if (NotFound())
            return QStringLiteral("The file was not found on the site (error ") +
                   QString::number(httpStatus) + QStringLiteral(").");
        return QStringLiteral("The site answered with error ") + QString::number(httpStatus) +
               QLatin1Char('.');
    case End::Redirects:
        return QStringLiteral("The site redirected the request too many times.");
    case End::Unreachable:
        return QStringLiteral("The site could not be reached: check the address and the connection.");
    case End::Idle:
        return QStringLiteral("The site did not answer for a minute.");
    case End::TooLarge:
        return QStringLiteral("The site sent more than the ") + sizeText(limits.maxBytes) +
               QStringLiteral(" allowed.");
    case End::PastDeadline:
        return QStringLiteral("The site did not finish within ") +
               QString::number(limits.deadlineMs / kMinute) + QStringLiteral(" minutes.");
    default:
        return {};
    }
}

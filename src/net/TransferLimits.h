#pragma once
#include <QString>
#include <QtGlobal>

class cSHAREDSettings;

// What one request may take, by what it is for: a cap on the bytes received and an overall
// deadline beside the idle limit, so that no site can grow memory or hold a transfer for ever.
struct TransferLimits
{
    qint64 maxBytes = 0;
    qint64 deadlineMs = 0;

    // The version file and the release details: a few KB.
    static TransferLimits Text();
    // A package's detached signature: 64 bytes.
    static TransferLimits Signature();
    // An update package: the setting UpdatePackageLimitMB (512 when unset or not a positive number).
    static TransferLimits Package(const cSHAREDSettings& settings);
};

// How the last transfer ended, so that each caller can say what it needs to.
struct TransferOutcome
{
    // Superseded: another transfer of the same wrapper took over before this one ended, so what
    // it was to write is the other one's now.
    enum class End {
        Completed,
        Failed,
        HttpError,
        Certificate,
        Redirects,
        Unreachable,
        TooLarge,
        PastDeadline,
        Idle,
        Cancelled,
        Superseded
    };
    End end = End::Completed;
    // The HTTP status of the answer (0 when there was none).
    int httpStatus = 0;
    TransferLimits limits;

    bool NotFound() const { return end == End::HttpError && (httpStatus == 404 || httpStatus == 410); }
    // One sentence for the user when the failure has a reason worth naming, else empty.
    QString Why() const;
};

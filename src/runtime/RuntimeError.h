#pragma once
#include <QString>
#include <stdexcept>

// The run time's error: a number the program tests, its description and where it came from.
class RuntimeError : public std::runtime_error
{
public:
    RuntimeError(int number, QString description = {}, QString source = {});

    int Number() const { return number_; }
    const QString& Description() const { return description_; }
    const QString& Source() const { return source_; }

    // The run time's standard text for a number ("Subscript out of range" for 9, ...).
    static QString StandardDescription(int number);

private:
    int number_;
    QString description_;
    QString source_;
};

// Numbers the program relies on.
namespace rterr {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIOError = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int ObjectNotSet = 91;
constexpr int InvalidUseOfNull = 94;
constexpr int KeyInUse = 457;
constexpr int UserCancel = 20001;
constexpr int PrintCancelled = 24000;
} // namespace rterr

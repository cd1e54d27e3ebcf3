/*
 * Makes the run time's errors from a number and optional texts. A description left empty is filled
 * with StandardDescription's text for the number, both in what() and in Description(), and the
 * source is kept as given.
 */
#include "RuntimeError.h"

namespace {
// An empty description counts as none given: RuntimeError(9) describes itself as "Subscript out of
// range", while a text passed in is kept even when the number has its own.
QString orStandard(int number, QString description)
{
    return description.isEmpty() ? RuntimeError::StandardDescription(number) : description;
}
} // namespace

// The base is built before the members, so its orStandard call still sees description before it is
// moved into description_.
RuntimeError::RuntimeError(int number, QString description, QString source)
    : std::runtime_error(orStandard(number, description).toStdString()), number_(number),
      description_(orStandard(number, std::move(description))), source_(std::move(source))
{
}

QString RuntimeError::StandardDescription(int number)
{
    // Numbers not listed here, among them any the program makes up for itself, all get the one
    // generic text of the default.
    switch (number) {
    case 3:
        return QStringLiteral("Return without GoSub");
    case 5:
        return QStringLiteral("Invalid procedure call or argument");
    case 6:
        return QStringLiteral("Overflow");
    case 7:
        return QStringLiteral("Out of memory");
    case 9:
        return QStringLiteral("Subscript out of range");
    case 11:
        return QStringLiteral("Division by zero");
    case 13:
        return QStringLiteral("Type mismatch");
    case 52:
        return QStringLiteral("Bad file name or number");
    case 53:
        return QStringLiteral("File not found");
    case 54:
        return QStringLiteral("Bad file mode");
    case 55:
        return QStringLiteral("File already open");
    case 57:
        return QStringLiteral("Device I/O error");
    case 58:
        return QStringLiteral("File already exists");
    case 61:
        return QStringLiteral("Disk full");
    case 62:
        return QStringLiteral("Input past end of file");
    case 67:
        return QStringLiteral("Too many files");
    case 68:
        return QStringLiteral("Device unavailable");
    case 70:
        return QStringLiteral("Permission denied");
    case 71:
        return QStringLiteral("Disk not ready");
    case 75:
        return QStringLiteral("Path/File access error");
    case 76:
        return QStringLiteral("Path not found");
    case 91:
        return QStringLiteral("Object variable or With block variable not set");
    case 94:
        return QStringLiteral("Invalid use of Null");
    case 424:
        return QStringLiteral("Object required");
    case 457:
        return QStringLiteral("This key is already associated with an element of this collection");
    case 482:
        return QStringLiteral("Printer error");
    case 484:
        return QStringLiteral(
            "Problem getting printer information from the system. Make sure the printer is set up correctly");
    // 20001 and 24000 are the program's own cancel numbers, rterr::UserCancel and
    // rterr::PrintCancelled.
    case 20001:
        return QStringLiteral("User selected cancel.");
    case 24000:
        return QStringLiteral("Cancelled");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

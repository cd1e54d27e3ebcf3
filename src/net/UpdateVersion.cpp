/*
 * Reads version texts and orders versions for the update check. ExtractVersionFromWebFile takes
 * the first two lines of the downloaded version file and parses the first through
 * ExtractVersionFromAppVer. It then fills the placeholder in the second line from the result.
 * readNumber converts each number piece and sends a failure to the trail instead of stopping the
 * parse. IsNewerThan compares field by field, and Text prints a version.
 */
#include "UpdateVersion.h"

#include "foundation/Trap.h"
#include "runtime/Value.h"

#include <QStringList>

namespace {
const char* kModule = "fSharedUpdater";

// The decimal number a piece begins with, rounded halves to even; a failure leaves `number`
// alone and goes to the trail as "description(number)".
void readNumber(const QString& piece, int16_t& number)
{
    try {
        number = CInt(Value(Val(piece)));
    } catch (const RuntimeError& e) {
        // Caught here, so one bad piece leaves its field as it was and the remaining pieces are
        // still read.
        AddTrailEntry(e, "ExtractVersionFromAppVer", kModule, QString(), false);
    }
}
} // namespace

QString UpdateVersion::Text() const
{
    return QString::number(Major) + QLatin1Char('.') + QString::number(Minor) + QLatin1Char('.') +
           QString::number(Build) + Revision;
}

bool UpdateVersion::IsNewerThan(const UpdateVersion& current) const
{
    if (Major != current.Major)
        return Major > current.Major;
    if (Minor != current.Minor)
        return Minor > current.Minor;
    if (Build != current.Build)
        return Build > current.Build;
    return QString::compare(Revision, current.Revision, Qt::CaseSensitive) > 0;
}

namespace UpdateVersionText {

bool ExtractVersionFromAppVer(const QString& text, UpdateVersion& version)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() < 3)
        return false;
    readNumber(pieces[0], version.Major);
    readNumber(pieces[1], version.Minor);
    readNumber(pieces[2], version.Build);
    // The revision is whatever the build piece holds beyond its number ("34b", "0033" -> "33").
    const qsizetype digits = QString::number(version.Build).size();
    // When the piece is exactly the number's digits, Revision keeps what it held before;
    // ExtractVersionFromWebFile starts from a reset VersionFile.
    if (pieces[2].size() != digits)
        version.Revision = pieces[2].mid(digits);
    return true;
}

bool ExtractVersionFromWebFile(const QString& DataString, VersionFile& file)
{
    // Reset first, so every early return leaves zeros and an empty address.
    file = VersionFile();
    const qsizetype first = DataString.indexOf(QLatin1Char('\n'));
    if (first < 0)
        return false;
    const qsizetype second = DataString.indexOf(QLatin1Char('\n'), first + 1);
    QString line1 = DataString.left(first);
    QString line2 = second < 0 ? DataString.mid(first + 1) : DataString.mid(first + 1, second - first - 1);
    line1.remove(QLatin1Char('\r'));
    line2.remove(QLatin1Char('\r'));
    const bool parsed = ExtractVersionFromAppVer(line1, file.Version);
    const UpdateVersion& v = file.Version;
    // The placeholder is filled even when parsing failed; for 2.2.34b, "@@@" becomes "2234b".
    line2.replace(QStringLiteral("@@@"), QString::number(v.Major) + QString::number(v.Minor) +
                                             QString::number(v.Build) + v.Revision);
    file.ProgURL = line2;
    return parsed;
}

} // namespace UpdateVersionText

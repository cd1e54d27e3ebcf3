#pragma once
#include <QString>
#include <cstdint>

// A program version as the update check compares it: major, minor and build as signed 16-bit
// numbers and a revision text ("2.2.34b" has the revision "b").
struct UpdateVersion
{
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Build = 0;
    QString Revision;

    // major.minor.build and the revision run together, numbers without padding ("2.2.34b").
    QString Text() const;
    // True when this version comes after `current`: major, minor, build, then the revision by
    // character codes ("" < "B" < "a").
    bool IsNewerThan(const UpdateVersion& current) const;
};

// What the version file on the maker's site says: the available version and the package address.
struct VersionFile
{
    UpdateVersion Version;
    QString ProgURL;
};

namespace UpdateVersionText {
// A version text cut at "."; fewer than three pieces leave `version` as it was and give false.
// A number that does not fit into 16 bits keeps 0, with a trail entry.
bool ExtractVersionFromAppVer(const QString& text, UpdateVersion& version);
// The version file: line 1 the version, line 2 the package address with every "@@@" replaced by
// the version's numbers and revision run together; LF or CR LF line ends. Without a second line
// the result is zeros, an empty address and false.
bool ExtractVersionFromWebFile(const QString& DataString, VersionFile& file);
} // namespace UpdateVersionText

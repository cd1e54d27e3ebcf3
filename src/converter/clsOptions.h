#pragma once
#include "DaoEngine.h"
#include "runtime/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class cSHAREDSettings;

// The six options of version 1 and what they become in version 2.
class OptionRecord
{
public:
    bool NoSounds = false;
    QString WavFile;
    bool Networked = false;
    int16_t DateStyle = 0;
    bool SharedDBAvailable = false;
    QString Owner;
    QString SharedDBFilename;

    // The six values under their titles, in the order both records store them.
    std::vector<std::pair<QString, Value>> Titled() const;
};

// How an Options row reads; nothing when the value cannot be read (Null, or a flag that is neither
// a number nor "True"/"False"), and the option then takes its default.
namespace OptionValues {
std::optional<QString> Text(const Value& v);
// The number at the start of the text (0 when none), rounded to a whole number, a half to the even
// neighbour; 6 when it does not fit 16 bits.
std::optional<int16_t> DateStyle(const Value& v);
// True when the number at the start of the text is not 0 ("True" has no number: False).
std::optional<bool> Networked(const Value& v);
// "True" or "False" in any case, or a number (0 is False).
std::optional<bool> NoSounds(const Value& v);
} // namespace OptionValues

// The version-1 options, read from the Options table of events.mdb.
class clsOptions : public OptionRecord
{
public:
    // Brings events.mdb and the shared database that its "SharedDB" row names (a relative name
    // taken against the input folder) up to the current layout and reads the six rows. Error 3044
    // clears SharedDBAvailable and the load goes on; any other error ends it.
    void LoadOptions(const QString& eventsDbPath, const QString& inputFolder, dao::DBEngine& engine);
    // The titles of the rows that could not be read and took their defaults.
    QStringList FellBack;
    // Writes the six values back into the Options table of events.mdb (on the engine's copy;
    // the file itself is never written). Nothing in the conversion calls it.
    void SaveOptions(const QString& eventsDbPath, dao::DBEngine& engine) const;
};

// The version-2 options, written to the settings file.
class clsOptions2 : public OptionRecord
{
public:
    // Stores SHAREDDB, OWNER, DATESTYLE, NETWORKED, WAVFILE and NOSOUNDS and saves the store into
    // the settings file; false when the file could not be written.
    bool SaveOptions(cSHAREDSettings& store, const QString& iniFilePath) const;
    // Loads the settings file into the store and reads the six keys, each with the main
    // program's default (files in the program folder); a key that cannot be read keeps its
    // default. Nothing in the conversion calls it.
    void LoadOptions(cSHAREDSettings& store, const QString& iniFilePath, const QString& programFolder);
};

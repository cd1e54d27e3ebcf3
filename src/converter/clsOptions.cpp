/*
 * Reads and writes the program's options in two forms: rows of the version-1 database's Options
 * table (clsOptions) and keys of a settings store (clsOptions2). clsOptions::LoadOptions reads
 * each option through a converter and falls back to a default, recording the title in FellBack. It
 * then opens or creates the shared database in the input folder. A NotValidPath error in any step
 * marks the shared database unavailable instead of failing. Both save paths write the six options
 * in the order Titled lists them.
 */
#include "clsOptions.h"

#include "clsDB.h"
#include "foundation/cSHAREDSettings.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <type_traits>

namespace OptionValues {

std::optional<QString> Text(const Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return CStr(v);
}

std::optional<int16_t> DateStyle(const Value& v)
{
    const auto text = Text(v);
    if (!text)
        return std::nullopt;
    // Numeric text rounded half to even: "2.5" gives 2 and "3.5" gives 4.
    return CInt(Value(RoundHalfEven(Val(*text))));
}

std::optional<bool> Networked(const Value& v)
{
    const auto text = Text(v);
    if (!text)
        return std::nullopt;
    // Any text whose numeric value is nonzero counts as true.
    return Val(*text) != 0;
}

std::optional<bool> NoSounds(const Value& v)
{
    if (v.isNull())
        return std::nullopt;
    try {
        return CBool(v);
    } catch (const RuntimeError& e) {
        // Only a type mismatch falls back to the default; other errors propagate.
        if (e.Number() != rterr::TypeMismatch)
            throw;
        return std::nullopt;
    }
}

} // namespace OptionValues

namespace {

// Runs one step of the load; 3044 (not a valid path) marks the shared database unavailable.
template <typename F> void LoadStep(clsOptions& options, F&& step)
{
    try {
        step();
    } catch (const RuntimeError& e) {
        if (e.Number() != dao::err::NotValidPath)
            throw;
        options.SharedDBAvailable = false;
    }
}

} // namespace

void clsOptions::LoadOptions(const QString& eventsDbPath, const QString& inputFolder, dao::DBEngine& engine)
{
    clsDB db(engine);
    FellBack.clear();
    // An option that cannot be read takes its default, and the run says so.
    const auto read = [&](const char* title, auto convert, auto fallback) {
        const auto value = convert(db.LoadOption(QString::fromLatin1(title)));
        if (value)
            return *value;
        FellBack.append(QString::fromLatin1(title));
        using T = typename std::decay_t<decltype(value)>::value_type;
        return T(fallback);
    };
    LoadStep(*this, [&] { db.SetDbName(eventsDbPath); });
    LoadStep(*this, [&] { db.CreateDB(); });
    LoadStep(*this, [&] {
        SharedDBFilename = read("SharedDB", OptionValues::Text, QStringLiteral("Shared.mdb"));
        Owner = read("Owner", OptionValues::Text, QStringLiteral("Not Set"));
        DateStyle = read("DateStyle", OptionValues::DateStyle, int16_t(1));
        WavFile = read("WavFile", OptionValues::Text, QStringLiteral("alarm.wav"));
        Networked = read("Networked", OptionValues::Networked, false);
        NoSounds = read("NoSounds", OptionValues::NoSounds, false);
    });
    // Reset here, so a NotValidPath from the events-database steps above leaves no mark. Only the
    // shared-database steps below can leave it false.
    SharedDBAvailable = true;
    // A relative file name is resolved against the input folder, and an absolute one is used as it
    // is.
    LoadStep(*this, [&] { db.SetDbName(QDir(inputFolder).absoluteFilePath(SharedDBFilename)); });
    LoadStep(*this, [&] { db.CreateDB(); });
}

std::vector<std::pair<QString, Value>> OptionRecord::Titled() const
{
    return {{QStringLiteral("SharedDB"), Value(SharedDBFilename)},
            {QStringLiteral("Owner"), Value(Owner)},
            {QStringLiteral("DateStyle"), Value(DateStyle)},
            {QStringLiteral("Networked"), Value(Networked)},
            {QStringLiteral("WavFile"), Value(WavFile)},
            {QStringLiteral("NoSounds"), Value(NoSounds)}};
}

bool clsOptions2::SaveOptions(cSHAREDSettings& store, const QString& iniFilePath) const
{
    for (const auto& [title, value] : Titled())
        store.sSet(title, value);
    return store.SaveSettings(iniFilePath);
}

void clsOptions::SaveOptions(const QString& eventsDbPath, dao::DBEngine& engine) const
{
    clsDB db(engine);
    db.SetDbName(eventsDbPath);
    for (const auto& [title, value] : Titled())
        db.SaveOption(title, value);
}

void clsOptions2::LoadOptions(cSHAREDSettings& store, const QString& iniFilePath,
                              const QString& programFolder)
{
    store.LoadSettings(iniFilePath);
    const auto read = [&](const char* key, const Value& fallback, auto convert) {
        try {
            // Any RuntimeError from the lookup or the conversion replaces the stored value with
            // the converted default.
            return convert(store.sGet(QString::fromLatin1(key), fallback));
        } catch (const RuntimeError&) {
            return convert(fallback);
        }
    };
    const QString folder = QDir(programFolder).absolutePath();
    const auto text = [](const Value& v) { return CStr(v); };
    const auto flag = [](const Value& v) { return CBool(v); };
    // The default file names live in the program folder, given as an absolute path.
    SharedDBFilename = read("SharedDB", Value(folder + QStringLiteral("/Shared.dat")), text);
    Owner = read("Owner", Value(QStringLiteral("Not Set")), text);
    DateStyle = read("DateStyle", Value(int16_t(1)), [](const Value& v) { return CInt(v); });
    Networked = read("Networked", Value(false), flag);
    WavFile = read("WavFile", Value(folder + QStringLiteral("/alarm.wav")), text);
    NoSounds = read("NoSounds", Value(false), flag);
    // Always true here; this loader never checks the shared file.
    SharedDBAvailable = true;
}

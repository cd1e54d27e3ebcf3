/*
 * Keeps the program's name/value settings in a keyed collection, reads and writes them as a file
 * of "NAME,value" lines in Windows-1252, and builds numbered sets on single settings. Names lose
 * their commas when stored, so on loading the first comma of a line separates name from value. A
 * file that could not be loaded is remembered, and saving refuses to write over it. A set X keeps
 * its members as X_1, X_2 and so on, and its last index in X_INDEX. Several steps behave
 * differently when converter() is set.
 */
#include "cSHAREDSettings.h"

#include "Trap.h"
#include "cSHAREDShowError.h"
#include "cSHAREDSubs.h"
#include "cSharedDateSubs.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "cSharedText.h"
#include "platform/Prompter.h"
#include "runtime/Cp1252.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <vector>

namespace {
const char* kModule = "cSHAREDSettings";

QString withoutCommas(QString name)
{
    return name.remove(QLatin1Char(','));
}

QString upperTrimmed(const QString& text)
{
    return Text().TrimcTrim(text).toUpper();
}

// A value must never become a line of its own.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

// The volume a path lies on, for the disk-full message.
QString driveOf(const QString& path)
{
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    // When the volume cannot be determined, the drive part of the path is named instead.
    return volume.isValid() ? volume.rootPath() : Files().DriveOnly(path);
}
} // namespace

// The true and false words of a value, or nothing. The converter knows only the English words.
std::optional<bool> cSHAREDSettings::flagWord(const QString& text) const
{
    // " true " trims and uppercases to TRUE and gives true; text that is neither word gives
    // nullopt.
    const QString word = upperTrimmed(text);
    if (word == QLatin1String("FALSE") || (!converter() && word == DateSubs().FalseStr()))
        return false;
    if (word == QLatin1String("TRUE") || (!converter() && word == DateSubs().TrueStr()))
        return true;
    return std::nullopt;
}

cSHAREDSettings& Settings()
{
    // One instance for the whole program, built on first use.
    static cSHAREDSettings settings;
    return settings;
}

QString cSHAREDSettings::SettingNameByIndex(long index) const
{
    // Indexes count from 1; out of range gives an empty name.
    if (index < 1 || index > settings_.Count())
        return {};
    return settings_.Item(index).KeyName;
}

void cSHAREDSettings::StoreSetting(const QString& settingTitle, const Value& settingValue)
{
    AddSetting(settingTitle, settingValue);
}

void cSHAREDSettings::AddSetting(const QString& settingTitle, const Value& settingValue)
{
    Trap("AddSetting", kModule, [&] {
        Value value = settingValue;
        // Without converter() a Boolean is stored as the int16 -1 or 0.
        if (value.type() == Value::Type::Boolean && !converter())
            value = Value(int16_t(value.asBool() ? -1 : 0));
        const QString name = withoutCommas(settingTitle);
        // A name made only of commas ends up empty and raises; Trap logs that and nothing is
        // stored.
        if (name.isEmpty())
            throw RuntimeError(rterr::InvalidCall);
        // An existing name keeps its place in the order and only its value changes.
        if (settings_.Contains(name))
            settings_.Item(name).KeyValue = value;
        else
            settings_.Add(cSHAREDSetting{name, value}, name);
    });
}

Value cSHAREDSettings::RetrieveSetting(const QString& settingTitle, const Value& defaultIfUnknown) const
{
    // Looked up by the title as given; commas are not removed here, unlike in IsSettingPresent.
    if (!settings_.Contains(settingTitle))
        return defaultIfUnknown;
    const Value& value = settings_.Item(settingTitle).KeyValue;
    // Strings and numbers that spell true or false come back as Booleans; a value CStr cannot
    // convert comes back unchanged.
    if (value.isString() || value.isNumber()) {
        try {
            if (auto flag = flagWord(CStr(value)))
                return Value(*flag);
        } catch (const RuntimeError&) {
        }
    }
    return value;
}

Value cSHAREDSettings::RetrieveWithDefault(const QString& settingTitle, const Value& defaultIfZero)
{
    const Value value = RetrieveSetting(settingTitle, defaultIfZero);
    try {
        // A value that converts to 0, or cannot be converted at all, gives the default; a stored
        // "0" returns defaultIfZero.
        if (CDbl(value) == 0.0)
            return defaultIfZero;
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "RetrieveWithDefault", kModule);
        return defaultIfZero;
    }
    return value;
}

bool cSHAREDSettings::IsSettingPresent(const QString& settingTitle) const
{
    return settings_.Contains(withoutCommas(settingTitle));
}

void cSHAREDSettings::DeleteSettingByName(const QString& settingName)
{
    if (settings_.Contains(settingName))
        settings_.Remove(settingName);
}

void cSHAREDSettings::DeleteSetting(long index)
{
    // A failed removal is logged by Trap, not raised to the caller.
    Trap("DeleteSetting", kModule, [&] { settings_.Remove(index); });
}

QByteArray cSHAREDSettings::FileBytes() const
{
    const QLocale locale = QLocale::system();
    std::vector<const cSHAREDSetting*> order;
    for (const cSHAREDSetting& s : settings_)
        order.push_back(&s);
    // With converter() set the lines are ordered by uppercased name; otherwise the collection's
    // own order is written.
    if (converter())
        std::stable_sort(order.begin(), order.end(), [](const cSHAREDSetting* a, const cSHAREDSetting* b) {
            return a->KeyName.toUpper() < b->KeyName.toUpper();
        });
    QString text;
    for (const cSHAREDSetting* s : order)
        text += s->KeyName.toUpper() + QLatin1Char(',') + oneLine(PrintForm(s->KeyValue, locale)) +
                QStringLiteral("\r\n");
    return Cp1252::Encode(text);
}

bool cSHAREDSettings::SaveSettings(const QString& settingsFile)
{
    // Matched by the exact path string; the in-memory settings would hold only what loading left
    // behind.
    if (!unreadableFile_.isEmpty() && settingsFile == unreadableFile_) {
        Log().LogEvent(QStringLiteral("The settings were not written to ") + settingsFile +
                       QStringLiteral(": it could not be read (") + loadFailure_ +
                       QStringLiteral("), and writing would replace it with defaults."));
        return false;
    }
    bool startedAgain = false;
    // The loop repeats only when reportWriteFailure sets startedAgain, so at most two writes are
    // tried.
    for (;;) {
        // When the file cannot be made ready, nothing is written and the save reports false.
        if (!Files().PrepareForWriting(settingsFile))
            return false;
        try {
            WriteWholeFile(settingsFile, FileBytes());
            return true;
        } catch (const RuntimeError& e) {
            if (startedAgain) {
                // A second failure ends the save; the caller sees false, not an exception.
                AddTrailEntry(e, "SaveSettings", kModule);
                return false;
            }
            if (!reportWriteFailure(e, settingsFile, startedAgain))
                return false;
        }
    }
}

// Tells the user about a failed write; true when the save is to be tried once more.
bool cSHAREDSettings::reportWriteFailure(const RuntimeError& e, const QString& settingsFile,
                                         bool& startedAgain)
{
    const bool accessFailure =
        e.Number() == rterr::PathFileAccess || e.Number() == rterr::BadFileNameOrNumber;
    // With converter() set an access failure gets a message and no second attempt.
    if (converter() && accessFailure) {
        Prompter::Instance().MsgBox(QStringLiteral("Unable to write to settings file - possibly read-only?"));
        return false;
    }
    if (accessFailure) {
        // Once the read-only mark is cleared the write is tried once more.
        if (Files().MakeReadWrite(settingsFile))
            return startedAgain = true;
        Prompter::Instance().MsgBox(
            QStringLiteral("Your settings file is read-only and I can't change it. Save cancelled."));
        return false;
    }
    // Disk full asks Retry or Cancel outside converter(); Retry tries the write again.
    if (e.Number() == rterr::DiskFull && !converter()) {
        const auto answer = Prompter::Instance().MsgBox(
            QStringLiteral("You've run out of disk space on drive ") + driveOf(settingsFile) +
                QStringLiteral(
                    ":\rPlease clear some space and then click Retry, else click Cancel to abort."),
            Prompter::Buttons::RetryCancel);
        return startedAgain = answer == Prompter::Result::Retry;
    }
    // Every other failure is reported with its number and description, and the save ends.
    cSHAREDShowError::Instance().ShowErr(QString::number(e.Number()) + QStringLiteral(" - ") +
                                         e.Description() + QStringLiteral(" in SaveSettings"));
    return false;
}

bool cSHAREDSettings::LoadSettings(const QString& settingsFile)
{
    // Without converter() the file replaces all current settings; with it, the file's values are
    // stored over those already there.
    if (!converter())
        DeleteAllSettings();
    unreadableFile_.clear();
    loadFailure_.clear();
    QString text;
    // A failed read with no reason text counts as a successful load of nothing; with a reason, the
    // file is remembered so SaveSettings will not write over it.
    if (!Files().ReadTextFile(settingsFile, text, loadFailure_)) {
        if (loadFailure_.isEmpty())
            return true;
        unreadableFile_ = settingsFile;
        return false;
    }
    // CR LF ends a line; files edited elsewhere may end lines with LF or CR alone.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);
    for (const QString& line : lines) {
        try {
            // Only the first comma splits, so "A,b,c" stores name A with the value "b,c".
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            if (comma < 0)
                continue;
            const QString name = line.left(comma);
            if (Text().TrimcTrim(name).isEmpty())
                continue;
            const QString raw = line.mid(comma + 1);
            const std::optional<bool> flag = flagWord(raw);
            // True and false words become Booleans; any other value is kept as the raw text after
            // the comma, blanks included.
            AddSetting(name, flag ? Value(*flag) : Value(raw));
        } catch (const RuntimeError& e) {
            // A bad line is reported and loading goes on with the next line.
            cSHAREDSubs subs;
            subs.NormalMouse();
            cSHAREDShowError::Instance().ShowErr(QStringLiteral("Error ") + QString::number(e.Number()) +
                                                 QStringLiteral(" in setting file. Line: ") + line +
                                                 QStringLiteral(" of ") + settingsFile);
            subs.BusyMouse();
        }
    }
    return true;
}

// ---- numbered sets

QString cSHAREDSettings::memberName(const QString& setName, long index)
{
    // Set "Recent" and index 3 give "RECENT_3".
    return setName.toUpper() + QLatin1Char('_') + QString::number(index);
}

long cSHAREDSettings::LastIndexInSet(const QString& settingTitle) const
{
    const QString indexName = settingTitle.toUpper() + QStringLiteral("_INDEX");
    // 0 when the set has no _INDEX setting yet.
    return IsSettingPresent(indexName) ? CLng(RetrieveSetting(indexName)) : 0;
}

long cSHAREDSettings::AddToSet(const QString& settingTitle, const Value& settingValue)
{
    const QString indexName = settingTitle.toUpper() + QStringLiteral("_INDEX");
    long index = 0;
    // Raises X_INDEX until the next number names no existing member. With index 2 and RECENT_3
    // present, the index becomes 3, then 4, and the value goes to RECENT_4.
    do {
        index = LastIndexInSet(settingTitle) + 1;
        StoreSetting(indexName, Value(int32_t(index)));
    } while (IsSettingPresent(memberName(settingTitle, index)));
    StoreSetting(memberName(settingTitle, index), settingValue);
    return index;
}

void cSHAREDSettings::RenumberSet(const QString& setName, long fromIndex)
{
    const long last = LastIndexInSet(setName);
    // Removing the last member (or beyond it) just deletes that name. Otherwise each later member
    // moves down one and the top name is deleted; with last 3 and fromIndex 1, 2 moves to 1, 3
    // moves to 2 and 3 goes.
    if (fromIndex >= last) {
        DeleteSettingByName(memberName(setName, fromIndex));
    } else {
        for (long i = fromIndex + 1; i <= last; ++i)
            StoreSetting(memberName(setName, i - 1), RetrieveSetting(memberName(setName, i)));
        DeleteSettingByName(memberName(setName, last));
    }
    // The index drops by one in both branches, 3 to 2 in the example above.
    StoreSetting(setName.toUpper() + QStringLiteral("_INDEX"), Value(int32_t(last - 1)));
}

void cSHAREDSettings::DeleteFromSetByValue(const QString& settingTitle, const Value& value)
{
    const long last = LastIndexInSet(settingTitle);
    for (long i = 1; i <= last; ++i) {
        const QString name = memberName(settingTitle, i);
        // Values are compared in their string forms, and only the first match is removed.
        if (IsSettingPresent(name) && Text().StringsEqual(CStr(RetrieveSetting(name)), CStr(value))) {
            RenumberSet(settingTitle, i);
            return;
        }
    }
}

bool cSHAREDSettings::ValueInSet(const QString& settingTitle, const Value& valueToFind) const
{
    const long last = LastIndexInSet(settingTitle);
    for (long i = 1; i <= last; ++i) {
        const QString name = memberName(settingTitle, i);
        if (IsSettingPresent(name) && Text().StringsEqual(CStr(RetrieveSetting(name)), CStr(valueToFind)))
            return true;
    }
    return false;
}

long cSHAREDSettings::SetCount(const QString& settingTitle) const
{
    const long last = LastIndexInSet(settingTitle);
    long count = 0;
    for (long i = 1; i <= last; ++i)
        if (IsSettingPresent(memberName(settingTitle, i)))
            ++count;
    // A gap below the index makes the two differ; index 3 with only _1 and _3 present counts 2 and
    // logs the warning.
    if (count != last)
        Log().AddAction(QStringLiteral("WARNING: LastIDX and Setcount not the same with setting '") +
                        settingTitle + QLatin1Char('\''));
    return count;
}

void cSHAREDSettings::DeleteASet(const QString& setName)
{
    // Names up to ten past the member count are removed, so members above gaps within that range
    // go too.
    const long upTo = SetCount(setName) + 10;
    for (long i = 1; i <= upTo; ++i)
        DeleteSettingByName(memberName(setName, i));
    DeleteSettingByName(setName.toUpper() + QStringLiteral("_INDEX"));
}

void cSHAREDSettings::SortSettings()
{
    Trap("SortSettings", kModule, [&] {
        settings_.StableSort([](const cSHAREDSetting& a, const cSHAREDSetting& b) {
            // The order is case-sensitive, unlike the uppercased order FileBytes writes under
            // converter().
            return a.KeyName.compare(b.KeyName, Qt::CaseSensitive) < 0;
        });
    });
}

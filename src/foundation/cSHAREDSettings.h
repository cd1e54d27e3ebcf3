#pragma once
#include "runtime/Collection.h"
#include "runtime/Value.h"

#include <QString>
#include <optional>

class RuntimeError;

// One setting: its name as first stored and its value (flags are -1 and 0, except in the
// converter's form of the store).
class cSHAREDSetting
{
public:
    QString KeyName;
    Value KeyValue;
};

// The program's configuration: named values in memory, kept in the settings file ("Zov.ini"):
// one "NAME,value" line per setting in print form, Windows-1252, CR LF. Names compare without
// regard to case.
class cSHAREDSettings
{
public:
    // The converter carries an older form of the store: a load adds to what is stored, Booleans
    // stay Booleans (written "True" and "False"), the file lists the names in sorted order, and a
    // file that cannot be written is reported with the older message.
    enum class Form { Current, Converter };
    explicit cSHAREDSettings(Form form = Form::Current) : form_(form) {}

    long SettingsCount() const { return long(settings_.Count()); }
    QString SettingNameByIndex(long index) const;

    void sSet(const QString& settingTitle, const Value& settingValue)
    {
        StoreSetting(settingTitle, settingValue);
    }
    void StoreSetting(const QString& settingTitle, const Value& settingValue);
    // The value, or the default when the value is zero, empty or not a number (the last with a
    // trail entry).
    Value sGetWD(const QString& settingName, const Value& defaultIfZero)
    {
        return RetrieveWithDefault(settingName, defaultIfZero);
    }
    Value RetrieveWithDefault(const QString& settingTitle, const Value& defaultIfZero);
    void DeleteAllSettings() { settings_.Clear(); }
    // The value, or the default when the name is unknown; "True"/"False" texts read as Booleans.
    Value sGet(const QString& settingTitle, const Value& defaultIfUnknown = Value()) const
    {
        return RetrieveSetting(settingTitle, defaultIfUnknown);
    }
    Value RetrieveSetting(const QString& settingTitle, const Value& defaultIfUnknown = Value()) const;
    bool IsSettingPresent(const QString& settingTitle) const;
    // Never writes over a file that the last load found there but could not read.
    bool SaveSettings(const QString& settingsFile);
    // False when a file is there but could not be read: the store is then empty (or, in the
    // converter's form, unchanged) and LoadFailure() says why. No file at all is no failure.
    bool LoadSettings(const QString& settingsFile);
    QString LoadFailure() const { return loadFailure_; }
    void DeleteSettingByName(const QString& settingName);
    void DeleteSetting(long index);

    // Numbered sets: S_INDEX holds the highest index, S_1, S_2, ... the members.
    long AddToSet(const QString& settingTitle, const Value& settingValue);
    long LastIndexInSet(const QString& settingTitle) const;
    void DeleteFromSetByValue(const QString& settingTitle, const Value& value);
    bool ValueInSet(const QString& settingTitle, const Value& valueToFind) const;
    long SetCount(const QString& settingTitle) const;
    void DeleteASet(const QString& setName);

    // The settings file's bytes for the current store.
    QByteArray FileBytes() const;

private:
    void AddSetting(const QString& settingTitle, const Value& settingValue);
    void SortSettings();
    void RenumberSet(const QString& setName, long fromIndex);
    static QString memberName(const QString& setName, long index);

    bool converter() const { return form_ == Form::Converter; }
    std::optional<bool> flagWord(const QString& text) const;
    bool reportWriteFailure(const RuntimeError& e, const QString& settingsFile, bool& startedAgain);

    Form form_;
    QString unreadableFile_; // the file the last load could not read, kept from being written over
    QString loadFailure_;
    Collection<cSHAREDSetting> settings_;
};

// The program-wide store.
cSHAREDSettings& Settings();

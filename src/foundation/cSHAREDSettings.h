#pragma once
#include "runtime/Collection.h"
#include "runtime/Value.h"

#include <QString>

// One setting: its name as first stored and its value (flags are -1 and 0; Booleans only in the
// converter's store).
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
    bool SaveSettings(const QString& settingsFile);
    void LoadSettings(const QString& settingsFile);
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

    // The converter's older store keeps a Boolean as a Boolean, so that it is written as "True"
    // or "False", and tells of a read-only file in words of its own.
    bool KeepsBooleans = false;
    QString ReadOnlyMessage =
        QStringLiteral("Your settings file is read-only and I can't change it. Save cancelled.");

private:
    void AddSetting(const QString& settingTitle, const Value& settingValue);
    void SortSettings();
    void RenumberSet(const QString& setName, long fromIndex);
    static QString memberName(const QString& setName, long index);

    Collection<cSHAREDSetting> settings_;
};

// The program-wide store.
cSHAREDSettings& Settings();

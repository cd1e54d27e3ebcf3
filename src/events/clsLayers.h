#pragma once
#include <QString>
#include <array>
#include <cstdint>

class cSHAREDSettings;

// The 21 category names (0 "Shared", 1 to 19 the user's own, 20 "All Categories"), kept in the
// settings as "Layer0" to "Layer20".
class clsLayers
{
public:
    static constexpr int LayerCount = 21;
    static constexpr int SharedLayer = 0;
    static constexpr int AllLayers = 20;
    // Names taken from other users' files are cut to this length before they are stored.
    static constexpr qsizetype MaxLayerNameLength = 64;

    static QString SharedName() { return QStringLiteral("Shared"); }
    static QString AllCategoriesName() { return QStringLiteral("All Categories"); }
    // The name a category has until the user names it ("Layer 7"); under it the category is free.
    static QString DefaultName(int Index) { return QStringLiteral("Layer ") + QString::number(Index); }
    // Control characters and the tag marks "<" and ">" removed (the event file stores the name
    // as it stands), blanks trimmed, at most MaxLayerNameLength characters.
    static QString CleanLayerName(const QString& Layername);
    // Why a name the user typed for category Index cannot be stored as it stands, or "" when it
    // can: event files keep category names without encoding, and only Windows-1252 is kept.
    static QString NameProblem(int Index, const QString& Name);

    // `settingsFilePath` is the file SaveLayers writes; the names live in `settings`.
    explicit clsLayers(QString settingsFilePath, cSHAREDSettings& settings);
    explicit clsLayers(QString settingsFilePath);

    const QString& SettingsFilePath() const { return settingsFilePath_; }
    void setSettingsFilePath(const QString& path) { settingsFilePath_ = path; }

    // Raise 9 for an index outside 0 to 20.
    QString Layer(int Index) const;
    void setLayer(int Index, const QString& Name);

    // Stores all 21 names and writes the settings file; false when the file was not written.
    bool SaveLayers();
    // Reads names 1 to 19 (default "Layer " and the number) and sets the fixed names of 0 and 20.
    void LoadLayers();
    // The category of that name, allocating the highest free one (19 down to 1) for a new name
    // and saving at once; -1 for an empty name, "All Categories", or when no category is free.
    int16_t SeekLayerIndex(const QString& Layername);

private:
    static int checkedIndex(int Index);

    cSHAREDSettings* settings_;
    QString settingsFilePath_;
    std::array<QString, LayerCount> layers_;
};

#pragma once
#include <QString>
#include <QStringList>

class AppContext;

// The version-2 list of per-event sound files, "EventWavs.ini" in the data folder: one
// "IDCode,path" line per event, Windows-1252, CR LF.
class clsSounds
{
public:
    explicit clsSounds(AppContext& context);

    // Sets the sound file of an event ID: replaces its line in place or adds one at the end.
    void AddorChange(const QString& IDCode, const QString& WavFile);
    // Empties the ID's line (the line stays, so the others keep their places).
    void Delete(const QString& IDCode);
    // The ID's sound file, or the program's default alarm sound when the ID is not listed.
    QString GetWavName(const QString& IDCode);
    // Reads the list from its file; a missing or unreadable file gives an empty list.
    void Initialise();
    // Whether the list holds a line for the ID, so callers can tell a listed sound from the default.
    bool IsListed(const QString& IDCode);
    // The list file: the data folder's "EventWavs.ini".
    QString EventWavsFilename() const;

private:
    // The index of the ID's first line in lines_, or -1.
    qsizetype IDCodePresent(const QString& IDCode);
    void Save();
    void ensureRead();
    QString defaultSound() const;

    AppContext& context_;
    QString filename_;
    // One element per line of the file, without line ends.
    QStringList lines_;
    bool read_ = false;
};

#pragma once
#include "DaoEngine.h"
#include "clsEventProperties.h"
#include "runtime/Collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One press on "Go": the version-1 options become the six keys of "Zov.ini" in the output folder,
// the events of events.mdb and shared.mdb become "Events.dat" and "Shared.dat" in the input folder.
// Every message goes through the prompter; any error that reaches the run ends it with its
// description, and then none of the three files has changed.
class ConversionRun
{
public:
    ConversionRun(QString inputPath, QString outputPath);
    // Each run reads the databases afresh, through an engine of its own.
    void Go();

private:
    // One event file: what was read for it and what became of it.
    struct EventFile
    {
        QString database; // "events.mdb" or "shared.mdb"
        QString target;   // "Events.dat" or "Shared.dat"
        bool databaseFound = true;
        qsizetype events = 0;
        QByteArray bytes;
        bool earlierRemoved = false;
    };

    void Convert(dao::DBEngine& engine);
    // Reads every event of the database into the bytes of its file; nothing is written yet.
    EventFile ReadEvents(dao::DBEngine& engine, const QString& database, const QString& target);
    // The same through the record writer, for events without IDCode or with one twice.
    QByteArray BytesThroughWriter(const Collection<clsEventProperties>& events, const QString& target);
    QString ClosingMessage() const;

    QString inputPath_;
    QString outputPath_;
    EventFile events_;
    EventFile shared_;
    QStringList fellBack_;
    qsizetype nullValues_ = 0;
    qsizetype unstorableTexts_ = 0;
    // The user's repeating events whose rule gives no date: those of events.mdb, and those of
    // shared.mdb that are the user's own (other users convert their own).
    QStringList neverDue_;
    QString owner_;
};

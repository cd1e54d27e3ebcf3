#pragma once
#include "DaoEngine.h"
#include "clsEventProperties.h"
#include "platform/ChildProcess.h"
#include "runtime/Collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// One press on "Go": the version-1 options become the six keys of "Zov.ini" in the output folder,
// the events of events.mdb and shared.mdb become "Events.dat" and "Shared.dat" in the input folder.
// Every message goes through the prompter; any error that reaches the run ends it with its
// description, and then none of the three files has changed.
class ConversionRun
{
public:
    // `zov2Folder`, when given, is the folder that the closing message tells the user to put the
    // files into for an installed Zov 2.
    ConversionRun(QString inputPath, QString outputPath, QString zov2Folder = {});
    // Each run reads the databases afresh, through an engine of its own.
    void Go();
    // Stops a run that is reading a database: the run then ends with a message and changes no file.
    void Cancel();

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

    // What becomes of each event's IDCode in its record.
    struct IDCodePlan
    {
        std::vector<QString> stored; // as the record holds it (after the writer, the new ones)
        std::vector<bool> changed;   // the record cannot hold it as it was
        std::vector<bool> renew;     // changed into another event's: the writer gives a new one
        bool throughWriter = false;
    };
    // An event whose IDCode the conversion changed.
    struct ChangedID
    {
        QString database;
        QString desc;
        QString was;
        QString now;
    };

    void Convert(dao::DBEngine& engine);
    static IDCodePlan PlanIDCodes(const Collection<clsEventProperties>& events);
    // Reads every event of the database into the bytes of its file; nothing is written yet.
    EventFile ReadEvents(dao::DBEngine& engine, const QString& database, const QString& target);
    // The same through the record writer, for events without IDCode, with one twice, or with one
    // to renew; the new IDCodes land in the plan.
    QByteArray BytesThroughWriter(const Collection<clsEventProperties>& events, IDCodePlan& plan,
                                  const QString& target);
    QString ClosingMessage() const;

    QString inputPath_;
    QString outputPath_;
    QString zov2Folder_;
    EventFile events_;
    EventFile shared_;
    QStringList fellBack_;
    qsizetype nullValues_ = 0;
    qsizetype unstorableTexts_ = 0;
    QList<ChangedID> changedIDs_;
    ChildProcess::Cancellation* cancel_ = nullptr; // while Go runs
    // The user's repeating events whose rule gives no date: those of events.mdb, and those of
    // shared.mdb that are the user's own (other users convert their own).
    QStringList neverDue_;
    QString owner_;
};

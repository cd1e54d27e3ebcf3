#pragma once
#include "DaoEngine.h"
#include "clsEventProperties.h"
#include "runtime/Collection.h"

#include <QString>
#include <QStringList>

// One press on "Go": the version-1 options become the six keys of "Zov.ini" in the output folder,
// the events of events.mdb and shared.mdb become "Events.dat" and "Shared.dat" in the input folder.
// Every message goes through the prompter; any error that reaches the run ends it with its
// description.
class ConversionRun
{
public:
    ConversionRun(QString inputPath, QString outputPath, dao::DBEngine& engine = dao::DBEngine::Default());
    void Go();

private:
    void Convert();
    void ConvertOptions();
    // Reads every event of the database, then writes them to a file beside the target that takes
    // the target's place only when it is whole. No events: no file.
    void ConvertEvents(const QString& database, const QString& target);
    // The same through the record writer, for events without IDCode or with one twice.
    void ConvertThroughWriter(const Collection<clsEventProperties>& events, const QString& target);
    QString ClosingMessage() const;

    QString inputPath_;
    QString outputPath_;
    dao::DBEngine& engine_;
    QStringList fellBack_;
    qsizetype nullValues_ = 0;
};

#include "ConversionRun.h"

#include "clsDB.h"
#include "clsDB2.h"
#include "clsOptions.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "platform/Prompter.h"
#include "runtime/Blanks.h"
#include "runtime/DiskSync.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

namespace {

const QString kCaption = QStringLiteral("Zov 1 to Zov 2 converter");

// events.mdb in the current folder, found as the version-1 program's file system found it.
bool EventsDatabaseHere()
{
    for (const QString& entry : QDir::current().entryList(QDir::Files))
        if (entry.compare(QLatin1String("events.mdb"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ConversionRun::ConversionRun(QString inputPath, QString outputPath, dao::DBEngine& engine)
    : inputPath_(std::move(inputPath)), outputPath_(std::move(outputPath)), engine_(engine)
{
}

void ConversionRun::Go()
{
    if (!EventsDatabaseHere()) {
        Prompter::Instance().MsgBox(
            QStringLiteral("You must run this program in the folder containing events.mdb"),
            Prompter::Buttons::OK, Prompter::Icon::None, kCaption);
        return;
    }
    try {
        Convert();
    } catch (const std::exception& e) {
        // Whatever reaches the run ends it with its description; out of memory included.
        Prompter::Instance().MsgBox(AsRuntimeError(e).Description(), Prompter::Buttons::OK,
                                    Prompter::Icon::None, kCaption);
        return;
    }
    Prompter::Instance().MsgBox(ClosingMessage(), Prompter::Buttons::OK, Prompter::Icon::None, kCaption);
}

void ConversionRun::Convert()
{
    fellBack_.clear();
    nullValues_ = 0;
    ConvertOptions();
    ConvertEvents(QDir(inputPath_).filePath(QStringLiteral("events.mdb")),
                  QDir(inputPath_).filePath(QStringLiteral("Events.dat")));
    ConvertEvents(QDir(inputPath_).filePath(QStringLiteral("shared.mdb")),
                  QDir(inputPath_).filePath(QStringLiteral("Shared.dat")));
}

void ConversionRun::ConvertOptions()
{
    const QString iniFilePath = QDir(outputPath_).filePath(QStringLiteral("Zov.ini"));
    cSHAREDSettings store(cSHAREDSettings::Form::Converter);
    store.LoadSettings(iniFilePath); // an existing file keeps its other keys

    clsOptions v1;
    v1.LoadOptions(QDir(inputPath_).filePath(QStringLiteral("events.mdb")), inputPath_, engine_);
    fellBack_ = v1.FellBack;
    clsOptions2 v2;
    static_cast<OptionRecord&>(v2) = v1;
    v2.SharedDBFilename = QStringLiteral("shared.dat"); // whatever the version-1 row held
    v2.SaveOptions(store, iniFilePath);
}

void ConversionRun::ConvertEvents(const QString& database, const QString& target)
{
    clsDB db(engine_);
    db.SetDbName(database);
    Collection<clsEventProperties> events = db.LoadAllEvents();
    nullValues_ += db.NullValuesRead();

    if (events.isEmpty()) {
        // A database without events leaves no event file, as the old file was deleted before.
        QFile::remove(target);
        return;
    }
    // The writer appends each event whose IDCode it does not hold yet, in the walk's (IDCode)
    // order; with every IDCode present and distinct that is the records one after the other,
    // written here in one piece. The file takes the target's place only when it is whole.
    QSet<QString> seen;
    QByteArray bytes;
    bytes.reserve(events.Count() * EventFileRecord::Length);
    for (const clsEventProperties& event : events) { // no 16-bit limit on the count
        const QString id = TrimBlanks(event.IDCode()).toString().toCaseFolded();
        if (id.isEmpty() || seen.contains(id))
            return ConvertThroughWriter(events, target);
        seen.insert(id);
        bytes.append(EventToRecord(event).Bytes());
    }
    WriteWholeFile(target, bytes);
}

void ConversionRun::ConvertThroughWriter(const Collection<clsEventProperties>& events, const QString& target)
{
    QTemporaryFile reserve(target + QStringLiteral(".XXXXXX"));
    if (!reserve.open())
        throw RuntimeError(rterr::PathFileAccess,
                           QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(target)));
    reserve.setAutoRemove(false);
    const QString temp = reserve.fileName();
    reserve.close();
    try {
        clsDB2 writer;
        writer.SetDbName(temp);
        writer.WipeAllRecords();
        for (const clsEventProperties& event : events) {
            EventFileRecord record = EventToRecord(event);
            writer.SaveRecord(record);
        }
        writer.SetDbName(QString());
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (!DiskSync::Rename(temp, target)) {
        QFile::remove(temp);
        throw RuntimeError(rterr::PathFileAccess,
                           QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(target)));
    }
}

QString ConversionRun::ClosingMessage() const
{
    QString text =
        QStringLiteral("Conversion complete. Please put the files Events.dat, Shared.dat and Zov.ini "
                       "into the folder of Zov 2.");
    if (!fellBack_.isEmpty())
        text += QStringLiteral("\r\n\r\nThese options could not be read and took their defaults: ") +
                fellBack_.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (nullValues_ > 0)
        text += QStringLiteral("\r\n\r\n%1 event values were empty and took the values of a new event.")
                    .arg(nullValues_);
    return text;
}

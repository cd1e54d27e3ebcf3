// The real round trip: a version-1 database converted, the three files put into a fresh Zov2
// program folder, and the real Zov2 started on them.
#include "JetFixture.h"
#include "TempProgramFolder.h"
#include "converter/ConversionRun.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Cp1252.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace jf = jetfixture;

namespace {

// Copies a tree file by file and recurses into subfolders. QFile::copy does not overwrite a file
// that already exists.
void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (e.isDir())
            CopyFolder(e.filePath(), to + "/" + e.fileName());
        else
            QFile::copy(e.filePath(), to + "/" + e.fileName());
    }
}

// IDCode to the event's other fields, from the events of an XML event file.
QMap<QString, QMap<QString, QString>> EventsOf(const QByteArray& xml)
{
    // The \1 makes the closing tag repeat the opening name, and [^<]* keeps matches to elements
    // that hold only text.
    static const QRegularExpression field("<(\\w+)>([^<]*)</\\1>");
    QMap<QString, QMap<QString, QString>> events;
    // mid(1) drops everything before the first <EVENT>, so each remaining piece is one event.
    for (const QString& piece : Cp1252::Decode(xml).split("<EVENT>").mid(1)) {
        QMap<QString, QString> fields;
        for (auto m = field.globalMatch(piece); m.hasNext();) {
            const auto f = m.next();
            fields[f.captured(1)] = f.captured(2);
        }
        // Events are keyed by their IDCode element, so a later event with the same ID replaces an
        // earlier one.
        events[fields["IDCode"]] = fields;
    }
    return events;
}

TEST(RoundTripTest, Zov2HoldsEveryConvertedEventAndOption)
{
    TempProgramFolder v1;
    QList<QVariantMap> rows;
    const QStringList owners = {"Anna", "Single", "Bob"};
    for (int n = 1; n <= 12; ++n) {
        // IDs are n × 101 padded to six digits, 000101 to 001212. Layers are n % 8, and owners
        // cycle Single, Bob, Anna from n = 1.
        QVariantMap row = jf::EventRow(QString("%1").arg(n * 101, 6, 10, QChar('0')), n % 8,
                                       QString("Caf\u00e9 number %1").arg(n));
        row["RecurrenceType"] = n % 6;
        row["Recurring"] = n % 2 == 0;
        row["Owner"] = owners[n % 3];
        row["DueDate"] = 47500.0 + n; // in 2030: nothing expires at the start
        row["NextDueDate"] = 47500.0 + n;
        rows << row;
    }
    jf::Write(v1.file("events.mdb"),
              {jf::Events(rows), jf::Layers(),
               jf::Options(
                   {"Owner", "DateStyle", "NoSounds", "WavFile"},
                   {{"Owner", "Anna"}, {"DateStyle", "2"}, {"NoSounds", "True"}, {"WavFile", "bell.wav"}})});
    // A one-event shared database sits next to the main one. Its event is expected below as a
    // shared event.
    jf::Write(v1.file("shared.mdb"),
              {jf::Events({jf::EventRow("000007", 0, "team")}), jf::Layers(), jf::Options()});

    RecordingPrompter prompter;
    Prompter::SetInstance(&prompter);
    const QString previous = QDir::currentPath();
    // The conversion runs with the version-1 folder as the current directory, and the previous one
    // is restored right after.
    QDir::setCurrent(v1.path());
    ConversionRun(v1.path(), v1.path()).Go();
    QDir::setCurrent(previous);
    Prompter::SetInstance(nullptr);
    // The first prompt must report success. On failure, every prompt text is printed.
    ASSERT_TRUE(prompter.MessageTexts().value(0).startsWith("Conversion complete."))
        << prompter.MessageTexts().join("|").toStdString();

    TempProgramFolder v2;
    // A fresh folder gets the Zov2 build and then the three converted files.
    CopyFolder(ZOV2_BIN_DIR, v2.path());
    for (const char* name : {"Events.dat", "Shared.dat", "Zov.ini"})
        ASSERT_TRUE(QFile::copy(v1.file(name), v2.file(name))) << name;
    // Gives the owner execute permission on the copied binary so it can be started.
    QFile::setPermissions(v2.file("Zov2"), QFile::permissions(v2.file("Zov2")) | QFileDevice::ExeOwner);

    QTemporaryDir runtime;
    QProcess zov2;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and a private runtime folder let Zov2 start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    zov2.setProcessEnvironment(env);
    zov2.setWorkingDirectory(v2.path());
    zov2.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zov2.start(v2.file("Zov2"), {});
    ASSERT_TRUE(zov2.waitForStarted(5000));
    const QDeadlineTimer deadline(30000); // only stops a hung run
    // Polls every 20 ms until Zov2 has written Events.xml. The deadline only ends a run that
    // hangs.
    while (!QFile::exists(v2.file("Events.xml")) && !deadline.hasExpired())
        QThread::msleep(20);
    ::kill(pid_t(zov2.processId()), SIGTERM);
    // Zov2 was sent SIGTERM once the file existed. The settings checks below rely on what it
    // writes as it ends.
    ASSERT_TRUE(zov2.waitForFinished(30000));

    const auto events = EventsOf(v2.read("Events.xml"));
    // The user's own event of the shared database comes along as a shared event.
    ASSERT_EQ(events.size(), rows.size() + 1);
    const auto& team = events.value("000007");
    EXPECT_EQ(Cp1252::Decode(QByteArray::fromPercentEncoding(team.value("Desc").toLatin1())), "team");
    // The shared event takes its owner from the converted Owner option, Anna.
    EXPECT_EQ(team.value("Owner"), "Anna");
    EXPECT_EQ(team.value("SharedEvent"), "-1");
    for (const QVariantMap& row : rows) {
        const auto& e = events.value(row["IDCode"].toString());
        const std::string id = row["IDCode"].toString().toStdString();
        // The event file keeps descriptions percent-encoded.
        EXPECT_EQ(Cp1252::Decode(QByteArray::fromPercentEncoding(e.value("Desc").toLatin1())),
                  row["Desc"].toString())
            << id;
        EXPECT_EQ(e.value("RecurrenceType"), row["RecurrenceType"].toString()) << id;
        EXPECT_EQ(e.value("Layer"), row["Layer"].toString()) << id;
        // Owner Single becomes the database's owner option, Anna, while other owners pass through
        // unchanged.
        EXPECT_EQ(e.value("Owner"), row["Owner"].toString() == "Single" ? "Anna" : row["Owner"].toString())
            << id;
        // True and false appear as -1 and 0.
        EXPECT_EQ(e.value("Recurring"), row["Recurring"].toBool() ? "-1" : "0") << id;
        EXPECT_EQ(e.value("AlarmSet"), row["AlarmSet"].toBool() ? "-1" : "0") << id;
        // Events.xml tag, Events column.
        const std::pair<const char*, const char*> numbers[] = {
            {"DaysWarning", "DaysWarning"}, {"MinutesWarning", "MinutesWarning"},
            {"WeekDays", "Weekdays"},       {"DayOfMonth", "DayOfMonth"},
            {"DayOfWeek", "DayOfWeek"},     {"DayNumber", "DayNumber"},
            {"MonthNumber", "MonthNumber"}, {"Period", "Period"}};
        for (const auto& [tag, column] : numbers)
            EXPECT_EQ(e.value(tag), row[column].toString()) << id << " " << tag;
        // OLE serials count days from 30 December 1899, so 47501 is compared as a calendar date.
        const QDate base(1899, 12, 30);
        EXPECT_EQ(e.value("DueDate"), base.addDays(row["DueDate"].toInt()).toString("yyyy-MM-dd")) << id;
        EXPECT_EQ(e.value("StartDate"), base.addDays(row["StartDate"].toInt()).toString("yyyy-MM-dd")) << id;
        // 0.5 and 0.375 of a day, the times the fixture rows carry, are 12:00 and 09:00.
        EXPECT_EQ(e.value("DueTime"), "1899-12-30 12:00") << id;
        EXPECT_EQ(e.value("AlarmTime"), "1899-12-30 09:00") << id;
    }
    // Each line is matched exactly, blanks and CRLF included. A number is written with a blank
    // after it and, unless negative, a blank before it.
    const QString settings = Cp1252::Decode(v2.read("Zov.ini"));
    // Zov2 read "True" and "False" as -1 and 0 and saved its settings again at its end.
    for (const char* line : {"OWNER,Anna\r\n", "DATESTYLE, 2 \r\n", "NOSOUNDS,-1 \r\n",
                             "WAVFILE,bell.wav\r\n", "NETWORKED, 0 \r\n", "SHAREDDB,shared.dat\r\n"})
        EXPECT_TRUE(settings.contains(line)) << line << "\n" << settings.toStdString();
}

} // namespace

// The child's answer: the import's Result carried exactly, and an answer the import could not
// have given refused.
#include "ical/ICalendarChild.h"
#include "events/EventFileWriter.h"
#include "events/clsEvent.h"
#include "runtime/Clock.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

ICalendarImport::Surroundings Around()
{
    ICalendarImport::Surroundings s;
    s.Now = OleDate::FromQDateTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    s.Owner = QStringLiteral("Bob");
    s.DefaultWavFile = QStringLiteral("/program/alarm.wav");
    return s;
}

QByteArray Seed(const char* name)
{
    QFile file(QStringLiteral(ZOV_ICAL_SEEDS "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Elements(const ICalendarImport::Result& r)
{
    QByteArray out;
    for (const auto& e : r.Events)
        EventFile::AppendEvent(out, *e);
    return out;
}

TEST(ICalendarChildTest, TheChildsReadingIsTheReadingInThisProcess)
{
    for (const char* name : {"exported.ics", "google-apple.ics", "outlook.ics", "unholdable.ics"}) {
        const QByteArray text = Seed(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        const ICalendarImport::Result here = ICalendarImport::Read(text, Around());
        const ICalendarImport::Result there = ICalendarChild::Read(text, Around());
        ASSERT_FALSE(here.Events.empty()) << name;
        EXPECT_EQ(there.Fault, here.Fault) << name;
        EXPECT_EQ(Elements(there), Elements(here)) << name;
        EXPECT_EQ(there.Count.Read, here.Count.Read);
        EXPECT_EQ(there.Count.Past, here.Count.Past);
        EXPECT_EQ(there.Count.NextOnly, here.Count.NextOnly);
        EXPECT_EQ(there.Count.NextOnlyNames, here.Count.NextOnlyNames);
    }
    const ICalendarImport::Result cut = ICalendarChild::Read("BEGIN:VCALENDAR\r\n", Around());
    EXPECT_TRUE(cut.Fault.startsWith("it is cut short")) << cut.Fault.toStdString();
}

TEST(ICalendarChildTest, AnAnswerTheImportCouldNotHaveGivenIsRefused)
{
    const ICalendarImport::Result read = ICalendarImport::Read(Seed("google-apple.ics"), Around());
    ASSERT_FALSE(read.Events.empty());
    const QByteArray answer = ICalendarChild::Encode(read);
    ICalendarImport::Result back;
    ASSERT_TRUE(ICalendarChild::Decode(answer, Around(), back));
    EXPECT_EQ(Elements(back), Elements(read));

    EXPECT_FALSE(ICalendarChild::Decode(answer.left(answer.size() - 1), Around(), back));
    EXPECT_FALSE(ICalendarChild::Decode(answer + 'x', Around(), back));
    EXPECT_FALSE(ICalendarChild::Decode(QByteArray(), Around(), back));
    for (const auto& spoil : std::vector<std::function<void(clsEvent&)>>{
             [](clsEvent& e) { e.ExecFile = true; },
             [](clsEvent& e) { e.setFilename(QStringLiteral("/tmp/evil.sh")); },
             [](clsEvent& e) { e.setDesc(QString(ICalendarImport::kMaxDescLength + 1, QLatin1Char('x'))); },
             [](clsEvent& e) { e.setMinutesWarning(ICalendarImport::kMaxMinutesWarning + 1); }}) {
        ICalendarImport::Result spoilt = ICalendarImport::Read(Seed("google-apple.ics"), Around());
        spoil(*spoilt.Events[0]);
        EXPECT_FALSE(ICalendarChild::Decode(ICalendarChild::Encode(spoilt), Around(), back));
    }
    // The sound is always the program's own, whatever the answer names.
    ICalendarImport::Result sounding = ICalendarImport::Read(Seed("google-apple.ics"), Around());
    sounding.Events[0]->PlayWav = true;
    sounding.Events[0]->setWavFile(QStringLiteral("/home/mallory/scream.wav"));
    ASSERT_TRUE(ICalendarChild::Decode(ICalendarChild::Encode(sounding), Around(), back));
    EXPECT_EQ(back.Events[0]->WavFile(), "/program/alarm.wav");
}

} // namespace

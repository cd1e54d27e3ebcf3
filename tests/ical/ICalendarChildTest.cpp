// The child's answer: the import's Result carried exactly, and an answer the import could not
// have given refused.
#include "ical/ICalendarChild.h"
#include "events/EventFileWriter.h"
#include "events/clsEvent.h"
#include "runtime/Clock.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every read in this file gets the same fixed moment, owner and default sound. The reading here
// and the child's reading therefore see the same inputs, and the sound check below has a known
// value to compare against.
ICalendarImport::Surroundings Around()
{
    ICalendarImport::Surroundings s;
    s.Now = OleDate::FromQDateTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    s.Owner = QStringLiteral("Bob");
    s.DefaultWavFile = QStringLiteral("/program/alarm.wav");
    return s;
}

// The seed is read from the folder that ZOV_ICAL_SEEDS names. A missing or unreadable seed gives
// an empty array, which the test then asserts against.
QByteArray Seed(const char* name)
{
    QFile file(QStringLiteral(ZOV_ICAL_SEEDS "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each event is written with the event file writer, one after another. Two Results therefore
// compare equal only if their events match field for field in what that writer stores, and in the
// same order.
QByteArray Elements(const ICalendarImport::Result& r)
{
    QByteArray out;
    for (const auto& e : r.Events)
        EventFile::AppendEvent(out, *e);
    return out;
}

// Each seed is read both here and in the child. The fault, the written events and every count must
// agree.
TEST(ICalendarChildTest, TheChildsReadingIsTheReadingInThisProcess)
{
    for (const char* name : {"exported.ics", "google-apple.ics", "outlook.ics", "unholdable.ics",
                             "groupware.ics", "alarms.ics", "empty-fields.ics", "clock-changes.ics"}) {
        const QByteArray text = Seed(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        const ICalendarImport::Result here = ICalendarImport::Read(text, Around());
        const ICalendarImport::Result there = ICalendarChild::Read(text, Around());
        // Each seed must give events here, so that a match between two empty readings cannot pass.
        ASSERT_FALSE(here.Events.empty()) << name;
        EXPECT_EQ(there.Fault, here.Fault) << name;
        EXPECT_EQ(Elements(there), Elements(here)) << name;
        EXPECT_EQ(there.Count.Read, here.Count.Read);
        EXPECT_EQ(there.Count.Past, here.Count.Past);
        EXPECT_EQ(there.Count.NextOnly, here.Count.NextOnly);
        EXPECT_EQ(there.Count.NextOnlyNames, here.Count.NextOnlyNames);
        EXPECT_EQ(there.Count.Cancelled, here.Count.Cancelled);
        EXPECT_EQ(there.Count.Superseded, here.Count.Superseded);
        EXPECT_EQ(there.Count.DroppedLines, here.Count.DroppedLines);
        EXPECT_EQ(there.Count.ChangedNames, here.Count.ChangedNames);
        EXPECT_EQ(there.Count.EndNames, here.Count.EndNames);
        EXPECT_EQ(there.Count.EndDates, here.Count.EndDates);
        EXPECT_EQ(there.Count.ExtraAlarmNames, here.Count.ExtraAlarmNames);
        EXPECT_EQ(there.Count.LateAlarmNames, here.Count.LateAlarmNames);
    }
    // A calendar that stops after its first line must come back from the child with the same "cut
    // short" fault the import gives for a cut file.
    const ICalendarImport::Result cut = ICalendarChild::Read("BEGIN:VCALENDAR\r\n", Around());
    EXPECT_TRUE(cut.Fault.startsWith("it is cut short")) << cut.Fault.toStdString();
}

TEST(ICalendarChildTest, AnAnswerTheImportCouldNotHaveGivenIsRefused)
{
    const ICalendarImport::Result read = ICalendarImport::Read(Seed("google-apple.ics"), Around());
    ASSERT_FALSE(read.Events.empty());
    // An answer encoded from a real reading decodes back to the same events. The lines after the
    // round trip show that one byte less, one byte more and an empty answer are each refused.
    const QByteArray answer = ICalendarChild::Encode(read);
    ICalendarImport::Result back;
    ASSERT_TRUE(ICalendarChild::Decode(answer, Around(), back));
    EXPECT_EQ(Elements(back), Elements(read));

    EXPECT_FALSE(ICalendarChild::Decode(answer.left(answer.size() - 1), Around(), back));
    EXPECT_FALSE(ICalendarChild::Decode(answer + 'x', Around(), back));
    EXPECT_FALSE(ICalendarChild::Decode(QByteArray(), Around(), back));
    // Each spoiler sets one field to a value the import never produces: running a file, a file to
    // run, a description one character past kMaxDescLength, and a warning one minute past
    // kMaxMinutesWarning.
    for (const auto& spoil : std::vector<std::function<void(clsEvent&)>>{
             [](clsEvent& e) { e.ExecFile = true; },
             [](clsEvent& e) { e.setFilename(QStringLiteral("/tmp/evil.sh")); },
             [](clsEvent& e) { e.setDesc(QString(ICalendarImport::kMaxDescLength + 1, QLatin1Char('x'))); },
             [](clsEvent& e) { e.setMinutesWarning(ICalendarImport::kMaxMinutesWarning + 1); }}) {
        // The seed is read afresh for every spoiler, so each answer differs from a clean reading
        // in exactly one field.
        ICalendarImport::Result spoilt = ICalendarImport::Read(Seed("google-apple.ics"), Around());
        spoil(*spoilt.Events[0]);
        EXPECT_FALSE(ICalendarChild::Decode(ICalendarChild::Encode(spoilt), Around(), back));
    }
    // The sound is always the program's own, whatever the answer names.
    ICalendarImport::Result sounding = ICalendarImport::Read(Seed("google-apple.ics"), Around());
    // The answer names a sound of its own. Decode still gives the event the DefaultWavFile from
    // Around.
    sounding.Events[0]->PlayWav = true;
    sounding.Events[0]->setWavFile(QStringLiteral("/home/mallory/scream.wav"));
    ASSERT_TRUE(ICalendarChild::Decode(ICalendarChild::Encode(sounding), Around(), back));
    EXPECT_EQ(back.Events[0]->WavFile(), "/program/alarm.wav");
}

// An answer of several megabytes is made into events in pieces, on threads: the events come back
// whole and in order, and one spoilt event in any piece refuses the whole answer.
TEST(ICalendarChildTest, ALargeAnswerIsTakenWholeAndInOrder)
{
    QByteArray events;
    // Each of the 5000 events has its own summary, "Event 0" to "Event 4999", so a lost or
    // reordered event changes the comparison.
    constexpr int kEvents = 5000;
    for (int i = 0; i < kEvents; ++i)
        events += "BEGIN:VEVENT\r\nSUMMARY:Event " + QByteArray::number(i) +
                  "\r\nDTSTART;VALUE=DATE:20270101\r\nEND:VEVENT\r\n";
    const QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + events + "END:VCALENDAR\r\n";
    const ICalendarImport::Result read = ICalendarImport::Read(text, Around());
    ASSERT_EQ(read.Events.size(), size_t(kEvents));
    const QByteArray answer = ICalendarChild::Encode(read);
    // 3 << 20 is 3,145,728 bytes.
    ASSERT_GT(answer.size(), 3 << 20); // more than three pieces
    ICalendarImport::Result back;
    ASSERT_TRUE(ICalendarChild::Decode(answer, Around(), back));
    EXPECT_EQ(Elements(back), Elements(read));
    // The last event must be "Event 4999", which shows that order held across the pieces.
    EXPECT_EQ(back.Events.back()->Desc(), QStringLiteral("Event %1").arg(kEvents - 1));
    // The spoilt event is placed at the start, at two points past the middle, and at the end of
    // the answer. One bad event anywhere must fail the whole Decode.
    for (const int spoilt : {0, 1500, 2600, kEvents - 1}) {
        ICalendarImport::Result bad = ICalendarImport::Read(text, Around());
        bad.Events[size_t(spoilt)]->ExecFile = true;
        EXPECT_FALSE(ICalendarChild::Decode(ICalendarChild::Encode(bad), Around(), back)) << spoilt;
    }
    // Cut anywhere, even just after an event's end, the answer holds fewer events than it says.
    const qsizetype afterOne = answer.indexOf("</Zov2>", answer.size() / 2) + 7;
    // The 7 added is the length of "</Zov2>". The cut therefore falls just after a closing tag
    // found past the middle, so the answer is well formed up to there but holds fewer events than
    // it declares.
    EXPECT_FALSE(ICalendarChild::Decode(answer.left(afterOne), Around(), back));
    // A cut at the exact middle usually falls inside an event.
    EXPECT_FALSE(ICalendarChild::Decode(answer.left(answer.size() / 2), Around(), back));
    // The whole file read in the child comes back as read here.
    const ICalendarImport::Result there = ICalendarChild::Read(text, Around());
    // The full text read in the child gives no fault, and its events match the reading here.
    EXPECT_TRUE(there.Fault.isEmpty()) << there.Fault.toStdString();
    EXPECT_EQ(Elements(there), Elements(read));
}

} // namespace

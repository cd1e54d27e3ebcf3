// The rules of the reminders' desktop notifications: what they say, which actions, how often.
#include "events/ReminderNotices.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ReminderNotices;

// Escaped turns markup characters into entities, and Alarm puts the escaped text in its body, so
// the body shows the text exactly as typed. An entity the user typed is escaped again ("&amp;"
// becomes "&amp;amp;") rather than passed through, so nothing typed is read as markup. Empty text
// gives an empty body. The last check shows that List escapes its lines too.
TEST(ReminderNoticesTest, AnEventsTextNeverBecomesMarkup)
{
    const struct
    {
        QString text;
        QString body;
    } cases[] = {
        {"Dentist", "Dentist"},
        {"<b>Pay</b> rent", "&lt;b&gt;Pay&lt;/b&gt; rent"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"&amp; stays as typed", "&amp;amp; stays as typed"},
        {"<a href=\"file:///etc\">x</a>", "&lt;a href=\"file:///etc\"&gt;x&lt;/a&gt;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Escaped(c.text), c.body);
        // The 5 is the snooze length. It only fills the Sleep label, and the body must match the
        // escaped text whatever it is.
        EXPECT_EQ(Alarm({c.text}, 5).body, c.body);
    }
    EXPECT_EQ(List(Kind::Today, {"a<b"}, 1).body, "1 event today:\na&lt;b");
}

// Actions come as key/label pairs in a fixed order. "default" is a click on the notice itself and
// carries Show's label, so a click and Show both open the pop-up. The Sleep label takes the
// minutes and turns singular for 1 ("Sleep 1 minute"). The notice asks for no sound of its own.
TEST(ReminderNoticesTest, AnAlarmIsCriticalWithSleepForItsMinutesAndOK)
{
    const DesktopNotice n = Alarm({"14:05 Wake", "14:06 Tea"}, 10);
    EXPECT_EQ(n.summary, "ALARM!");
    EXPECT_EQ(n.body, "14:05 Wake\n14:06 Tea");
    EXPECT_TRUE(n.critical);
    EXPECT_EQ(n.actions,
              QStringList({"sleep", "Sleep 10 minutes", "ok", "OK", "show", "Show", "default", "Show"}))
        << "a click on the notification, or Show, opens the pop-up";
    EXPECT_EQ(n.desktopEntry, "example.kestrelon.Brevant");
    EXPECT_EQ(n.icon, "example.kestrelon.Brevant");
    EXPECT_TRUE(n.suppressSound);
    EXPECT_EQ(Alarm({"x"}, 1).actions.at(1), "Sleep 1 minute");

    // A copy that wrote its own icon file names the file, as every notice does.
    UseIcon("/home/u/.local/share/icons/hicolor/128x128/apps/example.kestrelon.Brevant.png");
    // UseIcon changes the icon of every later notice, alarm and list alike, while the desktop
    // entry keeps the application ID. An empty path brings back the ID as the icon name. Later
    // calls keep whatever was set last, so the test clears it before it ends.
    EXPECT_EQ(Alarm({"x"}, 1).icon,
              "/home/u/.local/share/icons/hicolor/128x128/apps/example.kestrelon.Brevant.png");
    EXPECT_EQ(List(Kind::Today, {"x"}, 1).icon, Alarm({"x"}, 1).icon);
    EXPECT_EQ(Alarm({"x"}, 1).desktopEntry, "example.kestrelon.Brevant");
    UseIcon({});
    EXPECT_EQ(Alarm({"x"}, 1).icon, "example.kestrelon.Brevant");
}

// The body is a count line, singular for one event, followed by at most three of the given lines.
// A count above the shown lines adds "and N more", where N is the count minus three. With 7 events
// and three lines that gives "and 4 more". Four lines with a count of 4 still list only three and
// end with "and 1 more", so List trims the lines itself.
TEST(ReminderNoticesTest, AListSaysHowManyAndTheFirstFewAndOpensOnAClick)
{
    const struct
    {
        Kind kind;
        QStringList first;
        qsizetype count;
        QString summary;
        QString body;
    } cases[] = {
        {Kind::Today, {"Lunch"}, 1, "TODAY!", "1 event today:\nLunch"},
        {Kind::Today, {"A", "B", "C"}, 3, "TODAY!", "3 events today:\nA\nB\nC"},
        {Kind::ComingUp,
         {"In 1 day: A", "In 2 days: B", "In 3 days: C"},
         7,
         "COMING UP",
         "7 events coming up:\nIn 1 day: A\nIn 2 days: B\nIn 3 days: C\nand 4 more"},
        {Kind::ComingUp, {"A", "B", "C", "D"}, 4, "COMING UP", "4 events coming up:\nA\nB\nC\nand 1 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const DesktopNotice n = List(c.kind, c.first, c.count);
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.body, c.body);
        EXPECT_FALSE(n.critical);
        EXPECT_EQ(n.actions, QStringList({"default", "Open", "show", "Show"}));
        EXPECT_EQ(n.desktopEntry, "example.kestrelon.Brevant");
        EXPECT_TRUE(n.suppressSound);
    }
}

// Days keeps, for each kind, the day number of its last notice. FirstToday answers true only when
// the day given differs from the kept one, and then keeps the new day. Any change counts, not only
// a later day, so going from 101 back to 100 is a first notice again.
TEST(ReminderNoticesTest, EachListGoesOnceADay)
{
    Days days;
    EXPECT_TRUE(days.FirstToday(Kind::Today, 100));
    EXPECT_FALSE(days.FirstToday(Kind::Today, 100));
    EXPECT_TRUE(days.FirstToday(Kind::ComingUp, 100)) << "each list on its own";
    EXPECT_TRUE(days.FirstToday(Kind::Today, 101)) << "a new day";
    EXPECT_FALSE(days.FirstToday(Kind::Today, 101));
    EXPECT_TRUE(days.FirstToday(Kind::Today, 100)) << "a clock set back is another day again";
}

// Keep names the file that carries the kept days over to the next run, and a fresh Days reading it
// answers as the first one would have. The kinds stay apart: ComingUp shown on day 99 does not
// stop it on day 100.
TEST(ReminderNoticesTest, EachListGoesOnceADayAcrossRestarts)
{
    QTemporaryDir folder;
    const QString kept = folder.filePath("ListNotices.txt");
    {
        Days firstRun;
        firstRun.Keep(kept);
        EXPECT_TRUE(firstRun.FirstToday(Kind::Today, 100));
        EXPECT_TRUE(firstRun.FirstToday(Kind::ComingUp, 99));
    }
    Days restarted;
    restarted.Keep(kept);
    EXPECT_FALSE(restarted.FirstToday(Kind::Today, 100)) << "the same day after a restart";
    EXPECT_TRUE(restarted.FirstToday(Kind::ComingUp, 100)) << "the day before does not count";
    Days nextDay;
    nextDay.Keep(kept);
    EXPECT_TRUE(nextDay.FirstToday(Kind::Today, 101));

    // What the file cannot say counts as no notice yet; the next one writes it whole again.
    for (const QByteArray damaged :
         {QByteArray("2 100\n"), QByteArray("x y\n1 z\n"), QByteArray("\0\1\2", 3), QByteArray(1000, '1')}) {
        // Each content here is something the reader cannot take: a lone line, words where numbers
        // belong, binary bytes, or a thousand digits. Each must count as no notice yet, so
        // FirstToday answers true. The second Days then proves the file was rewritten whole and
        // now reads back correctly.
        SCOPED_TRACE(damaged.toStdString());
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        Days days;
        days.Keep(kept);
        EXPECT_TRUE(days.FirstToday(Kind::Today, 100));
        Days after;
        after.Keep(kept);
        EXPECT_FALSE(after.FirstToday(Kind::Today, 100));
    }
}

} // namespace

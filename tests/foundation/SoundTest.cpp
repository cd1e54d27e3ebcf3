#include "BlockingMount.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedSound.h"
#include "foundation/cSharedWWW.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "platform/RecordingSound.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Call = RecordingSound::Call;
using Kind = RecordingSound::Kind;

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    ScopedSound sound;
    cSharedSound shared;

    // Runs the window's events until `done`; a bound keeps a fault from hanging the suite.
    static void WaitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void WaitForTheLook()
    {
        WaitUntil([&] { return !shared.Looking(); });
    }
    QString LogText()
    {
        QFile file(log.CurrentLogFilename());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(SoundTest, HasSoundAsksOnceAndKeepsTheAnswerForTheRun)
{
    const struct
    {
        int outputs;
        int outputsLater;
        bool expected;
    } cases[] = {{0, 1, false}, {1, 0, true}, {3, 3, true}};
    for (const auto& c : cases) {
        cSharedSound fresh;
        sound->Clear();
        sound->SetOutputCount(c.outputs);
        EXPECT_EQ(fresh.HasSound(), c.expected) << c.outputs;
        sound->SetOutputCount(c.outputsLater); // a device added or removed meanwhile
        EXPECT_EQ(fresh.HasSound(), c.expected) << c.outputs;
        EXPECT_EQ(sound->CountQueries(), 1) << c.outputs;
    }
}

TEST_F(SoundTest, FailingDeviceCountLeavesNoSoundForTheRunWithATrailEntry)
{
    sound->SetCountFailure(RuntimeError(51, QStringLiteral("No audio back end")));
    EXPECT_FALSE(shared.HasSound());
    EXPECT_EQ(log.CurrentAction(),
              QStringLiteral("No audio back end (51) in SoundAvailable of module cSound"));
    sound->SetCountFailure(std::nullopt);
    EXPECT_FALSE(shared.HasSound());
}

TEST_F(SoundTest, PlayStopsFirstThenPlaysTheFirstFileThereOrBeeps)
{
    folder.write("alarm.wav", "RIFF....WAVE");
    folder.write("chime.wav", "RIFF....WAVE");
    folder.write("broken.wav", "not a wave");
    const QString alarm = folder.file("alarm.wav");
    const QString chime = folder.file("chime.wav");
    const QString missing = folder.file("gone.wav");

    const struct
    {
        const char* name;
        QStringList files;
        int chosen;
        std::vector<Call> calls;
    } cases[] = {
        {"the first is there", {alarm, chime}, 0, {{Kind::Stop, {}}, {Kind::Play, alarm}}},
        {"the first is missing", {missing, QString(), chime}, 2, {{Kind::Stop, {}}, {Kind::Play, chime}}},
        {"none is there", {missing, QString()}, -1, {{Kind::Stop, {}}, {Kind::Beep, {}}}},
        // A file that is there but no WAV stays silent: no default sound is wanted.
        {"not a wave", {folder.file("broken.wav"), alarm}, 0, {{Kind::Stop, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sound->Clear();
        int chosen = -2;
        shared.PlayFirstOf(c.files, [&](int i) { chosen = i; });
        WaitForTheLook();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(sound->Calls(), c.calls);
    }
    EXPECT_EQ(log.PendingActions(), 0);
}

// A folder that hangs under the sound: the window goes on, the alarm beeps after the look's time,
// and the next alarms beep at once until the look has come back; a stop before an answer keeps
// the file from playing.
TEST_F(SoundTest, ASoundInAFolderThatHangsBeepsAndNeverHoldsTheWindow)
{
    QDir().mkpath(folder.file("server"));
    QDir().mkpath(folder.file("mount"));
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    folder.write("server/alarm.wav", "RIFF....WAVE");
    mount.Block();
    const QString hung = folder.file("mount/alarm.wav");
    shared.PlayFirstOf({hung});
    shared.PlayFirstOf({hung});
    EXPECT_EQ(sound->Calls(), (std::vector<Call>{{Kind::Stop, {}}, {Kind::Stop, {}}}));
    sound->Clear();
    WaitUntil([&] { return !sound->Calls().empty(); });
    EXPECT_EQ(sound->Calls(), (std::vector<Call>{{Kind::Beep, {}}, {Kind::Beep, {}}}))
        << "the look's time passed: the alarm and the one that waited behind it beep";
    sound->Clear();
    shared.PlayFirstOf({folder.file("alarm.wav")});
    EXPECT_EQ(sound->Calls(), (std::vector<Call>{{Kind::Stop, {}}, {Kind::Beep, {}}}))
        << "while the look hangs, the next alarm beeps at once";
    EXPECT_TRUE(LogText().contains(
        "The alarm's sound file did not answer within 3 seconds, beeping instead: " + hung));

    mount.Unblock();
    WaitForTheLook();
    folder.write("alarm.wav", "RIFF....WAVE");
    sound->Clear();
    shared.PlayFirstOf({folder.file("alarm.wav")});
    shared.StopPlayingWAV();
    WaitForTheLook();
    EXPECT_EQ(sound->Calls(), (std::vector<Call>{{Kind::Stop, {}}, {Kind::Stop, {}}}));
}

TEST_F(SoundTest, StopIsAlwaysFalse)
{
    EXPECT_FALSE(shared.StopPlayingWAV());
    EXPECT_EQ(sound->Calls(), (std::vector<Call>{{Kind::Stop, {}}}));
}

class WWWTest : public SoundTest
{
protected:
    ScopedShell shell;
    ScopedPrompter prompts;
};

TEST_F(WWWTest, WebSiteVisitHandsTheTargetToTheShellAndTellsWhatCouldNotBeOpened)
{
    folder.write("Index.htm", "<html></html>");
    // A bug report's mail link carries hundreds of characters; the user reads where it went.
    const QString mail = "mailto:bugs@example.org?subject=Bug%20Report&body=" + QString(450, 'x');
    const QString page = "https://example.org/" + QString(90, 'p') + "?q=1";
    const struct
    {
        QString target;
        bool opens;
        QString message; // empty: nothing is said
    } cases[] = {
        {QStringLiteral("https://example.org/page?a=1&b=2"), true, {}},
        {QStringLiteral("https://example.org/page?a=1&b=2"), false,
         "Unable to open https://example.org/page?a=1&b=2. No program to open it could be started."},
        {QStringLiteral("mailto:someone@example.org?subject=Hi"), false,
         "Unable to open mailto:someone@example.org?subject=Hi. No program to open it could be started."},
        {folder.file("Index.htm"), false,
         "Unable to open " + folder.file("Index.htm") + ". No program to open it could be started."},
        {folder.file("gone.htm"), false,
         "Unable to open " + folder.file("gone.htm") + ": it does not exist."},
        {mail, false, "Unable to open mailto:bugs@example.org... No program to open it could be started."},
        {page, false, "Unable to open " + page.left(80) + "... No program to open it could be started."},
        {"mailto:?subject=" + QString(200, 's'), false,
         "Unable to open mailto:... No program to open it could be started."},
        {"ftp://bob:secret@example.org/" + QString(100, 'f'), false,
         "Unable to open " + ("ftp://bob:***@example.org/" + QString(100, 'f')).left(80) +
             "... No program to open it could be started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        shell->Clear();
        prompts->Clear();
        shell->QueueResult(c.opens);
        WWW().WebSiteVisit(nullptr, c.target);
        ASSERT_EQ(shell->Calls().size(), 1u);
        EXPECT_EQ(shell->Calls()[0].kind, RecordingShell::Kind::OpenDocument);
        EXPECT_EQ(shell->Calls()[0].target, c.target);
        EXPECT_EQ(prompts->MessageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    log.WriteActionsToLog();
    const QByteArray logged = folder.read("log.txt");
    EXPECT_TRUE(logged.contains(("Unable to open " + folder.file("gone.htm")).toUtf8()));
    // The log keeps the whole target, but never a password.
    EXPECT_TRUE(logged.contains(("Unable to open " + mail + ". No program").toUtf8()));
    EXPECT_TRUE(logged.contains(("Unable to open " + page + ". No program").toUtf8()));
    EXPECT_FALSE(logged.contains("secret"));
}

TEST_F(WWWTest, OpenOrTellOpensAFileFromItsFolderOrSaysItCouldNot)
{
    folder.write("log.txt", "x");
    shell->QueueResult(true);
    WWW().OpenOrTell("log.txt", folder.path());
    EXPECT_TRUE(prompts->Messages().empty());
    shell->QueueResult(false);
    WWW().OpenOrTell(folder.file("log.txt"));
    ASSERT_EQ(shell->Calls().size(), 2u);
    EXPECT_EQ(shell->Calls()[0].workingFolder, folder.path());
    EXPECT_EQ(prompts->MessageTexts(), QStringList{"Unable to open " + folder.file("log.txt") +
                                                   ". No program to open it could be started."});
}

QString keywordsOf(const QString& url)
{
    const qsizetype from = url.indexOf(QLatin1String("keywords=")) + 9;
    return url.mid(from, url.indexOf(QLatin1String("&tag=")) - from);
}

TEST_F(WWWTest, AmazonSearchUrlCleansTheKeywords)
{
    EXPECT_EQ(cSharedWWW::AmazonSearchUrl(QStringLiteral("Dune"), false, QStringLiteral("zov-20")),
              QStringLiteral("https://www.amazon.com/gp/search?ie=UTF8&keywords=Dune&tag=zov-20"
                             "&index=books&linkCode=ur2&camp=1789&creative=9325"));

    const struct
    {
        const char* search;
        bool isNotIsbn;
        const char* keywords;
    } cases[] = {
        {"0-345-33968-1", false, "0%20345%2033968%201"},
        {"  [Dune],  Frank   Herbert ", false, "Dune%20Frank%20Herbert"},
        // Short words and words with digits go, leaving their blanks: a dropped first word
        // leaves a leading blank, a dropped last word a trailing one.
        {"The Hobbit, by J.R.R. Tolkien", true, "%20Hobbit%20J.R.R.%20Tolkien"},
        {"\"Dune\" - Frank Herbert 1965", true, "Dune%20Frank%20Herbert%20"},
        // "by" goes wherever it stands, in that case only.
        {"Abby Road By Me", true, "%20Road%20"},
        {"Abby Road By Me", false, "Ab%20Road%20By%20Me"},
        // Nothing in the search text can add parameters of its own.
        {"Cats & Dogs #2?", false, "Cats%20%26%20Dogs%20%232%3F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordsOf(cSharedWWW::AmazonSearchUrl(QString::fromUtf8(c.search), c.isNotIsbn, "x")),
                  QString::fromUtf8(c.keywords))
            << c.search;
}

TEST_F(WWWTest, SeekOnAmazonOpensTheSearchAddress)
{
    WWW().SeekOnAmazon(QStringLiteral("The Hobbit"), true, QStringLiteral("zov-20"));
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target,
              cSharedWWW::AmazonSearchUrl(QStringLiteral("The Hobbit"), true, QStringLiteral("zov-20")));
}

} // namespace

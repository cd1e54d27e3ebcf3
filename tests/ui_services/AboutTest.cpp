/*
 * Checks the about box: its caption year, version line, user-folder label, hover text over the
 * program icons, icon grid, link targets, site setting, exit button and drawn size. The fixture
 * pins the clock so every caption is predictable. Its helpers send synthetic enter, move and click
 * events straight to a widget, so hover and click handling run offscreen with no real cursor.
 * Global settings such as the clock, folders and site are changed before a box is built, because
 * each test checks what a box shows once constructed.
 */
#include "../events/EventsTestBase.h"
#include "ValuePrint.h"
#include "platform/RecordingShell.h"
#include "ui_services/fSHAREDAbout.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <set>

namespace {

class AboutTest : public EventsTestBase
{
protected:
    // Every test starts at the same fake moment, so the caption's year is known in advance; a test
    // that needs another year moves the clock before building a new box.
    AboutTest() { Clock::SetFakeNow(QDateTime(QDate(2031, 3, 4), QTime(9, 30))); }

    static void moveOver(QWidget* widget)
    {
        // No button is held, so this is a hover and not a drag; the local point (2, 2) lies inside
        // any widget of at least that size.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    static void enter(QWidget* widget)
    {
        // Local, window and global positions all point at the same spot, so the widget treats the
        // mouse as entering at that point.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &event);
    }
    static void click(QWidget* widget)
    {
        const QPointF at(3, 3);
        // A press and a release at the same point make one completed left click; the release
        // reports no buttons still held.
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
    // Twips are 1/1440 inch, so at 96 logical DPI 520 twips is 520 * 96 / 1440 = 34.67, which
    // rounds to 35 pixels.
    static int px(const QWidget& w, int twips) { return qRound(twips * w.logicalDpiX() / 1440.0); }

    // completeBaseName drops only the last suffix of the running program's file, giving the name
    // the maker's pages receive as their query.
    static QString exeName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
};

TEST_F(AboutTest, CaptionNamesTheMakerAndTheClocksYear)
{
    fSHAREDAbout box;
    // The caption is a fixed maker name followed by the year of the fake clock the fixture set.
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Kestrelon Software \u00A9 2031"));
    // Only a box built after the clock moves shows the new year; the earlier box is not checked
    // again.
    Clock::SetFakeNow(QDateTime(QDate(2040, 1, 1), QTime(0, 0)));
    fSHAREDAbout later;
    EXPECT_TRUE(later.windowTitle().endsWith(QStringLiteral(" 2040")));
}

TEST_F(AboutTest, VersionLine)
{
    const struct
    {
        int major, minor, revision;
        const char* comments;
        const char* line;
    } cases[] = {
        {2, 2, 33, "", "Zov2 version: 2.2.33"},
        {2, 3, 0, "test build", "Zov2 version: 2.3.0 (test build)"},
        {10, 0, 7, "", "Zov2 version: 10.0.7"},
    };
    // A non-empty comment is appended in parentheses after the numbers; an empty comment adds
    // nothing, not even a trailing space.
    for (const auto& c : cases)
        EXPECT_EQ(fSHAREDAbout::VersionLine(c.major, c.minor, c.revision, QString::fromLatin1(c.comments)),
                  QString::fromLatin1(c.line));

    fSHAREDAbout box;
    // The box shows the build's own version numbers with an empty comment.
    EXPECT_EQ(box.lblversion->text(),
              fSHAREDAbout::VersionLine(ZOV_VERSION_MAJOR, ZOV_VERSION_MINOR, ZOV_VERSION_PATCH, {}));
}

// The user finds their own files from the box: the user's folder, not the resources.
TEST_F(AboutTest, TheBoxNamesTheUsersFolder)
{
    // The resources folder is set only while the box is built and cleared straight after, so the
    // label's text is fixed at construction and must name the user's folder, not the resources.
    ProgramFolder::SetResources("/usr/share/brevant");
    fSHAREDAbout box;
    ProgramFolder::SetResources({});
    EXPECT_EQ(box.lblFolder->text(), "Your files: " + folder.path());
    EXPECT_FALSE(box.lblFolder->isHidden());
    // With no user folder at all the label is hidden rather than left empty.
    ProgramFolder::Set({});
    fSHAREDAbout converters;
    EXPECT_TRUE(converters.lblFolder->isHidden()) << "a program without a folder of the user's";
}

TEST_F(AboutTest, HoveringAnIconShowsItsTextUntilTheMouseLeavesForTheBackgroundOrTheBooks)
{
    fSHAREDAbout box;
    std::set<QString> texts;
    // Each icon needs a picture and a one-line tooltip; entering it copies that tooltip into
    // lblAbout in dark red.
    for (QLabel* icon : box.Image1) {
        SCOPED_TRACE(icon->objectName().toStdString());
        EXPECT_FALSE(icon->pixmap().isNull());
        const QString tip = icon->toolTip();
        EXPECT_FALSE(tip.isEmpty());
        EXPECT_FALSE(tip.contains(QLatin1Char('\n')));
        texts.insert(tip);

        enter(icon);
        EXPECT_EQ(box.lblAbout->text(), tip);
        EXPECT_EQ(box.lblAbout->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    }
    // The set drops duplicates, so its size equals ProgramCount only if no two icons share a
    // tooltip.
    EXPECT_EQ(texts.size(), size_t(fSHAREDAbout::ProgramCount));

    const struct
    {
        const char* over;
        QWidget* widget;
        bool keeps;
    } moves[] = {
        {"the programs' frame", box.Frame2, true}, {"the advert", box.lblAdvert, true},
        {"a book cover", box.Image2[1], false},    {"the note on the books", box.lblBooks, false},
        {"the books' frame", box.Frame3, false},   {"the window", &box, false},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.over);
        // Each row hovers icon 5 again first, so every move starts from the same shown text.
        moveOver(box.Image1[5]);
        ASSERT_EQ(box.lblAbout->text(), box.Image1[5]->toolTip());
        moveOver(m.widget);
        // Moving within the programs' frame or over the advert keeps the text; the books, their
        // note and frame, and the bare window clear it.
        EXPECT_EQ(box.lblAbout->text(), m.keeps ? box.Image1[5]->toolTip() : QString());
    }
}

TEST_F(AboutTest, IconsStandInTwoColumnsOfNineRows)
{
    fSHAREDAbout box;
    const int w = box.Image1[0]->width();
    const int h = box.Image1[0]->height();
    const int left = px(box, 520);
    const int top = px(box, 380);
    // The frame height, less nine icon heights and 500 twips, is shared among nine gaps; integer
    // division rounds each gap down.
    const int gap = (box.Frame2->height() - 9 * h - px(box, 500)) / 9;
    ASSERT_GT(gap, 0);
    for (int i = 0; i < fSHAREDAbout::ProgramCount; ++i) {
        SCOPED_TRACE(i);
        const QLabel* icon = box.Image1[i];
        EXPECT_EQ(icon->size(), QSize(w, h));
        // Even indices sit in the left column, odd ones one icon width plus 100 twips to the
        // right; i / 2 gives the row, so index 5 is row 2 on the right.
        EXPECT_EQ(icon->pos(),
                  QPoint(i % 2 == 0 ? left : left + w + px(box, 100), top + (i / 2) * (h + gap)));
        // No icon may stick out of the programs' frame.
        EXPECT_TRUE(box.Frame2->rect().contains(icon->geometry()));
    }
}

TEST_F(AboutTest, EveryLinkOpensItsAddressThroughTheShell)
{
    fSHAREDAbout box;
    const QString query = QStringLiteral("?") + exeName();
    const struct
    {
        const char* what;
        std::function<void()> act;
        QString address;
    } links[] = {
        {"first program", [&] { click(box.Image1[0]); }, box.ProgramAddress(0)},
        {"last program", [&] { click(box.Image1[17]); }, box.ProgramAddress(17)},
        {"a book", [&] { click(box.Image2[2]); }, box.BookAddress(2)},
        {"why free", [&] { click(box.Label5); }, box.WhyFreeAddress()},
        {"a profile", [&] { click(box.lblSocial[1]); }, fSHAREDAbout::SocialAddress(1)},
        {"news", [&] { box.cmdNewsSub->click(); }, box.NewsAddress()},
    };
    std::set<QString> addresses;
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        // A fresh recording shell for each link, so each act must produce exactly one
        // open-document call of its own.
        ScopedShell shell;
        link.act();
        ASSERT_EQ(shell->Calls().size(), 1u);
        EXPECT_EQ(shell->Calls()[0].kind, RecordingShell::Kind::OpenDocument);
        EXPECT_EQ(shell->Calls()[0].target, link.address);
        EXPECT_TRUE(link.address.startsWith(QStringLiteral("https://")));
        addresses.insert(link.address);
    }
    // Six distinct addresses: no two links share a target.
    EXPECT_EQ(addresses.size(), std::size(links));

    // The maker's own pages learn which program sent the visitor; the profiles and the news
    // page are fixed addresses.
    EXPECT_TRUE(box.ProgramAddress(3).endsWith(query));
    EXPECT_TRUE(box.BookAddress(0).endsWith(query));
    EXPECT_TRUE(box.WhyFreeAddress().endsWith(query));
    EXPECT_FALSE(fSHAREDAbout::SocialAddress(0).contains(QLatin1Char('?')));
    EXPECT_FALSE(box.NewsAddress().contains(QLatin1Char('?')));
}

TEST_F(AboutTest, TheMakersPagesFollowTheSiteSetting)
{
    const fSHAREDAbout standard;
    // With no site argument, the maker's pages start from the update site's default address.
    EXPECT_TRUE(standard.WhyFreeAddress().startsWith(UpdateSite::DefaultAddress() + "/whyfree.html?"));
    // The second constructor argument replaces the site for the maker's own pages and the news
    // page.
    const fSHAREDAbout own(nullptr, QStringLiteral("http://zov.intranet.local:8080"));
    EXPECT_TRUE(own.ProgramAddress(0).startsWith("http://zov.intranet.local:8080/tallybird.html?"));
    EXPECT_TRUE(own.BookAddress(0).startsWith("http://zov.intranet.local:8080/books/"));
    EXPECT_EQ(own.NewsAddress(), QStringLiteral("http://zov.intranet.local:8080/news/subscribe.html"));
    // Profiles elsewhere stay where they are.
    EXPECT_EQ(own.SocialAddress(0), standard.SocialAddress(0));
}

TEST_F(AboutTest, ExitClosesTheBox)
{
    fSHAREDAbout box;
    box.show();
    // Exit hides the box and closes it with an accepted result.
    box.cmdExit->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutTest, TheBoxDrawsAtItsFixedSize)
{
    fSHAREDAbout box;
    box.show();
    const QImage image = box.grab().toImage();
    // grab() returns device pixels, so the image is the box's size scaled by the pixel ratio.
    EXPECT_EQ(image.size(), box.size() * image.devicePixelRatio());
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    // The documentation's picture of the box is made from this test.
    const QByteArray target = qgetenv("ZOV_SCREENSHOT_DIR");
    // The image is written only when the variable is set; a failed save then fails the test.
    if (!target.isEmpty()) {
        EXPECT_TRUE(
            image.save(QDir(QString::fromLocal8Bit(target)).filePath(QStringLiteral("about-box.png"))));
    }
}

} // namespace

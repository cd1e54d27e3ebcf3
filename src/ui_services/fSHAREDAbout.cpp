/*
 * Builds the about box: a version frame at the top, a fixed frame of free-program icons beside a
 * fixed frame of book covers and profile links, and two buttons below. The constructor builds each
 * frame, stacks them in a scrolled area, and then Form_Load sets the caption and version text and
 * places the icons by hand. The dialog is the event filter for the icons, covers and link labels.
 * It maps the watched widget back to its index and opens an address built from site_, a page and
 * the program's query. Program icons set the hover text in lblAbout; moves over the dialog or the
 * books' frame clear it.
 */
#include "fSHAREDAbout.h"

#include "cSharedLang.h"
#include "foundation/OleColor.h"
#include "foundation/ProgramFolder.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedWWW.h"
#include "platform/Twips.h"
#include "platform/WindowFit.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The icons live in the library's resources, which a static library must register itself.
static void initAboutResources()
{
    // The Qt resource macro cannot be used inside a namespace, which is why this helper sits
    // outside the anonymous namespace.
    Q_INIT_RESOURCE(ui_services);
}

namespace {
// The pages on the maker's site (the setting UpdateSite) that the box links to.
const char* kNewsPage = "news/subscribe.html";
const char* kWhyFreePage = "whyfree.html";

// One entry per program icon. The icon is a base name that iconPixmap turns into a resource path.
// The tool tip is translated and also serves as the hover text.
struct Program
{
    const char* icon;
    const char* toolTip;
    const char* tag; // the program's page on the maker's site
};

// The order here is the Image1 index, so Image1_Click(i) opens kPrograms[i]. Even indices fill the
// left column and odd ones the right, which gives nine rows for the eighteen entries.
const std::array<Program, fSHAREDAbout::ProgramCount> kPrograms = {{
    {"tallybird", "Tallybird: counts the words, lines and pages of your documents", "tallybird.html"},
    {"quillpad", "Quillpad: a quiet full-screen writing pad", "quillpad.html"},
    {"sundial", "Sundial: keeps your computer's clock right", "sundial.html"},
    {"packrat", "Packrat: copies your folders to a backup drive every night", "packrat.html"},
    {"stickies", "Larkspur Notes: sticky notes that stay on your desktop", "larkspur.html"},
    {"ledgerwren", "Ledgerwren: household accounts without the fuss", "ledgerwren.html"},
    {"snapkite", "Snapkite: screen captures with arrows and notes", "snapkite.html"},
    {"hush", "Hush: turns the speakers down at night", "hush.html"},
    {"fetchling", "Fetchling: downloads a list of files while you sleep", "fetchling.html"},
    {"twinspot", "Twinspot: finds duplicate files and photos", "twinspot.html"},
    {"renamely", "Renamely: renames hundreds of files in one go", "renamely.html"},
    {"tapecalc", "Tapecalc: a calculator with a paper tape you can print", "tapecalc.html"},
    {"pictureframe", "Picture Frame: your own photos as a screen saver", "pictureframe.html"},
    {"keyring", "Keyring: a locked notebook for your passwords", "keyring.html"},
    {"owltimer", "Owl Timer: stopwatches and countdowns for the kitchen and the office", "owltimer.html"},
    {"wordwheel", "Wordwheel: help with crosswords and anagrams", "wordwheel.html"},
    {"labelmaker", "Labelmaker: prints address labels from your contacts", "labelmaker.html"},
    {"chimewell", "Chimewell: chimes the hours and the quarters", "chimewell.html"},
}};

// The title is shown untranslated as the cover's tool tip.
struct Book
{
    const char* icon;
    const char* title;
    const char* page;
};

// The order is the Image2 index. The grid puts cover i at row i / 2 and column i % 2, so the four
// covers form two rows of two.
const std::array<Book, fSHAREDAbout::BookCount> kBooks = {{
    {"book_saltroad", "The Salt Road", "books/salt-road.html"},
    {"book_harrowfell", "Winter at Harrow Fell", "books/harrow-fell.html"},
    {"book_lantern", "A Lantern for Crows", "books/lantern-for-crows.html"},
    {"book_glassorchard", "The Glass Orchard", "books/glass-orchard.html"},
}};

// The caption labels one of lblSocial; the address is opened as it stands, without site_ or the
// program query.
struct Profile
{
    const char* caption;
    const char* address;
};

const std::array<Profile, 2> kProfiles = {{
    {"Mastodon", "https://mastodon.example/@kestrelon"},
    {"Bluesky", "https://bluesky.example/profile/kestrelon"},
}};

// Texts are given as UTF-8 and looked up through the language service.
QString tr_(const char* text)
{
    return Lang().GetTranslation(QString::fromUtf8(text));
}

// The program's file name without its extension: the maker's site learns which program sent
// the visitor.
QString programQuery()
{
    // completeBaseName drops only the last suffix, so "a.b.exe" gives "a.b".
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // Percent-encoding keeps the name one query value: "My App" becomes "?My%20App".
    return QLatin1Char('?') + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Gives control-array style object names, e.g. ("Image1", 3) gives "Image1(3)".
QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

QPixmap iconPixmap(const char* name)
{
    // For example, "hush" gives ":/ui_services/icons/hush.png".
    return QPixmap(QStringLiteral(":/ui_services/icons/") + QString::fromLatin1(name) +
                   QStringLiteral(".png"));
}

// A text that opens a page when clicked.
QLabel* linkLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps a caption from being read as markup. The link look comes from the underline
    // and the palette, and the click comes from the event filter that the caller installs.
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    return label;
}

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

bool isClick(QEvent* event, QWidget* widget)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A click is a left-button release inside the widget's own rectangle, so a press on an icon
    // that is released outside it opens nothing.
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

// Linear search over an array of widget pointers; returns -1 when the object is not among them.
template <typename Array> int indexIn(const Array& controls, QObject* object)
{
    for (int i = 0; i < int(controls.size()); ++i)
        if (controls[i] == object)
            return i;
    return -1;
}
} // namespace

// Only a title and a close button are asked for, with no other window buttons.
fSHAREDAbout::fSHAREDAbout(QWidget* parent, QString site)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      site_(std::move(site) + QLatin1Char('/'))
{
    initAboutResources();
    setObjectName(QStringLiteral("fSHAREDAbout"));
    setWindowTitle(QStringLiteral("Kestrelon Software"));
    // Tracking lets mouseMoveEvent arrive without a button held, so the hover text can be cleared.
    setMouseTracking(true);

    // The frames and buttons must exist before the layouts below add them. buildProgramsFrame also
    // reads Image1[0]'s width, which needs its icons built first.
    buildVersionFrame();
    buildProgramsFrame();
    buildBooksFrame();
    buildButtons();
    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame2);
    frames->addWidget(Frame3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdNewsSub);
    buttons->addWidget(cmdExit);
    // Its two fixed frames are taller than a laptop screen at a scale factor of 2: they scroll, and
    // the buttons below them stay in sight.
    auto* layout = new QVBoxLayout(WindowFit::ScrolledContent(*this, QLayout::SetFixedSize));
    layout->addWidget(Frame1);
    layout->addLayout(frames);
    // A fixed size keeps the content at its natural size inside the scrolled area rather than
    // shrinking to the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    WindowFit::ButtonsBelow(*this, buttons);

    // Form_Load comes last because it fills lblversion and moves the icons inside Frame2, whose
    // height is already fixed.
    Form_Load();
}

// The form was laid out in twips.
int fSHAREDAbout::px(int twips) const
{
    // Converts on the horizontal scale; the form uses it for heights too.
    return Twips::ToPixelsX(*this, twips);
}

void fSHAREDAbout::buildVersionFrame()
{
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblversion = new QLabel(Frame1);
    lblversion->setObjectName(QStringLiteral("lblversion"));
    lblversion->setTextFormat(Qt::PlainText);
    lblversion->setAlignment(Qt::AlignCenter);
    QFont bold = lblversion->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblversion->setFont(bold);
    // Where the user's own files lie, so that they can be found, copied and backed up.
    lblFolder = plainLabel(QStringLiteral("Your files: ") + QDir::toNativeSeparators(ProgramFolder::Path()),
                           "lblFolder", Frame1);
    lblFolder->setAlignment(Qt::AlignCenter);
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With no program folder the path is empty, and the line is hidden instead of showing a bare
    // "Your files: ".
    lblFolder->setVisible(!ProgramFolder::Path().isEmpty());
    auto* frame1Layout = new QVBoxLayout(Frame1);
    frame1Layout->addWidget(lblversion);
    frame1Layout->addWidget(lblFolder);
}

void fSHAREDAbout::buildProgramsFrame()
{
    // The program icons are placed by hand (Form_Load); the texts beside them by a layout.
    Frame2 = new QGroupBox(tr_("Free programs"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // The fixed height is what PlaceProgramIcons spreads the nine rows over.
    Frame2->setFixedSize(px(5400), px(6435));
    Frame2->setMouseTracking(true);
    Frame2->installEventFilter(this);
    for (int i = 0; i < ProgramCount; ++i) {
        auto* image = new QLabel(Frame2);
        image->setObjectName(arrayName("Image1", i));
        image->setPixmap(iconPixmap(kPrograms[i].icon));
        // Fixing the label to the pixmap's device-independent size keeps every icon the same size
        // in layout units on high-DPI screens.
        image->setFixedSize(image->pixmap().deviceIndependentSize().toSize());
        image->setToolTip(tr_(kPrograms[i].toolTip));
        image->setCursor(Qt::PointingHandCursor);
        image->setMouseTracking(true);
        image->installEventFilter(this);
        Image1[i] = image;
    }
    lblAdvert = plainLabel(tr_("Like this program? Try our other free programs as well. There is no catch: "
                               "no adverts, no nagging, no time limits."),
                           "lblAdvert", Frame2);
    lblAbout = plainLabel(tr_("Hover the mouse over icons for details. Click icons to open in your browser."),
                          "lblAbout", Frame2);
    // Four lines are kept for the hover text, so a longer tool tip shown there does not push the
    // texts below it.
    lblAbout->setMinimumHeight(lblAbout->fontMetrics().lineSpacing() * 4);
    lblAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5 = linkLabel(tr_("Why is this software free?"), "Label5", Frame2);
    Label5->installEventFilter(this);
    const int iconWidth = Image1[0]->width();
    auto* frame2Layout = new QVBoxLayout(Frame2);
    // The left margin clears both icon columns: 520 twips to the first column, two icon widths,
    // the 100-twip gap between columns (as in PlaceProgramIcons), and 300 twips more.
    frame2Layout->setContentsMargins(px(520) + 2 * iconWidth + px(100) + px(300), px(380), px(150), px(300));
    frame2Layout->addWidget(lblAdvert);
    frame2Layout->addSpacing(px(240));
    frame2Layout->addWidget(lblAbout);
    frame2Layout->addStretch(1);
    frame2Layout->addWidget(Label5);
}

void fSHAREDAbout::buildBooksFrame()
{
    Frame3 = new QGroupBox(tr_("Novels"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFixedSize(px(4200), px(6435));
    Frame3->setMouseTracking(true);
    Frame3->installEventFilter(this);
    lblCovers = plainLabel(tr_("Click a cover for more information -->"), "lblCovers", Frame3);
    auto* covers = new QGridLayout;
    covers->setSpacing(px(120));
    for (int i = 0; i < BookCount; ++i) {
        auto* cover = new QLabel(Frame3);
        cover->setObjectName(arrayName("Image2", i));
        cover->setPixmap(iconPixmap(kBooks[i].icon));
        cover->setFixedSize(cover->pixmap().deviceIndependentSize().toSize());
        cover->setToolTip(QString::fromUtf8(kBooks[i].title));
        cover->setCursor(Qt::PointingHandCursor);
        cover->setMouseTracking(true);
        cover->installEventFilter(this);
        // Cover 0 sits at (0,0), cover 1 at (0,1), cover 2 at (1,0) and cover 3 at (1,1).
        covers->addWidget(cover, i / 2, i % 2);
        Image2[i] = cover;
    }
    lblBooks = plainLabel(tr_("When I am not writing programs I write novels: quiet mysteries set on the "
                              "moors of the north, published by Fieldfare Press."),
                          "lblBooks", Frame3);
    lblCatch = new QLabel(tr_("Catch me on "), Frame3);
    lblCatch->setObjectName(QStringLiteral("lblCatch"));
    lblCatch->setTextFormat(Qt::PlainText);
    for (int i = 0; i < 2; ++i) {
        // The object name is set just below, in the array style, once the index is known.
        lblSocial[i] = linkLabel(QString::fromUtf8(kProfiles[i].caption), "", Frame3);
        lblSocial[i]->setObjectName(arrayName("lblSocial", i));
        lblSocial[i]->installEventFilter(this);
    }
    auto* coverRow = new QHBoxLayout;
    coverRow->addWidget(lblCovers, 1);
    coverRow->addLayout(covers);
    auto* catchRow = new QHBoxLayout;
    catchRow->setSpacing(px(90));
    catchRow->addWidget(lblCatch);
    catchRow->addWidget(lblSocial[0]);
    catchRow->addWidget(lblSocial[1]);
    catchRow->addStretch(1);
    auto* frame3Layout = new QVBoxLayout(Frame3);
    frame3Layout->addLayout(coverRow);
    frame3Layout->addSpacing(px(120));
    frame3Layout->addWidget(lblBooks);
    frame3Layout->addStretch(1);
    frame3Layout->addLayout(catchRow);
    // A move over any text of the books' frame reaches the frame, which empties the hover text.
    for (QWidget* child : Frame3->findChildren<QWidget*>())
        child->setMouseTracking(true);
}

void fSHAREDAbout::buildButtons()
{
    cmdNewsSub = new QPushButton(tr_("News Widget"), this);
    cmdNewsSub->setObjectName(QStringLiteral("cmdNewsSub"));
    cmdExit = new QPushButton(tr_("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // As the default button, Exit is what Enter presses.
    cmdExit->setDefault(true);
    for (QPushButton* button : {cmdNewsSub, cmdExit})
        button->setMinimumSize(px(1215), px(375));
    connect(cmdNewsSub, &QPushButton::clicked, this, &fSHAREDAbout::cmdNewsSub_Click);
    connect(cmdExit, &QPushButton::clicked, this, &fSHAREDAbout::cmdExit_Click);
}

QString fSHAREDAbout::VersionLine(int major, int minor, int revision, const QString& comments)
{
    // For (2, 5, 1, "beta") this gives the fixed prefix, the translated " version: ", "2.5.1" and
    // then " (beta)"; with empty comments the parentheses are left out.
    QString line = QStringLiteral("Zov2") + tr_(" version: ") + QString::number(major) + QLatin1Char('.') +
                   QString::number(minor) + QLatin1Char('.') + QString::number(revision);
    if (!comments.isEmpty())
        line += QStringLiteral(" (") + comments + QLatin1Char(')');
    return line;
}

QString fSHAREDAbout::CaptionFor(int year)
{
    return QStringLiteral("Kestrelon Software \u00A9 ") + QString::number(year);
}

QString fSHAREDAbout::ProgramAddress(int index) const
{
    // Program pages carry the query, so the site learns which program sent the visitor.
    return site_ + QString::fromLatin1(kPrograms.at(index).tag) + programQuery();
}

QString fSHAREDAbout::BookAddress(int index) const
{
    return site_ + QString::fromLatin1(kBooks.at(index).page) + programQuery();
}

QString fSHAREDAbout::WhyFreeAddress() const
{
    return site_ + QString::fromLatin1(kWhyFreePage) + programQuery();
}

QString fSHAREDAbout::SocialAddress(int index)
{
    // Profile addresses are full addresses, without site_ or the query.
    return QString::fromLatin1(kProfiles.at(index).address);
}

QString fSHAREDAbout::NewsAddress() const
{
    // The news page is the only site page opened without the program query.
    return site_ + QString::fromLatin1(kNewsPage);
}

QColor fSHAREDAbout::HoverColour()
{
    // The value is read as an OLE colour, not as an RGB triple.
    return OleColorToQColor(192);
}

void fSHAREDAbout::Form_Load()
{
    // The year comes from the clock when the box opens, not from the build.
    setWindowTitle(CaptionFor(Clock::Now().date().year()));

    // A version text of the start-up's own that says more than the three numbers (a test
    // build, say) follows them in parentheses.
    QString comments = QCoreApplication::applicationVersion();
    // The version text is dropped only when it equals cSHAREDSubs().AppVersion(); any other text
    // is shown in parentheses.
    if (comments == cSHAREDSubs().AppVersion())
        comments.clear();
    lblversion->setText(VersionLine(ZOV_VERSION_MAJOR, ZOV_VERSION_MINOR, ZOV_VERSION_PATCH, comments));

    PlaceProgramIcons();
}

void fSHAREDAbout::PlaceProgramIcons()
{
    // Shadows the member px with the same conversion.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    // Two columns, nine rows, spread evenly over the height of the frame.
    const int iconWidth = Image1[0]->width();
    const int iconHeight = Image1[0]->height();
    // The nine icon heights and 500 twips of top and bottom space come off the frame height, and
    // the rest is split nine ways. For example, a 429-pixel frame with 32-pixel icons and 33
    // pixels for the 500 twips gives (429 - 288 - 33) / 9 = 12.
    const int gap = (Frame2->height() - 9 * iconHeight - px(500)) / 9;
    int top = px(380);
    // Each pass places one row. If ProgramCount were odd, the check below would leave the last row
    // with one icon.
    for (int i = 0; i < ProgramCount; i += 2) {
        const int left = px(520);
        Image1[i]->move(left, top);
        if (i + 1 < ProgramCount)
            Image1[i + 1]->move(left + iconWidth + px(100), top);
        top += iconHeight + gap;
    }
}

void fSHAREDAbout::Image1_MouseMove(int Index)
{
    QPalette palette = lblAbout->palette();
    // The hover colour is set again on each hover.
    palette.setColor(QPalette::WindowText, HoverColour());
    lblAbout->setPalette(palette);
    lblAbout->setText(Image1[Index]->toolTip());
}

void fSHAREDAbout::ClearHoverText()
{
    lblAbout->clear();
}

void fSHAREDAbout::Image1_Click(int Index)
{
    WWW().WebSiteVisit(this, ProgramAddress(Index));
}

void fSHAREDAbout::Image2_Click(int Index)
{
    WWW().WebSiteVisit(this, BookAddress(Index));
}

void fSHAREDAbout::Label5_Click()
{
    WWW().WebSiteVisit(this, WhyFreeAddress());
}

void fSHAREDAbout::lblSocial_Click(int Index)
{
    WWW().WebSiteVisit(this, SocialAddress(Index));
}

void fSHAREDAbout::cmdNewsSub_Click()
{
    WWW().WebSiteVisit(this, NewsAddress());
}

void fSHAREDAbout::cmdExit_Click()
{
    accept();
}

void fSHAREDAbout::mouseMoveEvent(QMouseEvent* event)
{
    // Only moves that reach the dialog itself arrive here, either over its own area or passed on
    // by children that did not take them.
    ClearHoverText();
    QDialog::mouseMoveEvent(event);
}

bool fSHAREDAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter is installed only on widgets, but anything else falls through to the base filter.
    if (!widget)
        return QDialog::eventFilter(watched, event);
    // Enter counts as a move, so the text appears as soon as the pointer reaches an icon.
    const bool moved = event->type() == QEvent::MouseMove || event->type() == QEvent::Enter;

    if (const int i = indexIn(Image1, watched); i >= 0) {
        if (moved)
            Image1_MouseMove(i);
        else if (isClick(event, widget))
            Image1_Click(i);
        // A move is swallowed so it never passes on to the parents, where the dialog's
        // mouseMoveEvent would clear the text just set. A click is let through.
        return moved;
    }
    if (const int i = indexIn(Image2, watched); i >= 0) {
        if (isClick(event, widget))
            Image2_Click(i);
        return false;
    }
    if (const int i = indexIn(lblSocial, watched); i >= 0) {
        if (isClick(event, widget))
            lblSocial_Click(i);
        return false;
    }
    if (watched == Label5) {
        if (isClick(event, widget))
            Label5_Click();
        return false;
    }
    // Over the books the hover text goes; over the programs' frame it stays, so it can be read
    // while the mouse travels between the icons.
    if (watched == Frame3 && event->type() == QEvent::MouseMove)
        ClearHoverText();
    if (watched == Frame2 && event->type() == QEvent::MouseMove)
        return true;
    return QDialog::eventFilter(watched, event);
}

/*
 * Shows one month as a grid of day cells: createControls builds every control at designed twips
 * positions, and px converts them to pixels. Form_Load fills the category list while
 * FillingCategories is set, so the list's change signal loads no month of its own. LoadMonth has
 * grid_ compute the month, and showCells copies each cell's caption, tool tip and colours into its
 * label; the navigation buttons step grid_ and then reload. On each resize, the outer size in
 * twips goes to MonthGrid::Arrange, which either returns a size to snap the window to or places
 * every control. Printouts and the event list are handed to printouts_, and the calendar printout
 * keeps the controls disabled until its callback enables them again.
 */
#include "frmMonthView.h"

#include "events/AppContext.h"
#include "events/clsLayers.h"
#include "foundation/OleColor.h"
#include "foundation/Trap.h"
#include "foundation/cSharedLogging.h"
#include "platform/Twips.h"
#include "ui_services/cSharedGraphicsAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// Passed as the module name to each Trap call in this file.
const char* kModule = "frmMonthView";

// The designed client area, in twips.
constexpr double kClientWidth = 7728;
// The height covers the cell rows and Frame1, whose bottom edge is at 5664 + 924 = 6588 twips.
constexpr double kClientHeight = 6660;

// Sunday comes first, so column i of lblDay lies above column i % 7 of Calbox.
const char* const kDayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// A button whose caption wraps inside it, as a square button of the older platform shows a
// caption too long for one line.
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Draws the button frame without its caption, then draws the caption word-wrapped inside a
    // 2-pixel inset, in the palette's button-text colour for the enabled or disabled state.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Clearing the text stops the style from drawing its own single-line caption beneath the
        // wrapped one.
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

// A day cell: its border keeps the window-frame colour whatever colour its text takes.
class DayCell : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The label paints its background and text first, so the border drawn next lies on top of
        // them.
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(OleColorToQColor(kWindowFrameColor));
        // A 1-pixel pen reaches one pixel past the rectangle, so shrinking it by one keeps the
        // right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static constexpr quint32 kWindowFrameColor = 0x80000006;
};

// Descriptions come from other users' files: a tool tip shows them as typed, never as markup.
QString plainToolTip(const QString& text)
{
    // An empty result means the cell shows no tool tip.
    if (text.isEmpty())
        return {};
    QString lines = text;
    // CRLF pairs are replaced first, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The paragraph wrapper makes the tip rich text, so the escaping is what keeps typed tags
    // literal, and pre-wrap keeps line breaks and runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + lines.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString arrayName(const char* name, int index)
{
    // For example, ("Calbox", 3) gives "Calbox(3)".
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}
} // namespace

frmMonthView::frmMonthView(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ctx_(context), grid_(context), printouts_(context)
{
    setObjectName(QStringLiteral("frmMonthView"));
    setWindowTitle(QStringLiteral("Zov - Monthly View"));
    // Modal to the main window only, so that reminders and alarms stay usable meanwhile.
    setWindowModality(Qt::WindowModal);
    createControls();
    // Runs after createControls because it fills cmbLayers, which must already exist.
    Form_Load();
    // A shared folder that hung while a month was shown: the month is shown again once it answers.
    grid_.SharedFolderAnsweredLate = [window = QPointer<frmMonthView>(this)] {
        // The QPointer becomes null if the window is destroyed before the callback fires; a hidden
        // window is not reloaded.
        if (window && window->isVisible())
            window->LoadMonth(window->ShownMonth(), window->ShownYear(), window->cmbLayers->currentIndex());
    };
}

int frmMonthView::px(double twips) const
{
    return Twips::ToPixelsX(*this, twips);
}

double frmMonthView::twips(int pixels) const
{
    return Twips::FromDevice(pixels, Twips::DpiX(*this));
}

void frmMonthView::createControls()
{
    // The window's font is the dialog font at 8 points in bold; most controls use it in normal weight.
    QFont bold = QApplication::font();
    bold.setPointSize(8);
    bold.setBold(true);
    setFont(bold);
    QFont normal = bold;
    normal.setBold(false);
    QFont title = bold;
    title.setPointSize(12);

    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDate->setTextFormat(Qt::PlainText);
    lblDate->setFont(title);
    lblDate->setGeometry(px(2460), 0, px(2655), px(375));

    for (int i = 0; i < 7; ++i) {
        lblDay[i] = new QLabel(QString::fromLatin1(kDayNames[i]), this);
        lblDay[i]->setObjectName(arrayName("lblDay", i));
        lblDay[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lblDay[i]->setFont(normal);
        // Columns step by 1080 twips but each label is 1095 wide, so neighbouring labels overlap
        // by 15 twips.
        lblDay[i]->setGeometry(px(60 + 1080 * i), px(360), px(1095), px(255));
    }
    for (int i = 0; i < MonthGrid::CellCount; ++i) {
        QLabel* cell = new DayCell(this);
        cell->setObjectName(arrayName("Calbox", i));
        cell->setTextFormat(Qt::PlainText);
        cell->setMargin(2);
        cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // One line per event: a description never breaks over several lines and pushes the events
        // below it out of the cell; a line wider than the cell is cut at its edge (the tool tip
        // holds it whole).
        cell->setWordWrap(false);
        cell->setAutoFillBackground(true);
        cell->setFont(normal);
        // Cell i sits in column i % 7 and row i / 7; cell 9, for example, has left 60 + 2 * 1080 =
        // 2220 and top 600 + 840 = 1440, and its 855 height overlaps the next row by 15.
        cell->setGeometry(px(60 + 1080 * (i % 7)), px(600 + 840 * (i / 7)), px(1095), px(855));
        Calbox[i] = cell;
    }

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(px(384), px(5664), px(6972), px(924));
    struct ButtonDef
    {
        // A reference, so the loop's assignment stores each new button in the window's own member.
        QPushButton*& button;
        const char* name;
        const char* caption;
        const char* toolTip;
        int left, top, width, height;
        bool boldFont;
    };
    const ButtonDef buttons[] = {
        {cmd_prevyear, "cmd_prevyear", "<<", "Previous Year", 96, 144, 495, 315, true},
        {cmd_prevmonth, "cmd_prevmonth", "&<", "Previous Month", 660, 144, 495, 315, true},
        {cmdNow, "cmdNow", "< >", "Return to current month and year", 1284, 156, 636, 300, true},
        {cmd_nextmonth, "cmd_nextmonth", "&>", "Next Month", 2004, 156, 495, 315, true},
        {cmd_nextyear, "cmd_nextyear", ">>", "Next Year", 2580, 156, 495, 315, true},
        {cmd_print, "cmd_print", "&Print Event List", "", 3204, 156, 1380, 315, false},
        {cmdViewEvents, "cmdViewEvents", "View Event List", "", 4656, 144, 684, 684, false},
        {cmd_exit, "cmd_exit", "&Exit", "", 5760, 240, 1095, 552, true},
        {cmdPrintCal, "cmdPrintCal", "Print &Calendar", "", 3216, 528, 1380, 315, false},
    };
    for (const ButtonDef& b : buttons) {
        const QString caption = QString::fromLatin1(b.caption);
        // Comparing member addresses picks the wrapping button only for cmdViewEvents, whose 684
        // by 684 square cannot fit its caption on one line.
        b.button = &b.button == &cmdViewEvents ? new WrappingButton(caption, Frame1)
                                               : new QPushButton(caption, Frame1);
        b.button->setObjectName(QString::fromLatin1(b.name));
        b.button->setToolTip(QString::fromLatin1(b.toolTip));
        b.button->setFont(b.boldFont ? bold : normal);
        // Without this, pressing Enter in the dialog would click the focused button.
        b.button->setAutoDefault(false);
        b.button->setGeometry(px(b.left), px(b.top), px(b.width), px(b.height));
    }
    cmbLayers = new QComboBox(Frame1);
    cmbLayers->setObjectName(QStringLiteral("cmbLayers"));
    cmbLayers->setFont(normal);
    cmbLayers->setGeometry(px(96), px(528), px(2988), px(288));

    // The signal is connected before Form_Load fills the list, which is why Form_Load sets
    // FillingCategories.
    connect(cmbLayers, &QComboBox::currentIndexChanged, this, &frmMonthView::cmbLayers_Click);
    connect(cmd_prevyear, &QPushButton::clicked, this, &frmMonthView::cmd_prevyear_Click);
    connect(cmd_prevmonth, &QPushButton::clicked, this, &frmMonthView::cmd_prevmonth_Click);
    connect(cmdNow, &QPushButton::clicked, this, &frmMonthView::cmdNow_Click);
    connect(cmd_nextmonth, &QPushButton::clicked, this, &frmMonthView::cmd_nextmonth_Click);
    connect(cmd_nextyear, &QPushButton::clicked, this, &frmMonthView::cmd_nextyear_Click);
    connect(cmd_exit, &QPushButton::clicked, this, &frmMonthView::Cmd_exit_Click);
    connect(cmd_print, &QPushButton::clicked, this, &frmMonthView::cmd_print_Click);
    connect(cmdPrintCal, &QPushButton::clicked, this, &frmMonthView::cmdPrintCal_Click);
    connect(cmdViewEvents, &QPushButton::clicked, this, &frmMonthView::cmdViewEvents_Click);

    // The smallest outer size the layout allows, as a client area under this window's frame.
    const double T = cSharedGraphicsAPI::Instance().WindowTitleHeight(this);
    const double F = cSharedGraphicsAPI::Instance().hWindowFrameWidth(this);
    // The minimum sizes are outer sizes, so the frame on both sides and the title are subtracted
    // to get the client size.
    setMinimumSize(px(MonthGrid::MinWidth - 2 * F), px(MonthGrid::MinHeight - T - 2 * F));
    resize(px(kClientWidth), px(kClientHeight));
    // primaryScreen can be null, for example when no screen is attached; the window is then left
    // where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmMonthView::Form_Load()
{
    Trap("Form_Load", kModule, [&] { Log().LogEvent(QStringLiteral("Opening monthly calendar")); });
    // The caller's LoadMonth shows the first month; the list's filling and its first selection
    // must not show one of their own before that.
    FillingCategories = true;
    Trap("Form_Load", kModule, [&] {
        cmbLayers->clear();
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            cmbLayers->addItem(ctx_.CategoryTable ? ctx_.CategoryTable->Layer(i) : QString());
        // This selection fires currentIndexChanged, and cmbLayers_Click ignores it while the flag
        // is set.
        cmbLayers->setCurrentIndex(MonthGrid::AllCategories);
    });
    FillingCategories = false;
    Trap("Form_Load", kModule, [&] { setWindowIcon(QApplication::windowIcon()); });
}

void frmMonthView::LoadMonth(int vMonth, int vYear, int Listindex)
{
    // processEvents inside the loop below can deliver a click that calls LoadMonth again; that
    // call only records its request, and a later request replaces an earlier one.
    if (loading_) {
        pending_ = Request{vMonth, vYear, Listindex};
        return;
    }
    loading_ = true;
    std::optional<Request> next = Request{vMonth, vYear, Listindex};
    // Loops until a pass ends with no new request, so only the last request made during a pass is
    // shown after it.
    while (next) {
        const Request request = *next;
        // Cleared before the pass, so pending_ afterwards holds only requests that arrived during
        // it.
        pending_.reset();
        // ShownMonth and ShownYear are set before ShowMonth, and they are what the navigation and
        // print handlers read.
        grid_.ShownMonth = int16_t(request.month);
        grid_.ShownYear = int16_t(request.year);
        ClearBoxes();
        grid_.ShowMonth(request.month, request.year, request.category);
        showCells();
        // Lets the window repaint and lets clicks arrive while months are loading.
        QCoreApplication::processEvents();
        next = pending_;
    }
    loading_ = false;
}

void frmMonthView::ClearBoxes()
{
    for (QLabel* cell : Calbox) {
        cell->clear();
        cell->setToolTip(QString());
    }
    // Paints the cleared grid before the new month is filled in.
    QCoreApplication::processEvents();
}

void frmMonthView::showCells()
{
    lblDate->setText(grid_.DateCaption());
    setWindowTitle(grid_.WindowCaption());
    for (int i = 0; i < MonthGrid::CellCount; ++i) {
        const MonthGrid::Cell& cell = grid_.Boxes()[size_t(i)];
        QString lines = cell.Caption;
        // Every CR becomes a line break and one trailing break is dropped, so "a\rb\r" shows as
        // two lines with no empty third line.
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (lines.endsWith(QLatin1Char('\n')))
            lines.chop(1);
        Calbox[i]->setText(lines);
        Calbox[i]->setToolTip(plainToolTip(cell.ToolTip));
        QPalette palette = Calbox[i]->palette();
        // Window is the background role, which shows because autoFillBackground was set on each
        // cell.
        palette.setColor(QPalette::Window, OleColorToQColor(cell.BackColor));
        palette.setColor(QPalette::WindowText, OleColorToQColor(cell.ForeColor));
        Calbox[i]->setPalette(palette);
    }
}

void frmMonthView::cmbLayers_Click()
{
    // Ignores the change signals raised while Form_Load fills the list.
    if (FillingCategories)
        return;
    Trap("cmbLayers_Click", kModule,
         [&] { LoadMonth(grid_.ShownMonth, grid_.ShownYear, cmbLayers->currentIndex()); });
}

void frmMonthView::navigate(MonthGrid::Step step)
{
    grid_.Navigate(step);
    LoadMonth(grid_.ShownMonth, grid_.ShownYear, cmbLayers->currentIndex());
}

void frmMonthView::cmd_prevyear_Click()
{
    Trap("cmd_prevyear_Click", kModule, [&] { navigate(MonthGrid::Step::PrevYear); });
}

void frmMonthView::cmd_prevmonth_Click()
{
    Trap("cmd_prevmonth_Click", kModule, [&] { navigate(MonthGrid::Step::PrevMonth); });
}

void frmMonthView::cmdNow_Click()
{
    navigate(MonthGrid::Step::Now);
}

void frmMonthView::cmd_nextmonth_Click()
{
    Trap("cmd_nextmonth_Click", kModule, [&] { navigate(MonthGrid::Step::NextMonth); });
}

void frmMonthView::cmd_nextyear_Click()
{
    Trap("cmd_nextyear_Click", kModule, [&] { navigate(MonthGrid::Step::NextYear); });
}

void frmMonthView::Cmd_exit_Click()
{
    Trap("Cmd_exit_Click", kModule, [&] {
        // The window is only hidden, so the object and its shown month stay.
        hide();
        QCoreApplication::processEvents();
    });
}

void frmMonthView::cmd_print_Click()
{
    printouts_.cmd_print(this, grid_.ShownMonth, grid_.ShownYear, lblDate->text());
}

void frmMonthView::cmdPrintCal_Click()
{
    // Only the callback passed to cmdPrintCal enables the controls again.
    DisableControls();
    printouts_.cmdPrintCal(this, grid_.ShownMonth, grid_.ShownYear, [this] { EnableControls(); });
}

void frmMonthView::cmdViewEvents_Click()
{
    printouts_.cmdViewEvents(grid_.ShownMonth, grid_.ShownYear);
}

// Every button, list and label of the window.
void frmMonthView::setControlsEnabled(bool enabled)
{
    // findChildren searches recursively, so the buttons and list inside Frame1 are reached, and so
    // are the day cells, since DayCell is a QLabel; the group box itself is not.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w))
            w->setEnabled(enabled);
}

void frmMonthView::DisableControls()
{
    Trap("DisableControls", kModule, [&] {
        setControlsEnabled(false);
        // Repaints at once, so the disabled look shows before the printout work starts.
        repaint();
        QCoreApplication::processEvents();
    });
}

void frmMonthView::EnableControls()
{
    try {
        setControlsEnabled(true);
        QCoreApplication::processEvents();
    } catch (...) {
    }
}

void frmMonthView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmMonthView::Form_Resize()
{
    const auto& api = cSharedGraphicsAPI::Instance();
    const double T = api.WindowTitleHeight(this);
    const double F = api.hWindowFrameWidth(this);
    // The layout counts in the outer size, as the window's frame encloses the client area.
    const MonthGrid::Layout layout =
        MonthGrid::Arrange(twips(width()) + 2 * F, twips(height()) + T + 2 * F, T, F, isMinimized());
    // Resizing raises another resizeEvent, and that call arranges the controls at the snapped
    // size.
    if (layout.snapWidth > 0) {
        resize(px(layout.snapWidth - 2 * F), px(layout.snapHeight - T - 2 * F));
        return;
    }
    if (!layout.arranged)
        return;
    auto place = [this](QWidget* w, const QRectF& r) {
        w->setGeometry(px(r.x()), px(r.y()), px(r.width()), px(r.height()));
    };
    place(Frame1, layout.Frame1);
    place(lblDate, layout.lblDate);
    for (int i = 0; i < 7; ++i)
        place(lblDay[i], layout.lblDay[size_t(i)]);
    // Cells abut: each takes the pixel edges of its twips, so no gap opens between neighbours.
    for (int i = 0; i < MonthGrid::CellCount; ++i) {
        const QRectF& r = layout.Calbox[size_t(i)];
        Calbox[i]->setGeometry(
            QRect(QPoint(px(r.left()), px(r.top())), QPoint(px(r.right()) - 1, px(r.bottom()) - 1)));
    }
}

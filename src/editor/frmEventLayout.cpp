// The controls of the event dialog and their arrangement in Qt layouts.
#include "frmEvent.h"

#include "platform/Twips.h"
#include "platform/WindowFit.h"
#include "ui_services/CommonControls.h"
#include "ui_services/cSharedGraphicsAPI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kTimeLimit = 5;
constexpr int kWarningLimit = 2;

// In twips: the width the window is given at load (the designed width only held the recurrence
// frames out of sight), the width of the fields' frame and the height of the tab strip's pane.
constexpr int kWindowWidth = 6804;
constexpr int kFieldsWidth = 6450;
constexpr int kTabAreaHeight = 1500;

QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

template <typename W> W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLabel* Caption(const QString& text, QWidget* parent, const char* name,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = Named(new QLabel(text, parent), QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    return l;
}

QCheckBox* Check(const QString& caption, QWidget* parent, const QString& name)
{
    return Named(new QCheckBox(caption, parent), name);
}

QLineEdit* Box(const QString& text, QWidget* parent, const char* name, bool centred)
{
    auto* e = Named(new QLineEdit(text, parent), QString::fromLatin1(name));
    if (centred)
        e->setAlignment(Qt::AlignCenter);
    return e;
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name)
{
    auto* b = Named(new QPushButton(caption, parent), QString::fromLatin1(name));
    // No default button: Enter in a text box must never press Abort or Save.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QComboBox* DropDown(QWidget* parent, const char* name)
{
    auto* c = Named(new QComboBox(parent), QString::fromLatin1(name));
    c->setEditable(false);
    return c;
}

// Qt cuts text set from code to a box's limit, but the limit is meant for typing.
void LimitTyping(QLineEdit* box, int limit)
{
    box->setProperty("typingLimit", limit);
    box->setMaxLength(limit);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, limit](const QString& text) {
        box->setMaxLength(std::max<int>(limit, int(text.size())));
    });
}

// A control keeps its place in its row while it is hidden, as the controls that come and go
// with their check boxes always did.
void KeepPlace(QWidget* w)
{
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool centred)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (centred)
        row->addStretch(1);
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// Tabs with less room around their captions, so that all six fit on one row as they did in the
// narrower font the dialog was designed in.
class CompactTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? std::min(value, 12) : value;
    }
};

// The pane under the tab strip: it lies behind the strip and draws its frame from the line on
// which the tabs stand, so that the chosen tab opens into it.
class TabPane : public QWidget
{
public:
    TabPane(QWidget* parent, const QTabBar* tabs) : QWidget(parent), tabs_(tabs) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        const int top = std::max(0, tabs_->height() - 1);
        option.rect = QRect(0, top, width(), height() - top);
        option.lineWidth = 1;
        option.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
    }

private:
    const QTabBar* tabs_;
};

// A help text keeps the lines it was designed with: in a wider font it gets a smaller size
// rather than a line that the box cuts off.
void FitWrappedText(QLabel* label, QSize room)
{
    label->setWordWrap(true);
    label->setFixedSize(room);
    QFont f = label->font();
    auto needed = [&] {
        return QFontMetrics(f)
            .boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text())
            .height();
    };
    while (needed() > room.height() && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

// A one-line text in the largest font up to its own in which every one of `texts` fits.
void FitLine(QLabel* label, int width, std::initializer_list<QString> texts)
{
    QFont f = label->font();
    auto widest = [&] {
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, QFontMetrics(f).horizontalAdvance(t));
        return w;
    };
    while (widest() > width && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

} // namespace

void frmEvent::MeasureFont()
{
    // The design was measured in a font of 6 by 13 pixels at 96 dpi. A wider or taller font
    // stretches the whole arrangement, as dialog units do, so that no caption is cut.
    dpiX_ = Twips::DpiX(*this);
    dpiY_ = Twips::DpiY(*this);
    const QFontMetricsF metrics(font());
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double charWidth = metrics.horizontalAdvance(alphabet) / alphabet.size();
    scaleX_ = std::max(1.0, charWidth / (6.0 * dpiX_ / 96.0));
    scaleY_ = std::max(1.0, metrics.height() / (13.0 * dpiY_ / 96.0));
}

int frmEvent::px(int twips) const
{
    return Twips::ToPixels(twips, dpiX_, scaleX_);
}

int frmEvent::py(int twips) const
{
    return Twips::ToPixels(twips, dpiY_, scaleY_);
}

// One column: the tab strip with the recurrence frames, the event fields, the sharing frame and
// the buttons with the category, in the window's designed width.
void frmEvent::BuildControls()
{
    MeasureFont();
    // On a screen too small for the column it scrolls rather than being cut off.
    auto* column = new QVBoxLayout(WindowFit::ScrolledContent(*this, QLayout::SetFixedSize));
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(0);
    const int frame = cSharedGraphicsAPI::Instance().FrameThickness(this);
    const int clientWidth = std::max(kWindowWidth - 2 * frame, 6700);
    column->setContentsMargins(px(180), py(96), px(clientWidth) - px(180) - px(kFieldsWidth), py(105));

    column->addWidget(BuildTabArea());
    gapBelowTabs_ = new QSpacerItem(0, py(24), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(gapBelowTabs_);
    column->addWidget(BuildEventFields());
    column->addWidget(BuildSharing());
    gapAboveButtons_ = new QSpacerItem(0, py(84), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(gapAboveButtons_);
    column->addLayout(BuildButtonRow());

    // Never shown, and so in no row.
    chkFrequency = Check(QStringLiteral("Every"), this, QStringLiteral("chkFrequency"));
    txtFrequency = Box(QStringLiteral("00"), this, "txtFrequency", true);
    lblMinutes = Caption(QStringLiteral("minutes"), this, "lblMinutes");
    for (QWidget* never : std::initializer_list<QWidget*>{chkFrequency, txtFrequency, lblMinutes})
        never->hide();

    SetTabOrder();
    ConnectControls();
    Arrange();
}

// The window's rows and the frame under the tab strip take their places now, also before the
// window is first shown.
void frmEvent::Arrange()
{
    WindowFit::Relayout(*this);
    tabArea_->layout()->invalidate();
    tabArea_->layout()->activate();
}

// The tab strip over its pane, and the six recurrence frames in the pane, one shown at a time.
// The strip and the frames share one parent, as the design has them.
QWidget* frmEvent::BuildTabArea()
{
    tabArea_ = new QWidget(this);
    tabArea_->setObjectName(QStringLiteral("TabStrip1Area"));
    TabStrip1 = Named(new cTabStrip(tabArea_), QStringLiteral("TabStrip1"));
    auto* pane = Named(new TabPane(tabArea_, TabStrip1), QStringLiteral("TabStrip1Pane"));
    pane->lower();
    TabStrip1->setDrawBase(false);
    TabStrip1->setUsesScrollButtons(false);
    TabStrip1->setExpanding(false);
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(this);
    TabStrip1->setStyle(tabStyle);
    TabStrip1->AddTab(QStringLiteral("Day of week"), QStringLiteral("Event by Weekday"));
    TabStrip1->AddTab(QStringLiteral("Monthly"), QStringLiteral("Normal Monthly Event"));
    TabStrip1->AddTab(QStringLiteral("Every X Months"));
    TabStrip1->AddTab(QStringLiteral("Weekly"), QStringLiteral("Every x weeks"));
    TabStrip1->AddTab(QStringLiteral("Day X of Month"), QStringLiteral("Day X in month"));
    TabStrip1->AddTab(QStringLiteral("Every X days"), QStringLiteral("Every X days from date"));

    for (size_t i = 0; i < fraEvent.size(); ++i) {
        fraEvent[i] = Named(new QFrame(tabArea_), arrayName("fraEvent", int(i)));
        fraEvent[i]->setFrameShape(QFrame::NoFrame);
        fraEvent[i]->hide();
    }
    BuildDayOfWeekFrame();
    BuildMonthlyFrame();
    BuildPeriodFrames();
    BuildDayXOfMonthFrame();

    const int barHeight = TabStrip1->sizeHint().height();
    auto* grid = new QGridLayout(tabArea_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(pane, 0, 0, 2, 1);
    grid->addWidget(TabStrip1, 0, 0);
    auto* frames = new QVBoxLayout;
    // The frames stand centred under the strip, below the tabs however tall the font makes them.
    frames->setContentsMargins(px(96), std::max(py(460) - barHeight, py(120)), px(96), py(48));
    for (QFrame* f : fraEvent)
        frames->addWidget(f);
    frames->addStretch(1);
    grid->addLayout(frames, 1, 0);
    grid->setRowMinimumHeight(1, py(kTabAreaHeight) - barHeight);
    tabArea_->setMinimumWidth(px(kFieldsWidth));
    return tabArea_;
}

void frmEvent::BuildDayOfWeekFrame()
{
    QFrame* frame = fraEvent[0];
    lbl_dailyhelp = Caption(QStringLiteral("Select the days of the week you want the event to occur on."),
                            frame, "lbl_dailyhelp", Qt::AlignCenter);
    const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Monday to Friday on the first line, Saturday and Sunday under Monday and Tuesday.
    const int columnWidths[] = {1272, 1248, 1488, 1152, 972};
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(py(48));
    grid->setHorizontalSpacing(0);
    for (int i = 1; i <= 7; ++i) {
        chkDay[size_t(i)] = Check(QString::fromLatin1(days[i - 1]), frame, arrayName("chkDay", i));
        grid->addWidget(chkDay[size_t(i)], i <= 5 ? 0 : 1, i <= 5 ? i - 1 : i - 6);
    }
    for (int c = 0; c < 5; ++c)
        grid->setColumnMinimumWidth(c, px(columnWidths[c]));
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(grid);
    centred->addStretch(1);

    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(py(24));
    v->addWidget(lbl_dailyhelp);
    v->addLayout(centred);
}

void frmEvent::BuildMonthlyFrame()
{
    QFrame* frame = fraEvent[1];
    Label6 =
        Caption(QStringLiteral("Choose the day then the month.  Choose EVERY if the event is to occur every "
                               "month. A date (e.g. 31) after the end of a month equals the last day in that "
                               "month."),
                frame, "Label6", Qt::AlignLeft | Qt::AlignTop);
    FitWrappedText(Label6, QSize(px(6036), py(492)));
    lbl_normaldaylabel = Caption(QStringLiteral("Day:"), frame, "lbl_normaldaylabel");
    txtDayOfMonth = Box(QString(), frame, "txtDayOfMonth", false);
    txtDayOfMonth->setFixedWidth(px(495));
    lbl_monthlabel = Caption(QStringLiteral("Month:"), frame, "lbl_monthlabel");
    lstMonthNames = DropDown(frame, "lstMonthNames");
    lstMonthNames->setFixedWidth(px(1575));

    auto* row = Row({lbl_normaldaylabel, txtDayOfMonth, lbl_monthlabel, lstMonthNames}, true);
    row->setSpacing(px(96));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Label6, 0, Qt::AlignHCenter);
    v->addLayout(row);
}

// The three "every N" frames differ only in their words.
void frmEvent::BuildPeriodFrames()
{
    BuildPeriodFrame(rtEveryXMonths, {Label11, Label12, txtMonthlyPeriod, Label10, lblMonthlyStartDate},
                     {"Label11", "Label12", "txtMonthlyPeriod", "Label10", "lblMonthlyStartDate"},
                     "Event that repeats every x months from a starting date. ", "months from");
    BuildPeriodFrame(rtEveryXWeeks, {Label8, Label7, txtWeeklyPeriod, Label9, lblWeeklyStartDate},
                     {"Label8", "Label7", "txtWeeklyPeriod", "Label9", "lblWeeklyStartDate"},
                     "Event that repeats every x weeks from a starting date. ", "weeks from");
    BuildPeriodFrame(rtEveryXDays, {Label16, Label17, txtDailyPeriod, Label15, lblDailyStartDate},
                     {"Label16", "Label17", "txtDailyPeriod", "Label15", "lblDailyStartDate"},
                     "Event that repeats every x days from a starting date. ", "days from");
}

void frmEvent::BuildPeriodFrame(int type, PeriodControls controls, const std::array<const char*, 5>& names,
                                const char* helpText, const char* unitText)
{
    QFrame* frame = fraEvent[size_t(type)];
    QLabel* help = controls.help = Caption(QString::fromLatin1(helpText), frame, names[0], Qt::AlignCenter);
    QLabel* repeat = controls.repeat = Caption(QStringLiteral("Repeat every "), frame, names[1]);
    QLineEdit* box = controls.box = Box(QStringLiteral("2"), frame, names[2], true);
    box->setFixedSize(px(615), py(312));
    QLabel* unit = controls.unit = Caption(QString::fromLatin1(unitText), frame, names[3], Qt::AlignCenter);
    QLabel* start = controls.start = Caption(QStringLiteral("DD/MM/YYYY"), frame, names[4], Qt::AlignCenter);
    // Bordered and on the window background, so that it reads as a field; only the date dialog
    // changes it.
    start->setFrameShape(QFrame::Box);
    start->setAutoFillBackground(true);
    start->setBackgroundRole(QPalette::Base);
    start->setCursor(Qt::PointingHandCursor);
    start->setFixedSize(px(1512), py(312));
    start->installEventFilter(this);

    auto* row = Row({repeat, box, unit, start}, true);
    row->setSpacing(px(120));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(py(48));
    v->addWidget(help);
    v->addLayout(row);
}

void frmEvent::BuildDayXOfMonthFrame()
{
    QFrame* frame = fraEvent[4];
    Label1 =
        Caption(QStringLiteral("Use for 2nd Thursday/Last Sunday in month type events.  Pick the day number "
                               "then the day name."),
                frame, "Label1", Qt::AlignLeft | Qt::AlignTop);
    FitWrappedText(Label1, QSize(px(4860), py(492)));
    Label3 = Caption(QStringLiteral("The"), frame, "Label3");
    lstDayNumber = DropDown(frame, "lstDayNumber");
    lstDayNumber->setFixedWidth(px(960));
    lstDayName = DropDown(frame, "lstDayName");
    lstDayName->setFixedWidth(px(1356));
    Label2 = Caption(QStringLiteral("in"), frame, "Label2", Qt::AlignCenter);
    lstMonths = DropDown(frame, "lstMonths");
    lstMonths->setFixedWidth(px(1716));

    auto* row = Row({Label3, lstDayNumber, lstDayName, Label2, lstMonths}, true);
    row->setSpacing(px(96));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Label1, 0, Qt::AlignHCenter);
    v->addLayout(row);
}

// The description with its warnings, alarm, file to run, sound and the hidden e-mail line.
QWidget* frmEvent::BuildEventFields()
{
    Frame1 = Named(new QGroupBox(this), QStringLiteral("Frame1"));
    Frame1->setMinimumSize(px(kFieldsWidth), py(3012));
    QFont bold = font();
    bold.setBold(true);

    txtDesc = Named(new QPlainTextEdit(Frame1), QStringLiteral("txtDesc"));
    txtDesc->setFont(bold);
    txtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDesc->setTabChangesFocus(true);
    txtDesc->setFixedHeight(py(1020));
    QPalette white = txtDesc->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    txtDesc->setPalette(white);

    optShowOnce = Named(new QRadioButton(QStringLiteral("Show Once"), Frame1), QStringLiteral("optShowOnce"));
    optRepeat =
        Named(new QRadioButton(QStringLiteral("Repeat Forever"), Frame1), QStringLiteral("optRepeat"));
    optRepeat->setChecked(true);
    Label4 = Caption(QStringLiteral("Days warning:"), Frame1, "Label4", Qt::AlignRight | Qt::AlignVCenter);
    txtDaysWarning = Box(QStringLiteral("3"), Frame1, "txtDaysWarning", true);
    LimitTyping(txtDaysWarning, kWarningLimit);
    txtDaysWarning->setFixedWidth(px(528));
    auto* repeatRow = new QHBoxLayout;
    repeatRow->setSpacing(px(96));
    repeatRow->addWidget(optShowOnce);
    repeatRow->addSpacing(px(180));
    repeatRow->addWidget(optRepeat);
    repeatRow->addStretch(1);
    repeatRow->addWidget(Label4);
    repeatRow->addWidget(txtDaysWarning);
    repeatRow->addSpacing(px(980));

    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(px(120), py(120), px(96), py(96));
    grid->setVerticalSpacing(py(36));
    grid->setHorizontalSpacing(px(96));
    grid->addWidget(txtDesc, 0, 0, 1, 3);
    grid->addLayout(repeatRow, 1, 0, 1, 3);
    grid->addLayout(BuildAlarmRow(), 2, 1, 1, 2);
    grid->addWidget(chkTimed, 2, 0);
    BuildFileRows(grid);
    grid->setRowStretch(6, 1);
    grid->setColumnMinimumWidth(0, px(900));
    grid->setColumnStretch(1, 1);
    return Frame1;
}

QLayout* frmEvent::BuildAlarmRow()
{
    chkTimed = Check(QStringLiteral("Alarm"), Frame1, QStringLiteral("chkTimed"));
    lblEventTime = Caption(QStringLiteral("Event Time:"), Frame1, "lblEventTime");
    txtTime = Box(QStringLiteral("HH:MM"), Frame1, "txtTime", true);
    LimitTyping(txtTime, kTimeLimit);
    txtTime->setToolTip(QStringLiteral("Event time. Please use 24-hour format, eg. 11pm is 23:00"));
    txtTime->setFixedWidth(px(768));
    lblMinWarning =
        Caption(QStringLiteral("Warning:"), Frame1, "lblMinWarning", Qt::AlignRight | Qt::AlignVCenter);
    txtMinutesWarning = Box(QStringLiteral("30"), Frame1, "txtMinutesWarning", true);
    LimitTyping(txtMinutesWarning, kWarningLimit);
    txtMinutesWarning->setToolTip(
        QStringLiteral("(Minutes) The alarm will be shown at event time minus this setting."));
    txtMinutesWarning->setFixedWidth(px(528));
    lblAlarmAdvice = Caption(QString(), Frame1, "lblAlarmAdvice");
    QPalette highlight = lblAlarmAdvice->palette();
    highlight.setColor(QPalette::WindowText, highlight.color(QPalette::Highlight));
    lblAlarmAdvice->setPalette(highlight);
    // The advice has the room up to the frame's edge, and a smaller font when even that is too
    // narrow for its longest text.
    lblAlarmAdvice->setMinimumWidth(px(1926));
    FitLine(lblAlarmAdvice, px(1926),
            {QStringLiteral("(Alarm will sound at 12:59pm)"), QStringLiteral("(Alarm falls the day before)"),
             QStringLiteral("(Alarm falls the day after)")});
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblEventTime, txtTime, lblMinWarning, txtMinutesWarning})
        KeepPlace(w);

    auto* row = new QHBoxLayout;
    row->setSpacing(px(72));
    row->addWidget(lblEventTime);
    row->addWidget(txtTime);
    row->addSpacing(px(72));
    row->addWidget(lblMinWarning);
    row->addWidget(txtMinutesWarning);
    row->addWidget(lblAlarmAdvice, 1);
    return row;
}

void frmEvent::BuildFileRows(QGridLayout* grid)
{
    chkRunFile = Check(QStringLiteral("Run File:"), Frame1, QStringLiteral("chkRunFile"));
    lblExecFile = Caption(QString(), Frame1, "lblExecFile");
    cmdPickFile = Button(QStringLiteral(". . ."), Frame1, "cmdPickFile");
    chkMakeNoise = Check(QStringLiteral("Sound:"), Frame1, QStringLiteral("chkMakeNoise"));
    lblWavFile = Caption(QString(), Frame1, "lblWavFile");
    cmdPickWav = Button(QStringLiteral(". . ."), Frame1, "cmdPickWav");
    chkEmailTo = Check(QStringLiteral("Email Alert To:"), Frame1, QStringLiteral("chkEmailTo"));
    txtEmailAlert = Box(QString(), Frame1, "txtEmailAlert", false);
    for (QPushButton* pick : {cmdPickFile, cmdPickWav})
        pick->setFixedSize(px(645), std::max(py(240), pick->sizeHint().height() - py(90)));
    // Long paths show their end, where the file name is.
    for (QLabel* path : {lblExecFile, lblWavFile}) {
        path->setMinimumWidth(0);
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    KeepPlace(lblExecFile);
    KeepPlace(cmdPickFile);
    grid->addWidget(chkRunFile, 3, 0);
    grid->addWidget(lblExecFile, 3, 1);
    grid->addWidget(cmdPickFile, 3, 2);
    grid->addWidget(chkMakeNoise, 4, 0);
    grid->addWidget(lblWavFile, 4, 1);
    grid->addWidget(cmdPickWav, 4, 2);
    grid->addWidget(chkEmailTo, 5, 0);
    grid->addWidget(txtEmailAlert, 5, 1, 1, 2);
}

QWidget* frmEvent::BuildSharing()
{
    FrameShared = Named(new QGroupBox(this), QStringLiteral("FrameShared"));
    FrameShared->setMinimumSize(px(kFieldsWidth), py(1020));
    KeepPlace(FrameShared);
    chkShared = Check(QStringLiteral("Shared Event"), FrameShared, QStringLiteral("chkShared"));
    chkSpecificShare =
        Check(QStringLiteral("Specific Users"), FrameShared, QStringLiteral("chkSpecificShare"));
    chkSpecificShare->hide();
    KeepPlace(chkSpecificShare);
    lstUsers = Named(new QListWidget(FrameShared), QStringLiteral("lstUsers"));
    lstUsers->setSelectionMode(QAbstractItemView::MultiSelection);
    lstUsers->setFlow(QListView::TopToBottom);
    lstUsers->setWrapping(true);
    lstUsers->setResizeMode(QListView::Adjust);
    lstUsers->setToolTip(QStringLiteral("Available users"));
    lstUsers->setFixedHeight(py(480));
    lstUsers->hide();
    KeepPlace(lstUsers);

    auto* grid = new QGridLayout(FrameShared);
    grid->setContentsMargins(px(144), py(96), px(120), py(48));
    grid->setHorizontalSpacing(px(132));
    grid->setVerticalSpacing(0);
    grid->addWidget(chkShared, 0, 0);
    grid->addWidget(chkSpecificShare, 1, 0);
    grid->addWidget(lstUsers, 0, 1);
    grid->setColumnMinimumWidth(0, px(1452));
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return FrameShared;
}

QLayout* frmEvent::BuildButtonRow()
{
    cmdAbort = Button(QStringLiteral("&Abort"), this, "cmdAbort");
    cmdSave = Button(QStringLiteral("&Save"), this, "cmdSave");
    for (QPushButton* b : {cmdAbort, cmdSave})
        b->setFixedSize(px(1215), std::max(py(495), b->sizeHint().height()));
    Label13 = Caption(QStringLiteral("Layer:"), this, "Label13", Qt::AlignRight | Qt::AlignVCenter);
    cmbLayers = DropDown(this, "cmbLayers");
    QFont bold = font();
    bold.setBold(true);
    cmbLayers->setFont(bold);
    cmbLayers->setFixedWidth(px(2115));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(px(45), 0, px(45), 0);
    row->setSpacing(px(90));
    row->addWidget(cmdAbort);
    row->addStretch(1);
    row->addWidget(Label13);
    row->addWidget(cmbLayers);
    row->addStretch(1);
    row->addWidget(cmdSave);
    return row;
}

// The keyboard order of the design, then the fields of the recurrence frames.
void frmEvent::SetTabOrder()
{
    std::vector<QWidget*> order = {
        txtDesc,    optShowOnce,   optRepeat,        txtDaysWarning,    cmdAbort,     cmdSave,
        cmbLayers,  txtTime,       chkTimed,         txtMinutesWarning, cmdPickFile,  chkRunFile,
        chkEmailTo, txtEmailAlert, cmdPickWav,       chkMakeNoise,      chkFrequency, txtFrequency,
        chkShared,  lstUsers,      chkSpecificShare, TabStrip1};
    for (size_t day = 1; day <= 7; ++day)
        order.push_back(chkDay[day]);
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtDayOfMonth, lstMonthNames, txtMonthlyPeriod, txtWeeklyPeriod,
                                         lstDayNumber, lstDayName, lstMonths, txtDailyPeriod})
        order.push_back(w);
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmEvent::ConnectControls()
{
    connect(cmdSave, &QPushButton::clicked, this, &frmEvent::cmdSave_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmEvent::cmdAbort_Click);
    connect(TabStrip1, &cTabStrip::Click, this, &frmEvent::TabStrip1_Click);
    // Keys move between tabs without a click; the frame must follow all the same.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != currentType_)
            TabStrip1_Click(index + 1);
    });
    connect(chkTimed, &QCheckBox::toggled, this, &frmEvent::chkTimed_Click);
    connect(chkRunFile, &QCheckBox::toggled, this, &frmEvent::chkRunFile_Click);
    connect(chkMakeNoise, &QCheckBox::toggled, this, &frmEvent::chkMakeNoise_Click);
    connect(chkShared, &QCheckBox::toggled, this, &frmEvent::chkShared_Click);
    connect(chkSpecificShare, &QCheckBox::toggled, this, &frmEvent::chkSpecificShare_Click);
    connect(chkEmailTo, &QCheckBox::toggled, this, &frmEvent::chkEmailTo_Click);
    connect(cmdPickFile, &QPushButton::clicked, this, &frmEvent::cmdPickFile_Click);
    connect(cmdPickWav, &QPushButton::clicked, this, &frmEvent::cmdPickWav_Click);
    connect(txtTime, &QLineEdit::textChanged, this, &frmEvent::UpdateAlarmAdvice);
    connect(txtMinutesWarning, &QLineEdit::textChanged, this, &frmEvent::UpdateAlarmAdvice);
    txtTime->installEventFilter(this);
    connect(txtDesc, &QPlainTextEdit::textChanged, this, &frmEvent::txtDesc_Change);
}

void frmEvent::ConvertToPickShareMode()
{
    Load();
    pickShare_ = true;
    for (QWidget* w :
         WindowFit::ContentOf(*this)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{FrameShared, chkShared, cmdAbort, cmdSave})
        w->show();
    chkSpecificShare->hide();
    lstUsers->hide();
    // The form exists to choose with whom the event is shared, so the choice the event already
    // has is offered at once rather than after unticking and ticking "Shared Event" again.
    SetupShareItems();

    // The frame 50 twips below the top, the buttons 50 twips below the frame.
    QLayout* column = WindowFit::ContentOf(*this)->layout();
    QMargins margins = column->contentsMargins();
    margins.setTop(py(50));
    margins.setBottom(py(100));
    column->setContentsMargins(margins);
    gapBelowTabs_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gapAboveButtons_->changeSize(0, py(50), QSizePolicy::Minimum, QSizePolicy::Fixed);
    Arrange();
}

#include "frmEvent.h"

#include "runtime/Blanks.h"

#include "events/AppContext.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/clsReminder.h"
#include "events/modEventCommands.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "ui_services/CommonControls.h"
#include "ui_services/cSharedFileSelect.h"
#include "ui_services/cSharedGetDate.h"
#include "ui_services/cSharedGraphicsAPI.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr const char* kModule = "frmEvent";
constexpr int kDescLimit = 200;
constexpr int kTimeLimit = 5;
constexpr int kWarningLimit = 2;
constexpr int kInvalidPropertyValue = 380;
constexpr int kMinutesPerDay = 24 * 60;

// Client area of the dialog in twips: the designed height, and the width the window is given
// at load (the designed width only held the recurrence frames out of sight).
constexpr int kWindowWidth = 6804;
constexpr int kClientHeight = 6336;

const QString kTimeMessage = QStringLiteral("Please specify a time in the range of 00:00 to 23:59");
const QString kMaxWarningMessage = QStringLiteral("Maximum warning is 60 minutes");
const QString kDayOfMonthMessage = QStringLiteral("Please enter a valid day of the month");
const QString kStartDateMessage = QStringLiteral("Please enter a valid starting date");
const QString kRepeatMessage = QStringLiteral("Please enter a number in the repeat box");
const QString kGeneralMessage = QStringLiteral("An error occurred.  Please check the data fields.");
// Values that would give the event no date at all, and an alarm or a file that cannot work.
const QString kNoWeekdayMessage = QStringLiteral("Please tick at least one day of the week");
const QString kDayRangeMessage = QStringLiteral("Please enter a day of the month from 1 to 31");
const QString kPeriodRangeMessage = QStringLiteral("Please enter a number of 1 or more in the repeat box");
const QString kAlarmDayMessage =
    QStringLiteral("The alarm (event time less the warning) must fall on the day of the event. "
                   "Please change the time or the warning");
const QString kRunFileMessage = QStringLiteral("Please choose the file to run, or untick Run File");

QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// A decimal number, optionally signed, with an optional fraction or exponent, blanks around it.
bool IsNumeric(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
    return number.match(text).hasMatch();
}

// A numeric text rounded to a whole number, a half to the even neighbour: 13 for a text that is
// no number, 6 outside the 16-bit range of the record's fields.
int16_t ToInteger(const QString& text)
{
    if (!IsNumeric(text))
        throw RuntimeError(rterr::TypeMismatch);
    const double value = RoundHalfEven(std::strtod(trimBlanks(text).toLatin1().constData(), nullptr));
    if (!std::isfinite(value) || value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max())
        throw RuntimeError(rterr::Overflow);
    return int16_t(value);
}

// "HH:MM" (a one-digit hour too) as minutes since midnight; nothing when it is no time of day.
std::optional<int> ReadTimeOfDay(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^ *([0-9]{1,2}):([0-9]{2}) *$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

// Selecting a position that the list does not have is a failure, as it always was, rather than
// an empty selection.
void SelectPosition(QComboBox* list, int position)
{
    if (position < 0 || position >= list->count())
        throw RuntimeError(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
    list->setCurrentIndex(position);
}

// Qt cuts text set from code to a box's limit, but the limit is meant for typing: a stored value
// comes back whole, and the box lets the user shorten it without growing it further.
void LimitTyping(QLineEdit* box, int limit)
{
    box->setProperty("typingLimit", limit);
    box->setMaxLength(limit);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, limit](const QString& text) {
        box->setMaxLength(std::max<int>(limit, int(text.size())));
    });
}

void SetBoxText(QLineEdit* box, const QString& text)
{
    const int limit = box->property("typingLimit").toInt();
    if (limit > 0)
        box->setMaxLength(std::max<int>(limit, int(text.size())));
    box->setText(text);
}

// The description box shows lines ended by "\n"; the record keeps the CR LF that other users'
// programs expect.
QString DescForDisplay(const QString& desc)
{
    QString shown = desc;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QString DescForRecord(const QString& shown)
{
    QString desc = shown;
    desc.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    desc.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return desc;
}

qsizetype RecordLength(const QString& shown)
{
    return shown.size() + shown.count(QLatin1Char('\n'));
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

// A help text keeps the lines it was designed with: in a wider font it gets a smaller size
// rather than a line that the box cuts off.
void FitWrappedText(QLabel* label)
{
    QFont f = label->font();
    auto needed = [&] {
        return QFontMetrics(f)
            .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text())
            .height();
    };
    while (needed() > label->height() && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

} // namespace

frmEvent::frmEvent(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      EventData(std::make_shared<clsEvent>()), context_(context)
{
    setObjectName(QStringLiteral("frmEvent"));
    setWindowTitle(QStringLiteral("Zov - Add/Edit event"));
    BuildControls();
}

frmEvent::~frmEvent() = default;

void frmEvent::MeasureFont()
{
    // The design was measured in a font of 6 by 13 pixels at 96 dpi. A wider or taller font
    // stretches the whole arrangement, as dialog units do, so that no caption is cut.
    const double dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    const double dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    const QFontMetricsF metrics(font());
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double charWidth = metrics.horizontalAdvance(alphabet) / alphabet.size();
    pixelsPerTwipX_ = dpiX / 1440.0 * std::max(1.0, charWidth / (6.0 * dpiX / 96.0));
    pixelsPerTwipY_ = dpiY / 1440.0 * std::max(1.0, metrics.height() / (13.0 * dpiY / 96.0));
}

int frmEvent::px(int twips) const
{
    return qRound(twips * pixelsPerTwipX_);
}

int frmEvent::py(int twips) const
{
    return qRound(twips * pixelsPerTwipY_);
}

void frmEvent::BuildControls()
{
    // Places a control by its designed twips. Captions are never cut: a control whose font needs
    // more height than designed grows around its centre line, and one without a designed width
    // takes the width its caption needs.
    MeasureFont();
    auto place = [this](QWidget* w, int left, int top, int width = -1, int height = -1) {
        const QSize hint = w->sizeHint();
        int wPx = width < 0 ? hint.width() : px(width);
        int hPx = height < 0 ? hint.height() : py(height);
        int yPx = py(top);
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QComboBox*>(w) ||
            (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->wordWrap())) {
            if (hint.height() > hPx) {
                yPx -= (hint.height() - hPx) / 2;
                hPx = hint.height();
            }
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                wPx = std::max(wPx, hint.width());
        }
        w->setGeometry(std::max(0, px(left)), std::max(0, yPx), wPx, hPx);
    };
    auto label = [](const QString& caption, QWidget* parent, const char* name,
                    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(caption, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(align);
        return l;
    };
    auto check = [](const QString& caption, QWidget* parent, const QString& name) {
        auto* c = new QCheckBox(caption, parent);
        c->setObjectName(name);
        return c;
    };
    auto lineEdit = [](const QString& text, QWidget* parent, const char* name, bool centred) {
        auto* e = new QLineEdit(text, parent);
        e->setObjectName(QString::fromLatin1(name));
        if (centred)
            e->setAlignment(Qt::AlignCenter);
        return e;
    };
    auto button = [](const QString& caption, QWidget* parent, const char* name) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        // No default button: Enter in a text box must never press Abort or Save.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    auto dropDown = [](QWidget* parent, const char* name) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        return c;
    };
    QFont bold = font();
    bold.setBold(true);

    // The tab strip draws its tabs over a pane, under which the frame of the chosen tab lies.
    auto* tabPane = new QFrame(this);
    tabPane->setObjectName(QStringLiteral("TabStrip1Pane"));
    tabPane->setFrameShape(QFrame::StyledPanel);
    TabStrip1 = new cTabStrip(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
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
    const int tabBarHeight = TabStrip1->sizeHint().height();
    TabStrip1->setGeometry(px(192), py(96), px(6444), tabBarHeight);
    tabPane->setGeometry(px(192), py(96) + tabBarHeight - 1, px(6444), py(1500) - tabBarHeight + 1);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, 180, 1620, 6450, 3012);
    FrameShared = new QGroupBox(this);
    FrameShared->setObjectName(QStringLiteral("FrameShared"));
    place(FrameShared, 192, 4608, 6444, 1020);

    Label13 = label(QStringLiteral("Layer:"), this, "Label13", Qt::AlignRight | Qt::AlignVCenter);
    place(Label13, 1980, 5820, 675, 255);
    cmbLayers = dropDown(this, "cmbLayers");
    cmbLayers->setFont(bold);
    place(cmbLayers, 2745, 5760, 2115, 315);
    cmdAbort = button(QStringLiteral("&Abort"), this, "cmdAbort");
    place(cmdAbort, 225, 5712, 1215, 495);
    cmdSave = button(QStringLiteral("&Save"), this, "cmdSave");
    place(cmdSave, 5376, 5712, 1215, 495);
    chkFrequency = check(QStringLiteral("Every"), this, QStringLiteral("chkFrequency"));
    place(chkFrequency, 2496, 5904, 735, 285);
    txtFrequency = lineEdit(QStringLiteral("00"), this, "txtFrequency", true);
    place(txtFrequency, 3264, 5904, 510, 285);
    lblMinutes = label(QStringLiteral("minutes"), this, "lblMinutes");
    place(lblMinutes, 3852, 5952, 732, 288);
    for (QWidget* never : std::initializer_list<QWidget*>{chkFrequency, txtFrequency, lblMinutes})
        never->hide();

    // The event fields.
    txtDesc = new QPlainTextEdit(Frame1);
    txtDesc->setObjectName(QStringLiteral("txtDesc"));
    txtDesc->setFont(bold);
    txtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDesc->setTabChangesFocus(true);
    {
        QPalette p = txtDesc->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        txtDesc->setPalette(p);
    }
    place(txtDesc, 144, 192, 6210, 1020);
    optShowOnce = new QRadioButton(QStringLiteral("Show Once"), Frame1);
    optShowOnce->setObjectName(QStringLiteral("optShowOnce"));
    place(optShowOnce, 120, 1260, 1188, 255);
    optRepeat = new QRadioButton(QStringLiteral("Repeat Forever"), Frame1);
    optRepeat->setObjectName(QStringLiteral("optRepeat"));
    optRepeat->setChecked(true);
    place(optRepeat, 1488, 1260, 1500, 255);
    Label4 = label(QStringLiteral("Days warning:"), Frame1, "Label4", Qt::AlignRight | Qt::AlignVCenter);
    place(Label4, 3552, 1284, 1092, 252);
    txtDaysWarning = lineEdit(QStringLiteral("3"), Frame1, "txtDaysWarning", true);
    LimitTyping(txtDaysWarning, kWarningLimit);
    place(txtDaysWarning, 4740, 1260, 528, 285);

    chkTimed = check(QStringLiteral("Alarm"), Frame1, QStringLiteral("chkTimed"));
    place(chkTimed, 132, 1632, 792, 195);
    lblEventTime = label(QStringLiteral("Event Time:"), Frame1, "lblEventTime");
    place(lblEventTime, 1056, 1632, 912, 252);
    txtTime = lineEdit(QStringLiteral("HH:MM"), Frame1, "txtTime", true);
    LimitTyping(txtTime, kTimeLimit);
    txtTime->setToolTip(QStringLiteral("Event time. Please use 24-hour format, eg. 11pm is 23:00"));
    place(txtTime, 2040, 1584, 768, 285);
    lblMinWarning =
        label(QStringLiteral("Warning:"), Frame1, "lblMinWarning", Qt::AlignRight | Qt::AlignVCenter);
    place(lblMinWarning, 2976, 1632, 744, 252);
    txtMinutesWarning = lineEdit(QStringLiteral("30"), Frame1, "txtMinutesWarning", true);
    LimitTyping(txtMinutesWarning, kWarningLimit);
    txtMinutesWarning->setToolTip(
        QStringLiteral("(Minutes) The alarm will be shown at event time minus this setting."));
    place(txtMinutesWarning, 3840, 1584, 528, 285);
    lblAlarmAdvice = label(QString(), Frame1, "lblAlarmAdvice");
    {
        QPalette p = lblAlarmAdvice->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
        lblAlarmAdvice->setPalette(p);
    }
    place(lblAlarmAdvice, 4464, 1584, 1884, 300);
    {
        // The advice may use the room up to the frame's edge, and a smaller font when even that
        // is too narrow for the longest time.
        lblAlarmAdvice->resize(Frame1->width() - lblAlarmAdvice->x() - px(60), lblAlarmAdvice->height());
        const QString longest = QStringLiteral("(Alarm will sound at 12:59pm)");
        QFont small = lblAlarmAdvice->font();
        while (QFontMetrics(small).horizontalAdvance(longest) > lblAlarmAdvice->width() &&
               small.pointSizeF() > 6)
            small.setPointSizeF(small.pointSizeF() - 0.5);
        lblAlarmAdvice->setFont(small);
    }

    chkRunFile = check(QStringLiteral("Run File:"), Frame1, QStringLiteral("chkRunFile"));
    place(chkRunFile, 135, 1968, 960, 240);
    lblExecFile = label(QString(), Frame1, "lblExecFile");
    place(lblExecFile, 1128, 1968, 4428, 240);
    cmdPickFile = button(QStringLiteral(". . ."), Frame1, "cmdPickFile");
    place(cmdPickFile, 5670, 1968, 645, 240);
    chkMakeNoise = check(QStringLiteral("Sound:"), Frame1, QStringLiteral("chkMakeNoise"));
    place(chkMakeNoise, 135, 2280, 915, 240);
    lblWavFile = label(QString(), Frame1, "lblWavFile");
    place(lblWavFile, 1128, 2280, 4380, 240);
    cmdPickWav = button(QStringLiteral(". . ."), Frame1, "cmdPickWav");
    place(cmdPickWav, 5670, 2280, 645, 240);
    chkEmailTo = check(QStringLiteral("Email Alert To:"), Frame1, QStringLiteral("chkEmailTo"));
    place(chkEmailTo, 135, 2640, 1365, 240);
    txtEmailAlert = lineEdit(QString(), Frame1, "txtEmailAlert", false);
    place(txtEmailAlert, 1575, 2640, 4740, 285);
    // Long paths show their end, where the file name is.
    for (QLabel* path : {lblExecFile, lblWavFile})
        path->setMinimumWidth(0);

    // Sharing.
    chkShared = check(QStringLiteral("Shared Event"), FrameShared, QStringLiteral("chkShared"));
    place(chkShared, 144, 240, 1365, 240);
    chkSpecificShare =
        check(QStringLiteral("Specific Users"), FrameShared, QStringLiteral("chkSpecificShare"));
    place(chkSpecificShare, 144, 624, 1452, 252);
    chkSpecificShare->hide();
    lstUsers = new QListWidget(FrameShared);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setSelectionMode(QAbstractItemView::MultiSelection);
    lstUsers->setFlow(QListView::TopToBottom);
    lstUsers->setWrapping(true);
    lstUsers->setResizeMode(QListView::Adjust);
    lstUsers->setToolTip(QStringLiteral("Available users"));
    place(lstUsers, 1728, 192, 4524, 480);
    lstUsers->hide();

    // The six recurrence frames, borderless; UpdateEventFrames shows one under the tab strip.
    const int frameSizes[6][2] = {{6156, 972}, {6156, 924},  {4812, 828},
                                  {4812, 828}, {5208, 1020}, {4812, 780}};
    for (int i = 0; i < 6; ++i) {
        fraEvent[i] = new QFrame(this);
        fraEvent[i]->setObjectName(arrayName("fraEvent", i));
        fraEvent[i]->setFrameShape(QFrame::NoFrame);
        fraEvent[i]->resize(px(frameSizes[i][0]), py(frameSizes[i][1]));
        fraEvent[i]->hide();
    }

    lbl_dailyhelp = label(QStringLiteral("Select the days of the week you want the event to occur on."),
                          fraEvent[0], "lbl_dailyhelp", Qt::AlignCenter);
    place(lbl_dailyhelp, 576, 48, 5004, 312);
    const struct
    {
        const char* caption;
        int left, top;
    } days[] = {{"Monday", 24, 360},     {"Tuesday", 1296, 360}, {"Wednesday", 2544, 360},
                {"Thursday", 4032, 384}, {"Friday", 5184, 384},  {"Saturday", 24, 672},
                {"Sunday", 1296, 672}};
    for (int i = 1; i <= 7; ++i) {
        chkDay[i] = check(QString::fromLatin1(days[i - 1].caption), fraEvent[0], arrayName("chkDay", i));
        place(chkDay[i], days[i - 1].left, days[i - 1].top, -1, 255);
    }

    Label6 =
        label(QStringLiteral("Choose the day then the month.  Choose EVERY if the event is to occur every "
                             "month. A date (e.g. 31) after the end of a month equals the last day in that "
                             "month."),
              fraEvent[1], "Label6", Qt::AlignLeft | Qt::AlignTop);
    Label6->setWordWrap(true);
    place(Label6, 48, 48, 6036, 492);
    FitWrappedText(Label6);
    lbl_normaldaylabel = label(QStringLiteral("Day:"), fraEvent[1], "lbl_normaldaylabel");
    place(lbl_normaldaylabel, 1140, 552);
    txtDayOfMonth = lineEdit(QString(), fraEvent[1], "txtDayOfMonth", false);
    place(txtDayOfMonth, 1620, 540, 495, 285);
    lbl_monthlabel = label(QStringLiteral("Month:"), fraEvent[1], "lbl_monthlabel");
    place(lbl_monthlabel, 2304, 588);
    lstMonthNames = dropDown(fraEvent[1], "lstMonthNames");
    place(lstMonthNames, 2964, 540, 1575);

    // The three "every N" frames differ only in their words and a few twips.
    struct PeriodFrame
    {
        QLabel*& help;
        QLabel*& repeat;
        QLineEdit*& box;
        QLabel*& unit;
        QLabel*& start;
        const char* helpName;
        const char* repeatName;
        const char* boxName;
        const char* unitName;
        const char* startName;
        const char* helpText;
        const char* unitText;
        int frame;
        int helpLeft, helpTop, helpWidth, repeatLeft, lineTop, boxLeft, boxTop, unitLeft, startLeft;
    };
    const PeriodFrame periodFrames[] = {
        {Label11,
         Label12,
         txtMonthlyPeriod,
         Label10,
         lblMonthlyStartDate,
         "Label11",
         "Label12",
         "txtMonthlyPeriod",
         "Label10",
         "lblMonthlyStartDate",
         "Event that repeats every x months from a starting date. ",
         "months from",
         2,
         96,
         96,
         4632,
         96,
         492,
         1248,
         432,
         2016,
         3180},
        {Label8,
         Label7,
         txtWeeklyPeriod,
         Label9,
         lblWeeklyStartDate,
         "Label8",
         "Label7",
         "txtWeeklyPeriod",
         "Label9",
         "lblWeeklyStartDate",
         "Event that repeats every x weeks from a starting date. ",
         "weeks from",
         3,
         48,
         96,
         4632,
         84,
         492,
         1224,
         432,
         2004,
         3144},
        {Label16,
         Label17,
         txtDailyPeriod,
         Label15,
         lblDailyStartDate,
         "Label16",
         "Label17",
         "txtDailyPeriod",
         "Label15",
         "lblDailyStartDate",
         "Event that repeats every x days from a starting date. ",
         "days from",
         5,
         96,
         48,
         4584,
         96,
         384,
         1248,
         336,
         2016,
         3168},
    };
    for (const PeriodFrame& f : periodFrames) {
        QFrame* frame = fraEvent[f.frame];
        f.help = label(QString::fromLatin1(f.helpText), frame, f.helpName, Qt::AlignCenter);
        place(f.help, f.helpLeft, f.helpTop, f.helpWidth, 252);
        f.repeat = label(QStringLiteral("Repeat every "), frame, f.repeatName);
        place(f.repeat, f.repeatLeft, f.lineTop);
        f.box = lineEdit(QStringLiteral("2"), frame, f.boxName, true);
        place(f.box, f.boxLeft, f.boxTop, 615, 312);
        f.unit = label(QString::fromLatin1(f.unitText), frame, f.unitName, Qt::AlignCenter);
        place(f.unit, f.unitLeft, f.lineTop);
        f.start = label(QStringLiteral("DD/MM/YYYY"), frame, f.startName, Qt::AlignCenter);
        // Bordered and on the window background, so that it reads as a field; only the date
        // dialog changes it.
        f.start->setFrameShape(QFrame::Box);
        f.start->setAutoFillBackground(true);
        f.start->setBackgroundRole(QPalette::Base);
        f.start->setCursor(Qt::PointingHandCursor);
        f.start->installEventFilter(this);
        place(f.start, f.startLeft, f.boxTop, 1512, 312);
    }

    Label1 =
        label(QStringLiteral("Use for 2nd Thursday/Last Sunday in month type events.  Pick the day number "
                             "then the day name."),
              fraEvent[4], "Label1", Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    place(Label1, 96, 96, 4860, 492);
    FitWrappedText(Label1);
    Label3 = label(QStringLiteral("The"), fraEvent[4], "Label3");
    place(Label3, 84, 624);
    lstDayNumber = dropDown(fraEvent[4], "lstDayNumber");
    place(lstDayNumber, 480, 588, 960);
    lstDayName = dropDown(fraEvent[4], "lstDayName");
    place(lstDayName, 1584, 588, 1356);
    Label2 = label(QStringLiteral("in"), fraEvent[4], "Label2", Qt::AlignCenter);
    place(Label2, 3024, 648);
    lstMonths = dropDown(fraEvent[4], "lstMonths");
    place(lstMonths, 3360, 588, 1716);

    // The keyboard order of the design, then the fields of the recurrence frames.
    const std::pair<int, QWidget*> tabOrder[] = {
        {12, txtDesc},          {13, optShowOnce},       {14, optRepeat},   {15, txtDaysWarning},
        {16, cmdAbort},         {17, cmdSave},           {42, cmbLayers},   {46, txtTime},
        {47, chkTimed},         {49, txtMinutesWarning}, {50, cmdPickFile}, {51, chkRunFile},
        {52, chkEmailTo},       {53, txtEmailAlert},     {54, cmdPickWav},  {56, chkMakeNoise},
        {64, chkFrequency},     {65, txtFrequency},      {68, chkShared},   {69, lstUsers},
        {70, chkSpecificShare}, {71, TabStrip1},
    };
    std::vector<QWidget*> order;
    for (const auto& [index, widget] : tabOrder)
        order.push_back(widget);
    for (int i = 1; i <= 7; ++i)
        order.push_back(chkDay[i]);
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtDayOfMonth, lstMonthNames, txtMonthlyPeriod, txtWeeklyPeriod,
                                         lstDayNumber, lstDayName, lstMonths, txtDailyPeriod})
        order.push_back(w);
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The client area is the window's designed width less its sizing frames.
    const int frame = cSharedGraphicsAPI::Instance().FrameThickness(this);
    setFixedSize(px(std::max(kWindowWidth - 2 * frame, 6700)), py(kClientHeight));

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

void frmEvent::Load()
{
    if (loaded_)
        return;
    loaded_ = true;
    Form_Load();
}

void frmEvent::showEvent(QShowEvent* event)
{
    Load();
    QDialog::showEvent(event);
}

void frmEvent::Form_Load()
{
    constexpr const char* proc = "Form_Load";
    cSHAREDSettings& settings = context_.settings();

    Trap(proc, kModule, [&] { setWindowIcon(QApplication::windowIcon()); });
    Trap(proc, kModule, [&] {
        txtEmailAlert->setEnabled(false);
        txtEmailAlert->hide();
        chkEmailTo->hide();
    });
    Trap(proc, kModule, [&] {
        datePattern_ = CInt(settings.sGet(QStringLiteral("DateStyle"))) == 1 ? QStringLiteral("DD/MM/YYYY")
                                                                             : QStringLiteral("MM/DD/YYYY");
    });
    for (QLabel* start : {lblWeeklyStartDate, lblMonthlyStartDate, lblDailyStartDate})
        start->setText(datePattern_);

    const OleDate today = Clock::Today();
    Trap(proc, kModule, [&] {
        const QLocale locale = QLocale::system();
        lstMonthNames->clear();
        for (int month = 1; month <= 12; ++month)
            lstMonthNames->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
        lstMonthNames->addItem(QStringLiteral("Every Month"));
        SelectPosition(lstMonthNames, today.Month() - 1);
        SetBoxText(txtDayOfMonth, QString::number(today.Day()));
    });
    Trap(proc, kModule, [&] {
        lstDayNumber->clear();
        lstDayNumber->addItems({"1st", "2nd", "3rd", "4th", "Last"});
        SelectPosition(lstDayNumber, 0);
        lstDayName->clear();
        lstDayName->addItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
        SelectPosition(lstDayName, 0);
        lstMonths->clear();
        lstMonths->addItems({"Every Month", "January", "February", "March", "April", "May", "June", "July",
                             "August", "September", "October", "November", "December"});
        SelectPosition(lstMonths, 0);
    });
    UpdateEventFrames(1);
    Trap(proc, kModule, [&] {
        cmbLayers->clear();
        if (!context_.CategoryTable)
            throw RuntimeError(rterr::ObjectNotSet);
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            cmbLayers->addItem(context_.CategoryTable->Layer(i));
        SelectPosition(cmbLayers, 1);
    });
    Trap(proc, kModule, [&] {
        lblWavFile->clear();
        chkMakeNoise->setChecked(false);
    });

    bool networked = false;
    Trap(proc, kModule, [&] { networked = CBool(settings.sGet(QStringLiteral("Networked"), false)); });
    if (networked) {
        Trap(proc, kModule, [&] {
            const QString listFile =
                Files().AddSlashIfMissing(context_.SharedFolder()) + QStringLiteral("ZovShared.ini");
            QString text;
            if (Files().FileExists(listFile))
                Files().ReadTextFile(listFile, text);
            QStringList users;
            modZovSubs::FillUserList(context_, text, users, false);
            lstUsers->clear();
            lstUsers->addItems(users);
            usersOffered_ = true;
        });
    } else {
        FrameShared->hide();
    }

    if (Editing) {
        CopyDataToForm();
    } else {
        currentType_ = 0;
        UpdateEventFrames(0);
    }
    Trap(proc, kModule, [&] { SetupRelatedItems(); });
}

void frmEvent::UpdateEventFrames(int index)
{
    Trap("UpdateEventFrames", kModule, [&] {
        if (index < 0 || index >= int(fraEvent.size()))
            throw RuntimeError(rterr::SubscriptOutOfRange);
        for (QFrame* f : fraEvent)
            f->hide();
        QFrame* shown = fraEvent[index];
        const QRect strip(TabStrip1->x(), TabStrip1->y(), px(6444), py(1500));
        // Below the tabs however tall the font makes them.
        const int top = std::max(strip.top() + py(400), TabStrip1->geometry().bottom() + py(60));
        shown->move(strip.left() + (strip.width() - shown->width()) / 2, top);
        shown->show();
        shown->raise();
        currentType_ = index;
    });
}

void frmEvent::TabStrip1_Click(int number)
{
    currentType_ = number - 1;
    UpdateEventFrames(number - 1);
}

void frmEvent::SetupRelatedItems()
{
    const bool timed = chkTimed->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtMinutesWarning, txtTime, lblEventTime, lblMinWarning})
        w->setVisible(timed);
    const bool runFile = chkRunFile->isChecked();
    cmdPickFile->setVisible(runFile);
    lblExecFile->setVisible(runFile);
    if (!runFile)
        for (QWidget* never : std::initializer_list<QWidget*>{chkFrequency, txtFrequency, lblMinutes})
            never->hide();
}

void frmEvent::SetupShareItems()
{
    bool networked = false;
    Trap("SetupShareItems", kModule,
         [&] { networked = CBool(context_.settings().sGet(QStringLiteral("Networked"), false)); });
    chkSpecificShare->setVisible(chkShared->isChecked() && networked);
    // The list belongs to its box: it shows only while the box is both ticked and offered.
    lstUsers->setVisible(chkSpecificShare->isChecked() && !chkSpecificShare->isHidden());
}

void frmEvent::chkTimed_Click()
{
    Trap("SetupRelatedItems", kModule, [&] { SetupRelatedItems(); });
    UpdateAlarmAdvice();
}

void frmEvent::chkRunFile_Click()
{
    Trap("SetupRelatedItems", kModule, [&] { SetupRelatedItems(); });
}

void frmEvent::chkMakeNoise_Click()
{
    Trap("chkMakeNoise_Click", kModule, [&] {
        if (chkMakeNoise->isChecked()) {
            const QString stored = EventData ? EventData->WavFile : QString();
            lblWavFile->setText(trimBlanks(stored).isEmpty() ? DefaultWavFile() : stored);
        } else {
            lblWavFile->clear();
        }
    });
}

void frmEvent::chkShared_Click()
{
    if (!chkShared->isChecked())
        chkSpecificShare->setChecked(false);
    SetupShareItems();
}

void frmEvent::chkSpecificShare_Click()
{
    SetupShareItems();
}

void frmEvent::chkEmailTo_Click()
{
    if (chkEmailTo->isChecked() && txtEmailAlert->text().isEmpty())
        Trap("chkEmailTo_Click", kModule, [&] {
            txtEmailAlert->setText(CStr(context_.settings().sGet(QStringLiteral("DefaultEmail"), QString())));
        });
}

QString frmEvent::DefaultWavFile() const
{
    return modFilenames::DefaultWavFile(context_);
}

void frmEvent::cmdPickFile_Click()
{
    Trap("cmdPickFile_Click", kModule, [&] {
        const QString folder = Files().PathOnly(lblExecFile->text());
        lblExecFile->setText(FileSelect().GetFile(folder, QString()));
    });
}

void frmEvent::cmdPickWav_Click()
{
    constexpr const char* proc = "cmdPickWav_Click";
    QString chosen;
    Trap(proc, kModule,
         [&] { chosen = FileSelect().GetFile(Files().PathOnly(lblWavFile->text()), QString()); });
    Trap(proc, kModule, [&] {
        if (chosen.isEmpty())
            chosen = DefaultWavFile();
        lblWavFile->setText(chosen);
    });
    Trap(proc, kModule, [&] {
        // The file just picked stays: ticking the box here does not bring back the stored sound.
        chkMakeNoise->setChecked(true);
        lblWavFile->setText(chosen);
    });
    Trap(proc, kModule, [&] {
        if (!Files().FileExists(lblWavFile->text()))
            lblWavFile->setText(DefaultWavFile());
    });
}

QString frmEvent::FormatStartDate(OleDate date) const
{
    return DateSubs().FormatPattern(date, datePattern_);
}

std::optional<OleDate> frmEvent::ReadStartDate(const QLabel* label) const
{
    static const QRegularExpression form(QStringLiteral("^ *([0-9]{1,2})\\D([0-9]{1,2})\\D([0-9]{4}) *$"));
    const QRegularExpressionMatch m = form.match(label->text());
    if (!m.hasMatch())
        return std::nullopt;
    const bool dayFirst = datePattern_.startsWith(QLatin1Char('D'));
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    const QDate date(year, dayFirst ? second : first, dayFirst ? first : second);
    if (!date.isValid() || !OleDate::IsValidYear(year))
        return std::nullopt;
    return OleDate::FromQDate(date);
}

void frmEvent::StartDate_Click(QLabel* label, const char* procedure)
{
    // The placeholder, or anything else that is no date, opens the dialog on today.
    const std::optional<OleDate> shown = ReadStartDate(label);
    if (!shown)
        AddTrailEntry(RuntimeError(rterr::TypeMismatch), procedure, kModule);
    Trap(procedure, kModule, [&] {
        const OleDate chosen = SharedGetDate().GetDate(QStringLiteral("Enter start date for this event"),
                                                       shown.value_or(OleDate()), this);
        if (!chosen.IsZero())
            label->setText(FormatStartDate(chosen));
    });
}

void frmEvent::txtDesc_Change()
{
    if (trimmingDesc_)
        return;
    qsizetype length = RecordLength(txtDesc->toPlainText());
    if (length > descAllowed_) {
        // Whatever was typed or pasted last lies before the cursor; that is what goes.
        trimmingDesc_ = true;
        QTextCursor cursor = txtDesc->textCursor();
        while (length > descAllowed_ && cursor.position() > 0) {
            cursor.deletePreviousChar();
            length = RecordLength(txtDesc->toPlainText());
        }
        txtDesc->setTextCursor(cursor);
        trimmingDesc_ = false;
    }
    descAllowed_ = std::max<qsizetype>(kDescLimit, length);
}

void frmEvent::txtTime_GotFocus()
{
    // After the box has placed its cursor for the click that gave it the focus.
    QTimer::singleShot(0, txtTime,
                       [this] { Trap("txtTime_GotFocus", kModule, [&] { txtTime->selectAll(); }); });
}

bool frmEvent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtTime && event->type() == QEvent::FocusIn) {
        txtTime_GotFocus();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblDailyStartDate)
            StartDate_Click(lblDailyStartDate, "lblDailyStartDate_Click");
        else if (watched == lblWeeklyStartDate)
            StartDate_Click(lblWeeklyStartDate, "lblWeeklyStartDate_Click");
        else if (watched == lblMonthlyStartDate)
            StartDate_Click(lblMonthlyStartDate, "lblMonthlyStartDate_Click");
    }
    return QDialog::eventFilter(watched, event);
}

void frmEvent::UpdateAlarmAdvice()
{
    if (!chkTimed->isChecked()) {
        lblAlarmAdvice->clear();
        return;
    }
    const std::optional<int> eventMinute = ReadTimeOfDay(txtTime->text());
    if (!eventMinute) {
        lblAlarmAdvice->clear();
        return;
    }
    const double warning = std::fmod(RoundHalfEven(Val(txtMinutesWarning->text())), double(kMinutesPerDay));
    // An alarm before midnight is given the evening before.
    const int alarm = ((*eventMinute - int(warning)) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
    const int hour = alarm / 60;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const QString time = QString::number(hour12) + QLatin1Char(':') +
                         QStringLiteral("%1").arg(alarm % 60, 2, 10, QLatin1Char('0')) +
                         (hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    lblAlarmAdvice->setText(QStringLiteral("(Alarm will sound at ") + time + QLatin1Char(')'));
}

QLabel* frmEvent::StartDateLabel(int type) const
{
    switch (type) {
    case rtEveryXMonths:
        return lblMonthlyStartDate;
    case rtEveryXWeeks:
        return lblWeeklyStartDate;
    case rtEveryXDays:
        return lblDailyStartDate;
    default:
        return nullptr;
    }
}

QLineEdit* frmEvent::PeriodBox(int type) const
{
    switch (type) {
    case rtEveryXMonths:
        return txtMonthlyPeriod;
    case rtEveryXWeeks:
        return txtWeeklyPeriod;
    case rtEveryXDays:
        return txtDailyPeriod;
    default:
        return nullptr;
    }
}

void frmEvent::Refuse(const QString& message)
{
    Prompter::Instance().MsgBox(message, Prompter::Buttons::OK);
}

bool frmEvent::CopyFormToData()
{
    if (!chkMakeNoise->isChecked())
        lblWavFile->clear();

    // The time is checked on every save, ticked alarm or not.
    QString timeText = txtTime->text();
    timeText.replace(QLatin1Char(';'), QLatin1Char(':'));
    timeText = trimBlanks(timeText);
    SetBoxText(txtTime, timeText);
    const qsizetype colon = timeText.indexOf(QLatin1Char(':'));
    const double minutes = Val(timeText.right(2));
    const double hours = Val(timeText.left(2));
    if (timeText.size() != 5 || colon != 2 || minutes < 0 || minutes > 59 || hours < 0 || hours > 23) {
        Refuse(kTimeMessage);
        return false;
    }
    if (txtMinutesWarning->text().isEmpty())
        SetBoxText(txtMinutesWarning, QStringLiteral("0"));
    if (Val(txtMinutesWarning->text()) > 60) {
        Refuse(kMaxWarningMessage);
        return false;
    }

    try {
        return CopyFormFields(timeText);
    } catch (const RuntimeError& e) {
        // A text that is no time or no number; anything else (a number too large for its field
        // among them) gets the general message.
        if (e.Number() == rterr::TypeMismatch || e.Number() == rterr::InvalidCall) {
            if (chkTimed->isChecked())
                Refuse(QStringLiteral("Time field ") + timeText +
                       QStringLiteral(" is not valid, please correct"));
            else
                Refuse(e.Description());
        } else {
            Refuse(kGeneralMessage);
        }
    } catch (const std::exception&) {
        Refuse(kGeneralMessage);
    }
    return false;
}

bool frmEvent::CopyFormFields(const QString& timeText)
{
    clsEvent& e = *EventData;
    cSHAREDSettings& settings = context_.settings();

    e.setDesc(DescForRecord(txtDesc->toPlainText()));
    if (trimBlanks(txtMinutesWarning->text()).isEmpty())
        SetBoxText(txtMinutesWarning, QStringLiteral("0"));
    if (trimBlanks(txtDaysWarning->text()).isEmpty())
        SetBoxText(txtDaysWarning, QStringLiteral("0"));

    if (!chkShared->isChecked()) {
        e.SharedEvent = false;
        e.ShareNames.clear();
        e.ShareWithSpecific = false;
    } else if (!chkSpecificShare->isChecked()) {
        e.SharedEvent = true;
        e.ShareNames.clear();
        e.ShareWithSpecific = false;
    } else {
        e.SharedEvent = true;
        e.ShareWithSpecific = true;
        // Without a network there is no user list to choose from; the names chosen earlier stay.
        if (usersOffered_) {
            QString names;
            for (int i = 0; i < lstUsers->count(); ++i)
                if (lstUsers->item(i)->isSelected())
                    names += lstUsers->item(i)->text() + QStringLiteral("\r\n");
            e.ShareNames = names;
        }
    }

    if (chkEmailTo->isChecked()) {
        e.Email = txtEmailAlert->text();
        if (!e.Email.isEmpty())
            settings.sSet(QStringLiteral("DefaultEmail"), Value(e.Email));
    } else {
        e.Email.clear();
    }

    e.setOwner(CStr(settings.sGet(QStringLiteral("Owner"), QStringLiteral("Not Set"))));

    if (chkTimed->isChecked()) {
        const std::optional<int> eventMinute = ReadTimeOfDay(timeText);
        if (!eventMinute)
            throw RuntimeError(rterr::TypeMismatch);
        const int16_t warning = ToInteger(txtMinutesWarning->text());
        e.setDueTime(OleDate::TimeSerial(0, *eventMinute, 0));
        e.setMinutesWarning(warning);
        // The alarm is looked for on the event's day only, so one that falls on another day would
        // never sound.
        const int alarmMinute = *eventMinute - warning;
        if (alarmMinute < 0 || alarmMinute >= kMinutesPerDay) {
            Refuse(kAlarmDayMessage);
            return false;
        }
        e.setAlarmTime(OleDate::TimeSerial(0, alarmMinute, 0));
        e.setAlarmSet(true);
    } else {
        e.setAlarmSet(false);
    }

    if (!chkMakeNoise->isChecked()) {
        e.PlayWav = false;
        e.WavFile.clear();
    } else {
        if (!Files().FileExists(lblWavFile->text()))
            lblWavFile->setText(DefaultWavFile());
        e.WavFile = lblWavFile->text();
        e.PlayWav = true;
    }

    e.setRecurring(optRepeat->isChecked());

    if (chkRunFile->isChecked()) {
        if (trimBlanks(lblExecFile->text()).isEmpty()) {
            Refuse(kRunFileMessage);
            return false;
        }
        e.ExecFile = true;
        e.Filename = lblExecFile->text();
    } else {
        e.ExecFile = false;
    }

    e.setRecurrenceType(currentType_);
    e.setDaysWarning(ToInteger(txtDaysWarning->text()));
    e.setStartDate(Clock::Today());
    e.setLayer(int16_t(cmbLayers->currentIndex()));

    switch (currentType_) {
    case rtDayOfWeek: {
        int16_t bits = 0;
        for (int day = 1; day <= 7; ++day)
            if (chkDay[day]->isChecked())
                bits = int16_t(bits | (1 << day));
        if (bits == 0) {
            Refuse(kNoWeekdayMessage);
            return false;
        }
        e.setWeekDays(bits);
        break;
    }
    case rtMonthly: {
        if (!IsNumeric(txtDayOfMonth->text())) {
            Refuse(kDayOfMonthMessage);
            return false;
        }
        const int16_t day = ToInteger(txtDayOfMonth->text());
        if (day < 1 || day > 31) {
            Refuse(kDayRangeMessage);
            return false;
        }
        e.setDayOfMonth(day);
        e.setMonthNumber(int16_t(lstMonthNames->currentIndex() + 1));
        break;
    }
    case rtEveryXMonths:
    case rtEveryXWeeks:
    case rtEveryXDays: {
        const std::optional<OleDate> start = ReadStartDate(StartDateLabel(currentType_));
        if (!start) {
            Refuse(kStartDateMessage);
            return false;
        }
        const QString repeat = PeriodBox(currentType_)->text();
        if (!IsNumeric(repeat)) {
            Refuse(kRepeatMessage);
            return false;
        }
        const int16_t period = ToInteger(repeat);
        if (period < 1) {
            Refuse(kPeriodRangeMessage);
            return false;
        }
        e.setStartDate(*start);
        e.setPeriod(period);
        break;
    }
    case rtDayXOfMonth:
        e.setDaynumber(int16_t(lstDayNumber->currentIndex() + 1));
        e.setDayOfWeek(int16_t(lstDayName->currentIndex() + 1));
        e.setMonthNumber(int16_t(lstMonths->currentIndex()));
        break;
    default:
        break;
    }
    return true;
}

void frmEvent::SelectShareUsers(const QString& names)
{
    ClearShareUsers();
    const QStringList ids = names.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lstUsers->count(); ++i)
        if (ids.contains(lstUsers->item(i)->text(), Qt::CaseSensitive))
            lstUsers->item(i)->setSelected(true);
}

void frmEvent::ClearShareUsers()
{
    for (int i = 0; i < lstUsers->count(); ++i)
        lstUsers->item(i)->setSelected(false);
}

void frmEvent::CopyDataToForm()
{
    constexpr const char* proc = "CopyDataToForm";
    if (!EventData)
        return;
    clsEvent& e = *EventData;

    Trap(proc, kModule, [&] {
        descAllowed_ = std::max<qsizetype>(kDescLimit, e.Desc().size());
        txtDesc->setPlainText(DescForDisplay(e.Desc()));
    });
    Trap(proc, kModule, [&] {
        if (!trimBlanks(e.Email).isEmpty()) {
            chkEmailTo->setChecked(true);
            SetBoxText(txtEmailAlert, e.Email);
        } else {
            chkEmailTo->setChecked(false);
            txtEmailAlert->clear();
        }
    });
    Trap(proc, kModule, [&] {
        if (e.ShareWithSpecific) {
            SelectShareUsers(e.ShareNames);
            chkSpecificShare->setChecked(true);
        } else {
            ClearShareUsers();
            chkSpecificShare->setChecked(false);
        }
    });
    Trap(proc, kModule, [&] {
        if (e.AlarmSet()) {
            chkTimed->setChecked(true);
            const int minute = e.DueTime().MinuteOfDay();
            SetBoxText(txtTime, QStringLiteral("%1:%2")
                                    .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                    .arg(minute % 60, 2, 10, QLatin1Char('0')));
            SetBoxText(txtMinutesWarning, QString::number(e.MinutesWarning()));
        }
    });
    Trap(proc, kModule, [&] {
        if (e.ExecFile) {
            chkRunFile->setChecked(true);
            lblExecFile->setText(e.Filename);
        } else {
            chkRunFile->setChecked(false);
            lblExecFile->clear();
        }
    });
    Trap(proc, kModule, [&] { (e.Recurring() ? optRepeat : optShowOnce)->setChecked(true); });
    Trap(proc, kModule, [&] {
        if (e.PlayWav) {
            chkMakeNoise->setChecked(true);
            lblWavFile->setText(e.WavFile);
        } else {
            chkMakeNoise->setChecked(false);
            lblWavFile->clear();
        }
    });
    Trap(proc, kModule, [&] {
        if (e.SharedEvent) {
            chkShared->setChecked(true);
        } else if (e.Layer() == clsLayers::SharedLayer) {
            // The category "Shared" has always meant a shared event; it becomes one explicitly.
            e.setLayer(1);
            chkShared->setChecked(true);
        } else {
            chkShared->setChecked(false);
        }
        SetupShareItems();
    });
    Trap(proc, kModule, [&] { SelectPosition(cmbLayers, e.Layer()); });
    Trap(proc, kModule, [&] { TabStrip1->setSelectedTab(int(e.RecurrenceType()) + 1); });
    Trap(proc, kModule, [&] { SetBoxText(txtDaysWarning, QString::number(e.DaysWarning())); });
    Trap(proc, kModule, [&] {
        switch (currentType_) {
        case rtDayOfWeek:
            for (int day = 1; day <= 7; ++day)
                if (e.WeekDays() & (1 << day))
                    chkDay[day]->setChecked(true);
            break;
        case rtMonthly:
            SetBoxText(txtDayOfMonth, QString::number(e.DayOfMonth()));
            SelectPosition(lstMonthNames, e.MonthNumber() - 1);
            break;
        case rtEveryXMonths:
        case rtEveryXWeeks:
        case rtEveryXDays: {
            const QString start = FormatStartDate(e.StartDate());
            for (QLabel* label : {lblMonthlyStartDate, lblWeeklyStartDate, lblDailyStartDate})
                label->setText(start);
            for (QLineEdit* box : {txtMonthlyPeriod, txtWeeklyPeriod, txtDailyPeriod})
                SetBoxText(box, QString::number(e.Period()));
            break;
        }
        case rtDayXOfMonth:
            SelectPosition(lstDayNumber, e.Daynumber() - 1);
            SelectPosition(lstDayName, e.DayOfWeek() - 1);
            SelectPosition(lstMonths, e.MonthNumber());
            break;
        default:
            break;
        }
    });
}

void frmEvent::ConvertToPickShareMode()
{
    Load();
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{FrameShared, chkShared, cmdAbort, cmdSave})
        w->show();
    chkSpecificShare->hide();
    lstUsers->hide();
    // The form exists to choose with whom the event is shared, so the choice the event already
    // has is offered at once rather than after unticking and ticking "Shared Event" again.
    SetupShareItems();

    FrameShared->move(FrameShared->x(), py(50));
    const int buttonsTop = FrameShared->y() + FrameShared->height() + py(50);
    cmdAbort->move(cmdAbort->x(), buttonsTop);
    cmdSave->move(cmdSave->x(), buttonsTop);
    // The height the window had outside its frame and caption.
    setFixedSize(width(), FrameShared->height() + cmdAbort->height() + py(200));
}

void frmEvent::cmdSave_Click()
{
    bool checked = false;
    try {
        checked = CopyFormToData();
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "cmdSave_Click", kModule);
    }
    if (!checked)
        return;
    if (StoreOnSave && !StoreOnSave())
        return;
    SaveData = true;
    done(QDialog::Accepted);
    QCoreApplication::processEvents();
}

void frmEvent::cmdAbort_Click()
{
    Trap("cmdAbort_Click", kModule, [&] {
        SaveData = false;
        done(QDialog::Rejected);
    });
    QCoreApplication::processEvents();
}

void frmEvent::reject()
{
    SaveData = false;
    QDialog::reject();
}

void frmEvent::closeEvent(QCloseEvent* event)
{
    SaveData = false;
    QDialog::closeEvent(event);
}

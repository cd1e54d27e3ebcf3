#include "fSHAREDGetDate.h"

#include "foundation/Trap.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "platform/RunModal.h"
#include "platform/Twips.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* kModule = "dlgGetDate";

constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;

QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

QString zeroPadded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The character a key types as the form's key handlers see it: Enter 13, Esc 27, Backspace 8,
// Ctrl combinations as control characters; 0 for keys that type nothing (Tab, Delete, arrows,
// function keys), which the fields handle as usual.
int keyAsciiOf(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Escape:
        return kEscape;
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    const QString text = e->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

bool isDigitKey(int keyAscii)
{
    return keyAscii >= '0' && keyAscii <= '9';
}

// A field's number when it holds one to four digits and nothing else.
bool fieldNumber(const QString& text, int& number)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    number = text.toInt();
    return true;
}
} // namespace

fSHAREDGetDate::fSHAREDGetDate(QWidget* parent) : fSHAREDGetDate(DateSubs(), parent) {}

fSHAREDGetDate::~fSHAREDGetDate()
{
    // A form destroyed while shown loses the focus on the way out; by then only the QDialog part
    // is left, so the focus handler must not run.
    disconnect(qApp, nullptr, this, nullptr);
}

fSHAREDGetDate::fSHAREDGetDate(const cSharedDateSubs& dateSubs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dateSubs_(dateSubs)
{
    setObjectName(QStringLiteral("fSHAREDGetDate"));
    setWindowTitle(QStringLiteral("Enter the date"));

    // The form was laid out in twips.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    lblFormatString = new QLabel(QStringLiteral("Day/Month/Year:"), this);
    lblFormatString->setObjectName(QStringLiteral("lblFormatString"));
    lblFormatString->setTextFormat(Qt::PlainText);
    lblFormatString->setMinimumWidth(px(1290));

    const int shortWidth = std::max(px(420), fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12);
    const int yearWidth = std::max(px(735), fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    for (int i = 0; i < 2; ++i) {
        txtfield[i] = new QLineEdit(this);
        txtfield[i]->setObjectName(arrayName("txtfield", i));
        txtfield[i]->setMaxLength(2);
        txtfield[i]->setFixedWidth(shortWidth);
        txtfield[i]->installEventFilter(this);
        lblSlash[i] = new QLabel(QStringLiteral("/"), this);
        lblSlash[i]->setObjectName(arrayName("lblSlash", i));
        lblSlash[i]->setTextFormat(Qt::PlainText);
        lblSlash[i]->setAlignment(Qt::AlignCenter);
        lblSlash[i]->setMinimumWidth(px(135));
    }
    txtYear = new QLineEdit(this);
    txtYear->setObjectName(QStringLiteral("txtYear"));
    txtYear->setMaxLength(4);
    txtYear->setFixedWidth(yearWidth);
    txtYear->installEventFilter(this);

    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setTextFormat(Qt::PlainText);
    lblDate->hide();

    cmdAbort = new QPushButton(QStringLiteral("Cancel"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAccept = new QPushButton(QStringLiteral("OK"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    for (QPushButton* button : {cmdAbort, cmdAccept}) {
        button->setMinimumSize(px(1215), px(390));
        button->installEventFilter(this);
    }

    auto* fields = new QHBoxLayout;
    fields->setSpacing(px(45));
    fields->addSpacing(px(525 - 315));
    fields->addWidget(lblFormatString);
    fields->addStretch(1);
    fields->addWidget(txtfield[0]);
    fields->addWidget(lblSlash[0]);
    fields->addWidget(txtfield[1]);
    fields->addWidget(lblSlash[1]);
    fields->addWidget(txtYear);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAbort);
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(px(315), px(240), px(315), px(90));
    main->addLayout(fields);
    main->addStretch(1);
    main->addLayout(buttons);

    // The product's tab order: year, OK, Cancel, then the two short fields. The key handlers,
    // not the tab order, move the focus while the user types a date.
    setTabOrder(txtYear, cmdAccept);
    setTabOrder(cmdAccept, cmdAbort);
    setTabOrder(cmdAbort, txtfield[0]);
    setTabOrder(txtfield[0], txtfield[1]);

    setFixedSize(sizeHint().expandedTo(QSize(px(4680), px(1452))));

    connect(cmdAccept, &QPushButton::clicked, this, &fSHAREDGetDate::cmdAccept_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &fSHAREDGetDate::cmdAbort_Click);
    connect(qApp, &QApplication::focusChanged, this, &fSHAREDGetDate::focusChanged);
}

OleDate fSHAREDGetDate::GetDate(const QString& OptionalTitle, OleDate vDefaultDate)
{
    OleDate result;
    Trap("GetDate", kModule, [&] {
        setWindowTitle(OptionalTitle);
        setDefaultDate(vDefaultDate);
    });
    SetupForm();
    DateOk = true;
    Trap("GetDate", kModule, [&] { RunModal(*this); });
    if (Cancelled) {
        DateOk = false;
        return OleDate();
    }
    Trap("GetDate", kModule, [&] { result = ChosenDate(); });
    return result;
}

OleDate fSHAREDGetDate::GetDateInCurrentMonth(const QString& vWindowTitle, OleDate vDefaultDate)
{
    setWindowTitle(vWindowTitle);
    setDefaultDate(vDefaultDate);
    SetupForm();
    // Without a default, the date shown at opening (now) is the limit.
    const OleDate limit = DefaultDate().IsZero() ? ChosenDate() : DefaultDate();
    DateOk = true;
    for (;;) {
        RunModal(*this);
        if (Cancelled) {
            DateOk = false;
            return OleDate();
        }
        const OleDate d = ChosenDate();
        if (d.Year() == limit.Year() && d.Month() == limit.Month() && d.Day() <= limit.Day())
            return d;
        Prompter::Instance().MsgBox(QStringLiteral("The date must be in the current month (up to ") +
                                    dateSubs_.FormatPattern(limit, QStringLiteral("DD-MMM-YYYY")) +
                                    QLatin1Char(')'));
    }
}

void fSHAREDGetDate::SetupForm()
{
    Trap("SetupForm", kModule, [&] {
        const QString separator = dateSubs_.DateSeparator();
        lblSlash[0]->setText(separator);
        lblSlash[1]->setText(separator);
    });
    Trap("SetupForm", kModule, [&] {
        // Year-first formats, and any locale that does not put the day first, get month first.
        if (dateSubs_.SysDateMonthField() > dateSubs_.SysDateDayField()) {
            FormatString = QStringLiteral("DD/MM");
            MonthField = 1;
            DayField = 0;
        } else {
            FormatString = QStringLiteral("MM/DD");
            MonthField = 0;
            DayField = 1;
        }
    });
    Trap("SetupForm", kModule, [&] {
        Log().LogEvent(QStringLiteral("Using format: ") + FormatString + QStringLiteral(", Monthfield: ") +
                       QString::number(MonthField) + QStringLiteral(", Dayfield: ") +
                       QString::number(DayField));
    });
    DisplayDefaultDate();
    QCoreApplication::processEvents();
    lblFormatString->setText(FormatString);
}

void fSHAREDGetDate::DisplayDefaultDate()
{
    Trap("DisplayDefaultDate", kModule, [&] {
        setChosenDate(DefaultDate().IsZero() ? Clock::NowDate() : DefaultDate());
        const QDate d = ChosenDate().ToQDate();
        txtfield[DayField]->setText(zeroPadded(d.day(), 2));
        txtfield[MonthField]->setText(zeroPadded(d.month(), 2));
        txtYear->setText(zeroPadded(d.year(), 4));
    });
}

bool fSHAREDGetDate::DateApproved()
{
    bool approved = false;
    Trap("DateApproved", kModule, [&] {
        lblDate->setText(txtfield[0]->text() + lblSlash[0]->text() + txtfield[1]->text() +
                         lblSlash[1]->text() + txtYear->text());
        int year = 0;
        int month = 0;
        int day = 0;
        bool valid = fieldNumber(txtYear->text(), year) && fieldNumber(txtfield[MonthField]->text(), month) &&
                     fieldNumber(txtfield[DayField]->text(), day);
        // A short year takes its century from the two-digit-year window.
        if (valid && year < 100)
            year += year < 30 ? 2000 : 1900;
        valid = valid && OleDate::IsValidYear(year) && month >= 1 && month <= 12 && day >= 1 &&
                day <= QDate(year, month, 1).daysInMonth();
        if (!valid) {
            Prompter::Instance().MsgBox(QStringLiteral("Invalid Date"));
            lblDate->clear();
            txtfield[0]->setFocus();
            return;
        }
        setChosenDate(OleDate::DateSerial(year, month, day));
        approved = true;
    });
    return approved;
}

void fSHAREDGetDate::hideForm()
{
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
    QCoreApplication::processEvents();
}

void fSHAREDGetDate::reject()
{
    Cancelled = true;
    QDialog::reject();
}

void fSHAREDGetDate::cmdAccept_Click()
{
    if (DateApproved())
        hideForm();
}

void fSHAREDGetDate::cmdAbort_Click()
{
    Cancelled = true;
    hideForm();
}

void fSHAREDGetDate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void fSHAREDGetDate::Form_Activate()
{
    txtfield[0]->setFocus();
}

void fSHAREDGetDate::Form_KeyPress(int& KeyAscii)
{
    Trap("Form_KeyPress", kModule, [&] {
        if (KeyAscii == kEscape) {
            Cancelled = true;
            KeyAscii = 0;
            hideForm();
            return;
        }
        if (KeyAscii != kEnter)
            return;
        const QString year = txtYear->text();
        if (txtfield[0]->text().isEmpty()) {
            txtfield[0]->setFocus();
        } else if (txtfield[1]->text().isEmpty()) {
            txtfield[1]->setFocus();
        } else if (year.isEmpty()) {
            txtYear->setFocus();
        } else if (year.size() < 4) {
            // Two digits are expanded here, so the user sees the century before accepting.
            if (year.size() == 2) {
                const int shortYear = int(Val(year));
                txtYear->setText(QString::number(shortYear + (shortYear >= 90 ? 1900 : 2000)));
            } else {
                Prompter::Instance().MsgBox(QStringLiteral(
                    "Year must be 2 or 4 digits. If you enter 2 digits I will guess at the century."));
            }
            txtYear->setFocus();
        } else if (DateApproved()) {
            KeyAscii = 0;
            hideForm();
        }
    });
}

void fSHAREDGetDate::Form_KeyUp(int KeyCode)
{
    Trap("Form_KeyUp", kModule, [&] {
        if (KeyCode == Qt::Key_F10) {
            if (DateApproved())
                hideForm();
        } else if (KeyCode == Qt::Key_F9) {
            Cancelled = true;
            hideForm();
        }
    });
}

void fSHAREDGetDate::txtField_GotFocus(int Index)
{
    Trap("txtField_GotFocus", kModule, [&] { txtfield[Index]->selectAll(); });
}

void fSHAREDGetDate::txtField_KeyPress(int Index, int& KeyAscii)
{
    Trap("txtField_KeyPress", kModule, [&] {
        switch (KeyAscii) {
        case kBackspace:
            // Backspace in the empty second field goes back into the first without deleting.
            if (Index == 1 && txtfield[1]->text().isEmpty()) {
                txtfield[0]->setFocus();
                txtfield[0]->setCursorPosition(int(txtfield[0]->text().size()));
                KeyAscii = 0;
            }
            break;
        case '-':
        case '.':
        case '/':
            KeyAscii = 0;
            if (Index == 0)
                txtfield[1]->setFocus();
            else
                txtYear->setFocus();
            break;
        default:
            if (!isDigitKey(KeyAscii))
                KeyAscii = 0;
            break;
        }
    });
}

void fSHAREDGetDate::txtField_LostFocus(int Index)
{
    Trap("txtField_LostFocus", kModule, [&] {
        QLineEdit* field = txtfield[Index];
        if (field->text().size() == 1)
            field->setText(QLatin1Char('0') + field->text());
        // A month above 12 cannot be left; accepting from inside it says "Invalid Date".
        if (!Cancelled && Index == MonthField && Val(field->text()) > 12)
            field->setFocus();
    });
}

void fSHAREDGetDate::txtYear_GotFocus()
{
    Trap("txtYear_GotFocus", kModule, [&] { txtYear->selectAll(); });
}

void fSHAREDGetDate::txtYear_KeyPress(int& KeyAscii)
{
    Trap("txtYear_KeyPress", kModule, [&] {
        if (KeyAscii == kBackspace && txtYear->text().isEmpty()) {
            txtfield[1]->setFocus();
            txtfield[1]->setCursorPosition(int(txtfield[1]->text().size()));
            KeyAscii = 0;
        } else if (KeyAscii != kBackspace && !isDigitKey(KeyAscii)) {
            KeyAscii = 0;
        }
    });
}

int fSHAREDGetDate::fieldIndex(const QObject* object) const
{
    if (object == nullptr)
        return -1;
    if (object == txtfield[0])
        return 0;
    if (object == txtfield[1])
        return 1;
    if (object == txtYear)
        return 2;
    return -1;
}

void fSHAREDGetDate::focusChanged(QWidget* old, QWidget* now)
{
    // Only moves inside the form count: a message box or another window taking the focus for a
    // while is not the user leaving a field.
    const int oldIndex = fieldIndex(old);
    if ((oldIndex == 0 || oldIndex == 1) && now != nullptr && isAncestorOf(now))
        txtField_LostFocus(oldIndex);
    // The lost-focus rule may have pulled the focus back already.
    if (now == nullptr || QApplication::focusWidget() != now)
        return;
    const int newIndex = fieldIndex(now);
    if (newIndex == 0 || newIndex == 1)
        txtField_GotFocus(newIndex);
    else if (newIndex == 2)
        txtYear_GotFocus();
}

bool fSHAREDGetDate::eventFilter(QObject* watched, QEvent* event)
{
    // The form sees every key before its controls do.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int keyAscii = keyAsciiOf(key);
        if (keyAscii == 0)
            return QDialog::eventFilter(watched, event);
        const int index = fieldIndex(watched);
        // On a button, Enter and Space press that button as usual.
        if (index < 0 && keyAscii != kEscape)
            return QDialog::eventFilter(watched, event);
        Form_KeyPress(keyAscii);
        if (keyAscii != 0 && (index == 0 || index == 1))
            txtField_KeyPress(index, keyAscii);
        else if (keyAscii != 0 && index == 2)
            txtYear_KeyPress(keyAscii);
        return keyAscii == 0 || QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_F9 || key->key() == Qt::Key_F10)) {
            Form_KeyUp(key->key());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

/*
 * A modal dialog that takes one date typed as two two-digit fields and a year, with the day and
 * month in the order given by DateOrder and the separator taken from cSharedDateSubs. The form's
 * event filter catches key presses on the fields and buttons and turns them into character codes.
 * It passes each code to Form_KeyPress first, then to the field's own handler, and both ask
 * DateEntryRules where the focus goes next. Application-wide focus changes drive selecting a
 * field's text, padding a short field on leaving it and holding the focus there. GetDate and
 * GetDateInCurrentMonth set the title and default, call SetupForm, run the modal loop and read the
 * date DateApproved stored, unless Cancelled was set.
 */
#include "fSHAREDGetDate.h"

#include "foundation/Trap.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "platform/RunModal.h"
#include "platform/Twips.h"
#include "runtime/Clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* kModule = "dlgGetDate";

// The key codes come from DateEntryRules, so the form and the rules compare against the same
// values.
constexpr int kEnter = DateEntryRules::kEnter;
constexpr int kEscape = DateEntryRules::kEscape;
constexpr int kBackspace = DateEntryRules::kBackspace;

// Gives control-array object names such as "txtfield(1)".
QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

// For example, zeroPadded(7, 2) gives "07". A value wider than `width` is not cut.
QString zeroPadded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The character a key types as the form's key handlers see it: Enter 13, Esc 27, Backspace 8,
// Ctrl combinations as control characters; 0 for keys that type nothing (Tab, Delete, arrows,
// function keys), which the fields handle as usual.
int keyAsciiOf(const QKeyEvent* e)
{
    // Enter, Esc and Backspace map to fixed codes before text() is looked at. Tab, Backtab and
    // Delete give 0 explicitly, so the filter leaves them to the widgets.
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
    // Any other key gives the code of its first typed character, so a digit 5 gives 53. A key that
    // types nothing gives 0.
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

} // namespace

// Month-first order, and whatever DateSubs() returns as the separator source, held by reference
// for the form's life.
fSHAREDGetDate::fSHAREDGetDate(QWidget* parent) : fSHAREDGetDate(DateSubs(), DateOrder::MonthFirst, parent) {}

fSHAREDGetDate::~fSHAREDGetDate()
{
    // A form destroyed while shown loses the focus on the way out; by then only the QDialog part
    // is left, so the focus handler must not run.
    disconnect(qApp, nullptr, this, nullptr);
}

// CustomizeWindowHint together with only the title and close-button hints leaves the title bar
// without minimize or maximize buttons.
fSHAREDGetDate::fSHAREDGetDate(const cSharedDateSubs& dateSubs, DateOrder order, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dateSubs_(dateSubs), order_(order)
{
    setObjectName(QStringLiteral("fSHAREDGetDate"));
    setWindowTitle(QStringLiteral("Enter the date"));

    // The form was laid out in twips.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    lblFormatString = new QLabel(QStringLiteral("Day/Month/Year:"), this);
    lblFormatString->setObjectName(QStringLiteral("lblFormatString"));
    lblFormatString->setTextFormat(Qt::PlainText);
    lblFormatString->setMinimumWidth(px(1290));

    // Each short field is at least 420 twips wide, or wider if the font needs more for "00" plus
    // 12 pixels. The year field does the same with 735 twips and "0000".
    const int shortWidth = std::max(px(420), fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12);
    const int yearWidth = std::max(px(735), fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    for (int i = 0; i < 2; ++i) {
        txtfield[i] = new QLineEdit(this);
        txtfield[i]->setObjectName(arrayName("txtfield", i));
        txtfield[i]->setMaxLength(2);
        txtfield[i]->setFixedWidth(shortWidth);
        // The filter lets the form see each key before the line edit does.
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
    // Stays hidden, but DateApproved still writes the assembled text into it.
    lblDate->hide();

    cmdAbort = new QPushButton(QStringLiteral("Cancel"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAccept = new QPushButton(QStringLiteral("OK"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    for (QPushButton* button : {cmdAbort, cmdAccept}) {
        button->setMinimumSize(px(1215), px(390));
        // Filtering the buttons too lets Esc cancel, and F9 and F10 work, while a button has the
        // focus.
        button->installEventFilter(this);
    }

    auto* fields = new QHBoxLayout;
    fields->setSpacing(px(45));
    // The outer margin already gives 315 twips, so this puts the label 525 twips from the form's
    // edge.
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

    // The size is the layout's hint grown to at least 4680 by 1452 twips, and it is fixed, so the
    // user cannot resize the form.
    setFixedSize(sizeHint().expandedTo(QSize(px(4680), px(1452))));

    connect(cmdAccept, &QPushButton::clicked, this, &fSHAREDGetDate::cmdAccept_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &fSHAREDGetDate::cmdAbort_Click);
    // Focus is followed application-wide rather than per field; the destructor undoes this
    // connection.
    connect(qApp, &QApplication::focusChanged, this, &fSHAREDGetDate::focusChanged);
}

// DateOk is set before the dialog runs and cleared only on a cancel. Callers can tell a cancel
// from an accepted date by Cancelled, since a cancel returns an empty OleDate.
OleDate fSHAREDGetDate::GetDate(const QString& OptionalTitle, OleDate vDefaultDate)
{
    OleDate result;
    Trap("GetDate", kModule, [&] {
        setWindowTitle(OptionalTitle);
        setDefaultDate(vDefaultDate);
    });
    // Called outside Trap because SetupForm traps each of its own steps.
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

// Unlike GetDate, none of the steps here are wrapped in Trap. Each rerun keeps the fields as the
// user left them, because SetupForm is not called again.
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
        // The year and month must match the limit and the day must not be later. For example, with
        // a limit on the 15th, days 1 to 15 of that month pass, and the 16th brings the message
        // and another round.
        if (d.Year() == limit.Year() && d.Month() == limit.Month() && d.Day() <= limit.Day())
            return d;
        Prompter::Instance().MsgBox(QStringLiteral("The date must be in the current month (up to ") +
                                    dateSubs_.FormatPattern(limit, QStringLiteral("DD-MMM-YYYY")) +
                                    QLatin1Char(')'));
    }
}

void fSHAREDGetDate::SetupForm()
{
    // The separator labels are refreshed each time the form is set up.
    Trap("SetupForm", kModule, [&] {
        const QString separator = dateSubs_.DateSeparator();
        lblSlash[0]->setText(separator);
        lblSlash[1]->setText(separator);
    });
    // The rules are rebuilt from order_ and decide which field index holds the day and which the
    // month.
    Trap("SetupForm", kModule, [&] { rules_ = DateEntryRules(order_); });
    Trap("SetupForm", kModule, [&] {
        Log().LogEvent(QStringLiteral("Using format: ") + rules_.FormatString() +
                       QStringLiteral(", Monthfield: ") + QString::number(rules_.MonthField()) +
                       QStringLiteral(", Dayfield: ") + QString::number(rules_.DayField()));
    });
    DisplayDefaultDate();
    // Lets the new field texts paint before the format label changes.
    QCoreApplication::processEvents();
    lblFormatString->setText(rules_.FormatString());
}

void fSHAREDGetDate::DisplayDefaultDate()
{
    Trap("DisplayDefaultDate", kModule, [&] {
        // The date stored here is what GetDateInCurrentMonth reads as its limit; accepting a date
        // later overwrites it. The padding turns a day of 5 into "05".
        setChosenDate(DefaultDate().IsZero() ? Clock::NowDate() : DefaultDate());
        const QDate d = ChosenDate().ToQDate();
        txtfield[rules_.DayField()]->setText(zeroPadded(d.day(), 2));
        txtfield[rules_.MonthField()]->setText(zeroPadded(d.month(), 2));
        txtYear->setText(zeroPadded(d.year(), 4));
    });
}

bool fSHAREDGetDate::DateApproved()
{
    bool approved = false;
    Trap("DateApproved", kModule, [&] {
        // The text as typed, separators included, is recorded before parsing and cleared again if
        // parsing fails.
        lblDate->setText(txtfield[0]->text() + lblSlash[0]->text() + txtfield[1]->text() +
                         lblSlash[1]->text() + txtYear->text());
        const std::optional<OleDate> date =
            rules_.Parse(txtfield[0]->text(), txtfield[1]->text(), txtYear->text());
        // On failure approved stays false, so the caller keeps the form open with the focus on the
        // first field.
        if (!date) {
            Prompter::Instance().MsgBox(QStringLiteral("Invalid Date"));
            lblDate->clear();
            txtfield[0]->setFocus();
            return;
        }
        setChosenDate(*date);
        approved = true;
    });
    return approved;
}

void fSHAREDGetDate::hideForm()
{
    // The modal result follows Cancelled, but callers read Cancelled itself, not the result code.
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
    QCoreApplication::processEvents();
}

// The close box and QDialog's own Esc handling end here; setting Cancelled makes GetDate return an
// empty date.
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
    // The first field gets the focus every time the form is shown, including each rerun in
    // GetDateInCurrentMonth.
    Form_Activate();
}

void fSHAREDGetDate::Form_Activate()
{
    txtfield[0]->setFocus();
}

// KeyAscii is passed by reference, and setting it to 0 swallows the key so the field handlers and
// the line edit never see it. Only Esc and an accepted Enter zero it. The other Enter steps move
// the focus and let the key go on.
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
        QString year = txtYear->text();
        // OnEnter may rewrite `year`, for example by expanding two digits. The ExpandedYear step
        // writes that back into the year field.
        switch (DateEntryRules::OnEnter(txtfield[0]->text(), txtfield[1]->text(), year)) {
        case DateEntryRules::EnterStep::FirstField:
            return txtfield[0]->setFocus();
        case DateEntryRules::EnterStep::SecondField:
            return txtfield[1]->setFocus();
        case DateEntryRules::EnterStep::Year:
            return txtYear->setFocus();
        case DateEntryRules::EnterStep::ExpandedYear:
            txtYear->setText(year);
            return txtYear->setFocus();
        case DateEntryRules::EnterStep::YearLengthWrong:
            Prompter::Instance().MsgBox(QStringLiteral(
                "Year must be 2 or 4 digits. If you enter 2 digits I will guess at the century."));
            return txtYear->setFocus();
        case DateEntryRules::EnterStep::Accept:
            if (DateApproved()) {
                KeyAscii = 0;
                hideForm();
            }
            return;
        }
    });
}

// Reached on the release of the key: F10 accepts like OK and F9 cancels like Cancel.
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
    // Selecting everything lets the next digits replace the field's text.
    Trap("txtField_GotFocus", kModule, [&] { txtfield[Index]->selectAll(); });
}

void fSHAREDGetDate::txtField_KeyPress(int Index, int& KeyAscii)
{
    Trap("txtField_KeyPress", kModule, [&] {
        // Previous always lands at the end of the first field. Next goes from the first field to
        // the second, and from the second to the year.
        switch (DateEntryRules::FieldKey(Index, txtfield[Index]->text(), KeyAscii)) {
        case DateEntryRules::Move::Previous:
            txtfield[0]->setFocus();
            txtfield[0]->setCursorPosition(int(txtfield[0]->text().size()));
            break;
        case DateEntryRules::Move::Next:
            if (Index == 0)
                txtfield[1]->setFocus();
            else
                txtYear->setFocus();
            break;
        case DateEntryRules::Move::Stay:
            break;
        }
    });
}

void fSHAREDGetDate::txtField_LostFocus(int Index)
{
    Trap("txtField_LostFocus", kModule, [&] {
        QLineEdit* field = txtfield[Index];
        // The text is set only when padding changed it.
        const QString padded = DateEntryRules::PaddedOnLeaving(field->text());
        if (padded != field->text())
            field->setText(padded);
        // A month above 12 cannot be left; accepting from inside it says "Invalid Date".
        if (!Cancelled && rules_.HoldsFocus(Index, field->text()))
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
        // Only Previous matters in the year field; it moves to the end of the second short field.
        if (DateEntryRules::YearKey(txtYear->text(), KeyAscii) == DateEntryRules::Move::Previous) {
            txtfield[1]->setFocus();
            txtfield[1]->setCursorPosition(int(txtfield[1]->text().size()));
        }
    });
}

// Gives 0 or 1 for the short fields, 2 for the year and -1 for anything else, including the
// buttons and null.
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
        // The form's handler runs first; if it zeroes the code, the field handler is skipped.
        Form_KeyPress(keyAscii);
        if (keyAscii != 0 && (index == 0 || index == 1))
            txtField_KeyPress(index, keyAscii);
        else if (keyAscii != 0 && index == 2)
            txtYear_KeyPress(keyAscii);
        // Returning true swallows the key; a code still nonzero goes on to the widget, so a digit
        // gets typed.
        return keyAscii == 0 || QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the first release of F9 or F10 counts, not auto-repeats, and the release is
        // swallowed.
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_F9 || key->key() == Qt::Key_F10)) {
            Form_KeyUp(key->key());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

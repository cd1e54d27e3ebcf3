/*
 * The add/edit event dialog. It keeps its boxes in step with EventData through EventForm, which
 * Rules() builds afresh from today, the date pattern and the settings. The first show runs
 * Form_Load once: the lists and users are filled, then the event's fields, or a new event's
 * fields, are shown. Save reads the boxes into EventFields and passes them to EventForm::Save or
 * SaveSharing, which returns tidied fields and either a record or a refusal. A record is copied
 * into EventData, StoreOnSave may still keep the dialog open, and only then is SaveData set; every
 * other way out clears SaveData.
 */
#include "frmEvent.h"

#include "events/AppContext.h"
#include "foundation/AsideLook.h"
#include "events/SharedUserList.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/clsReminder.h"
#include "events/modEventCommands.h"
#include "events/modZovSubs.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "platform/Prompter.h"
#include "runtime/Blanks.h"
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
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

namespace {

// The module name given with each procedure name to Trap and AddTrailEntry.
constexpr const char* kModule = "frmEvent";
// The fewest record characters a description may hold; a longer stored description keeps its own
// length as its limit.
constexpr int kDescLimit = 200;

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// Text set from code comes back whole, however long: the boxes' limits are meant for typing.
void SetBoxText(QLineEdit* box, const QString& text)
{
    // A box with no positive "typingLimit" is left alone. With a limit of 5 and an 8-character
    // text, the maximum becomes 8, so setText keeps the whole text.
    const int limit = box->property("typingLimit").toInt();
    if (limit > 0)
        box->setMaxLength(std::max<int>(limit, int(text.size())));
    box->setText(text);
}

qsizetype RecordLength(const QString& shown)
{
    // Each line break counts twice: "ab\ncd" has 5 characters and counts 6.
    return shown.size() + shown.count(QLatin1Char('\n'));
}

// Selecting a position that the list does not have is a failure, as it always was, rather than
// an empty selection.
void SelectPosition(QComboBox* list, int position)
{
    // Error 380 rather than Qt's silent -1 for an index outside the list.
    if (position < 0 || position >= list->count())
        throw RuntimeError(380, QStringLiteral("Invalid property value"));
    list->setCurrentIndex(position);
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

void frmEvent::Load()
{
    // Load may be called by the owner before showing and again by showEvent; the guard runs
    // Form_Load only once.
    if (loaded_)
        return;
    loaded_ = true;
    Form_Load();
}

void frmEvent::showEvent(QShowEvent* event)
{
    // The boxes are filled before the base class shows the dialog.
    Load();
    QDialog::showEvent(event);
}

void frmEvent::Form_Load()
{
    constexpr const char* proc = "Form_Load";
    Trap(proc, kModule, [&] { setWindowIcon(QApplication::windowIcon()); });
    Trap(proc, kModule, [&] {
        txtEmailAlert->setEnabled(false);
        txtEmailAlert->hide();
        chkEmailTo->hide();
    });
    Trap(proc, kModule, [&] {
        // Rules() passes this pattern to EventForm, which reads and writes the start dates with
        // it, so it must be set before any fields are shown.
        datePattern_ = DateStyleOrder(context_.settings()) == DateOrder::DayFirst
                           ? QStringLiteral("DD/MM/YYYY")
                           : QStringLiteral("MM/DD/YYYY");
    });
    FillLists();
    // Frame 1 shows first; ShowFields later selects the tab of the event's own type.
    UpdateEventFrames(1);
    FillUsers();
    if (Editing)
        CopyDataToForm();
    else
        Trap(proc, kModule, [&] { ShowFields(Rules().NewFields()); });
    // The ticks just shown decide which time, warning and file controls are visible.
    Trap(proc, kModule, [&] { SetupRelatedItems(); });
    // The first field of the keyboard order takes the keys, so the user types the description at once.
    txtDesc->setFocus();
}

void frmEvent::FillLists()
{
    // These steps are part of loading, so their trail entries name Form_Load.
    constexpr const char* proc = "Form_Load";
    Trap(proc, kModule, [&] {
        const QLocale locale = QLocale::system();
        lstMonthNames->clear();
        for (int month = 1; month <= 12; ++month)
            lstMonthNames->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
        lstMonthNames->addItem(QStringLiteral("Every Month"));
    });
    Trap(proc, kModule, [&] {
        lstDayNumber->clear();
        lstDayNumber->addItems({"1st", "2nd", "3rd", "4th", "Last"});
        lstDayName->clear();
        lstDayName->addItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
        lstMonths->clear();
        lstMonths->addItems({"Every Month", "January", "February", "March", "April", "May", "June", "July",
                             "August", "September", "October", "November", "December"});
    });
    Trap(proc, kModule, [&] {
        cmbLayers->clear();
        // Without a category table this step throws and the layer list stays empty.
        if (!context_.CategoryTable)
            throw RuntimeError(rterr::ObjectNotSet);
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            cmbLayers->addItem(context_.CategoryTable->Layer(i));
        // Position 1 is preselected; fewer than two layers throws here.
        SelectPosition(cmbLayers, 1);
    });
}

void frmEvent::FillUsers()
{
    constexpr const char* proc = "Form_Load";
    bool networked = false;
    Trap(proc, kModule,
         [&] { networked = CBool(context_.settings().sGet(QStringLiteral("Networked"), false)); });
    // A machine that is not networked gets no share frame and an empty user list.
    if (!networked) {
        FrameShared->hide();
        return;
    }
    Trap(proc, kModule, [&] {
        const QString listFile =
            Files().AddSlashIfMissing(context_.SharedFolder()) + QStringLiteral("ZovShared.ini");
        QString text;
        // Without the list (a share that hangs) the names the event was shared with stay.
        // A missing list is no list read either: the folder may be a share's empty mount point.
        usersOffered_ = modZovSubs::ReadUserList(context_, listFile, text) == modZovSubs::UserListRead::Read;
        QStringList users;
        modZovSubs::FillUserList(context_, text, users, false);
        lstUsers->clear();
        lstUsers->addItems(users);
    });
}

EventForm frmEvent::Rules() const
{
    EventForm::Surroundings s;
    s.Today = Clock::Today();
    s.DatePattern = datePattern_;
    // An owner that was never set is passed on as "Not Set".
    s.Owner = CStr(context_.settings().sGet(QStringLiteral("Owner"), QStringLiteral("Not Set")));
    s.FileExists = [](const QString& file) { return Files().FileExists(file); };
    // The rules call back into this dialog, so an EventForm must not outlive it.
    s.DefaultWavFile = [this] { return DefaultWavFile(); };
    return EventForm(std::move(s));
}

EventFields frmEvent::ReadFields() const
{
    EventFields f;
    f.Desc = txtDesc->toPlainText();
    f.Repeat = optRepeat->isChecked();
    f.DaysWarning = txtDaysWarning->text();
    f.Timed = chkTimed->isChecked();
    f.Time = txtTime->text();
    f.MinutesWarning = txtMinutesWarning->text();
    f.RunFile = chkRunFile->isChecked();
    f.ExecFile = lblExecFile->text();
    f.MakeNoise = chkMakeNoise->isChecked();
    f.WavFile = lblWavFile->text();
    f.EmailTo = chkEmailTo->isChecked();
    f.EmailAlert = txtEmailAlert->text();
    f.Shared = chkShared->isChecked();
    f.SpecificShare = chkSpecificShare->isChecked();
    f.UsersOffered = usersOffered_;
    for (int i = 0; i < lstUsers->count(); ++i)
        if (lstUsers->item(i)->isSelected())
            f.ShareUsers << lstUsers->item(i)->text();
    f.Layer = cmbLayers->currentIndex();
    // currentType_ is the frame index set by UpdateEventFrames, 0-based.
    f.RecurrenceType = currentType_;
    for (int day = 1; day <= 7; ++day)
        f.Days[size_t(day)] = chkDay[size_t(day)]->isChecked();
    f.DayOfMonth = txtDayOfMonth->text();
    f.MonthName = lstMonthNames->currentIndex();
    // Only these three types have a period box and a start label; PeriodBox and StartDateLabel
    // return null for any other.
    for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
        f.Period[size_t(type)] = PeriodBox(type)->text();
        f.StartDate[size_t(type)] = StartDateLabel(type)->text();
    }
    f.DayNumber = lstDayNumber->currentIndex();
    f.DayName = lstDayName->currentIndex();
    f.Months = lstMonths->currentIndex();
    return f;
}

// Each box is set as a user's click would set it, so that its click behaviour runs.
void frmEvent::ShowFields(const EventFields& f)
{
    // The limit is raised to the stored text's own length first, so txtDesc_Change, which trims to
    // descAllowed_, leaves a long stored description whole.
    descAllowed_ = std::max<qsizetype>(kDescLimit, RecordLength(f.Desc));
    txtDesc->setPlainText(f.Desc);
    chkEmailTo->setChecked(f.EmailTo);
    SetBoxText(txtEmailAlert, f.EmailAlert);
    // Users are selected before the specific-share box is ticked; SetupShareItems below decides
    // whether the list shows.
    if (f.SpecificShare)
        SelectShareUsers(f.ShareUsers);
    else
        ClearShareUsers();
    chkSpecificShare->setChecked(f.SpecificShare);
    chkTimed->setChecked(f.Timed);
    SetBoxText(txtTime, f.Time);
    SetBoxText(txtMinutesWarning, f.MinutesWarning);
    chkRunFile->setChecked(f.RunFile);
    lblExecFile->setText(f.ExecFile);
    (f.Repeat ? optRepeat : optShowOnce)->setChecked(true);
    chkMakeNoise->setChecked(f.MakeNoise);
    lblWavFile->setText(f.WavFile);
    chkShared->setChecked(f.Shared);
    SetupShareItems();
    cmbLayers->setCurrentIndex(f.Layer);
    // Tabs count from 1 and types from 0: type 2 selects tab 3.
    TabStrip1->setSelectedTab(f.RecurrenceType + 1);
    SetBoxText(txtDaysWarning, f.DaysWarning);
    ShowRecurrence(f);
}

void frmEvent::ShowRecurrence(const EventFields& f)
{
    for (int day = 1; day <= 7; ++day)
        chkDay[size_t(day)]->setChecked(f.Days[size_t(day)]);
    SetBoxText(txtDayOfMonth, f.DayOfMonth);
    lstMonthNames->setCurrentIndex(f.MonthName);
    for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
        SetBoxText(PeriodBox(type), f.Period[size_t(type)]);
        StartDateLabel(type)->setText(f.StartDate[size_t(type)]);
    }
    lstDayNumber->setCurrentIndex(f.DayNumber);
    lstDayName->setCurrentIndex(f.DayName);
    lstMonths->setCurrentIndex(f.Months);
}

void frmEvent::ShowTidied(const EventFields& f)
{
    const std::pair<QLineEdit*, const QString*> boxes[] = {
        {txtTime, &f.Time}, {txtMinutesWarning, &f.MinutesWarning}, {txtDaysWarning, &f.DaysWarning}};
    // Only boxes whose text the save tidied are rewritten.
    for (const auto& [box, text] : boxes)
        if (box->text() != *text)
            SetBoxText(box, *text);
    if (lblWavFile->text() != f.WavFile)
        lblWavFile->setText(f.WavFile);
}

void frmEvent::CopyDataToForm()
{
    constexpr const char* proc = "CopyDataToForm";
    // Without an event the boxes keep what Form_Load and FillLists put there.
    if (!EventData)
        return;
    QList<RuntimeError> skipped;
    EventFields fields;
    // FieldsFor collects the problems it skipped; each goes to the trail. If reading fails as a
    // whole, nothing is shown.
    if (!Trap(proc, kModule, [&] { fields = Rules().FieldsFor(*EventData, skipped); }))
        return;
    for (const RuntimeError& e : skipped)
        AddTrailEntry(e, proc, kModule);
    Trap(proc, kModule, [&] { ShowFields(fields); });
}

bool frmEvent::CopyFormToData()
{
    const EventForm rules = Rules();
    const EventForm::Saved saved =
        pickShare_ ? rules.SaveSharing(ReadFields(), *EventData) : rules.Save(ReadFields(), *EventData);
    // The tidied fields are shown even on a refusal, so the user sees what was checked.
    ShowTidied(saved.Fields);
    // The default address is stored whether or not the save is refused.
    if (!saved.DefaultEmail.isEmpty())
        context_.settings().sSet(QStringLiteral("DefaultEmail"), Value(saved.DefaultEmail));
    if (!saved.Record) {
        Refuse(saved.Refusal);
        return false;
    }
    *EventData = *saved.Record;
    return true;
}

void frmEvent::Refuse(const QString& message)
{
    Prompter::Instance().MsgBox(message, Prompter::Buttons::OK);
}

void frmEvent::UpdateAlarmAdvice()
{
    lblAlarmAdvice->setText(
        EventForm::AlarmAdvice(chkTimed->isChecked(), txtTime->text(), txtMinutesWarning->text()));
}

void frmEvent::UpdateEventFrames(int index)
{
    Trap("UpdateEventFrames", kModule, [&] {
        // An index outside the frames ends the step before any frame is hidden.
        if (index < 0 || index >= int(fraEvent.size()))
            throw RuntimeError(rterr::SubscriptOutOfRange);
        for (QFrame* f : fraEvent)
            f->hide();
        fraEvent[size_t(index)]->show();
        fraEvent[size_t(index)]->raise();
        // Arrange runs after the chosen frame shows, so the layout follows the current type.
        currentType_ = index;
        Arrange();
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
    // Without a file to run, the frequency controls are hidden; nothing here shows them again.
    if (!runFile)
        for (QWidget* never : std::initializer_list<QWidget*>{chkFrequency, txtFrequency, lblMinutes})
            never->hide();
}

void frmEvent::SetupShareItems()
{
    bool networked = false;
    Trap("SetupShareItems", kModule,
         [&] { networked = CBool(context_.settings().sGet(QStringLiteral("Networked"), false)); });
    // The specific-share box is offered only for a shared event on a networked machine.
    chkSpecificShare->setVisible(chkShared->isChecked() && networked);
    // The list belongs to its box: it shows only while the box is both ticked and offered.
    lstUsers->setVisible(chkSpecificShare->isChecked() && !chkSpecificShare->isHidden());
}

void frmEvent::SelectShareUsers(const QStringList& names)
{
    ClearShareUsers();
    for (int i = 0; i < lstUsers->count(); ++i)
        if (names.contains(lstUsers->item(i)->text(), Qt::CaseSensitive))
            lstUsers->item(i)->setSelected(true);
}

void frmEvent::ClearShareUsers()
{
    for (int i = 0; i < lstUsers->count(); ++i)
        lstUsers->item(i)->setSelected(false);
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
            const QString stored = EventData ? EventData->WavFile() : QString();
            // Ticking brings back the stored sound, or the default one when none is stored.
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
        // An empty choice falls back to the default sound.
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
        // A sound file that is not there is replaced by the default.
        if (!AsideLook::FileThere(lblWavFile->text()))
            lblWavFile->setText(DefaultWavFile());
    });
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

void frmEvent::StartDate_Click(QLabel* label, const char* procedure)
{
    const EventForm rules = Rules();
    // The placeholder, or anything else that is no date, opens the dialog on today.
    const std::optional<OleDate> shown = rules.ReadStartDate(label->text());
    // Text that is no date is noted in the trail, and the dialog still opens.
    if (!shown)
        AddTrailEntry(RuntimeError(rterr::TypeMismatch), procedure, kModule);
    Trap(procedure, kModule, [&] {
        // The dialog asks in the order the labels show, so a day and a month are never swapped.
        const OleDate chosen =
            SharedGetDate().GetDate(QStringLiteral("Enter start date for this event"),
                                    shown.value_or(OleDate()), rules.StartDateOrder(), this);
        // A zero date means nothing was chosen; the label keeps its text.
        if (!chosen.IsZero())
            label->setText(rules.FormatStartDate(chosen));
    });
}

void frmEvent::txtDesc_Change()
{
    // Each deletion below fires this handler again; the flag stops it from trimming twice.
    if (trimmingDesc_)
        return;
    qsizetype length = RecordLength(txtDesc->toPlainText());
    if (length > descAllowed_) {
        // Whatever was typed or pasted last lies before the cursor; that is what goes.
        trimmingDesc_ = true;
        QTextCursor cursor = txtDesc->textCursor();
        // With a limit of 200 and 205 after a paste with the cursor at the end, five characters
        // before the cursor go, a line break counting two. Trimming stops at the start of the
        // text.
        while (length > descAllowed_ && cursor.position() > 0) {
            cursor.deletePreviousChar();
            length = RecordLength(txtDesc->toPlainText());
        }
        txtDesc->setTextCursor(cursor);
        trimmingDesc_ = false;
    }
    // The limit never drops below 200 but follows a shorter text: a stored 250-character
    // description cut to 230 now allows only 230.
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
        // Focus arriving in the time box selects its text.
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
    // The event goes on to the base class, so the watched controls still handle it.
    return QDialog::eventFilter(watched, event);
}

void frmEvent::cmdSave_Click()
{
    bool checked = false;
    try {
        // A failure while reading or saving goes to the trail and ends the save as a refusal
        // would.
        checked = CopyFormToData();
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "cmdSave_Click", kModule);
    }
    if (!checked)
        return;
    // StoreOnSave can keep the dialog open after the fields have been copied into EventData.
    if (StoreOnSave && !StoreOnSave())
        return;
    // The only place SaveData becomes true.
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
    // Escape, the close button and cmdAbort all leave SaveData false.
    SaveData = false;
    QDialog::reject();
}

void frmEvent::closeEvent(QCloseEvent* event)
{
    SaveData = false;
    QDialog::closeEvent(event);
}

#pragma once
#include "EventForm.h"
#include "runtime/OleDate.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class cTabStrip;
class clsEvent;

// "Zov - Add/Edit event": the dialog in which the user creates or changes one event, with its
// recurrence rule on six tabs, warnings, alarm, sound, file to run, category and sharing.
class frmEvent : public QDialog
{
    Q_OBJECT
public:
    explicit frmEvent(AppContext& context, QWidget* parent = nullptr);
    ~frmEvent() override;

    // The event the dialog edits: a new, empty one until a command gives it another.
    std::shared_ptr<clsEvent> EventData;
    // True only after a Save whose checks (and StoreOnSave) passed.
    bool SaveData = false;
    // Set before the dialog loads: the controls are then filled from EventData.
    bool Editing = false;
    // Runs after a Save whose checks passed, before the dialog hides. The commands store the
    // event here, so that a store that cannot be written keeps the dialog open with the input.
    std::function<bool()> StoreOnSave;

    // Fills the lists and the controls; runs once, at the first show at the latest.
    void Load();
    // Turns the dialog into the small form that only asks with whom the event is shared.
    void ConvertToPickShareMode();

    // The recurrence type whose frame is shown (0 to 5).
    int CurrentRecurrenceType() const { return currentType_; }

    cTabStrip* TabStrip1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* FrameShared = nullptr;
    QLabel* Label13 = nullptr;
    QComboBox* cmbLayers = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdSave = nullptr;
    QCheckBox* chkFrequency = nullptr;
    QLineEdit* txtFrequency = nullptr;
    QLabel* lblMinutes = nullptr;
    std::array<QFrame*, 6> fraEvent{};

    QPlainTextEdit* txtDesc = nullptr;
    QRadioButton* optShowOnce = nullptr;
    QRadioButton* optRepeat = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtDaysWarning = nullptr;
    QCheckBox* chkTimed = nullptr;
    QLabel* lblEventTime = nullptr;
    QLineEdit* txtTime = nullptr;
    QLabel* lblMinWarning = nullptr;
    QLineEdit* txtMinutesWarning = nullptr;
    QLabel* lblAlarmAdvice = nullptr;
    QCheckBox* chkRunFile = nullptr;
    QLabel* lblExecFile = nullptr;
    QPushButton* cmdPickFile = nullptr;
    QCheckBox* chkMakeNoise = nullptr;
    QLabel* lblWavFile = nullptr;
    QPushButton* cmdPickWav = nullptr;
    QCheckBox* chkEmailTo = nullptr;
    QLineEdit* txtEmailAlert = nullptr;

    QCheckBox* chkShared = nullptr;
    QCheckBox* chkSpecificShare = nullptr;
    QListWidget* lstUsers = nullptr;

    // fraEvent(0): chkDay(1) Monday to chkDay(7) Sunday; chkDay[0] does not exist.
    QLabel* lbl_dailyhelp = nullptr;
    std::array<QCheckBox*, 8> chkDay{};
    // fraEvent(1)
    QLabel* Label6 = nullptr;
    QLabel* lbl_normaldaylabel = nullptr;
    QLineEdit* txtDayOfMonth = nullptr;
    QLabel* lbl_monthlabel = nullptr;
    QComboBox* lstMonthNames = nullptr;
    // fraEvent(2)
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* txtMonthlyPeriod = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* lblMonthlyStartDate = nullptr;
    // fraEvent(3)
    QLabel* Label8 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* txtWeeklyPeriod = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* lblWeeklyStartDate = nullptr;
    // fraEvent(4)
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* lstDayNumber = nullptr;
    QComboBox* lstDayName = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* lstMonths = nullptr;
    // fraEvent(5)
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* txtDailyPeriod = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* lblDailyStartDate = nullptr;

public Q_SLOTS:
    void cmdSave_Click();
    void cmdAbort_Click();
    // Esc and the close box: the dialog ends without saving.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildTabArea();
    QWidget* BuildEventFields();
    QLayout* BuildAlarmRow();
    void BuildFileRows(QGridLayout* grid);
    QWidget* BuildSharing();
    void BuildDayOfWeekFrame();
    void BuildMonthlyFrame();
    void BuildPeriodFrames();
    // The members one "every N" frame fills.
    struct PeriodControls
    {
        QLabel*& help;
        QLabel*& repeat;
        QLineEdit*& box;
        QLabel*& unit;
        QLabel*& start;
    };
    void BuildPeriodFrame(int type, PeriodControls controls, const std::array<const char*, 5>& names,
                          const char* helpText, const char* unitText);
    void BuildDayXOfMonthFrame();
    QLayout* BuildButtonRow();
    void SetTabOrder();
    void ConnectControls();
    void Arrange();
    void Form_Load();
    void FillLists();
    void FillUsers();
    bool CopyFormToData();
    void CopyDataToForm();
    void UpdateAlarmAdvice();
    void UpdateEventFrames(int index);
    void SetupRelatedItems();
    void SetupShareItems();
    void SelectShareUsers(const QStringList& names);
    void ClearShareUsers();
    void Refuse(const QString& message);

    // The rules of the form with what they need of the program now.
    EventForm Rules() const;
    EventFields ReadFields() const;
    void ShowFields(const EventFields& fields);
    void ShowRecurrence(const EventFields& fields);
    // What Save tidied goes back into the boxes, passed or refused.
    void ShowTidied(const EventFields& fields);

    void TabStrip1_Click(int number);
    void chkTimed_Click();
    void chkRunFile_Click();
    void chkMakeNoise_Click();
    void chkShared_Click();
    void chkSpecificShare_Click();
    void chkEmailTo_Click();
    void cmdPickFile_Click();
    void cmdPickWav_Click();
    void StartDate_Click(QLabel* label, const char* procedure);
    void txtTime_GotFocus();
    void txtDesc_Change();

    QString DefaultWavFile() const;
    QLabel* StartDateLabel(int type) const;
    QLineEdit* PeriodBox(int type) const;

    void MeasureFont();
    // Designed twips in pixels across and down.
    int px(int twips) const;
    int py(int twips) const;

    AppContext& context_;
    // The logical resolution and the font's stretch of the design, across and down.
    double dpiX_ = 96.0;
    double dpiY_ = 96.0;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    bool loaded_ = false;
    // Whether lstUsers was filled from the user list (networked mode only).
    bool usersOffered_ = false;
    // The share-pick form saves only what it shows.
    bool pickShare_ = false;
    int currentType_ = 0;
    // The description's length limit counts the stored text (a line end is CR LF) and, like the
    // boxes' limits, stops typing only: a longer stored description may be shortened.
    qsizetype descAllowed_ = 200;
    bool trimmingDesc_ = false;
    QString datePattern_ = QStringLiteral("MM/DD/YYYY");
    // The gaps of the window's column, which the share-pick form closes up.
    QWidget* tabArea_ = nullptr;
    QSpacerItem* gapBelowTabs_ = nullptr;
    QSpacerItem* gapAboveButtons_ = nullptr;
};

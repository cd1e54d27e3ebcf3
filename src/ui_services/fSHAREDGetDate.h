#pragma once
#include "DateEntryRules.h"
#include "runtime/OleDate.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class cSharedDateSubs;

// "Enter the date": one date typed as two short fields in the order the program shows dates in
// and a four-digit year, driven almost entirely from the keyboard.
class fSHAREDGetDate : public QDialog
{
    Q_OBJECT
public:
    // The separator comes from dateSubs, which must outlive the form.
    fSHAREDGetDate(const cSharedDateSubs& dateSubs, DateOrder order, QWidget* parent = nullptr);
    // Month first, with the system's separator.
    explicit fSHAREDGetDate(QWidget* parent = nullptr);
    ~fSHAREDGetDate() override;

    // Set by every cancel path: Cancel, Esc, F9 and closing the window.
    bool Cancelled = false;
    bool DateOk = false;

    // The date shown when the form opens; 0 means now.
    void setDefaultDate(OleDate vData) { defaultDate_ = vData; }

    // Shows the form modally; the date accepted (without time of day), or 0 when cancelled.
    OleDate GetDate(const QString& OptionalTitle, OleDate vDefaultDate);
    // As GetDate, but asks again until the date lies in the month of the date shown at opening
    // and not after its day.
    OleDate GetDateInCurrentMonth(const QString& vWindowTitle, OleDate vDefaultDate);

    QLabel* lblFormatString = nullptr;
    std::array<QLineEdit*, 2> txtfield{};
    std::array<QLabel*, 2> lblSlash{};
    QLineEdit* txtYear = nullptr;
    QLabel* lblDate = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdAccept = nullptr;

public Q_SLOTS:
    void cmdAccept_Click();
    void cmdAbort_Click();
    // Esc and the window's close box end here: both are a cancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    OleDate ChosenDate() const { return chosenDate_; }
    void setChosenDate(OleDate d) { chosenDate_ = d; }
    OleDate DefaultDate() const { return defaultDate_; }

    bool DateApproved();
    void SetupForm();
    void DisplayDefaultDate();

    void Form_Activate();
    void Form_KeyPress(int& KeyAscii);
    void Form_KeyUp(int KeyCode);
    void txtField_GotFocus(int Index);
    void txtField_KeyPress(int Index, int& KeyAscii);
    void txtField_LostFocus(int Index);
    void txtYear_GotFocus();
    void txtYear_KeyPress(int& KeyAscii);

    void focusChanged(QWidget* old, QWidget* now);
    int fieldIndex(const QObject* object) const;
    // Hides the form, which ends the modal loop, and lets pending events run once.
    void hideForm();

    const cSharedDateSubs& dateSubs_;
    DateOrder order_;
    DateEntryRules rules_;
    OleDate defaultDate_;
    OleDate chosenDate_;
};

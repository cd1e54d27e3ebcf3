#pragma once
#include "MonthGrid.h"
#include "MonthPrintouts.h"

#include <QDialog>
#include <array>
#include <optional>

class AppContext;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// "Zov - Monthly View": one month as a calendar of 42 day cells with a category filter, the
// steps to other months, and the month's printouts and text list.
class frmMonthView : public QDialog
{
    Q_OBJECT
public:
    explicit frmMonthView(AppContext& context, QWidget* parent = nullptr);

    QLabel* lblDate = nullptr;
    std::array<QLabel*, 7> lblDay{};
    std::array<QLabel*, MonthGrid::CellCount> Calbox{};
    QGroupBox* Frame1 = nullptr;
    QPushButton* cmd_prevyear = nullptr;
    QPushButton* cmd_prevmonth = nullptr;
    QPushButton* cmdNow = nullptr;
    QPushButton* cmd_nextmonth = nullptr;
    QPushButton* cmd_nextyear = nullptr;
    QPushButton* cmd_print = nullptr;
    QPushButton* cmdViewEvents = nullptr;
    QPushButton* cmd_exit = nullptr;
    QComboBox* cmbLayers = nullptr;
    QPushButton* cmdPrintCal = nullptr;

    // Shows month vMonth of vYear for category Listindex (20: all categories). A call made while
    // another one lets clicks through runs after it, with the latest month and category.
    void LoadMonth(int vMonth, int vYear, int Listindex);
    int16_t ShownMonth() const { return grid_.ShownMonth; }
    int16_t ShownYear() const { return grid_.ShownYear; }
    const MonthGrid& Grid() const { return grid_; }

    void DisableControls();
    void EnableControls();

public Q_SLOTS:
    void cmbLayers_Click();
    void cmd_prevyear_Click();
    void cmd_prevmonth_Click();
    void cmdNow_Click();
    void cmd_nextmonth_Click();
    void cmd_nextyear_Click();
    void Cmd_exit_Click();
    void cmd_print_Click();
    void cmdPrintCal_Click();
    void cmdViewEvents_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Request
    {
        int month;
        int year;
        int category;
    };
    void createControls();
    void Form_Load();
    void Form_Resize();
    void ClearBoxes();
    void showCells();
    void navigate(MonthGrid::Step step);
    void setControlsEnabled(bool enabled);
    int px(double twips) const;
    double twips(int pixels) const;

    AppContext& ctx_;
    MonthGrid grid_;
    MonthPrintouts printouts_;
    bool FillingCategories = false;
    bool loading_ = false;
    std::optional<Request> pending_;
};

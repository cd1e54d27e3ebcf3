#pragma once
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class clsLayers;

// "Category Names": the dialog in which the user renames the 21 categories of a table.
class frmEditLayers : public QDialog
{
    Q_OBJECT
public:
    explicit frmEditLayers(clsLayers& layers, QWidget* parent = nullptr);

    std::array<QLabel*, 21> Label1{};
    std::array<QLineEdit*, 21> txtDesc{};
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdAccept = nullptr;

public Q_SLOTS:
    void cmdAccept_Click();
    void cmdAbort_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();

    clsLayers& layers_;
};

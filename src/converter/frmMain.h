#pragma once
#include "ConversionRun.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The converter's only window: the input and output paths (both the program folder), "Go" and
// "Exit", and "Cancel" while a run reads a database. It shows and forwards; the run is
// ConversionRun.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    // `zov2Folder` is the folder of Zov 2 that the closing message names ("" names none).
    explicit frmMain(const QString& programFolder, QString zov2Folder = {}, QWidget* parent = nullptr);

    QLabel* lblInputPath;
    QLabel* lblOutputPath;
    QPushButton* cmdGo;
    QPushButton* cmdCancel;
    QPushButton* cmdExit;

protected:
    // Closing the window stops a run that is reading.
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdGo_Click();
    void cmdCancel_Click();

    QString zov2Folder_;
    ConversionRun* running_ = nullptr;
};

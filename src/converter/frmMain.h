#pragma once
#include "ConversionRun.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The converter's only window: the input and output paths (both the program folder), "Go" and
// "Exit". It shows and forwards; the run is ConversionRun.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    // `zov2Folder` is the folder of Zov 2 that the closing message names ("" names none).
    explicit frmMain(const QString& programFolder, QString zov2Folder = {}, QWidget* parent = nullptr);

    QLabel* lblInputPath;
    QLabel* lblOutputPath;
    QPushButton* cmdGo;
    QPushButton* cmdExit;

private:
    void cmdGo_Click();

    QString zov2Folder_;
};

/*
 * Builds the converter's one window, with both path labels showing the program folder, and wires
 * Go, Cancel and Exit. Go builds a ConversionRun from the label texts and runs it inside the click
 * handler, keeping a pointer to it in running_ only while Go() runs. Cancel and closing the window
 * reach the run through that pointer. Cancel is shown only during a run.
 */
#include "frmMain.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>

frmMain::frmMain(const QString& programFolder, QString zov2Folder, QWidget* parent)
    : QWidget(parent), zov2Folder_(std::move(zov2Folder))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Zov 1 to Zov 2 converter"));
    const QString folder = QDir::toNativeSeparators(programFolder);
    lblInputPath = new QLabel(folder, this);
    lblOutputPath = new QLabel(folder, this);
    cmdGo = new QPushButton(QStringLiteral("Go"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    lblInputPath->setObjectName(QStringLiteral("lblInputPath"));
    lblOutputPath->setObjectName(QStringLiteral("lblOutputPath"));
    cmdGo->setObjectName(QStringLiteral("cmdGo"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->hide();
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Plain text, so a folder name that looks like markup is shown exactly as it stands.
    for (QLabel* path : {lblInputPath, lblOutputPath})
        path->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Input Path"), this), 0, 0);
    grid->addWidget(lblInputPath, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output Path"), this), 1, 0);
    grid->addWidget(lblOutputPath, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdGo);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdExit);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);

    connect(cmdGo, &QPushButton::clicked, this, &frmMain::cmdGo_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMain::cmdCancel_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
}

void frmMain::cmdGo_Click()
{
    // The run takes its paths from the labels, as the version-1 program did.
    ConversionRun run(QDir::fromNativeSeparators(lblInputPath->text()),
                      QDir::fromNativeSeparators(lblOutputPath->text()), zov2Folder_);
    // The window answers while a database is read; "Go" stays off so that no second run starts.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    cmdGo->setEnabled(false);
    // Cancel must be switched back on here, because a click during an earlier run left it
    // disabled.
    cmdCancel->setEnabled(true);
    cmdCancel->show();
    // running_ points at a local; it is cleared right after Go() returns, so neither Cancel nor
    // closing can reach the run once it is destroyed.
    running_ = &run;
    run.Go();
    running_ = nullptr;
    cmdCancel->hide();
    cmdGo->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void frmMain::cmdCancel_Click()
{
    // Disabled after one click, so the cancel request goes to the run only once.
    cmdCancel->setEnabled(false);
    if (running_)
        running_->Cancel();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (running_)
        running_->Cancel();
    QWidget::closeEvent(event);
}

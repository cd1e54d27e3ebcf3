#pragma once
#include <QWidget>

class QLineEdit;
class QTimer;
class InstanceChannel;
class cSHAREDDelay;

// The running copy's hidden window: commands from a second copy land in txtRunner; the
// one-second tick turns a pending command into one ShowWindow and sets the text back.
class frmRunner : public QWidget
{
    Q_OBJECT
public:
    explicit frmRunner(InstanceChannel* channel = nullptr, QWidget* parent = nullptr);
    ~frmRunner() override;

    QWidget* picRunner = nullptr;
    QLineEdit* txtRunner = nullptr;
    QTimer* TimerRunner = nullptr;

    void TimerRunner_Timer();

Q_SIGNALS:
    void ShowWindow();

private:
    cSHAREDDelay* delay_;
};

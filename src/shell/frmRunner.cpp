/*
 * Relays commands from a second copy of the program to a hidden widget. The instance channel
 * writes each command into txtRunner, and a one-second timer treats any text other than the idle
 * marker as a pending command. It logs the command, emits ShowWindow once, lets pending events
 * run, and sets the text back to idle. The timer is stopped while it works. Every step is
 * isolated, so one failing step does not stop the others or the restart.
 */
#include "frmRunner.h"

#include "foundation/Trap.h"
#include "foundation/cSHAREDDelay.h"
#include "foundation/cSharedLogging.h"
#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

namespace {
// The only text that means nothing is pending; any other text, even an empty one, is taken as a
// command.
const QString kIdle = QStringLiteral("RUNNER");

// Each step of the tick on its own: a failing one is skipped and the next one runs.
template <typename Step> void tickStep(Step&& step)
{
    // Any exception is swallowed, whatever its type, so the tick carries on with its next step.
    try {
        step();
    } catch (...) {
    }
}
} // namespace

frmRunner::frmRunner(InstanceChannel* channel, QWidget* parent) : QWidget(parent), delay_(new cSHAREDDelay)
{
    setObjectName(QStringLiteral("frmRunner"));
    setWindowTitle(QStringLiteral("ZovRunner"));
    picRunner = new QWidget(this);
    picRunner->setObjectName(QStringLiteral("picRunner"));
    txtRunner = new QLineEdit(picRunner);
    txtRunner->setObjectName(QStringLiteral("txtRunner"));
    txtRunner->setText(kIdle);
    TimerRunner = new QTimer(this);
    TimerRunner->setObjectName(QStringLiteral("TimerRunner"));
    TimerRunner->setInterval(1000);
    connect(TimerRunner, &QTimer::timeout, this, &frmRunner::TimerRunner_Timer);
    TimerRunner->start();
    // A second copy's command is written into the box, as the hand-over always worked.
    if (channel)
        connect(channel, &InstanceChannel::CommandReceived, txtRunner, &QLineEdit::setText);
}

frmRunner::~frmRunner()
{
    delete delay_;
}

void frmRunner::TimerRunner_Timer()
{
    if (txtRunner->text() == kIdle)
        return;
    // Read once before the steps run, so the log line shows the command that triggered this tick.
    const QString command = txtRunner->text();
    // Stopped first, because the processEvents calls below could otherwise let a timeout run a
    // second tick inside this one.
    tickStep([&] { TimerRunner->stop(); });
    tickStep([] { QCoreApplication::processEvents(); });
    tickStep([&] { Log().LogEvent(QStringLiteral("Command passed in: ") + command); });
    tickStep([] { QCoreApplication::processEvents(); });
    tickStep([&] { Q_EMIT ShowWindow(); });
    tickStep([&] { delay_->RegularDoEvents(); });
    tickStep([&] { txtRunner->setText(kIdle); });
    tickStep([] { QCoreApplication::processEvents(); });
    // This call is not wrapped in tickStep, so the timer restarts after every handled command,
    // even when steps failed.
    TimerRunner->start();
}

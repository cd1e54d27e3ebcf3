/*
 * Builds and runs the error reporter window: the constructor lays out the error, log and comments
 * boxes, with the log and comments frames hidden behind buttons on stacked layouts until clicked,
 * and the converter form then reshapes that layout. ShowError fills the boxes with credentials
 * hidden and shows the window modally; when the modal showing is refused with 401 or 402, it shows
 * it without modality and waits in a loop instead. comments_ records whether the user touched the
 * comments box, which decides whether reports carry a comment block, and closed_ ends that wait
 * loop. The mail and report buttons build their text from the boxes; without a bug report address,
 * the report is written to a file in the program folder.
 */
#include "fSHAREDErrorRpt.h"

#include "ProgramFolder.h"
#include "Trap.h"
#include "cSHAREDDelay.h"
#include "cSHAREDShowError.h"
#include "cSharedFileSubs.h"
#include "cSharedHelp.h"
#include "cSharedLogging.h"
#include "cSharedWWW.h"

#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// The module name Trap and the error trail record for each failure in this file.
const char* kModule = "fSHAREDErrorRpt";

// The refusals of a modal showing: another modal window is in the way.
constexpr int kCantShowNonModal = 401;
// ShowError treats only these two numbers as a refused showing and falls back to waitUntilClosed;
// any other error only goes to the trail.
constexpr int kMustCloseModal = 402;

// Read-only boxes still let the user select and copy the error and log text.
QPlainTextEdit* textBox(QWidget* parent, const char* name, const char* toolTip, bool readOnly)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    box->setReadOnly(readOnly);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* toolTip = nullptr)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, no button becomes the dialog's default, so Enter does not press Exit
    // or send a report.
    b->setAutoDefault(false);
    if (toolTip)
        b->setToolTip(QString::fromLatin1(toolTip));
    return b;
}

// The group box owns content through its vertical layout.
QGroupBox* frame(QWidget* parent, const char* name, const char* caption, QWidget* content)
{
    auto* box = new QGroupBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}
} // namespace

// CustomizeWindowHint drops the default title bar buttons, so only the title and the close box are
// shown.
fSHAREDErrorRpt::fSHAREDErrorRpt(QWidget* parent, ErrorReport::Form form)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      form_(form)
{
    setObjectName(QStringLiteral("fSHAREDErrorRpt"));
    setWindowTitle(QStringLiteral("Error Reporter"));

    // All sizes below are given in twips and converted to this window's pixels.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    lblErrorOccurred = new QLabel(QStringLiteral("An error has ocurred:"), this);
    lblErrorOccurred->setObjectName(QStringLiteral("lblErrorOccurred"));

    // The error and the log are the program's; only the comments are the user's to type.
    txtError = textBox(this, "txtError", "This is the error which ocurred", true);
    txtLog = textBox(this, "txtLog", "This is the content of the program's log file", true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtComments = textBox(this, "txtComments", "These comments will be added to your error report.", false);
    // Mouse presses land on the viewport, not on the edit itself, so the filter watches the
    // viewport; eventFilter marks a comment on a click.
    txtComments->viewport()->installEventFilter(this);

    fraErrorDetails = frame(this, "fraErrorDetails", "Error Details", txtError);
    fraLog = frame(this, "fraLog", "Log", txtLog);
    fraComments = frame(this, "fraComments", "Enter your own comments here", txtComments);

    cmdViewLog = button(this, "cmdViewLog", "View Log File", "Click this button to view the log file");
    cmdEnterComments =
        button(this, "cmdEnterComments", "Enter Comments",
               "If you want to add any comments before submitting an error report, click here.");
    cmdExit = button(this, "cmdExit", "Exit");
    cmdHelp = button(this, "cmdHelp", "Help");
    cmdViewReport =
        button(this, "cmdViewReport", "View Error Report", "If 'Submit Error' doesn't work, click here");
    cmdEmail = button(this, "cmdEmail", "Submit Error Report",
                      "You will get a chance to preview the report before sending.");
    for (QPushButton* b : {cmdExit, cmdHelp, cmdViewReport, cmdEmail})
        b->setMinimumSize(px(1215), px(375));

    // The log frame and the comments frame take the place of the buttons that show them.
    auto* logHolder = new QWidget(this);
    // Kept so the older form can hide the whole log area.
    logHolder_ = logHolder;
    // Page 0, the first added, is the centred View Log button and shows first; cmdViewLog_Click
    // switches to page 1, the log frame.
    logArea_ = new QStackedLayout(logHolder);
    auto* viewLogHolder = new QWidget(logHolder);
    auto* viewLogLayout = new QVBoxLayout(viewLogHolder);
    viewLogLayout->addWidget(cmdViewLog, 0, Qt::AlignCenter);
    logArea_->addWidget(viewLogHolder);
    logArea_->addWidget(fraLog);

    auto* commentsHolder = new QWidget(this);
    // Same pattern: the Enter Comments button first, the comments frame after
    // cmdEnterComments_Click.
    commentsArea_ = new QStackedLayout(commentsHolder);
    auto* enterCommentsHolder = new QWidget(commentsHolder);
    auto* enterCommentsLayout = new QVBoxLayout(enterCommentsHolder);
    enterCommentsLayout->addWidget(cmdEnterComments, 0, Qt::AlignCenter);
    commentsArea_->addWidget(enterCommentsHolder);
    commentsArea_->addWidget(fraComments);

    fraErrorDetails->setMinimumSize(px(4200), px(2400));
    logHolder->setMinimumSize(px(4200), px(2400));
    commentsHolder->setMinimumHeight(px(1500));

    // Error and log sit side by side in row 0; the comments span both columns in row 1, which gets
    // half the stretch of row 0.
    auto* grid = new QGridLayout;
    grid->addWidget(fraErrorDetails, 0, 0);
    grid->addWidget(logHolder, 0, 1);
    grid->addWidget(commentsHolder, 1, 0, 1, 2);
    grid->setRowStretch(0, 2);
    grid->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdExit);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(cmdViewReport);
    buttons->addWidget(cmdEmail);

    lblReportFile = new QLabel(this);
    lblReportFile->setObjectName(QStringLiteral("lblReportFile"));
    // Plain text so a path with "<" or "&" shows as written.
    lblReportFile->setTextFormat(Qt::PlainText);
    lblReportFile->setWordWrap(true);
    lblReportFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until keepReport has written a file.
    lblReportFile->hide();

    auto* main = new QVBoxLayout(this);
    main->addWidget(lblErrorOccurred);
    main->addLayout(grid, 1);
    main->addWidget(lblReportFile);
    main->addLayout(buttons);

    // The tab order runs through each box and the button that reveals it, then along the bottom
    // row.
    setTabOrder(txtError, cmdViewLog);
    setTabOrder(cmdViewLog, txtLog);
    setTabOrder(txtLog, cmdEnterComments);
    setTabOrder(cmdEnterComments, txtComments);
    setTabOrder(txtComments, cmdExit);
    setTabOrder(cmdExit, cmdHelp);
    setTabOrder(cmdHelp, cmdViewReport);
    setTabOrder(cmdViewReport, cmdEmail);
    resize(px(9000), px(6600));

    connect(cmdViewLog, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdViewLog_Click);
    connect(cmdEnterComments, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdEnterComments_Click);
    connect(txtComments, &QPlainTextEdit::textChanged, this, &fSHAREDErrorRpt::txtComments_Change);
    connect(cmdEmail, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdEmail_Click);
    connect(cmdViewReport, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdViewReport_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdHelp_Click);
    connect(cmdExit, &QPushButton::clicked, this, &fSHAREDErrorRpt::cmdExit_Click);

    Form_Load();
    // The converter form is applied last because useOlderForm finds the grid by its position in
    // the finished main layout.
    if (older())
        useOlderForm();
}

void fSHAREDErrorRpt::useOlderForm()
{
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextFormat(Qt::PlainText);
    lblError->setWordWrap(true);
    // Inserting at 1 places lblError right after the heading label and moves the grid to index 2,
    // where the next line looks for it.
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->insertWidget(1, lblError);
    // The row of the error and log frames stays empty: the comments take the room.
    if (auto* grid = qobject_cast<QGridLayout*>(main->itemAt(2)->layout()))
        grid->setRowStretch(0, 0);
    for (QWidget* w :
         {static_cast<QWidget*>(fraErrorDetails), logHolder_, static_cast<QWidget*>(cmdViewReport)})
        w->hide();
    commentsArea_->setCurrentWidget(fraComments);
    cmdEnterComments->setEnabled(false);
    // The blocker keeps txtComments_Change from setting comments_ for this preset text.
    const QSignalBlocker quiet(txtComments); // the starting text is not the user's comment
    txtComments->setPlainText(QStringLiteral("Enter any comments here\n"));
    resize(sizeHint());
}

void fSHAREDErrorRpt::Form_Load()
{
    // A group box caption reads "&" as a shortcut mark; a path may hold one.
    QString caption = Log().CurrentLogFilename();
    // For example a folder "A&B" is captioned "A&&B", which the group box shows as "A&B".
    fraLog->setTitle(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
}

void fSHAREDErrorRpt::ShowError(const QString& ErrorMessage, const QString& HelpIndex)
{
    Trap("ShowError", kModule, [&] {
        helpTopic_ = HelpIndex;
        txtError->setPlainText(ErrorReport::HideCredentials(ErrorMessage));
        // lblError exists only in the older form, which shows the error there.
        if (lblError)
            lblError->setText(txtError->toPlainText());
        // Reset so that only the user's action during this showing yields a comment block.
        comments_ = false;
        const QString logFile = Log().CurrentLogFilename();
        QString logText;
        // A missing log file shows the words "No log file" instead of an empty box.
        if (Files().FileExists(logFile))
            Files().LoadTextFile(logFile, logText);
        else
            logText = QStringLiteral("No log file");
        txtLog->setPlainText(ErrorReport::HideCredentials(logText));
    });
    try {
        ShowModal();
    } catch (const RuntimeError& e) {
        if (e.Number() == kCantShowNonModal || e.Number() == kMustCloseModal)
            waitUntilClosed();
        else
            AddTrailEntry(e, "ShowError", kModule);
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "ShowError", kModule);
    }
}

void fSHAREDErrorRpt::ShowModal()
{
    // exec runs its own event loop until the dialog is hidden, which cmdExit_Click does for the
    // Exit button, Escape and the close box.
    exec();
}

void fSHAREDErrorRpt::waitUntilClosed()
{
    // Shown without modality: the caller waits here, with the program's messages flowing, until
    // the user leaves the window.
    QPointer<fSHAREDErrorRpt> self(this);
    show();
    QCoreApplication::processEvents();
    cSHAREDDelay delay;
    // Checks every 250 milliseconds whether the user left or the window was hidden.
    while (self && !closed_ && isVisible())
        delay.MsgWait(250);
}

std::optional<QString> fSHAREDErrorRpt::comments() const
{
    // nullopt means no comment block at all, as distinct from an empty comment.
    if (!comments_)
        return std::nullopt;
    return boxText(txtComments);
}

QString fSHAREDErrorRpt::boxText(const QPlainTextEdit* box)
{
    QString text = box->toPlainText();
    // For example "a\nb" becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString fSHAREDErrorRpt::MailLink() const
{
    // The converter's mail carries the program name and no log.
    if (older())
        return ErrorReport::OlderMailLink(QCoreApplication::applicationName(), boxText(txtError), comments(),
                                          ErrorReport::BugReportAddress());
    return ErrorReport::MailLink(boxText(txtError), comments(), boxText(txtLog),
                                 Files().FileOnly(Log().CurrentLogFilename()),
                                 ErrorReport::BugReportAddress());
}

QString fSHAREDErrorRpt::FullReportText() const
{
    return ErrorReport::FullReport(boxText(txtError), comments(), boxText(txtLog),
                                   ErrorReport::BugReportAddress());
}

void fSHAREDErrorRpt::cmdEnterComments_Click()
{
    commentsArea_->setCurrentWidget(fraComments);
    cmdEnterComments->setEnabled(false);
    txtComments->setFocus();
}

void fSHAREDErrorRpt::cmdViewLog_Click()
{
    logArea_->setCurrentWidget(fraLog);
    cmdViewLog->setEnabled(false);
}

void fSHAREDErrorRpt::txtComments_Change()
{
    comments_ = true;
}

void fSHAREDErrorRpt::cmdEmail_Click()
{
    // Without an address a mail would go to nobody: the report is kept as a file to send instead.
    if (ErrorReport::BugReportAddress().isEmpty()) {
        QString path;
        // The message box appears only when Trap reports that keepReport succeeded.
        if (Trap("cmdEmail_Click", kModule, [&] { path = keepReport(); }))
            Prompter::Instance().MsgBox(
                QStringLiteral("No address for bug reports is set, so no mail was made. Your report is kept "
                               "as\r\n") +
                    path +
                    QStringLiteral("\r\nPlease send that file to the maker through their web site:\r\n") +
                    ErrorReport::MakersSite(),
                Prompter::Buttons::OK, Prompter::Icon::Information);
        return;
    }
    if (older()) {
        bool opened = false;
        Trap("cmdEmail_Click", kModule, [&] { opened = Shell::Instance().OpenDocument(MailLink()); });
        if (!opened)
            Prompter::Instance().MsgBox(QStringLiteral("There was an ERROR?"), Prompter::Buttons::OK,
                                        Prompter::Icon::Exclamation, QStringLiteral("Open URL Error"));
        return;
    }
    Trap("cmdEmail_Click", kModule, [&] { WWW().WebSiteVisit(this, MailLink()); });
}

QString fSHAREDErrorRpt::keepReport()
{
    // The program folder outlasts the run, so the report is still there after a start that failed.
    if (reportPath_.isEmpty())
        reportPath_ = ErrorReport::NewReportPath(ProgramFolder::Path());
    ErrorReport::WriteFullReport(reportPath_, FullReportText());
    QString where = QStringLiteral("Your report is kept as ") + reportPath_;
    if (ErrorReport::BugReportAddress().isEmpty())
        where += QStringLiteral("\nPlease send it to the maker through their web site: ") +
                 ErrorReport::MakersSite();
    lblReportFile->setText(where);
    lblReportFile->show();
    return reportPath_;
}

void fSHAREDErrorRpt::cmdViewReport_Click()
{
    QString path;
    // When the write fails, no file is opened, so a stale report from earlier cannot be shown.
    if (!Trap("cmdViewReport_Click", kModule, [&] { path = keepReport(); }))
        return; // never open an older report in place of this one
    // The report's own folder is passed so the opener can resolve it from there.
    Trap("cmdViewReport_Click", kModule, [&] { WWW().OpenOrTell(path, Files().ExtractPath(path)); });
}

void fSHAREDErrorRpt::cmdHelp_Click()
{
    if (older())
        return; // the converter has no help
    Trap("cmdHelp_Click", kModule, [&] { Help().ShowHelp(this, helpTopic_); });
}

void fSHAREDErrorRpt::cmdExit_Click()
{
    // processEvents may delete the window, so closed_ is set only while it still exists.
    QPointer<fSHAREDErrorRpt> self(this);
    hide();
    QCoreApplication::processEvents();
    if (self)
        closed_ = true;
}

// Overriding reject routes Escape through hide and closed_ rather than QDialog's own rejection.
void fSHAREDErrorRpt::reject()
{
    // Escape leaves the window as "Exit" does.
    cmdExit_Click();
}

void fSHAREDErrorRpt::closeEvent(QCloseEvent* event)
{
    // Marks the end for waitUntilClosed when the close box is used while shown without modality.
    closed_ = true;
    QDialog::closeEvent(event);
}

bool fSHAREDErrorRpt::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking into the comments box is enough to give the report a comment block.
    if (watched == txtComments->viewport() && event->type() == QEvent::MouseButtonPress)
        comments_ = true;
    // The event is never swallowed; the comments box still gets every click.
    return QDialog::eventFilter(watched, event);
}

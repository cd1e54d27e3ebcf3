#pragma once
#include "cSHAREDShowError.h"

#include <QDialog>
#include <optional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

// "Error Reporter": the error text, the log and the user's comments, with a bug report by mail
// or as a text file. Lives for one ShowError call (see cSHAREDShowError).
class fSHAREDErrorRpt : public QDialog
{
    Q_OBJECT
public:
    explicit fSHAREDErrorRpt(QWidget* parent = nullptr, ErrorReport::Form form = ErrorReport::Form::Current);

    QLabel* lblErrorOccurred = nullptr;
    QLabel* lblError = nullptr; // the older form's place for the error text
    QGroupBox* fraErrorDetails = nullptr;
    QPlainTextEdit* txtError = nullptr;
    QGroupBox* fraLog = nullptr;
    QPlainTextEdit* txtLog = nullptr;
    QGroupBox* fraComments = nullptr;
    QPlainTextEdit* txtComments = nullptr;
    QPushButton* cmdViewLog = nullptr;
    QPushButton* cmdEnterComments = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdViewReport = nullptr;
    QPushButton* cmdEmail = nullptr;
    // Where the report file was kept, once it was.
    QLabel* lblReportFile = nullptr;

    // Fills the window and shows it modally; returns when the user has left it.
    void ShowError(const QString& ErrorMessage, const QString& HelpIndex);
    void MakeClean() { comments_ = false; }

    QString HelpTopic() const { return helpTopic_; }
    // Whether the user has clicked into or changed the comments box.
    bool CommentsEntered() const { return comments_; }
    // Whether the user has left the window with "Exit" or the close box.
    bool Closed() const { return closed_; }

    // The mail link and the report text as the buttons build them from the boxes.
    QString MailLink() const;
    QString FullReportText() const;
    // The report file this window wrote, in the program folder; empty until one was written.
    QString ReportPath() const { return reportPath_; }

public Q_SLOTS:
    void cmdEnterComments_Click();
    void cmdViewLog_Click();
    void txtComments_Change();
    void cmdEmail_Click();
    void cmdViewReport_Click();
    void cmdHelp_Click();
    void cmdExit_Click();

protected:
    // Shows the window modally. Raises RuntimeError 401 or 402 when the platform refuses a modal
    // showing; Qt itself never does, but a refused showing must still end with the user's exit.
    virtual void ShowModal();
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void useOlderForm();
    bool older() const { return form_ == ErrorReport::Form::Converter; }
    // A box's text with CR LF line ends, as the report and the mail expect.
    static QString boxText(const QPlainTextEdit* box);
    std::optional<QString> comments() const;
    void waitUntilClosed();
    // Writes the report file (again, under the same name, for a later click) and says where it is.
    // Raises RuntimeError when it was not written.
    QString keepReport();

    ErrorReport::Form form_;
    QWidget* logHolder_ = nullptr;
    QStackedLayout* logArea_ = nullptr;
    QStackedLayout* commentsArea_ = nullptr;
    QString helpTopic_;
    QString reportPath_;
    bool comments_ = false;
    bool closed_ = false;
};

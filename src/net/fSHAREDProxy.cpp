/*
 * Shows the stored proxy choice and fields in a dialog and hands the edited values back when OK is
 * pressed. The constructor builds the three options, the field frame and the buttons, then
 * connects them. Form_Load runs only after those connections, so setting the stored option fires
 * option_Click and sets the frame's state. choice() turns the option buttons into a
 * ProxyForm::Choice, which both option_Click and cmdOK_Click use. setup_ does the loading and the
 * checking; the dialog only closes once setup_.Accept reports no message.
 */
#include "fSHAREDProxy.h"

#include "foundation/cSharedHelp.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Sets the object name and returns the same widget, so one expression can create, name and store
// it.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Builds a named field that masks what is typed; both password fields come from here, so they
// always look the same.
QLineEdit* passwordField(const char* name, QWidget* parent)
{
    auto* field = named(new QLineEdit(parent), name);
    field->setEchoMode(QLineEdit::Password);
    // Every character shows as "*".
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return field;
}
} // namespace

fSHAREDProxy::fSHAREDProxy(cSHAREDSettings& settings, SecretStore& secrets, QWidget* parent)
    : QDialog(parent), setup_(settings, secrets)
{
    setObjectName(QStringLiteral("fSHAREDProxy"));
    setWindowTitle(QStringLiteral("Proxy Setup"));
    optNamed = named(new QRadioButton(QStringLiteral("Manual Settings"), this), "optNamed");
    optNamed->setToolTip(QStringLiteral("Allows you to specify proxy settings manually"));
    optDefault = named(new QRadioButton(QStringLiteral("System Default Proxy"), this), "optDefault");
    optDefault->setToolTip(QStringLiteral("Uses your system's proxy settings"));
    optNoProxy = named(new QRadioButton(QStringLiteral("No Proxy"), this), "optNoProxy");
    optNoProxy->setToolTip(QStringLiteral("Switches off the proxy"));
    // No Proxy is checked before the signals are connected, so this sets the starting state
    // without calling option_Click.
    optNoProxy->setChecked(true);

    Frame1 = named(new QGroupBox(QStringLiteral("Proxy Settings"), this), "Frame1");
    Label1 = named(new QLabel(QStringLiteral("Server:"), Frame1), "Label1");
    txtServer = named(new QLineEdit(Frame1), "txtServer");
    Label2 = named(new QLabel(QStringLiteral("Port:"), Frame1), "Label2");
    txtPort = named(new QLineEdit(Frame1), "txtPort");
    Label4 = named(new QLabel(QStringLiteral("User:"), Frame1), "Label4");
    txtUser = named(new QLineEdit(Frame1), "txtUser");
    Label3 = named(new QLabel(QStringLiteral("Password:"), Frame1), "Label3");
    txtPassword = passwordField("txtPassword", Frame1);
    Label5 = named(new QLabel(QStringLiteral("Enter Again:"), Frame1), "Label5");
    txtPassword2 = passwordField("txtPassword2", Frame1);
    auto* grid = new QGridLayout(Frame1);
    // Each pair becomes one grid row: the label goes in column 0 and its field in column 1. The
    // label's buddy is set to the field, so the label's shortcut focuses it.
    const std::pair<QLabel*, QLineEdit*> rows[] = {{Label1, txtServer},
                                                   {Label2, txtPort},
                                                   {Label4, txtUser},
                                                   {Label3, txtPassword},
                                                   {Label5, txtPassword2}};
    int row = 0;
    for (const auto& [label, field] : rows) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
    }
    // The frame starts disabled and stays that way until option_Click runs for a real change of
    // option.
    Frame1->setEnabled(false);

    cmdHelp = named(new QPushButton(QStringLiteral("Help"), this), "cmdHelp");
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);

    auto* options = new QVBoxLayout;
    options->addWidget(optNamed);
    options->addWidget(optDefault);
    options->addWidget(optNoProxy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);

    // toggled fires for the button being unchecked as well as for the one being checked, so one
    // switch calls option_Click twice. Each call reads all three buttons again, so the last call
    // wins.
    for (QRadioButton* option : {optNamed, optDefault, optNoProxy})
        connect(option, &QRadioButton::toggled, this, &fSHAREDProxy::option_Click);
    connect(cmdOK, &QPushButton::clicked, this, &fSHAREDProxy::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &fSHAREDProxy::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &fSHAREDProxy::cmdHelp_Click);
    // This runs after the connections above, so a stored choice other than No Proxy enables or
    // disables the frame through option_Click.
    Form_Load();
}

void fSHAREDProxy::Form_Load()
{
    // A stored choice of NoProxy changes nothing, because that button is already checked and emits
    // no signal. The frame then stays disabled.
    const ProxyForm form = setup_.Load();
    switch (form.choice) {
    case ProxyForm::NoProxy:
        optNoProxy->setChecked(true);
        break;
    case ProxyForm::SystemDefault:
        optDefault->setChecked(true);
        break;
    case ProxyForm::Manual:
        optNamed->setChecked(true);
        break;
    }
    txtPort->setText(form.port);
    txtServer->setText(form.server);
    txtUser->setText(form.user);
    txtPassword->setText(form.password);
    txtPassword2->setText(form.password2);
}

// If neither System Default nor Manual is checked, the answer is NoProxy. Example: Manual checked
// gives Manual.
ProxyForm::Choice fSHAREDProxy::choice() const
{
    if (optDefault->isChecked())
        return ProxyForm::SystemDefault;
    return optNamed->isChecked() ? ProxyForm::Manual : ProxyForm::NoProxy;
}

void fSHAREDProxy::option_Click()
{
    // ProxySetup decides from the choice alone whether the server, port, user and password fields
    // can be edited.
    Frame1->setEnabled(ProxySetup::FieldsEnabled(choice()));
}

void fSHAREDProxy::cmdOK_Click()
{
    ProxyForm form;
    form.choice = choice();
    form.server = txtServer->text();
    form.port = txtPort->text();
    form.user = txtUser->text();
    form.password = txtPassword->text();
    form.password2 = txtPassword2->text();
    // When Accept returns a message, the user sees it and the dialog stays open with the values
    // still in place. Only when no message comes back does the dialog accept.
    if (const auto message = setup_.Accept(form)) {
        Prompter::Instance().MsgBox(*message);
        return;
    }
    accept();
    // Gives queued events a turn before the slot returns.
    QCoreApplication::processEvents();
}

void fSHAREDProxy::cmdCancel_Click()
{
    reject();
    QCoreApplication::processEvents();
}

void fSHAREDProxy::cmdHelp_Click()
{
    Help().ShowHelp(this);
}

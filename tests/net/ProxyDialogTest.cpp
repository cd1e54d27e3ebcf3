#include "NetTestBase.h"
#include "net/ProxySettings.h"
#include "net/cSharedDecrypt.h"
#include "net/fSHAREDInternet.h"
#include "net/fSHAREDProxy.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Cp1252.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <sys/stat.h>

namespace {
class ProxyDialogTest : public NetTestBase
{
protected:
    ProxyDialogTest() { Prompter::SetInstance(&prompter); }
    ~ProxyDialogTest() override { Prompter::SetInstance(nullptr); }

    QString stored(const char* key) const
    {
        return CStr(settings.sGet(QString::fromLatin1(key), Value(QString())));
    }
    // The dialog's choice, the frame's state and every field, as one text.
    static QString shown(const fSHAREDProxy& d)
    {
        const QString choice = d.optNamed->isChecked()     ? QStringLiteral("manual")
                               : d.optDefault->isChecked() ? QStringLiteral("default")
                               : d.optNoProxy->isChecked() ? QStringLiteral("none")
                                                           : QStringLiteral("?");
        return QStringList{choice,
                           d.Frame1->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                           d.txtServer->text(),
                           d.txtPort->text(),
                           d.txtUser->text(),
                           d.txtPassword->text(),
                           d.txtPassword2->text()}
            .join(QLatin1Char('|'));
    }
    void type(fSHAREDProxy& d, const QString& password, const QString& again)
    {
        d.optNamed->setChecked(true);
        d.txtServer->setText(QStringLiteral("proxy.local"));
        d.txtPort->setText(QStringLiteral("3128"));
        d.txtUser->setText(QStringLiteral("me"));
        d.txtPassword->setText(password);
        d.txtPassword2->setText(again);
    }

    RecordingPrompter prompter;
};

struct LoadCase
{
    const char* settingsFile;
    const char* shown;
};

TEST_F(ProxyDialogTest, OpensWithTheStoredChoice)
{
    const LoadCase cases[] = {
        {"", "none|off|||||"},
        {"ProxyType,2\r\nProxyServer,p\r\nProxyPort,8080\r\nProxyUser,u\r\n", "manual|on|p|8080|u||"},
        {"ProxyType,0\r\n", "default|off|||||"},
        {"ProxyType,5\r\n", "none|off|||||"},
        {"ProxyType,abc\r\n", "default|off|||||"},
        {"ProxyType,1\r\nProxyPwd,hunter2\r\n", "none|off||||hunter2|hunter2"},
    };
    for (const LoadCase& c : cases) {
        folder.write(QStringLiteral("Zov.ini"), c.settingsFile);
        settings.LoadSettings(folder.file(QStringLiteral("Zov.ini")));
        fSHAREDProxy dialog(settings, keyring);
        EXPECT_EQ(shown(dialog), QLatin1String(c.shown)) << c.settingsFile;
    }
    EXPECT_TRUE(LogText().contains(QLatin1String("(13) in Form_Load of module fSHAREDProxy")));
}

TEST_F(ProxyDialogTest, ControlsCaptionsAndTips)
{
    fSHAREDProxy dialog(settings, keyring);
    EXPECT_EQ(dialog.windowTitle(), QLatin1String("Proxy Setup"));
    EXPECT_EQ(dialog.optDefault->toolTip(), QLatin1String("Uses your system's proxy settings"));
    EXPECT_EQ(dialog.optNamed->toolTip(), QLatin1String("Allows you to specify proxy settings manually"));
    EXPECT_EQ(dialog.optNoProxy->toolTip(), QLatin1String("Switches off the proxy"));
    EXPECT_EQ(dialog.Frame1->title(), QLatin1String("Proxy Settings"));
    EXPECT_EQ(dialog.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.txtPassword2->echoMode(), QLineEdit::Password);
    // The frame follows the choice; the fields keep their texts.
    dialog.txtServer->setText(QStringLiteral("kept"));
    dialog.optNamed->setChecked(true);
    EXPECT_TRUE(dialog.Frame1->isEnabled());
    dialog.optDefault->setChecked(true);
    EXPECT_FALSE(dialog.Frame1->isEnabled());
    EXPECT_EQ(dialog.txtServer->text(), QLatin1String("kept"));
}

TEST_F(ProxyDialogTest, OkWithNothingStoredStoresNoProxyAndEmptyValues)
{
    fSHAREDProxy dialog(settings, keyring);
    dialog.cmdOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CLng(settings.sGet(QStringLiteral("ProxyType"))), 1);
    for (const char* key : {"ProxyServer", "ProxyPort", "ProxyUser", "ProxyPwd"}) {
        EXPECT_TRUE(settings.IsSettingPresent(QString::fromLatin1(key))) << key;
        EXPECT_EQ(stored(key), QString()) << key;
    }
}

TEST_F(ProxyDialogTest, TypeFiveBecomesNoProxyOnOk)
{
    settings.sSet(QStringLiteral("ProxyType"), Value(int32_t(5)));
    fSHAREDProxy dialog(settings, keyring);
    dialog.cmdOK->click();
    EXPECT_EQ(CLng(settings.sGet(QStringLiteral("ProxyType"))), 1);
}

TEST_F(ProxyDialogTest, PasswordsDifferingInLetterCaseAreRefused)
{
    fSHAREDProxy dialog(settings, keyring);
    dialog.show();
    type(dialog, QStringLiteral("Secret"), QStringLiteral("secret"));
    dialog.cmdOK->click();
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_EQ(prompter.Messages()[0].prompt,
              QLatin1String("Your passwords don't match.  Please retype them."));
    EXPECT_EQ(prompter.Messages()[0].caption, QLatin1String("Zov2"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(settings.SettingsCount(), 0);
    dialog.cmdCancel->click();
}

TEST_F(ProxyDialogTest, CancelStoresNothing)
{
    settings.sSet(QStringLiteral("ProxyType"), Value(int32_t(0)));
    const QByteArray before = settings.FileBytes();
    fSHAREDProxy dialog(settings, keyring);
    type(dialog, QStringLiteral("x"), QStringLiteral("x"));
    dialog.cmdCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.FileBytes(), before);
    EXPECT_TRUE(keyring.Secrets.isEmpty());
}

// The password goes to the keyring; the settings file keeps only the scrambled empty text.
TEST_F(ProxyDialogTest, APasswordWithSpecialCharactersLivesInTheKeyring)
{
    const QString password = QStringLiteral("<a b> &c");
    {
        fSHAREDProxy dialog(settings, keyring);
        type(dialog, password, password);
        dialog.cmdOK->click();
    }
    EXPECT_EQ(keyring.Secrets.value(QStringLiteral("ProxyPwd")), password);
    EXPECT_EQ(stored("ProxyPwd"), QString());
    EXPECT_EQ(CLng(settings.sGet(QStringLiteral("ProxyType"))), 2);
    EXPECT_EQ(stored("ProxyServer"), QLatin1String("proxy.local"));
    EXPECT_EQ(stored("ProxyPort"), QLatin1String("3128"));
    EXPECT_EQ(stored("ProxyUser"), QLatin1String("me"));
    fSHAREDProxy again(settings, keyring);
    EXPECT_EQ(again.txtPassword->text(), password);
    EXPECT_EQ(again.txtPassword2->text(), password);
    EXPECT_FALSE(LogText().contains(password));
}

TEST_F(ProxyDialogTest, WithoutAKeyringThePasswordIsScrambledAndTheFileOwnerOnly)
{
    keyring.Available = false;
    const QString password = QStringLiteral("<a b> &c");
    {
        fSHAREDProxy dialog(settings, keyring);
        type(dialog, password, password);
        dialog.cmdOK->click();
    }
    const QString scrambled = stored("ProxyPwd");
    EXPECT_FALSE(scrambled.isEmpty());
    EXPECT_FALSE(scrambled.contains(QLatin1String("a b")));
    EXPECT_EQ(Decrypter().Decrypt(scrambled), password);
    ASSERT_TRUE(settings.SaveSettings(folder.file(QStringLiteral("Zov.ini"))));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file(QStringLiteral("Zov.ini"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(folder.read(QStringLiteral("Zov.ini")).contains("a b"));

    cSHAREDSettings reloaded;
    reloaded.LoadSettings(folder.file(QStringLiteral("Zov.ini")));
    fSHAREDProxy again(reloaded, keyring);
    EXPECT_EQ(again.txtPassword->text(), password);
    EXPECT_TRUE(LogText().contains(QLatin1String("No keyring answered")));
    EXPECT_FALSE(LogText().contains(password));
    // The log, too, is its owner's alone.
    ASSERT_EQ(::stat(QFile::encodeName(log.CurrentLogFilename()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Without a keyring, a password the scrambling cannot hold is refused before anything is stored,
// naming each character that cannot be kept once; with a keyring any password is kept.
TEST_F(ProxyDialogTest, WithoutAKeyringAPasswordTheScramblingCannotHoldIsRefusedByItsCharacters)
{
    const struct
    {
        QString password;
        const char* refused; // the characters named, or nullptr when the password is stored
    } cases[] = {
        {QStringLiteral("Stra\u00DFe1"), "\u00DF"},
        {QStringLiteral("5\u20AC"), "\u20AC"},
        {QStringLiteral("\u00A2\u00DF\u00A2 x\u00A0"), "\u00A2\u00DF\u00A0"},
        {QStringLiteral("\u03A9mega \U0001F600"), "\u03A9\U0001F600"},
        {QStringLiteral("caf\u00E9 <&> \u2013"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        for (const bool keyringAnswers : {false, true}) {
            cSHAREDSettings stored;
            stored.sSet(QStringLiteral("ProxyPwd"), Value(QStringLiteral("old")));
            MemorySecretStore secrets;
            secrets.Available = keyringAnswers;
            ProxyForm form;
            form.choice = ProxyForm::Manual;
            form.server = QStringLiteral("proxy.local");
            form.password = form.password2 = c.password;
            const std::optional<QString> refusal = ProxySetup(stored, secrets).Accept(form);
            if (c.refused && !keyringAnswers) {
                ASSERT_TRUE(refusal.has_value());
                EXPECT_TRUE(
                    refusal->contains(QLatin1Char('"') + QString::fromUtf8(c.refused) + QLatin1Char('"')))
                    << refusal->toStdString();
                EXPECT_EQ(stored.SettingsCount(), 1);
                EXPECT_EQ(CStr(stored.sGet(QStringLiteral("ProxyPwd"))), QLatin1String("old"));
                continue;
            }
            EXPECT_FALSE(refusal.has_value());
            EXPECT_EQ(CLng(stored.sGet(QStringLiteral("ProxyType"))), 2);
            const QString kept = keyringAnswers
                                     ? secrets.Secrets.value(QStringLiteral("ProxyPwd"))
                                     : Decrypter().Decrypt(CStr(stored.sGet(QStringLiteral("ProxyPwd"))));
            EXPECT_EQ(kept, c.password);
        }
    }
}

TEST_F(ProxyDialogTest, ARefusedPasswordKeepsTheDialogOpenWithTheReason)
{
    keyring.Available = false;
    settings.sSet(QStringLiteral("ProxyPwd"), Value(QStringLiteral("old")));
    fSHAREDProxy dialog(settings, keyring);
    dialog.show();
    type(dialog, QStringLiteral("Stra\u00DFe1"), QStringLiteral("Stra\u00DFe1"));
    dialog.cmdOK->click();
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_TRUE(prompter.Messages()[0].prompt.startsWith(
        QStringLiteral("The password contains characters that cannot be stored: \"\u00DF\".")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(stored("ProxyPwd"), QLatin1String("old"));
    EXPECT_FALSE(settings.IsSettingPresent(QStringLiteral("ProxyType")));

    // Retyped without it, the password is kept and the dialog closes.
    type(dialog, QStringLiteral("Strasse1"), QStringLiteral("Strasse1"));
    dialog.cmdOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Decrypter().Decrypt(stored("ProxyPwd")), QLatin1String("Strasse1"));
}

TEST_F(ProxyDialogTest, ThePlainStoredPasswordReachesTheTransferUnchanged)
{
    settings.sSet(QStringLiteral("ProxyPwd"), Value(QStringLiteral("hunter2")));
    settings.sSet(QStringLiteral("ProxyUser"), Value(QStringLiteral("me")));
    fSHAREDInternet form(settings, keyring);
    EXPECT_EQ(form.ProxyPassword(), QLatin1String("hunter2"));
    EXPECT_EQ(form.ProxyUser(), QLatin1String("me"));
}
} // namespace

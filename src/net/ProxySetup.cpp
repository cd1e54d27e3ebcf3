#include "ProxySetup.h"

#include "ProxySettings.h"
#include "cSharedEncrypt.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "runtime/Value.h"

namespace {
constexpr const char* kModule = "fSHAREDProxy";

QString unstorableMessage(const QString& characters)
{
    return QStringLiteral("The password contains characters that cannot be stored: \"") + characters +
           QStringLiteral("\". No keyring is available, so the password is kept scrambled in the settings "
                          "file, and the scrambling cannot hold these characters; please remove or replace "
                          "them.");
}
} // namespace

ProxyForm ProxySetup::Load() const
{
    const ProxySettings stored(settings_, secrets_);
    ProxyForm form;
    int16_t type = 0;
    Trap("Form_Load", kModule, [&] { type = stored.ProxyType(); });
    if (type == ProxyForm::NoProxy || type == ProxyForm::SystemDefault || type == ProxyForm::Manual)
        form.choice = ProxyForm::Choice(type);
    Trap("Form_Load", kModule, [&] {
        form.port = stored.Port();
        form.server = stored.Server();
        form.user = stored.User();
    });
    Trap("Form_Load", kModule, [&] { form.password = form.password2 = stored.Password(); });
    return form;
}

std::optional<QString> ProxySetup::Accept(const ProxyForm& form)
{
    if (form.password != form.password2)
        return QStringLiteral("Your passwords don't match.  Please retype them.");
    // Without a keyring the password is kept scrambled, and what cannot be scrambled would be lost:
    // the user retypes it before anything is stored.
    const QString unscramblable = Encrypter().Unscramblable(form.password);
    if (!unscramblable.isEmpty() && !ProxySettings(settings_, secrets_).KeepInKeyring(form.password))
        return unstorableMessage(unscramblable);
    settings_.sSet(QStringLiteral("ProxyServer"), Value(form.server));
    settings_.sSet(QStringLiteral("ProxyPort"), Value(form.port));
    settings_.sSet(QStringLiteral("ProxyUser"), Value(form.user));
    Trap("cmdOK_Click", kModule, [&] { ProxySettings(settings_, secrets_).StorePassword(form.password); });
    settings_.sSet(QStringLiteral("ProxyType"), Value(int32_t(form.choice)));
    return std::nullopt;
}

#include "modInstance.h"

#include "events/AppContext.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/InstanceChannel.h"
#include "platform/Prompter.h"

#include <QFileInfo>
#include <cstdio>

namespace modInstance {

namespace {
// Told on stderr and in a message. Not in the log: the log is a file of the running copy, and no
// file of the user is written by two processes.
int tell(const QString& message)
{
    std::fprintf(stderr, "Zov2: %s\n", qPrintable(message));
    Prompter::Instance().MsgBox(message, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    return 1;
}
} // namespace

QByteArray AnswerLogin(const QString& command)
{
    if (command != kLoginCommand)
        return {};
    Log().LogEvent(QStringLiteral("Started again at login; Brevant is already running"));
    return QByteArrayLiteral("RUNNING\n");
}

int HandOver(InstanceChannel& channel, bool atLogin)
{
    if (channel.TryLock() || channel.TakesNoWrites())
        return -1;
    if (const QString fault = channel.LockFault(); !fault.isEmpty())
        return tell(
            QStringLiteral("Zov2 cannot tell whether another copy runs on your events: its lock file ") +
            channel.LockPath() + QLatin1Char(' ') + fault +
            QStringLiteral(". Zov2 ends without changing anything."));
    // A live copy holds the lock. It may still be loading its events (no hidden window yet), so the
    // command is retried while it holds the lock; two full copies must never run side by side.
    constexpr int patience = InstanceChannel::kStartingPatienceMs;
    const auto attempt = [&] {
        if (atLogin)
            return channel.Ask(kLoginCommand, 500).has_value();
        return channel.Send(QStringLiteral("SHOW"), 500);
    };
    switch (channel.Reach(attempt, patience)) {
    case InstanceChannel::Reached::Answered:
        return 0;
    case InstanceChannel::Reached::LockTaken:
        return -1; // the other copy ended meanwhile
    case InstanceChannel::Reached::NoAnswer:
        break;
    }
    const QString holder = channel.Holder();
    return tell(QStringLiteral("Zov2 is already running") +
                (holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + QLatin1Char(')')) +
                QStringLiteral(" but did not answer within ") + QString::number(patience / 1000) +
                QStringLiteral(" seconds; it may still be loading your events, or it may hang. This copy "
                               "ends without changing anything; start Zov2 again once the running copy "
                               "shows its icon, or once it has ended."));
}

} // namespace modInstance

namespace {
// Why a data folder's lock was not taken, naming the copy that holds it or the fault.
QString refusal(const InstanceChannel& channel, const QString& dataFolder)
{
    const QString holder = channel.Holder();
    if (channel.LockFault().isEmpty())
        return QStringLiteral("Another copy of Zov2") +
               (holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + QLatin1Char(')')) +
               QStringLiteral(" runs on the events in the data folder ") + dataFolder + QLatin1Char('.');
    return QStringLiteral("Zov2 cannot tell whether another copy runs on the events in the data folder ") +
           dataFolder + QStringLiteral(": its lock file ") + channel.LockPath() + QLatin1Char(' ') +
           channel.LockFault() + QLatin1Char('.');
}
} // namespace

DataFolderLock::DataFolderLock() = default;

DataFolderLock::~DataFolderLock()
{
    current_ = nullptr;
    previous_ = nullptr;
}

QString DataFolderLock::Take(const QString& dataFolder, const QString& userFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == folder_)
        return {};
    auto channel = std::make_unique<InstanceChannel>(dataFolder);
    const bool needed = !canonical.isEmpty() && canonical != QFileInfo(userFolder).canonicalFilePath();
    if (needed && !channel->TryLock()) {
        if (!channel->TakesNoWrites())
            return refusal(*channel, dataFolder);
        Log().LogEvent(QStringLiteral("The data folder ") + dataFolder +
                       QStringLiteral(" takes no writes, so Zov2 uses it without its lock"));
    }
    InstanceChannel* taken = needed && !channel->TakesNoWrites() ? channel.get() : nullptr;
    // What was held before is let go of once the stores have left it (a later Take first).
    if (InstanceChannel* older = previous_.exchange(current_.load()))
        older->Release();
    current_ = taken;
    folder_ = taken ? canonical : QString();
    if (taken)
        channels_.push_back(std::move(channel));
    return {};
}

void DataFolderLock::LetGoOfPrevious()
{
    if (InstanceChannel* older = previous_.exchange(nullptr))
        older->Release();
}

void DataFolderLock::Release() noexcept
{
    for (auto* held : {&current_, &previous_})
        if (InstanceChannel* channel = held->load())
            channel->Release();
}

namespace modInstance {

QString FollowDataFolder(AppContext& ctx, DataFolderLock& lock, const std::optional<QString>& previousPath)
{
    const QString refused = lock.Take(ctx.DataFolder(), ctx.ProgramFolder);
    if (refused.isEmpty())
        return {};
    cSHAREDSettings& settings = ctx.settings();
    const QString wanted = ctx.DataFolder();
    if (previousPath)
        settings.sSet(QStringLiteral("DataPath"), *previousPath);
    else
        settings.DeleteSettingByName(QStringLiteral("DataPath"));
    const bool saved = settings.SaveSettings(ctx.SettingsFilePath);
    const QString message =
        refused + QStringLiteral(" Zov2 stays on the events in the data folder ") + ctx.DataFolder() +
        (saved ? QStringLiteral(", and the data path is set back to it.")
               : QStringLiteral("; the data path is set back to it for this run, but the settings file ") +
                     ctx.SettingsFilePath + QStringLiteral(" could not be written and still names ") +
                     wanted + QLatin1Char('.'));
    Log().LogEvent(message);
    return message;
}

} // namespace modInstance

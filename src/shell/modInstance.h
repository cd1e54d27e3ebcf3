#pragma once
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class InstanceChannel;

// The single-instance hand-over of a new copy, and the lock of the data folder the settings name.
namespace modInstance {
// -1 when no other copy runs on the user's folder: this copy holds the lock and starts. Otherwise
// the exit status for this copy, which must end at once without writing anything: 0 when the
// running copy was told to show itself, 1 when it could not be reached or the lock could not be
// taken (the user has been told). A start at login (`atLogin`) only makes sure the running copy
// answers and leaves its window as it is: a login entry run twice opens nothing.
int HandOver(InstanceChannel& channel, bool atLogin = false);
// The command of a start at login, and the running copy's answer to it.
inline const QString kLoginCommand = QStringLiteral("LOGIN");
QByteArray AnswerLogin(const QString& command);
} // namespace modInstance

// The lock of a data folder apart from the user's folder: another installation of this user's, with
// a user's folder of its own, may name the same one. It follows the data folder as the settings
// change it: the new folder's lock is taken while the stores are still on the old one.
class DataFolderLock
{
public:
    DataFolderLock();
    ~DataFolderLock();

    // Takes the lock of `dataFolder` and keeps the one held so far; "" when this copy may work on
    // the folder, otherwise why not, in a sentence naming the holder or the fault. The user's
    // folder has its own lock, a folder that is not there holds no events (its saves report
    // that), and one that takes no writes cannot be written by any copy: none of them is locked.
    QString Take(const QString& dataFolder, const QString& userFolder);
    // Lets go of the lock held before the last Take, once the stores have left that folder.
    void LetGoOfPrevious();
    // Lets go of every lock with system calls only, from any thread, just before the process ends.
    void Release() noexcept;

private:
    QString folder_; // the canonical folder locked now, "" when none is
    // Every channel stays until the end: the watchdog may be letting go of one it has just read.
    std::vector<std::unique_ptr<InstanceChannel>> channels_;
    std::atomic<InstanceChannel*> current_ = nullptr;
    std::atomic<InstanceChannel*> previous_ = nullptr;
};

namespace modInstance {
// After the settings dialog, before the stores follow the data folder the settings now name: its
// lock is taken. When it is refused, the data path is put back to `previousPath` (nullopt: none
// was set) and saved, so that settings and stores stay on the folder this copy holds, and the
// message for the user is returned; "" when the stores may follow the settings.
QString FollowDataFolder(AppContext& ctx, DataFolderLock& lock, const std::optional<QString>& previousPath);
} // namespace modInstance

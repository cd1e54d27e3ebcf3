/*
 * Holds the run-wide folders, the settings access, the event stores and the two share workers.
 * Settings are read through settingText, which turns a failed read into "", so an unreadable
 * setting acts as unset. The data folder falls back to the program folder when DataPath is empty
 * or refused, and the refusal is cached for each value of the setting. Each share worker remembers
 * the slashed folder its jobs were last given and leaves a busy job when that folder changes.
 * CreateStores waits for any background save before it replaces the stores.
 */
#include "AppContext.h"

#include "PendingSave.h"
#include "ShareWorker.h"
#include "UserListChangeRecord.h"
#include "clsDbXml.h"
#include "clsLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "runtime/OwnFolder.h"

#include <QFileInfo>

namespace {
QString settingText(cSHAREDSettings& settings, const char* name)
{
    try {
        return CStr(settings.sGet(QString::fromLatin1(name)));
    } catch (const RuntimeError&) {
        return {};
    }
}

// Why a data folder is not used; a folder not there holds no events to load and takes none: the
// saves report that.
QString refusalOf(const QString& dataPath)
{
    const OwnFolder::Verdict verdict = OwnFolder::Check(dataPath);
    return verdict == OwnFolder::Verdict::Missing ? QString() : OwnFolder::Reason(verdict);
}

QString dataFolderOf(const QString& dataPath, const QString& refusal, const QString& programFolder)
{
    // Any refusal, as well as an empty path, falls back: a DataPath naming a folder other users
    // can write yields the program folder.
    return dataPath.isEmpty() || !refusal.isEmpty() ? programFolder : dataPath;
}
} // namespace

AppContext::AppContext()
    : saveShareWorker_(std::make_unique<ShareWorker>()), saving_(std::make_unique<PendingSave>()),
      shareWorker_(std::make_unique<ShareWorker>())
{
    saveShareWorker_->AnswerLateOnThisThread();
}
AppContext::~AppContext() = default;

void AppContext::WaitForPendingSave()
{
    saving_->Wait();
}

ShareWorker& AppContext::ShareIO()
{
    return ShareIO(SharedFolder());
}

ShareWorker& AppContext::ShareIO(const QString& folder)
{
    const QString slashed = Files().AddSlashIfMissing(folder);
    // Compared in slashed form, so "a/b" and "a/b/" count as one folder; on a real change a
    // running job is left rather than waited for.
    if (slashed != shareFolder_) {
        if (shareWorker_->Busy())
            shareWorker_->Leave();
        shareFolder_ = slashed;
    }
    return *shareWorker_;
}

ShareWorker& AppContext::SaveShareIO()
{
    const QString slashed = Files().AddSlashIfMissing(SharedFolder());
    // The save's thread may be giving it a job: the folder is left once that save is done.
    if (slashed != saveShareFolder_ && !saving_->Pending()) {
        if (saveShareWorker_->Busy()) {
            saveShareWorker_->Leave();
            // Asked for again after each Leave, as in the constructor, so this worker's late
            // answers keep coming to the window thread.
            saveShareWorker_->AnswerLateOnThisThread();
        }
        saveShareFolder_ = slashed;
    }
    return *saveShareWorker_;
}

cSHAREDSettings& AppContext::settings() const
{
    // Null Settings means the program-wide store.
    return Settings ? *Settings : ::Settings();
}

QString AppContext::Owner() const
{
    return settingText(settings(), "Owner");
}

QString AppContext::SharedFolder() const
{
    const QString folder = settingText(settings(), "SharedDataPath");
    return folder.isEmpty() ? ProgramFolder : folder;
}

bool AppContext::Flag(const QString& key, bool defaultValue) const
{
    try {
        // A value CBool cannot read throws, and the default is returned instead.
        return CBool(settings().sGet(key, defaultValue));
    } catch (const RuntimeError&) {
        return defaultValue;
    }
}

QString AppContext::DataFolder() const
{
    return dataFolderOf(settingText(settings(), "DataPath"), DataPathRefusal(), ProgramFolder);
}

QString AppContext::WriteRefusal(const QString& file) const
{
    return OwnFolder::WriteProblem(QFileInfo(file).absolutePath());
}

QString AppContext::DataPathRefusal() const
{
    const QString folder = settingText(settings(), "DataPath");
    // Keyed on the setting's text: only a changed value runs OwnFolder::Check again, so a folder
    // keeps its first verdict for the run.
    if (folder != judgedDataPath_) {
        dataPathRefusal_ = refusalOf(folder);
        judgedDataPath_ = folder;
    }
    return dataPathRefusal_;
}

QString AppContext::settingsFileIn(const QString& folder)
{
    return Files().AddSlashIfMissing(folder) + QStringLiteral("Zov.ini");
}

QString AppContext::EventFileIn(const QString& folder)
{
    return Files().AddSlashIfMissing(folder) + QStringLiteral("Events.xml");
}

qint64 AppContext::EventFileBytesAt(const QString& programFolder)
{
    cSHAREDSettings settings;
    // A settings object of its own, so this works before the program's store is loaded; a settings
    // file that fails to load leaves DataPath "" and thus the program folder. A missing event file
    // has size 0.
    const QString dataPath =
        settings.LoadSettings(settingsFileIn(programFolder)) ? settingText(settings, "DataPath") : QString();
    return QFileInfo(EventFileIn(dataFolderOf(dataPath, refusalOf(dataPath), programFolder))).size();
}

qint64 AppContext::SharedFileLimit() const
{
    constexpr qint64 kMegabyte = 1024 * 1024;
    constexpr int kDefaultMegabytes = 256;
    try {
        // "2" gives 2,097,152 bytes; "0.5", a value above 1,048,576 or text that does not convert
        // gives the default 268,435,456.
        const double megabytes =
            CDbl(settings().sGet(QStringLiteral("SharedFileLimitMB"), kDefaultMegabytes));
        if (megabytes >= 1 && megabytes <= 1024 * 1024)
            return qint64(megabytes * kMegabyte);
    } catch (const RuntimeError&) {
    }
    return qint64(kDefaultMegabytes) * kMegabyte;
}

bool AppContext::SilentStart() const
{
    return StartedAtLogin || Flag(QStringLiteral("SilentStart"), false);
}

void AppContext::SetProgramFolder(const QString& folder)
{
    // A one-character folder such as "/" is kept whole, so the root is not turned into "".
    ProgramFolder = folder.size() > 1 ? Files().RemoveSlashFromEnd(folder) : folder;
    SettingsFilePath = settingsFileIn(ProgramFolder);
    ResourceFolder = ProgramFolder;
}

void AppContext::SetResourceFolder(const QString& folder)
{
    ResourceFolder = folder.size() > 1 ? Files().RemoveSlashFromEnd(folder) : folder;
}

void AppContext::CreateStores()
{
    // A save still being written reads the stores it would replace.
    WaitForPendingSave();
    // The category table comes first, the stores next, and the shared state is kept only once all
    // of them exist.
    CategoryTable = std::make_unique<clsLayers>(SettingsFilePath, settings());
    CategoryTable->LoadLayers();
    LocalEvents = std::make_unique<clsDbXml>(*this);
    LocalEvents->IsEventsDB = true;
    SharedEvents = std::make_unique<clsDbXml>(*this);
    SharedEvents->IsSharedDB = true;
    ExpiredEvents = std::make_unique<clsDbXml>(*this);
    ExpiredEvents->IsExpiredDB = true;
    KeepSharedState();
}

void AppContext::KeepSharedState()
{
    // What the shared folder was at the last run's good load, so that a start while it is away
    // does not take an empty mount point for it.
    if (ProgramFolder.isEmpty())
        return;
    SharedState.KeepIn(ProgramFolder + QStringLiteral("/SharedFolder.dat"));
    // A change already waiting in memory is not replaced by the one in the file.
    if (!UserListWaiting)
        UserListWaiting = UserListChangeRecord::Read(UserListChangeFile());
}

QString AppContext::UserListChangeFile() const
{
    return ProgramFolder.isEmpty() ? QString() : ProgramFolder + QStringLiteral("/UserListChange.dat");
}

QString AppContext::LastPeersFile() const
{
    return ProgramFolder.isEmpty() ? QString() : ProgramFolder + QStringLiteral("/SharedPeers.xml");
}

#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class QLocalServer;

// Keeps one running copy of the program per user's folder, whatever environment a copy was started
// from (a desktop session, ssh, cron): the lock lives with the data it guards. The first copy holds
// a lock on a file in the user's folder and listens on a local socket there, or, where the folder's
// path is too long for a socket's address or the folder takes no socket, in a private runtime
// folder whose socket it names in a small file in the user's folder. A later copy sends its command
// ("SHOW") to the running one instead of starting.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // The longest command carried, in UTF-8 bytes: a word and a path. A longer one is not sent,
    // and a peer announcing one is disconnected without an answer.
    static constexpr int kMaxCommandBytes = 4096 + 64;
    // How long a later copy waits for a copy holding the lock to listen: the running copy listens
    // once its stores are loaded, which takes seconds at a million events.
    static constexpr int kStartingPatienceMs = 20000;

    // What became of tries to reach the running copy (see Reach).
    enum class Reached { Answered, LockTaken, NoAnswer };

    // `userFolder` is the folder that holds the user's settings, already checked as the user's own.
    explicit InstanceChannel(const QString& userFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Takes the lock for this run; false when a live copy holds it (anywhere: the lock is the file
    // system's) or when it cannot be taken at all (see LockFault). A lock left by a crashed copy
    // is free: the system lets go of it with the process.
    bool TryLock();
    // Why the lock could not be taken, in words, when no live copy holds it; "" otherwise.
    QString LockFault() const { return lockFault_; }
    // The lock file could not be made because the folder takes no writes (read-only for this user
    // or on a read-only file system): no copy can write there either, so a copy goes on without it.
    bool TakesNoWrites() const { return takesNoWrites_; }
    // The process holding the lock as it wrote itself there ("process 4711", with the machine's
    // name when it is another machine's); "" when unknown.
    QString Holder() const;
    // Starts listening for commands (the running copy, once its hidden window exists).
    bool Listen();
    // Sends a command to the running copy, exactly as given, and waits for its answer; true when
    // it was taken.
    bool Send(const QString& command, int timeoutMs);
    // Sends a command that the running copy answers with a text of its own (see SetAnswerer)
    // and gives that text, or nothing when no copy answered within the time.
    std::optional<QByteArray> Ask(const QString& command, int timeoutMs);
    // Runs `attempt` until it succeeds or `timeoutMs` have passed. A copy holding the lock may
    // still be starting and not yet listen, and one that ends leaves the lock free: between tries
    // the lock is tried again (LockTaken: this copy holds it now).
    Reached Reach(const std::function<bool()>& attempt, int timeoutMs);
    // The running copy's answers: a command for which it gives a text is answered with that text
    // and not passed on as CommandReceived; for "" the command is taken as before.
    void SetAnswerer(std::function<QByteArray(const QString&)> answerer) { answerer_ = std::move(answerer); }

    // Lets go of the lock and stops taking commands, with system calls only, so that it may run on
    // any thread just before the process ends, also while another thread of it is stuck: a new
    // start then runs as a full copy. Only the first call acts, and the process is to end after it.
    void Release() noexcept;

    // Where the running copy listens: this copy's socket once it listens, otherwise the socket the
    // running copy names, "" when it names none that is the user's own.
    QString ServerName() const;
    QString LockPath() const { return lockPath_; }
    // The private folder of this user for a socket whose path in the user's folder is too long
    // (mode 0700).
    static QString RuntimeFolder();

Q_SIGNALS:
    // A command arrived from another copy.
    void CommandReceived(const QString& command);

private:
    void onNewConnection();
    bool listenOn(const QString& name);
    bool nameSocket(const QString& name);

    QString userFolder_;
    QString lockPath_;
    QString lockFault_;
    bool takesNoWrites_ = false;
    QString serverName_;
    QLocalServer* server_ = nullptr;
    std::function<QByteArray(const QString&)> answerer_;
    // What Release needs, as the system takes it, kept apart from Qt's objects.
    std::atomic<int> lockFd_ = -1;
    std::atomic<bool> released_ = false;
    QByteArray socketFile_;
    QByteArray recordFile_;
};

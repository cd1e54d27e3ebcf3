#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

// Keeps one running copy of the program per installation. The first copy holds a lock file and
// listens on a local socket, both in a private per-user runtime folder and named after the
// program folder, so two installations never meet. A later copy sends its command ("SHOW") to
// the running one instead of starting.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // The longest command carried, in UTF-8 bytes: a word and a path. A longer one is not sent,
    // and a peer announcing one is disconnected without an answer.
    static constexpr int kMaxCommandBytes = 4096 + 64;

    explicit InstanceChannel(const QString& programFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Takes the lock for this run; false when a live copy holds it. A lock left by a crashed
    // copy is taken over.
    bool TryLock();
    // Starts listening for commands (the running copy, once its hidden window exists).
    bool Listen();
    // Sends a command to the running copy, exactly as given, and waits for its answer; true when
    // it was taken.
    bool Send(const QString& command, int timeoutMs);
    // Sends a command that the running copy answers with a text of its own (see SetAnswerer)
    // and gives that text, or nothing when no copy answered within the time.
    std::optional<QByteArray> Ask(const QString& command, int timeoutMs);
    // The running copy's answers: a command for which it gives a text is answered with that text
    // and not passed on as CommandReceived; for "" the command is taken as before.
    void SetAnswerer(std::function<QByteArray(const QString&)> answerer) { answerer_ = std::move(answerer); }

    QString ServerName() const { return serverName_; }
    // The private folder of this user for the lock and the socket (mode 0700).
    static QString RuntimeFolder();

Q_SIGNALS:
    // A command arrived from another copy.
    void CommandReceived(const QString& command);

private:
    void onNewConnection();

    QString serverName_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<QByteArray(const QString&)> answerer_;
};

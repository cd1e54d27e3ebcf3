#include "InstanceChannel.h"

#include "runtime/OwnFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A command carries at most a path after its word.
constexpr int kMaxCommand = 4096 + 64;

// The longest name the folder gets: "/zov2-" and 16 digits and ".sock", within a socket address's
// 108 bytes with its closing NUL.
constexpr qsizetype kLongestFolder = 107 - 27;

// A folder of this user's own that no one else can write to: made 0700 when missing, never used
// when it is a link, another account's folder or open to others.
bool privateFolder(const QString& path)
{
    return QFile::encodeName(path).size() <= kLongestFolder &&
           OwnFolder::Make(path) == OwnFolder::Verdict::Own;
}

// Under the user's home, where no other account can make the folder first.
QString homeFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/zov2-runtime"));
}
} // namespace

QString InstanceChannel::RuntimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && privateFolder(xdg))
        return xdg;
    if (const QString home = homeFolder(); privateFolder(home))
        return home;
    // A home too deep for a socket's name: the temporary folder's name for this user, which
    // another account may have made first, is used only when it is this user's own.
    const QString fallback = QDir::tempPath() + QStringLiteral("/zov2-") + QString::number(::geteuid());
    return privateFolder(fallback) ? fallback : QString();
}

InstanceChannel::InstanceChannel(const QString& programFolder, QObject* parent) : QObject(parent)
{
    const QByteArray key = QCryptographicHash::hash(QFileInfo(programFolder).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString folder = RuntimeFolder();
    serverName_ = folder + QStringLiteral("/zov2-") + QString::fromLatin1(key) + QStringLiteral(".sock");
    lockPath_ = folder + QStringLiteral("/zov2-") + QString::fromLatin1(key) + QStringLiteral(".lock");
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::TryLock()
{
    if (lock_)
        return true;
    auto lock = std::make_unique<QLockFile>(lockPath_);
    // A lock whose process is gone is stale at once; a live holder's lock never is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    return true;
}

bool InstanceChannel::Listen()
{
    if (server_)
        return true;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to a dead copy.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    return true;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < kMaxCommand)
                return;
            const QString command = QString::fromUtf8(socket->readLine(kMaxCommand)).trimmed();
            const QByteArray answer = answerer_ ? answerer_(command) : QByteArray();
            socket->write(answer.isEmpty() ? QByteArray("OK\n") : answer);
            socket->flush();
            socket->disconnectFromServer();
            if (answer.isEmpty())
                Q_EMIT CommandReceived(command);
        });
    }
}

namespace {
bool Connect(QLocalSocket& socket, const QString& server, const QString& command, int timeoutMs)
{
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(command.toUtf8().left(kMaxCommand - 1) + '\n');
    return socket.waitForBytesWritten(timeoutMs);
}
} // namespace

std::optional<QByteArray> InstanceChannel::Ask(const QString& command, int timeoutMs)
{
    QLocalSocket socket;
    if (!Connect(socket, serverName_, command, timeoutMs))
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    // The running copy closes the connection once its whole answer is written.
    while (socket.state() == QLocalSocket::ConnectedState && t.elapsed() < timeoutMs) {
        socket.waitForReadyRead(int(timeoutMs - t.elapsed()));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

bool InstanceChannel::Send(const QString& command, int timeoutMs)
{
    QLocalSocket socket;
    if (!Connect(socket, serverName_, command, timeoutMs))
        return false;
    QElapsedTimer t;
    t.start();
    while (!socket.canReadLine() && t.elapsed() < timeoutMs)
        if (!socket.waitForReadyRead(int(timeoutMs - t.elapsed())))
            break;
    return socket.readLine().trimmed() == "OK";
}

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
#include <QStringDecoder>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A frame is the command's length in UTF-8 bytes (four bytes, most significant first) and the
// bytes themselves, so that a file name with line breaks or blanks arrives as it was sent.
constexpr int kHeaderBytes = 4;
constexpr int kMaxCommand = InstanceChannel::kMaxCommandBytes;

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

namespace {
QByteArray Frame(const QByteArray& utf8)
{
    const quint32 n = quint32(utf8.size());
    const char header[kHeaderBytes] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(header, kHeaderBytes) + utf8;
}

// The frame waiting on `socket`: not Complete while part of it has still to come; Malformed when
// it announces more than the cap, or its bytes are no UTF-8 text or hold a NUL.
struct Taken
{
    bool Complete = false;
    bool Malformed = false;
    QString Command;
};

Taken TakeFrame(QLocalSocket& socket)
{
    const QByteArray header = socket.peek(kHeaderBytes);
    if (header.size() < kHeaderBytes)
        return {};
    const auto byte = [&](int i) { return quint32(quint8(header[i])); };
    const quint32 length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (length > quint32(kMaxCommand))
        return {true, true, {}};
    if (socket.bytesAvailable() < kHeaderBytes + qint64(length))
        return {};
    const QByteArray bytes = socket.read(kHeaderBytes + length).mid(kHeaderBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString command = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0'))
        return {true, true, {}};
    return {true, false, command};
}
} // namespace

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Nothing beyond one frame is held for a peer, however much it sends.
        socket->setReadBufferSize(kHeaderBytes + kMaxCommand);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const Taken taken = TakeFrame(*socket);
            if (!taken.Complete)
                return;
            // One frame a connection: what follows it is not read.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            if (taken.Malformed) {
                socket->abort();
                return;
            }
            const QByteArray answer = answerer_ ? answerer_(taken.Command) : QByteArray();
            socket->write(answer.isEmpty() ? QByteArray("OK\n") : answer);
            socket->flush();
            socket->disconnectFromServer();
            if (answer.isEmpty())
                Q_EMIT CommandReceived(taken.Command);
        });
    }
}

namespace {
bool Connect(QLocalSocket& socket, const QString& server, const QString& command, int timeoutMs)
{
    // A command too long to carry whole is not sent at all: cut, it would name another file.
    const QByteArray utf8 = command.toUtf8();
    if (utf8.size() > kMaxCommand)
        return false;
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(Frame(utf8));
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

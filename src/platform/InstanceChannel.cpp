#include "InstanceChannel.h"

#include "runtime/Clock.h"
#include "runtime/OwnFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A frame is the command's length in UTF-8 bytes (four bytes, most significant first) and the
// bytes themselves, so that a file name with line breaks or blanks arrives as it was sent.
constexpr int kHeaderBytes = 4;
constexpr int kMaxCommand = InstanceChannel::kMaxCommandBytes;

// A socket's address holds 108 bytes with its closing NUL.
constexpr qsizetype kLongestSocket = 107;
// The longest runtime folder: "/zov2-" and 16 digits and ".sock" still fit behind it.
constexpr qsizetype kLongestFolder = kLongestSocket - 27;

// The names in the user's folder: the lock, the socket, and the file naming a socket elsewhere.
const QString kLockName = QStringLiteral("/.zov2.lock");
const QString kSocketName = QStringLiteral("/.zov2.sock");
const QString kRecordName = QStringLiteral("/.zov2.where");

bool fitsSocket(const QString& path)
{
    return QFile::encodeName(path).size() <= kLongestSocket;
}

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

// A socket named by the record: this user's socket, in a folder of this user's own that no one
// else can write to (another account could have moved a runtime folder away and put its own
// there, and it would get the command and could answer it).
bool ownSocket(const QString& path)
{
    struct stat st = {};
    return QDir::isAbsolutePath(path) && fitsSocket(path) &&
           OwnFolder::Check(QFileInfo(path).path()) == OwnFolder::Verdict::Own &&
           ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

QString hostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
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

InstanceChannel::InstanceChannel(const QString& userFolder, QObject* parent)
    : QObject(parent), userFolder_(QDir::cleanPath(QFileInfo(userFolder).absoluteFilePath())),
      lockPath_(userFolder_ + kLockName)
{
}

InstanceChannel::~InstanceChannel()
{
    // The socket's name goes before the lock: once the lock is free, a new copy puts its own there.
    delete server_;
    server_ = nullptr;
    if (!recordFile_.isEmpty() && !released_)
        ::unlink(recordFile_.constData());
    if (const int fd = lockFd_.exchange(-1); fd >= 0)
        ::close(fd);
}

bool InstanceChannel::TryLock()
{
    if (lockFd_ >= 0)
        return true;
    lockFault_.clear();
    takesNoWrites_ = false;
    const int fd =
        ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        lockFault_ = QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(error));
        takesNoWrites_ = error == EROFS ||
                         (error == EACCES && ::access(QFile::encodeName(userFolder_).constData(), W_OK) != 0);
        return false;
    }
    // The file system's lock, not the file's being there: it goes with the process that held it,
    // however that process ended, and holds across machines on a network home.
    int taken = 0;
    do
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            lockFault_ = QStringLiteral("cannot be locked: ") + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // Who holds it, for a copy that finds it held and cannot reach this one.
    const QByteArray self = QByteArray::number(qint64(::getpid())) + '\n' + hostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const auto written = ::pwrite(fd, self.constData(), size_t(self.size()), 0);
    }
    lockFd_ = fd;
    return true;
}

QString InstanceChannel::Holder() const
{
    QFile file(lockPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(512).split('\n');
    bool number = false;
    const qint64 process = lines.value(0).toLongLong(&number);
    if (!number || process <= 0)
        return {};
    const QString host = QString::fromUtf8(lines.value(1)).trimmed();
    return QStringLiteral("process ") + QString::number(process) +
           (host.isEmpty() || host == hostName() ? QString() : QStringLiteral(" on ") + host);
}

bool InstanceChannel::Listen()
{
    if (server_)
        return true;
    // In the user's folder when its path fits a socket's address and the folder takes a socket;
    // a network folder may not.
    const QString own = userFolder_ + kSocketName;
    if (fitsSocket(own) && listenOn(own)) {
        QFile::remove(userFolder_ + kRecordName);
        return true;
    }
    const QByteArray key =
        QCryptographicHash::hash(userFolder_.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString folder = RuntimeFolder();
    if (folder.isEmpty() ||
        !listenOn(folder + QStringLiteral("/zov2-") + QString::fromLatin1(key) + QStringLiteral(".sock")))
        return false;
    if (nameSocket(serverName_))
        return true;
    // A socket no later copy can find is no channel.
    delete server_;
    server_ = nullptr;
    return false;
}

bool InstanceChannel::listenOn(const QString& name)
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left there belongs to a dead copy.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        delete server;
        return false;
    }
    server_ = server;
    serverName_ = name;
    socketFile_ = QFile::encodeName(name);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    return true;
}

// The user's folder is private, so what it names is this user's word; the socket's folder is
// checked again by the copy that reads it.
bool InstanceChannel::nameSocket(const QString& name)
{
    const QString record = userFolder_ + kRecordName;
    QSaveFile file(record);
    if (!file.open(QIODevice::WriteOnly) || file.write(QFile::encodeName(name)) < 0 || !file.commit())
        return false;
    recordFile_ = QFile::encodeName(record);
    return true;
}

InstanceChannel::Reached InstanceChannel::Reach(const std::function<bool()>& attempt, int timeoutMs)
{
    const qint64 until = Clock::MonotonicMs() + timeoutMs;
    for (;;) {
        if (attempt())
            return Reached::Answered;
        if (Clock::MonotonicMs() >= until)
            return Reached::NoAnswer;
        QThread::msleep(250);
        if (TryLock())
            return Reached::LockTaken;
    }
}

void InstanceChannel::Release() noexcept
{
    if (released_.exchange(true))
        return;
    // The names go before the lock: once it is free, a new copy puts its own there.
    if (!socketFile_.isEmpty())
        ::unlink(socketFile_.constData());
    if (!recordFile_.isEmpty())
        ::unlink(recordFile_.constData());
    // The listening socket itself is left alone: shut, it would wake Qt's server, which then takes
    // away the name, by then perhaps the new copy's. Without its name nobody reaches it.
    if (const int fd = lockFd_.load(); fd >= 0)
        ::flock(fd, LOCK_UN);
}

QString InstanceChannel::ServerName() const
{
    if (server_)
        return serverName_;
    QFile record(userFolder_ + kRecordName);
    if (!record.exists()) {
        const QString own = userFolder_ + kSocketName;
        return fitsSocket(own) ? own : QString();
    }
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString named = QFile::decodeName(record.read(kLongestSocket + 1));
    return ownSocket(named) ? named : QString();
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
    if (!Connect(socket, ServerName(), command, timeoutMs))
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
    if (!Connect(socket, ServerName(), command, timeoutMs))
        return false;
    QElapsedTimer t;
    t.start();
    while (!socket.canReadLine() && t.elapsed() < timeoutMs)
        if (!socket.waitForReadyRead(int(timeoutMs - t.elapsed())))
            break;
    return socket.readLine().trimmed() == "OK";
}

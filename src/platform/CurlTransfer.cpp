/*
 * Fetches one URL at a time through a libcurl multi handle without blocking the GUI thread.
 * Execute resets the per-request state and adds an easy handle; from then on libcurl's socket and
 * timer callbacks arm QSocketNotifiers and a single-shot QTimer, and each of these calls act. Each
 * act runs one turn of curl_multi_socket_action, during which the write, header, open-socket and
 * prereq callbacks only append to notes_. endTurn then collects finished transfers and posts the
 * notes as queued calls tagged with serial_, so Cancel or a new Execute silences older ones. A
 * turn that reads past MaxBytesPerTurn pauses the transfer and resumes it from a later queued
 * call.
 */
#include "CurlTransfer.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <sys/socket.h>

namespace {
// Passed as CURLOPT_BUFFERSIZE, and added to MaxBytesPerTurn to size a body note's reservation: 1
// MiB + 256 KiB.
constexpr long BufferBytes = 256 * 1024;
// What one turn of libcurl may read before the transfer pauses until the event loop has run.
constexpr size_t MaxBytesPerTurn = 1024 * 1024;

bool globalReady()
{
    // Initialised on first use only; a failed init is kept, so every later Make returns nullptr
    // without trying again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

int statusCode(const QByteArray& statusLine)
{
    // "HTTP/1.1 404 Not Found"
    const QByteArrayList parts = statusLine.split(' ');
    // The second space-separated field: "HTTP/1.1 404 Not Found" gives 404; an empty line, one
    // with no space, or a non-numeric field gives 0.
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The name must be followed directly by a colon and is compared case-insensitively: for
// "Location", "location: /x" matches, but "Location : /x" and "Locations: /x" do not.
bool hasHeader(const QByteArrayList& headers, QByteArrayView name)
{
    for (const QByteArray& line : headers)
        if (line.size() > name.size() && line.at(name.size()) == ':' &&
            line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

// The constructor is private, so this is the only way to get one; nullptr when global or multi
// init fails.
std::unique_ptr<InternetTransfer> CurlTransfer::Make()
{
    if (!globalReady())
        return nullptr;
    CURLM* multi = curl_multi_init();
    if (!multi)
        return nullptr;
    return std::unique_ptr<InternetTransfer>(new CurlTransfer(multi));
}

CurlTransfer::CurlTransfer(CURLM* multi) : multi_(multi)
{
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells libcurl that its timeout ran out rather than that a socket is
    // ready.
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlTransfer::~CurlTransfer()
{
    // The easy handle has to leave the multi handle before the multi handle is cleaned up.
    release();
    curl_multi_cleanup(multi_);
    for (auto& [socket, w] : watches_) {
        delete w.read;
        delete w.write;
    }
}

void CurlTransfer::Execute(const QString& url)
{
    // Drops any running transfer and bumps serial_, so notes already posted for it are ignored.
    Cancel();
    url_ = url.toUtf8();
    paused_ = false;
    connecting_ = connected_ = receiving_ = responded_ = false;
    statusLine_.clear();
    headers_.clear();
    ftpReply_.clear();
    // Cleared so that errorText does not show the previous request's libcurl message.
    errorBuffer_[0] = '\0';
    finalHeaders_.clear();
    ftpSize_.clear();
    responseInfo_.clear();
    statusCode_ = 0;
    certificateRejected_ = false;
    tooManyRedirects_ = false;
    unreachable_ = false;

    easy_ = curl_easy_init();
    // Even this failure is reported through the event loop, and StillExecuting stays false.
    if (!easy_) {
        responseInfo_ = QStringLiteral("The transfer could not be started");
        note(Error);
        postNotes();
        return;
    }
    // configure reads url_ through isFtp, so url_ has to be set first.
    configure(easy_, url_);
    note(ResolvingHost);
    postNotes();
    // Adding the handle sets libcurl's timer; the transfer starts from the event loop.
    curl_multi_add_handle(multi_, easy_);
}

void CurlTransfer::configure(CURL* easy, const QByteArray& url)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // A URL without a scheme, such as "example.com/file", is fetched over HTTP.
    curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, Schemes);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, Schemes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, BufferBytes);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps a proxy's CONNECT reply out of onHeader, so it is not taken as a status line.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    // libcurl calls this after the connection is up and just before the request goes out.
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlTransfer::onPrereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    if (isFtp()) {
        // An FTP download gets a control connection of its own: on a reused one libcurl's socket
        // interface can miss the data connection when the server answers at once.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (RequestTimeout() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(RequestTimeout()));

    // Without CURLOPT_PROXY libcurl takes the proxy from the environment; an empty one means none.
    switch (AccessType()) {
    case Direct:
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        break;
    case NamedProxy:
        curl_easy_setopt(easy, CURLOPT_PROXY, Proxy().toUtf8().constData());
        if (!userName_.isEmpty() || !password_.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, userName_.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password_.toUtf8().constData());
        }
        break;
    default:
        break;
    }
}

void CurlTransfer::Cancel()
{
    // Safe to call when idle: release returns at once without a handle, and unposted notes are
    // discarded.
    release();
    notes_.clear();
    ++serial_;
}

void CurlTransfer::release()
{
    if (!easy_)
        return;
    CURL* easy = easy_;
    // Cleared first, so StillExecuting and endTurn's resume see the transfer as gone.
    easy_ = nullptr;
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
}

QString CurlTransfer::GetHeader(const QString& name) const
{
    // FTP answers only Content-Length, from the size libcurl reported.
    if (isFtp())
        return name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0 ? ftpSize_ : QString();
    const QByteArray key = name.toLatin1();
    // finalHeaders_ holds only the response whose body followed, not those of redirects or interim
    // 1xx replies; the first match wins and its value is trimmed.
    for (const QByteArray& line : finalHeaders_) {
        const qsizetype colon = line.indexOf(':');
        if (colon == key.size() && line.first(colon).compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(line.mid(colon + 1).trimmed());
    }
    return {};
}

bool CurlTransfer::isFtp() const
{
    // "ftp:" or "ftp." at the start, in any case, e.g. "FTP.example.org/pub".
    return url_.left(4).compare("ftp:", Qt::CaseInsensitive) == 0 ||
           url_.left(4).compare("ftp.", Qt::CaseInsensitive) == 0;
}

void CurlTransfer::note(int state)
{
    // A state note, sent to the window only when postNotes runs.
    notes_.push_back({state, {}});
}

void CurlTransfer::noteData(const char* bytes, size_t size)
{
    // Consecutive body blocks join one data note until a state note comes between them, so a turn
    // usually yields a single Received.
    if (notes_.empty() || notes_.back().state != 0) {
        notes_.push_back({});
        // Room for a whole turn, so the block is not copied again as it grows.
        notes_.back().data.reserve(qsizetype(MaxBytesPerTurn + BufferBytes));
    }
    notes_.back().data.append(bytes, qsizetype(size));
}

// The response whose body follows: its headers are kept for GetHeader.
void CurlTransfer::noteResponse()
{
    // Runs once per request. It fires on the blank line after the final headers, on the first body
    // block (the FTP path, since FTP header lines return early), or from finish when neither
    // happened.
    if (responded_)
        return;
    if (!receiving_) {
        receiving_ = true;
        note(ReceivingResponse);
    }
    responded_ = true;
    finalHeaders_ = headers_;
    if (isFtp() && easy_) {
        curl_off_t size = -1;
        // A size of -1 means unknown, so ftpSize_ stays empty and GetHeader returns an empty
        // string.
        if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) == CURLE_OK && size >= 0)
            ftpSize_ = QString::number(size);
    }
    note(ResponseReceived);
}

void CurlTransfer::postNotes()
{
    std::vector<Note> notes;
    // Empties notes_ so the next turn starts fresh; each queued call captures the serial current
    // now and checks it when it runs.
    notes.swap(notes_);
    for (Note& n : notes)
        QMetaObject::invokeMethod(
            this,
            [this, serial = serial_, n = std::move(n)] {
                if (serial != serial_)
                    return;
                if (n.state)
                    Q_EMIT StateChanged(n.state);
                else
                    Q_EMIT Received(n.data);
            },
            Qt::QueuedConnection);
}

void CurlTransfer::act(curl_socket_t socket, int events)
{
    int running = 0;
    // Each turn gets a fresh MaxBytesPerTurn budget.
    turnBytes_ = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    endTurn();
}

void CurlTransfer::endTurn()
{
    // Collected before posting so that finish's notes go in the same batch as the turn's data.
    collectDone();
    postNotes();
    if (!paused_ || !easy_)
        return;
    // Resumes once the blocks noted so far have been handed on, so timers and input get their
    // turn between the blocks of a fast transfer.
    QMetaObject::invokeMethod(
        this,
        [this, serial = serial_] {
            // A cancelled or finished transfer is not resumed.
            if (serial != serial_ || !easy_)
                return;
            paused_ = false;
            turnBytes_ = 0;
            // curl_easy_pause may deliver the held block through onWrite right away; the following
            // endTurn posts it and may pause again.
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            endTurn();
        },
        Qt::QueuedConnection);
}

void CurlTransfer::collectDone()
{
    int left = 0;
    // Only the current handle's completion counts; finish releases it, so a later message cannot
    // finish it twice.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_)
            finish(msg->data.result);
}

void CurlTransfer::finish(CURLcode result)
{
    // statusLine_ is the last status line, that of the final response after redirects.
    if (!isFtp())
        statusCode_ = statusCode(statusLine_);
    if (result == CURLE_OK && !isFtp()) {
        // A server's error page is a failed request, not the file that was asked for; the caller
        // tells the statuses apart by StatusCode.
        if (statusCode_ >= 400) {
            // For "HTTP/1.1 404 Not Found" this gives "404 Not Found".
            responseInfo_ = QString::fromLatin1(statusLine_.mid(statusLine_.indexOf(' ') + 1).trimmed());
            note(Error);
            release();
            return;
        }
    }
    if (result != CURLE_OK) {
        certificateRejected_ = result == CURLE_PEER_FAILED_VERIFICATION;
        tooManyRedirects_ = result == CURLE_TOO_MANY_REDIRECTS;
        unreachable_ = result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
                       result == CURLE_COULDNT_CONNECT;
        responseInfo_ = errorText(result);
        note(Error);
        release();
        return;
    }
    // Ensures that an empty body still notes ReceivingResponse and ResponseReceived before
    // ResponseCompleted.
    noteResponse();
    note(ResponseCompleted);
    release();
}

QString CurlTransfer::errorText(CURLcode result) const
{
    // Prefers the FTP server's last 4xx/5xx reply, then libcurl's detailed message, then the
    // generic text for the code.
    if (isFtp() && !ftpReply_.isEmpty())
        return QString::fromLatin1(ftpReply_);
    if (errorBuffer_[0])
        return QString::fromUtf8(errorBuffer_);
    return QString::fromUtf8(curl_easy_strerror(result));
}

void CurlTransfer::watch(curl_socket_t socket, int what)
{
    // One Watch per socket; its notifiers are created on first need and later only switched on or
    // off.
    Watch& w = watches_[socket];
    auto ensure = [this, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type, int event) {
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(true);
    };
    auto drop = [](QSocketNotifier*& notifier) {
        if (notifier)
            notifier->setEnabled(false);
    };
    // For example, CURL_POLL_IN enables reading and disables writing, keeping the write notifier
    // for later.
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    else
        drop(w.read);
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    else
        drop(w.write);
}

void CurlTransfer::unwatch(curl_socket_t socket)
{
    const auto it = watches_.find(socket);
    if (it == watches_.end())
        return;
    // The notifier may be the one whose signal is running right now.
    for (QSocketNotifier* notifier : {it->second.read, it->second.write})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    watches_.erase(it);
}

int CurlTransfer::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* t = static_cast<CurlTransfer*>(self);
    if (what == CURL_POLL_REMOVE)
        t->unwatch(socket);
    else
        t->watch(socket, what);
    // 0 tells libcurl that the callback succeeded.
    return 0;
}

int CurlTransfer::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // -1 asks for the timer to be removed; 0 makes act run as soon as the event loop gets control.
    if (timeoutMs < 0)
        t->timer_.stop();
    else
        t->timer_.start(int(timeoutMs));
    return 0;
}

size_t CurlTransfer::onWrite(char* bytes, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // libcurl keeps a block refused with a pause and delivers it again on resuming.
    if (t->turnBytes_ >= MaxBytesPerTurn) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->turnBytes_ += size * count;
    // Announces the response before its first data note.
    t->noteResponse();
    t->noteData(bytes, size * count);
    return size * count;
}

size_t CurlTransfer::onHeader(char* bytes, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // libcurl passes one header line at a time, line ending included; returning its full length
    // lets the transfer go on.
    const QByteArray line(bytes, qsizetype(size * count));
    const QByteArray text = line.trimmed();
    if (t->isFtp()) {
        // The server's last refusal is its reason when the transfer fails.
        if (text.startsWith('4') || text.startsWith('5'))
            t->ftpReply_ = text;
        return line.size();
    }
    // Each status line, of a redirect or an interim reply, starts a new header set.
    if (text.startsWith("HTTP/")) {
        t->statusLine_ = text;
        t->headers_.clear();
        if (!t->receiving_) {
            t->receiving_ = true;
            t->note(ReceivingResponse);
        }
    } else if (text.isEmpty()) {
        const int code = statusCode(t->statusLine_);
        const bool interim = code >= 100 && code < 200;
        // A 3xx without Location, such as 304, is not followed, so it counts as the final
        // response.
        const bool redirect = code >= 300 && code < 400 && hasHeader(t->headers_, "Location");
        if (!interim && !redirect)
            t->noteResponse();
    } else {
        t->headers_.append(text);
    }
    return line.size();
}

curl_socket_t CurlTransfer::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // Noted on the first socket only; later sockets of the same request, such as for redirects,
    // add nothing.
    if (!t->connecting_) {
        t->connecting_ = true;
        t->note(HostResolved);
        t->note(Connecting);
    }
    // SOCK_CLOEXEC keeps the socket from passing into programs this process execs; a -1 from
    // socket is libcurl's CURL_SOCKET_BAD.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int CurlTransfer::onPrereq(void* self, char*, char*, int, int)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // Noted together and once per request, since libcurl gives no earlier sign that the connection
    // stands.
    if (!t->connected_) {
        t->connected_ = true;
        t->note(Connected);
        t->note(Requesting);
        t->note(RequestSent);
    }
    return CURL_PREREQFUNC_OK;
}

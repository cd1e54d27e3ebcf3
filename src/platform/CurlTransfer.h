#pragma once
#include "InternetTransfer.h"

#include <QByteArrayList>
#include <QTimer>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

// The transfer component over libcurl: one multi handle driven by socket notifiers and a timer
// on the GUI thread, so nothing ever waits for the network. libcurl's callbacks only note what
// happened; the notes are posted to the event loop after libcurl has returned, so a handler of
// the notifications may start, cancel or pump events freely.
class CurlTransfer : public InternetTransfer
{
    Q_OBJECT
public:
    // nullptr when libcurl cannot be set up.
    static std::unique_ptr<InternetTransfer> Make();
    ~CurlTransfer() override;

    void Execute(const QString& url) override;
    void Cancel() override;
    bool StillExecuting() const override { return easy_ != nullptr; }
    QString GetHeader(const QString& name) const override;
    QString ResponseInfo() const override { return responseInfo_; }
    int StatusCode() const override { return statusCode_; }
    bool CertificateRejected() const override { return certificateRejected_; }
    bool TooManyRedirects() const override { return tooManyRedirects_; }
    bool Unreachable() const override { return unreachable_; }

    // Only these schemes are fetched, and redirects are followed only to them, at most this often.
    static constexpr const char* Schemes = "http,https,ftp";
    static constexpr long MaxRedirects = 5;

private:
    explicit CurlTransfer(CURLM* multi);

    // One notification waiting to be posted: a state, or a block of the body (state 0).
    struct Note
    {
        int state = 0;
        QByteArray data;
    };
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    void configure(CURL* easy, const QByteArray& url);
    void note(int state);
    void noteData(const char* bytes, size_t size);
    void noteResponse();
    void postNotes();
    void act(curl_socket_t socket, int events);
    void endTurn();
    void collectDone();
    void finish(CURLcode result);
    void release();
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    bool isFtp() const;
    QString errorText(CURLcode result) const;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static size_t onWrite(char* bytes, size_t size, size_t count, void* self);
    static size_t onHeader(char* bytes, size_t size, size_t count, void* self);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onPrereq(void* self, char* connIp, char* localIp, int connPort, int localPort);

    CURLM* multi_;
    CURL* easy_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    std::vector<Note> notes_;
    // Posted notes carry the serial of their request; those of an earlier request are dropped.
    quint64 serial_ = 0;
    // Bytes noted in this turn of libcurl, and whether the transfer waits for the next turn.
    size_t turnBytes_ = 0;
    bool paused_ = false;

    // The request in progress.
    QByteArray url_;
    bool connecting_ = false;
    bool connected_ = false;
    bool receiving_ = false;
    bool responded_ = false;
    QByteArray statusLine_;
    QByteArrayList headers_;
    QByteArray ftpReply_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    // What the last response said, kept for the reader of its notifications.
    QByteArrayList finalHeaders_;
    QString ftpSize_;
    QString responseInfo_;
    int statusCode_ = 0;
    bool certificateRejected_ = false;
    bool tooManyRedirects_ = false;
    bool unreachable_ = false;
};

#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The transfer component: fetches one HTTP, HTTPS or FTP address at a time with GET. Execute
// returns at once; the progress of the request arrives later through the event loop as
// StateChanged notifications, and the body as Received blocks between "response received" and
// "response completed". Nothing is delivered for a request after Cancel or the next Execute.
class InternetTransfer : public QObject
{
    Q_OBJECT
public:
    enum State {
        ResolvingHost = 1,
        HostResolved = 2,
        Connecting = 3,
        Connected = 4,
        Requesting = 5,
        RequestSent = 6,
        ReceivingResponse = 7,
        ResponseReceived = 8,
        Disconnecting = 9,
        Disconnected = 10,
        Error = 11,
        ResponseCompleted = 12,
    };
    // How requests reach the internet: the system's proxy settings (on Linux the http_proxy,
    // https_proxy, ftp_proxy and no_proxy variables), directly, or through Proxy.
    enum Access { UseDefault = 0, Direct = 1, NamedProxy = 2 };

    // Raised when the component cannot be created or used.
    static constexpr int ComponentMissing = 339;
    static constexpr int InvalidPropertyValue = 380;

    // Access, proxy ("host:port") and the proxy's user name and password; the credentials go to
    // the proxy only, never to the server being fetched. An access type outside 0 to 2 raises 380.
    int AccessType() const { return accessType_; }
    void setAccessType(int type);
    QString Proxy() const { return proxy_; }
    void setProxy(const QString& proxy) { proxy_ = proxy; }
    void setUserName(const QString& name) { userName_ = name; }
    void setPassword(const QString& password) { password_ = password; }
    // Seconds allowed for connecting; 0 leaves the library's own limit.
    int RequestTimeout() const { return requestTimeout_; }
    void setRequestTimeout(int seconds) { requestTimeout_ = seconds; }

    // Starts fetching the address (cancelling a request still running) and returns at once.
    virtual void Execute(const QString& url) = 0;
    virtual void Cancel() = 0;
    virtual bool StillExecuting() const = 0;
    // A header of the last response as the server sent it ("" when absent); for FTP the size
    // the server gave as "Content-Length".
    virtual QString GetHeader(const QString& name) const = 0;
    // In the error state: what failed, as a text for the user (the server's reason when it gave
    // one). It never holds a password.
    virtual QString ResponseInfo() const = 0;
    // The HTTP status of the last response (0 when there was none, as for FTP).
    virtual int StatusCode() const { return 0; }
    // In the error state: the site's certificate could not be verified.
    virtual bool CertificateRejected() const { return false; }
    // In the error state: the site sent the request on more often than redirects are followed.
    virtual bool TooManyRedirects() const { return false; }
    // In the error state: no connection was made (host unknown, connection refused or out of reach).
    virtual bool Unreachable() const { return false; }

    // The libcurl component unless a test installed another maker; raises 339 when none can
    // be made.
    using Maker = std::function<std::unique_ptr<InternetTransfer>()>;
    static std::unique_ptr<InternetTransfer> Create();
    static void SetMaker(Maker maker);

Q_SIGNALS:
    void StateChanged(int state);
    void Received(const QByteArray& block);

protected:
    QString userName_;
    QString password_;

private:
    int accessType_ = UseDefault;
    QString proxy_;
    int requestTimeout_ = 60;
};

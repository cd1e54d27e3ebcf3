#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// A server of tests/net/servers started with the system's Python on a free loopback port and
// stopped when the object goes.
class LoopbackServer
{
public:
    // script: "http_server.py", "ftp_server.py" or "proxy.py".
    LoopbackServer(const QString& script, const QStringList& arguments);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    QString Address(const QString& path) const;

private:
    QProcess process_;
    int port_ = 0;
};

// The requests a server recorded: one line each, "target<TAB>Header: value|Header: value".
QStringList RecordedRequests(const QString& recordFile);

/*
 * Starts a test server script under the system's python3 with its arguments, waits for the script
 * to announce its port, and kills it when the object goes. RecordedRequests reads back what a
 * server logged.
 */
#include "LoopbackServer.h"

#include <QFile>
#include <gtest/gtest.h>

LoopbackServer::LoopbackServer(const QString& script, const QStringList& arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(ZOV_TEST_SERVERS "/") + script} + arguments);
    // The server prints its port once it listens.
    while (process_.waitForReadyRead(10000) || process_.canReadLine()) {
        // waitForReadyRead fails after 10 s of silence or at exit, but lines already buffered are
        // still read; a partial line waits for more.
        if (!process_.canReadLine())
            continue;
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            port_ = line.mid(5).toInt();
            break;
        }
    }
    // Port 0 means no PORT line arrived. The failure is non-fatal, so the test goes on.
    if (port_ == 0)
        ADD_FAILURE() << "the server " << script.toStdString() << " did not start";
}

LoopbackServer::~LoopbackServer()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString LoopbackServer::Address(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QStringList RecordedRequests(const QString& recordFile)
{
    QFile file(recordFile);
    // A missing record file gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/*
 * Reads and writes keyring secrets synchronously. Each call builds a self-deleting QtKeychain job
 * under the service name and connects a handler that copies the outcome into a local. It then runs
 * the job to its end in a nested event loop. Any error other than a missing entry maps to
 * NoService.
 */
#include "KeychainSecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {
// Runs a job to its end; the job deletes itself afterwards.
void runToEnd(QKeychain::Job& job)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    job.start();
    // The job may finish inside start, before the loop runs; exec would then wait for a finished
    // signal that never comes again.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    default:
        return SecretStore::Status::NoService;
    }
}
} // namespace

SecretStore::ReadResult KeychainSecretStore::Read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setAutoDelete(true);
    // Without the insecure fallback, a missing keyring is reported instead of the secret being
    // stored in plain settings.
    job->setInsecureFallback(false);
    job->setKey(key);
    ReadResult result;
    QObject::connect(job, &QKeychain::Job::finished, [&result](QKeychain::Job* done) {
        result.status = statusOf(done->error());
        if (result.status == Status::Ok)
            result.secret = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    });
    runToEnd(*job);
    return result;
}

SecretStore::Status KeychainSecretStore::Write(const QString& key, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    Status status = Status::NoService;
    QObject::connect(job, &QKeychain::Job::finished,
                     [&status](QKeychain::Job* done) { status = statusOf(done->error()); });
    runToEnd(*job);
    return status;
}

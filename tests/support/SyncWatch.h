#pragma once
#include "runtime/DiskSync.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <mutex>
#include <string>

// Watches the disk syncs of whole-file writes while it lives, noting for each step whether the
// file it is for already held its new bytes.
class SyncWatch
{
public:
    // `path` is the file the tests write; `newBytes` is what it holds once written, or empty to
    // take what it holds when Steps is asked.
    explicit SyncWatch(const QString& path, const QByteArray& newBytes = {})
        : path_(QFileInfo(path).absoluteFilePath()), new_(newBytes)
    {
        DiskSync::SetWatcher([this](DiskSync::Step step, const QString& path) {
            if (QFileInfo(path).absoluteFilePath() != path_)
                return;
            QFile file(path_);
            const QByteArray held = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
            const std::lock_guard lock(mutex_);
            seen_.append({step, held});
        });
    }
    ~SyncWatch() { DiskSync::SetWatcher({}); }
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    // The steps for the file in order, as "file:old" or "folder:new": a sound write gives
    // "file:old folder:new" (synced before the rename, its folder after).
    std::string Steps() const
    {
        QByteArray now = new_;
        if (now.isEmpty()) {
            QFile file(path_);
            if (file.open(QIODevice::ReadOnly))
                now = file.readAll();
        }
        QStringList steps;
        const std::lock_guard lock(mutex_);
        for (const Seen& seen : seen_)
            steps << QString::fromLatin1(seen.step == DiskSync::Step::File ? "file:" : "folder:") +
                         QString::fromLatin1(seen.held == now ? "new" : "old");
        return steps.join(QLatin1Char(' ')).toStdString();
    }

private:
    struct Seen
    {
        DiskSync::Step step;
        QByteArray held;
    };
    QString path_;
    QByteArray new_;
    // A write on another thread (a download, a conversion) reports its steps from there.
    mutable std::mutex mutex_;
    QList<Seen> seen_;
};

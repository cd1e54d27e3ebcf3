#pragma once
#include "Archiver.h"

#include <QString>

// The archiver over libzip. It writes standard zip archives; an existing archive keeps the
// entries that a call does not name. New archives get mode 0600, since backups hold the
// settings file, and an archive libzip cannot read is moved aside as "<name>.bad".
class LibzipArchiver : public Archiver
{
public:
    qint32 ZpInit(const ZipUserFunctions& functions) override;
    qint32 ZpSetOptions(const ZipOptions& options) override;
    qint32 ZpArchive(qint32 count, const QByteArray& zipFile, const ZipNames& names) override;
    qint32 ZpArchiveOpened(const QByteArray& zipFile, const OpenedFiles& files, quint8 level,
                           QByteArray& messages) override;

private:
    void print(const QString& line) const;

    ZipUserFunctions functions_;
    ZipOptions options_;
};

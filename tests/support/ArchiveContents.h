#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
#include <sys/stat.h>
#include <zip.h>

using Entries = std::map<QString, QByteArray>;

// The entries of an archive with their contents, read back through libzip.
inline Entries readArchive(const QString& path)
{
    Entries entries;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        entries[QString::fromUtf8(st.name)] = data;
    }
    zip_close(z);
    return entries;
}

// A file's permission bits, 0 when it does not exist.
inline unsigned mode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

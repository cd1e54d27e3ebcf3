#pragma once
#include <QByteArray>
#include <zip.h>

// Opens a zip archive as libzip's own zip_open does, except that the rewritten archive is synced
// to the disk before it replaces the old one and the folder after: libzip's file source does
// neither. Returns null and sets zipError (a ZIP_ER_ code) when it cannot be opened.
zip_t* OpenArchiveFile(const QByteArray& path, int flags, int* zipError);

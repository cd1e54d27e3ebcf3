#pragma once
#include "platform/Archiver.h"

#include <QByteArray>
#include <QString>

// The binding to the program-wide archiver: fills the callback, option and name records for
// one archiver call and provides the callbacks the archiver calls while it works.
namespace mSHAREDZipModule {

// What the archiver printed during the last archiver call.
QString ZipMessages();

// One archiver call with the first `count` of `names`. The flags go to the archiver as options
// 13 (ignorePath), 14 (recurse) and 19 (update); every other option is 0. Returns the
// archiver's result, or the number of the run-time error that stopped the call (the error also
// goes to the trail), so anything but 0 is a failure. A call made while another one is still
// running (from a handler that ran inside it) is refused with 55.
qint32 ZipFiles(qint32 count, const QString& zipFileName, const Archiver::ZipNames& names, qint16 ignorePath,
                qint16 recurse, qint16 update, const QString& rootDirectory);

// Appends the `length` bytes at `buffer`, up to the first zero byte, to the messages, and lets
// pending window messages run (at most every 0.25 s). Returns 0.
int ZipMessageCallback(const char* buffer, unsigned long length);
// Declines: returns 1 and writes no password.
int ZipPasswordCallback(char* buffer, int size, const char* prompt, const char* name);
// Ends the comment at its first byte, so the archive gets none; returns the buffer.
char* ZipCommentCallback(char* buffer);

} // namespace mSHAREDZipModule

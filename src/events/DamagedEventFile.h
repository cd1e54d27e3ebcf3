#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Event files cut short before their closing tags: the test, and the copy kept aside before the
// program rewrites the file with the events it could read.
namespace DamagedEventFile {

// True when the text holds an event file's root element but ends without its closing root tag,
// or its last event piece has no closing tag. A file with the declaration alone is whole.
bool IsCutShort(QByteArrayView bytes);
// The two halves of that test, for a file read in pieces: whether the text holds the opening root
// tag, and whether a file that does is cut short, judged from its end alone. `tail` is the whole
// file or any end of it that begins right after a closing event tag.
bool HasRoot(QByteArrayView bytes);
bool EndsCutShort(QByteArrayView tail);
// True when the text is the XML declaration alone: how a list without events is written.
bool DeclarationAlone(QByteArrayView bytes);

// Keeps `bytes`, the file `path` as it was read (last modified at `modified`), beside it as
// path + ".damaged". A copy there of the same size and date is the same damage and is left as
// it is; a different one is never replaced: the next free ".damaged.2", ".damaged.3", ... is
// used. Returns the copy's path, or "" when no copy could be written.
QString KeepAside(const QString& path, const QByteArray& bytes, const QDateTime& modified);

} // namespace DamagedEventFile

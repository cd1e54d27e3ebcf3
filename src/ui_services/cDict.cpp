#include "cDict.h"

#include "runtime/Blanks.h"

#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Cp1252.h"
#include "runtime/FileTable.h"

#include <QFile>

namespace {
const char* kModule = "cSharedDict";

QStringView trimBlanks(QStringView s)
{
    return TrimBlanks(s);
}
} // namespace

void cDict::LoadDict(const QString& Filename, bool ClearFirst)
{
    filename_ = Filename;
    if (ClearFirst) {
        words_.Clear();
        count_ = 0;
    }
    if (!Files().FileExists(Filename)) {
        Log().AddAction(QStringLiteral("Could not find ") + Filename);
        if (words_.isEmpty())
            Available = false;
        return;
    }
    QFile file(Filename);
    if (file.size() == 0) {
        Log().AddAction(Filename + QStringLiteral(" is empty"));
        if (words_.isEmpty())
            Available = false;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        AddTrailEntry(RuntimeError(rterr::PathFileAccess), "LoadDict", kModule);
        return;
    }
    // One pass over the bytes: lines end with CR LF or a lone LF; words are appended (the order
    // of a list cannot be seen from outside, and inserting at the front would be quadratic).
    const QByteArray bytes = file.readAll();
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > from && bytes[stop - 1] == '\r')
            --stop;
        const QString word = trimBlanks(Cp1252::Decode(bytes.constData() + from, stop - from)).toString();
        from = end + 1;
        if (word.isEmpty() || words_.Contains(word))
            continue;
        Trap("LoadDict", kModule, [&] { words_.Add(word, word); });
    }
    count_ = words_.Count();
    if (count_ > 0) {
        Log().AddAction(QStringLiteral("Loaded dictionary '") + Filename +
                        QStringLiteral("' and total words now equal ") + QString::number(count_));
        Available = true;
    }
}

bool cDict::WordExists(const QString& Word) const
{
    return words_.Contains(Word);
}

bool cDict::IsStorableWord(const QString& Word)
{
    if (trimBlanks(Word).isEmpty())
        return false;
    // A line break would split the word in the file, and a character the code page lacks would
    // come back from the file as "?".
    for (QChar c : Word)
        if (c.unicode() < 32 || c.unicode() == 127 || Cp1252::FromUnicode(c.unicode()) < 0)
            return false;
    return true;
}

bool cDict::AddNewWord(const QString& Word)
{
    // Lines are read back without their outer blanks, so the word is kept without them.
    const QString word = trimBlanks(Word).toString();
    if (filename_.isEmpty() || !IsStorableWord(word) || WordExists(word))
        return false;
    // The word joins the list only once it is in the file, so the list never promises a word
    // that the next start will not find.
    const int number = Files().OpenAppendFile(filename_);
    if (number <= 0)
        return false;
    bool written = Trap("AddNewWord", kModule, [&] { FileTable::Instance().PrintLine(number, word); });
    written = Trap("AddNewWord", kModule, [&] { FileTable::Instance().Close(number); }) && written;
    if (!written)
        return false;
    words_.Add(word, word);
    return true;
}

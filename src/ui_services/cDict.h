#pragma once
#include "runtime/Collection.h"

#include <QString>

// One word list: the words of a Windows-1252 text file, one a line, looked up without regard
// to case, with the user's own words appended to the same file.
class cDict
{
public:
    // True once a load has put at least one word into the list.
    bool Available = false;

    // Reads the file into the list; a missing or empty file leaves a trail entry.
    void LoadDict(const QString& Filename, bool ClearFirst);
    bool WordExists(const QString& Word) const;
    // Adds the word to the list and appends it to the file of the last load. False (and
    // nothing changed) when no file was loaded, the word is known already, or it is no single
    // line of text the file can hold.
    bool AddNewWord(const QString& Word);
    QString Filename() const { return filename_; }
    // The number of words after the last load.
    qsizetype WordCount() const { return count_; }

    // Whether a word could be written as one line of a word list.
    static bool IsStorableWord(const QString& Word);

private:
    Collection<QString> words_;
    qsizetype count_ = 0;
    QString filename_;
};

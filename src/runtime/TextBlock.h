#pragma once
#include <QString>

// Texts read together, kept in one block of memory: each text shares the block as the copies of
// a QString share their data, so the texts of an event cost one allocation instead of one each.
// Writing to one of them gives it a copy of its own, as with any shared QString; the block goes
// with the last text that uses it.
class TextBlock
{
public:
    // Room for texts of `characters` characters in all, plus one terminator for each text.
    explicit TextBlock(qsizetype characters);

    // Where the next text is written, and how many characters it may have.
    char16_t* Next() { return next_; }
    qsizetype Room() const { return qsizetype(end_ - next_) - 1; }
    // Where the block ends: a writer may use all of it before taking a text.
    const char16_t* End() const { return end_; }
    // The next text: the `length` characters written at Next().
    QString Take(qsizetype length);

private:
    QStringPrivate block_; // holds the block while texts are still being written into it
    char16_t* next_ = nullptr;
    char16_t* end_ = nullptr;
};

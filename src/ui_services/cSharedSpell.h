#pragma once
#include "cDict.h"

#include <QColor>
#include <QString>
#include <array>

class QTextEdit;

// Checks words against the word lists of the "Dict" folder beside the program (the user's own
// "Custom.txt" and six 12dicts lists) and colours the unknown words of a text box.
class cSharedSpell
{
public:
    static constexpr int ListCount = 7;
    // The files of the lists, index 0 to 6, inside the program folder's "Dict".
    static const std::array<const char*, ListCount> ListFiles;

    // Loads the lists on first use; whether one of lists 1 to 6 has words.
    bool DictAvailable();
    // (Re)loads the seven lists; whether one of lists 1 to 6 has words. The user's own list
    // does not count. Pending window messages are processed between the files.
    bool InitDict();
    bool WordOK(const QString& Word);
    // Adds the word to the user's own list and its file, loading the lists first when needed.
    // False when nothing was added (no "Dict" folder, a known word, a word that is no single
    // line of text).
    bool AddWordToCustomDict(const QString& Word);
    // Every character but the letters of Windows-1252, digits, blanks and apostrophes becomes a
    // blank; the length stays the same.
    void CleanUpScene(QString& StringToClean) const;
    // Colours the whole text FGColour and every unknown word Spellingcolour. Does nothing when no
    // list is available. Force is not used.
    void SpellCheckRichText(QTextEdit* txtMain, bool Force, const QColor& FGColour,
                            const QColor& Spellingcolour);
    // Tells the user where to get word lists, when none is available.
    void ShowInstructions();

    // The "Dict" folder of the program, without a trailing "/".
    static QString DictFolder();
    // Where the 12dicts lists can be downloaded.
    static QString TwelveDictsAddress();
    const cDict& Dict(int index) const { return dicts_.at(index); }

private:
    bool lookUp(const QString& word) const;

    bool initialised_ = false;
    bool available_ = false;
    bool loading_ = false;
    bool checking_ = false;
    std::array<cDict, ListCount> dicts_;
};

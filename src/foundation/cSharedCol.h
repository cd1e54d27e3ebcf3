#pragma once
#include "cSharedText.h"
#include "runtime/Collection.h"
#include "runtime/Value.h"

#include <QStringList>
#include <memory>

// Helpers for the run time's collections: emptying and releasing, key tests, sorting plain
// values, a binary search and copies to and from lists of texts.
class cSharedCol
{
public:
    // Sorts the values ascending by the run time's comparison, stably. Despite the name, keys
    // now stay with their items.
    void SortSimpleCollection_DeletesKeys(Collection<Value>& colUnsorted);

    // A null pointer stands for a variable that holds no collection.
    template <typename T> void EraseCollection(std::shared_ptr<Collection<T>>& aCol)
    {
        if (!aCol)
            return;
        EmptyCollection(*aCol);
        aCol.reset();
    }
    template <typename T> void EmptyCollection(std::shared_ptr<Collection<T>>& aCol)
    {
        if (!aCol)
            aCol = std::make_shared<Collection<T>>();
        else
            EmptyCollection(*aCol);
    }
    template <typename T> void EmptyCollection(Collection<T>& aCol) { aCol.Clear(); }

    // True when an item is filed under Key and it is an object (respectively can be read as a
    // text); any other case is false and logs nothing.
    bool KeyUsedO(const Collection<Value>& TempColOfObjects, const QString& Key) const;
    bool KeyUsedS(const Collection<Value>& TempColOfStrings, const QString& Key) const;

    // Position of FindString, or -1. The first and last items match by the name rule
    // (StringsEqual), the inner ones only exactly, so the collection should be sorted.
    qsizetype SeekItemInCol(std::shared_ptr<Collection<Value>> colItems, const QString& FindString,
                            bool SortFirst_DeletesKeys);

    // sArr[i] receives item i + 1 as text. An empty collection gives false and leaves sArr alone.
    bool CopyCollectionToStringArray(const Collection<Value>& sCol, QStringList& sArr) const;
    // Refills sCol with the texts, each under itself as key; a text whose key is taken is
    // skipped with a trail entry. An empty list gives false.
    bool CopyStringArray1BasedToCollection(const QStringList& sArr, Collection<Value>& sCol);

private:
    cSharedText text_;
};

// The program-wide instance, created on first use.
cSharedCol& Col();

/*
 * Implements the collection helpers on the run time's 1-based Collection<Value>, and Col() hands
 * out one shared instance. SeekItemInCol can sort first with SortSimpleCollection_DeletesKeys and
 * relies on that order for its binary search. Both run their work through Trap, so a failing
 * comparison or conversion is handled there instead of reaching the caller.
 */
#include "cSharedCol.h"

#include "Trap.h"

void cSharedCol::SortSimpleCollection_DeletesKeys(Collection<Value>& colUnsorted)
{
    Trap("SortSimpleCollection", "cSHAREDCol", [&] {
        // StableSort keeps equal values in their original order.
        colUnsorted.StableSort([](const Value& a, const Value& b) { return CompareValues(a, b) < 0; });
    });
}

bool cSharedCol::KeyUsedO(const Collection<Value>& TempColOfObjects, const QString& Key) const
{
    return TempColOfObjects.Contains(Key) && TempColOfObjects.Item(Key).isObject();
}

bool cSharedCol::KeyUsedS(const Collection<Value>& TempColOfStrings, const QString& Key) const
{
    if (!TempColOfStrings.Contains(Key))
        return false;
    try {
        // The converted text is thrown away; only whether CStr raises an error matters.
        CStr(TempColOfStrings.Item(Key));
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

qsizetype cSharedCol::SeekItemInCol(std::shared_ptr<Collection<Value>> colItems, const QString& FindString,
                                    bool SortFirst_DeletesKeys)
{
    if (!colItems)
        return -1;
    // Sorts in place through the shared pointer, so the caller's collection stays sorted after the
    // call.
    if (SortFirst_DeletesKeys)
        SortSimpleCollection_DeletesKeys(*colItems);
    const qsizetype count = colItems->Count();
    if (count == 0)
        return -1;

    // An end whose item cannot be read as a text simply does not match; the search goes on.
    qsizetype found = -1;
    Trap("SeekItemInCol", "cSHAREDCol", [&] {
        if (text_.StringsEqual(CStr(colItems->Item(1)), FindString))
            found = 1;
    });
    if (found > 0)
        return found;
    Trap("SeekItemInCol", "cSHAREDCol", [&] {
        if (text_.StringsEqual(CStr(colItems->Item(count)), FindString))
            found = count;
    });
    if (found > 0)
        return found;

    // An inner item that cannot be read as a text ends the search unfound.
    Trap("SeekItemInCol", "cSHAREDCol", [&] {
        // Binary search over positions 1 to count with an exact, case-sensitive comparison. For
        // example, with 'a', 'c', 'e' and FindString 'c', mid is 2 and matches at once.
        qsizetype lo = 1, hi = count;
        while (lo <= hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = QString::compare(CStr(colItems->Item(mid)), FindString, Qt::CaseSensitive);
            if (c == 0) {
                found = mid;
                // This return leaves only the lambda given to Trap; found already holds the
                // position.
                return;
            }
            if (c > 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
    });
    return found;
}

bool cSharedCol::CopyCollectionToStringArray(const Collection<Value>& sCol, QStringList& sArr) const
{
    if (sCol.isEmpty())
        return false;
    QStringList texts;
    texts.reserve(sCol.Count());
    for (const Value& v : sCol)
        texts.append(CStr(v));
    // The list is built aside and moved in only after every item has converted, so a CStr error
    // leaves sArr as it was.
    sArr = std::move(texts);
    return true;
}

bool cSharedCol::CopyStringArray1BasedToCollection(const QStringList& sArr, Collection<Value>& sCol)
{
    // The collection is emptied before the empty test, so an empty list still clears sCol.
    EmptyCollection(sCol);
    if (sArr.isEmpty())
        return false;
    for (const QString& s : sArr) {
        try {
            sCol.Add(Value(s), s);
        } catch (const RuntimeError& e) {
            AddTrailEntry(e, "CopyStringArray1BasedToCollection", "cSHAREDCol", QString(), false);
        } catch (const std::exception& e) {
            AddTrailEntry(AsRuntimeError(e), "CopyStringArray1BasedToCollection", "cSHAREDCol", QString(),
                          false);
        }
    }
    return true;
}

cSharedCol& Col()
{
    static cSharedCol instance;
    return instance;
}

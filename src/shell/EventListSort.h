// The main list's sorts: rows ordered by a number or by a case-blind text, ties in their order
// before the sort, with keys read from the rows themselves.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <compare>
#include <numeric>
#include <vector>

namespace EventListSort {

// A row in a sort: its key, turned for the sort's direction; its place before the sort, which
// settles ties; its index into the rows.
template <typename Key> struct SortEntry
{
    Key key{};
    quint32 place = 0;
    quint32 row = 0;
};

// An object rather than a function, so that the sort compares inline.
struct EntryLess
{
    template <typename Key> bool operator()(const SortEntry<Key>& a, const SortEntry<Key>& b) const
    {
        return a.key != b.key ? a.key < b.key : a.place < b.place;
    }
};

// The entries of all rows in the rows' own order, so that keys are read from the rows in turn.
template <typename Key> std::vector<SortEntry<Key>> entriesOf(const std::vector<int>& order)
{
    std::vector<SortEntry<Key>> entries(order.size());
    for (size_t place = 0; place < order.size(); ++place)
        entries[size_t(order[place])] = {Key{}, quint32(place), quint32(order[place])};
    return entries;
}

// A sort's outcome: the rows (indexes into them) in their new order, and where in that order each
// run of equal keys starts.
struct Sorted
{
    std::vector<int> order;
    std::vector<bool> starts;
};

template <typename Key> std::vector<int> orderOf(const std::vector<SortEntry<Key>>& entries)
{
    std::vector<int> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = int(entries[i].row);
    return order;
}

template <typename Rows, typename KeyOf>
Sorted SortedByNumber(const std::vector<int>& order, const Rows& rows, KeyOf keyOf, bool descending)
{
    auto entries = entriesOf<quint64>(order);
    // The sign bit turned over, numbers compare as unsigned; all bits turned over, the other way.
    const quint64 turn = (quint64(1) << 63) ^ (descending ? ~quint64(0) : 0);
    for (SortEntry<quint64>& entry : entries)
        entry.key = quint64(qint64(keyOf(rows[entry.row]))) ^ turn;
    std::sort(entries.begin(), entries.end(), EntryLess());
    std::vector<bool> starts(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        starts[i] = i == 0 || entries[i].key != entries[i - 1].key;
    return {orderOf(entries), std::move(starts)};
}

// The same rows sorted the other way: the runs of equal keys in reverse, each keeping its order
// (the order they had before), as a sort of the other direction gives them.
inline Sorted Reversed(const Sorted& sorted)
{
    Sorted reversed;
    reversed.order.reserve(sorted.order.size());
    reversed.starts.resize(sorted.starts.size());
    for (size_t end = sorted.order.size(); end > 0;) {
        size_t begin = end - 1;
        while (!sorted.starts[begin])
            --begin;
        reversed.starts[reversed.order.size()] = true;
        reversed.order.insert(reversed.order.end(), sorted.order.begin() + qsizetype(begin),
                              sorted.order.begin() + qsizetype(end));
        end = begin;
    }
    return reversed;
}

// Fifteen UTF-16 units of a text from some offset, each case-folded alone as a case-blind
// compare does, in one byte each when every unit of the key folds into a byte (Western European
// texts do), otherwise seven units of two bytes; the last bits hold how many units the text has
// there. Keys compare as the folded texts do at that offset, a text that ends first before the
// other.
struct TextKey
{
    quint64 high = 0;
    quint64 low = 0;
    auto operator<=>(const TextKey&) const = default;
};

class FoldedUnits
{
public:
    explicit FoldedUnits(bool bytes) : bytes_(bytes) {}
    qsizetype Count() const { return bytes_ ? 15 : 7; }
    // True when a key holds as many units as it can, so that the text may go on past them.
    bool Full(const TextKey& key) const { return (key.low & (bytes_ ? 0xFF : 0xFFFF)) == quint64(Count()); }
    TextKey Key(QStringView text, qsizetype from)
    {
        const qsizetype count = std::clamp<qsizetype>(text.size() - from, 0, Count());
        const char16_t* units = text.utf16() + std::min(from, text.size());
        std::array<quint64, 2> words{0, quint64(count)};
        if (bytes_) {
            char16_t seen = 0;
            for (qsizetype i = 0; i < count; ++i) {
                const char16_t unit = folded(units[i]);
                seen |= unit;
                words[size_t(i / 8)] |= quint64(unit) << (56 - 8 * (i % 8));
            }
            overflowed_ = overflowed_ || seen > 0xFF;
        } else {
            for (qsizetype i = 0; i < count; ++i)
                words[size_t(i / 4)] |= quint64(folded(units[i])) << (48 - 16 * (i % 4));
        }
        return {words[0], words[1]};
    }
    // True when a byte key met a unit that folds beyond a byte: its keys are of no use.
    bool Overflowed() const { return overflowed_; }

private:
    char16_t folded(char16_t unit) const
    {
        return unit < latin1_.size() ? latin1_[unit] : char16_t(QChar::toCaseFolded(unit));
    }
    static const std::array<char16_t, 256>& latin1Folds()
    {
        static const std::array<char16_t, 256> folds = [] {
            std::array<char16_t, 256> units{};
            for (char16_t unit = 0; unit < units.size(); ++unit)
                units[unit] =
                    unit < 0x80 ? char16_t(QChar::toLower(unit)) : char16_t(QChar::toCaseFolded(unit));
            return units;
        }();
        return folds;
    }

    bool bytes_;
    bool overflowed_ = false;
    const std::array<char16_t, 256>& latin1_ = latin1Folds();
};

// A span of sort entries whose keys tie so far.
struct Run
{
    size_t begin, end;
};

// Walks the entries of some runs in turn.
class RunWalk
{
public:
    RunWalk(const std::vector<Run>& runs, int ahead) : runs_(runs), at_(runs.empty() ? 0 : runs[0].begin)
    {
        for (; ahead > 0; --ahead)
            Next();
    }
    bool Done() const { return run_ == runs_.size(); }
    size_t At() const { return at_; }
    void Next()
    {
        if (!Done() && ++at_ == runs_[run_].end && ++run_ < runs_.size())
            at_ = runs_[run_].begin;
    }

private:
    const std::vector<Run>& runs_;
    size_t run_ = 0;
    size_t at_;
};

// Sorts rows by their folded texts fifteen units at a time: all rows by their first units, then
// each run of rows whose texts tie so far by their next units, and so on. Realistic descriptions
// share their first words, so most rows take a second round; each text is read only as far as
// it ties. The texts lie scattered over the heap: each is fetched a few rows before it is folded.
template <typename Rows, typename TextOf> class FoldedTextSort
{
public:
    using Entries = std::vector<SortEntry<TextKey>>;
    FoldedTextSort(Entries& entries, std::vector<bool>& starts, const Rows& rows, TextOf textOf,
                   bool descending, bool bytes)
        : entries_(entries), starts_(starts), rows_(rows), textOf_(textOf),
          turn_(descending ? ~quint64(0) : 0), units_(bytes)
    {
    }

    // False when byte keys were asked for and a unit folds beyond a byte.
    bool Sort()
    {
        starts_.assign(entries_.size(), false);
        if (!entries_.empty())
            starts_[0] = true;
        std::vector<Run> level{{0, entries_.size()}};
        for (qsizetype from = 0; !level.empty(); from += units_.Count()) {
            loadKeys(level, from);
            if (units_.Overflowed())
                return false;
            level = sortRuns(level);
        }
        return true;
    }

private:
    QStringView text(quint32 row) const { return textOf_(rows_[row]); }
    void fetch(quint32 row, qsizetype from) const
    {
        // Only an address: a prefetch reads nothing and never faults, past the text's end too.
        __builtin_prefetch(reinterpret_cast<const void*>(quintptr(text(row).utf16()) + quintptr(from) * 2));
    }
    // The row is passed on its own: reading it from the entry would wait for the entry to come.
    void load(SortEntry<TextKey>& entry, quint32 row, qsizetype from)
    {
        const TextKey key = units_.Key(text(row), from);
        entry.key = {key.high ^ turn_, key.low ^ turn_};
    }
    void loadKeys(const std::vector<Run>& level, qsizetype from)
    {
        size_t count = 0;
        for (const Run& run : level)
            count += run.end - run.begin;
        if (count > entries_.size() / 16)
            loadInRowOrder(level, from);
        else
            loadInEntryOrder(level, from);
    }
    // Rows read in their own order come close to the order their texts were allocated in.
    void loadInRowOrder(const std::vector<Run>& level, qsizetype from)
    {
        constexpr quint32 none = ~quint32(0);
        entryOf_.resize(rows_.size(), none);
        for (const Run& run : level)
            for (size_t i = run.begin; i < run.end; ++i)
                entryOf_[entries_[i].row] = quint32(i);
        for (size_t row = 0; row < entryOf_.size(); ++row) {
            if (row + 8 < entryOf_.size() && entryOf_[row + 8] != none)
                fetch(quint32(row + 8), from);
            if (entryOf_[row] != none) {
                load(entries_[entryOf_[row]], quint32(row), from);
                entryOf_[row] = none;
            }
        }
    }
    // For a few rows: each row's fields are fetched, then its text.
    void loadInEntryOrder(const std::vector<Run>& level, qsizetype from)
    {
        RunWalk rowAhead(level, 16), textAhead(level, 8);
        for (RunWalk at(level, 0); !at.Done(); at.Next(), rowAhead.Next(), textAhead.Next()) {
            if (!rowAhead.Done())
                __builtin_prefetch(&rows_[entries_[rowAhead.At()].row]);
            if (!textAhead.Done())
                fetch(entries_[textAhead.At()].row, from);
            load(entries_[at.At()], entries_[at.At()].row, from);
        }
    }
    // Sorts each run on its keys; the runs of equal keys whose texts go on make the next level.
    std::vector<Run> sortRuns(const std::vector<Run>& level)
    {
        std::vector<Run> next;
        for (const Run& run : level) {
            std::sort(entries_.begin() + qsizetype(run.begin), entries_.begin() + qsizetype(run.end),
                      EntryLess());
            for (size_t begin = run.begin, end = begin; begin < run.end; begin = end) {
                while (end < run.end && entries_[end].key == entries_[begin].key)
                    ++end;
                if (end < run.end)
                    starts_[end] = true;
                const TextKey& key = entries_[begin].key;
                if (end - begin > 1 && units_.Full({key.high ^ turn_, key.low ^ turn_}))
                    next.push_back({begin, end});
            }
        }
        return next;
    }

    Entries& entries_;
    std::vector<bool>& starts_;
    const Rows& rows_;
    TextOf textOf_;
    quint64 turn_;
    FoldedUnits units_;
    std::vector<quint32> entryOf_; // by row, the entry of a row whose key is read
};

template <typename Rows, typename TextOf>
Sorted SortedByText(const std::vector<int>& order, const Rows& rows, TextOf textOf, bool descending)
{
    auto entries = entriesOf<TextKey>(order);
    std::vector<bool> starts;
    if (!FoldedTextSort(entries, starts, rows, textOf, descending, true).Sort())
        FoldedTextSort(entries, starts, rows, textOf, descending, false).Sort();
    return {orderOf(entries), std::move(starts)};
}

// Dense ranks of some texts in the text sort's order, equal texts equal ranks, so that rows
// showing one of a few texts sort on numbers.
inline std::vector<int> TextRanks(const std::vector<QString>& texts)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    const Sorted sorted = SortedByText(
        order, texts, [](const QString& text) { return QStringView(text); }, false);
    std::vector<int> ranks(texts.size());
    int rank = -1;
    for (size_t i = 0; i < sorted.order.size(); ++i) {
        rank += sorted.starts[i] ? 1 : 0;
        ranks[size_t(sorted.order[i])] = rank;
    }
    return ranks;
}

} // namespace EventListSort

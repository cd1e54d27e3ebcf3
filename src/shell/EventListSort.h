// The main list's sorts: rows ordered by a number or by a case-blind text, ties in their order
// before the sort, with keys read from the rows themselves.
#pragma once

#include "runtime/HeapRoom.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <memory>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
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

// How a sort's entries are made: not written at first, since the sort writes every entry before
// it reads it, on several threads at once; a first write of zeros would fault in their tens of
// megabytes on one thread.
template <typename T> struct UnwrittenBlockAllocator : LargeBlockAllocator<T, LargeBlocks::Use::Seldom>
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    template <typename U> struct rebind
    {
        using other = UnwrittenBlockAllocator<U>;
    };
    UnwrittenBlockAllocator() noexcept = default;
    template <typename U> UnwrittenBlockAllocator(const UnwrittenBlockAllocator<U>&) noexcept {}
    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A sort's entries: tens of megabytes at a million rows, mapped apart in huge pages and given back
// whole.
template <typename Key>
using SortEntries = std::vector<SortEntry<Key>, UnwrittenBlockAllocator<SortEntry<Key>>>;

// How many threads share a sort of this many entries: one for a few thousand, where starting
// threads costs more than it saves, otherwise up to `most`.
inline int SortThreads(size_t entries, int most = 4)
{
    constexpr size_t kManyEntries = 1 << 16;
    if (entries < kManyEntries)
        return 1;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(std::max(most, 1))));
}

// Runs `work(part)` for each part, the last on this thread and the others on threads of their
// own, and returns when all are done. Parts no thread could be started for run here.
template <typename Work> void OnThreads(int parts, Work work)
{
    std::vector<std::thread> threads;
    int started = 0;
    try {
        for (; started + 1 < parts; ++started)
            threads.emplace_back([&work, started] { work(started); });
    } catch (const std::system_error&) {
    }
    for (int part = started; part < parts; ++part)
        work(part);
    for (std::thread& thread : threads)
        thread.join();
}

// The entries of all rows in the rows' own order, so that keys are read from the rows in turn. A
// few threads write them, each the rows of a span of places.
template <typename Key> SortEntries<Key> entriesOf(std::span<const int> order, int threads)
{
    SortEntries<Key> entries(order.size());
    const int parts = SortThreads(order.size(), threads);
    OnThreads(parts, [&](int part) {
        const size_t end = order.size() * size_t(part + 1) / size_t(parts);
        for (size_t place = order.size() * size_t(part) / size_t(parts); place < end; ++place)
            entries[size_t(order[place])] = {Key{}, quint32(place), quint32(order[place])};
    });
    return entries;
}

// A sort's outcome: the rows (indexes into them) in their new order, and where in that order each
// run of equal keys starts.
struct Sorted
{
    std::vector<int> order;
    std::vector<bool> starts;
};

template <typename Key> std::vector<int> orderOf(const SortEntries<Key>& entries)
{
    std::vector<int> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = int(entries[i].row);
    return order;
}

// A row's key beside it, for a sort that moves them together.
struct KeyedRow
{
    quint64 key = 0;
    quint32 row = 0;
};

// A click sorts a million of them at a time: their arrays are mapped apart, in huge pages.
using KeyedRows = std::vector<KeyedRow, LargeBlockAllocator<KeyedRow>>;

// Sorts on the keys sixteen bits at a time from the lowest, each pass keeping the order the last
// left, so that equal keys keep the order they came in. Only the bits that differ between keys
// take a pass: a column of days or categories takes one. The outcome is in `from`.
inline void SortOnKeys(KeyedRows& from, quint64 differing)
{
    KeyedRows to(from.size());
    std::vector<quint32> starts(size_t(1) << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        if (((differing >> shift) & 0xFFFF) == 0)
            continue;
        std::fill(starts.begin(), starts.end(), 0);
        for (const KeyedRow& k : from)
            ++starts[size_t((k.key >> shift) & 0xFFFF)];
        quint32 sum = 0;
        for (quint32& start : starts)
            sum += std::exchange(start, sum);
        for (const KeyedRow& k : from)
            to[starts[size_t((k.key >> shift) & 0xFFFF)]++] = k;
        from.swap(to);
    }
}

template <typename Rows, typename KeyOf>
Sorted SortedByNumber(const std::vector<int>& order, const Rows& rows, KeyOf keyOf, bool descending)
{
    // The sign bit turned over, numbers compare as unsigned; all bits turned over, the other way.
    const quint64 turn = (quint64(1) << 63) ^ (descending ? ~quint64(0) : 0);
    // The keys are read in the rows' own order, where the rows lie one after another, and only
    // then taken in the order shown.
    std::vector<quint64, LargeBlockAllocator<quint64>> keys(order.size());
    for (size_t row = 0; row < keys.size(); ++row)
        keys[row] = quint64(qint64(keyOf(rows[row]))) ^ turn;
    KeyedRows keyed(order.size());
    quint64 differing = 0;
    for (size_t place = 0; place < order.size(); ++place) {
        const quint32 row = quint32(order[place]);
        keyed[place] = {keys[row], row};
        differing |= keys[row] ^ keyed[0].key;
    }
    keys = {};
    SortOnKeys(keyed, differing);
    Sorted sorted{std::vector<int>(keyed.size()), std::vector<bool>(keyed.size())};
    for (size_t i = 0; i < keyed.size(); ++i) {
        sorted.order[i] = int(keyed[i].row);
        sorted.starts[i] = i == 0 || keyed[i].key != keyed[i - 1].key;
    }
    return sorted;
}

// Dense ranks by row of a sort's outcome, equal keys equal ranks, rising with the keys however
// the sort ran: a later sort on the ranks orders the rows as a sort on the keys would.
inline std::vector<quint32> RanksOf(const Sorted& sorted, bool descending)
{
    std::vector<quint32> ranks(sorted.order.size());
    quint32 rank = 0;
    for (size_t i = 0; i < sorted.order.size(); ++i) {
        rank += sorted.starts[i] && i > 0 ? 1 : 0;
        ranks[size_t(sorted.order[i])] = rank;
    }
    if (descending)
        for (quint32& r : ranks)
            r = rank - r;
    return ranks;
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

// Units of a text from some offset, each case-folded alone as a case-blind compare does: eight in
// each word when every unit of the key folds into a byte (Western European texts do), otherwise
// four units of two bytes; the last bits hold how many units the text has there. Keys compare as
// the folded texts do at that offset, a text that ends first before the other.
template <size_t Words> struct TextKey
{
    static constexpr size_t kWords = Words;
    std::array<quint64, Words> words{};
    auto operator<=>(const TextKey&) const = default;
    TextKey Turned(quint64 turn) const
    {
        TextKey turned = *this;
        for (quint64& word : turned.words)
            word ^= turn;
        return turned;
    }
};

// The window's own text sorts: thirty-one units a key. Descriptions share beginnings of up to some
// forty units: most rows are told apart within one or two keys.
using WideTextKey = TextKey<4>;

// A unit case-folded alone, as the keys hold it.
class UnitFolding
{
public:
    static char16_t Folded(char16_t unit)
    {
        return unit < latin1Folds().size() ? latin1Folds()[unit] : char16_t(QChar::toCaseFolded(unit));
    }

protected:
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
};

// Makes a sort's keys of its width from texts: 8 × words − 1 units of a byte each, or 4 × words − 1
// of two bytes.
template <typename Key> class FoldedUnits : public UnitFolding
{
public:
    explicit FoldedUnits(bool bytes) : bytes_(bytes) {}
    qsizetype Count() const { return qsizetype(Key::kWords) * (bytes_ ? 8 : 4) - 1; }
    // True when a key holds as many units as it can, so that the text may go on past them.
    bool Full(const Key& key) const
    {
        return (key.words.back() & (bytes_ ? 0xFF : 0xFFFF)) == quint64(Count());
    }
    Key KeyOf(QStringView text, qsizetype from)
    {
        const qsizetype count = std::clamp<qsizetype>(text.size() - from, 0, Count());
        const char16_t* units = text.utf16() + std::min(from, text.size());
        Key key;
        key.words.back() = quint64(count);
        if (bytes_) {
            char16_t seen = 0;
            for (qsizetype i = 0; i < count; ++i) {
                const char16_t unit = folded(units[i]);
                seen |= unit;
                key.words[size_t(i / 8)] |= quint64(unit) << (56 - 8 * (i % 8));
            }
            overflowed_ = overflowed_ || seen > 0xFF;
        } else {
            for (qsizetype i = 0; i < count; ++i)
                key.words[size_t(i / 4)] |= quint64(folded(units[i])) << (48 - 16 * (i % 4));
        }
        return key;
    }
    // True when a byte key met a unit that folds beyond a byte: its keys are of no use.
    bool Overflowed() const { return overflowed_; }
    void SetOverflowed() { overflowed_ = true; }
    bool Bytes() const { return bytes_; }

private:
    char16_t folded(char16_t unit) const
    {
        return unit < latin1_.size() ? latin1_[unit] : char16_t(QChar::toCaseFolded(unit));
    }

    bool bytes_;
    bool overflowed_ = false;
    const std::array<char16_t, 256>& latin1_ = latin1Folds();
};

// Compares two texts as the text sort orders them: unit by unit, each folded alone, a text that
// ends first before the other.
inline std::strong_ordering CompareFolded(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i)
        if (const char16_t x = UnitFolding::Folded(a.utf16()[i]), y = UnitFolding::Folded(b.utf16()[i]);
            x != y)
            return x <=> y;
    return a.size() <=> b.size();
}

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

// Where a text sort stands between its rounds: the entries in the order of the rounds done, the
// runs whose texts tie so far and the offset of their next units. A sort stopped within a round
// leaves each run's entries among themselves, so that another sort goes on from that round.
template <typename Key = WideTextKey> struct TextSortState
{
    using KeyType = Key;
    SortEntries<Key> entries;
    std::vector<bool> starts;
    std::vector<Run> level;
    qsizetype from = 0;
    bool begun = false;
    bool bytes = true; // keys of one byte a unit; false once a unit folded beyond a byte
    bool descending = false;
    int threads = 4; // the most threads the sort takes
    // Counts the rounds done, for another thread to look at while the sort runs; may be none.
    std::shared_ptr<std::atomic<int>> roundsDone;
};

// Sorts rows by their folded texts a key at a time: all rows by their first units, then each run of
// rows whose texts tie so far by their next units, and so on. Each text is read only as far as it
// ties. The texts lie scattered over the heap: each is fetched a few rows before it is folded.
template <typename Key, typename Rows, typename TextOf> class FoldedTextSort
{
public:
    using Entries = SortEntries<Key>;
    // Goes on from where `state` stands. `stop`, when given, ends the sort early once set, at the
    // state of the round it was in.
    FoldedTextSort(TextSortState<Key>& state, const Rows& rows, TextOf textOf,
                   const std::atomic<bool>* stop = nullptr)
        : state_(state), entries_(state.entries), starts_(state.starts), rows_(rows), textOf_(textOf),
          turn_(state.descending ? ~quint64(0) : 0), units_(state.bytes), stop_(stop)
    {
    }

    // False when byte keys were asked for and a unit folds beyond a byte.
    bool Sort()
    {
        if (!state_.begun) {
            starts_.assign(entries_.size(), false);
            if (!entries_.empty())
                starts_[0] = true;
            state_.level = {{0, entries_.size()}};
            state_.from = 0;
            state_.begun = true;
        }
        while (!state_.level.empty()) {
            loadKeys(state_.level, state_.from);
            if (stopped())
                return true;
            if (units_.Overflowed())
                return false;
            std::vector<Run> next = sortRuns(state_.level);
            if (stopped())
                return true;
            state_.level = std::move(next);
            state_.from += units_.Count();
            if (state_.roundsDone)
                state_.roundsDone->fetch_add(1);
        }
        return true;
    }

private:
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    QStringView text(quint32 row) const { return textOf_(rows_[row]); }
    void fetch(quint32 row, qsizetype from) const
    {
        // Only an address: a prefetch reads nothing and never faults, past the text's end too. A
        // key's units may lie across two cache lines.
        const quintptr at = quintptr(text(row).utf16()) + quintptr(from) * 2;
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at + quintptr(units_.Count()) * 2 - 2));
    }
    // The row is passed on its own: reading it from the entry would wait for the entry to come.
    void load(SortEntry<Key>& entry, quint32 row, qsizetype from, FoldedUnits<Key>& units)
    {
        entry.key = units.KeyOf(text(row), from).Turned(turn_);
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
    // Rows read in their own order come close to the order their texts were allocated in. Each
    // thread takes a span of rows.
    void loadInRowOrder(const std::vector<Run>& level, qsizetype from)
    {
        entryOf_.resize(rows_.size(), kNone);
        for (const Run& run : level)
            for (size_t i = run.begin; i < run.end; ++i)
                entryOf_[entries_[i].row] = quint32(i);
        const int parts = SortThreads(rows_.size(), state_.threads);
        std::vector<char> overflowed(size_t(parts), 0);
        OnThreads(parts, [&](int part) {
            FoldedUnits<Key> units(units_.Bytes());
            loadRows(rows_.size() * size_t(part) / size_t(parts),
                     rows_.size() * size_t(part + 1) / size_t(parts), from, units);
            overflowed[size_t(part)] = units.Overflowed();
        });
        if (std::find(overflowed.begin(), overflowed.end(), 1) != overflowed.end())
            units_.SetOverflowed();
    }
    void loadRows(size_t first, size_t end, qsizetype from, FoldedUnits<Key>& units)
    {
        for (size_t row = first; row < end; ++row) {
            if (row % kStopCheckRows == 0 && stopped())
                return;
            // After the first round the entries are in sorted order: the one a row's key goes to
            // lies anywhere, and is fetched as its text is.
            if (row + kAhead < end && entryOf_[row + kAhead] != kNone) {
                fetch(quint32(row + kAhead), from);
                __builtin_prefetch(&entries_[entryOf_[row + kAhead]], 1);
            }
            if (entryOf_[row] == kNone)
                continue;
            SortEntry<Key>& entry = entries_[entryOf_[row]];
            entryOf_[row] = kNone;
            load(entry, quint32(row), from, units);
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
            load(entries_[at.At()], entries_[at.At()].row, from, units_);
        }
    }
    // Sorts each run on its keys; the runs of equal keys whose texts go on make the next level.
    std::vector<Run> sortRuns(const std::vector<Run>& level)
    {
        sortInParts(level);
        std::vector<Run> next;
        if (stopped())
            return next;
        for (const Run& run : level) {
            for (size_t begin = run.begin, end = begin; begin < run.end; begin = end) {
                while (end < run.end && entries_[end].key == entries_[begin].key)
                    ++end;
                if (end < run.end)
                    starts_[end] = true;
                if (end - begin > 1 && units_.Full(entries_[begin].key.Turned(turn_)))
                    next.push_back({begin, end});
            }
        }
        return next;
    }
    // The runs are sorted by a few threads, the largest first, each taking the next when done. A
    // large run is first split in place by its keys' first sixteen bits, into spans that sort
    // apart: fewer rounds of comparing for each, and none that keeps one thread busy alone.
    void sortInParts(const std::vector<Run>& level)
    {
        size_t total = 0;
        for (const Run& run : level)
            total += run.end - run.begin;
        const int parts = SortThreads(total, state_.threads);
        std::vector<Run> spans;
        for (const Run& run : level)
            if (run.end - run.begin > kSplitRows)
                splitByFirstBits(run, spans);
            else
                spans.push_back(run);
        if (parts > 1)
            std::sort(spans.begin(), spans.end(),
                      [](const Run& a, const Run& b) { return a.end - a.begin > b.end - b.begin; });
        std::atomic<size_t> taken{0};
        OnThreads(parts, [&](int) {
            for (size_t at = taken++; at < spans.size() && !stopped(); at = taken++)
                std::sort(entries_.begin() + qsizetype(spans[at].begin),
                          entries_.begin() + qsizetype(spans[at].end), EntryLess());
        });
    }
    // Moves each entry of the run among those whose key has the same first sixteen bits, in the
    // order of those bits, and adds a span for each value that entries have.
    void splitByFirstBits(const Run& run, std::vector<Run>& spans)
    {
        const auto bitsOf = [](const SortEntry<Key>& entry) { return size_t(entry.key.words[0] >> 48); };
        std::vector<size_t> next(size_t(1) << 16), end(size_t(1) << 16);
        for (size_t i = run.begin; i < run.end; ++i)
            ++end[bitsOf(entries_[i])];
        for (size_t bits = 0, at = run.begin; bits < end.size(); ++bits) {
            next[bits] = at;
            at += end[bits];
            end[bits] = at;
        }
        for (size_t bits = 0, begin = run.begin; bits < end.size(); begin = end[bits++]) {
            while (next[bits] < end[bits]) {
                const size_t other = bitsOf(entries_[next[bits]]);
                if (other == bits)
                    ++next[bits];
                else
                    std::swap(entries_[next[bits]], entries_[next[other]++]);
            }
            if (end[bits] > begin)
                spans.push_back({begin, end[bits]});
        }
    }

    static constexpr quint32 kNone = ~quint32(0);
    // Runs longer than this are split before they are sorted.
    static constexpr size_t kSplitRows = 1 << 14;
    // How many rows ahead a row's text and entry are fetched: texts read from a file by several
    // threads lie apart, and each takes a wait for memory.
    static constexpr size_t kAhead = 32;
    // How many rows a thread reads between looks at `stop_`.
    static constexpr size_t kStopCheckRows = 4096;
    TextSortState<Key>& state_;
    Entries& entries_;
    std::vector<bool>& starts_;
    const Rows& rows_;
    TextOf textOf_;
    quint64 turn_;
    FoldedUnits<Key> units_;
    std::vector<quint32> entryOf_; // by row, the entry of a row whose key is read
    const std::atomic<bool>* stop_;
};

// A text sort of the rows in `order`, yet to begin.
template <typename Key = WideTextKey>
TextSortState<Key> TextSortOf(std::span<const int> order, bool descending, int threads)
{
    TextSortState<Key> state;
    state.entries = entriesOf<Key>(order, threads);
    state.descending = descending;
    state.threads = threads;
    return state;
}

// Sorts from where `state` stands. `stop`, when given and set while the sort runs, ends it early
// with no rows and `state` where it stood, for a later call to go on from.
template <typename Key, typename Rows, typename TextOf>
Sorted SortedByText(TextSortState<Key>& state, const Rows& rows, TextOf textOf,
                    const std::atomic<bool>* stop = nullptr)
{
    if (!FoldedTextSort<Key, Rows, TextOf>(state, rows, textOf, stop).Sort()) {
        // A unit folds beyond a byte: over again with two bytes a unit.
        state.bytes = false;
        state.begun = false;
        FoldedTextSort<Key, Rows, TextOf>(state, rows, textOf, stop).Sort();
    }
    if (!state.level.empty())
        return {};
    Sorted sorted{orderOf(state.entries), std::move(state.starts)};
    state = {};
    return sorted;
}

// How many threads the window's own sort takes: eight took no less time than four on a busy machine.
constexpr int kWindowSortThreads = 4;

template <typename Rows, typename TextOf>
Sorted SortedByText(const std::vector<int>& order, const Rows& rows, TextOf textOf, bool descending)
{
    TextSortState<> state = TextSortOf(order, descending, kWindowSortThreads);
    return SortedByText(state, rows, textOf);
}

// The rows after a refill that show the very text the row before them did (the same characters in
// memory, as an unchanged event's description is): one pass that follows both lists in step, over
// a row that went or one put in place of another. The ranks of those rows by row, and the rows
// with texts of their own; none when more than `mostFresh` are.
template <typename Rows, typename TextOf>
std::pair<std::vector<quint32>, std::vector<quint32>>
MatchedRows(const Rows& before, const std::vector<quint32>& ranks, const Rows& after, TextOf textOf,
            size_t mostFresh)
{
    const auto same = [&](size_t j, size_t i) {
        if (j >= before.size() || i >= after.size())
            return false;
        const QStringView x = textOf(before[j]), y = textOf(after[i]);
        return x.utf16() == y.utf16() && x.size() == y.size();
    };
    std::vector<quint32> kept(after.size()), fresh;
    for (size_t i = 0, j = 0; i < after.size(); ++i) {
        if (same(j, i)) {
            kept[i] = ranks[j++];
        } else if (same(j + 1, i)) {
            kept[i] = ranks[j + 1];
            j += 2;
        } else {
            if (fresh.size() == mostFresh)
                return {};
            fresh.push_back(quint32(i));
            if (same(j + 1, i + 1))
                ++j;
        }
    }
    return {std::move(kept), std::move(fresh)};
}

// The ranks of a list's texts after a refill, from those of the rows before it: a row that shows
// the text of a row before keeps its place among them, and the few others are placed by a binary
// search among the texts before; equal texts take equal ranks and ranks keep the texts' order, with
// gaps where texts went. None when more than `mostFresh` rows show texts of their own, for a sort
// to work out.
template <typename Rows, typename TextOf>
std::vector<quint32> KeptRanks(const Rows& before, const std::vector<quint32>& ranks, const Rows& after,
                               TextOf textOf, size_t mostFresh)
{
    auto [kept, fresh] = MatchedRows(before, ranks, after, textOf, mostFresh);
    if (fresh.empty() || kept.empty())
        return std::move(kept);
    // The ranks rows showed before in their order, each by a row showing it (`rowAt`), and each
    // rank's place among them (`placeOf`).
    constexpr quint32 kNone = ~quint32(0);
    std::vector<quint32> placeOf(size_t(*std::max_element(ranks.begin(), ranks.end())) + 1, kNone);
    for (size_t j = 0; j < before.size(); ++j)
        placeOf[ranks[j]] = quint32(j);
    std::vector<quint32> rowAt;
    rowAt.reserve(before.size());
    for (quint32& at : placeOf)
        if (at != kNone)
            rowAt.push_back(std::exchange(at, quint32(rowAt.size())));
    // Each fresh row's place: that of its text before, or where its text goes among them.
    struct Fresh
    {
        quint32 row, place;
        bool known;
    };
    std::vector<Fresh> placed;
    for (const quint32 i : fresh) {
        const QStringView text = textOf(after[i]);
        const auto it = std::lower_bound(rowAt.begin(), rowAt.end(), text, [&](quint32 j, QStringView t) {
            return CompareFolded(textOf(before[j]), t) < 0;
        });
        placed.push_back({i, quint32(it - rowAt.begin()),
                          it != rowAt.end() && CompareFolded(textOf(before[*it]), text) == 0});
    }
    // Texts new to the list, in order: the n-th of them at place p ranks p + n, and a rank before at
    // place p ranks p + the new texts at places up to p.
    const auto firstKnown =
        std::partition(placed.begin(), placed.end(), [](const Fresh& f) { return !f.known; });
    std::sort(placed.begin(), firstKnown, [&](const Fresh& a, const Fresh& b) {
        return a.place != b.place ? a.place < b.place
                                  : CompareFolded(textOf(after[a.row]), textOf(after[b.row])) < 0;
    });
    std::vector<quint32> newAt; // by new text, its place
    for (auto f = placed.begin(); f != firstKnown; ++f) {
        if (f == placed.begin() || f->place != (f - 1)->place ||
            CompareFolded(textOf(after[f->row]), textOf(after[(f - 1)->row])) != 0)
            newAt.push_back(f->place);
        kept[f->row] = f->place + quint32(newAt.size() - 1);
    }
    const auto rankAt = [&](quint32 place) {
        return place + quint32(std::upper_bound(newAt.begin(), newAt.end(), place) - newAt.begin());
    };
    std::vector<bool> isFresh(after.size());
    for (const quint32 i : fresh)
        isFresh[i] = true;
    for (size_t i = 0; i < after.size(); ++i)
        if (!isFresh[i])
            kept[i] = rankAt(placeOf[kept[i]]);
    for (auto f = firstKnown; f != placed.end(); ++f)
        kept[f->row] = rankAt(f->place);
    return std::move(kept);
}

// Gives a row whose text changed the rank of its new text among the other rows' ranks: that of an
// equal text, or a rank of its own in its place, the ranks from there on moving up by one.
template <typename Rows, typename TextOf>
void RankAgain(const Rows& rows, std::vector<quint32>& ranks, size_t changed, TextOf textOf)
{
    constexpr quint32 kNone = ~quint32(0);
    quint32 most = 0;
    for (size_t j = 0; j < rows.size(); ++j)
        if (j != changed)
            most = std::max(most, ranks[j]);
    // A row of each rank the other rows hold, and those ranks in order.
    std::vector<quint32> rowOf(size_t(most) + 1, kNone);
    for (size_t j = 0; j < rows.size(); ++j)
        if (j != changed)
            rowOf[ranks[j]] = quint32(j);
    std::vector<quint32> held;
    for (quint32 rank = 0; rank <= most; ++rank)
        if (rowOf[rank] != kNone)
            held.push_back(rank);
    const QStringView text = textOf(rows[changed]);
    const auto it = std::lower_bound(held.begin(), held.end(), text, [&](quint32 rank, QStringView t) {
        return CompareFolded(textOf(rows[rowOf[rank]]), t) < 0;
    });
    if (it != held.end() && CompareFolded(textOf(rows[rowOf[*it]]), text) == 0) {
        ranks[changed] = *it;
        return;
    }
    const quint32 rank = it != held.end() ? *it : held.empty() ? 0 : most + 1;
    for (size_t j = 0; j < rows.size(); ++j)
        if (j != changed && ranks[j] >= rank)
            ++ranks[j];
    ranks[changed] = rank;
}

// Dense ranks of some texts in the text sort's order, equal texts equal ranks, so that rows
// showing one of a few texts sort on numbers.
inline std::vector<int> TextRanks(const std::vector<QString>& texts)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    const std::vector<quint32> ranks =
        RanksOf(SortedByText(
                    order, texts, [](const QString& text) { return QStringView(text); }, false),
                false);
    return std::vector<int>(ranks.begin(), ranks.end());
}

} // namespace EventListSort

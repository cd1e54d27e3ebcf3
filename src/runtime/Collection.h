#pragma once
#include "RuntimeError.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

// The run time's ordered collection: positions from 1, optional unique keys that compare
// without regard to case. Lookups by key are hashed. Errors: 5 for an unknown key,
// 9 for a position out of range, 457 for a key already in use.
// The items are held in place, one after another: an event store holds a hundred thousand.
// Adding or removing may move them, so hold no reference to an item across either.
template <typename T> class Collection
{
public:
    qsizetype Count() const { return qsizetype(values_.size()); }
    bool isEmpty() const { return values_.empty(); }

    // Adds at the end, or before/after a position (1-based; 0 means not given).
    void Add(T item, const QString& key = {}, qsizetype before = 0, qsizetype after = 0)
    {
        if (before != 0 && after != 0)
            throw RuntimeError(rterr::InvalidCall);
        qsizetype at = Count();
        if (before != 0) {
            checkPosition(before);
            at = before - 1;
        } else if (after != 0) {
            checkPosition(after);
            at = after;
        }
        const QString folded = key.isEmpty() ? QString() : key.toCaseFolded();
        if (!key.isEmpty() && positions_.contains(folded))
            throw RuntimeError(rterr::KeyInUse);
        const bool keyed = !key.isEmpty() || !keys_.empty();
        if (keyed)
            keys_.resize(values_.size()); // the first key: earlier items have none
        values_.insert(values_.begin() + at, std::move(item));
        if (keyed)
            keys_.insert(keys_.begin() + at, key);
        shiftPositions(at, 1);
        if (!key.isEmpty())
            positions_.insert(folded, at);
    }

    // Makes room for at least this many items in all, so that adding up to them moves none. Room
    // asked for again and again grows as adding would, never by a little at a time.
    void Reserve(qsizetype count)
    {
        if (count <= Capacity())
            return;
        const size_t room = std::max(size_t(count), values_.capacity() * 2);
        values_.reserve(room);
        if (!keys_.empty())
            keys_.reserve(room);
    }
    qsizetype Capacity() const { return qsizetype(values_.capacity()); }

    T& Item(qsizetype position)
    {
        checkPosition(position);
        return values_[size_t(position - 1)];
    }
    const T& Item(qsizetype position) const
    {
        checkPosition(position);
        return values_[size_t(position - 1)];
    }
    T& Item(const QString& key) { return values_[size_t(at(key))]; }
    const T& Item(const QString& key) const { return values_[size_t(at(key))]; }
    T& operator[](qsizetype position) { return Item(position); }
    const T& operator[](qsizetype position) const { return Item(position); }

    bool Contains(const QString& key) const
    {
        return !key.isEmpty() && positions_.contains(key.toCaseFolded());
    }
    // The key an item was added under ("" when none).
    QString KeyAt(qsizetype position) const
    {
        checkPosition(position);
        return keys_.empty() ? QString() : keys_[size_t(position - 1)];
    }
    // Position of the item under a key, 0 when there is none.
    qsizetype IndexOf(const QString& key) const
    {
        if (key.isEmpty())
            return 0;
        const auto it = positions_.constFind(key.toCaseFolded());
        return it == positions_.constEnd() ? 0 : *it + 1;
    }

    void Remove(qsizetype position)
    {
        checkPosition(position);
        const qsizetype at = position - 1;
        if (!keys_.empty()) {
            if (!keys_[size_t(at)].isEmpty())
                positions_.remove(keys_[size_t(at)].toCaseFolded());
            keys_.erase(keys_.begin() + at);
        }
        values_.erase(values_.begin() + at);
        shiftPositions(at, -1);
    }
    void Remove(const QString& key)
    {
        const qsizetype pos = IndexOf(key);
        if (pos == 0)
            throw RuntimeError(rterr::InvalidCall);
        Remove(pos);
    }
    void Clear()
    {
        values_.clear();
        keys_.clear();
        positions_.clear();
    }

    // Reorders the items stably by a "less than" on their values; keys stay with their items.
    template <typename Less> void StableSort(Less less)
    {
        if (keys_.empty()) {
            std::stable_sort(values_.begin(), values_.end(), less);
            return;
        }
        std::vector<size_t> order(values_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return less(values_[a], values_[b]); });
        std::vector<T> values;
        std::vector<QString> keys;
        values.reserve(order.size());
        keys.reserve(order.size());
        for (size_t i : order) {
            values.push_back(std::move(values_[i]));
            keys.push_back(std::move(keys_[i]));
        }
        values_ = std::move(values);
        keys_ = std::move(keys);
        positions_.clear();
        for (size_t i = 0; i < keys_.size(); ++i)
            if (!keys_[i].isEmpty())
                positions_.insert(keys_[i].toCaseFolded(), qsizetype(i));
    }

    // Iteration over the values in order. Do not hold an iterator across a message pump.
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.cbegin(); }
    auto end() const { return values_.cend(); }

private:
    void checkPosition(qsizetype position) const
    {
        if (position < 1 || position > Count())
            throw RuntimeError(rterr::SubscriptOutOfRange);
    }
    // The place (from 0) of the item under a key.
    qsizetype at(const QString& key) const
    {
        const auto it = key.isEmpty() ? positions_.constEnd() : positions_.constFind(key.toCaseFolded());
        if (it == positions_.constEnd())
            throw RuntimeError(rterr::InvalidCall);
        return *it;
    }
    // Keyed items from place `from` on moved by `by` places.
    void shiftPositions(qsizetype from, qsizetype by)
    {
        if (from >= Count() - (by > 0 ? 1 : 0))
            return;
        for (auto it = positions_.begin(); it != positions_.end(); ++it)
            if (*it >= from)
                *it += by;
    }

    std::vector<T> values_;
    std::vector<QString> keys_;           // empty until an item is added under a key
    QHash<QString, qsizetype> positions_; // folded key -> place from 0
};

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
template <typename T> class Collection
{
public:
    qsizetype Count() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }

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
        const QString folded = key.toCaseFolded();
        if (!key.isEmpty() && keys_.contains(folded))
            throw RuntimeError(rterr::KeyInUse);
        auto node = std::make_unique<Node>(Node{std::move(item), key});
        if (!key.isEmpty())
            keys_.insert(folded, node.get());
        items_.insert(items_.begin() + at, std::move(node));
    }

    T& Item(qsizetype position)
    {
        checkPosition(position);
        return items_[position - 1]->value;
    }
    const T& Item(qsizetype position) const
    {
        checkPosition(position);
        return items_[position - 1]->value;
    }
    T& Item(const QString& key) { return nodeFor(key)->value; }
    const T& Item(const QString& key) const { return nodeFor(key)->value; }
    T& operator[](qsizetype position) { return Item(position); }
    const T& operator[](qsizetype position) const { return Item(position); }

    bool Contains(const QString& key) const { return !key.isEmpty() && keys_.contains(key.toCaseFolded()); }
    // The key an item was added under ("" when none).
    QString KeyAt(qsizetype position) const
    {
        checkPosition(position);
        return items_[position - 1]->key;
    }
    // Position of the item under a key, 0 when there is none. Linear in the position.
    qsizetype IndexOf(const QString& key) const
    {
        if (!Contains(key))
            return 0;
        const Node* n = keys_.value(key.toCaseFolded());
        for (qsizetype i = 0; i < Count(); ++i)
            if (items_[i].get() == n)
                return i + 1;
        return 0;
    }

    void Remove(qsizetype position)
    {
        checkPosition(position);
        auto it = items_.begin() + (position - 1);
        if (!(*it)->key.isEmpty())
            keys_.remove((*it)->key.toCaseFolded());
        items_.erase(it);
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
        items_.clear();
        keys_.clear();
    }

    // Reorders the items stably by a "less than" on their values; keys stay with their items.
    template <typename Less> void StableSort(Less less)
    {
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                             return less(a->value, b->value);
                         });
    }

    // Iteration over the values in order. Do not hold an iterator across a message pump.
    template <typename NodeIt, typename Ref> class Iter
    {
    public:
        explicit Iter(NodeIt it) : it_(it) {}
        Ref operator*() const { return (*it_)->value; }
        Iter& operator++()
        {
            ++it_;
            return *this;
        }
        bool operator==(const Iter& o) const { return it_ == o.it_; }

    private:
        NodeIt it_;
    };
    auto begin() { return Iter<typename Nodes::iterator, T&>(items_.begin()); }
    auto end() { return Iter<typename Nodes::iterator, T&>(items_.end()); }
    auto begin() const { return Iter<typename Nodes::const_iterator, const T&>(items_.begin()); }
    auto end() const { return Iter<typename Nodes::const_iterator, const T&>(items_.end()); }

private:
    struct Node
    {
        T value;
        QString key;
    };

    using Nodes = std::vector<std::unique_ptr<Node>>;

    void checkPosition(qsizetype position) const
    {
        if (position < 1 || position > Count())
            throw RuntimeError(rterr::SubscriptOutOfRange);
    }
    Node* nodeFor(const QString& key) const
    {
        Node* n = key.isEmpty() ? nullptr : keys_.value(key.toCaseFolded(), nullptr);
        if (!n)
            throw RuntimeError(rterr::InvalidCall);
        return n;
    }

    Nodes items_;
    QHash<QString, Node*> keys_;
};

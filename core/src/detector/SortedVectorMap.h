#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelmar {

// An ordered map kept in one sorted vector: a place holds a few hundred
// words for most of its life and changes them rarely, where a tree would
// spend a node (about 48 bytes and an allocation) per entry. Lookups are
// binary searches, iteration runs in key order; inserting in the middle
// moves the entries after it. With Unique false, equal keys are kept in
// the order they were inserted, as a multimap keeps them.
template <typename Key, typename Value, bool Unique>
class SortedVectorMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using size_type = std::size_t;
    // Entries are read only through iterators: a key changed in place would
    // break the order.
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;
    using Standard = std::conditional_t<Unique, std::map<Key, Value>, std::multimap<Key, Value>>;

    SortedVectorMap() = default;
    SortedVectorMap(std::initializer_list<value_type> entries) : SortedVectorMap(std::vector<value_type>(entries)) {}
    // The entries in any order; for equal keys the first ones stay first
    // (and, unique, the first one alone stays).
    explicit SortedVectorMap(std::vector<value_type> entries) : _entries(std::move(entries))
    {
        std::stable_sort(_entries.begin(), _entries.end(),
                         [](const value_type& a, const value_type& b) { return a.first < b.first; });
        if (Unique)
            _entries.erase(std::unique(_entries.begin(), _entries.end(),
                                       [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                           _entries.end());
        _entries.shrink_to_fit();
    }
    // Implicit, as the tree maps this one replaces were passed around.
    SortedVectorMap(const Standard& standard) : _entries(standard.begin(), standard.end()) {}

    Standard toStandard() const { return Standard(_entries.begin(), _entries.end()); }

    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    const_iterator cbegin() const { return _entries.cbegin(); }
    const_iterator cend() const { return _entries.cend(); }
    size_type size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear()
    {
        _entries.clear();
        _entries.shrink_to_fit();
    }
    void reserve(size_type count) { _entries.reserve(count); }

    const_iterator lower_bound(const Key& key) const
    {
        return std::lower_bound(_entries.begin(), _entries.end(), key,
                                [](const value_type& entry, const Key& k) { return entry.first < k; });
    }
    const_iterator upper_bound(const Key& key) const
    {
        return std::upper_bound(_entries.begin(), _entries.end(), key,
                                [](const Key& k, const value_type& entry) { return k < entry.first; });
    }
    std::pair<const_iterator, const_iterator> equal_range(const Key& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }
    // The first entry of the key, end() when there is none.
    const_iterator find(const Key& key) const
    {
        const auto it = lower_bound(key);
        return it != _entries.end() && it->first == key ? it : _entries.end();
    }
    size_type count(const Key& key) const
    {
        const auto range = equal_range(key);
        return static_cast<size_type>(range.second - range.first);
    }
    const Value& at(const Key& key) const
    {
        const auto it = find(key);
        if (it == _entries.end())
            throw std::out_of_range("SortedVectorMap::at: no such key");
        return it->second;
    }

    // Unique only: the value of the key, inserted default when absent.
    template <bool U = Unique, typename = std::enable_if_t<U>>
    Value& operator[](const Key& key)
    {
        auto it = lower_bound(key);
        if (it == _entries.end() || it->first != key)
            it = _entries.insert(it, value_type(key, Value()));
        return _entries[static_cast<size_type>(it - _entries.cbegin())].second;
    }

    // Unique: inserts when the key is absent. Multiple: after the entries
    // of an equal key.
    std::pair<const_iterator, bool> insert(const value_type& entry)
    {
        if (Unique) {
            const auto it = lower_bound(entry.first);
            if (it != _entries.end() && it->first == entry.first)
                return {it, false};
            return {_entries.insert(it, entry), true};
        }
        return {_entries.insert(upper_bound(entry.first), entry), true};
    }
    template <typename... Args>
    std::pair<const_iterator, bool> emplace(Args&&... args)
    {
        return insert(value_type(std::forward<Args>(args)...));
    }

    friend bool operator==(const SortedVectorMap& a, const SortedVectorMap& b) { return a._entries == b._entries; }
    friend bool operator!=(const SortedVectorMap& a, const SortedVectorMap& b) { return !(a == b); }

private:
    std::vector<value_type> _entries;
};

template <typename Key, typename Value>
using SortedVectorUniqueMap = SortedVectorMap<Key, Value, true>;
template <typename Key, typename Value>
using SortedVectorMultimap = SortedVectorMap<Key, Value, false>;

} // namespace zelmar

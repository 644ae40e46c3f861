#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

// A growing array of plain records for the chop pass's records by line and
// its cells' lists, which grow a piece at a time to hundreds of megabytes.
// It grows through realloc: the C library can move a large block by
// remapping its pages, neither copying them nor touching them again, where
// a vector copies every element into fresh pages. On a machine where a
// first touch of a page is dear, that copy cost the pass a tenth of its
// time. Elements added by grow are left uninitialised, as the cells' room
// is written before it is read.
template <class T>
class ChopArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are moved by realloc");

public:
    ChopArray() = default;
    ChopArray(const ChopArray&) = delete;
    ChopArray& operator=(const ChopArray&) = delete;
    ChopArray(ChopArray&& other) noexcept : data_(other.data_), size_(other.size_), room_(other.room_) {
        other.data_ = nullptr;
        other.size_ = other.room_ = 0;
    }
    ChopArray& operator=(ChopArray&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = other.data_;
            size_ = other.size_;
            room_ = other.room_;
            other.data_ = nullptr;
            other.size_ = other.room_ = 0;
        }
        return *this;
    }
    ~ChopArray() { std::free(data_); }

    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }

    void reserve(size_t room) {
        if (room > room_) Regrow(room);
    }
    void push_back(const T& value) {
        if (size_ == room_) Regrow(Doubled(size_ + 1));
        data_[size_++] = value;
    }
    // Adds n elements, uninitialised.
    void grow(size_t n) {
        if (n > room_ - size_) Regrow(Doubled(size_ + n));
        size_ += n;
    }
    void clear() { size_ = 0; }
    void assign(size_t n, const T& value) {
        clear();
        grow(n);
        for (size_t i = 0; i < n; ++i) data_[i] = value;
    }

private:
    size_t Doubled(size_t least) const { return least > 2 * room_ ? (least < 16 ? 16 : least) : 2 * room_; }
    void Regrow(size_t room) {
        if (room > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* moved = std::realloc(data_, room * sizeof(T));
        if (moved == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(moved);
        room_ = room;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t room_ = 0;
};

// Lists kept one after another in one pool (a vector), each by its start,
// count and room: a full list moves to the pool's end with twice the room,
// at least `least`, leaving its old room unused.
template <class Pool>
void ChopPoolMakeRoom(Pool* pool, uint32_t* at, uint32_t count, uint32_t* room, uint32_t least) {
    if (count < *room) return;
    uint32_t grown = *room * 2 > least ? *room * 2 : least;
    uint32_t to = static_cast<uint32_t>(pool->size());
    pool->resize(pool->size() + grown);
    std::copy_n(pool->begin() + *at, count, pool->begin() + to);
    *at = to;
    *room = grown;
}

// Mixes v into the hash h, for the hashed tables of the piles and the
// twins: every bit of v reaches the high bits the tables are read by.
inline uint64_t ChopMix(uint64_t h, uint64_t v) {
    h ^= v * 0x9E3779B97F4A7C15u;
    return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9u;
}

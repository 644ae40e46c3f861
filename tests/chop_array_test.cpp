#include "chop/chop_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

// The chop pass's growing array keeps every element through its moves by
// realloc, as a vector would, over the sizes where the C library switches
// from its heap to mapped blocks.

namespace {

struct Record {
    double x, y;
    uint32_t id;
};

TEST(ChopArray, KeepsEveryElementAsItGrows) {
    ChopArray<Record> a;
    constexpr uint32_t kCount = 300000;  // about 7 MB, well past the mapped-block threshold
    for (uint32_t i = 0; i < kCount; ++i) a.push_back(Record{i * 0.5, -1.0 * i, i});
    ASSERT_EQ(a.size(), kCount);
    for (uint32_t i = 0; i < kCount; i += 997) {
        EXPECT_EQ(a[i].x, i * 0.5);
        EXPECT_EQ(a[i].y, -1.0 * i);
        EXPECT_EQ(a[i].id, i);
    }
    EXPECT_EQ(a.end() - a.begin(), static_cast<std::ptrdiff_t>(kCount));
}

TEST(ChopArray, GrowKeepsTheElementsBeforeAndAssignFillsAnew) {
    ChopArray<uint32_t> a;
    for (uint32_t i = 0; i < 10; ++i) a.push_back(i);
    a.grow(1000000);
    ASSERT_EQ(a.size(), 1000010u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(a[i], i);
    a[1000009] = 7;  // the room grown is writable to its end
    EXPECT_EQ(a[1000009], 7u);
    a.assign(5, 42);
    ASSERT_EQ(a.size(), 5u);
    for (uint32_t v : a) EXPECT_EQ(v, 42u);
    a.clear();
    EXPECT_EQ(a.size(), 0u);
}

TEST(ChopArray, MovesHandOverTheElements) {
    ChopArray<uint32_t> a;
    for (uint32_t i = 0; i < 100; ++i) a.push_back(i);
    ChopArray<uint32_t> b(std::move(a));
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(b[99], 99u);
    ChopArray<uint32_t> c;
    c.push_back(5);
    c = std::move(b);
    ASSERT_EQ(c.size(), 100u);
    EXPECT_EQ(c[0], 0u);
    a.push_back(3);  // a moved-from array is empty and usable
    EXPECT_EQ(a[0], 3u);
}

}  // namespace

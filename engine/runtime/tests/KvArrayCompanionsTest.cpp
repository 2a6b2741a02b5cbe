#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvArrayCompanions.h"
#include "KvError.h"

namespace kvarraycompanionstest {

TEST(KvVector, GrowsByTheArrayRule) {
  KvVector<int32_t> tripling;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 13; ++i) {
    tripling.pushBack(i);
    if (capacities.empty() || capacities.back() != tripling.physicalLength())
      capacities.push_back(tripling.physicalLength());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 9, 27}));
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(tripling[i], i);

  KvVector<int32_t> byEight(8);
  byEight.resize(9);
  EXPECT_EQ(byEight.physicalLength(), 16);
  EXPECT_EQ(byEight[8], 0);
}

// Insertion at any index up to the length (which appends) and removal of [first, last) keep the
// other elements in order; an index or range outside the vector raises KvError_InvalidIndex.
TEST(KvVector, InsertsAndRemovesInPlace) {
  KvVector<int32_t> v;
  for (int32_t x : {1, 2, 4})
    v.pushBack(x);
  v.insertAt(2, 3);
  v.insertAt(0, 0);
  v.insertAt(v.length(), 5);
  const auto contents = [&] { return std::vector<int32_t>(v.data(), v.data() + v.length()); };
  EXPECT_EQ(contents(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  v.removeRange(1, 3);
  EXPECT_EQ(contents(), (std::vector<int32_t>{0, 3, 4, 5}));
  v.removeRange(4, 4);
  EXPECT_EQ(v.length(), 4);
  const auto raises = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const KvError_InvalidIndex&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(raises([&] { v.insertAt(5, 9); }));
  EXPECT_TRUE(raises([&] { v.insertAt(-1, 9); }));
  EXPECT_TRUE(raises([&] { v.removeRange(2, 5); }));
  EXPECT_TRUE(raises([&] { v.removeRange(3, 2); }));
  EXPECT_EQ(contents(), (std::vector<int32_t>{0, 3, 4, 5}));
  v.clear();
  EXPECT_EQ(v.length(), 0);
  EXPECT_GE(v.physicalLength(), 6);
}

TEST(KvChunkedList, ChunksLinkInOrder) {
  KvChunkedList<void*, 4> list;
  auto* a = list.appendChunk();
  auto* b = list.appendChunk();
  EXPECT_EQ(list.chunkCount(), 2);
  EXPECT_EQ(list.firstChunk(), a);
  EXPECT_EQ(list.lastChunk(), b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->previous, a);
  EXPECT_EQ(b->used, 0);
}

TEST(KvPointerPool, ClearDeletesLastFirst) {
  static std::vector<int> order;
  struct Entry {
    int id;
    ~Entry() { order.push_back(id); }
  };
  order.clear();
  KvPointerPool<Entry> pool;
  pool.add(new Entry{1});
  pool.add(new Entry{2});
  pool.add(new Entry{3});
  EXPECT_EQ(pool.useCount(), 3);
  pool.clear();
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(pool.useCount(), 0);
  EXPECT_EQ(pool.entryCount(), 0);
}

}  // namespace kvarraycompanionstest

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "KvDwgR18FileController.h"
#include "KvDwgR18FileInfo.h"

namespace kvdwgr18gapstest {

namespace {

using IncSaveNamespace::GapsTree;
using IncSaveNamespace::GapsTreeNode;
using IncSaveNamespace::PageList;

struct Tree {
  PageList list;
  GapsTree tree;
  GapsTreeNode* add(uint32_t size) {
    const auto at = list.insert(list.end(), std::make_shared<IncSaveNamespace::GapsMapEntry>(
                                                -int32_t(list.size()) - 1, size, 0));
    return tree.insert(size, at);
  }
};

TEST(KvDwgR18GapsTree, OrdersBySizeAndFindsTheFirstFitOnTheRightPath) {
  Tree t;
  GapsTreeNode* a100 = t.add(100);
  GapsTreeNode* a50 = t.add(50);
  GapsTreeNode* a150 = t.add(150);
  GapsTreeNode* b150 = t.add(150);
  EXPECT_EQ(t.tree.root(), a100);
  EXPECT_EQ(a100->left, a50);
  EXPECT_EQ(a100->right, a150);
  EXPECT_EQ(a150->right, b150);
  EXPECT_EQ(t.tree.findFirstFit(120), a150);
  // The search does not look left: 50 would fit, the root is found.
  EXPECT_EQ(t.tree.findFirstFit(40), a100);
  EXPECT_EQ(t.tree.findFirstFit(151), nullptr);
  EXPECT_EQ(t.tree.totalSize(), 450u);
  EXPECT_EQ(t.tree.leftMost(), a50);
  EXPECT_EQ(t.tree.rightMost(), b150);

  // Removing the root: its right child takes its place, the left subtree hangs below the
  // smallest node of the right subtree.
  t.tree.remove(a100);
  EXPECT_EQ(t.tree.root(), a150);
  EXPECT_EQ(a150->parent, nullptr);
  EXPECT_EQ(a150->left, a50);
  EXPECT_EQ(a50->parent, a150);
  EXPECT_EQ(t.tree.count(), 3u);
  t.tree.remove(b150);
  t.tree.remove(a50);
  EXPECT_EQ(t.tree.root(), a150);
  EXPECT_EQ(a150->left, nullptr);
  t.tree.remove(nullptr);
  t.tree.remove(a150);
  EXPECT_EQ(t.tree.root(), nullptr);
  EXPECT_EQ(t.tree.totalSize(), 0u);
}

// A controller whose page list holds the given entries from 0x100 on (negative numbers gaps).
void layOut(KvDwgR18FileController& c, std::vector<std::pair<int32_t, uint32_t>> entries) {
  KvDwgR18FileInfo& i = *c.fileInfo();
  uint64_t offset = 0x100;
  for (auto [number, size] : entries) {
    if (number < 0) {
      auto e = std::make_shared<IncSaveNamespace::GapsMapEntry>(number, size, offset);
      const auto at = i.pages.insert(i.pages.end(), e);
      e->node = i.gaps.insert(size, at);
    } else {
      i.pageIndex[number] = i.pages.insert(
          i.pages.end(), std::make_shared<IncSaveNamespace::PagesMapEntry>(number, size, offset));
      i.maxPageNumber = std::max(i.maxPageNumber, number);
    }
    offset += size;
  }
}

TEST(KvDwgR18Pages, APageInAGapLeavesTheRestAsANewGap) {
  KvDwgR18FileController c;
  // One page, then a gap of 0x8000 at 0x10000.
  layOut(c, {{1, 0xFF00}, {-1, 0x8000}});
  uint64_t offset = 0;
  GapsTreeNode* gap = nullptr;
  ASSERT_TRUE(c.findGapForPage(0x7420, offset, gap));
  EXPECT_EQ(offset, 0x10000u);
  const int32_t number = c.addPage(0x7420, offset, gap);
  EXPECT_EQ(number, 2);
  const KvDwgR18FileInfo& i = *c.fileInfo();
  ASSERT_EQ(i.pages.size(), 3u);
  auto it = i.pages.begin();
  ++it;
  EXPECT_EQ((*it)->number, 2);
  ++it;
  EXPECT_TRUE((*it)->isGap());
  EXPECT_EQ((*it)->size, 0xBE0u);
  EXPECT_EQ((*it)->offset, 0x17420u);
  EXPECT_EQ(i.gaps.count(), 1u);
  EXPECT_EQ((*it)->number, -1);
  EXPECT_EQ(i.gapNumberCounter, 1u);
}

TEST(KvDwgR18Pages, FreeingAdjacentPagesMergesThemIntoOneGap) {
  KvDwgR18FileController c;
  layOut(c, {{1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}, {5, 0x500}});
  EXPECT_FALSE(c.freePage(9));
  EXPECT_TRUE(c.freePage(3));
  EXPECT_TRUE(c.freePage(2));
  EXPECT_TRUE(c.freePage(4));
  const KvDwgR18FileInfo& i = *c.fileInfo();
  ASSERT_EQ(i.pages.size(), 3u);
  auto it = std::next(i.pages.begin());
  EXPECT_TRUE((*it)->isGap());
  EXPECT_EQ((*it)->offset, 0x200u);
  EXPECT_EQ((*it)->size, 0x900u);
  EXPECT_EQ(i.gaps.count(), 1u);
  EXPECT_EQ(i.pageIndex.size(), 2u);
  // Every merge takes new numbers.
  EXPECT_GT(i.gapNumberCounter, 3u);
  // The first and last pages merge with one neighbour only.
  EXPECT_TRUE(c.freePage(1));
  EXPECT_TRUE(c.freePage(5));
  ASSERT_EQ(i.pages.size(), 1u);
  EXPECT_EQ(i.pages.front()->size, 0xF00u);
  EXPECT_EQ(i.pages.front()->offset, 0x100u);
  EXPECT_EQ(i.gaps.totalSize(), 0xF00u);
}

TEST(KvDwgR18Pages, AMisalignedGapIsSkippedWhenPaddingWouldNotFit) {
  KvDwgR18FileController c;
  // A gap at 0x110 (16 bytes past a boundary) of 0x100 bytes holds 0xF0 after padding.
  layOut(c, {{1, 0x10}, {-1, 0x100}});
  uint64_t offset = 0;
  GapsTreeNode* gap = nullptr;
  EXPECT_FALSE(c.findGapForPage(0x100, offset, gap));
  EXPECT_TRUE(c.findGapForPage(0xF0, offset, gap));
  EXPECT_EQ(offset, 0x110u);
}

// (handle, offset, size) of every record, by ascending handle.
std::vector<std::vector<uint64_t>> recordsOf(const KvDwgR18StoredRecords& records) {
  std::vector<std::vector<uint64_t>> out;
  for (const auto& e : records.entries())
    out.push_back({e.handle, e.record.offset, e.record.size});
  return out;
}

TEST(KvDwgR18StoredRecords, RecordsAreSizedByTheNextOffsetAndFoundByHandle) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> handleAndOffset;
    uint64_t dataSize;
    std::vector<std::vector<uint64_t>> expected;
  };
  const Case cases[] = {
      {"in file order", {{0x10, 0}, {0x11, 40}, {0x12, 100}}, 130,
       {{0x10, 0, 40}, {0x11, 40, 60}, {0x12, 100, 30}}},
      {"handles out of file order", {{0x30, 100}, {0x10, 0}, {0x20, 40}}, 150,
       {{0x10, 0, 40}, {0x20, 40, 60}, {0x30, 100, 50}}},
      // A handle named twice keeps the record at the later offset.
      {"a handle twice", {{0x10, 0}, {0x11, 40}, {0x10, 90}}, 120,
       {{0x10, 90, 30}, {0x11, 40, 50}}},
      {"the null handle and an offset past the data", {{0, 0}, {0x10, 10}, {0x11, 200}}, 50,
       {{0x10, 10, 40}}},
      {"nothing", {}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvDwgR18FileInfo info;
    kvdbSizeStoredRecords(info, c.handleAndOffset, c.dataSize);
    EXPECT_EQ(recordsOf(info.storedRecords), c.expected);
    EXPECT_EQ(info.storedRecords.size(), c.expected.size());
    for (const auto& e : c.expected) {
      const KvDwgR18StoredRecords::Record* found = info.storedRecords.find(e[0]);
      ASSERT_NE(found, nullptr) << e[0];
      EXPECT_EQ(found->offset, e[1]);
      EXPECT_EQ(found->size, e[2]);
    }
    EXPECT_FALSE(info.storedRecords.contains(0x0F));
    EXPECT_FALSE(info.storedRecords.contains(0x40));
  }
}

TEST(KvDwgR18StoredRecords, UpdatesReplaceAndAddAndErasuresTakeOut) {
  KvDwgR18StoredRecords records;
  records.assign({{0x20, {40, 10}}, {0x10, {0, 40}}, {0x30, {50, 5}}, {0x20, {60, 7}}});
  EXPECT_EQ(recordsOf(records),
            (std::vector<std::vector<uint64_t>>{{0x10, 0, 40}, {0x20, 60, 7}, {0x30, 50, 5}}));
  KvDwgR18StoredRecords written;
  written.assign({{0x05, {70, 3}}, {0x20, {80, 4}}, {0x40, {90, 2}}});
  records.update(written);
  EXPECT_EQ(recordsOf(records), (std::vector<std::vector<uint64_t>>{
                                    {0x05, 70, 3}, {0x10, 0, 40}, {0x20, 80, 4}, {0x30, 50, 5},
                                    {0x40, 90, 2}}));
  records.erase({0x40, 0x10, 0x99});
  EXPECT_EQ(recordsOf(records),
            (std::vector<std::vector<uint64_t>>{{0x05, 70, 3}, {0x20, 80, 4}, {0x30, 50, 5}}));
  EXPECT_EQ(records.find(0x10), nullptr);
  records.clear();
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(records.find(0x05), nullptr);
}

}  // namespace

}  // namespace kvdwgr18gapstest

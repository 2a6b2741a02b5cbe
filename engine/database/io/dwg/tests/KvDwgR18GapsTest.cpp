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

}  // namespace

}  // namespace kvdwgr18gapstest

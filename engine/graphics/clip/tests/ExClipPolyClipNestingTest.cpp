// Hole states and the polygon tree of the scanline clipper where the active edge list is long:
// many groups of nested rectangles side by side, their bottoms at scattered heights, so that
// every new output ring opens far along the list. The oracle is the nesting of the input boxes,
// counted here box against box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"

namespace exclippolyclipnestingtest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::PolyClip;
using ExClip::PolyNode;
using ExClip::PolyTree;

struct NestingBox {
  double x0, y0, x1, y1;
};

bool nestingInside(const NestingBox& inner, const NestingBox& outer) {
  return inner.x0 > outer.x0 && inner.x1 < outer.x1 && inner.y0 > outer.y0 && inner.y1 < outer.y1;
}

double nestingArea(const ClipChain& chain) {
  double twice = 0.0;
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
    const ExClip::ClipVertex* w = v->next ? v->next : chain.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2.0;
}

NestingBox nestingBounds(const ClipChain& chain) {
  NestingBox b{1e300, 1e300, -1e300, -1e300};
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
    b.x0 = std::min(b.x0, v->x);
    b.y0 = std::min(b.y0, v->y);
    b.x1 = std::max(b.x1, v->x);
    b.y1 = std::max(b.y1, v->y);
  }
  return b;
}

// Groups of nested boxes in a row; each group's boxes shrink by random whole steps on each side.
std::vector<NestingBox> nestingGroups(std::mt19937& rng, int groups) {
  std::vector<NestingBox> boxes;
  for (int g = 0; g < groups; ++g) {
    NestingBox b{g * 100.0, static_cast<double>(rng() % 200), 0, 0};
    b.x1 = b.x0 + 90;
    b.y1 = b.y0 + 60 + rng() % 60;
    const int depth = 1 + static_cast<int>(rng() % 6);
    for (int d = 0; d < depth && b.x1 - b.x0 > 8 && b.y1 - b.y0 > 8; ++d) {
      boxes.push_back(b);
      b.x0 += 1 + rng() % 3;
      b.x1 -= 1 + rng() % 3;
      b.y0 += 1 + rng() % 4;
      b.y1 -= 1 + rng() % 4;
    }
  }
  return boxes;
}

size_t nestingIndexOf(const std::vector<NestingBox>& boxes, const NestingBox& b) {
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].x0 == b.x0 && boxes[i].y0 == b.y0 && boxes[i].x1 == b.x1 && boxes[i].y1 == b.y1)
      return i;
  return boxes.size();
}

// Four bars sharing their edges unite into a frame: joining the shared edges splits the one
// ring into the outline and its hole, and an island standing in the hole goes under the hole.
TEST(PolyClipNesting, AnIslandInARingSplitOffByAJoinGoesUnderTheSplitOffRing) {
  const std::vector<NestingBox> bars = {
      {0, 0, 30, 10}, {0, 20, 30, 30}, {0, 10, 10, 20}, {20, 10, 30, 20}};
  const NestingBox island{13, 13, 17, 17};
  // The frame as given, mirrored top to bottom, left to right and both, and turned over its
  // diagonal: the shared edges then meet the sweep in every order.
  const struct {
    double xx, xy, yx, yy;
  } turns[] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, 1}, {-1, 0, 0, -1}, {0, 1, 1, 0}};
  for (const auto& m : turns) {
    for (const bool islandFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << m.xx << m.xy << m.yx << m.yy << " " << islandFirst);
      ClipContext ctx;
      ClipChainList list;
      auto add = [&](const NestingBox& b) {
        std::vector<double> c;
        for (const auto& [x, y] : {std::pair{b.x0, b.y0}, std::pair{b.x1, b.y0},
                                   std::pair{b.x1, b.y1}, std::pair{b.x0, b.y1}}) {
          c.push_back(m.xx * x + m.xy * y);
          c.push_back(m.yx * x + m.yy * y);
        }
        ctx.appendChain(list, c.data(), 4, 2);
      };
      if (islandFirst) add(island);
      for (const NestingBox& b : bars) add(b);
      if (!islandFirst) add(island);
      PolyClip clip(&ctx, ExClip::kKeepCollinear);
      ASSERT_TRUE(clip.loadChains(list, ExClip::kRoleSubject, true));
      PolyTree tree;
      ASSERT_TRUE(
          clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillNonZero, ExClip::kFillNonZero));
      ASSERT_EQ(tree.totalNodes(), 3);

      ASSERT_EQ(tree.childNodes().size(), 1u);
      const PolyNode* outer = tree.childNodes()[0];
      const NestingBox o = nestingBounds(outer->contour());
      EXPECT_EQ(o.x1 - o.x0, 30.0);
      EXPECT_EQ(nestingArea(outer->contour()), 900.0);
      ASSERT_EQ(outer->childNodes().size(), 1u);
      const PolyNode* hole = outer->childNodes()[0];
      const NestingBox h = nestingBounds(hole->contour());
      EXPECT_EQ(h.x1 - h.x0, 10.0);
      EXPECT_EQ(nestingArea(hole->contour()), -100.0);
      EXPECT_TRUE(hole->holeByDepth());
      ASSERT_EQ(hole->childNodes().size(), 1u);
      const NestingBox i = nestingBounds(hole->childNodes()[0]->contour());
      EXPECT_EQ(i.x1 - i.x0, 4.0);
      EXPECT_EQ(nestingArea(hole->childNodes()[0]->contour()), 16.0);
      EXPECT_FALSE(hole->childNodes()[0]->holeByDepth());
      clip.clear();
      tree.clear();
      list.clear();
    }
  }
}

// A ring touching itself is split into two diamonds side by side, each level with the other's
// corners at every one of its points: neither holds the other, since a point level with a
// corner of a ring lies on it only at that corner or along a level edge.
TEST(PolyClipNesting, DiamondsSplitAtTheirTouchingCornerAreTwoOuters) {
  ClipContext ctx;
  ClipChainList list;
  const std::vector<double> ring = {0, 1, 1, 0, 2, 1, 3, 0, 4, 1, 3, 2, 2, 1, 1, 2};
  ctx.appendChain(list, ring.data(), 8, 2);
  PolyClip clip(&ctx, ExClip::kKeepCollinear | ExClip::kSimpleRings);
  ASSERT_TRUE(clip.loadChains(list, ExClip::kRoleSubject, true));
  PolyTree tree;
  ASSERT_TRUE(
      clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillNonZero, ExClip::kFillNonZero));
  EXPECT_EQ(tree.totalNodes(), 2);
  ASSERT_EQ(tree.childNodes().size(), 2u);
  for (const PolyNode* n : tree.childNodes()) {
    EXPECT_FALSE(n->holeByDepth());
    EXPECT_TRUE(n->childNodes().empty());
    EXPECT_DOUBLE_EQ(nestingArea(n->contour()), 2.0);
  }
  clip.clear();
  tree.clear();
  list.clear();
}

TEST(PolyClipNesting, TreeAndRingSignsFollowTheNestingOfManyGroups) {
  for (uint32_t seed : {3u, 11u, 29u}) {
    for (const bool reverse : {false, true}) {
      std::mt19937 rng(seed);
      const std::vector<NestingBox> boxes = nestingGroups(rng, 60);
      // What contains each box, and the smallest of them.
      std::vector<int> level(boxes.size(), 0);
      std::vector<size_t> parent(boxes.size(), boxes.size());
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = 0; j < boxes.size(); ++j)
          if (i != j && nestingInside(boxes[i], boxes[j])) {
            ++level[i];
            const size_t p = parent[i];
            if (p == boxes.size() || (boxes[j].x1 - boxes[j].x0) < (boxes[p].x1 - boxes[p].x0))
              parent[i] = j;
          }

      ClipContext ctx;
      ClipChainList list;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const NestingBox& b = boxes[i];
        // Half of them drawn the other way round: even-odd does not care.
        std::vector<double> c = {b.x0, b.y0, b.x1, b.y0, b.x1, b.y1, b.x0, b.y1};
        if (i % 2) c = {b.x0, b.y0, b.x0, b.y1, b.x1, b.y1, b.x1, b.y0};
        ctx.appendChain(list, c.data(), 4, 2);
      }
      PolyClip clip(&ctx, ExClip::kKeepCollinear | (reverse ? ExClip::kReverseOutput : 0u));
      ASSERT_TRUE(clip.loadChains(list, ExClip::kRoleSubject, true));
      {
        PolyTree tree;
        ASSERT_TRUE(
            clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
        ASSERT_EQ(static_cast<size_t>(tree.totalNodes()), boxes.size());
        std::vector<PolyNode*> stack(tree.childNodes().begin(), tree.childNodes().end());
        std::vector<bool> seen(boxes.size(), false);
        while (!stack.empty()) {
          PolyNode* n = stack.back();
          stack.pop_back();
          for (PolyNode* c : n->childNodes())
            stack.push_back(c);
          const size_t i = nestingIndexOf(boxes, nestingBounds(n->contour()));
          ASSERT_LT(i, boxes.size());
          EXPECT_FALSE(seen[i]);
          seen[i] = true;
          int depth = 0;
          for (PolyNode* p = n->parentNode(); p && p != &tree; p = p->parentNode())
            ++depth;
          EXPECT_EQ(depth, level[i]) << "seed " << seed << " box " << i;
          const PolyNode* up = n->parentNode();
          if (parent[i] == boxes.size()) {
            EXPECT_EQ(up, &tree);
          } else {
            ASSERT_NE(up, &tree);
            EXPECT_EQ(nestingIndexOf(boxes, nestingBounds(up->contour())), parent[i]);
          }
          const bool hole = level[i] % 2 == 1;
          EXPECT_EQ(n->holeByDepth(), hole);
          EXPECT_EQ(nestingArea(n->contour()) > 0, hole == reverse) << "seed " << seed;
        }
      }
      {
        ClipChainList out;
        ASSERT_TRUE(
            clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
        size_t rings = 0, negative = 0;
        for (const ClipChain* c = out.first; c; c = c->next) {
          ++rings;
          if (nestingArea(*c) < 0) ++negative;
        }
        size_t holes = 0;
        for (int l : level)
          holes += l % 2;
        EXPECT_EQ(rings, boxes.size());
        EXPECT_EQ(negative, reverse ? boxes.size() - holes : holes);
        out.clear();
      }
      list.clear();
    }
  }
}

// Splitting a union into simple rings moves no area: every ring keeps the plain run's total and
// winds the way its depth in the tree says.
TEST(PolyClipNesting, SimpleRingsKeepTheAreaAndTheWindingOfTheirNesting) {
  // Each row is one union of its rings; where the true area is known (counted from the winding
  // numbers of the input) the plain run must give it too.
  struct Row {
    std::vector<std::vector<double>> rings;
    double area;  // NaN: only the two runs are compared
  };
  const double any = std::nan("");
  const std::vector<Row> rows = {
      {{{0, 2, 2, 2, 2, 0, 1, 0, 2, 2, 0, 1, 2, 1}}, any},
      {{{0, 2, 2, 0, 1, 1, 0, 1, 1, 2, 0, 0, 1, 1, 1, 2}}, any},
      {{{2, 2, 1, 0, 2, 0, 2, 2, 1, 2, 2, 1, 0, 1}}, any},
      {{{0, 0, 4, 0, 4, 4, 2, 0, 0, 4}}, any},
      {{{0, 1, 1, 0, 2, 1, 3, 0, 4, 1, 3, 2, 2, 1, 1, 2}}, any},
      // Three rings meet at y=2 with coincident flat edges that start at one point and end apart.
      {{{1, 0, 1, 2, 0, 0, 0, 2, 1, 2, 0, 2, 2, 2, 1, 2},
        {1, 1, 2, 2, 1, 0, 0, 2, 2, 2, 0, 0, 2, 1},
        {1, 0, 2, 2, 2, 2, 0, 2, 2, 0, 0, 1, 2, 1}},
       113.0 / 60.0},
  };
  for (const Row& row : rows) {
    const std::vector<double>& first = row.rings.front();
    SCOPED_TRACE(testing::Message()
                 << row.rings.size() << " ring(s), the first of " << first.size() / 2
                 << " points from " << first[0] << "," << first[1]);
    double total[2] = {0, 0};
    for (const bool simple : {false, true}) {
      ClipContext ctx;
      ClipChainList list;
      for (const std::vector<double>& ring : row.rings)
        ctx.appendChain(list, ring.data(), static_cast<int>(ring.size() / 2), 2);
      PolyClip clip(&ctx, simple ? ExClip::kSimpleRings : 0u);
      ASSERT_TRUE(clip.loadChains(list, ExClip::kRoleSubject, true));
      PolyTree tree;
      ASSERT_TRUE(
          clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillNonZero, ExClip::kFillNonZero));
      std::vector<PolyNode*> stack(tree.childNodes().begin(), tree.childNodes().end());
      while (!stack.empty()) {
        PolyNode* n = stack.back();
        stack.pop_back();
        for (PolyNode* c : n->childNodes())
          stack.push_back(c);
        const double a = nestingArea(n->contour());
        total[simple] += a;
        EXPECT_EQ(a > 0, !n->holeByDepth()) << "simple " << simple << " area " << a;
        if (n->parentNode() != &tree) {
          // A ring hangs under one that holds it.
          const NestingBox in = nestingBounds(n->contour());
          const NestingBox out = nestingBounds(n->parentNode()->contour());
          EXPECT_TRUE(in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1)
              << "simple " << simple << " area " << a;
        }
      }
      clip.clear();
      tree.clear();
      list.clear();
    }
    EXPECT_NEAR(total[1], total[0], 1e-9);
    if (!std::isnan(row.area)) EXPECT_NEAR(total[0], row.area, 1e-6);
  }
}

}  // namespace exclippolyclipnestingtest

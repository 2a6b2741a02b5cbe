// The walk of a simple prism round polygon runs: the contours' work chains, the nearest side of
// a point, the crossings of a chain with the contours, the joining of coincident crossings, and
// whole runs cut where chains and contours share edges and vertices. Areas are checked against a
// brute-force even-odd oracle sampled on a grid and against the scanline route of the same shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ExClipChainGeometry.h"
#include "ExClipContext.h"
#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace exclippolywalktest {

using ExClip::ChainBody;
using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::ClipCounters;
using ExClip::ClipCrossing;
using ExClip::ClipPoly;
using ExClip::ClipSpace;
using ExClip::ClipVertex;

struct WalkPt {
  double x, y;
};
using WalkRing = std::vector<WalkPt>;

struct WalkSpace {
  WalkSpace(const std::vector<WalkRing>& contours, bool inverted = false) {
    poly = space.createPoly();
    for (const WalkRing& ring : contours) {
      std::vector<KvGePoint3d> pts;
      for (const WalkPt& p : ring) pts.emplace_back(p.x, p.y, 0.0);
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      EXPECT_TRUE(space.setPoly(poly, def, inverted ? 1 : 0));
    }
    space.attachShape(poly);
  }
  ~WalkSpace() {
    poly->releaseWorkChains();
    space.reset(true);
  }
  ClipSpace space;
  ClipPoly* poly = nullptr;
};

double walkRingTwice(const WalkRing& r) {
  double t = 0;
  for (size_t i = 0; i < r.size(); ++i)
    t += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
  return t;
}

double walkChainTwice(const ChainBody& c) {
  double t = 0;
  for (const ClipVertex* v = c.first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : c.first;
    t += v->x * w->y - w->x * v->y;
  }
  return t;
}

// Outers positive, holes negative, whichever way each turns.
double walkListArea(const ClipChainList& list) {
  double a = 0;
  for (const ClipChain* c = list.first; c; c = c->next) {
    const double s = std::fabs(walkChainTwice(*c)) / 2;
    a += (c->flags & ChainBody::kContinuation) ? -s : s;
  }
  return a;
}

bool walkInRing(const WalkRing& r, double x, double y) {
  bool in = false;
  for (size_t i = 0; i < r.size(); ++i) {
    const WalkPt& a = r[i];
    const WalkPt& b = r[(i + 1) % r.size()];
    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

// Even-odd over the rings.
bool walkInRings(const std::vector<WalkRing>& rings, double x, double y) {
  bool in = false;
  for (const WalkRing& r : rings) in = in != walkInRing(r, x, y);
  return in;
}

// The area of (run ∩ shape), or (run − shape) when inverted, sampled at cell centres of a fine
// grid offset from every coordinate the cases use.
double walkOracleArea(const std::vector<WalkRing>& run, const std::vector<WalkRing>& shape,
                      bool inverted, double lo, double hi, int cells) {
  const double h = (hi - lo) / cells;
  int64_t count = 0;
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      const double x = lo + (i + 0.5) * h, y = lo + (j + 0.5) * h;
      if (walkInRings(run, x, y) && (walkInRings(shape, x, y) != inverted)) ++count;
    }
  return static_cast<double>(count) * h * h;
}

// A chain on the plane z = 0.3 x - 0.2 y + 1, its data a colour ramp over the same plane.
ClipChain* walkAppendRing(ClipSpace& space, ClipChainList& list, const WalkRing& ring,
                          uint32_t flags = 0) {
  std::vector<double> c;
  for (const WalkPt& p : ring) c.insert(c.end(), {p.x, p.y, 0.3 * p.x - 0.2 * p.y + 1.0});
  ClipChain* chain = space.appendChain(list, c.data(), static_cast<int32_t>(ring.size()), 3,
                                       flags | ChainBody::kClosednessKnown | ChainBody::kClosed);
  for (ClipVertex* v = chain->first; v; v = v->next) {
    ExClip::ClipVertexData* d = space.vertexDataPool().acquire();
    d->flags = ExClip::ClipVertexData::kHasColor;
    d->color[0] = static_cast<float>(0.05 * v->x);
    d->color[1] = static_cast<float>(0.05 * v->y);
    ExClip::assignRef(v->data, d);
  }
  return chain;
}

// Cuts the run both ways (the walk and the scanline route) and checks each against the oracle;
// answers whether the automatic way kept the scanline clipper out of it.
bool walkCutBothWays(const std::vector<WalkRing>& shape, bool inverted,
                     const std::vector<std::pair<WalkRing, bool>>& run, double expected,
                     const std::string& what, double tolerance = 1e-9) {
  bool walked = false;
  for (const ClipPoly::PathChoice choice :
       {ClipPoly::PathChoice::kAutomatic, ClipPoly::PathChoice::kScanline}) {
    WalkSpace s(shape, inverted);
    s.poly->setPathChoice(choice);
    ClipChainList input, output;
    for (const auto& [ring, hole] : run)
      walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
    ClipCounters counts;
    s.poly->clipPolygons(input, output, counts);
    EXPECT_NEAR(walkListArea(output), expected, tolerance * std::max(1.0, expected))
        << what << (choice == ClipPoly::PathChoice::kScanline ? " (scanline)" : " (walk)");
    EXPECT_EQ(counts.inside + counts.outside + counts.split, 1) << what;
    for (const ClipChain* k = output.first; k; k = k->next) {
      if (k->flags & ChainBody::kContinuation) EXPECT_NE(k->prev, nullptr) << what;
      for (const ClipVertex* v = k->first; v; v = v->next) {
        EXPECT_NEAR(v->z, 0.3 * v->x - 0.2 * v->y + 1.0, 1e-9) << what;
        EXPECT_NE(v->data, nullptr) << what << " at " << v->x << ", " << v->y;
        if (!v->data) continue;
        EXPECT_NEAR(v->data->color[0], 0.05 * v->x, 1e-6) << what;
        EXPECT_NEAR(v->data->color[1], 0.05 * v->y, 1e-6) << what;
      }
    }
    if (choice == ClipPoly::PathChoice::kAutomatic) walked = s.poly->scanlineRunCount() == 0;
    input.clear();
    output.clear();
  }
  return walked;
}

TEST(ClipPolyWalk, WorkChainsTurnByTheKindOfTheirContour) {
  const WalkRing outerCw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const WalkRing innerCcw = {{3, 3}, {6, 3}, {6, 6}, {3, 6}};
  struct Case {
    const char* what;
    std::vector<WalkRing> contours;
    bool inverted;
    std::vector<bool> holes;
  };
  const Case cases[] = {
      {"outer drawn clockwise", {outerCw}, false, {false}},
      {"nested contour is a hole", {outerCw, innerCcw}, false, {false, true}},
      {"inverted shape", {outerCw}, true, {true}},
      {"inverted shape with a nested contour", {outerCw, innerCcw}, true, {true, false}},
  };
  for (const Case& c : cases) {
    WalkSpace s(c.contours, c.inverted);
    for (size_t k = 0; k < c.contours.size(); ++k) {
      ClipChain* w = s.poly->contourChain(k);
      ASSERT_NE(w, nullptr) << c.what;
      EXPECT_EQ(s.poly->contourChain(k), w) << c.what << ": built once";
      EXPECT_EQ((w->flags & ChainBody::kContinuation) != 0, c.holes[k]) << c.what;
      // Outers about the axis (positive area), holes against it.
      EXPECT_EQ(walkChainTwice(*w) > 0, !c.holes[k]) << c.what;
      EXPECT_NEAR(std::fabs(walkChainTwice(*w)), std::fabs(walkRingTwice(c.contours[k])), 1e-9);
      std::vector<KvGePoint2d> pts;
      s.poly->contourPoints(static_cast<int32_t>(k), pts);
      EXPECT_EQ(w->vertexCount(), static_cast<int32_t>(pts.size())) << c.what;
      for (const ClipVertex* v = w->first; v; v = v->next) {
        ASSERT_NE(v->crossing, nullptr);
        EXPECT_EQ(v->crossing->flags, ClipCrossing::kPolygonEdge) << c.what;
        EXPECT_EQ(v->z, 0.0);
        bool found = false;
        for (const KvGePoint2d& p : pts) found = found || (p.x == v->x && p.y == v->y);
        EXPECT_TRUE(found) << c.what;
      }
    }
    EXPECT_EQ(s.poly->contourChain(c.contours.size()), nullptr);
  }
}

TEST(ClipPolyWalk, NearestContourEdgeTable) {
  // An L (counter-clockwise) and a square hole far from it.
  WalkSpace s({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, {{20, 20}, {22, 20}, {22, 22}, {20, 22}}});
  struct Case {
    double x, y;
    int32_t contour;
    double sideX, sideY;  // the side's start corner
    double position;
  };
  const Case cases[] = {
      {5, 0, 0, 0, 0, 0.5},        // on the bottom side
      {10, 2, 0, 10, 0, 0.5},      // on the right side
      {10, 4, 0, 10, 0, 1.0},      // at a corner: the side ending there comes first
      {7, 4.5, 0, 10, 4, 0.5},     // nearer the inner side than any other
      {4, 4, 0, 10, 4, 1.0},       // the inner corner
      {21, 19, 1, 22, 20, 0.0},    // below the hole: nearest is its bottom side... found below
      {-3, -4, 0, 0, 0, 0.0},      // beyond every side's span: the nearest corner
  };
  for (const Case& c : cases) {
    // The work chains are in the shape's own frame.
    const KvGePoint3d local = s.poly->toLocal({c.x, c.y, 0.0});
    const KvGePoint3d sideStart = s.poly->toLocal({c.sideX, c.sideY, 0.0});
    const ClipPoly::NearestEdge got = s.poly->nearestContourEdge(local);
    ASSERT_NE(got.side, nullptr);
    // Oracle: every side of every work chain, in chain order, by the rule's own terms.
    int32_t wantContour = -1;
    const ClipVertex* wantSide = nullptr;
    double wantPos = 0, best = HUGE_VAL;
    for (int32_t k = 0; k < 2; ++k) {
      const ClipChain* w = s.poly->contourChain(static_cast<size_t>(k));
      for (const ClipVertex* v = w->first; v; v = v->next) {
        const ClipVertex* q = v->next ? v->next : w->first;
        const double l = std::hypot(q->x - v->x, q->y - v->y);
        const double r =
            ((local.x - v->x) * (q->x - v->x) + (local.y - v->y) * (q->y - v->y)) / (l * l);
        if (r < -1e-9 || r > 1 + 1e-9) continue;
        const double d =
            std::fabs((q->x - v->x) * (local.y - v->y) - (q->y - v->y) * (local.x - v->x)) / l;
        if (d < best) {
          best = d;
          wantContour = k;
          wantSide = v;
          wantPos = std::clamp(r, 0.0, 1.0);
        }
      }
    }
    if (!wantSide) {
      for (int32_t k = 0; k < 2; ++k)
        for (const ClipVertex* v = s.poly->contourChain(static_cast<size_t>(k))->first; v;
             v = v->next) {
          const double d = std::hypot(local.x - v->x, local.y - v->y);
          if (d < best) {
            best = d;
            wantContour = k;
            wantSide = v;
            wantPos = 0;
          }
        }
    }
    EXPECT_EQ(got.contour, wantContour) << c.x << ", " << c.y;
    EXPECT_EQ(got.side, wantSide) << c.x << ", " << c.y;
    EXPECT_NEAR(got.position, wantPos, 1e-12) << c.x << ", " << c.y;
    // And the table's own expectation, where the oracle cannot be wrong the same way.
    if (c.contour == 0 || c.y > 19.5) {
      EXPECT_EQ(got.contour, c.contour) << c.x << ", " << c.y;
      if (c.x != 21) {
        EXPECT_EQ(got.side->x, sideStart.x) << c.x << ", " << c.y;
        EXPECT_EQ(got.side->y, sideStart.y) << c.x << ", " << c.y;
        EXPECT_NEAR(got.position, c.position, 1e-12) << c.x << ", " << c.y;
      }
    }
  }
}

// The crossings of random chains with an L: each lies on a side of the L, they alternate in the
// chain's order, and between two of them the state is the entering mark of the first, by a
// brute-force point test at the middle of every piece.
TEST(ClipPolyWalk, CollectCrossingsAlternateAndLieOnTheSides) {
  const WalkRing l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  WalkSpace s({l});
  std::mt19937 rng(1214);
  std::uniform_real_distribution<double> u(-3, 13);
  std::uniform_int_distribution<int> grid(-1, 11);
  for (int round = 0; round < 200; ++round) {
    ClipChainList list;
    std::vector<double> c;
    const int n = 3 + round % 6;
    for (int i = 0; i < n; ++i) {
      // Half the rounds on whole numbers, so vertices and edges fall on the L's sides.
      const double x = round % 2 ? grid(rng) : u(rng), y = round % 2 ? grid(rng) : u(rng);
      c.insert(c.end(), {x, y, 0.0});
    }
    ClipChain* chain = s.space.appendChain(list, c.data(), n, 3);
    ExClip::ClipRunCrossingList list2d;
    s.poly->collectCrossings(*chain, 100, list2d);
    std::vector<const ExClip::ClipRunCrossing*> crossings;
    for (const ExClip::ClipRunCrossing* x = list2d.first; x; x = x->next) crossings.push_back(x);
    std::vector<const ClipVertex*> vs;
    for (const ClipVertex* v = chain->first; v; v = v->next) vs.push_back(v);
    // Positions along the closed chain: edge + parameter.
    auto pointAt = [&](double at) {
      const int edge = std::min(static_cast<int>(at), n - 1);
      const double t = at - edge;
      const ClipVertex* a = vs[static_cast<size_t>(edge)];
      const ClipVertex* b = vs[static_cast<size_t>((edge + 1) % n)];
      return WalkPt{a->x + t * (b->x - a->x), a->y + t * (b->y - a->y)};
    };
    auto keptAt = [&](double at) {
      const WalkPt p = pointAt(at);
      return s.poly->pointInContours(p.x, p.y) != 0;  // the boundary is kept
    };
    for (size_t i = 0; i < crossings.size(); ++i) {
      const ExClip::ClipRunCrossing& x = *crossings[i];
      EXPECT_EQ(x.chain, chain);
      ASSERT_GE(x.edgeIndex, 100);
      ASSERT_LT(x.edgeIndex, 100 + n);
      EXPECT_EQ(x.edgeStart, vs[static_cast<size_t>(x.edgeIndex - 100)]);
      const WalkPt p = pointAt(x.edgeIndex - 100 + x.parameter);
      EXPECT_EQ(s.poly->pointInContours(p.x, p.y), -1) << "round " << round << ": off the sides";
      ASSERT_NE(x.side, nullptr);
      const ClipVertex* q = x.side->next ? x.side->next : s.poly->contourChain(0)->first;
      EXPECT_NEAR(x.side->x + x.position * (q->x - x.side->x), p.x, 1e-9) << "round " << round;
      EXPECT_NEAR(x.side->y + x.position * (q->y - x.side->y), p.y, 1e-9) << "round " << round;
      if (i > 0) {
        const ExClip::ClipRunCrossing& w = *crossings[i - 1];
        EXPECT_NE(w.entering, x.entering) << "round " << round;
        EXPECT_TRUE(w.edgeIndex < x.edgeIndex ||
                    (w.edgeIndex == x.edgeIndex && w.parameter <= x.parameter));
        const double from = w.edgeIndex - 100 + w.parameter, to = x.edgeIndex - 100 + x.parameter;
        if (to - from > 1e-6) EXPECT_EQ(keptAt((from + to) / 2), w.entering) << "round " << round;
      }
    }
    bool anyOutside = false;
    for (int e = 0; e < n; ++e) {
      bool outside = true;
      for (int k = 1; k < 16; ++k) outside = outside && !keptAt(e + k / 16.0);
      anyOutside = anyOutside || outside;
    }
    if (crossings.empty()) {
      EXPECT_EQ((chain->flags & ChainBody::kLinkedVertices) == 0, anyOutside) << "round " << round;
    } else if (crossings.back()->edgeIndex - 100 + crossings.back()->parameter < n - 1e-6) {
      EXPECT_EQ(keptAt((crossings.back()->edgeIndex - 100 + crossings.back()->parameter + n) / 2),
                crossings.back()->entering)
          << "round " << round;
    }
    list2d.clear();
    EXPECT_FALSE(s.space.runCrossingPool().hasRecordsInUse()) << "round " << round;
    list.clear();
  }
}

// Inserted contour vertices at one place pair up: each pair's chain vertices become partners
// with the pair mark and the pair's contour vertices go; an odd group leaves its last member.
TEST(ClipPolyWalk, MergeCoincidentPairsTheCrossingsAtOnePlace) {
  struct Case {
    const char* what;
    std::vector<double> keys;   // of the inserted vertices, in chain order after corner 0
    std::vector<double> along;  // their x (all on the bottom side), equal points keep order
    int merged;                 // vertices removed from the work chain
    int next;                   // index of the member the walk goes on from (-1: corner 1)
  };
  const Case cases[] = {
      {"two at one place", {0.5, 0.5}, {5, 5}, 2, -1},
      {"three: the last stays", {0.5, 0.5, 0.5}, {5, 5, 5}, 2, 2},
      {"four within the bound", {0.5, 0.5 + 4e-11, 0.5 + 8e-11, 0.5 + 9e-11}, {5, 5, 5, 5}, 4, -1},
      {"an odd group grows with twice the bound", {0.5, 0.5 + 3e-11, 0.5 + 6e-11, 0.5 + 1.5e-10},
       {5, 5, 5, 5}, 4, -1},
      {"an even group does not grow", {0.5, 0.5 + 5e-11, 0.5 + 1.5e-10, 0.5 + 1.8e-10},
       {5, 5, 5, 5}, 2, 2},
      {"one far away is not taken", {0.5, 0.5, 0.9}, {5, 5, 9}, 2, 2},
  };
  for (const Case& c : cases) {
    WalkSpace s({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
    ClipChain& work = *s.poly->contourChain(0);
    ClipContext& ctx = s.space;
    ClipChainList chains;
    std::vector<ClipVertex*> members, partners;
    ClipVertex* corner0 = work.first;
    ClipVertex* after = corner0;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ClipVertex* w = ctx.newVertex(c.along[i], 0, 0);
      ClipCrossing* wr = ctx.crossingPool().acquire();
      wr->flags = ClipCrossing::kMadeAtCrossing | ClipCrossing::kOrderKeyValid;
      wr->orderKey = c.keys[i];
      wr->vertex = w;
      ExClip::assignRef(w->crossing, wr);
      ExClip::addRef(w);
      w->prev = after;
      w->next = after->next;
      after->next->prev = w;
      after->next = w;
      after = w;
      // Each on a chain of its own, crossing there.
      const double pts[] = {c.along[i], 0, 0, c.along[i] + 1, -1, 0, c.along[i] - 1, -1, 0};
      ClipChain* chain = ctx.appendChain(chains, pts, 3, 3);
      ClipCrossing* cr = ctx.crossingPool().acquire();
      cr->flags = ClipCrossing::kMadeAtCrossing;
      cr->vertex = chain->first;
      cr->partner = w;
      ExClip::assignRef(chain->first->crossing, cr);
      wr->partner = chain->first;
      members.push_back(w);
      partners.push_back(chain->first);
    }
    const int32_t before = work.vertexCount();
    ClipVertex* next = s.poly->mergeCoincident(1e-10, members.front(), work);
    EXPECT_EQ(before - work.vertexCount(), c.merged) << c.what;
    if (c.next < 0)
      EXPECT_EQ(next, corner0->next) << c.what;
    else
      EXPECT_EQ(next, members[static_cast<size_t>(c.next)]) << c.what;
    for (int i = 0; i + 1 < c.merged; i += 2) {
      ClipVertex* a = partners[static_cast<size_t>(i)];
      ClipVertex* b = partners[static_cast<size_t>(i + 1)];
      EXPECT_EQ(a->crossing->partner, b) << c.what;
      EXPECT_EQ(b->crossing->partner, a) << c.what;
      EXPECT_NE(a->crossing->flags & 0x100u, 0u) << c.what;
      EXPECT_NE(b->crossing->flags & 0x100u, 0u) << c.what;
    }
    for (size_t i = static_cast<size_t>(c.merged); i < partners.size(); ++i)
      EXPECT_EQ(partners[i]->crossing->flags & 0x100u, 0u) << c.what;
    s.poly->removeInsertedVertices(work);
    EXPECT_EQ(work.vertexCount(), 4) << c.what;
    chains.clear();
  }
}

// Runs that meet the prism on shared edges and vertices: the walk keeps them (no scanline), and
// both ways agree with the grid oracle, heights and data taken from the run everywhere.
TEST(ClipPolyWalk, SharedEdgesAndVerticesAreWalkedTable) {
  const WalkRing square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Shapes with a notch away from where the runs meet them: not convex, so they are walked
  // rather than cut side by side.
  const WalkRing notched = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 8.5}, {4, 10}, {0, 10}};
  const WalkRing right = {{5, -5}, {20, -5}, {20, 5}, {15, 7}, {20, 9}, {20, 20}, {5, 20}};
  const WalkRing left = {{-10, -5}, {5, -5}, {5, 20}, {-10, 20}, {-10, 9}, {-5, 7}, {-10, 5}};
  const WalkRing l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    const char* what;
    std::vector<WalkRing> shape;
    std::vector<std::pair<WalkRing, bool>> run;
  };
  std::vector<Case> cases = {
      {"run on the L's outer sides", {l}, {{square, false}}},
      {"coincident edge the same way", {notched}, {{{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, false}}},
      {"coincident edge the other way (outside touch)",
       {notched}, {{{{0, 0}, {0, -5}, {10, -5}, {10, 0}}, false}}},
      {"coincident edge the other way, overhanging",
       {notched}, {{{{-2, 0}, {-2, -5}, {12, -5}, {12, 0}}, false}}},
      {"corner on the contour's corner", {notched}, {{{{10, 10}, {15, 12}, {12, 15}}, false}}},
      {"crossing through a contour corner", {notched}, {{{{8, 12}, {12, 8}, {14, 14}}, false}}},
      {"vertex on a side, going in", {notched}, {{{{5, 0}, {7, 5}, {3, 5}, {5, -3}}, false}}},
      {"run vertex on a side from outside", {notched}, {{{{5, 0}, {8, -3}, {2, -3}}, false}}},
      {"hole touching its outer where both cross a side",
       {right},
       {{square, false}, {{{5, 10}, {3, 6}, {5, 2}, {7, 6}}, true}}},
      {"the same, mirrored",
       {left},
       {{square, false}, {{{5, 10}, {3, 6}, {5, 2}, {7, 6}}, true}}},
      {"hole touching its outer at the bottom on the side",
       {right},
       {{square, false}, {{{5, 0}, {7, 4}, {5, 8}, {3, 4}}, true}}},
      {"hole touching both ends on the side",
       {right},
       {{square, false}, {{{5, 0}, {8, 5}, {5, 10}, {2, 5}}, true}}},
      {"L cut by a square sharing two sides", {notched}, {{l, false}}},
      {"square with hole, shape shares the hole's side",
       {{{3, -5}, {20, -5}, {20, 5}, {15, 7}, {20, 9}, {20, 20}, {3, 20}}},
       {{square, false}, {{{3, 3}, {3, 7}, {7, 7}, {7, 3}}, true}}},
  };
  // A convex shape of more than sixteen sides is walked too, not cut side by side.
  WalkRing circle;
  for (int i = 0; i < 24; ++i)
    circle.push_back({5 + 6 * std::cos(i * 2 * std::acos(-1.0) / 24),
                      5 + 6 * std::sin(i * 2 * std::acos(-1.0) / 24)});
  cases.push_back({"convex shape of 24 sides", {circle}, {{square, false}}});
  cases.push_back({"convex shape of 24 sides, the run's corner on its corner",
                   {circle}, {{{{11, 5}, {14, 3}, {14, 7}}, false}}});
  for (const Case& c : cases) {
    std::vector<WalkRing> runRings;
    for (const auto& r : c.run) runRings.push_back(r.first);
    const double expected = walkOracleArea(runRings, c.shape, false, -7.03, 22.97, 1500);
    // The grid's error: cells along the boundaries.
    const bool walked = walkCutBothWays(c.shape, false, c.run, expected, c.what, 5e-3);
    EXPECT_TRUE(walked) << c.what << ": the scanline clipper took it";
    WalkSpace s(c.shape);
    if (c.shape.front().size() <= 16) EXPECT_FALSE(s.poly->keepsConvexRegion()) << c.what;
  }
}

// The same on seeded random cases, the walk against the scanline route to 1e-9 relative: convex
// quadrilaterals with a hole that may touch the outer, on a grid of whole numbers so vertices
// and edges meet the shape's sides and corners, against concave simple shapes.
TEST(ClipPolyWalk, RandomRunsOnTheShapesGridKeepTheScanlineArea) {
  std::mt19937 rng(20270101);
  std::uniform_int_distribution<int> coord(-2, 12);
  const std::vector<std::vector<WalkRing>> shapes = {
      {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}},
  };
  int walkedRuns = 0;
  for (int round = 0; round < 240; ++round) {
    const auto& shape = shapes[static_cast<size_t>(round) % shapes.size()];
    const int x0 = coord(rng), y0 = coord(rng);
    const int w = 2 + std::abs(coord(rng)) % 8, h = 2 + std::abs(coord(rng)) % 8;
    const WalkRing outer = {{double(x0), double(y0)}, {double(x0 + w), double(y0)},
                            {double(x0 + w), double(y0 + h)}, {double(x0), double(y0 + h)}};
    std::vector<std::pair<WalkRing, bool>> run = {{outer, false}};
    if (round % 2 && w >= 2 && h >= 2) {
      // A diamond hole whose corners may touch the outer.
      const double cx = x0 + w / 2.0, cy = y0 + h / 2.0;
      const double hx = (round % 4 == 1) ? w / 2.0 : w / 4.0, hy = h / 4.0;
      run.push_back({{{cx, cy - hy}, {cx - hx, cy}, {cx, cy + hy}, {cx + hx, cy}}, true});
    }
    std::vector<WalkRing> rings;
    for (const auto& r : run) rings.push_back(r.first);
    const bool inverted = round % 5 == 0;
    WalkSpace s(shape, inverted);
    s.poly->setPathChoice(ClipPoly::PathChoice::kScanline);
    ClipChainList input, output;
    for (const auto& [ring, hole] : run)
      walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
    ClipCounters counts;
    s.poly->clipPolygons(input, output, counts);
    const double scanline = walkListArea(output);
    input.clear();
    output.clear();
    std::string what = "round " + std::to_string(round) + ":";
    for (const auto& r : run) {
      what += r.second ? " hole" : " outer";
      for (const WalkPt& p : r.first) what += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    if (inverted) what += " inverted";
    if (walkCutBothWays(shape, inverted, run, scanline, what))
      ++walkedRuns;
  }
  // Nearly every run is walked (those touching at more than a point go to the scanline clipper).
  EXPECT_GT(walkedRuns, 200);
}

// The general path keeps the contours in the clipper from run to run: many runs in one call come
// out as each does alone, in order, on a shape that is not simple (a contour passing one vertex
// twice) and its inverse.
TEST(ClipPolyWalk, GeneralPathRunsInOneCallMatchRunsAlone) {
  const std::vector<WalkRing> shape = {{{5, 5}, {9, 6}, {6, 9}, {5, 5}, {1, 4}, {4, 1}}};
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-1, 11), r(0.5, 3);
  std::vector<std::vector<std::pair<WalkRing, bool>>> runs;
  for (int i = 0; i < 30; ++i) {
    const double x = u(rng), y = u(rng), h = r(rng);
    std::vector<std::pair<WalkRing, bool>> run = {
        {{{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}, false}};
    if (i % 3 == 0)
      run.push_back({{{x - h / 3, y - h / 3}, {x - h / 3, y + h / 3}, {x + h / 3, y + h / 3},
                      {x + h / 3, y - h / 3}},
                     true});
    // Every fourth run stands upright along the sweep: the strips set the contours aside.
    runs.push_back(run);
  }
  for (const bool inverted : {false, true}) {
    std::vector<double> alone;
    for (const auto& run : runs) {
      WalkSpace s(shape, inverted);
      ClipChainList input, output;
      for (const auto& [ring, hole] : run)
        walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
      ClipCounters counts;
      s.poly->clipPolygons(input, output, counts);
      alone.push_back(walkListArea(output));
      input.clear();
      output.clear();
    }
    WalkSpace s(shape, inverted);
    ClipChainList input, output;
    double total = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      for (const auto& [ring, hole] : runs[i])
        walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
      if (i % 4 == 3) {
        // An upright run between the others.
        const double up[] = {2, -1, -2, 2, 12, -2, 2, 12, 5, 2, -1, 5};
        s.space.appendChain(input, up, 4, 3, ChainBody::kClosednessKnown | ChainBody::kClosed);
      }
      total += alone[i];
    }
    ClipCounters counts;
    s.poly->clipPolygons(input, output, counts);
    double flat = 0;
    for (const ClipChain* k = output.first; k; k = k->next) {
      bool upright = true;
      for (const ClipVertex* v = k->first; v; v = v->next) upright = upright && v->x == 2.0;
      if (!upright) flat += (k->flags & ChainBody::kContinuation ? -1 : 1) *
                            std::fabs(walkChainTwice(*k)) / 2;
    }
    EXPECT_NEAR(flat, total, 1e-9 * std::max(1.0, total)) << inverted;
    EXPECT_EQ(counts.inside + counts.outside + counts.split,
              static_cast<int32_t>(runs.size() + runs.size() / 4))
        << inverted;
    EXPECT_EQ(s.poly->scanlineRunCount(), static_cast<int64_t>(runs.size())) << inverted;
    // Set aside for the upright runs and taken back, the clip paths were loaded once.
    EXPECT_EQ(s.poly->clipPathBuildCount(), 1) << inverted;
    input.clear();
    output.clear();
    // The shape keeps its clip paths until it leaves the space; nothing of the runs is left.
    s.space.detachShape(s.poly, false);
    EXPECT_FALSE(s.space.crossingPool().hasRecordsInUse()) << inverted;
    EXPECT_FALSE(s.space.vertexDataPool().hasRecordsInUse()) << inverted;
    s.space.attachShape(s.poly);
  }
}

// Crossings of a run at one place of a contour side are joined to each other: the output passes
// from the one chain crossing straight to the other and keeps both; other vertices meeting at a
// point (a crossing at a contour corner and the corner) come out once.
TEST(ClipPolyWalk, CoincidentCrossingsAreJoinedAndBothKept) {
  const WalkRing square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    const char* what;
    WalkRing shape;
    std::vector<std::pair<WalkRing, bool>> run;
    int twins;  // places where the output repeats a point
  };
  const WalkRing right = {{5, -5}, {20, -5}, {20, 5}, {15, 7}, {20, 9}, {20, 20}, {5, 20}};
  const Case cases[] = {
      {"hole touching its outer on the side", right,
       {{square, false}, {{{5, 10}, {3, 6}, {5, 2}, {7, 6}}, true}}, 1},
      {"the same, the side running the other way",
       {{-10, -5}, {5, -5}, {5, 20}, {-10, 20}, {-10, 9}, {-5, 7}, {-10, 5}},
       {{square, false}, {{{5, 10}, {3, 6}, {5, 2}, {7, 6}}, true}}, 1},
      {"no coincident crossings", right, {{square, false}}, 0},
      {"a crossing at a contour corner", {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 8.5}, {4, 10}, {0, 10}},
       {{{{10, 10}, {15, 12}, {12, 15}}, false}}, 0},
  };
  for (const Case& c : cases) {
    WalkSpace s({c.shape});
    ClipChainList input, output;
    for (const auto& [ring, hole] : c.run)
      walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
    ClipCounters counts;
    s.poly->clipPolygons(input, output, counts);
    EXPECT_EQ(s.poly->scanlineRunCount(), 0) << c.what;
    int repeats = 0;
    for (const ClipChain* k = output.first; k; k = k->next)
      for (const ClipVertex* v = k->first; v; v = v->next) {
        const ClipVertex* w = v->next ? v->next : k->first;
        if (v != w && v->x == w->x && v->y == w->y) ++repeats;
      }
    EXPECT_EQ(repeats, c.twins) << c.what;
    input.clear();
    output.clear();
  }
}

// A contour of the shape wholly inside the run comes out with the run's height and data at its
// corners, and a hole contour well inside comes back as a hole behind its outer.
TEST(ClipPolyWalk, ContoursKeptWholeTakeTheRunsHeightAndData) {
  const std::vector<WalkRing> shape = {{{2, 2}, {8, 2}, {8, 8}, {5, 5}, {2, 8}},
                                       {{3, 3}, {4, 3}, {4, 4}, {3, 4}}};
  const WalkRing run = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const double expected = walkOracleArea({run}, shape, false, -0.51, 10.49, 2000);
  EXPECT_TRUE(walkCutBothWays(shape, false, {{run, false}}, expected, "kept whole", 3e-3));
  WalkSpace s(shape);
  ClipChainList input, output;
  walkAppendRing(s.space, input, run);
  ClipCounters counts;
  s.poly->clipPolygons(input, output, counts);
  ASSERT_EQ(output.size(), 2);
  EXPECT_EQ(output.first->flags & ChainBody::kContinuation, 0u);
  EXPECT_NE(output.last->flags & ChainBody::kContinuation, 0u);
  EXPECT_EQ(counts.split, 1);
  input.clear();
  output.clear();
}

// The area the scanline route gives the run, against which the walk is measured.
double walkScanlineArea(const std::vector<WalkRing>& shape, bool inverted,
                        const std::vector<std::pair<WalkRing, bool>>& run) {
  WalkSpace s(shape, inverted);
  s.poly->setPathChoice(ClipPoly::PathChoice::kScanline);
  ClipChainList input, output;
  for (const auto& [ring, hole] : run)
    walkAppendRing(s.space, input, ring, hole ? ChainBody::kContinuation : 0);
  ClipCounters counts;
  s.poly->clipPolygons(input, output, counts);
  const double area = walkListArea(output);
  input.clear();
  output.clear();
  return area;
}

// A polygon of n vertices at sorted, distinct angles round a centre, each at its own radius:
// simple, and for large n its edges zigzag across the shape's sides many times.
WalkRing walkRandomStar(std::mt19937& rng, int n, double cx, double cy, double r0, double r1) {
  std::uniform_real_distribution<double> angle(0.0, 2 * std::acos(-1.0)), radius(r0, r1);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(angle(rng));
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  WalkRing ring;
  for (double a : angles) {
    const double r = radius(rng);
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

// Seeded random simple runs of 65 to 500 vertices go through the walk, not the scanline
// clipper, and keep the scanline route's area to 1e-9 relative with the run's heights and data
// at every vertex; a few are held against the grid oracle as well.
TEST(ClipPolyWalk, LargeRunsAreWalkedAndKeepTheScanlineArea) {
  const std::vector<std::vector<WalkRing>> shapes = {
      {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}},
  };
  std::mt19937 rng(65500);
  std::uniform_int_distribution<int> size(65, 500);
  std::uniform_real_distribution<double> centre(2.0, 8.0);
  for (int round = 0; round < 24; ++round) {
    const auto& shape = shapes[static_cast<size_t>(round) % shapes.size()];
    const bool inverted = round % 4 == 3;
    const int n = round == 0 ? 65 : (round == 1 ? 500 : size(rng));
    std::vector<std::pair<WalkRing, bool>> run = {
        {walkRandomStar(rng, n, centre(rng), centre(rng), 1.5, 7.0), false}};
    const std::string what = "round " + std::to_string(round) + ", " +
                             std::to_string(run[0].first.size()) + " vertices" +
                             (inverted ? ", inverted" : "");
    ASSERT_GT(run[0].first.size(), 64u) << what;
    const double scanline = walkScanlineArea(shape, inverted, run);
    EXPECT_TRUE(walkCutBothWays(shape, inverted, run, scanline, what)) << what << ": not walked";
    if (round < 4) {
      const double grid = walkOracleArea({run[0].first}, shape, inverted, -6.01, 16.01, 400);
      EXPECT_NEAR(scanline, grid, 2e-2 * std::max(1.0, grid)) << what << ": grid oracle";
    }
  }
}

// Runs touching themselves, at a shared vertex or along a shared edge (a hole joined to its
// outer by a slit), are walked and agree with the grid oracle and to 1e-9 with the scanline
// route, also where the touching place lies on the shape's side; a run crossing itself has no
// alternating inside and goes to the scanline clipper, which fills it even-odd.
TEST(ClipPolyWalk, SelfTouchingRunsAreWalkedTable) {
  const WalkRing l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const WalkRing notched = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 8.5}, {4, 10}, {0, 10}};
  auto slit = [](double dx, double dy) {
    WalkRing r = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 4}, {2, 4},
                  {2, 6}, {6, 6}, {6, 2}, {2, 2}, {2, 4}, {0, 4}};
    for (WalkPt& p : r) p = {p.x + dx, p.y + dy};
    return r;
  };
  struct Case {
    const char* what;
    std::vector<WalkRing> shape;
    bool inverted;
    WalkRing run;
    bool walked;
  };
  const Case cases[] = {
      {"two lobes meeting at a vertex inside the shape", {l}, false,
       {{-2, -2}, {3, -2}, {3, 3}, {8, 3}, {8, 8}, {3, 8}, {3, 3}, {-2, 3}}, true},
      {"two lobes meeting at a vertex on the shape's side", {l}, false,
       {{4, 7}, {6, 5}, {8, 7}, {6, 9}, {4, 7}, {2, 9}, {0.5, 7}, {2, 5}}, true},
      {"two lobes meeting at a vertex, inverted shape", {l}, true,
       {{-2, -2}, {3, -2}, {3, 3}, {8, 3}, {8, 8}, {3, 8}, {3, 3}, {-2, 3}}, true},
      {"hole joined by a slit, cut across outer and hole", {notched}, false, slit(3, -1.5), true},
      {"hole joined by a slit, the slit across the shape's side", {notched}, false, slit(-1, 1),
       true},
      {"hole joined by a slit, inverted shape", {notched}, true, slit(-1, 1), true},
      {"a run crossing itself", {l}, false, {{-1, -1}, {7, 7}, {7, -1}, {-1, 5}}, false},
      {"a run crossing itself, its halves cancelling", {l}, false,
       {{-1, -1}, {7, 7}, {7, -1}, {-1, 7}}, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::pair<WalkRing, bool>> run = {{c.run, false}};
    // Cell centres clear of every coordinate the cases use, halves included.
    const double grid = walkOracleArea({c.run}, c.shape, c.inverted, -7.0131, 22.9869, 1500);
    const double scanline = walkScanlineArea(c.shape, c.inverted, run);
    EXPECT_NEAR(scanline, grid, 5e-3 * std::max(1.0, grid)) << c.what << ": grid oracle";
    EXPECT_EQ(walkCutBothWays(c.shape, c.inverted, run, scanline, c.what), c.walked) << c.what;
  }
}

// Seeded random runs touching themselves: two star lobes meeting at one vertex (a figure
// eight drawn in one chain), or a star with a star hole joined to it by a slit run there and
// back. Their touching places sit on whole numbers, often on the shapes' sides and corners;
// each is walked and keeps the scanline route's area to 1e-9 relative.
TEST(ClipPolyWalk, RandomSelfTouchingRunsKeepTheScanlineArea) {
  const std::vector<std::vector<WalkRing>> shapes = {
      {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}},
  };
  std::mt19937 rng(8080);
  std::uniform_int_distribution<int> grid(0, 10), count(4, 20);
  std::uniform_real_distribution<double> fraction(0.3, 0.9);
  const double turn = 2 * std::acos(-1.0);
  // The vertices of a lobe round c from angle a0 (the vertex p at radius r) once round, p left out.
  auto lobe = [&](double cx, double cy, double r, double a0, int n) {
    WalkRing ring;
    for (int i = 1; i < n; ++i) {
      const double a = a0 + turn * i / n, q = r * fraction(rng);
      ring.push_back({cx + q * std::cos(a), cy + q * std::sin(a)});
    }
    return ring;
  };
  int walked = 0;
  for (int round = 0; round < 90; ++round) {
    const auto& shape = shapes[static_cast<size_t>(round) % shapes.size()];
    const bool inverted = round % 5 == 4;
    const WalkPt p{double(grid(rng)), double(grid(rng))};
    const double r = 1.5 + (round % 4);
    WalkRing run;
    const char* kind;
    if (round % 2 == 0) {
      kind = "figure eight";
      // Lobe A left of p, lobe B right of it, both turning anticlockwise.
      run.push_back(p);
      for (const WalkPt& q : lobe(p.x - r, p.y, r, 0.0, count(rng))) run.push_back(q);
      run.push_back(p);
      for (const WalkPt& q : lobe(p.x + r, p.y, r, turn / 2, count(rng))) run.push_back(q);
    } else {
      kind = "slit";
      // Outer star round c, p its vertex at angle 0; the hole's vertex h on the slit, the hole
      // run the other way round.
      const double cx = p.x - r, cy = p.y;
      const WalkPt h{cx + r / 4, cy};
      run.push_back(p);
      for (const WalkPt& q : lobe(cx, cy, r, 0.0, count(rng))) run.push_back(q);
      run.push_back(p);
      run.push_back(h);
      WalkRing hole = lobe(cx, cy, r / 5, 0.0, count(rng));
      std::reverse(hole.begin(), hole.end());
      for (const WalkPt& q : hole) run.push_back(q);
      run.push_back(h);
    }
    std::string what = "round " + std::to_string(round) + " " + kind + " at (" +
                       std::to_string(p.x) + "," + std::to_string(p.y) + ")" +
                       (inverted ? " inverted" : "");
    const std::vector<std::pair<WalkRing, bool>> runs = {{run, false}};
    const double scanline = walkScanlineArea(shape, inverted, runs);
    if (walkCutBothWays(shape, inverted, runs, scanline, what)) ++walked;
    else ADD_FAILURE() << what << ": not walked";
  }
  EXPECT_EQ(walked, 90);
}

// The work chains are made once and kept with the shape in its own pools: a second call and a
// reset of the space's pools in between find them as they were, the space's pools hold none of
// their records, and the shape can be deleted after its space.
TEST(ClipPolyWalk, WorkChainsStayWithTheShapeAcrossCallsResetsAndItsSpace) {
  const WalkRing l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const WalkRing run = {{-2, -2}, {7, -2}, {7, 7}, {-2, 7}};
  const double expected = walkOracleArea({run}, {l}, false, -7.03, 22.97, 1500);
  auto space = std::make_unique<ClipSpace>();
  ClipPoly* poly = space->createPoly();
  {
    std::vector<KvGePoint3d> pts;
    for (const WalkPt& p : l) pts.emplace_back(p.x, p.y, 0.0);
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    ASSERT_TRUE(space->setPoly(poly, def, 0));
  }
  space->attachShape(poly);
  auto clipOnce = [&](const char* what) {
    ClipChainList input, output;
    walkAppendRing(*space, input, run);
    ClipCounters counts;
    poly->clipPolygons(input, output, counts);
    EXPECT_EQ(counts.split, 1) << what;
    const double area = walkListArea(output);
    EXPECT_NEAR(area, expected, 5e-3 * expected) << what;
    input.clear();
    output.clear();
    EXPECT_TRUE(poly->workChainsAtRest()) << what;
    // Every record of the call went back: the work chains own none of the space's.
    EXPECT_FALSE(space->vertexPool().hasRecordsInUse()) << what;
    EXPECT_FALSE(space->crossingPool().hasRecordsInUse()) << what;
    EXPECT_FALSE(space->chainPool().hasRecordsInUse()) << what;
    EXPECT_FALSE(space->runCrossingPool().hasRecordsInUse()) << what;
    return area;
  };
  auto workCorners = [&](const char* what) {
    const ClipChain* work = poly->contourChain(0);
    ASSERT_NE(work, nullptr) << what;
    std::vector<KvGePoint2d> corners;
    poly->contourPoints(0, corners);
    ASSERT_EQ(work->vertexCount(), static_cast<int32_t>(corners.size())) << what;
    // The work chain turns the other way round or starts elsewhere; each corner is present.
    for (const ClipVertex* v = work->first; v; v = v->next) {
      bool found = false;
      for (const KvGePoint2d& c : corners) found = found || (c.x == v->x && c.y == v->y);
      EXPECT_TRUE(found) << what << " at " << v->x << ", " << v->y;
      ASSERT_NE(v->crossing, nullptr) << what;
      EXPECT_EQ(v->crossing->flags, ClipCrossing::kPolygonEdge) << what;
    }
  };
  const double first = clipOnce("first call");
  const ClipChain* work = poly->contourChain(0);
  EXPECT_FALSE(space->chainPool().hasRecordsInUse()) << "work chain in the space's pool";
  EXPECT_DOUBLE_EQ(clipOnce("second call"), first);
  EXPECT_EQ(poly->contourChain(0), work) << "made again";
  workCorners("after two calls");
  // The space clears its pools; the shape is kept and attached again.
  space->reset(false);
  space->attachShape(poly);
  workCorners("after a reset");
  EXPECT_DOUBLE_EQ(clipOnce("after a reset"), first);
  EXPECT_EQ(poly->contourChain(0), work);
  // The shape outlives its space.
  space->detachShape(poly, false);
  space.reset();
  workCorners("after the space");
  delete poly;
}

// The general path keeps the contours as clip paths with the shape from call to call: loaded
// once for many calls, loaded anew after a reset of the space's pools or a further contour, and
// given back when the shape leaves the space. Every call gives what a fresh space gives. A
// shape deleted while it keeps them, and one outliving its space, leave nothing behind that the
// space's reset or its end reaches into.
TEST(ClipPolyWalk, ClipPathsAreKeptFromCallToCall) {
  const std::vector<WalkRing> pinched = {{{5, 5}, {9, 6}, {6, 9}, {5, 5}, {1, 4}, {4, 1}}};
  std::vector<WalkRing> twoContours = pinched;
  twoContours.push_back({{7, 1}, {9, 1}, {9, 3}, {7, 3}});
  std::mt19937 rng(2114);
  std::uniform_real_distribution<double> u(0, 10), r(0.5, 3);
  std::vector<std::pair<WalkRing, bool>> runs;
  for (int i = 0; i < 8; ++i) {
    const double x = u(rng), y = u(rng), h = r(rng);
    runs.push_back({{{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}, false});
  }
  auto cutIn = [](ClipSpace& space, ClipPoly* poly, const WalkRing& run) {
    ClipChainList input, output;
    walkAppendRing(space, input, run);
    ClipCounters counts;
    poly->clipPolygons(input, output, counts);
    const double area = walkListArea(output);
    input.clear();
    output.clear();
    return area;
  };
  auto alone = [&](const std::vector<WalkRing>& shape, const WalkRing& run) {
    WalkSpace fresh(shape);
    return cutIn(fresh.space, fresh.poly, run);
  };
  auto addContour = [](ClipSpace& space, ClipPoly* poly, const WalkRing& ring) {
    std::vector<KvGePoint3d> pts;
    for (const WalkPt& p : ring) pts.emplace_back(p.x, p.y, 0.0);
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    return space.setPoly(poly, def, 0);
  };
  auto space = std::make_unique<ClipSpace>();
  ClipPoly* poly = space->createPoly();
  ASSERT_TRUE(addContour(*space, poly, pinched.front()));
  space->attachShape(poly);
  for (const auto& run : runs)
    EXPECT_DOUBLE_EQ(cutIn(*space, poly, run.first), alone(pinched, run.first));
  EXPECT_EQ(poly->clipPathBuildCount(), 1);
  EXPECT_EQ(poly->scanlineRunCount(), static_cast<int64_t>(runs.size()));
  // The pools are cleared with the paths in them: the shape loads them anew.
  space->reset(false);
  space->attachShape(poly);
  EXPECT_DOUBLE_EQ(cutIn(*space, poly, runs[0].first), alone(pinched, runs[0].first));
  EXPECT_DOUBLE_EQ(cutIn(*space, poly, runs[1].first), alone(pinched, runs[1].first));
  EXPECT_EQ(poly->clipPathBuildCount(), 2);
  // A further contour changes the paths.
  ASSERT_TRUE(addContour(*space, poly, twoContours.back()));
  for (const auto& run : runs)
    EXPECT_DOUBLE_EQ(cutIn(*space, poly, run.first), alone(twoContours, run.first));
  EXPECT_EQ(poly->clipPathBuildCount(), 3);
  // Leaving the space, the shape gives its paths back.
  EXPECT_TRUE(space->scanlineStorage().edges.hasRecordsInUse());
  space->detachShape(poly, false);
  EXPECT_FALSE(space->scanlineStorage().edges.hasRecordsInUse());
  EXPECT_FALSE(space->scanlineStorage().edgeBlocks.hasRecordsInUse());
  EXPECT_FALSE(space->crossingPool().hasRecordsInUse());
  space->attachShape(poly);
  // A shape of the space clipped without being attached, then deleted with its paths kept.
  ClipPoly* loose = space->createPoly();
  ASSERT_TRUE(addContour(*space, loose, pinched.front()));
  EXPECT_DOUBLE_EQ(cutIn(*space, loose, runs[2].first), alone(pinched, runs[2].first));
  delete loose;
  EXPECT_DOUBLE_EQ(cutIn(*space, poly, runs[3].first), alone(twoContours, runs[3].first));
  space->reset(false);
  space->attachShape(poly);
  EXPECT_DOUBLE_EQ(cutIn(*space, poly, runs[4].first), alone(twoContours, runs[4].first));
  // The space goes first, the shape keeping its paths until then.
  space.reset();
  delete poly;
}

}  // namespace exclippolywalktest

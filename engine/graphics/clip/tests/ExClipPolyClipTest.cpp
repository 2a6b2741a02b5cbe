// The scanline clipper against hand-computed results and against an independent oracle: the
// winding numbers of the inputs at sample points.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ExClipContext.h"
#include "ExClipPolyClip.h"
#include "ExClipTolerance.h"
#include "KvString.h"
#include "KvTestDeadline.h"

namespace exclippolycliptest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::PolyClip;
using ExClip::PolyTree;

using Ring = std::vector<std::pair<double, double>>;

ClipChain* addRing(ClipContext& ctx, ClipChainList& list, const Ring& ring) {
  std::vector<double> c;
  for (const auto& p : ring) {
    c.push_back(p.first);
    c.push_back(p.second);
  }
  return ctx.appendChain(list, c.data(), static_cast<int32_t>(ring.size()), 2);
}

double chainArea(const ClipChain& chain) {
  double twice = 0.0;
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
    const ExClip::ClipVertex* w = v->next ? v->next : chain.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2.0;
}

Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Ring reversed(Ring r) { return Ring(r.rbegin(), r.rend()); }

std::string narrow(const KvString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i)
    out += static_cast<char>(s[i]);
  return out;
}

// Runs one operation on subject and clip rings into a chain list.
struct Boolean {
  explicit Boolean(uint32_t options = ExClip::kKeepCollinear) : clip(&ctx, options) {}
  ~Boolean() {
    subjects.clear();
    clips.clear();
    out.clear();
  }
  bool operator()(ExClip::PolyClipOp op, ExClip::PolyFillRule subjectRule = ExClip::kFillEvenOdd,
                  ExClip::PolyFillRule clipRule = ExClip::kFillEvenOdd) {
    clip.clear();
    clip.loadChains(subjects, ExClip::kRoleSubject, true);
    clip.loadChains(clips, ExClip::kRoleClip, true);
    return clip.clipToChains(op, out, subjectRule, clipRule);
  }
  ClipContext ctx;
  PolyClip clip;
  ClipChainList subjects, clips, out;
};

TEST(PolyClip, FixturesGiveTheHandComputedRings) {
  {
    // Square minus a concentric square: the outer ring counter-clockwise, the hole clockwise.
    Boolean run;
    addRing(run.ctx, run.subjects, square(0, 0, 10, 10));
    addRing(run.ctx, run.clips, square(3, 3, 7, 7));
    ASSERT_TRUE(run(ExClip::kOpDifference));
    ASSERT_EQ(run.out.size(), 2);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.first), 100.0);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.last), -16.0);
    EXPECT_EQ(run.out.first->vertexCount(), 4);
    EXPECT_EQ(run.out.last->vertexCount(), 4);
  }
  {
    // The same as two even-odd subjects; kReverseOutput flips both signs.
    Boolean run(ExClip::kKeepCollinear | ExClip::kReverseOutput);
    addRing(run.ctx, run.subjects, square(0, 0, 10, 10));
    addRing(run.ctx, run.subjects, square(3, 3, 7, 7));
    ASSERT_TRUE(run(ExClip::kOpUnion));
    ASSERT_EQ(run.out.size(), 2);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.first) + chainArea(*run.out.last), -84.0);
    EXPECT_TRUE(chainArea(*run.out.first) * chainArea(*run.out.last) < 0);
  }
  {
    // Disjoint squares intersect in nothing, and that is a success.
    Boolean run;
    addRing(run.ctx, run.subjects, square(0, 0, 1, 1));
    addRing(run.ctx, run.clips, square(5, 5, 6, 6));
    EXPECT_TRUE(run(ExClip::kOpIntersection));
    EXPECT_TRUE(run.out.isEmpty());
  }
  {
    // Squares sharing an edge unite into one ring; the shared edge's ends are cleaned away.
    Boolean run(0);
    addRing(run.ctx, run.subjects, square(0, 0, 1, 1));
    addRing(run.ctx, run.subjects, square(1, 0, 2, 1));
    ASSERT_TRUE(run(ExClip::kOpUnion, ExClip::kFillNonZero, ExClip::kFillNonZero));
    ASSERT_EQ(run.out.size(), 1);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.first), 2.0);
    EXPECT_EQ(run.out.first->vertexCount(), 4);
  }
  {
    // Overlapping squares: one positive ring of area 28 (16 + 16 - 4).
    Boolean run;
    addRing(run.ctx, run.subjects, square(0, 0, 4, 4));
    addRing(run.ctx, run.clips, square(2, 2, 6, 6));
    ASSERT_TRUE(run(ExClip::kOpUnion));
    ASSERT_EQ(run.out.size(), 1);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.first), 28.0);
    ASSERT_TRUE(run(ExClip::kOpXor));
    double sum = 0;
    for (ClipChain* c = run.out.first; c; c = c->next)
      sum += chainArea(*c);
    EXPECT_DOUBLE_EQ(sum, 24.0);
  }
}

TEST(PolyClip, LoadingRefusesDegenerateAndHostilePaths) {
  ClipContext ctx;
  PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ClipChainList list;
  const struct {
    const char* name;
    Ring ring;
    bool closed;
    bool loads;
  } kCases[] = {
      {"three collinear points", {{0, 0}, {1, 1}, {2, 2}}, true, false},
      {"flat closed path", {{0, 0}, {1, 0}, {3, 0}, {2, 0}}, true, false},
      {"duplicates within 1e-10", {{0, 0}, {1e-11, 0}, {0, 5e-11}}, true, false},
      {"flat open path", {{0, 0}, {1, 0}, {3, 0}}, false, true},
      {"nan", {{0, 0}, {NAN, 1}, {1, 1}}, true, false},
      {"infinity", {{0, 0}, {INFINITY, 1}, {1, 1}}, true, false},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true, true},
      {"a coordinate whose slopes overflow", {{0, 0}, {1e300, 1}, {1, 1}}, true, false},
      {"an open path reaching that far", {{0, 0}, {1, -1e151}}, false, false},
      {"coordinates as large as the sweep takes", {{-1e150, 0}, {1e150, 1}, {0, 1e150}}, true, true},
  };
  for (const auto& c : kCases) {
    list.clear();
    addRing(ctx, list, c.ring);
    EXPECT_EQ(clip.loadChain(*list.first, ExClip::kRoleSubject, c.closed), c.loads) << c.name;
  }
  list.clear();
}

// With the adaptive option the tolerances follow the largest coordinate loaded: ten units in
// the last place of it for points, of its square for slopes. Clearing keeps them and forgets the
// largest coordinate, so the next load sets them anew.
TEST(PolyClip, AdaptiveTolerancesFollowTheLargestCoordinateLoaded) {
  auto ulp = [](double m) {
    int k = 0;
    std::frexp(m, &k);
    return std::ldexp(1.0, k - 52);
  };
  ClipContext ctx;
  PolyClip clip(&ctx, ExClip::kAdaptiveTolerance);
  ClipChainList list;
  addRing(ctx, list, {{1e6, 0}, {1e6 + 10, 0}, {1e6, 10}});
  ASSERT_TRUE(clip.loadChain(*list.first, ExClip::kRoleSubject, true));
  const double raised = clip.tolerances().base;
  EXPECT_GT(raised, 1e-10);
  EXPECT_DOUBLE_EQ(raised, 10 * ulp(1e6 + 10));
  EXPECT_DOUBLE_EQ(clip.tolerances().squared, 10 * ulp((1e6 + 10) * (1e6 + 10)));
  clip.clear();
  EXPECT_DOUBLE_EQ(clip.tolerances().base, raised);
  list.clear();
  addRing(ctx, list, {{0, 0}, {3, 0}, {0, 3}});
  ASSERT_TRUE(clip.loadChain(*list.first, ExClip::kRoleSubject, true));
  EXPECT_DOUBLE_EQ(clip.tolerances().base, 10 * ulp(3.0));
  // Without the option the defaults stay, however far out the points lie.
  PolyClip fixed(&ctx, 0);
  list.clear();
  addRing(ctx, list, {{1e6, 0}, {1e6 + 10, 0}, {1e6, 10}});
  ASSERT_TRUE(fixed.loadChain(*list.first, ExClip::kRoleSubject, true));
  EXPECT_EQ(fixed.tolerances().base, 1e-10);
  clip.clear();
  fixed.clear();
  list.clear();
}

// Kept collinear, a vertex strictly between its neighbours stays; one where the path turns back
// on itself (a spike) goes either way.
TEST(PolyClip, KeptCollinearVerticesStayOnlyBetweenTheirNeighbours) {
  const struct {
    const char* what;
    Ring ring;
    uint32_t options;
    int32_t vertices;
  } kCases[] = {
      {"between, kept", {{0, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}}, ExClip::kKeepCollinear, 5},
      {"between, not kept", {{0, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}}, 0, 4},
      {"spike, kept", {{0, 0}, {4, 0}, {4, 6}, {4, 4}, {0, 4}}, ExClip::kKeepCollinear, 4},
      {"spike, not kept", {{0, 0}, {4, 0}, {4, 6}, {4, 4}, {0, 4}}, 0, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Boolean run(c.options);
    addRing(run.ctx, run.subjects, c.ring);
    ASSERT_TRUE(run(ExClip::kOpUnion));
    ASSERT_EQ(run.out.size(), 1);
    EXPECT_EQ(run.out.first->vertexCount(), c.vertices);
    EXPECT_DOUBLE_EQ(chainArea(*run.out.first), 16.0);
  }
}

// Detached input goes with its tolerances into the holder and from there to another clipper;
// the observer of the receiving side hears the point tolerance each time.
TEST(PolyClip, DetachedInputCarriesItsTolerancesToItsNextClipper) {
  ClipContext ctx;
  PolyClip first(&ctx, ExClip::kKeepCollinear), second(&ctx, ExClip::kKeepCollinear);
  ExClip::ToleranceBlock block;
  block.base = 5e-9;
  block.squared = 4e-8;
  first.setTolerances(block);
  double held = 0.0, observed = 0.0;
  second.tolerances().target = &observed;
  ClipChainList list, out;
  addRing(ctx, list, square(0, 0, 2, 2));
  ASSERT_TRUE(first.loadChains(list, ExClip::kRoleSubject, true));
  ExClip::PolyClipInput holder;
  holder.target = &held;
  first.detachInput(holder);
  EXPECT_EQ(held, 5e-9);
  ASSERT_TRUE(first.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd,
                                 ExClip::kFillEvenOdd));
  EXPECT_TRUE(out.isEmpty());
  second.attachInput(holder);
  EXPECT_EQ(observed, 5e-9);
  EXPECT_EQ(second.tolerances().base, 5e-9);
  EXPECT_EQ(second.tolerances().squared, 4e-8);
  EXPECT_EQ(second.tolerances().target, &observed);
  ASSERT_TRUE(second.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd,
                                  ExClip::kFillEvenOdd));
  ASSERT_EQ(out.size(), 1);
  EXPECT_DOUBLE_EQ(chainArea(*out.first), 4.0);
  out.clear();
  second.clear();
  list.clear();
}

TEST(PolyClip, OpenPathErrorsCarryTheirMessages) {
  for (bool withContext : {true, false}) {
    ClipContext ctx;
    PolyClip clip(withContext ? &ctx : nullptr, 0);
    ClipChainList list, out;
    addRing(ctx, list, {{0, 0}, {5, 5}});
    try {
      clip.loadChain(*list.first, ExClip::kRoleClip, false);
      ADD_FAILURE() << "an open clip path loaded";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), withContext ? eExtendedError : eInvalidContext);
      if (withContext) EXPECT_EQ(narrow(e.description()), "Open paths must be a subject.");
    }
    ASSERT_TRUE(clip.loadChain(*list.first, ExClip::kRoleSubject, false));
    try {
      clip.clipToChains(ExClip::kOpIntersection, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd);
      ADD_FAILURE() << "open paths clipped to chains";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), withContext ? eExtendedError : eInvalidContext);
      if (withContext)
        EXPECT_EQ(narrow(e.description()), "PolyTree structure required for open path clipping.");
    }
    list.clear();
  }
}

TEST(PolyClip, TreeNestsHolesAndIslandsAndFlattensOutersFirst) {
  // A with holes h1 (holding island I) and h2, and a separate B.
  ClipContext ctx;
  PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ClipChainList list;
  addRing(ctx, list, square(0, 0, 10, 10));
  addRing(ctx, list, square(1, 1, 4, 9));
  addRing(ctx, list, square(2, 2, 3, 3));
  addRing(ctx, list, square(6, 1, 9, 8));
  addRing(ctx, list, square(20, 0, 30, 10));
  clip.loadChains(list, ExClip::kRoleSubject, true);
  {
    PolyTree tree;
    ASSERT_TRUE(
        clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
    EXPECT_EQ(tree.totalNodes(), 5);
    ASSERT_EQ(tree.childNodes().size(), 2u);
    const ExClip::PolyNode* a = tree.childNodes()[0];
    const ExClip::PolyNode* b = tree.childNodes()[1];
    EXPECT_EQ(b->index(), 1);
    if (a->contour().first->x > 15) std::swap(a, b);
    EXPECT_FALSE(a->holeByDepth());
    EXPECT_TRUE(b->childNodes().empty());
    ASSERT_EQ(a->childNodes().size(), 2u);
    const ExClip::PolyNode* h1 = a->childNodes()[0];
    const ExClip::PolyNode* h2 = a->childNodes()[1];
    if (h1->childNodes().empty()) std::swap(h1, h2);
    EXPECT_TRUE(h1->holeByDepth());
    EXPECT_DOUBLE_EQ(chainArea(h1->contour()), -24.0);
    EXPECT_DOUBLE_EQ(chainArea(h2->contour()), -21.0);
    ASSERT_EQ(h1->childNodes().size(), 1u);
    const ExClip::PolyNode* island = h1->childNodes()[0];
    EXPECT_FALSE(island->holeByDepth());
    EXPECT_DOUBLE_EQ(chainArea(island->contour()), 1.0);

    std::vector<ExClip::PolyNode*> flat;
    ExClip::PolyClipBase::flattenTree(&tree, flat);
    std::vector<double> areas;
    for (ExClip::PolyNode* n : flat)
      areas.push_back(chainArea(n->contour()));
    // Both holes of A come before the island of one of them.
    const std::vector<std::vector<double>> kOrders = {{100, -24, -21, 1, 100},
                                                      {100, -21, -24, 1, 100},
                                                      {100, 100, -24, -21, 1},
                                                      {100, 100, -21, -24, 1}};
    bool found = false;
    for (const auto& o : kOrders)
      found = found || areas == o;
    EXPECT_TRUE(found) << ::testing::PrintToString(areas);
  }
  list.clear();
}

// Every node of a tree, fresh or taken again from the pool after a clear, starts with empty
// extents and no cached values; the root reports itself a hole and flattens to nothing when empty.
TEST(PolyClip, TreeNodesStartWithEmptyExtentsAndNoCachedValues) {
  auto expectFresh = [](const ExClip::PolyNode& n, const char* what) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(n.contour().extentsMin[k], 1e20) << what;
      EXPECT_EQ(n.contour().extentsMax[k], -1e20) << what;
    }
    EXPECT_EQ(n.contour().flags, 0u) << what;
    EXPECT_EQ(n.contour().tag, 0u) << what;
    EXPECT_EQ(n.contour().sourceChain, nullptr) << what;
  };
  PolyTree empty;
  expectFresh(empty, "root");
  EXPECT_TRUE(empty.holeByDepth());
  std::vector<ExClip::PolyNode*> none;
  ExClip::PolyClipBase::flattenTree(&empty, none);
  EXPECT_TRUE(none.empty());
  ExClip::PolyClipBase::flattenTree(nullptr, none);
  EXPECT_TRUE(none.empty());

  ClipContext ctx;
  PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ClipChainList list;
  addRing(ctx, list, square(0, 0, 4, 4));
  addRing(ctx, list, square(10, 0, 14, 4));
  PolyTree tree;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    clip.clear();
    ASSERT_TRUE(clip.loadChains(list, ExClip::kRoleSubject, true));
    ASSERT_TRUE(
        clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
    ASSERT_EQ(tree.childNodes().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const ExClip::PolyNode& n = *tree.childNodes()[i];
      EXPECT_EQ(n.index(), static_cast<int32_t>(i));
      EXPECT_FALSE(n.holeByDepth());
      EXPECT_TRUE(n.childNodes().empty());
      EXPECT_EQ(n.parentNode(), &tree);
      EXPECT_EQ(n.contour().vertexCount(), 4);
      expectFresh(n, "child");
    }
    tree.clear();
    EXPECT_TRUE(tree.childNodes().empty());
    EXPECT_EQ(tree.totalNodes(), 0);
  }
  list.clear();
}

TEST(PolyClip, OpenPolylineIsClippedIntoTheTreeRoot) {
  ClipContext ctx;
  PolyClip clip(&ctx, 0);
  ClipChainList subject, window;
  ctx.appendChain(subject, std::vector<double>{-5, 2, 1, 15, 2, 9}.data(), 2, 3);
  addRing(ctx, window, square(0, 0, 10, 10));
  ASSERT_TRUE(clip.loadChains(subject, ExClip::kRoleSubject, false));
  ASSERT_TRUE(clip.loadChains(window, ExClip::kRoleClip, true));
  {
    PolyTree tree;
    ASSERT_TRUE(
        clip.clipToTree(ExClip::kOpIntersection, tree, ExClip::kFillNonZero, ExClip::kFillNonZero));
    ASSERT_EQ(tree.childNodes().size(), 1u);
    const ExClip::PolyNode* n = tree.childNodes()[0];
    EXPECT_TRUE(n->isOpen());
    const ClipChain& c = n->contour();
    ASSERT_EQ(c.vertexCount(), 2);
    double xs[2] = {c.first->x, c.last->x};
    double zs[2] = {c.first->z, c.last->z};
    if (xs[0] > xs[1]) {
      std::swap(xs[0], xs[1]);
      std::swap(zs[0], zs[1]);
    }
    EXPECT_NEAR(xs[0], 0.0, 1e-12);
    EXPECT_NEAR(xs[1], 10.0, 1e-12);
    // z runs from 1 at x = -5 to 9 at x = 15: 3 at x = 0 and 7 at x = 10.
    EXPECT_NEAR(zs[0], 3.0, 1e-12);
    EXPECT_NEAR(zs[1], 7.0, 1e-12);
    std::vector<ExClip::PolyNode*> flat;
    ExClip::PolyClipBase::flattenTree(&tree, flat);
    EXPECT_TRUE(flat.empty());
  }
  subject.clear();
  window.clear();
}

// A flat open polyline is clipped to the window whichever way it runs and however many pieces
// it has: what lies over the window comes out as one run along the line.
TEST(PolyClip, AFlatOpenPolylineIsClippedWhicheverWayItRuns) {
  const struct {
    const char* what;
    std::vector<double> points;  // x, y pairs at y = 5
  } kCases[] = {
      {"rightwards", {-5, 5, 3, 5, 15, 5}},
      {"leftwards", {15, 5, 3, 5, -5, 5}},
      {"leftwards in one piece", {15, 5, -5, 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ClipContext ctx;
    PolyClip clip(&ctx, 0);
    ClipChainList subject, window;
    ctx.appendChain(subject, c.points.data(), static_cast<int32_t>(c.points.size() / 2), 2);
    addRing(ctx, window, square(0, 0, 10, 10));
    ASSERT_TRUE(clip.loadChains(subject, ExClip::kRoleSubject, false));
    ASSERT_TRUE(clip.loadChains(window, ExClip::kRoleClip, true));
    PolyTree tree;
    ASSERT_TRUE(
        clip.clipToTree(ExClip::kOpIntersection, tree, ExClip::kFillNonZero, ExClip::kFillNonZero));
    double x0 = 1e300, x1 = -1e300, length = 0.0;
    for (const ExClip::PolyNode* n : tree.childNodes()) {
      EXPECT_TRUE(n->isOpen());
      for (const ExClip::ClipVertex* v = n->contour().first; v; v = v->next) {
        EXPECT_NEAR(v->y, 5.0, 1e-12);
        x0 = std::min(x0, v->x);
        x1 = std::max(x1, v->x);
        if (v->next) length += std::fabs(v->next->x - v->x);
      }
    }
    EXPECT_NEAR(x0, 0.0, 1e-12);
    EXPECT_NEAR(x1, 10.0, 1e-12);
    EXPECT_NEAR(length, 10.0, 1e-12);
    tree.clear();
    clip.clear();
    subject.clear();
    window.clear();
  }
}

// ---- Independent oracle: winding numbers of the inputs at sample points.

struct Shape {
  std::vector<Ring> rings;
};

int windingNumber(const std::vector<Ring>& rings, double x, double y) {
  int w = 0;
  for (const Ring& r : rings) {
    for (size_t i = 0; i < r.size(); ++i) {
      const auto& a = r[i];
      const auto& b = r[(i + 1) % r.size()];
      if (a.second <= y) {
        if (b.second > y &&
            (b.first - a.first) * (y - a.second) - (x - a.first) * (b.second - a.second) > 0)
          ++w;
      } else if (b.second <= y &&
                 (b.first - a.first) * (y - a.second) - (x - a.first) * (b.second - a.second) < 0) {
        --w;
      }
    }
  }
  return w;
}

bool filled(int w, ExClip::PolyFillRule rule) {
  switch (rule) {
    case ExClip::kFillEvenOdd:
      return (w & 1) != 0;
    case ExClip::kFillNonZero:
      return w != 0;
    case ExClip::kFillPositive:
      return w > 0;
    case ExClip::kFillNegative:
      return w < 0;
  }
  return false;
}

bool combine(bool a, bool b, ExClip::PolyClipOp op) {
  switch (op) {
    case ExClip::kOpIntersection:
      return a && b;
    case ExClip::kOpUnion:
      return a || b;
    case ExClip::kOpDifference:
      return a && !b;
    case ExClip::kOpXor:
      return a != b;
  }
  return false;
}

double distanceToSegment(double px, double py, const std::pair<double, double>& a,
                         const std::pair<double, double>& b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0.0;
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

double distanceToEdges(const std::vector<Ring>& rings, double x, double y) {
  double d = 1e300;
  for (const Ring& r : rings)
    for (size_t i = 0; i < r.size(); ++i)
      d = std::fmin(d, distanceToSegment(x, y, r[i], r[(i + 1) % r.size()]));
  return d;
}

Ring randomRing(std::mt19937& rng, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> grid(0, 8);
  Ring r;
  const double cx = 5 + 2 * u(rng), cy = 5 + 2 * u(rng);
  switch (kind) {
    case 0: {  // convex
      const int n = 3 + static_cast<int>(u(rng) * 8);
      std::vector<double> angles;
      for (int i = 0; i < n; ++i)
        angles.push_back(u(rng) * 2 * M_PI);
      std::sort(angles.begin(), angles.end());
      const double rad = 2 + 3 * u(rng);
      for (double a : angles)
        r.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
      break;
    }
    case 1: {  // concave star
      const int n = 5 + static_cast<int>(u(rng) * 10);
      for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double rad = 1 + 4 * u(rng);
        r.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
      }
      break;
    }
    case 2: {  // self-crossing
      const int n = 4 + static_cast<int>(u(rng) * 8);
      for (int i = 0; i < n; ++i)
        r.push_back({10 * u(rng), 10 * u(rng)});
      break;
    }
    default: {  // on a coarse grid: shared edges, collinear runs, repeated vertices
      const int n = 3 + static_cast<int>(u(rng) * 7);
      for (int i = 0; i < n; ++i)
        r.push_back({1.0 + grid(rng), 1.0 + grid(rng)});
      break;
    }
  }
  if (u(rng) < 0.5) r = reversed(r);
  return r;
}

std::vector<Ring> randomShape(std::mt19937& rng, int kind) {
  std::vector<Ring> rings{randomRing(rng, kind)};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (kind == 3 && u(rng) < 0.5) {
    // A grid rectangle with a rectangular hole that may share its edges.
    rings.clear();
    std::uniform_int_distribution<int> g(0, 3);
    const double x0 = g(rng), y0 = g(rng);
    rings.push_back(square(x0, y0, x0 + 6, y0 + 6));
    rings.push_back(reversed(square(x0 + g(rng), y0 + 1, x0 + 4 + g(rng) % 3, y0 + 5)));
  } else if (u(rng) < 0.3) {
    rings.push_back(randomRing(rng, kind));
  }
  return rings;
}

TEST(PolyClip, BooleansAgreeWithWindingNumbersOfTheInputs) {
  std::mt19937 rng(1234567);
  std::uniform_real_distribution<double> u(-1.0, 12.0);
  const ExClip::PolyClipOp kOps[] = {ExClip::kOpIntersection, ExClip::kOpUnion,
                                     ExClip::kOpDifference, ExClip::kOpXor};
  const ExClip::PolyFillRule kRules[] = {ExClip::kFillEvenOdd, ExClip::kFillNonZero,
                                         ExClip::kFillPositive, ExClip::kFillNegative};
  int failures = 0;
  for (int round = 0; round < 120 && failures < 5; ++round) {
    const int kind = round % 4;
    const std::vector<Ring> a = randomShape(rng, kind);
    const std::vector<Ring> b = randomShape(rng, (kind + round / 4) % 4);
    for (ExClip::PolyClipOp op : kOps) {
      for (ExClip::PolyFillRule rule : kRules) {
        const uint32_t options = round % 3 == 0 ? ExClip::kReverseOutput : 0;
        Boolean run(options | (round % 2 ? ExClip::kKeepCollinear : 0u));
        for (const Ring& r : a)
          addRing(run.ctx, run.subjects, r);
        for (const Ring& r : b)
          addRing(run.ctx, run.clips, r);
        ASSERT_TRUE(run(op, rule, rule)) << "round " << round;
        std::vector<Ring> outRings;
        double area = 0.0;
        for (ClipChain* c = run.out.first; c; c = c->next) {
          Ring r;
          for (const ExClip::ClipVertex* v = c->first; v; v = v->next)
            r.push_back({v->x, v->y});
          outRings.push_back(r);
          area += chainArea(*c);
        }
        if (options & ExClip::kReverseOutput) area = -area;
        const int kSamples = 400;
        int inside = 0;
        bool pointsAgree = true;
        for (int k = 0; k < kSamples; ++k) {
          const double x = u(rng), y = u(rng);
          const bool expected = combine(filled(windingNumber(a, x, y), rule),
                                        filled(windingNumber(b, x, y), rule), op);
          if (expected) ++inside;
          if (distanceToEdges(a, x, y) < 1e-7 || distanceToEdges(b, x, y) < 1e-7) continue;
          const bool got = windingNumber(outRings, x, y) != 0;
          if (got != expected) pointsAgree = false;
        }
        // The count of samples inside is binomial with the fraction of the box that the output's
        // area claims; it must lie within 4.5 standard deviations (and one count) of its mean.
        const double box = 13.0 * 13.0;
        const double p = area / box;
        const double mean = p * kSamples;
        const double sd = std::sqrt(std::fmax(p * (1 - p), 0.0) * kSamples);
        const bool areaAgrees =
            p >= -1e-12 && p <= 1 + 1e-12 && std::fabs(inside - mean) <= 4.5 * sd + 1.0;
        if (!pointsAgree || !areaAgrees) {
          ++failures;
          ADD_FAILURE() << "round " << round << " op " << op << " rule " << rule << " area " << area
                        << " samples inside " << inside << " points " << pointsAgree;
        }
      }
    }
  }
}

// Two many-spiked stars, the second turned half a step: every spike crosses two of the other,
// and the pieces of output made along the way join again and again into one ring. Each join
// carries the ring's lowest point over; the ring that comes out must still be an outer whose
// area and inside agree with the inputs' winding.
TEST(PolyClip, ManySpikedStarsIntersectIntoOneOuterRing) {
  auto star = [](int n, double phase) {
    Ring r;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n + phase, radius = (i % 2) ? 100.0 : 60.0;
      r.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return r;
  };
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-101.0, 101.0);
  for (int n : {16, 128, 512}) {
    SCOPED_TRACE(n);
    const std::vector<Ring> a{star(n, 0.0)}, b{star(n, M_PI / n)};
    for (uint32_t options : {0u, uint32_t(ExClip::kReverseOutput)}) {
      Boolean run(options | ExClip::kKeepCollinear);
      addRing(run.ctx, run.subjects, a[0]);
      addRing(run.ctx, run.clips, b[0]);
      ASSERT_TRUE(run(ExClip::kOpIntersection, ExClip::kFillNonZero, ExClip::kFillNonZero));
      ASSERT_EQ(run.out.size(), 1);
      const double area = chainArea(*run.out.first);
      EXPECT_GT(options ? -area : area, 0.0);
      std::vector<Ring> outRings(1);
      for (const ExClip::ClipVertex* v = run.out.first->first; v; v = v->next)
        outRings[0].push_back({v->x, v->y});
      const int kSamples = 3000;
      int inside = 0;
      for (int k = 0; k < kSamples; ++k) {
        const double x = u(rng), y = u(rng);
        const bool expected = windingNumber(a, x, y) != 0 && windingNumber(b, x, y) != 0;
        inside += expected;
        if (distanceToEdges(a, x, y) < 1e-7 || distanceToEdges(b, x, y) < 1e-7) continue;
        ASSERT_EQ(windingNumber(outRings, x, y) != 0, expected) << "at " << x << ", " << y;
      }
      const double p = std::fabs(area) / (202.0 * 202.0);
      EXPECT_NEAR(inside, p * kSamples, 4.5 * std::sqrt(p * (1 - p) * kSamples) + 1.0);
    }
  }
}

// Where a clip edge crosses a subject edge the new point takes its height along the subject
// edge, and a crossing record of its own marked as made at a crossing.
TEST(PolyClip, CrossingPointsTakeTheHeightAlongTheSubjectEdge) {
  Boolean run;
  ClipChain* subject = addRing(run.ctx, run.subjects, square(0, 0, 4, 4));
  std::vector<const ExClip::ClipCrossing*> own;
  for (ExClip::ClipVertex* v = subject->first; v; v = v->next) {
    v->z = 5.0 + v->x;
    ExClip::assignRef(v->crossing, run.ctx.crossingPool().acquire());
    own.push_back(v->crossing);
  }
  addRing(run.ctx, run.clips, square(1, -1, 6, 5));
  ASSERT_TRUE(run(ExClip::kOpIntersection));
  ASSERT_EQ(run.out.size(), 1);
  int32_t made = 0;
  for (const ExClip::ClipVertex* v = run.out.first->first; v; v = v->next) {
    EXPECT_DOUBLE_EQ(v->z, 5.0 + v->x);
    ASSERT_NE(v->crossing, nullptr);
    if (std::fabs(v->x - 1.0) < 1e-12) {
      ++made;
      EXPECT_EQ(std::find(own.begin(), own.end(), v->crossing), own.end());
      EXPECT_TRUE(v->crossing->flags & ExClip::ClipCrossing::kMadeAtCrossing);
    } else {
      EXPECT_NE(std::find(own.begin(), own.end(), v->crossing), own.end());
    }
  }
  EXPECT_EQ(made, 2);
}

}  // namespace exclippolycliptest
namespace exclippolycliptest {

// A clip triangle reaching far out has two edges so flat that the open path crosses them where
// its pieces meet the boundary twice: cleaning such a piece must come to its end (it once moved
// the end of its walk onto a point it took out, and never stopped). The clip region near the
// path is the band 0 <= y <= 2, so the pieces inside add up to a third of the slanted leg and
// two units of the upright one; every other operation keeps the rest.
TEST(PolyClip, AnOpenPathMeetingFlatClipEdgesIsCleanedToItsEnd) {
  const Ring far = {{-3, 2}, {1e140, 10}, {-6, 0}};
  const Ring path = {{-4, 6}, {0, 0}, {0, 5}};
  const double slanted = std::hypot(4.0, 6.0);
  const ExClip::PolyClipOp kOps[] = {ExClip::kOpIntersection, ExClip::kOpUnion,
                                     ExClip::kOpDifference, ExClip::kOpXor};
  for (ExClip::PolyClipOp op : kOps) {
    SCOPED_TRACE(op);
    Boolean run(ExClip::kSimpleRings | ExClip::kKeepCollinear);
    ClipChainList open;
    addRing(run.ctx, open, path);
    addRing(run.ctx, run.clips, far);
    run.clip.clear();
    ASSERT_TRUE(run.clip.loadChains(open, ExClip::kRoleSubject, false));
    ASSERT_TRUE(run.clip.loadChains(run.clips, ExClip::kRoleClip, true));
    PolyTree tree;
    ASSERT_TRUE(run.clip.clipToTree(op, tree, ExClip::kFillNonZero, ExClip::kFillPositive));
    double length = 0.0;
    for (const ExClip::PolyNode* node : tree.childNodes()) {
      ASSERT_TRUE(node->isOpen());
      for (const ExClip::ClipVertex* v = node->contour().first; v && v->next; v = v->next) {
        length += std::hypot(v->next->x - v->x, v->next->y - v->y);
        // Every point lies on the path.
        EXPECT_LT(distanceToEdges({{{-4, 6}, {0, 0}}, {{0, 0}, {0, 5}}}, v->x, v->y), 1e-9);
      }
    }
    const double want = op == ExClip::kOpIntersection ? slanted / 3 + 2 : slanted * 2 / 3 + 3;
    EXPECT_NEAR(length, want, 1e-9);
    tree.clear();
    open.clear();
  }
}

}  // namespace exclippolycliptest
namespace exclippolycliptest {

// Paths of very large, nearly flat edges, the kind that once put the sweep's edges out of order
// so that it went round without end: each run finishes, and what it keeps of a path lies on it.
TEST(PolyClip, SweepsOfHugeFlatEdgesFinish) {
  std::mt19937 rng(424242);
  std::uniform_int_distribution<int> pick(0, 6);
  const double values[] = {-7, 3, 16, 1.5e-10, 1e140, -1e17, 1e300};
  const ExClip::PolyClipOp kOps[] = {ExClip::kOpIntersection, ExClip::kOpUnion,
                                     ExClip::kOpDifference, ExClip::kOpXor};
  for (int round = 0; round < 200; ++round) {
    Ring clipRing, path;
    for (int i = 0; i < 4; ++i) clipRing.push_back({values[pick(rng)], values[pick(rng)]});
    for (int i = 0; i < 4; ++i) path.push_back({values[pick(rng)], values[pick(rng)]});
    Boolean run(ExClip::kSimpleRings | ExClip::kKeepCollinear);
    ClipChainList open;
    addRing(run.ctx, open, path);
    addRing(run.ctx, run.clips, clipRing);
    run.clip.clear();
    run.clip.loadChains(open, ExClip::kRoleSubject, false);
    run.clip.loadChains(run.clips, ExClip::kRoleClip, true);
    PolyTree tree;
    if (run.clip.clipToTree(kOps[round % 4], tree, ExClip::kFillNegative, ExClip::kFillEvenOdd)) {
      std::vector<Ring> edges;
      for (size_t i = 0; i + 1 < path.size(); ++i) edges.push_back({path[i], path[i + 1]});
      for (const ExClip::PolyNode* node : tree.childNodes())
        if (node->isOpen())
          for (const ExClip::ClipVertex* v = node->contour().first; v; v = v->next) {
            double scale = 1.0;
            for (const auto& p : path) scale = std::max({scale, std::fabs(p.first), std::fabs(p.second)});
            EXPECT_LE(distanceToEdges(edges, v->x, v->y), 1e-9 * scale) << "round " << round;
          }
    }
    tree.clear();
    open.clear();
  }
}

}  // namespace exclippolycliptest
namespace exclippolycliptest {

// Samples the bounding box of the inputs: away from their edges a point is inside the output
// exactly when the operation on the inputs' even-odd regions has it inside.
void expectWindingAgrees(const std::vector<Ring>& subject, const std::vector<Ring>& clip,
                         ExClip::PolyClipOp op, const ClipChainList& out, std::mt19937& rng) {
  std::vector<Ring> outRings, inputs = subject;
  inputs.insert(inputs.end(), clip.begin(), clip.end());
  for (const ClipChain* chain = out.first; chain; chain = chain->next) {
    Ring r;
    for (const ExClip::ClipVertex* v = chain->first; v; v = v->next)
      r.push_back({v->x, v->y});
    outRings.push_back(r);
  }
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const Ring& r : inputs)
    for (const auto& p : r) {
      x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
      y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    }
  std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
  int checked = 0;
  for (int k = 0; k < 300; ++k) {
    const double x = ux(rng), y = uy(rng);
    if (distanceToEdges(inputs, x, y) < 1e-6) continue;
    ++checked;
    const bool want = combine(filled(windingNumber(subject, x, y), ExClip::kFillEvenOdd),
                              filled(windingNumber(clip, x, y), ExClip::kFillEvenOdd), op);
    EXPECT_EQ(windingNumber(outRings, x, y) != 0, want) << x << ", " << y;
  }
  EXPECT_GT(checked, 200);
}

// Heights within the tolerance of one another can make a turn of an outline look like the
// continuation of a bound. A bound once ran on past such a turn into the edge that starts the
// next bound, the two bounds linked into a loop and the sweep never ended. These outlines are of
// that kind (long slivers out to 1e17 meeting at heights 1e-11 apart; a nearly flat turn): every
// run ends, and the result agrees with the outline's winding numbers away from its edges.
TEST(PolyClip, BoundsStopAtTurnsWithinTheTolerance) {
  const double s = 1e-11;
  Ring slivers = {{21 * s, 15 * s}, {3, 1 * s}, {14, 5 * s},    {-1e17, 7}, {-1, 11 * s},
                  {5 * s, 5 * s},   {23, 23},   {-1e17, 4 * s}, {17, 0}};
  slivers.insert(slivers.end(), 22, {0.0, 0.0});
  Ring flatTurn = {{6, 8 * s}, {23, 23}, {23, -4}, {-3, 16 * s}, {31 * s, 0}};
  flatTurn.insert(flatTurn.end(), 21, {0.0, 0.0});
  const struct {
    const char* name;
    const Ring& ring;
    bool context;
    uint32_t options;
    ExClip::PolyRole role;
    ExClip::PolyClipOp op;
  } kCases[] = {
      {"slivers as the clip alone, intersected, no context", slivers, false,
       ExClip::kReverseOutput | ExClip::kSimpleRings | ExClip::kKeepCollinear |
           ExClip::kAdaptiveTolerance,
       ExClip::kRoleClip, ExClip::kOpIntersection},
      {"slivers as the clip alone, united", slivers, true, ExClip::kKeepCollinear,
       ExClip::kRoleClip, ExClip::kOpUnion},
      {"slivers as the subject, united", slivers, true, 0, ExClip::kRoleSubject, ExClip::kOpUnion},
      {"a flat turn, united into simple rings", flatTurn, true, ExClip::kSimpleRings,
       ExClip::kRoleSubject, ExClip::kOpUnion},
      {"a flat turn, no context", flatTurn, false, ExClip::kKeepCollinear, ExClip::kRoleSubject,
       ExClip::kOpXor},
  };
  std::mt19937 rng(77);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvTestDeadline deadline(c.name, std::chrono::seconds(2));
    ClipContext ctx;
    PolyClip clip(c.context ? &ctx : nullptr, c.options);
    ClipChainList in, out;
    addRing(ctx, in, c.ring);
    EXPECT_TRUE(clip.loadChain(*in.first, c.role, true));
    ASSERT_TRUE(clip.clipToChains(c.op, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
    const std::vector<Ring> input{c.ring}, none;
    expectWindingAgrees(c.role == ExClip::kRoleSubject ? input : none,
                        c.role == ExClip::kRoleClip ? input : none, c.op, out, rng);
    out.clear();
    in.clear();
  }
}

}  // namespace exclippolycliptest
namespace exclippolycliptest {

// Two rings sharing corners and edges within the tolerance, their bottom points several corners
// within it of one another but not all within it of the last chosen: the search for the ring's
// bottom point went on round the ring without end. Uniting them must end and agree with the
// rings' winding numbers.
TEST(PolyClip, TheBottomPointOfARingOfNearCornersIsFoundInOneRound) {
  const double s = 1e-11;
  const Ring a = {{17 * s, 23}, {19, -3},        {5 * s, 23},  {3, -8},         {23, 29 * s},
                  {23, -1e17},  {17 * s, -1e17}, {14 * s, 23}, {19, -3},        {5 * s, 23},
                  {3, -8},      {23, 29 * s},    {23, 23},     {-1e17, 17 * s}, {23, -3},
                  {7 * s, 19},  {5 * s, 15},     {23, 3}};
  const Ring b = {{23, 29 * s}, {23, 23}, {23, -1e17}, {17 * s, 23}};
  const KvTestDeadline deadline("uniting rings of near corners", std::chrono::seconds(2));
  ClipContext ctx;
  PolyClip clip(nullptr, ExClip::kReverseOutput | ExClip::kKeepCollinear);
  ClipChainList list;
  addRing(ctx, list, a);
  addRing(ctx, list, b);
  ASSERT_TRUE(clip.simplifyChains(list, ExClip::kFillEvenOdd));
  std::mt19937 rng(78);
  expectWindingAgrees({a, b}, {}, ExClip::kOpUnion, list, rng);
  list.clear();
}

}  // namespace exclippolycliptest
namespace exclippolycliptest {

// An outline whose horizontal runs lie within the tolerance of one another, far corners among
// them, as the fuzz target found it: a join of two points of one ring left them in one ring,
// two polygons then named it, and a later join cut points out of it, so the walk round it never
// ended. Uniting it into simple rings must end and agree with the outline's winding numbers.
TEST(PolyClip, AJoinThatLeavesOneRingKeepsOnePolygon) {
  const double s = 1e-11, far = -1e17;
  const Ring a = {{23, -6},      {-2, -4},     {23, 9 * s}, {3 * s, far},   {7 * s, 23},
                  {31 * s, far}, {6 * s, 23},  {-4, 23},    {9 * s, 3 * s}, {far, 7 * s},
                  {23, 31 * s},  {far, 6 * s}, {23, 9 * s}, {3 * s, far},   {7 * s, 3 * s},
                  {far, 7 * s},  {23, -4},     {16, 0},     {18 * s, -6},   {-6, 0},
                  {0, 0},        {0, 0},       {0, 0},      {0, 0},         {0, 0},
                  {0, 0},        {0, 0},       {0, 0},      {0, 0},         {0, 0},
                  {0, 0}};
  const KvTestDeadline deadline("uniting an outline of near horizontal runs",
                                std::chrono::seconds(2));
  ClipContext ctx;
  PolyClip clip(&ctx, ExClip::kSimpleRings);
  ClipChainList in, out;
  addRing(ctx, in, a);
  EXPECT_TRUE(clip.loadChain(*in.first, ExClip::kRoleSubject, true));
  ASSERT_TRUE(clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
  std::mt19937 rng(79);
  expectWindingAgrees({a}, {}, ExClip::kOpUnion, out, rng);
  out.clear();
  in.clear();
}

// A ring that passes twice through one vertex comes out as two rings when simple rings are
// asked for.
TEST(PolyClip, SimpleRingsSplitARingAtAVertexItPassesTwice) {
  Boolean run(ExClip::kSimpleRings | ExClip::kKeepCollinear);
  addRing(run.ctx, run.subjects, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}});
  ASSERT_TRUE(run(ExClip::kOpUnion));
  ASSERT_EQ(run.out.size(), 2);
  for (ClipChain* c = run.out.first; c; c = c->next) {
    EXPECT_DOUBLE_EQ(chainArea(*c), 1.0);
    EXPECT_EQ(c->vertexCount(), 4);
  }
}

// The result's vertices are the input's points: their heights and the vertex data and crossing
// records they carry come through, where the clip did not make them.
TEST(PolyClip, ResultChainsKeepTheHeightsAndRecordsOfTheirPoints) {
  Boolean run;
  ClipChain* subject = addRing(run.ctx, run.subjects, square(1, 1, 3, 3));
  std::vector<const ExClip::ClipVertexData*> data;
  std::vector<const ExClip::ClipCrossing*> crossings;
  for (ExClip::ClipVertex* v = subject->first; v; v = v->next) {
    v->z = 5.0 + v->x;
    ExClip::assignRef(v->data, run.ctx.vertexDataPool().acquire());
    ExClip::assignRef(v->crossing, run.ctx.crossingPool().acquire());
    data.push_back(v->data);
    crossings.push_back(v->crossing);
  }
  addRing(run.ctx, run.clips, square(0, 0, 4, 4));
  ASSERT_TRUE(run(ExClip::kOpIntersection));
  ASSERT_EQ(run.out.size(), 1);
  EXPECT_EQ(run.out.first->vertexCount(), 4);
  for (const ExClip::ClipVertex* v = run.out.first->first; v; v = v->next) {
    EXPECT_DOUBLE_EQ(v->z, 5.0 + v->x);
    EXPECT_NE(std::find(data.begin(), data.end(), v->data), data.end());
    EXPECT_NE(std::find(crossings.begin(), crossings.end(), v->crossing), crossings.end());
  }
}

// The tops of beams (the sweep runs towards smaller y): several rings ending at one height,
// edges going on into a horizontal edge or into the next edge of their bound there, and rings
// that meet along edges that start at such a vertex. Each case is the union of its rings; the
// rings, their areas and vertex counts are worked out by hand.
TEST(PolyClipBeam, BeamTopsCloseMaximaAndCarryBoundsOnTheirNextEdge) {
  struct Case {
    const char* what;
    uint32_t options;
    std::vector<Ring> rings;
    std::vector<double> areas;  // of the result chains, in order
    std::vector<int32_t> vertices;
  };
  const Case cases[] = {
      {"three triangles ending at one height",
       ExClip::kKeepCollinear,
       {{{0, 3}, {2, 3}, {1, 0}}, {{10, 2}, {12, 2}, {11, 0}}, {{20, 1}, {22, 1}, {21, 0}}},
       {3, 2, 1},
       {3, 3, 3}},
      {"a ring whose bound turns flat at a beam top",
       ExClip::kKeepCollinear,
       {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}},
       {5},
       {6}},
      {"a ring with a vertex part way up a side",
       ExClip::kKeepCollinear,
       {{{0, 0}, {4, 0}, {5, 2}, {4, 4}, {0, 4}}},
       {18},
       {5}},
      {"two rings sharing a side that one of them breaks at a vertex",
       ExClip::kKeepCollinear,
       {{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 3}, {1, 3}}},
       {5},
       {7}},
      {"two rings whose sides turn onto one line at one vertex",
       0,
       {{{0, 0}, {1, 0}, {1, 1}, {0.5, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 2}, {1.5, 2}, {1, 1}}},
       {3.5},
       {7}},
      {"two diamonds touching at a vertex, kept as simple rings",
       ExClip::kSimpleRings,
       {{{0, 1}, {0.5, 0}, {1, 1}, {0.5, 2}}, {{1, 1}, {1.5, 0}, {2, 1}, {1.5, 2}}},
       {1, 1},
       {4, 4}},
      {"a ring round a hole that touches it at a vertex, kept as simple rings",
       ExClip::kSimpleRings,
       {{{0, 0}, {2, 0}, {1, 2}, {3, 2}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}},
       {-2, 16},
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClipContext ctx;
    PolyClip clip(&ctx, c.options);
    ClipChainList in, out;
    for (const Ring& r : c.rings)
      addRing(ctx, in, r);
    ASSERT_TRUE(clip.loadChains(in, ExClip::kRoleSubject, true));
    ASSERT_TRUE(
        clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillNonZero, ExClip::kFillNonZero));
    std::vector<double> areas;
    std::vector<int32_t> vertices;
    for (const ClipChain* r = out.first; r; r = r->next) {
      areas.push_back(chainArea(*r));
      vertices.push_back(r->vertexCount());
    }
    EXPECT_EQ(areas, c.areas);
    EXPECT_EQ(vertices, c.vertices);
    in.clear();
    out.clear();
  }
}

}  // namespace exclippolycliptest

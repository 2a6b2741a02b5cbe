// A hatch's pattern evaluated into pieces and fills, drawn with a marker per piece, exploded
// into lines and 2D solids, and coloured as a gradient.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvDbRegAppTable.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSolid.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvGeTolerance.h"
#include "KvGiClipBoundary.h"
#include "KvGiContext.h"
#include "KvGiPathNode.h"

namespace kvdbhatchevaluationtest {

namespace {

using HatchEvaluation = KvDbEntitiesTest;
constexpr int32_t kPolyline = KvDbHatchLoop::kPolyline;
constexpr int32_t kExternal = KvDbHatchLoop::kExternal;

KvArray<KvGePoint2d> square(double x, double y, double side) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.pushBack(p);
  return points;
}

// Horizontal continuous lines through every whole y.
KvSmartPtr<KvDbHatch> patternHatch(double x, double y, double side) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->appendPolylineLoop(kPolyline | kExternal, square(x, y, side), {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0.0, 1.0);
  impl->patternLines_.pushBack(line);
  return h;
}

KvSmartPtr<KvDbHatch> solidHatch(double side) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, side), {});
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  return h;
}

struct Piece {
  KvGePoint2d start, end;
};

std::vector<Piece> pieces(const KvDbHatch& h) {
  std::vector<Piece> out;
  for (int32_t i = 0; i < h.numHatchLines(); ++i) {
    Piece p;
    h.fetchHatchLine(i, p.start, p.end);
    out.push_back(p);
  }
  return out;
}

double shellArea(const KvRecordedPrimitive& shell) {
  double sum = 0.0;
  for (size_t i = 0; i + 3 < shell.faces.size(); i += 4) {
    const KvGePoint3d& a = shell.points[size_t(shell.faces[i + 1])];
    const KvGePoint3d& b = shell.points[size_t(shell.faces[i + 2])];
    const KvGePoint3d& c = shell.points[size_t(shell.faces[i + 3])];
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  return sum;
}

// A world drawing over the test's database, for the header variables the drawing reads.
class Context : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  KvDbDatabase* drawing = nullptr;
};

class ContextWorldDraw : public KvRecordingWorldDraw {
 public:
  ContextWorldDraw(int32_t kind, KvGiContext* context) : KvRecordingWorldDraw(kind), context_(context) {}
  KvGiContext* drawContext() const override { return context_; }

 private:
  KvGiContext* context_;
};

// A world geometry whose clip keeps only x below a limit: a pushed boundary wholly beyond it
// clips everything away, which the clip-box test reads from the traits.
class ClippingGeometry : public KvRecordingWorldGeometry {
 public:
  ClippingGeometry(KvRecordingGeometry& g, KvRecordingTraits& t, double limit)
      : KvRecordingWorldGeometry(g), traits_(t), limit_(limit) {}
  void pushClipRegion(KvGiClipBoundary* boundary) override {
    ++pushed;
    KvGePoint2d least = boundary->points[0];
    const KvGeMatrix3d toWorld = boundary->clipSpaceTransform.inverted();
    const KvGePoint3d corner = toWorld * KvGePoint3d(least.x, least.y, 0.0);
    if (corner.x > limit_ && (traits_.getDrawFlags() & 0x40000))
      traits_.assignDrawFlags(traits_.getDrawFlags() | 0x80000);
  }
  void popClipRegion() override {
    ++popped;
    traits_.assignDrawFlags(traits_.getDrawFlags() & ~0xC0000u);
  }
  int32_t pushed = 0, popped = 0;

 private:
  KvRecordingTraits& traits_;
  double limit_;
};

class ClippingDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit ClippingDraw(double limit) : KvRecordingDrawOf(0), clip(geometry_, traits_, limit) {
    traits_.assignDrawFlags(0x20000);
  }
  KvGiWorldGeometry& worldGeometry() const override { return clip; }
  KvGiGeometry& anyGeometry() const override { return clip; }
  mutable ClippingGeometry clip;
};

TEST_F(HatchEvaluation, AHatchClippedAwayDrawsNothing) {
  const struct {
    double limit;
    bool drawn;
  } cases[] = {{20.0, true}, {-5.0, false}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 4.0);
    ClippingDraw draw(c.limit);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    EXPECT_EQ(draw.clip.pushed, 1);
    EXPECT_EQ(draw.clip.popped, 1);
    EXPECT_EQ(draw.primitives().size(), c.drawn ? 4u : 0u) << c.limit;
  }
}

// A hatch whose pattern gives no piece still tells a world drawing where it lies.
TEST_F(HatchEvaluation, APatternWithoutPiecesDeclaresTheBoundaryExtents) {
  const KvSmartPtr<KvDbHatch> h = patternHatch(0.25, 0.25, 0.5);  // between two lines
  h->putElevation(3.0);
  KvRecordingWorldDraw draw(0);
  ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  const KvRecordedPrimitive& e = draw.primitives()[0];
  EXPECT_EQ(e.kind, "extents");
  // In the hatch plane, which the drawing pushed as its model transform.
  EXPECT_NEAR(e.points[0].x, 0.25, 1e-12);
  EXPECT_NEAR(e.points[1].y, 0.75, 1e-12);
  EXPECT_EQ(h->numHatchLines(), 0);
}

// A hatch beyond the host's boundary limits draws neither fill nor pieces, and still tells a
// world drawing where it lies: from the first loop's corner to the last loop's.
TEST_F(HatchEvaluation, AHatchBeyondTheBoundaryLimitsDrawsOnlyItsExtents) {
  host.setHatchBoundaryLimit(10);
  for (const bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid fill" : "pattern");
    const KvSmartPtr<KvDbHatch> h = solid ? solidHatch(10.0) : patternHatch(0.0, 0.0, 10.0);
    // Six loops: more than half the limit.
    for (int32_t i = 1; i < 6; ++i)
      h->appendPolylineLoop(kPolyline, square(20.0 * i, 0.0, 10.0), {});
    add(h.get());
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& e = draw.primitives()[0];
    ASSERT_EQ(e.kind, "extents");
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_NEAR(e.points[0].x, 0.0, 1e-12);
    EXPECT_NEAR(e.points[0].y, 0.0, 1e-12);
    EXPECT_NEAR(e.points[1].x, 110.0, 1e-12);
    EXPECT_NEAR(e.points[1].y, 10.0, 1e-12);
  }
  host.setHatchBoundaryLimit(100000);
}

// A drawable path of the nodes given, the first the innermost.
class PathNode : public KvGiPathNode {
 public:
  PathNode(const KvGiDrawable* drawable, const PathNode* parent) : drawable_(drawable), parent_(parent) {}
  const KvGiPathNode* parent() const override { return parent_; }
  KvGiObjectId persistentDrawableId() const override { return nullptr; }
  const KvGiDrawable* transientDrawable() const override { return drawable_; }
  intptr_t selectionMarker() const override { return 0; }

 private:
  const KvGiDrawable* drawable_;
  const PathNode* parent_;
};

class PathWorldDraw : public KvRecordingWorldDraw {
 public:
  explicit PathWorldDraw(const KvGiPathNode* path) : KvRecordingWorldDraw(0), path_(path) {}
  const KvGiPathNode* currentPath() const override { return path_; }

 private:
  const KvGiPathNode* path_;
};

// A hatch with nothing to draw declares its extents drawn directly or inside one block
// reference; deeper, or while another drawable is drawn, it declares nothing.
TEST_F(HatchEvaluation, OnlyAHatchAtMostOneBlockDeepDeclaresItsExtents) {
  host.setHatchBoundaryLimit(10);
  const KvSmartPtr<KvDbHatch> h = patternHatch(0.0, 0.0, 10.0);
  for (int32_t i = 1; i < 6; ++i) h->appendPolylineLoop(kPolyline, square(20.0 * i, 0.0, 10.0), {});
  add(h.get());
  const KvSmartPtr<KvDbLine> other = KvDbLine::createInstance();
  const PathNode outer(other.get(), nullptr), middle(other.get(), &outer);
  const PathNode direct(h.get(), nullptr), inOne(h.get(), &outer), inTwo(h.get(), &middle);
  const PathNode notTheHatch(other.get(), nullptr);
  const struct {
    const char* what;
    const KvGiPathNode* path;
    bool declared;
  } cases[] = {
      {"drawn directly", &direct, true},
      {"inside one block reference", &inOne, true},
      {"inside two", &inTwo, false},
      {"while another drawable is drawn", &notTheHatch, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PathWorldDraw draw(c.path);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    ASSERT_EQ(draw.primitives().size(), c.declared ? 1u : 0u);
    if (c.declared) EXPECT_EQ(draw.primitives()[0].kind, "extents");
  }
  host.setHatchBoundaryLimit(100000);
}

// The declared extents reach the true extremes of the boundary's arcs, not only those of
// their samples: an arc over the top, as an edge and as a polyline bulge, between two pattern
// lines (so that only the extents are drawn).
TEST_F(HatchEvaluation, DeclaredExtentsReachTheTopOfEveryArc) {
  constexpr double kPi = std::numbers::pi;
  const double r = 0.4, from = 10.0 * kPi / 180.0, to = 170.0 * kPi / 180.0;
  const KvGePoint2d c(0.5, 0.5);
  const KvGePoint2d a = c + KvGeVector2d(std::cos(from), std::sin(from)) * r;
  const KvGePoint2d b = c + KvGeVector2d(std::cos(to), std::sin(to)) * r;
  const struct {
    const char* what;
    bool polyline;
    double minX, maxX, maxY;
  } cases[] = {
      {"arc edge", false, b.x, a.x, c.y + r},
      {"polyline bulge", true, 0.2, 0.8, 0.6 + std::tan((kPi - 2.0 * from) / 4.0) * 0.3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const KvSmartPtr<KvDbHatch> h = patternHatch(0, 0, 1);
    KvDbHatchImpl::of(h.get())->loops_.clear();
    if (k.polyline) {
      KvArray<KvGePoint2d> points;
      points.pushBack(KvGePoint2d(0.8, 0.6));
      points.pushBack(KvGePoint2d(0.2, 0.6));
      KvArray<double> bulges;
      bulges.pushBack(std::tan((kPi - 2.0 * from) / 4.0));  // 160 degrees over the chord
      bulges.pushBack(0.0);
      h->appendPolylineLoop(kPolyline | kExternal, points, bulges);
    } else {
      h->appendEdgeLoop(kExternal, {KvDbHatchEdge::arc(c, r, from, to, true), KvDbHatchEdge::line(b, a)});
    }
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& e = draw.primitives()[0];
    ASSERT_EQ(e.kind, "extents");
    EXPECT_NEAR(e.points[0].x, k.minX, 1e-12);
    EXPECT_NEAR(e.points[1].x, k.maxX, 1e-12);
    EXPECT_NEAR(e.points[1].y, k.maxY, 1e-12);
  }
}

TEST_F(HatchEvaluation, PatternPiecesLieInsideTheBoundary) {
  const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 10.0);
  EXPECT_EQ(h->evaluate(true), eOk);
  // In the order of the family's sweep; compared lowest first.
  std::vector<Piece> got = pieces(*h);
  std::sort(got.begin(), got.end(), [](const Piece& a, const Piece& b) { return a.start.y < b.start.y; });
  ASSERT_EQ(got.size(), 10u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].start.y, double(i + 1), 1e-9);
    EXPECT_NEAR(std::fmin(got[i].start.x, got[i].end.x), 0.5, 1e-9);
    EXPECT_NEAR(std::fmax(got[i].start.x, got[i].end.x), 10.5, 1e-9);
  }
  // No loops: nothing to evaluate; a solid fill has no pieces and never evaluates.
  const KvSmartPtr<KvDbHatch> empty = KvDbHatch::createInstance();
  EXPECT_EQ(empty->evaluate(true), eOk);
  EXPECT_EQ(empty->numHatchLines(), 0);
  const KvSmartPtr<KvDbHatch> solid = solidHatch(4.0);
  EXPECT_EQ(solid->numHatchLines(), 0);
  EXPECT_FALSE(KvDbHatchImpl::of(solid.get())->evaluationCache_.cacheValid);
}

// ANSI31 over a square with an island and a text box: the pieces are exactly the inside parts
// of every family line, clipped here line by line (even-odd over the outer loop and the island,
// the text box cut out).
TEST_F(HatchEvaluation, Ansi31WithAnIslandAndATextBoxMatchesTheClip) {
  constexpr int32_t kTextbox = KvDbHatchLoop::kTextbox;
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  struct Sq {
    double x, y, side;
    int32_t flags;
  } loops[] = {{0, 0, 10, kExternal}, {2, 2, 3, 0}, {6.3, 6.1, 2.5, kTextbox}};
  for (const Sq& l : loops) h->appendPolylineLoop(kPolyline | l.flags, square(l.x, l.y, l.side), {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  KvHatchPatternLine ansi31;
  ansi31.angle = std::numbers::pi / 4.0;
  ansi31.offset = KvGeVector2d(-0.0883883476483184, 0.0883883476483184);
  impl->patternLines_.pushBack(ansi31);
  ASSERT_EQ(h->evaluate(true), eOk);

  const KvGeVector2d dir(std::cos(ansi31.angle), std::sin(ansi31.angle)), normal(-dir.y, dir.x);
  const double spacing = ansi31.offset.dotProduct(normal);
  // The crossings of line j with one square, as parameters along the line.
  const auto crossings = [&](const Sq& q, const KvGePoint2d& origin, std::vector<double>& ts) {
    const KvGePoint2d c[4] = {{q.x, q.y}, {q.x + q.side, q.y}, {q.x + q.side, q.y + q.side}, {q.x, q.y + q.side}};
    for (int32_t k = 0; k < 4; ++k) {
      const double da = (c[k] - origin).dotProduct(normal), db = (c[(k + 1) % 4] - origin).dotProduct(normal);
      if ((da > 0.0) == (db > 0.0)) continue;
      ts.push_back((c[k] + (c[(k + 1) % 4] - c[k]) * (da / (da - db)) - origin).dotProduct(dir));
    }
  };
  std::vector<std::array<double, 3>> expected;  // j, t0, t1
  for (int32_t j = -200; j <= 200; ++j) {
    const KvGePoint2d origin = KvGePoint2d(0, 0) + ansi31.offset * double(j);
    std::vector<double> ts, box;
    crossings(loops[0], origin, ts);
    crossings(loops[1], origin, ts);
    crossings(loops[2], origin, box);
    std::sort(ts.begin(), ts.end());
    std::sort(box.begin(), box.end());
    for (size_t k = 0; k + 1 < ts.size(); k += 2) {
      double a = ts[k], b = ts[k + 1];
      if (box.size() == 2 && box[0] < b && box[1] > a) {
        if (box[0] - a > 1e-3) expected.push_back({double(j), a, box[0]});
        a = box[1];
      }
      if (b - a > 1e-3) expected.push_back({double(j), a, b});
    }
  }
  std::vector<std::array<double, 3>> got;
  for (const Piece& p : pieces(*h)) {
    const double j = p.start.asVector().dotProduct(normal) / spacing;
    EXPECT_NEAR(j, std::round(j), 1e-9);
    const KvGePoint2d origin = KvGePoint2d(0, 0) + ansi31.offset * std::round(j);
    const double a = (p.start - origin).dotProduct(dir), b = (p.end - origin).dotProduct(dir);
    if (std::fabs(b - a) > 1e-3) got.push_back({std::round(j), std::min(a, b), std::max(a, b)});
  }
  std::sort(got.begin(), got.end());
  EXPECT_GT(expected.size(), 120u);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k)
    for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(got[k][size_t(c)], expected[k][size_t(c)], 1e-9) << k;
}

TEST_F(HatchEvaluation, FarFromTheOriginThePiecesAreTheSameShifted) {
  const KvSmartPtr<KvDbHatch> near = patternHatch(0.25, 0.5, 7.0);
  const KvSmartPtr<KvDbHatch> far = patternHatch(1e6 + 0.25, 1e6 + 0.5, 7.0);
  const std::vector<Piece> a = pieces(*near), b = pieces(*far);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(b[i].start.x - 1e6, a[i].start.x, 1e-8);
    EXPECT_NEAR(b[i].start.y - 1e6, a[i].start.y, 1e-8);
    EXPECT_NEAR(b[i].end.x - 1e6, a[i].end.x, 1e-8);
    EXPECT_NEAR(b[i].end.y - 1e6, a[i].end.y, 1e-8);
  }
}

// Pieces clipped shorter than the deviation of the drawing go, dots stay. Horizontal lines at
// y = 0.05 + 0.1 k cross the triangle below x + y = 10 in pieces of length 9.95 - 0.1 k.
TEST_F(HatchEvaluation, ADeviationDropsShortClippedPiecesAndKeepsDots) {
  const auto evaluated = [](std::initializer_list<double> dashes, double deviation) {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    KvArray<KvGePoint2d> triangle;
    for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(0, 10)})
      triangle.pushBack(p);
    h->appendPolylineLoop(kPolyline | kExternal, triangle, {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->patternLines_.clear();
    KvHatchPatternLine line;
    line.basePoint = KvGePoint2d(0.0, 0.05);
    line.offset = KvGeVector2d(0.0, 0.1);
    for (double d : dashes) line.dashes.pushBack(d);
    impl->patternLines_.pushBack(line);
    impl->evaluationCache_.cacheDeviation = deviation;
    EXPECT_EQ(impl->evaluateHatch(h.get(), 100000, nullptr, 0.0, false), eOk);
    std::vector<double> lengths;
    const KvDbHatchEvaluationCache& cache = impl->evaluationCache_;
    for (int32_t i = 0; i < cache.hatchLineStarts.length(); ++i)
      lengths.push_back(cache.hatchLineStarts[i].distanceTo(cache.hatchLineEnds[i]));
    return lengths;
  };
  const struct {
    double deviation;
    size_t pieces;
    double shortest;  // every piece is longer
  } continuous[] = {{0.0, 100, 0.0}, {0.5, 95, 0.5}, {0.3, 97, 0.3}};
  for (const auto& c : continuous) {
    SCOPED_TRACE(c.deviation);
    const std::vector<double> lengths = evaluated({}, c.deviation);
    EXPECT_EQ(lengths.size(), c.pieces);
    for (double l : lengths) EXPECT_GT(l, c.shortest);
  }
  // Dots every half unit: none of them goes, whatever the deviation.
  const std::vector<double> dots = evaluated({0.0, -0.5}, 0.0);
  ASSERT_GT(dots.size(), 100u);
  for (double l : dots) EXPECT_NEAR(l, 0.0, 1e-12);
  EXPECT_EQ(evaluated({0.0, -0.5}, 0.5).size(), dots.size());
}

TEST_F(HatchEvaluation, BoundaryLimitsRefuseBeforeAnyWork) {
  const struct {
    int32_t loops;
    KvResult result;
  } cases[] = {
      {50001, eHatchTooDense},  // more loops than half the boundary limit
      {50000, eHatchTooDense},  // passes the loop count; its 200,000 segments do not
      {1000, eOk},
  };
  for (const auto& c : cases) {
    // The first square holds the line y = 1 inside; the others only touch the lines y = 0, 1.
    const KvSmartPtr<KvDbHatch> h = patternHatch(0, 0.5, 1);
    for (int32_t i = 1; i < c.loops; ++i)
      h->appendPolylineLoop(kPolyline, square(2.0 * i, 0.0, 1.0), {});
    add(h.get());
    EXPECT_EQ(h->evaluate(true), c.result) << c.loops;
    const KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    EXPECT_FALSE(cache.fillShell);
    EXPECT_EQ(cache.hatchLineStarts.isEmpty(), c.result != eOk);
  }
}

// The limits come from the host's settings: MAXHATCHDENSITY for the lines, HPMAXCONTOURPOINTS
// for the boundary (0: none), each changed through the host's hatch setters.
TEST_F(HatchEvaluation, TheHostsSettingsLimitTheEvaluation) {
  const struct {
    const char* what;
    uint32_t boundaryLimit;
    uint32_t elementLimit;
    int32_t loops;
    KvResult result;
    bool pieces;
    bool filled;
  } cases[] = {
      {"more loops than half the boundary limit", 10, 100000, 6, eHatchTooDense, false, false},
      {"more segments than the boundary limit", 10, 100000, 5, eHatchTooDense, false, false},
      {"no boundary limit", 0, 100000, 6, eOk, true, false},
      {"more lines than the element limit", 100000, 5, 2, eHatchTooDense, false, true},
      {"within both", 100000, 100000, 2, eOk, true, false},
      // One loop of ten lines across: its continuous lines give as many pieces, well below ten
      // times the limit, and the line estimate alone decides.
      {"one loop, more lines than the element limit", 100000, 5, 1, eHatchTooDense, false, true},
      {"one loop, as many lines as the element limit", 100000, 10, 1, eOk, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.setHatchBoundaryLimit(c.boundaryLimit);
    host.setHatchElementLimit(c.elementLimit);
    EXPECT_EQ(host.fetchHPMAXCONTOURPOINTS(), int32_t(c.boundaryLimit));
    EXPECT_EQ(host.fetchMAXHATCHDENSITY(), int32_t(c.elementLimit));
    const KvDbHatchLimits limits = kvdbHatchLimits(database.get());
    EXPECT_EQ(limits.boundaryLimit, c.boundaryLimit);
    EXPECT_EQ(limits.elementLimit, c.elementLimit);
    const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 10);
    for (int32_t i = 1; i < c.loops; ++i)
      h->appendPolylineLoop(kPolyline, square(20.0 * i + 0.5, 0.5, 10.0), {});
    add(h.get());
    EXPECT_EQ(h->evaluate(true), c.result);
    const KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    EXPECT_EQ(!cache.hatchLineStarts.isEmpty(), c.pieces);
    EXPECT_EQ(cache.fillShell != nullptr, c.filled);
  }
  // Settings out of their range: a negative one reads as 0, a limit past it is stored as the
  // largest value.
  host.assignHPCUTPOINTSLIMIT(-4);
  EXPECT_EQ(host.hatchFillPointLimit(), 0u);
  host.setHatchFillPointLimit(0xFFFFFFFFu);
  EXPECT_EQ(host.fetchHPCUTPOINTSLIMIT(), INT32_MAX);
  host.setHatchBoundaryLimit(100000);
  host.setHatchElementLimit(100000);
  host.setHatchFillPointLimit(7500);
}

// A hatch in a drawing gives up a family whose dashes would be many times its line limit before
// laying any; one outside a drawing lays them up to ten times the limit. Two loops of ten lines
// each are within the limit of 25 lines, while the family's estimate of 150 dash pieces is not.
TEST_F(HatchEvaluation, AResidentHatchGivesUpADenseDashedFamilyBeforeLayingIt) {
  for (const bool resident : {false, true}) {
    SCOPED_TRACE(resident);
    const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 10);
    h->appendPolylineLoop(kPolyline, square(20.5, 0.5, 10.0), {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    KvHatchPatternLine dashed = impl->patternLines_[0];
    dashed.dashes.pushBack(0.5);
    dashed.dashes.pushBack(-0.5);
    impl->patternLines_.clear();
    impl->patternLines_.pushBack(dashed);
    if (resident) add(h.get());
    EXPECT_EQ(impl->evaluateHatch(h.get(), 25, nullptr, 0.0, false), resident ? eHatchTooDense : eOk);
    const KvDbHatchEvaluationCache& cache = impl->evaluationCache_;
    EXPECT_EQ(cache.shellRequested, resident);
    EXPECT_EQ(cache.hatchLineStarts.length(), resident ? 0 : 200);
    EXPECT_EQ(cache.fillShell != nullptr, resident);
  }
}

// Pattern and fill are laid with a tolerance scaled to the boundary: at least 1e-12 for small
// ones, a tenth of it beyond the default tolerance until a deviation is known.
TEST_F(HatchEvaluation, TheLayingToleranceFollowsTheBoundarysSize) {
  const struct {
    double width, height, deviation, point;
  } cases[] = {
      {0.25, 0.25, 0.0, 1e-12},  {3.0, 7.0, 0.0, 1e-11},    {300.0, 700.0, 0.0, 1e-10},
      {300.0, 700.0, 0.5, 1e-9}, {20.0, 30.0, 0.0, 5e-11},  {4e6, 6e6, 0.0, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width + c.height);
    const KvGeTolerance t = kvdbHatchSegmentsTolerance(c.width, c.height, c.deviation);
    EXPECT_NEAR(t.equalPoint, c.point, c.point * 1e-9);
    EXPECT_DOUBLE_EQ(t.equalVector, 1e-12 / 3.0);
  }
}

// At no deviation polyline arcs are sampled 64 points a turn each; with the host's fixed sampling
// every arc of the loop is sampled as finely as its smallest one is: the chords of a large arc
// then stray no farther from it than those of the small ones.
TEST_F(HatchEvaluation, FixedSamplingGivesEveryArcTheDeviationOfTheSmallest) {
  // A loop of two half circles of radius 1 at the ends and one of radius 10 below.
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(20, 0), KvGePoint2d(20, 2),
                               KvGePoint2d(0, 2)})
    points.pushBack(p);
  KvArray<double> bulges;
  for (double b : {1.0, 1.0, 0.0, 1.0}) bulges.pushBack(b);
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(kPolyline | kExternal, points, bulges);
  add(h.get());
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  const double smallArcDeviation = 1.0 - std::cos(std::numbers::pi / 64.0);
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    host.setHatchFixedArcSampling(fixed);
    const KvDbHatchLimits limits = kvdbHatchLimits(database.get());
    EXPECT_EQ(limits.fixedArcSampling, fixed);
    KvGeHatchBoundary b;
    impl->tessellateLoops(impl->loops_, false, false, limits, b);
    double largest = 0.0;
    size_t onLargeArc = 0;
    for (const KvGeHatchSegment& s : b.segments) {
      const KvGePoint2d centre(10, 0);
      if (std::fabs(centre.distanceTo(s.start) - 10.0) > 1e-9 ||
          std::fabs(centre.distanceTo(s.end) - 10.0) > 1e-9 || s.start.y > 1e-9 || s.end.y > 1e-9)
        continue;
      ++onLargeArc;
      const KvGePoint2d mid((s.start.x + s.end.x) / 2.0, (s.start.y + s.end.y) / 2.0);
      largest = std::max(largest, 10.0 - centre.distanceTo(mid));
    }
    ASSERT_GT(onLargeArc, 0u);
    // Whole chords per arc leave each a little coarser than its aim.
    if (fixed) {
      EXPECT_LE(largest, smallArcDeviation * 1.1);
    } else {
      EXPECT_GT(largest, smallArcDeviation * 5.0);
    }
  }
  host.setHatchFixedArcSampling(false);
}

TEST_F(HatchEvaluation, ANamedPatternWithoutDefinitionIsFilled) {
  const KvSmartPtr<KvDbHatch> h = patternHatch(0, 0, 10);
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  impl->patternName_ = KvString(u"NOSUCHPATTERN");
  EXPECT_EQ(h->evaluate(true), eHatchTooDense);
  EXPECT_EQ(h->numHatchLines(), 0);
  ASSERT_TRUE(impl->evaluationCache_.fillShell);
  EXPECT_FALSE(impl->evaluationCache_.fillShell->faces.isEmpty());
}

// Edges read from files meet within rounding: a small solid loop whose last edge ends a hair
// off its start is filled, not dropped. A loop truly open is still left out.
TEST_F(HatchEvaluation, ASmallLoopClosedButForRoundingIsFilled) {
  const struct {
    double gap;
    double area;
  } cases[] = {{1e-9, 6.0}, {0.0, 6.0}, {0.5, 0.0}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    const KvGePoint2d a(2e6, 1.5e6), b(2e6 + 4, 1.5e6), d(2e6, 1.5e6 + 3);
    h->appendEdgeLoop(kExternal, {KvDbHatchEdge::line(a, b), KvDbHatchEdge::line(b, d),
                                  KvDbHatchEdge::line(d, KvGePoint2d(a.x, a.y + c.gap))});
    KvDbHatchImpl::of(h.get())->isSolidFill_ = true;
    EXPECT_EQ(h->evaluate(true), eOk);
    const auto& shell = KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
    double area = 0.0;
    if (shell)
      for (int32_t i = 0; i + 3 < shell->faces.length(); i += 4) {
        const KvGePoint3d& p = shell->vertices[shell->faces[i + 1]];
        const KvGePoint3d& q = shell->vertices[shell->faces[i + 2]];
        const KvGePoint3d& r = shell->vertices[shell->faces[i + 3]];
        area += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2.0;
      }
    EXPECT_NEAR(area, c.area, 1e-6) << c.gap;
  }
}

TEST_F(HatchEvaluation, ArcsAreSampledSixtyFourPointsATurn) {
  const struct {
    double sweep;
    size_t segments;
  } cases[] = {{2.0 * std::numbers::pi, 63}, {std::numbers::pi, 31}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    std::vector<KvDbHatchEdge> edges = {
        KvDbHatchEdge::arc(KvGePoint2d(0, 0), 5.0, 0.0, c.sweep, true)};
    if (c.sweep < 6.0) edges.push_back(KvDbHatchEdge::line(KvGePoint2d(-5, 0), KvGePoint2d(5, 0)));
    h->appendEdgeLoop(kExternal, edges);
    KvGeHatchBoundary b;
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->tessellateLoops(impl->loops_, false, false, KvDbHatchLimits(), b);
    // Zero-length segments where the edges meet stay in the list; they bound nothing.
    size_t real = 0;
    for (const KvGeHatchSegment& s : b.segments) real += s.start.distanceTo(s.end) > 1e-12 ? 1 : 0;
    EXPECT_EQ(real, c.segments + (c.sweep < 6.0 ? 1 : 0));
    for (const KvGeHatchSegment& s : b.segments)
      if (s.start.y > 1e-9 || s.end.y > 1e-9) {
        EXPECT_NEAR(KvGePoint2d(0, 0).distanceTo(s.start), 5.0, 1e-9);
      }
  }
}

// A spline edge drawn at a deviation is sampled until its chords stay within it, however few
// control points it has: the parabola y = 2x - x²/5 from a three-point spline.
TEST_F(HatchEvaluation, SplineEdgesAreSampledWithinTheDeviation) {
  KvDbHatchEdge spline;
  spline.kind = KvDbHatchEdge::kSpline;
  spline.degree = 2;
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline.knots.pushBack(k);
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(5, 10), KvGePoint2d(10, 0)})
    spline.controlPoints.pushBack(p);
  for (const double deviation : {1e-2, 1e-3}) {
    SCOPED_TRACE(deviation);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->appendEdgeLoop(kExternal, {spline, KvDbHatchEdge::line(KvGePoint2d(10, 0), KvGePoint2d(0, 0))});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->evaluationCache_.cacheDeviation = deviation;
    KvGeHatchBoundary b;
    impl->tessellateLoops(impl->loops_, false, false, KvDbHatchLimits(), b);
    double largest = 0.0;
    size_t chords = 0;
    for (const KvGeHatchSegment& s : b.segments) {
      if (s.start.y < 1e-9 && s.end.y < 1e-9) continue;
      ++chords;
      const double x = (s.start.x + s.end.x) / 2.0, y = (s.start.y + s.end.y) / 2.0;
      // Below the curve by at most the vertical distance, which is no more than sqrt(5) times
      // the distance across it where the slope is at most 2.
      largest = std::max(largest, (2.0 * x - x * x / 5.0 - y) / std::sqrt(5.0));
    }
    EXPECT_GT(chords, 1u);
    EXPECT_LE(largest, deviation);
  }
}

// A step far below the drawing's precision is merged away in a polyline loop, whose points are
// mostly samples of its arcs; an edge loop keeps every edge it was given.
TEST_F(HatchEvaluation, OnlyPolylineLoopsMergePointsCloseTogether) {
  const std::vector<KvGePoint2d> corners = {{0, 0}, {10, 0}, {10, 5e-11}, {10, 4e-10}, {10, 10}, {0, 10}};
  for (const bool polyline : {true, false}) {
    SCOPED_TRACE(polyline);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    if (polyline) {
      KvArray<KvGePoint2d> points;
      for (const KvGePoint2d& p : corners) points.pushBack(p);
      h->appendPolylineLoop(kPolyline | kExternal, points, {});
    } else {
      std::vector<KvDbHatchEdge> edges;
      for (size_t i = 0; i < corners.size(); ++i)
        edges.push_back(KvDbHatchEdge::line(corners[i], corners[(i + 1) % corners.size()]));
      h->appendEdgeLoop(kExternal, edges);
    }
    KvGeHatchBoundary b;
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->tessellateLoops(impl->loops_, false, false, KvDbHatchLimits(), b);
    bool stepKept = false;
    for (const KvGeHatchSegment& s : b.segments)
      stepKept = stepKept || (s.start == KvGePoint2d(10, 0) && s.end == KvGePoint2d(10, 5e-11));
    EXPECT_EQ(stepKept, !polyline);
  }
}

// A line edge is a segment of its own: a fill's coarse merge of a boundary of many points
// keeps short lines, and the unlimited sampling of the area keeps a zero-length line where it
// lies, joined to the edge before it across the gap.
TEST_F(HatchEvaluation, LineEdgesKeepTheirOwnSegments) {
  const auto line = [](double x0, double y0, double x1, double y1) {
    return KvDbHatchEdge::line(KvGePoint2d(x0, y0), KvGePoint2d(x1, y1));
  };
  const struct {
    const char* what;
    std::vector<KvDbHatchEdge> edges;
    bool ignoreLimits;
    KvGePoint2d from, to;
  } cases[] = {
      {"short lines under the coarse merge",
       {line(0, 0, 100, 0), line(100, 0, 100, 50), line(100, 50, 100, 50.01),
        line(100, 50.01, 100, 50.02), line(100, 50.02, 100, 100), line(100, 100, 0, 100),
        line(0, 100, 0, 0)},
       false, KvGePoint2d(100, 50), KvGePoint2d(100, 50.01)},
      {"a zero-length line beyond a gap, unlimited",
       {line(0, 0, 10, 0), line(10, 0.5, 10, 0.5), line(10, 0.5, 10, 10), line(10, 10, 0, 10),
        line(0, 10, 0, 0)},
       true, KvGePoint2d(10, 0), KvGePoint2d(10, 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sampled as a fill (the pattern's shell), the edges kept in the order given.
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->appendEdgeLoop(kExternal, c.edges);
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    KvDbHatchLimits limits;
    limits.fillPointLimit = 2;
    KvGeHatchBoundary b;
    impl->tessellateLoops(impl->loops_, true, c.ignoreLimits, limits, b);
    bool found = false;
    for (const KvGeHatchSegment& s : b.segments) found = found || (s.start == c.from && s.end == c.to);
    EXPECT_TRUE(found);
  }
}

TEST_F(HatchEvaluation, PiecesAreDrawnEachUnderItsMarker) {
  const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 4.0);
  h->putElevation(2.0);
  KvRecordingWorldDraw draw(0);
  ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
  const std::vector<Piece> expected = pieces(*h);
  ASSERT_EQ(expected.size(), 4u);
  std::vector<const KvRecordedPrimitive*> lines;
  for (const KvRecordedPrimitive& p : draw.primitives())
    if (p.kind == "polyline") lines.push_back(&p);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]->marker, intptr_t(i + 1));
    ASSERT_EQ(lines[i]->points.size(), 2u);
    EXPECT_NEAR(lines[i]->points[0].x, expected[i].start.x, 1e-9);
    EXPECT_NEAR(lines[i]->points[1].x, expected[i].end.x, 1e-9);
    EXPECT_NEAR(lines[i]->points[0].y, expected[i].start.y, 1e-9);
    // Drawn in the hatch plane.
    EXPECT_NEAR(lines[i]->points[0].z, 2.0, 1e-9);
  }
  // The parts: piece n is edge part n, a LINE of it in world coordinates.
  add(h.get());
  KvArray<KvDbFullSubentPath> paths;
  EXPECT_EQ(h->subentPathsAtMarker(2, 3, KvGePoint3d(), KvGeMatrix3d(), paths), eOk);
  ASSERT_EQ(paths.length(), 1);
  EXPECT_EQ(paths[0].subentId.index, 3);
  const KvSmartPtr<KvDbLine> line = KvDbLine::query(h->subentObject(paths[0]).get());
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->fetchStartPoint().x, expected[2].start.x, 1e-9);
  EXPECT_NEAR(line->fetchStartPoint().z, 2.0, 1e-9);
  const struct {
    int32_t type;
    intptr_t marker;
    KvResult result;
  } refused[] = {{1, 1, eWrongSubentityType}, {2, 0, eInvalidIndex}, {2, 5, eInvalidIndex}};
  for (const auto& r : refused) {
    KvArray<KvDbFullSubentPath> none;
    EXPECT_EQ(h->subentPathsAtMarker(r.type, r.marker, KvGePoint3d(), KvGeMatrix3d(), none), r.result);
    KvDbFullSubentPath path;
    path.subentId = {r.type, r.marker};
    EXPECT_FALSE(h->subentObject(path));
  }
  const KvSmartPtr<KvDbHatch> solid = solidHatch(2.0);
  KvArray<KvDbFullSubentPath> none;
  EXPECT_EQ(solid->subentPathsAtMarker(2, 1, KvGePoint3d(), KvGeMatrix3d(), none), eInvalidInput);
  EXPECT_EQ(solid->numHatchLines(), 0);

  // The marker of part n is n; the index is checked before the type.
  const struct {
    bool solid;
    int32_t type;
    intptr_t index;
    KvResult result;
  } markerCases[] = {{false, 2, 3, eOk},           {false, 2, 4, eOk},
                     {false, 2, 0, eInvalidIndex}, {false, 2, 5, eInvalidIndex},
                     {false, 1, 5, eInvalidIndex}, {false, 1, 2, eWrongSubentityType},
                     {true, 2, 1, eInvalidInput}};
  for (const auto& c : markerCases) {
    SCOPED_TRACE(c.index);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(h->id());
    path.subentId = {c.type, c.index};
    KvArray<intptr_t> markers;
    EXPECT_EQ((c.solid ? solid : h)->markersAtSubentPath(path, markers), c.result);
    ASSERT_EQ(markers.length(), c.result == eOk ? 1 : 0);
    if (c.result == eOk) EXPECT_EQ(markers[0], c.index);
  }
}

TEST_F(HatchEvaluation, FillsDrawAsShellsAndExtentsAsTheBoundary) {
  const KvSmartPtr<KvDbHatch> solid = solidHatch(10.0);
  KvRecordingWorldDraw draw(0);
  ASSERT_TRUE(solid->drawWorldThroughDrawable(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  const KvRecordedPrimitive& shell = draw.primitives()[0];
  EXPECT_EQ(shell.kind, "shell");
  EXPECT_EQ(shell.fillType, 1);
  EXPECT_NEAR(shellArea(shell), 100.0, 1e-9);

  // Extents: the boundary's alone, in the hatch plane; no fill is drawn for them.
  KvRecordingWorldDraw extents(7);
  ASSERT_TRUE(solid->drawWorldThroughDrawable(&extents));
  for (const KvRecordedPrimitive& p : extents.primitives()) EXPECT_NE(p.kind, "shell");
  const KvSmartPtr<KvDbHatch> raised = patternHatch(1.0, 2.0, 3.0);
  raised->putElevation(4.0);
  KvGeExtents3d box;
  ASSERT_EQ(raised->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.x, 1.0, 1e-9);
  EXPECT_NEAR(box.minPoint.y, 2.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.x, 4.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.y, 5.0, 1e-9);
  EXPECT_NEAR(box.minPoint.z, 4.0, 1e-9);

  // FILLMODE off draws nothing at all.
  add(solid.get());
  Context context;
  context.drawing = database.get();
  database->assignFILLMODE(0);
  ContextWorldDraw off(0, &context);
  EXPECT_TRUE(solid->drawWorldThroughDrawable(&off));
  EXPECT_TRUE(off.primitives().empty());
  database->assignFILLMODE(1);
  ContextWorldDraw on(0, &context);
  EXPECT_TRUE(solid->drawWorldThroughDrawable(&on));
  EXPECT_EQ(on.primitives().size(), 1u);
}

// A pattern given up as too dense draws its fill in the entity colour (in its background colour
// where it has one) and no pieces. A fill that is not there declares the boundary's extents,
// except where the hatch ignores islands and has an outermost loop.
TEST_F(HatchEvaluation, WhatAGivenUpOrEmptyHatchDraws) {
  database->ensureRegApp(KvString(u"HATCHBACKGROUNDCOLOR"));
  const struct {
    const char* what;
    bool background;
    uint32_t boundaryLimit;
    int32_t style;
    int32_t outermost;
    const char* drawn;  // the kind of the one primitive drawn, or "" for none
  } cases[] = {
      {"too dense", false, 100000, KvDbHatch::kStyleNormal, 0, "shell"},
      {"too dense, with a background", true, 100000, KvDbHatch::kStyleNormal, 0, "shell"},
      {"beyond the limits", true, 4, KvDbHatch::kStyleNormal, 0x10, "extents"},
      {"beyond the limits, ignoring islands", true, 4, KvDbHatch::kStyleIgnore, 0, "extents"},
      {"beyond the limits, ignoring islands, outermost", true, 4, KvDbHatch::kStyleIgnore, 0x10, ""},
  };
  host.setHatchElementLimit(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.setHatchBoundaryLimit(c.boundaryLimit);
    const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 10);
    h->appendPolylineLoop(kPolyline | c.outermost, square(20.5, 0.5, 10.0), {});
    h->appendPolylineLoop(kPolyline, square(40.5, 0.5, 10.0), {});
    h->putHatchStyle(KvDbHatch::HatchStyle(c.style));
    add(h.get());
    h->putColorIndex(3);
    if (c.background) {
      const KvResBufPtr data = KvResBuf::createWithString(1001, u"HATCHBACKGROUNDCOLOR");
      data->linkNext(KvResBuf::newWithInt32(1071, int32_t(0xC2FF0000u)).get());
      h->setXData(data.get());
    }
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    ASSERT_EQ(draw.primitives().size(), std::string(c.drawn).empty() ? 0u : 1u);
    if (draw.primitives().empty()) continue;
    const KvRecordedPrimitive& p = draw.primitives()[0];
    EXPECT_EQ(p.kind, c.drawn);
    if (p.kind != "shell") continue;
    EXPECT_TRUE(KvDbHatchImpl::of(h.get())->evaluationCache_.shellRequested);
    EXPECT_EQ(p.color, c.background ? KvCmEntityColor(0xC2FF0000u) : h->fetchEntityColor());
    EXPECT_EQ(p.fillType, 1);
    EXPECT_EQ(p.drawFlags & 0x1000018u, 0x1000010u);
  }
  host.setHatchElementLimit(100000);
  host.setHatchBoundaryLimit(100000);
}

TEST_F(HatchEvaluation, ABackgroundFillComesBeforeThePieces) {
  const KvSmartPtr<KvDbHatch> h = patternHatch(0.5, 0.5, 4.0);
  add(h.get());
  database->ensureRegApp(KvString(u"HATCHBACKGROUNDCOLOR"));
  const KvResBufPtr data = KvResBuf::createWithString(1001, u"HATCHBACKGROUNDCOLOR");
  data->linkNext(KvResBuf::newWithInt32(1071, int32_t(0xC2FF0000u)).get());
  h->setXData(data.get());
  KvRecordingWorldDraw draw(0);
  h->putColorIndex(3);
  const KvCmEntityColor entityColor = h->fetchEntityColor();
  ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
  ASSERT_EQ(draw.primitives().size(), 5u);
  EXPECT_EQ(draw.primitives()[0].kind, "shell");
  EXPECT_EQ(draw.primitives()[0].color.colorMethod(), 0xC2);
  EXPECT_EQ(draw.primitives()[0].color.red(), 255);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(draw.primitives()[i].kind, "polyline");
    EXPECT_EQ(draw.primitives()[i].color, entityColor);
  }
}

TEST_F(HatchEvaluation, GradientsColourTheirVertices) {
  // Channels rounded half up.
  EXPECT_EQ(kvdbInterpolateGradientColor(0.5, 0, 0, 255, 255, 255, 255), 0xC2808000u | 0xFFu);
  EXPECT_EQ(kvdbInterpolateGradientColor(0.0, 1, 2, 3, 200, 200, 200), 0xC2010203u);
  const struct {
    const char16_t* name;
    uint32_t left, right;  // colours at x = 0 and x = 10
  } cases[] = {
      {u"LINEAR", 0xC20000FFu, 0xC2FFFFFFu},
      {u"INVLINEAR", 0xC2FFFFFFu, 0xC20000FFu},
      // An unknown name draws as the linear kind.
      {u"NOSUCHGRADIENT", 0xC20000FFu, 0xC2FFFFFFu},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = solidHatch(10.0);
    h->setGradient(KvString(c.name), {}, {});
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    const KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    ASSERT_TRUE(cache.fillShell);
    const KvDbHatchFillData& fill = *cache.fillShell;
    ASSERT_EQ(fill.vertexColors.length(), fill.vertices.length());
    for (int32_t i = 0; i < fill.vertices.length(); ++i) {
      if (fill.vertices[i].x < 1e-9) EXPECT_EQ(fill.vertexColors[i], c.left);
      if (fill.vertices[i].x > 10.0 - 1e-9) EXPECT_EQ(fill.vertexColors[i], c.right);
    }
    // Exploded, the gradient is a plain fill; then it draws with its colours again.
    KvArray<KvDbObjectPtr> parts;
    ASSERT_EQ(h->explodeEntity(parts), eOk);
    for (const KvDbObjectPtr& part : parts) EXPECT_TRUE(KvDbSolid::query(part.get()));
    ASSERT_TRUE(cache.fillShell);
    EXPECT_EQ(cache.fillShell->vertexColors.length(), cache.fillShell->vertices.length());
    EXPECT_TRUE(h->isGradient());
  }
  // One colour runs to its tint: white at 1, black at 0, itself at 0.5.
  const struct {
    double tint;
    uint32_t right;
  } tints[] = {{1.0, 0xC2FFFFFFu}, {0.0, 0xC2000000u}, {0.5, 0xC2FF0000u}};
  for (const auto& t : tints) {
    const KvSmartPtr<KvDbHatch> h = solidHatch(10.0);
    KvCmColor red;
    red.assignRgb(255, 0, 0);
    h->setGradient(KvString(u"LINEAR"), {red}, {0.0});
    h->putGradientOneColor(true);
    h->putGradientTint(t.tint);
    ASSERT_EQ(h->evaluate(true), eOk);
    const KvDbHatchFillData& fill = *KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
    for (int32_t i = 0; i < fill.vertices.length(); ++i) {
      if (fill.vertices[i].x < 1e-9) EXPECT_EQ(fill.vertexColors[i], 0xC2FF0000u);
      if (fill.vertices[i].x > 10.0 - 1e-9) EXPECT_EQ(fill.vertexColors[i], t.right) << t.tint;
    }
  }
  // A spherical gradient is 1 (white) at its centre and 0 (blue) towards the corners.
  const KvSmartPtr<KvDbHatch> sphere = solidHatch(10.0);
  sphere->setGradient(KvString(u"SPHERICAL"), {}, {});
  ASSERT_EQ(sphere->evaluate(true), eOk);
  const KvDbHatchFillData& fill = *KvDbHatchImpl::of(sphere.get())->evaluationCache_.fillShell;
  bool sawCentre = false;
  for (int32_t i = 0; i < fill.vertices.length(); ++i) {
    const KvGePoint3d& v = fill.vertices[i];
    if (std::hypot(v.x - 5.0, v.y - 5.0) < 1e-9) {
      EXPECT_EQ(fill.vertexColors[i], 0xC2FFFFFFu);
      sawCentre = true;
    }
    if (std::hypot(v.x - 5.0, v.y - 5.0) > 5.0 + 1e-9) EXPECT_EQ(fill.vertexColors[i], 0xC20000FFu);
  }
  EXPECT_TRUE(sawCentre);
}

// Files without the hatch entity get a reference to a block that holds the hatch as drawn.
// The kinds that are not linear refine the fill by their own meshes, clipped to it: the pieces
// cover the fill exactly, its boundary stays the visible edges, and each vertex has its colour.
// Each kind's parameter at corners and middles of a 10 x 10 square (angle 0): a shift moves a
// linear gradient a quarter of the width on and clamps it; the cylinder peaks in the middle; the
// hemisphere centres half the diagonal below the middle; the curved kind's focus lies 15 below
// it. Blue to white without stored colours.
TEST_F(HatchEvaluation, EachGradientKindColoursTheSquareByItsParameter) {
  constexpr double kPi = std::numbers::pi;
  const double r2 = std::hypot(10.0, 10.0);
  const auto hemisphere = [&](double x, double y) {
    return std::sin((r2 - std::hypot(x - 5.0, y - (5.0 - r2 / 2.0))) / r2 * kPi / 2.0);
  };
  const double curvedSpan = std::hypot(5.0, 20.0) - 10.0;
  const auto curved = [&](double x, double y) {
    return std::cos(kPi / 2.0 * (std::hypot(x - 5.0, y + 10.0) - 10.0) / curvedSpan);
  };
  const struct {
    const char16_t* name;
    double shift;
    KvGePoint2d at;
    double t;
  } cases[] = {
      {u"LINEAR", 1.0, {0, 0}, 0.25},
      {u"LINEAR", 1.0, {10, 10}, 1.0},
      {u"INVLINEAR", 1.0, {0, 10}, 0.75},
      {u"CYLINDER", 0.0, {0, 0}, 0.0},
      {u"CYLINDER", 0.0, {5, 0}, 1.0},
      {u"CYLINDER", 0.0, {10, 10}, 0.0},
      {u"HEMISPHERICAL", 0.0, {0, 0}, hemisphere(0, 0)},
      {u"HEMISPHERICAL", 0.0, {10, 10}, hemisphere(10, 10)},
      {u"CURVED", 0.0, {5, 0}, 1.0},
      {u"CURVED", 0.0, {0, 0}, curved(0, 0)},
      {u"CURVED", 0.0, {0, 10}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.name).toAnsi()) + " at " + std::to_string(c.at.x) + ", " +
                 std::to_string(c.at.y));
    const KvSmartPtr<KvDbHatch> h = solidHatch(10.0);
    h->setGradient(KvString(c.name), {}, {});
    KvDbHatchImpl::of(h.get())->gradientShift_ = c.shift;
    ASSERT_EQ(h->evaluate(true), eOk);
    const KvDbHatchFillData& fill = *KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
    const uint32_t expected = kvdbInterpolateGradientColor(c.t, 0, 0, 255, 255, 255, 255);
    int32_t seen = 0;
    for (int32_t i = 0; i < fill.vertices.length(); ++i) {
      if (KvGePoint2d(fill.vertices[i].x, fill.vertices[i].y).distanceTo(c.at) > 1e-9) continue;
      ++seen;
      EXPECT_EQ(fill.vertexColors[i], expected);
    }
    EXPECT_GT(seen, 0);
  }
}

// The colour of a linear gradient is linear in the plane: its fill keeps the plain fill's own
// triangles. Every other kind refines them.
TEST_F(HatchEvaluation, OnlyTheLinearGradientKeepsTheFillsTriangles) {
  const KvSmartPtr<KvDbHatch> plain = solidHatch(10.0);
  ASSERT_EQ(plain->evaluate(true), eOk);
  const KvDbHatchFillData& own = *KvDbHatchImpl::of(plain.get())->evaluationCache_.fillShell;
  for (const char16_t* name : {u"LINEAR", u"INVLINEAR", u"SPHERICAL", u"CYLINDER"}) {
    const bool linear = std::u16string(name).ends_with(u"LINEAR");
    SCOPED_TRACE(std::string(KvString(name).toAnsi()));
    const KvSmartPtr<KvDbHatch> h = solidHatch(10.0);
    h->setGradient(KvString(name), {}, {});
    ASSERT_EQ(h->evaluate(true), eOk);
    const KvDbHatchFillData& fill = *KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
    const bool same = fill.vertices.length() == own.vertices.length() &&
                      std::equal(fill.faces.begin(), fill.faces.end(), own.faces.begin(), own.faces.end());
    EXPECT_EQ(same, linear);
  }
}

// The two colours: a true colour gives its channels, a colour by index those of the standard
// table, any other method black. A gradient's fill is drawn with the first colour as its colour,
// the gradient's draw flags and the colours of its vertices.
TEST_F(HatchEvaluation, GradientColoursComeByTheirMethod) {
  KvCmColor green, index1, byLayer;
  green.assignRgb(0, 200, 0);
  index1.setIndexColor(1);  // red in the standard table
  const struct {
    KvCmColor first, second;
    uint32_t left, right;
  } cases[] = {
      {green, index1, 0xC200C800u, 0xC2FF0000u},
      {index1, byLayer, 0xC2FF0000u, 0xC2000000u},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = solidHatch(10.0);
    h->setGradient(KvString(u"LINEAR"), {c.first, c.second}, {0.0, 1.0});
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    const KvDbHatchFillData& fill = *KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
    int32_t seen = 0;
    for (int32_t i = 0; i < fill.vertices.length(); ++i) {
      const bool left = fill.vertices[i].x < 1e-9, right = fill.vertices[i].x > 10.0 - 1e-9;
      if (!left && !right) continue;
      ++seen;
      EXPECT_EQ(fill.vertexColors[i], left ? c.left : c.right);
    }
    EXPECT_GT(seen, 3);
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& shell = draw.primitives()[0];
    EXPECT_EQ(shell.kind, "shell");
    EXPECT_EQ(shell.color, KvCmEntityColor(c.first.packedColor()));
    EXPECT_EQ(shell.drawFlags & 0x1000018u, 0x1000018u);
    EXPECT_TRUE(shell.vertexColors);
  }
}

TEST_F(HatchEvaluation, RefinedGradientsCoverTheFillAndKeepItsBoundary) {
  for (const char16_t* name :
       {u"SPHERICAL", u"HEMISPHERICAL", u"CURVED", u"CYLINDER", u"INVCYLINDER", u"LINEAR"}) {
    for (const double angle : {0.0, 0.6}) {
      SCOPED_TRACE(std::string(KvString(name).toAnsi()) + " at " + std::to_string(angle));
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
      h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 10), {});
      h->appendPolylineLoop(kPolyline, square(3, 3, 2), {});
      h->setGradient(KvString(name), {}, {});
      KvDbHatchImpl::of(h.get())->patternAngle_ = angle;
      ASSERT_EQ(h->evaluate(true), eOk);
      const KvDbHatchFillData& fill = *KvDbHatchImpl::of(h.get())->evaluationCache_.fillShell;
      double area = 0.0, visible = 0.0;
      ASSERT_EQ(fill.edgeVisibility.length() * 4, fill.faces.length() * 3);
      for (int32_t i = 0; i + 3 < fill.faces.length(); i += 4) {
        ASSERT_EQ(fill.faces[i], 3);
        const KvGePoint3d* c[3] = {&fill.vertices[fill.faces[i + 1]], &fill.vertices[fill.faces[i + 2]],
                                   &fill.vertices[fill.faces[i + 3]]};
        area += std::fabs((c[1]->x - c[0]->x) * (c[2]->y - c[0]->y) -
                          (c[2]->x - c[0]->x) * (c[1]->y - c[0]->y)) / 2.0;
        for (int32_t k = 0; k < 3; ++k)
          if (fill.edgeVisibility[i / 4 * 3 + k]) visible += c[k]->distanceTo(*c[(k + 1) % 3]);
      }
      EXPECT_NEAR(area, 100.0 - 4.0, 1e-6);
      EXPECT_NEAR(visible, 40.0 + 8.0, 1e-6);
      EXPECT_EQ(fill.vertexColors.length(), fill.vertices.length());
      for (int32_t i = 0; i < fill.vertices.length(); ++i) {
        EXPECT_GE(fill.vertices[i].x, -1e-9);
        EXPECT_LE(fill.vertices[i].x, 10.0 + 1e-9);
      }
    }
  }
}

TEST_F(HatchEvaluation, TheReplacementBlockOfOlderFilesHoldsThePattern) {
  // The application and block tables, for the extended data and the block.
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const bool solid : {true, false}) {
    SCOPED_TRACE(solid ? "solid" : "pattern");
    const KvSmartPtr<KvDbHatch> made = solid ? solidHatch(10.0) : patternHatch(0.5, 0.5, 10.0);
    made->putAssociative(false);
    const KvDbObjectId id = add(made.get());
    const int32_t expectedLines = made->numHatchLines();
    const KvSmartPtr<KvDbBlockReference> reference =
        KvDbBlockReference::cast(replacementFor(id, KvDb::kDwgAC1012).get());
    ASSERT_TRUE(reference);
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(reference->blockRecordId().openOrThrow().get());
    ASSERT_TRUE(block);
    int32_t lines = 0, solids = 0;
    double area = 0.0;
    for (const KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr entity = it->entity();
      if (const KvSmartPtr<KvDbSolid> s = KvDbSolid::query(entity.get())) {
        ++solids;
        const KvGePoint3d ring[4] = {s->pointAt(0), s->pointAt(1), s->pointAt(3), s->pointAt(2)};
        double twice = 0.0;
        for (int32_t i = 0; i < 4; ++i)
          twice += ring[i].x * ring[(i + 1) % 4].y - ring[(i + 1) % 4].x * ring[i].y;
        area += std::fabs(twice) / 2.0;
      } else if (KvDbLine::query(entity.get())) {
        ++lines;
      }
    }
    if (solid) {
      EXPECT_EQ(lines, 0);
      EXPECT_GT(solids, 0);
      EXPECT_NEAR(area, 100.0, 1e-9);
    } else {
      EXPECT_EQ(solids, 0);
      EXPECT_EQ(lines, expectedLines);
      EXPECT_EQ(lines, 10);
    }
  }
}

}  // namespace

}  // namespace kvdbhatchevaluationtest

// Hatch lines over loops: the island styles decide what is inside, text boxes stay clear, the
// dash sequence is cut from each line's origin, the density estimate refuses before any work,
// and the fill triangulates filled loops with their holes.
#include "KvGeHatchLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGeHatchStroker.h"

namespace kvgehatchlinestest {

namespace {

struct Piece {
  KvGePoint2d start, end;
};

class Collect : public KvGeHatchDashTaker {
 public:
  bool addDash(const KvGePoint2d& s, const KvGePoint2d& e) override {
    pieces.push_back({s, e});
    return refuseAfter < 0 || int32_t(pieces.size()) < refuseAfter;
  }
  void setShortestDash(double d) override {
    shortest = d;
    ++shortestCalls;
  }
  void setHasDashes(bool d) override { dashed.push_back(d); }
  double length() const {
    double sum = 0.0;
    for (const Piece& p : pieces) sum += p.start.distanceTo(p.end);
    return sum;
  }
  std::vector<Piece> pieces;
  std::vector<bool> dashed;
  double shortest = -1.0;
  int32_t shortestCalls = 0;
  int32_t refuseAfter = -1;
};

void addSquare(KvGeHatchBoundary& b, double x, double y, double side, int32_t flags) {
  const int32_t loop = int32_t(b.loopFlags.size());
  b.loopFlags.push_back(flags);
  const KvGePoint2d c[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  for (int32_t i = 0; i < 4; ++i) {
    b.segments.push_back({c[i], c[(i + 1) % 4]});
    b.loopOfSegment.push_back(loop);
  }
}

// One horizontal line family through y = 5.5 and every unit step from it.
KvHatchPatternLine horizontal(std::vector<double> dashes = {}) {
  KvHatchPatternLine l;
  l.angle = 0.0;
  l.basePoint = KvGePoint2d(0.0, 5.5);
  l.offset = KvGeVector2d(0.0, 1.0);
  for (double d : dashes) l.dashes.pushBack(d);
  return l;
}

KvArray<KvHatchPatternLine> one(const KvHatchPatternLine& l) {
  KvArray<KvHatchPatternLine> lines;
  lines.pushBack(l);
  return lines;
}

// The pieces on the line y = 5.5, as (start x, end x).
std::vector<std::pair<double, double>> onMiddleLine(const Collect& c) {
  std::vector<std::pair<double, double>> out;
  for (const Piece& p : c.pieces)
    if (std::fabs(p.start.y - 5.5) < 1e-9) out.push_back({p.start.x, p.end.x});
  return out;
}

// Three nested squares: 0..10 external, 3..7 and 4..6 with the given flags.
KvGeHatchBoundary nested(int32_t middleFlags, int32_t innerFlags) {
  KvGeHatchBoundary b;
  addSquare(b, 0, 0, 10, 1);
  addSquare(b, 3, 3, 4, middleFlags);
  addSquare(b, 4, 4, 2, innerFlags);
  return b;
}

TEST(KvGeHatchLines, IslandStylesDecideWhatIsInside) {
  using Runs = std::vector<std::pair<double, double>>;
  const struct {
    int32_t style;
    int32_t middleFlags, innerFlags;
    Runs expected;
  } cases[] = {
      {kvgeHatchNormal, 0, 0, {{0, 3}, {4, 6}, {7, 10}}},
      {kvgeHatchOuter, 16, 0, {{0, 3}, {7, 10}}},
      {kvgeHatchOuter, 0, 0, {{0, 10}}},
      {kvgeHatchIgnore, 16, 0, {{0, 10}}},
      // A text box in the ignore style is the only island left.
      {kvgeHatchIgnore, 16, 1 | 8, {{0, 4}, {6, 10}}},
      // A text box inside a hole is no island of its own.
      {kvgeHatchNormal, 0, 8, {{0, 3}, {7, 10}}},
  };
  for (const auto& c : cases) {
    Collect taker;
    EXPECT_EQ(kvgeGenerateHatchLines(one(horizontal()), nested(c.middleFlags, c.innerFlags),
                                     c.style, 100000, taker, true),
              eOk);
    const Runs got = onMiddleLine(taker);
    ASSERT_EQ(got.size(), c.expected.size()) << "style " << c.style << " flags " << c.innerFlags;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
    }
    // Lines run at y = 0.5 .. 9.5: ten of them, all inside the outer square.
    for (const Piece& p : taker.pieces) {
      EXPECT_GT(p.start.y, 0.0);
      EXPECT_LT(p.start.y, 10.0);
    }
  }
}

TEST(KvGeHatchLines, DashesAreCutFromTheLineOrigin) {
  KvGeHatchBoundary b;
  addSquare(b, 0.5, 0.0, 9.0, 1);  // the lines run from x 0.5 to 9.5
  const struct {
    std::vector<double> dashes;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {{2.0, -1.0}, {{0.5, 2}, {3, 5}, {6, 8}, {9, 9.5}}},
      {{0.0, -2.0}, {{2, 2}, {4, 4}, {6, 6}, {8, 8}}},
      {{}, {{0.5, 9.5}}},
  };
  for (const auto& c : cases) {
    Collect taker;
    EXPECT_EQ(kvgeGenerateHatchLines(one(horizontal(c.dashes)), b, kvgeHatchNormal, 1000, taker,
                                     true),
              eOk);
    const auto got = onMiddleLine(taker);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
    }
    EXPECT_EQ(taker.dashed, std::vector<bool>{!c.dashes.empty()});
    EXPECT_EQ(taker.shortestCalls, 1);
  }
}

TEST(KvGeHatchLines, ShortestDashCountsDotsAndSkipsGaps) {
  KvGeHatchBoundary b;
  addSquare(b, 0, 0, 10, 1);
  KvArray<KvHatchPatternLine> lines;
  lines.pushBack(horizontal({1.5, -0.25}));
  lines.pushBack(horizontal({0.75, -3.0}));
  Collect taker;
  ASSERT_EQ(kvgeGenerateHatchLines(lines, b, kvgeHatchNormal, 1000, taker, true), eOk);
  EXPECT_DOUBLE_EQ(taker.shortest, 0.75);
  Collect none;
  ASSERT_EQ(kvgeGenerateHatchLines(one(horizontal()), b, kvgeHatchNormal, 1000, none, true), eOk);
  EXPECT_DOUBLE_EQ(none.shortest, 0.0);
}

TEST(KvGeHatchLines, DensityIsRefusedBeforeAnyPiece) {
  KvGeHatchBoundary b;
  addSquare(b, 0, 0, 100, 1);
  KvHatchPatternLine fine = horizontal({0.125, -0.125});
  fine.offset = KvGeVector2d(0.0, 0.0625);  // 1,600 lines of 400 pieces
  const KvGeHatchFamilyEstimate e = kvgeEstimateHatchFamily(fine, b);
  EXPECT_EQ(e.lines, 1600);
  EXPECT_EQ(e.piecesPerLine, 400);
  Collect refused;
  EXPECT_EQ(kvgeGenerateHatchLines(one(fine), b, kvgeHatchNormal, 319999, refused, true),
            eHatchTooDense);
  EXPECT_TRUE(refused.pieces.empty());
  Collect allowed;
  allowed.refuseAfter = 1;
  EXPECT_EQ(kvgeGenerateHatchLines(one(fine), b, kvgeHatchNormal, 320000, allowed, true),
            eExtendedError);
  // Without the check the limit is the taker's: it refuses the third piece.
  Collect stopped;
  stopped.refuseAfter = 3;
  EXPECT_EQ(kvgeGenerateHatchLines(one(fine), b, kvgeHatchNormal, 319999, stopped, false),
            eExtendedError);
  EXPECT_EQ(stopped.pieces.size(), 3u);
  // More lines than ten times the limit is refused whatever the flag.
  Collect many;
  EXPECT_EQ(kvgeGenerateHatchLines(one(fine), b, kvgeHatchNormal, 159, many, false),
            eHatchTooDense);
  EXPECT_TRUE(many.pieces.empty());
  // Without a practical limit the work still ends: a billion lines are never laid.
  KvHatchPatternLine billion = horizontal();
  billion.offset = KvGeVector2d(0.0, 1e-7);
  Collect unbounded;
  EXPECT_EQ(kvgeGenerateHatchLines(one(billion), b, kvgeHatchNormal, 0xFFFFFFFFu, unbounded, false),
            eHatchTooDense);
  EXPECT_TRUE(unbounded.pieces.empty());
}

double fillArea(const KvGeHatchFill& f) {
  double sum = 0.0;
  for (size_t i = 0; i + 3 < f.faces.size(); i += 4) {
    const KvGePoint2d& a = f.vertices[size_t(f.faces[i + 1])];
    const KvGePoint2d& b = f.vertices[size_t(f.faces[i + 2])];
    const KvGePoint2d& c = f.vertices[size_t(f.faces[i + 3])];
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  return sum;
}

TEST(KvGeHatchLines, FillCoversFilledLoopsLessTheirHoles) {
  const struct {
    int32_t style, middleFlags, innerFlags;
    double area;
    int32_t visibleEdges;
  } cases[] = {
      {kvgeHatchNormal, 0, 0, 100 - 16 + 4, 12},
      {kvgeHatchOuter, 16, 0, 100 - 16, 8},
      {kvgeHatchIgnore, 16, 0, 100, 4},
  };
  for (const auto& c : cases) {
    KvGeHatchFill fill;
    EXPECT_TRUE(kvgeGenerateHatchFill(nested(c.middleFlags, c.innerFlags), c.style, fill));
    EXPECT_NEAR(fillArea(fill), c.area, 1e-9) << "style " << c.style;
    ASSERT_EQ(fill.edgeVisibility.size() * 4, fill.faces.size() * 3);
    int32_t visible = 0;
    for (uint8_t v : fill.edgeVisibility) visible += v;
    EXPECT_EQ(visible, c.visibleEdges);
    for (size_t i = 0; i < fill.faces.size(); i += 4) EXPECT_EQ(fill.faces[i], 3);
  }
}

TEST(KvGeHatchLines, CrossingLoopsFillByTheEvenOddRule) {
  const struct {
    int32_t secondFlags;
    double area;
  } cases[] = {
      {1, 100 + 100 - 2 * 25},  // the overlap is outside both
      {1 | 8, 100 - 25},        // a text box over the corner takes its part away
  };
  for (const auto& c : cases) {
    KvGeHatchBoundary b;
    addSquare(b, 0, 0, 10, 1);
    addSquare(b, 5, 5, 10, c.secondFlags);
    KvGeHatchFill fill;
    EXPECT_TRUE(kvgeGenerateHatchFill(b, kvgeHatchNormal, fill));
    EXPECT_NEAR(fillArea(fill), c.area, 1e-9);
  }
}

// Loops without flags triangulate under a style by their nesting alone; what cannot be an area
// answers nonzero and leaves nothing.
TEST(KvGeHatchLines, PolygonsWithHolesFollowTheStyleByNesting) {
  const auto ring = [](double x, double y, double side) {
    return std::vector<KvGePoint2d>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  };
  const std::vector<std::vector<KvGePoint2d>> three = {ring(0, 0, 10), ring(2, 2, 6), ring(4, 4, 2)};
  const struct {
    int16_t style;
    double area;
  } cases[] = {{kvgeHatchNormal, 100 - 36 + 4}, {kvgeHatchOuter, 100 - 36}, {kvgeHatchIgnore, 100}};
  for (const auto& c : cases) {
    std::vector<KvGePoint2d> vertices;
    std::vector<int32_t> faces;
    ASSERT_EQ(kvgeTriangulatePolygonsWithHoles(three, c.style, vertices, faces, 1e-10), 0);
    KvGeHatchFill fill;
    fill.vertices = vertices;
    fill.faces = faces;
    EXPECT_NEAR(fillArea(fill), c.area, 1e-9) << c.style;
  }
  // A ring given with its first point repeated, and points within the tolerance, are one ring.
  std::vector<KvGePoint2d> repeated = ring(0, 0, 10);
  repeated.insert(repeated.begin() + 1, KvGePoint2d(1e-12, 0.0));
  repeated.push_back(KvGePoint2d(0, 0));
  std::vector<KvGePoint2d> vertices;
  std::vector<int32_t> faces;
  ASSERT_EQ(kvgeTriangulatePolygonsWithHoles({repeated}, kvgeHatchNormal, vertices, faces, 1e-9), 0);
  EXPECT_EQ(vertices.size(), 4u);
  const struct {
    const char* what;
    std::vector<std::vector<KvGePoint2d>> loops;
  } refused[] = {
      {"no loop", {}},
      {"two points", {{{0, 0}, {1, 1}}}},
      {"a point that is no number", {{{0, 0}, {1, 0}, {std::nan(""), 1}}}},
  };
  for (const auto& r : refused) {
    vertices.assign(3, KvGePoint2d());
    faces.assign(4, 3);
    EXPECT_NE(kvgeTriangulatePolygonsWithHoles(r.loops, kvgeHatchNormal, vertices, faces, 1e-10), 0)
        << r.what;
    EXPECT_TRUE(vertices.empty() && faces.empty()) << r.what;
  }
}

}  // namespace

}  // namespace kvgehatchlinestest

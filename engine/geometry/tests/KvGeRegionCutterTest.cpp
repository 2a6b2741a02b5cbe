// The region cutter in stroke mode: which parts of each line are inside under the hatch styles
// and the loop flags, the slab rules for lines on event abscissas, the pair output, and random
// regions against a line-by-line even-odd clip written here.
#include "KvGeRegionCutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeHatchBoundaryTestSupport.h"
#include "KvGeHatchStrokes.h"

namespace kvgeregioncuttertest {

namespace {

using Boundary = KvGeTestBoundary;

struct Piece {
  double x, y0, y1;
};

std::vector<Piece> cutX(const Boundary& b, KvGeHatchStrokes& strokes, int32_t style,
                        double t1 = 1e-10) {
  KvArray<KvGeLineSeg2d> out;
  kvgeCutRegionByLinesX(b.segments, b.segmentLoop, b.loopTypes, strokes, style, false, &out,
                        KvGeTolerance{1e-10, t1}, nullptr, nullptr, false);
  std::vector<Piece> pieces;
  for (const KvGeLineSeg2d& s : out) {
    KvGePoint2d p, q;
    s.pointAtStart(p);
    s.pointAtEnd(q);
    EXPECT_EQ(p.x, q.x);
    EXPECT_LT(p.y, q.y);
    pieces.push_back({p.x, p.y, q.y});
  }
  return pieces;
}

// The even-odd intervals of the line x = c over all segments, each crossing counted by the
// half-open rule so that a vertex on the line counts once.
std::vector<std::pair<double, double>> bruteClip(const Boundary& b, double c) {
  std::vector<double> ys;
  for (const KvGeLineSeg2d& s : b.segments) {
    KvGePoint2d p, q;
    s.pointAtStart(p);
    s.pointAtEnd(q);
    if ((p.x > c) == (q.x > c)) continue;
    ys.push_back(p.y + (q.y - p.y) * (c - p.x) / (q.x - p.x));
  }
  std::sort(ys.begin(), ys.end());
  std::vector<std::pair<double, double>> out;
  for (size_t k = 0; k + 1 < ys.size(); k += 2)
    if (ys[k + 1] - ys[k] > 1e-10) out.emplace_back(ys[k], ys[k + 1]);
  return out;
}

}  // namespace

TEST(KvGeRegionCutter, UnitSquareByStoredAndByEqualPositions) {
  Boundary b;
  b.addSquare(0, 0, 1, 0);
  KvGeNonEqualStepHatchStrokes stored(KvArray<double>{0.25, 0.5, 0.75});
  std::vector<Piece> pieces = cutX(b, stored, 0);
  ASSERT_EQ(pieces.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(pieces[k].x, 0.25 * double(k + 1));
    EXPECT_DOUBLE_EQ(pieces[k].y0, 0.0);
    EXPECT_DOUBLE_EQ(pieces[k].y1, 1.0);
  }
  // The first line lies on the first event abscissa: the slabs close, and the lines on the
  // square's vertical sides come out too.
  KvGeEqualStepHatchStrokes equal(0.0, 0.25);
  pieces = cutX(b, equal, 0);
  ASSERT_EQ(pieces.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(pieces[k].x, 0.25 * double(k));
    EXPECT_DOUBLE_EQ(pieces[k].y0, 0.0);
    EXPECT_DOUBLE_EQ(pieces[k].y1, 1.0);
  }
}

TEST(KvGeRegionCutter, StylesAndLoopFlagsDecideWhatIsInside) {
  // Outer square [0, 10], middle [2, 8], inner [4, 6]; the line x = 5 crosses all three.
  struct Case {
    int32_t style, outer, middle, inner;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {0, 0, 0, 0, {{0, 2}, {4, 6}, {8, 10}}},
      {0, 1, 0, 0, {{0, 2}, {4, 6}, {8, 10}}},
      {0, 1, 32, 256, {{0, 2}, {4, 6}, {8, 10}}},  // the fill's skip bits count when stroking
      {0, 1, 8, 0, {{0, 2}, {8, 10}}},             // a text box keeps its inside clear
      {0, 1, 0, 8, {{0, 2}, {8, 10}}},             // a text box in a hole changes nothing
      {1, 1, 0, 0, {{0, 10}}},                     // only outer loops bound
      {1, 16, 0, 0, {{0, 10}}},
      {1, 1, 16, 0, {{0, 2}, {8, 10}}},            // the outermost flag makes the middle count
      {1, 1, 16, 8, {{0, 2}, {8, 10}}},
      {1, 1, 9, 0, {{0, 2}, {8, 10}}},             // an outer text box
      {1, 1, 0, 8, {{0, 10}}},                     // a plain text box is ignored with its loop
      {2, 1, 0, 0, {{0, 10}}},
      {2, 1, 9, 0, {{0, 2}, {8, 10}}},             // external text box: split at the hole
      {2, 1, 1, 0, {{0, 2}, {8, 10}}},
      {2, 1, 16, 0, {{0, 10}}},                    // outermost but not external: ignored
      {2, 17, 17, 17, {{0, 2}, {4, 6}, {8, 10}}},
      {3, 1, 0, 0, {}},                            // no such style
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addSquare(0, 0, 10, c.outer);
    b.addSquare(2, 2, 6, c.middle);
    b.addSquare(4, 4, 2, c.inner);
    KvGeNonEqualStepHatchStrokes line(KvArray<double>{5.0});
    const std::vector<Piece> pieces = cutX(b, line, c.style);
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.style << " " << c.outer << " " << c.middle << " " << c.inner;
    for (size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_DOUBLE_EQ(pieces[k].x, 5.0);
      EXPECT_DOUBLE_EQ(pieces[k].y0, c.expected[k].first) << c.style << " " << k;
      EXPECT_DOUBLE_EQ(pieces[k].y1, c.expected[k].second) << c.style << " " << k;
    }
  }
}

TEST(KvGeRegionCutter, RandomRegionsMatchTheLineByLineClip) {
  std::mt19937 random(116202);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  for (int32_t round = 0; round < 60; ++round) {
    Boundary b;
    const int32_t loops = 1 + round % 3;
    for (int32_t l = 0; l < loops; ++l) {
      std::vector<KvGePoint2d> points;
      const int32_t n = 3 + (round * 7 + l) % 12;
      for (int32_t k = 0; k < n; ++k) points.emplace_back(coord(random), coord(random));
      b.addLoop(points, 0);  // crossing itself and the other loops: even-odd all the same
    }
    const double step = 0.37 + 0.01 * round;
    KvGeEqualStepHatchStrokes strokes(0.123, step);
    const std::vector<Piece> pieces = cutX(b, strokes, 0, 1e-9);
    std::vector<double> lines;
    for (double x = strokes.firstPosition(-60.0); x < 60.0; x += step) lines.push_back(x);
    size_t matched = 0;
    for (double x : lines) {
      const std::vector<std::pair<double, double>> want = bruteClip(b, x);
      std::vector<std::pair<double, double>> got;
      for (const Piece& p : pieces)
        if (std::fabs(p.x - x) < 1e-9) got.emplace_back(p.y0, p.y1);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got.size(), want.size()) << "round " << round << " x " << x;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].first, want[k].first, 1e-9) << round;
        EXPECT_NEAR(got[k].second, want[k].second, 1e-9) << round;
      }
      matched += got.size();
    }
    EXPECT_EQ(matched, pieces.size()) << "pieces off every line, round " << round;
  }
}

TEST(KvGeRegionCutter, LinesOfConstantYGiveTheirBoundarySegments) {
  Boundary b;
  b.addSquare(0, 0, 2, 0);  // segments: 0 bottom, 1 right, 2 top, 3 left
  KvGeNonEqualStepHatchStrokes lines(KvArray<double>{0.5, 1.5});
  KvArray<KvGeLineSeg2d> out;
  KvArray<KvGeSegmentPair> pairs;
  kvgeCutRegionByLinesY(b.segments, b.segmentLoop, b.loopTypes, lines, 0, false, &out,
                        kvgeDefaultTolerance, &pairs, nullptr);
  ASSERT_EQ(out.length(), 2);
  ASSERT_EQ(pairs.length(), 2);
  for (int32_t k = 0; k < 2; ++k) {
    KvGePoint2d p, q;
    out[k].pointAtStart(p);
    out[k].pointAtEnd(q);
    EXPECT_DOUBLE_EQ(p.y, 0.5 + k);
    EXPECT_DOUBLE_EQ(q.y, 0.5 + k);
    EXPECT_DOUBLE_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(q.x, 2.0);
    EXPECT_EQ(pairs[k], (KvGeSegmentPair{3, 1}));
  }
}

TEST(KvGeRegionCutter, PiecesNoLongerThanTheToleranceAreLeftOut) {
  Boundary b;
  // A sliver 1e-4 high at x = 0.5 under a tolerance of 1e-3, and a real square beside it.
  b.addLoop({{0, 0}, {1, 0}, {1, 2e-4}}, 0);
  b.addSquare(2, 0, 1, 0);
  KvGeNonEqualStepHatchStrokes lines(KvArray<double>{0.5, 2.5});
  const std::vector<Piece> pieces = cutX(b, lines, 0, 1e-3);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_DOUBLE_EQ(pieces[0].x, 2.5);
}

TEST(KvGeRegionCutter, BadBoundariesRaiseErrors) {
  Boundary nan;
  nan.addLoop({{0, 0}, {1, std::nan("")}, {0, 1}}, 0);
  Boundary badLoop;
  badLoop.addSquare(0, 0, 1, 0);
  badLoop.segmentLoop.writableAt(2) = 7;
  for (const Boundary* b : {&nan, &badLoop}) {
    KvGeEqualStepHatchStrokes strokes(0.0, 0.1);
    KvArray<KvGeLineSeg2d> out;
    EXPECT_THROW(kvgeCutRegionByLinesX(b->segments, b->segmentLoop, b->loopTypes, strokes, 0, false,
                                       &out, kvgeDefaultTolerance, nullptr, nullptr, false),
                 KvError);
  }
}

}  // namespace kvgeregioncuttertest

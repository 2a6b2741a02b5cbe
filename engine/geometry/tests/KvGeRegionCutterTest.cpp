// The region cutter in stroke mode: which parts of each line are inside under the hatch styles
// and the loop flags, the slab rules for lines on event abscissas, the pair output, and random
// regions against a line-by-line even-odd clip written here.
#include "KvGeRegionCutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeHatchBoundaryTestSupport.h"
#include "KvGeHatchStrokes.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint2d.h"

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

TEST(KvGeRegionCutter, TheMiddleOfAnOddStatusIsPassedOver) {
  // A lone segment across the middle of the square (as a vertex touching the line from one side
  // leaves one) makes the status odd at x = 5: its middle entry is passed over, so the line is
  // inside from the bottom to the top (and, round a hole, on both sides of it).
  struct Case {
    bool hole;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {{false, {{0, 10}}}, {true, {{0, 2}, {8, 10}}}};
  for (const Case& c : cases) {
    Boundary b;
    b.addSquare(0, 0, 10, 0);
    if (c.hole) b.addSquare(2, 2, 6, 0);
    b.loopTypes.pushBack(0);
    b.segments.pushBack(KvGeLineSeg2d(KvGePoint2d(1, 5), KvGePoint2d(9, 5)));
    b.segmentLoop.pushBack(b.loopTypes.length() - 1);
    KvGeNonEqualStepHatchStrokes line(KvArray<double>{5.0});
    const std::vector<Piece> pieces = cutX(b, line, 0);
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.hole;
    for (size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_DOUBLE_EQ(pieces[k].y0, c.expected[k].first) << c.hole << " " << k;
      EXPECT_DOUBLE_EQ(pieces[k].y1, c.expected[k].second) << c.hole << " " << k;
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
  // A sliver 1e-4 high at x = 0.5 under a tolerance of 1e-3, a real square beside it, and a
  // level strip 5e-4 high whose sides keep their order in the status.
  b.addLoop({{0, 0}, {1, 0}, {1, 2e-4}}, 0);
  b.addSquare(2, 0, 1, 0);
  b.addLoop({{4, 0}, {5, 0}, {5, 5e-4}, {4, 5e-4}}, 0);
  KvGeNonEqualStepHatchStrokes lines(KvArray<double>{0.5, 2.5, 4.5});
  const std::vector<Piece> pieces = cutX(b, lines, 0, 1e-3);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_DOUBLE_EQ(pieces[0].x, 2.5);
}

TEST(KvGeRegionCutter, APieceTakerGetsEveryPieceInOrderInBatches) {
  // Random loops, and a polygon of whole-number vertices on the lines (so that slabs close and
  // lines come out of two slabs), cut by lines a 1/512 apart: several batches of pieces.
  std::mt19937 random(52);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  Boundary crossing;
  for (int32_t l = 0; l < 3; ++l) {
    std::vector<KvGePoint2d> points;
    for (int32_t k = 0; k < 14; ++k)
      points.emplace_back(coord(random), coord(random));
    crossing.addLoop(points, 0);
  }
  Boundary whole;
  whole.addLoop({{-40, -40}, {0, -10}, {40, -40}, {10, 0}, {40, 40}, {0, 10}, {-40, 40}, {-10, 0}},
                0);
  whole.addSquare(-5, -5, 10, 0);
  // How many of the pieces at hand a taker leaves: none, the last, all.
  enum class Leaves { kNone, kLast, kAll };
  for (const Boundary* b : {&crossing, &whole})
    for (const bool closed : {false, true})
      for (const Leaves leaves : {Leaves::kNone, Leaves::kLast, Leaves::kAll}) {
        std::vector<KvGeHatchSegment> points;
        for (const KvGeLineSeg2d& s : b->segments) {
          KvGeHatchSegment p;
          s.endPoints(p.start, p.end);
          points.push_back(p);
        }
        const std::span<const int32_t> loops(b->segmentLoop.data(),
                                             size_t(b->segmentLoop.length()));
        std::vector<KvGeHatchSegment> all;
        KvGeEqualStepHatchStrokes strokes(0.0, 1.0 / 512.0);
        kvgeCutRegionByLinesX(points, loops, b->loopTypes, strokes, 0, false, &all,
                              kvgeDefaultTolerance, nullptr, nullptr, closed);
        ASSERT_GT(all.size(), 3 * kvgeHatchPieceBatch);

        struct Taker : KvGeHatchPieceTaker {
          void take(std::vector<KvGeHatchSegment>& pieces) override {
            ++takes;
            most = std::max(most, pieces.size() - left);
            const size_t keep = leaves == Leaves::kAll    ? pieces.size()
                                : leaves == Leaves::kLast ? 1
                                                          : 0;
            taken.insert(taken.end(), pieces.begin(), pieces.end() - std::ptrdiff_t(keep));
            pieces.erase(pieces.begin(), pieces.end() - std::ptrdiff_t(keep));
            left = pieces.size();
          }
          Leaves leaves = Leaves::kNone;
          std::vector<KvGeHatchSegment> taken;
          size_t takes = 0, most = 0, left = 0;
        } taker;
        taker.leaves = leaves;
        std::vector<KvGeHatchSegment> rest;
        KvGeEqualStepHatchStrokes again(0.0, 1.0 / 512.0);
        kvgeCutRegionByLinesX(points, loops, b->loopTypes, again, 0, rest, taker,
                              kvgeDefaultTolerance, closed);
        taker.taken.insert(taker.taken.end(), rest.begin(), rest.end());
        ASSERT_EQ(taker.taken.size(), all.size()) << closed << " " << int(leaves);
        for (size_t i = 0; i < all.size(); ++i) {
          ASSERT_EQ(taker.taken[i].start, all[i].start) << i;
          ASSERT_EQ(taker.taken[i].end, all[i].end) << i;
        }
        EXPECT_GE(taker.takes, 1u);
        // A taker that deals with what it is given is handed no more than a batch at a time.
        if (leaves != Leaves::kAll) EXPECT_LE(taker.most, kvgeHatchPieceBatch);
        // One that leaves everything is asked again only when twice as many are at hand.
        if (leaves == Leaves::kAll)
          EXPECT_LE(taker.takes,
                    1u + size_t(std::log2(double(all.size()) / double(kvgeHatchPieceBatch))));
      }

  // The last line of the first slab completes a batch, which the taker takes whole; the next
  // line, closer to it than the tolerance, opens the next slab (its event lies between the two)
  // and is still known to have been cut already.
  const double c = 0.5 + 0.25e-10;
  Boundary split;
  split.addLoop({{0, 0}, {c, 0}, {1, 0}, {1, 1}, {0, 1}}, 0);
  KvArray<double> positions;
  for (size_t k = 0; k + 1 < kvgeHatchPieceBatch; ++k)
    positions.pushBack((double(k) + 0.5) / 32768.0);
  for (double x : {0.5, 0.5 + 0.5e-10, 0.75})
    positions.pushBack(x);
  std::vector<KvGeHatchSegment> points;
  for (const KvGeLineSeg2d& s : split.segments) {
    KvGeHatchSegment p;
    s.endPoints(p.start, p.end);
    points.push_back(p);
  }
  const std::span<const int32_t> loops(split.segmentLoop.data(),
                                       size_t(split.segmentLoop.length()));
  std::vector<KvGeHatchSegment> all, rest;
  KvGeNonEqualStepHatchStrokes strokes(positions), again(positions);
  kvgeCutRegionByLinesX(points, loops, split.loopTypes, strokes, 0, false, &all,
                        kvgeDefaultTolerance, nullptr, nullptr, false);
  ASSERT_EQ(all.size(), kvgeHatchPieceBatch + 1);
  struct TakesAll : KvGeHatchPieceTaker {
    void take(std::vector<KvGeHatchSegment>& pieces) override {
      taken += pieces.size();
      pieces.clear();
    }
    size_t taken = 0;
  } takesAll;
  kvgeCutRegionByLinesX(points, loops, split.loopTypes, again, 0, rest, takesAll,
                        kvgeDefaultTolerance, false);
  EXPECT_EQ(takesAll.taken, kvgeHatchPieceBatch);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].start.x, 0.75);
}

TEST(KvGeRegionCutter, PairsOrTheExtraFlagCloseTheSlabsOfLinesOfConstantX) {
  // The line x = 1 lies on the square's last event abscissa: only a closed slab reaches it.
  struct Case {
    bool pairs, closedExtra;
    std::vector<double> xs;
  } cases[] = {{false, false, {0.5}}, {true, false, {0.5, 1.0}}, {false, true, {0.5, 1.0}}};
  for (const Case& c : cases) {
    Boundary b;
    b.addSquare(0, 0, 1, 0);  // segments: 0 bottom, 1 right, 2 top, 3 left
    KvGeNonEqualStepHatchStrokes lines(KvArray<double>{0.5, 1.0});
    KvArray<KvGeLineSeg2d> out;
    KvArray<KvGeSegmentPair> pairs;
    kvgeCutRegionByLinesX(b.segments, b.segmentLoop, b.loopTypes, lines, 0, false, &out,
                          kvgeDefaultTolerance, c.pairs ? &pairs : nullptr, nullptr,
                          c.closedExtra);
    ASSERT_EQ(out.length(), int32_t(c.xs.size())) << c.pairs << c.closedExtra;
    for (int32_t k = 0; k < out.length(); ++k) {
      KvGePoint2d p, q;
      out[k].pointAtStart(p);
      out[k].pointAtEnd(q);
      EXPECT_DOUBLE_EQ(p.x, c.xs[size_t(k)]);
      EXPECT_DOUBLE_EQ(p.y, 0.0);
      EXPECT_DOUBLE_EQ(q.y, 1.0);
      if (c.pairs) EXPECT_EQ(pairs[k], (KvGeSegmentPair{0, 2})) << k;
    }
    if (!c.pairs) EXPECT_EQ(pairs.length(), 0);
  }
}

TEST(KvGeRegionCutter, ShortSegmentsAlongTheSweepSnapTheirNeighboursEnds) {
  // Under t1 = 0.01 a side 0.005 wide along x gets no record. First in its loop, it hands its
  // start to the next segment; after a record of its loop, it hands its end to that record.
  // Either way the slab next to it holds both sides of the loop and the line there is cut.
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> loop;
    double x;
  } cases[] = {
      {"first of its loop", {{0, 0}, {0.005, 1}, {2, 1}, {2, 0}}, 0.002},
      {"after a record of its loop", {{2, 0}, {0, 0}, {0, 1}, {1.995, 1}}, 1.998},
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addLoop(c.loop, 0);
    KvGeNonEqualStepHatchStrokes line(KvArray<double>{c.x});
    const std::vector<Piece> pieces = cutX(b, line, 0, 0.01);
    ASSERT_EQ(pieces.size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(pieces[0].x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(pieces[0].y0, 0.0) << c.name;
    EXPECT_DOUBLE_EQ(pieces[0].y1, 1.0) << c.name;
  }
}

TEST(KvGeRegionCutter, BadBoundariesRaiseErrors) {
  // A coordinate that is not finite is bad input; a loop number outside the loops' flags, or a
  // segment without a loop number, is an index error of the arrays.
  Boundary nan;
  nan.addLoop({{0, 0}, {1, std::nan("")}, {0, 1}}, 0);
  Boundary badLoop;
  badLoop.addSquare(0, 0, 1, 0);
  badLoop.segmentLoop.writableAt(2) = 7;
  Boundary negativeLoop;
  negativeLoop.addSquare(0, 0, 1, 0);
  negativeLoop.segmentLoop.writableAt(0) = -1;
  Boundary shortLoops;
  shortLoops.addSquare(0, 0, 1, 0);
  shortLoops.segmentLoop.removeAt(3);
  struct Case {
    const char* name;
    const Boundary* boundary;
    KvResult code;
  } cases[] = {{"not finite", &nan, eInvalidInput},
               {"loop past the flags", &badLoop, eInvalidIndex},
               {"negative loop", &negativeLoop, eInvalidIndex},
               {"segment without a loop", &shortLoops, eInvalidIndex}};
  for (const Case& c : cases)
    for (const bool fillMode : {false, true}) {
      KvGeEqualStepHatchStrokes strokes(0.0, 0.1);
      KvArray<KvGeLineSeg2d> out;
      KvGeHatchFillShell shell;
      try {
        kvgeCutRegionByLinesX(c.boundary->segments, c.boundary->segmentLoop,
                              c.boundary->loopTypes, strokes, 0, fillMode, &out,
                              kvgeDefaultTolerance, nullptr, &shell, false);
        ADD_FAILURE() << c.name << " raised nothing";
      } catch (const KvError& e) {
        // An error with a message of its own carries its code one level down.
        const auto& previous = e.context()->previous();
        EXPECT_EQ(previous ? previous->resultCode() : e.resultCode(), c.code)
            << c.name << " " << fillMode;
      }
    }
}

}  // namespace kvgeregioncuttertest

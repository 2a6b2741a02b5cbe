// Hatch dashes: stroke positions, the shortest dash, dashes of whole patterns checked against a
// line-by-line even-odd clip and a dash coverage computed here, the edge-line rule, refusal by
// the receiver, and hostile patterns and boundaries that must end quickly with an answer.
#include "KvGeHatchBoundaryTestSupport.h"
#include "KvGeHatchStrokes.h"
#include "KvGeRegionCutter.h"
#include "KvLargestAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace kvgehatchstrokestest {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Dash {
  KvGePoint2d start, end;
};

class Collect : public KvGeHatchDashTaker {
 public:
  bool addDash(const KvGePoint2d& s, const KvGePoint2d& e) override {
    dashes.push_back({s, e});
    ++calls;
    return refuseFrom < 0 || calls < refuseFrom;
  }
  void setHasDashes(int32_t v) override { hasDashes.push_back(v); }
  void setMinDashLength(double d) override {
    minDash.push_back(d);
    minDashBeforeDashes = dashes.empty();
  }
  std::vector<Dash> dashes;
  std::vector<int32_t> hasDashes;
  std::vector<double> minDash;
  bool minDashBeforeDashes = false;
  int32_t calls = 0;
  int32_t refuseFrom = -1;
};

using Boundary = KvGeTestBoundary;

KvHatchPatternLine family(double angle, KvGePoint2d base, KvGeVector2d offset,
                          std::vector<double> dashes = {}) {
  KvHatchPatternLine l;
  l.angle = angle;
  l.basePoint = base;
  l.offset = offset;
  for (double d : dashes) l.dashes.pushBack(d);
  return l;
}

KvResult generate(const KvArray<KvHatchPatternLine>& lines, const Boundary& b, Collect& taker,
                  int32_t style = 0, uint32_t maxDashes = 1000000, bool abortWhenDense = false,
                  bool keepEdgeLines = false) {
  return kvgeGenerateHatchDashes(lines, b.segments, b.segmentLoop, b.loopTypes, kvgeDefaultTolerance,
                                 style, maxDashes, &taker, abortWhenDense, keepEdgeLines);
}

// Even-odd: whether a point is inside the segments.
bool insideEvenOdd(const Boundary& b, const KvGePoint2d& p) {
  bool in = false;
  for (const KvGeLineSeg2d& s : b.segments) {
    KvGePoint2d a, c;
    s.pointAtStart(a);
    s.pointAtEnd(c);
    if ((a.y > p.y) != (c.y > p.y) && p.x < a.x + (c.x - a.x) * (p.y - a.y) / (c.y - a.y)) in = !in;
  }
  return in;
}

// The inside intervals, as parameters t along the line origin + t * dir (dir a unit vector).
std::vector<std::pair<double, double>> clipLine(const Boundary& b, const KvGePoint2d& origin,
                                                const KvGeVector2d& dir) {
  const KvGeVector2d normal(-dir.y, dir.x);
  std::vector<double> ts;
  for (const KvGeLineSeg2d& s : b.segments) {
    KvGePoint2d a, c;
    s.pointAtStart(a);
    s.pointAtEnd(c);
    const double da = (a - origin).dotProduct(normal), dc = (c - origin).dotProduct(normal);
    if ((da > 0.0) == (dc > 0.0)) continue;
    const KvGePoint2d x = a + (c - a) * (da / (da - dc));
    ts.push_back((x - origin).dotProduct(dir));
  }
  std::sort(ts.begin(), ts.end());
  std::vector<std::pair<double, double>> out;
  for (size_t k = 0; k + 1 < ts.size(); k += 2)
    if (ts[k + 1] - ts[k] > 1e-9) out.emplace_back(ts[k], ts[k + 1]);
  return out;
}

// How much of [t0, t1] the dashes cover, the cycle starting at t = 0: every cycle that meets the
// interval, dash by dash.
double coverage(const std::vector<double>& dashes, double t0, double t1) {
  double cycle = 0.0;
  for (double d : dashes) cycle += std::fabs(d);
  double sum = 0.0;
  for (double m = std::floor(t0 / cycle) - 1; m * cycle < t1; m += 1.0) {
    double at = m * cycle;
    for (double d : dashes) {
      if (d > 0.0) sum += std::max(0.0, std::min(at + d, t1) - std::max(at, t0));
      at += std::fabs(d);
    }
  }
  return sum;
}

// A random star-shaped loop about a centre (simple, so that even-odd is its inside).
std::vector<KvGePoint2d> star(std::mt19937& random, KvGePoint2d centre, double radius, int32_t n) {
  std::uniform_real_distribution<double> r(0.3 * radius, radius), jitter(-0.4, 0.4);
  std::vector<KvGePoint2d> points;
  for (int32_t k = 0; k < n; ++k) {
    const double a = 2.0 * M_PI * (k + 0.5 + jitter(random)) / n;
    const double rr = r(random);
    points.emplace_back(centre.x + rr * std::cos(a), centre.y + rr * std::sin(a));
  }
  return points;
}

}  // namespace

TEST(KvGeHatchStrokes, StrokePositions) {
  KvGeNonEqualStepHatchStrokes stored(KvArray<double>{1, 2, 4});
  EXPECT_EQ(stored.firstPosition(1.5), 2.0);
  EXPECT_EQ(stored.cursor, 1);
  EXPECT_EQ(stored.nextPosition(2), 4.0);
  EXPECT_EQ(stored.nextPosition(4), kInf);
  EXPECT_EQ(stored.cursor, 2);
  EXPECT_EQ(stored.firstPosition(5), kInf);
  EXPECT_EQ(stored.cursor, -1);
  KvGeNonEqualStepHatchStrokes none(KvArray<double>{});
  EXPECT_EQ(none.firstPosition(0), kInf);
  KvGeEqualStepHatchStrokes equal(0.25, 1.0);
  EXPECT_EQ(equal.firstPosition(-0.5), 0.25);
  EXPECT_EQ(equal.firstPosition(0.25), 0.25);
  EXPECT_EQ(equal.nextPosition(0.25), 1.25);
  EXPECT_EQ(equal.firstPosition(7.3), 7.25 + 1.0);
}

TEST(KvGeHatchStrokes, ShortestDashOfAPattern) {
  struct Case {
    std::vector<std::vector<double>> lists;
    double expected;
  } cases[] = {
      {{}, 0.0},
      {{{-1, -2}}, 0.0},
      {{{3, -1, 2}}, 2.0},
      {{{3, -1}, {0.5, -1}}, 0.5},
      {{{0, -1}, {2}}, 0.0},
      {{{1.0}, {1.0 - 5e-11}}, 1.0},  // not smaller by more than 1e-10: the first stays
      {{{1.0}, {1.0 - 2e-10}}, 1.0 - 2e-10},
  };
  for (const Case& c : cases) {
    KvArray<KvHatchPatternLine> lines;
    for (const std::vector<double>& l : c.lists) lines.pushBack(family(0, {0, 0}, {0, 1}, l));
    EXPECT_EQ(kvgeMinDashLength(lines), c.expected);
  }
}

TEST(KvGeHatchStrokes, AFamilyAtFortyFiveDegreesStaysOnItsDiagonalExactly) {
  // Turned by exactly a quarter of pi, sine and cosine are one value: the line through the base
  // point comes back on the diagonal x = y to the last bit, at both ends of every dash.
  Boundary b;
  b.addSquare(-5, -5, 10, 1);
  KvArray<KvHatchPatternLine> lines{family(0.7853981633974483, {0, 0}, {-1, 1})};
  Collect taker;
  ASSERT_EQ(generate(lines, b, taker), eOk);
  int32_t onDiagonal = 0;
  for (const Dash& d : taker.dashes) {
    if (std::fabs(d.start.x - d.start.y) > 1e-9) continue;
    ++onDiagonal;
    EXPECT_EQ(d.start.x, d.start.y);
    EXPECT_EQ(d.end.x, d.end.y);
    EXPECT_NEAR(d.start.x, -5.0, 1e-12);
    EXPECT_NEAR(d.end.x, 5.0, 1e-12);
  }
  EXPECT_EQ(onDiagonal, 1);
}

TEST(KvGeHatchStrokes, AFamilyAtMinusFortyFiveDegreesStaysOnItsAntiDiagonalExactly) {
  // Turned by minus a quarter of pi the sine is the cosine negated, bit for bit: the line through
  // the base point comes back on x = -y to the last bit.
  Boundary b;
  b.addSquare(-5, -5, 10, 1);
  KvArray<KvHatchPatternLine> lines{family(1.5707963267948966 + 0.7853981633974483, {0, 0}, {1, 1})};
  Collect taker;
  ASSERT_EQ(generate(lines, b, taker), eOk);
  int32_t onDiagonal = 0;
  for (const Dash& d : taker.dashes) {
    if (std::fabs(d.start.x + d.start.y) > 1e-9) continue;
    ++onDiagonal;
    EXPECT_EQ(d.start.x, -d.start.y);
    EXPECT_EQ(d.end.x, -d.end.y);
    EXPECT_NEAR(std::fabs(d.start.x - d.end.x), 10.0, 1e-12);
  }
  EXPECT_EQ(onDiagonal, 1);
}

TEST(KvGeHatchStrokes, TheCycleIsClampedToThePieceAndEmptyDashesAreDropped) {
  // One vertical line x = 0.5 over the unit square (angle pi/2: no turn), its cycle starting at
  // the base point's y: dashes cut at the piece's ends, a dash wholly below the piece (clamped to
  // nothing) and dots below the piece left out.
  Boundary b;
  b.addSquare(0, 0, 1, 1);
  struct Case {
    double baseY;
    std::vector<double> dashes;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {-0.4, {0.3, -0.2}, {{0.1, 0.4}, {0.6, 0.9}}},             // [-0.4, -0.1] clamps to a point
      {-0.1, {0.3, -0.2}, {{0.0, 0.2}, {0.4, 0.7}, {0.9, 1.0}}},  // clamped at both ends
      {-0.4, {0, -0.5}, {{0.1, 0.1}, {0.6, 0.6}}},               // the dot at -0.4 lies below
  };
  for (const Case& c : cases) {
    KvArray<KvHatchPatternLine> lines{family(M_PI / 2, {0.5, c.baseY}, {-1, 0}, c.dashes)};
    Collect taker;
    ASSERT_EQ(generate(lines, b, taker), eOk);
    ASSERT_EQ(taker.dashes.size(), c.expected.size()) << c.baseY << " " << c.dashes[0];
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(taker.dashes[i].start.x, 0.5, 1e-12);
      EXPECT_NEAR(taker.dashes[i].end.x, 0.5, 1e-12);
      EXPECT_NEAR(taker.dashes[i].start.y, c.expected[i].first, 1e-12) << i;
      EXPECT_NEAR(taker.dashes[i].end.y, c.expected[i].second, 1e-12) << i;
    }
  }
}

TEST(KvGeHatchStrokes, TheStyleAndTheLoopTypesDecideThePieces) {
  // The line x = 5 across the square [0, 10] round the hole [2, 8].
  struct Case {
    int32_t style, holeType;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {0, 0, {{0, 2}, {8, 10}}},
      {1, 0, {{0, 10}}},            // only outer loops bound
      {1, 16, {{0, 2}, {8, 10}}},   // the outermost flag makes the hole count
      {2, 0, {{0, 10}}},
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addSquare(0, 0, 10, 1);
    b.addSquare(2, 2, 6, c.holeType);
    KvArray<KvHatchPatternLine> lines{family(M_PI / 2, {5, 0}, {-10, 0})};
    Collect taker;
    ASSERT_EQ(generate(lines, b, taker, c.style), eOk);
    ASSERT_EQ(taker.dashes.size(), c.expected.size()) << c.style << " " << c.holeType;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(taker.dashes[i].start.x, 5.0, 1e-12);
      EXPECT_NEAR(taker.dashes[i].start.y, c.expected[i].first, 1e-12);
      EXPECT_NEAR(taker.dashes[i].end.y, c.expected[i].second, 1e-12);
    }
  }
}

TEST(KvGeHatchStrokes, ContinuousAndDashedFamiliesMatchTheClip) {
  std::mt19937 random(43210);
  struct Fam {
    double angle;
    KvGeVector2d offset;
    std::vector<double> dashes;
  } fams[] = {
      {M_PI / 4, {-0.0883883476, 0.0883883476}, {}},   // ANSI31
      {-M_PI / 4, {0.15, 0.15}, {}},
      {0.3, {-0.2 * std::sin(0.3) + 0.05, 0.2 * std::cos(0.3)}, {0.5, -0.2}},
      {M_PI / 2, {-0.17, 0.0}, {0.3, -0.1, 0.0, -0.1}},
      {2.0, {0.21 * std::cos(2.0 + M_PI / 2), 0.21 * std::sin(2.0 + M_PI / 2)}, {1.0, -0.25, 0.25, -0.25}},
  };
  for (int32_t round = 0; round < 12; ++round) {
    const Fam& f = fams[round % 5];
    Boundary b;
    b.addLoop(star(random, {3.0 * round, -2.0}, 4.0, 5 + round), 1);
    b.addLoop(star(random, {3.0 * round + 0.5, -2.2}, 1.0, 4 + round % 3), 0);  // a hole
    KvArray<KvHatchPatternLine> lines{family(f.angle, {0.1, 0.2}, f.offset, f.dashes)};
    Collect taker;
    ASSERT_EQ(generate(lines, b, taker), eOk);
    const KvGeVector2d dir(std::cos(f.angle), std::sin(f.angle));
    const KvGeVector2d normal(-dir.y, dir.x);
    const double spacing = f.offset.dotProduct(normal);
    // Every dash on a family line, inside, and the dashes of each line cover what the pattern
    // covers of that line's inside intervals.
    std::map<int64_t, double> covered;
    for (const Dash& d : taker.dashes) {
      const double j = (d.start - lines[0].basePoint).dotProduct(normal) / spacing;
      ASSERT_NEAR(j, std::round(j), 1e-7) << round;
      EXPECT_NEAR((d.end - lines[0].basePoint).dotProduct(normal) / spacing, std::round(j), 1e-7);
      const KvGePoint2d mid((d.start.x + d.end.x) / 2, (d.start.y + d.end.y) / 2);
      if (d.start.distanceTo(d.end) > 1e-6) EXPECT_TRUE(insideEvenOdd(b, mid)) << round;
      covered[int64_t(std::round(j))] += d.start.distanceTo(d.end);
    }
    double total = 0.0;
    int64_t pieces = 0;
    for (int64_t j = -400; j <= 400; ++j) {
      const KvGePoint2d origin = lines[0].basePoint + f.offset * double(j);
      const std::vector<std::pair<double, double>> in = clipLine(b, origin, dir);
      double want = 0.0;
      for (const auto& [t0, t1] : in) want += f.dashes.empty() ? t1 - t0 : coverage(f.dashes, t0, t1);
      pieces += int64_t(in.size());
      EXPECT_NEAR(covered[j], want, 1e-8) << "round " << round << " line " << j;
      total += want;
    }
    EXPECT_GT(total, 1.0) << round;
    if (f.dashes.empty()) EXPECT_EQ(int64_t(taker.dashes.size()), pieces) << round;
  }
}

TEST(KvGeHatchStrokes, ReceiverHearsTheShortestDashFirstAndOfDashedFamilies) {
  Boundary b;
  b.addSquare(0, 0, 1, 1);
  KvArray<KvHatchPatternLine> lines{family(0.0, {0, 0.05}, {0, 0.1}),
                                    family(0.0, {0, 0.05}, {0, 0.1}, {0.2, -0.1})};
  Collect taker;
  ASSERT_EQ(generate(lines, b, taker), eOk);
  EXPECT_EQ(taker.minDash, (std::vector<double>{0.2}));
  EXPECT_TRUE(taker.minDashBeforeDashes);
  EXPECT_EQ(taker.hasDashes, (std::vector<int32_t>{1}));
}

TEST(KvGeHatchStrokes, DashListsOfGapsDotsAndTinyCycles) {
  Boundary b;
  b.addSquare(0, 0, 1, 1);
  struct Case {
    std::vector<double> dashes;
    size_t dashesPerLine;
    bool dots;
  } cases[] = {
      {{}, 1, false},
      {{5e-11, -4e-11}, 1, false},  // a cycle within the tolerance is continuous
      {{0, 0}, 1, false},           // only dots: cycle 0, continuous
      {{-0.3}, 0, false},           // only gaps
      {{0, -0.25}, 4, true},        // dots at 0, 0.25, 0.5, 0.75 (not at 1)
  };
  for (const Case& c : cases) {
    // Lines y = 0.5 (and the edges y = 0 and y = 1, which are dropped).
    KvArray<KvHatchPatternLine> lines{family(0.0, {0, 0}, {0, 0.5}, c.dashes)};
    Collect taker;
    ASSERT_EQ(generate(lines, b, taker), eOk);
    ASSERT_EQ(taker.dashes.size(), c.dashesPerLine) << c.dashes.size();
    for (const Dash& d : taker.dashes) {
      EXPECT_NEAR(d.start.y, 0.5, 1e-12);
      if (c.dots) EXPECT_EQ(d.start.distanceTo(d.end), 0.0);
    }
  }
}

TEST(KvGeHatchStrokes, EdgeLinesFollowTheKeepRule) {
  // Vertical lines x = 0, 0.25, ..., 1 over the unit square (angle pi/2: no rotation); a second
  // family's lines at 0.1 + 0.25 k touch neither extreme.
  Boundary b;
  b.addSquare(0, 0, 1, 1);
  const KvHatchPatternLine onEdges = family(M_PI / 2, {0, 0}, {-0.25, 0});
  const KvHatchPatternLine offEdges = family(M_PI / 2, {0.1, 0}, {-0.25, 0});
  struct Case {
    std::vector<KvHatchPatternLine> families;
    bool keep;
    std::vector<size_t> perFamily;
  } cases[] = {
      {{onEdges}, false, {3}},
      {{onEdges}, true, {5}},
      {{offEdges}, true, {4}},
      {{offEdges, onEdges}, true, {4, 3}},  // cleared by the first family, for the rest too
      {{onEdges, offEdges}, true, {5, 4}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> counts;
    Collect taker;
    KvArray<KvHatchPatternLine> lines;
    for (const KvHatchPatternLine& l : c.families) lines.pushBack(l);
    ASSERT_EQ(generate(lines, b, taker, 0, 1000000, false, c.keep), eOk);
    // Families are told apart by their abscissas modulo the spacing.
    for (size_t f = 0; f < c.families.size(); ++f) {
      size_t n = 0;
      for (const Dash& d : taker.dashes) {
        const double r = std::fmod(d.start.x - c.families[f].basePoint.x + 10.0, 0.25);
        if (std::min(r, 0.25 - r) < 1e-9) ++n;
      }
      counts.push_back(n);
    }
    EXPECT_EQ(counts, c.perFamily) << c.keep << " " << c.families.size();
  }
}

TEST(KvGeHatchStrokes, ALineOnASlabBoundaryIsDashedOnce) {
  // The diamond's top and bottom vertices lie at x = 1, an event abscissa; the line there comes
  // out of both slabs.
  Boundary b;
  b.addLoop({{0, 0}, {1, -1}, {2, 0}, {1, 1}}, 1);
  KvArray<KvHatchPatternLine> lines{family(M_PI / 2, {0, 0}, {-0.5, 0}, {0.3, -0.2})};
  Collect taker;
  ASSERT_EQ(generate(lines, b, taker), eOk);
  std::vector<Dash> atOne;
  for (const Dash& d : taker.dashes)
    if (std::fabs(d.start.x - 1.0) < 1e-12) atOne.push_back(d);
  // From y = -1 to 1 the cycle of 0.5 starting at 0 gives dashes [-1,-0.7], [-0.5,-0.2], [0,0.3],
  // [0.5,0.8].
  ASSERT_EQ(atOne.size(), 4u);
}

TEST(KvGeHatchStrokes, LinesOnRoundedEventAbscissasAreKept) {
  // Turned a quarter, the line y = 1 lies at x = -1 and the corners at y = 1 a few units in the
  // last place beside it (the turn's cosine is 6e-17, not 0): the line must come out of one of
  // the slabs there, for both squares.
  for (int32_t squares : {1, 2, 40}) {
    Boundary b;
    b.addSquare(0, 0.5, 1, 1);
    for (int32_t i = 1; i < squares; ++i) b.addSquare(2.0 * i, 0, 1, 0);
    KvArray<KvHatchPatternLine> lines{family(0.0, {0, 0}, {0, 1})};
    Collect taker;
    ASSERT_EQ(generate(lines, b, taker), eOk);
    ASSERT_EQ(taker.dashes.size(), size_t(squares));
    std::vector<double> lefts;
    for (const Dash& d : taker.dashes) {
      EXPECT_NEAR(d.start.y, 1.0, 1e-12);
      EXPECT_NEAR(d.end.y, 1.0, 1e-12);
      EXPECT_NEAR(std::fabs(d.end.x - d.start.x), 1.0, 1e-12);
      lefts.push_back(std::round(std::min(d.start.x, d.end.x)));
    }
    std::sort(lefts.begin(), lefts.end());
    for (int32_t i = 0; i < squares; ++i) EXPECT_EQ(lefts[size_t(i)], 2.0 * i);
  }
}

TEST(KvGeHatchStrokes, RefusedFirstDashEndsTheCallAtOnce) {
  Boundary b;
  b.addSquare(0, 0, 10, 1);
  KvArray<KvHatchPatternLine> lines{family(0.3, {0, 0}, {0, 0.5}), family(1.0, {0, 0}, {0, 0.5})};
  Collect taker;
  taker.refuseFrom = 1;
  EXPECT_EQ(generate(lines, b, taker), eExtendedError);
  EXPECT_EQ(taker.calls, 1);
}

TEST(KvGeHatchStrokes, DensityLimitAndCeiling) {
  Boundary b;
  b.addSquare(0, 0, 100, 1);
  // 1000 lines y = 0.05 + 0.1 k across the square, one dash each: an estimate of 500.
  KvArray<KvHatchPatternLine> lines{family(0.0, {0, 0.05}, {0, 0.1})};
  Collect refused;
  EXPECT_EQ(generate(lines, b, refused, 0, 499, true), eHatchTooDense);
  EXPECT_TRUE(refused.dashes.empty());
  Collect atTheLimit;  // an estimate equal to the limit is not too dense
  EXPECT_EQ(generate(lines, b, atTheLimit, 0, 500, true), eOk);
  EXPECT_EQ(atTheLimit.dashes.size(), 1000u);
  Collect allowed;
  EXPECT_EQ(generate(lines, b, allowed, 0, 499, false), eOk);
  EXPECT_EQ(allowed.dashes.size(), 1000u);
  // Far beyond the ceiling, whatever the caller allows.
  KvArray<KvHatchPatternLine> fine{family(0.0, {0, 0}, {0, 1e-9})};
  Collect none;
  EXPECT_EQ(generate(fine, b, none, 0, 0xFFFFFFFFu, false), eHatchTooDense);
  EXPECT_TRUE(none.dashes.empty());
  // A dash walk far beyond the ceiling: cycles of 2e-9 over lines 100 long.
  KvArray<KvHatchPatternLine> tiny{family(0.0, {0, 0.05}, {0, 10}, {1e-9, -1e-9})};
  Collect walk;
  EXPECT_EQ(generate(tiny, b, walk, 0, 0xFFFFFFFFu, false), eHatchTooDense);
}

TEST(KvGeHatchStrokes, AnErrorTheTakerRaisesReachesTheCaller) {
  // The generator answers with the codes of its own errors and of the cutter's; an error the
  // taker itself raises (its store out of memory, say) is the caller's to handle, as it was when
  // the pieces were walked after the cut: it must not come back as a result code.
  class Throwing : public Collect {
   public:
    bool addDash(const KvGePoint2d& s, const KvGePoint2d& e) override {
      Collect::addDash(s, e);
      if (calls == 3) throw KvError(eOutOfMemory);
      return true;
    }
  };
  Boundary b;
  b.addSquare(0, 0, 10, 1);
  KvArray<KvHatchPatternLine> lines{family(0.0, {0, 0.5}, {0, 1})};
  for (const bool keepEdgeLines : {false, true}) {
    SCOPED_TRACE(keepEdgeLines ? "edge lines kept" : "edge lines left out");
    Throwing taker;
    bool thrown = false;
    try {
      generate(lines, b, taker, 0, 1000000, false, keepEdgeLines);
    } catch (const KvError& error) {
      thrown = true;
      EXPECT_EQ(error.resultCode(), eOutOfMemory);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(taker.calls, 3);
  }
}

TEST(KvGeHatchStrokes, PiecesAreWalkedAsTheCutMakesThem) {
  // A comb: a spine from x = 0 to w, then 128 teeth to w + 1, crossed by the vertical lines
  // x = k / 4096 (exact in binary), so that every line through the teeth is cut 128 times. The
  // spine's slab holds exactly one batch of pieces; its last one, on the line x = w through the
  // teeth's roots, starts where the first piece of the teeth's slab does and must be dropped as
  // a duplicate that only the next batch shows.
  constexpr double step = 1.0 / 4096.0, h = 0.01;
  constexpr int32_t teeth = 128;
  const double w = double(kvgeHatchPieceBatch - 1) * step, tips = w + 1.0;
  std::vector<KvGePoint2d> comb{{0, 0}};
  for (int32_t i = 0; i < teeth; ++i) {
    const double low = 2.0 * i * h, high = low + h;
    if (i > 0) comb.emplace_back(w, low);
    comb.emplace_back(tips, low);
    comb.emplace_back(tips, high);
    if (i + 1 < teeth) comb.emplace_back(w, high);
  }
  comb.emplace_back(0.0, (2.0 * teeth - 1.0) * h);
  Boundary b;
  b.addLoop(comb, 1);
  std::vector<KvGeHatchSegment> points;
  for (const KvGeLineSeg2d& s : b.segments) {
    KvGeHatchSegment p;
    s.endPoints(p.start, p.end);
    points.push_back(p);
  }

  // What the walk must give: the whole cut at once, less the duplicates and the lines through the
  // extreme abscissas.
  std::vector<Dash> expected;
  size_t pieces = 0;
  {
    std::vector<KvGeHatchSegment> all;
    KvGeEqualStepHatchStrokes strokes(0.0, step);
    kvgeCutRegionByLinesX(
        points, std::span<const int32_t>(b.segmentLoop.data(), size_t(b.segmentLoop.length())),
        b.loopTypes, strokes, 0, false, &all, kvgeDefaultTolerance, nullptr, nullptr, false);
    pieces = all.size();
    for (const KvGeHatchSegment& piece : all) {
      if (kvgeHasDuplicateStart(all.data(), all.data() + all.size(), &piece)) continue;
      const KvGePoint2d s = kvgeLineSegmentStart(piece.start);
      if (std::fabs(s.x) <= 1e-10 || std::fabs(s.x - tips) <= 1e-10) continue;
      expected.push_back({s, kvgeLineSegmentEnd(piece.start, piece.end)});
    }
  }
  ASSERT_GT(pieces, 20 * kvgeHatchPieceBatch);
  ASSERT_LT(expected.size(), pieces);

  // Compared as they come: the taker holds nothing, so what the call holds is the generator's.
  class Compare : public KvGeHatchDashTaker {
   public:
    explicit Compare(const std::vector<Dash>& expected) : expected(expected) {}
    bool addDash(const KvGePoint2d& s, const KvGePoint2d& e) override {
      if (count >= expected.size() || s != expected[count].start || e != expected[count].end) {
        if (firstWrong == SIZE_MAX) firstWrong = count;
      }
      ++count;
      return true;
    }
    const std::vector<Dash>& expected;
    size_t count = 0;
    size_t firstWrong = SIZE_MAX;
  } taker(expected);
  KvArray<KvHatchPatternLine> lines{family(M_PI / 2, {0, 0}, {-step, 0})};
  size_t held = 0;
  {
    KvAllocationPeak peak;
    ASSERT_EQ(kvgeGenerateHatchDashes(lines, b.segments, b.segmentLoop, b.loopTypes,
                                      kvgeDefaultTolerance, 0, 0xFFFFFFFFu, &taker, false, false),
              eOk);
    held = peak.bytes();
  }
  EXPECT_EQ(taker.count, expected.size());
  EXPECT_EQ(taker.firstWrong, SIZE_MAX);
  // Holding every piece at once would take all of this and more.
  if (KvLargestAllocation::available()) EXPECT_LT(held, pieces * sizeof(KvGeHatchSegment) / 8);
}

TEST(KvGeHatchStrokes, HostileInputEndsWithAnAnswer) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> loop;
    KvHatchPatternLine line;
    std::vector<KvResult> allowed;
  } cases[] = {
      {"nan", {{0, 0}, {nan, 1}, {1, 1}}, family(0.3, {0, 0}, {0, 0.1}), {eOk}},
      {"inf", {{0, 0}, {INFINITY, 1}, {1, 1}}, family(0.3, {0, 0}, {0, 0.1}), {eOk}},
      {"huge", {{-1e300, -1e300}, {1e300, -1e300}, {0, 1e300}}, family(0.3, {0, 0}, {0, 1}), {eOk, eHatchTooDense}},
      {"far", {{1e20, 0}, {1e20 + 1e6, 0}, {1e20, 1e6}}, family(M_PI / 2, {0, 0}, {-1, 0}), {eHatchTooDense}},
      {"spacing", {{0, 0}, {1, 0}, {0, 1}}, family(0.3, {0, 0}, {1e-300 * std::cos(0.3 + M_PI / 2), 1e-300}), {eOk}},
      {"parallel", {{0, 0}, {1, 0}, {0, 1}}, family(0.0, {0, 0}, {1, 0}), {eOk}},
      {"coincident", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, family(0.3, {0, 0}, {0, 0.1}), {eOk}},
      {"nan pattern", {{0, 0}, {1, 0}, {0, 1}}, family(nan, {0, 0}, {0, 0.1}), {eOk}},
      {"nan dash", {{0, 0}, {1, 0}, {0, 1}}, family(0.0, {0, 0}, {0, 0.1}, {nan, -1}), {eOk}},
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addLoop(c.loop, 1);
    Collect taker;
    const auto began = std::chrono::steady_clock::now();
    const KvResult r = generate(KvArray<KvHatchPatternLine>{c.line}, b, taker);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), r), c.allowed.end()) << c.name << " " << r;
    EXPECT_TRUE(taker.dashes.empty()) << c.name;
    EXPECT_LT(seconds, 5.0) << c.name;
  }
  Boundary empty;
  Collect taker;
  EXPECT_EQ(generate(KvArray<KvHatchPatternLine>{family(0.3, {0, 0}, {0, 0.1})}, empty, taker), eOk);
  EXPECT_TRUE(taker.dashes.empty());
  EXPECT_EQ(taker.minDash.size(), 1u);
}

}  // namespace kvgehatchstrokestest

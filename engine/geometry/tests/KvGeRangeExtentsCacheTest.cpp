#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "KvError.h"
#include "KvGeCurvePiece.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeRangeExtentsCache.h"

namespace kvgerangeextentscachetest {

namespace {

using P2 = KvGePoint2d;

TEST(KvGeRangeExtentsCache, KeysSharingAndSeparation) {
  // The line's point at t is (10 t, 5 t), so each piece's box is known.
  const KvGeLine2d line(P2(0, 0), KvGeVector2d(10, 5));
  const KvGeLineSeg2d segment(P2(0, 0), P2(10, 5));
  KvGeRangeExtentsCache cache;
  struct Case {
    uintptr_t owner;
    double lower, upper;
    size_t recordsAfter;
  };
  // Owner keys above 2^32 must not fold onto small ones.
  const uintptr_t high = uintptr_t(1) << 40 | 7;
  const Case cases[] = {
      {7, 0.5, 1.0, 1},
      {7, 0.5000000001, 1.0, 1},  // within 1e-9 of the first
      {7, 0.5, 1.000001, 2},      // same inner list, another record
      {7, 0.000001, 0.2, 3},
      {7, 0.000009, 0.2, 4},      // inner key 0 as well, a different range
      {7, -0.000009, 0.2, 5},     // truncation towards zero: key 0 again
      {high, 0.5, 1.0, 6},        // the same range under another owner
      {high, 0.5, 1.0, 6},
      {7, 4.0e14, 4.0e14 + 1, 7},  // a lower value whose scaled key exceeds 32 bits
      {7, 4.0e14 + 0.5, 4.0e14 + 1, 8},
  };
  for (const Case& c : cases) {
    const KvGeExtents2d box = cache.extentsFor(c.owner, line, c.lower, c.upper);
    EXPECT_EQ(cache.recordCount(), c.recordsAfter) << c.lower;
    // The piece of the segment from P(lower) to P(upper).
    EXPECT_NEAR(box.minPoint.x, 10 * c.lower, 1e-3 * (1 + std::abs(c.lower)));
    EXPECT_NEAR(box.maxPoint.y, 5 * c.upper, 1e-3 * (1 + std::abs(c.upper)));
  }
  // Keyed by the curve itself; sides beyond 1e99 are unbounded, so the segment's own ends.
  const KvGeExtents2d whole = cache.extentsFor(segment, -1e100, 1e100);
  EXPECT_EQ(whole.minPoint.x, 0.0);
  EXPECT_EQ(whole.maxPoint.y, 5.0);
}

// The quadratic Bezier arch (0,0), (1,2), (2,0): y = 4t(1 - t), x = 2t.
KvGeNurbCurve2d arch() {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  KvArray<KvGePoint2d> points;
  points.append(P2(0, 0));
  points.append(P2(1, 2));
  points.append(P2(2, 0));
  return KvGeNurbCurve2d(2, KvGeKnotSequence(knots, 6, 1e-9), points);
}

// The control point of the quadratic's part over [a, b] between its ends: the blossom f(a, b).
P2 blossom(double a, double b) {
  // The first control point (0, 0) adds nothing.
  const double w1 = (1 - a) * b + a * (1 - b), w2 = a * b;
  return P2(w1 * 1 + w2 * 2, w1 * 2);
}

TEST(KvGeCurvePiece, ANurbsPieceCarriesThePartOfItsDefinition) {
  const KvGeNurbCurve2d curve = arch();
  const KvGeCurvePiece piece(curve, KvGeRange{0.25, 0.75}, nullptr, false);
  ASSERT_FALSE(piece.isExact());
  ASSERT_EQ(piece.nurbs.numControlPoints, 3);
  const P2 expected[] = {blossom(0.25, 0.25), blossom(0.25, 0.75), blossom(0.75, 0.75)};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(piece.nurbs.controlPoints[i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(piece.nurbs.controlPoints[i].y, expected[i].y, 1e-12);
    EXPECT_EQ(piece.nurbs.controlPoints[i].z, 0.0);
  }
  // The control polygon's box (y up to 1.25), which holds every point of the piece.
  const KvGeExtents2d box = piece.boundingBox(curve);
  EXPECT_NEAR(box.minPoint.x, 0.5, 1e-12);
  EXPECT_NEAR(box.maxPoint.x, 1.5, 1e-12);
  EXPECT_NEAR(box.minPoint.y, 0.75, 1e-12);
  EXPECT_NEAR(box.maxPoint.y, 1.25, 1e-12);
  for (int i = 0; i <= 200; ++i) {
    const P2 p = curve.evalPoint(0.25 + 0.5 * i / 200);
    EXPECT_TRUE(p.x >= box.minPoint.x - 1e-12 && p.x <= box.maxPoint.x + 1e-12 &&
                p.y >= box.minPoint.y - 1e-12 && p.y <= box.maxPoint.y + 1e-12)
        << i;
  }
}

TEST(KvGeCurvePiece, OtherCurvesKeepTheRangeAndAskTheCurve) {
  const KvGeLine2d line(P2(1, 1), KvGeVector2d(2, -1));
  const KvGeCurvePiece piece(line, KvGeRange{-1.0, 3.0}, nullptr, false);
  EXPECT_TRUE(piece.isExact());
  const KvGeExtents2d box = piece.boundingBox(line);
  EXPECT_NEAR(box.minPoint.x, -1, 1e-9);
  EXPECT_NEAR(box.maxPoint.x, 7, 1e-9);
  EXPECT_NEAR(box.minPoint.y, -2, 1e-9);
  EXPECT_NEAR(box.maxPoint.y, 2, 1e-9);
}

TEST(KvGeCurvePiece, ARangeOffTheNurbsDomainCannotBeCut) {
  const KvGeNurbCurve2d curve = arch();
  for (const auto& range : {std::pair{2.0, 3.0}, std::pair{0.5, 0.5}}) {
    SCOPED_TRACE(range.first);
    try {
      const KvGeCurvePiece piece(curve, KvGeRange{range.first, range.second}, nullptr, false);
      ADD_FAILURE() << "cut";
    } catch (const KvError& e) {
      ASSERT_TRUE(e.context()->previous());
      EXPECT_EQ(e.context()->previous()->resultCode(), eInvalidInput);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("Failed to cut NURBS curve on interval ["),
                std::string::npos);
    }
  }
}

TEST(KvGeRangeExtentsCache, PiecesAreLookedUpByTheirRangeAndAnswerFromTheirOwnGeometry) {
  const KvGeNurbCurve2d curve = arch();
  KvGeRangeExtentsCache cache;
  const KvGeCurvePiece piece(curve, KvGeRange{0.25, 0.75}, nullptr, false);
  const KvGeExtents2d first = cache.extentsForPiece(1, curve, piece);
  EXPECT_EQ(cache.recordCount(), 1u);
  // From the piece's control points, not the curve's tight box (whose top is 1).
  EXPECT_NEAR(first.maxPoint.y, 1.25, 1e-12);
  // A piece of the same range, within 1e-9, is found; the curve's own lookup of that range too.
  const KvGeCurvePiece again(curve, KvGeRange{0.25 + 1e-10, 0.75}, nullptr, false);
  EXPECT_NEAR(cache.extentsForPiece(1, curve, again).maxPoint.y, 1.25, 1e-12);
  EXPECT_NEAR(cache.extentsFor(1, curve, 0.25, 0.75).maxPoint.y, 1.25, 1e-12);
  EXPECT_EQ(cache.recordCount(), 1u);
  // Another owner computes its own; a piece without geometry takes the curve's extents.
  cache.extentsForPiece(2, curve, piece);
  EXPECT_EQ(cache.recordCount(), 2u);
  const KvGeLineSeg2d segment(P2(0, 0), P2(4, 2));
  const KvGeExtents2d half = cache.extentsForPiece(3, segment, KvGeCurvePiece(segment, KvGeRange{0.0, 0.5}, nullptr, false));
  EXPECT_EQ(cache.recordCount(), 3u);
  EXPECT_NEAR(half.maxPoint.x, 2, 1e-9);
  EXPECT_NEAR(half.maxPoint.y, 1, 1e-9);
}

}  // namespace

}  // namespace kvgerangeextentscachetest

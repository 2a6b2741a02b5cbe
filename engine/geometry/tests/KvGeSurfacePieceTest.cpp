#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurfacePiece.h"

namespace kvgesurfacepiecetest {

namespace {

using P = KvGePoint3d;
constexpr double kPi = std::numbers::pi;

// A rational bicubic by biquadratic surface over [0, 3] x [0, 2] with uneven heights.
KvGeNurbSurface wavy() {
  const int32_t nu = 6, nv = 4;
  KvArray<P> points;
  KvArray<double> weights;
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      points.pushBack(P(i, j, std::sin(1.3 * i + 0.7 * j) + 0.1 * i * j));
      weights.pushBack(1.0 + 0.25 * ((i + 2 * j) % 3));
    }
  const double ku[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  const double kv[] = {0, 0, 0, 1, 2, 2, 2};
  return KvGeNurbSurface(3, 2, KvGe::kOpen | KvGe::kRational, KvGe::kOpen | KvGe::kRational, nu,
                         nv, points, weights, KvGeKnotSequence(10, ku, 1e-9),
                         KvGeKnotSequence(7, kv, 1e-9));
}

P pointOf(const KvGeSurfacePiece& piece, const KvGeSurface& surface, double u, double v) {
  KvGeVector3d out[1];
  EXPECT_TRUE(piece.evaluate(surface, KvGePoint2d(u, v), out, 1, 1e-9, 1e-9));
  return P::kOrigin + out[0];
}

TEST(KvGeSurfacePiece, CutPieceIsTheSurfaceOverItsBoxAndItsNetEnclosesIt) {
  const KvGeNurbSurface surface = wavy();
  KvGeStackAllocator arena;
  const KvGeSurfacePiece piece(surface, KvGeRange{0.4, 2.3}, KvGeRange{0.5, 1.7}, &arena, false);
  ASSERT_FALSE(piece.isExact());
  EXPECT_EQ(piece.nurbs.numControlPointsU, 6);  // spans [0.4,1], [1,2], [2,2.3]: 3 + 3
  EXPECT_EQ(piece.nurbs.numControlPointsV, 4);  // spans [0.5,1], [1,1.7]: 2 + 2
  const KvGeExtents3d box = piece.boundingBox(surface);
  for (int i = 0; i <= 12; ++i)
    for (int j = 0; j <= 12; ++j) {
      const double u = 0.4 + 1.9 * i / 12, v = 0.5 + 1.2 * j / 12;
      const P p = pointOf(piece, surface, u, v);
      EXPECT_LT(p.distanceTo(surface.evalPoint(KvGePoint2d(u, v))), 1e-12) << u << " " << v;
      EXPECT_EQ(box.distanceToPoint(p), 0.0);
    }
  // First derivatives agree with the surface's.
  KvGeVector3d out[3];
  ASSERT_TRUE(piece.evaluate(surface, KvGePoint2d(1.3, 0.9), out, 2, 0.0, 0.0));
  KvArray<KvGeVector3d> d;
  P at;
  surface.evalPointDerivs(at, KvGePoint2d(1.3, 0.9), 1, d);
  EXPECT_LT((out[1] - d[0]).length(), 1e-10);
  EXPECT_LT((out[2] - d[1]).length(), 1e-10);
  EXPECT_FALSE(piece.evaluate(surface, KvGePoint2d(0.39, 0.9), out, 1, 1e-3, 0.0));
}

// A cut piece finds the parameter of a point of its own NURBS from any start when the mode lets
// it search (negative), and only by Newton from the start otherwise; a point off the surface is
// not found either way.
TEST(KvGeSurfacePiece, CutPieceFindsThePointOnItsNurbs) {
  const KvGeNurbSurface surface = wavy();
  KvGeStackAllocator arena;
  const KvGeSurfacePiece piece(surface, KvGeRange{0.4, 2.3}, KvGeRange{0.5, 1.7}, &arena, false);
  ASSERT_FALSE(piece.isExact());
  const KvGeTolerance tol{1e-9, 1e-9};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const KvGePoint2d at(0.5 + 0.4 * i, 0.6 + 0.25 * j);
      const P target = surface.evalPoint(at);
      KvGePoint2d uv(2.3, 1.7);
      ASSERT_TRUE(piece.closestParam(surface, target, tol, uv, -1)) << at.x << " " << at.y;
      EXPECT_LT(surface.evalPoint(uv).distanceTo(target), 1e-9);
      // From the answer itself Newton needs no search.
      KvGePoint2d again = at;
      EXPECT_TRUE(piece.closestParam(surface, target, tol, again, 5));
      EXPECT_LT(surface.evalPoint(again).distanceTo(target), 1e-9);
    }
  KvGePoint2d uv(1.0, 1.0);
  const P off = surface.evalPoint(uv) + KvGeVector3d(0, 0, 1);
  EXPECT_FALSE(piece.closestParam(surface, off, tol, uv, -1));
}

TEST(KvGeSurfacePiece, WholeSurfaceIsSharedWhenBorrowed) {
  const KvGeNurbSurface surface = wavy();
  const KvGeSurfacePiece shared(surface, KvGeRange{0, 3}, KvGeRange{0, 2}, nullptr, true);
  EXPECT_EQ(shared.nurbs.allocator, nullptr);
  const KvGeSurfacePiece copied(surface, KvGeRange{0, 3}, KvGeRange{0, 2}, nullptr, false);
  EXPECT_NE(copied.nurbs.allocator, nullptr);
  ASSERT_EQ(copied.nurbs.numControlPointsU * copied.nurbs.numControlPointsV, 24);
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(copied.nurbs.controlPoints[i], shared.nurbs.controlPoints[i]);
}

TEST(KvGeSurfacePiece, BoxesTheNetCannotCoverRaiseTheCutFailure) {
  const KvGeNurbSurface surface = wavy();
  const KvGeRange cases[][2] = {{{4, 5}, {0, 1}}, {{0, 1}, {1, 1 + 1e-10}}, {{-2, -1}, {0, 2}}};
  for (const auto& box : cases) {
    try {
      const KvGeSurfacePiece piece(surface, box[0], box[1], nullptr, false);
      ADD_FAILURE();
    } catch (const KvError& e) {
      const std::string text(e.fullText().toAnsi());
      EXPECT_NE(text.find("Failed to cut NURBS surface on uvbox ["), std::string::npos) << text;
    }
  }
  try {
    const KvGeSurfacePiece piece(surface, KvGeRange{4, 5}, KvGeRange{0.25, 1}, nullptr, false);
  } catch (const KvError& e) {
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("uvbox [4; 5] x [0.25; 1]"),
              std::string::npos);
  }
}

TEST(KvGeSurfacePiece, SplitInEitherDirectionKeepsTheSurface) {
  const KvGeNurbSurface surface = wavy();
  const KvGeSphere sphere;
  KvGeStackAllocator arena;
  const KvGeSurfacePiece cut(surface, KvGeRange{0.5, 2.5}, KvGeRange{0.2, 1.8}, &arena, false);
  const KvGeSurfacePiece exact(sphere, KvGeRange{0.5, 2.5}, KvGeRange{0.2, 1.8}, &arena, false);
  struct Case {
    int32_t direction;
    double t;
    int32_t bits;
  };
  const Case cases[] = {{0, 1.7, 3}, {1, 1.0, 3}, {0, 0.5, 2}, {1, 1.8, 1}, {0, -4.0, 2}};
  for (const Case& c : cases) {
    KvGeSurfacePiece lower, upper;
    EXPECT_EQ(cut.split(c.direction, c.t, lower, upper, &arena, 1e-9), c.bits) << c.t;
    KvGeSurfacePiece exactLower, exactUpper;
    EXPECT_EQ(exact.split(c.direction, c.t, exactLower, exactUpper, &arena, 1e-9), c.bits) << c.t;
    if (c.bits != 3) continue;
    // The other direction's interval is kept on both halves.
    EXPECT_EQ(lower.interval(1 - c.direction).lowerBound, cut.interval(1 - c.direction).lowerBound);
    for (const KvGeSurfacePiece* half : {&lower, &upper}) {
      const double u = 0.5 * (half->uInterval.lowerBound + half->uInterval.upperBound);
      const double v = 0.5 * (half->vInterval.lowerBound + half->vInterval.upperBound);
      EXPECT_LT(pointOf(*half, surface, u, v).distanceTo(surface.evalPoint(KvGePoint2d(u, v))),
                1e-12);
    }
  }
}

TEST(KvGeSurfacePiece, NetLengthMeasuresTheLongerPolylinesOfADirection) {
  const KvGeNurbSurface surface = wavy();
  const KvGeSurfacePiece piece(surface, KvGeRange{0, 3}, KvGeRange{0, 2}, nullptr, false);
  // Along u the net runs over x = 0 .. 5, along v over y = 0 .. 3.
  EXPECT_GT(piece.netLength(0, surface), 5.0);
  EXPECT_GT(piece.netLength(0, surface), piece.netLength(1, surface));
  // A long thin sphere patch: the exact piece measures its 5 x 5 grid.
  const KvGeSphere sphere;
  const KvGeSurfacePiece thin(sphere, KvGeRange{-0.1, 0.1}, KvGeRange{-2, 2}, nullptr, false);
  EXPECT_NEAR(thin.netLength(1, sphere), 4 * 2 * std::sin(0.5), 1e-9);
  EXPECT_LT(thin.netLength(0, sphere), 0.21);
}

TEST(KvGeSurfacePiece, SnapsOntoTheKnotsOfTheGivenDirection) {
  const KvGeNurbSurface surface = wavy();
  const KvGeSurfacePiece piece(surface, KvGeRange{0, 3}, KvGeRange{0, 2}, nullptr, false);
  EXPECT_EQ(piece.snapToKnot(0, 2.0 + 0.0005 * 3), 2.0);
  EXPECT_EQ(piece.snapToKnot(0, 2.0 + 0.002 * 3), 2.0 + 0.002 * 3);
  EXPECT_EQ(piece.snapToKnot(1, 1.0 - 0.0005 * 2), 1.0);
  EXPECT_EQ(piece.snapToKnot(1, 1.0 - 0.002 * 2), 1.0 - 0.002 * 2);
}

TEST(KvGeSurfacePiece, ExactPiecesAskTheSurfaceForTheirNet) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kPi / 2, kPi / 2, -kPi, kPi);
  KvGeStackAllocator arena;
  const KvGeSurfacePiece small(sphere, KvGeRange{0.1, 1.0}, KvGeRange{0, 1}, &arena, false);
  const KvGePoint3d* points = nullptr;
  int32_t count = 0, nu = 0, nv = 0;
  ASSERT_TRUE(small.getControlNet(sphere, points, count, arena, &nu, &nv));
  EXPECT_EQ(count, 9);
  EXPECT_EQ(nu, 3);
  const KvGeSurfacePiece wide(sphere, KvGeRange{0.1, 1.0}, KvGeRange{0, 2}, &arena, false);
  EXPECT_FALSE(wide.getControlNet(sphere, points, count, arena, nullptr, nullptr));
  KvGePoint2d uv(0.5, 0.5);
  EXPECT_TRUE(small.closestParam(sphere, sphere.evalPoint(KvGePoint2d(0.3, 0.6)), {}, uv, 0));
  EXPECT_NEAR(uv.x, 0.3, 1e-8);
  EXPECT_NEAR(uv.y, 0.6, 1e-8);
}

TEST(KvGeSurfacePiece, SpanBoxesPairEveryUsableUSpanWithEveryVSpan) {
  const KvGeNurbSurface surface = wavy();
  KvArray<KvGeSurfaceSpanBox> spans;
  kvgeSurfaceSpanBoxes(surface, KvGeRange{0.5, 3}, KvGeRange{0, 1}, spans, 1e-9, 1e-9);
  // u spans [0.5,1], [1,2], [2,3]; v span [0,1] ([1,2] meets the box at a point).
  ASSERT_EQ(spans.length(), 3);
  EXPECT_EQ(spans[0].uRange.lowerBound, 0.5);
  for (const KvGeSurfaceSpanBox& s : spans)
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const KvGePoint2d uv(s.uRange.lowerBound + i / 8.0 * (s.uRange.upperBound - s.uRange.lowerBound),
                             s.vRange.lowerBound + j / 8.0 * (s.vRange.upperBound - s.vRange.lowerBound));
        EXPECT_EQ(s.box.distanceToPoint(surface.evalPoint(uv)), 0.0);
      }
}

}  // namespace

}  // namespace kvgesurfacepiecetest

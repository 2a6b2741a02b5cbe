#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

// Index rows of the NURBS curve queries and edits, in 2D and 3D: every index outside its array
// raises eInvalidIndex, and the curve is left as it was.
namespace kvgenurbcurveindexrowstest {
namespace {

KvResult indexRowsCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& error) {
    return error.resultCode();
  }
  return eOk;
}

// A clamped quadratic of four control points: seven knots 0 0 0 1 2 2 2, weights 1 2 2 1.
KvGeKnotSequence indexRowsKnots() {
  KvGeKnotSequence knots;
  for (double k : {0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0})
    knots.append(k);
  return knots;
}

KvArray<double> indexRowsWeights() {
  KvArray<double> weights;
  for (double w : {1.0, 2.0, 2.0, 1.0})
    weights.append(w);
  return weights;
}

KvGeNurbCurve3d indexRowsCurve3d() {
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 4; ++i)
    points.append(KvGePoint3d(i, i * i, 0));
  return KvGeNurbCurve3d(2, indexRowsKnots(), points, indexRowsWeights(), false);
}

KvGeNurbCurve2d indexRowsCurve2d() {
  KvArray<KvGePoint2d> points;
  for (int i = 0; i < 4; ++i)
    points.append(KvGePoint2d(i, i * i));
  return KvGeNurbCurve2d(2, indexRowsKnots(), points, indexRowsWeights(), false);
}

}  // namespace

TEST(KvGeNurbCurveIndexRows, IndicesOutsideTheirArraysRaiseInvalidIndex) {
  struct Case {
    const char* row;
    std::function<void()> call;
  };
  KvGeNurbCurve3d c3 = indexRowsCurve3d();
  KvGeNurbCurve2d c2 = indexRowsCurve2d();
  KvGePoint3d p3;
  KvGePoint2d p2;
  const Case cases[] = {
      {"3d knotAt -1", [&] { (void)c3.knotAt(-1); }},
      {"3d knotAt 7", [&] { (void)c3.knotAt(7); }},
      {"3d setKnotAt -1", [&] { c3.setKnotAt(-1, 0.5); }},
      {"3d setKnotAt 7", [&] { c3.setKnotAt(7, 0.5); }},
      {"3d controlPointAt 4", [&] { c3.controlPointAt(4, p3); }},
      {"3d setControlPointAt 4", [&] { c3.setControlPointAt(4, p3); }},
      {"3d weightAt 4", [&] { (void)c3.weightAt(4); }},
      {"3d assignWeightAt -1", [&] { c3.assignWeightAt(-1, 1.0); }},
      {"3d assignWeightAt 4", [&] { c3.assignWeightAt(4, 1.0); }},
      {"2d knotAt -1", [&] { (void)c2.knotAt(-1); }},
      {"2d knotAt 7", [&] { (void)c2.knotAt(7); }},
      {"2d setKnotAt -1", [&] { c2.setKnotAt(-1, 0.5); }},
      {"2d setKnotAt 7", [&] { c2.setKnotAt(7, 0.5); }},
      {"2d controlPointAt 4", [&] { c2.controlPointAt(4, p2); }},
      {"2d setControlPointAt -1", [&] { c2.setControlPointAt(-1, p2); }},
      {"2d weightAt 4", [&] { (void)c2.weightAt(4); }},
      {"2d setWeightAt 4", [&] { c2.setWeightAt(4, 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(indexRowsCodeOf(c.call), eInvalidIndex);
  }
  // Nothing of either definition moved.
  ASSERT_EQ(c3.numKnots(), 7);
  ASSERT_EQ(c2.numKnots(), 7);
  const KvGeKnotSequence knots = indexRowsKnots();
  const KvArray<double> weights = indexRowsWeights();
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(c3.knotAt(i), knots[i]);
    EXPECT_EQ(c2.knotAt(i), knots[i]);
  }
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c3.weightAt(i), weights[i]);
    EXPECT_EQ(c2.weightAt(i), weights[i]);
    EXPECT_EQ(c3.controlPointAt(i).y, i * i);
    EXPECT_EQ(c2.controlPointAt(i, p2).y, i * i);
  }
}

TEST(KvGeNurbCurveIndexRows, FitPointIndexOutsideAnswersFalse) {
  KvArray<KvGePoint3d> fit3;
  KvArray<KvGePoint2d> fit2;
  for (int i = 0; i < 4; ++i) {
    fit3.append(KvGePoint3d(i, i % 2, 0));
    fit2.append(KvGePoint2d(i, i % 2));
  }
  KvGeNurbCurve3d c3;
  c3.setFitData(fit3, KvGeVector3d(), KvGeVector3d(), kvgeDefaultTolerance);
  KvGeNurbCurve2d c2;
  c2.setFitData(fit2, KvGeVector2d(), KvGeVector2d(), kvgeDefaultTolerance);
  struct Case {
    int32_t index;
    bool inside;
  };
  for (const Case c : {Case{-1, false}, Case{0, true}, Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.index);
    KvGePoint3d p3(7, 7, 7);
    KvGePoint2d p2(7, 7);
    EXPECT_EQ(c3.getFitPointAt(c.index, p3), c.inside);
    EXPECT_EQ(c2.getFitPointAt(c.index, p2), c.inside);
    if (c.inside) {
      EXPECT_EQ(p3.x, c.index);
      EXPECT_EQ(p2.x, c.index);
    }
    EXPECT_EQ(c3.setFitPointAt(c.index, KvGePoint3d(c.index, 5, 0)), c.inside);
    EXPECT_EQ(c2.setFitPointAt(c.index, KvGePoint2d(c.index, 5)), c.inside);
  }
  EXPECT_EQ(c3.numFitPoints(), 4);
  EXPECT_EQ(c2.numFitPoints(), 4);
}

// A curve made from fit points whose definition is then edited drops its fit points and derives
// them again on demand; the count and every fit query of both dimensions see the same points.
TEST(KvGeNurbCurveIndexRows, FitPointCountSeesTheDerivedFitPoints) {
  KvArray<KvGePoint3d> fit3;
  KvArray<KvGePoint2d> fit2;
  for (int i = 0; i < 4; ++i) {
    fit3.append(KvGePoint3d(i, i * i, 0));
    fit2.append(KvGePoint2d(i, i * i));
  }
  KvGeNurbCurve3d c3;
  c3.setFitData(fit3, KvGeVector3d(), KvGeVector3d(), kvgeDefaultTolerance);
  KvGeNurbCurve2d c2;
  c2.setFitData(fit2, KvGeVector2d(), KvGeVector2d(), kvgeDefaultTolerance);
  ASSERT_GT(c3.numKnots(), 4);
  ASSERT_GT(c2.numKnots(), 4);
  c3.setKnotAt(c3.numKnots() / 2, c3.knotAt(c3.numKnots() / 2));
  c2.setKnotAt(c2.numKnots() / 2, c2.knotAt(c2.numKnots() / 2));
  // The count is asked first: it derives the points itself.
  const int32_t count3 = c3.numFitPoints();
  const int32_t count2 = c2.numFitPoints();
  EXPECT_EQ(count3, 4);
  EXPECT_EQ(count2, 4);
  KvGePoint3d first3;
  KvGePoint2d first2;
  const bool derived3 = c3.getFitPointAt(0, first3);
  const bool derived2 = c2.getFitPointAt(0, first2);
  EXPECT_EQ(derived2, derived3);
  ASSERT_TRUE(derived3);
  KvArray<KvGePoint3d> points3;
  KvArray<KvGePoint2d> points2;
  KvGeTolerance tol;
  bool tangents = false;
  KvGeVector3d s3, e3;
  KvGeVector2d s2, e2;
  ASSERT_TRUE(c3.queryFitData(points3, tol, tangents, s3, e3));
  ASSERT_TRUE(c2.getFitData(points2, tol, tangents, s2, e2));
  EXPECT_EQ(c3.numFitPoints(), points3.length());
  EXPECT_EQ(c2.numFitPoints(), points2.length());
  EXPECT_EQ(points2.length(), points3.length());
  // The derived points start and end where the fitted curve does, at (0, 0) and (3, 9).
  EXPECT_NEAR(first2.x, 0.0, 1e-9);
  EXPECT_NEAR(points2.last().x, 3.0, 1e-9);
  EXPECT_NEAR(points2.last().y, 9.0, 1e-9);
}

}  // namespace kvgenurbcurveindexrowstest

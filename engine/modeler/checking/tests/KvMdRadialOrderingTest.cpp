#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvMdCheckingServices.h"
#include "KvMdRadialOrdering.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

constexpr double kRadialPi = std::numbers::pi;

class KvMdRadialOrderingTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

// The edge both cubes share: the one with two copairs.
KvMdEdge* sharedEdgeOf(const KvMdBody& body) {
  for (KvMdEdge* edge : body.collectEdges())
    if (edge->copairs.length() == 2) return edge;
  return nullptr;
}

// Where a face of the two cubes lies as seen from the shared edge on the z axis: the unit
// direction from the axis to its centre.
KvGeVector3d sideOfAxis(const KvMdFace& face) {
  const KvGeExtents3d box = face.getExtents();
  const KvGeVector3d centre((box.minPoint.x + box.maxPoint.x) / 2,
                            (box.minPoint.y + box.maxPoint.y) / 2, 0.0);
  return centre.unitCopy();
}

// The clockwise angle about +z from a to b, in [0, 2 pi).
double clockwiseAboutZ(const KvGeVector3d& a, const KvGeVector3d& b) {
  double angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
  angle = -angle;
  if (angle < -1e-9) angle += 2 * kRadialPi;
  return angle;
}

TEST_F(KvMdRadialOrderingTest, FourFacesAroundAnEdgeComeInClockwiseOrderOnEveryRun) {
  const std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdEdge* edge = sharedEdgeOf(*body);
  ASSERT_NE(edge, nullptr);
  KvArray<KvMdFace*> faces = edge->collectFaces();
  ASSERT_EQ(faces.length(), 4);
  const KvGePoint3d point(0, 0, 0.5);
  const KvGeVector3d tangent(0, 0, 1);
  // Every face first in turn: the rest follow clockwise about the tangent from it.
  for (int32_t first = 0; first < faces.length(); ++first) {
    std::vector<KvMdFace*> previous;
    for (int run = 0; run < 3; ++run) {
      KvArray<KvMdRadialFaceEntry> entries;
      for (int32_t k = 0; k < faces.length(); ++k) {
        KvMdRadialFaceEntry entry;
        entry.face = faces[(first + k) % faces.length()];
        entries.pushBack(entry);
      }
      ASSERT_TRUE(kvmdOrderFacesAroundEdge(kvgeDefaultTolerance, entries, point, tangent));
      ASSERT_EQ(entries.length(), 4);
      EXPECT_EQ(entries[0].face, faces[first]);
      const KvGeVector3d start = sideOfAxis(*entries[0].face);
      std::vector<KvMdFace*> order;
      for (int32_t k = 0; k < entries.length(); ++k) {
        const KvMdRadialFaceEntry& entry = entries[k];
        order.push_back(entry.face);
        EXPECT_EQ(entry.section, nullptr);
        EXPECT_NEAR(entry.angleValue, k * kRadialPi / 2, 1e-9) << "entry " << k;
        EXPECT_NEAR(clockwiseAboutZ(start, sideOfAxis(*entry.face)), k * kRadialPi / 2, 1e-9);
        EXPECT_NEAR(entry.direction.unitCopy().dotProduct(sideOfAxis(*entry.face)), 1.0, 1e-9);
        EXPECT_NEAR(entry.normal.z, 0.0, 1e-12);
        EXPECT_NEAR(std::fabs(entry.normal.dotProduct(sideOfAxis(*entry.face))), 0.0, 1e-9);
        EXPECT_LT(entry.sectionRange[0], entry.sectionRange[1]);
      }
      if (run > 0) EXPECT_EQ(order, previous);
      previous = order;
    }
  }
}

TEST_F(KvMdRadialOrderingTest, FaceWhoseCutMissesThePointFailsAndKeepsTheGivenOrder) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  // The edge on the z axis: the faces x = 0 and y = 0 hold it; x = 1 is cut one unit away.
  KvArray<KvMdFace*> chosen;
  for (KvMdFace* face : box->collectFaces()) {
    const KvGeExtents3d e = face->getExtents();
    if (e.minPoint.x == 0 && e.maxPoint.x == 0) chosen.insertAtIndex(0, face);
    if (e.minPoint.x == 1 && e.maxPoint.x == 1) chosen.pushBack(face);
  }
  ASSERT_EQ(chosen.length(), 2);
  KvArray<KvMdRadialFaceEntry> entries;
  for (KvMdFace* face : chosen) {
    KvMdRadialFaceEntry entry;
    entry.face = face;
    entries.pushBack(entry);
  }
  EXPECT_FALSE(kvmdOrderFacesAroundEdge(kvgeDefaultTolerance, entries, KvGePoint3d(0, 0, 0.5),
                                        KvGeVector3d(0, 0, 1)));
  ASSERT_EQ(entries.length(), 2);
  EXPECT_EQ(entries[0].face, chosen[0]);
  EXPECT_EQ(entries[1].face, chosen[1]);
  for (const KvMdRadialFaceEntry& entry : entries) {
    EXPECT_EQ(entry.section, nullptr);
    EXPECT_EQ(entry.direction.length(), 0.0);
  }
}

TEST_F(KvMdRadialOrderingTest, NextFaceNeedsThreeFacesAndFindsTheNeighbour) {
  const std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdEdge* edge = sharedEdgeOf(*body);
  ASSERT_NE(edge, nullptr);
  const KvArray<KvMdFace*> all = edge->collectFaces();
  KvMdFace* next = all[0];
  bool flag = true;
  EXPECT_FALSE(kvmdNextFaceAroundEdge(edge, KvArray<KvMdFace*>{all[0], all[1]}, next, flag,
                                      kvgeDefaultTolerance));
  EXPECT_EQ(next, nullptr);
  EXPECT_FALSE(flag);

  // From each face the answer is the other cube's face across the empty quarter beside it (the
  // mirror of its side in the line y = -x), turned the other way, whichever way the edge runs.
  for (int32_t first = 0; first < all.length(); ++first) {
    KvArray<KvMdFace*> faces{all[first]};
    for (int32_t k = 1; k < all.length(); ++k)
      faces.pushBack(all[(first + k) % all.length()]);
    next = nullptr;
    flag = false;
    ASSERT_TRUE(kvmdNextFaceAroundEdge(edge, faces, next, flag, kvgeDefaultTolerance));
    ASSERT_NE(next, nullptr);
    const KvGeVector3d side = sideOfAxis(*all[first]);
    const KvGeVector3d across = sideOfAxis(*next);
    EXPECT_NEAR(across.x, -side.y, 1e-9) << kvmdTopologyLabel(all[first]);
    EXPECT_NEAR(across.y, -side.x, 1e-9) << kvmdTopologyLabel(all[first]);
    EXPECT_TRUE(flag) << kvmdTopologyLabel(all[first]);
  }
}

TEST_F(KvMdRadialOrderingTest, OrientationOnABoxEdgeOrdersTheGivenFaceTwice) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdEdge* axisEdge = nullptr;
  for (KvMdEdge* edge : box->collectEdges()) {
    const KvGeExtents3d e = edge->getExtents();
    if (e.maxPoint.x == 0 && e.maxPoint.y == 0) axisEdge = edge;
  }
  ASSERT_NE(axisEdge, nullptr);
  KvArray<KvGeVector3d> derivatives;
  axisEdge->curve3d->evaluate(0.5, 1, derivatives);
  const KvGeVector3d tangent = derivatives[0].unitCopy();
  for (KvMdFace* face : axisEdge->collectFaces()) {
    bool flag = false;
    ASSERT_TRUE(kvmdFacesAroundEdgeOrientation(face, axisEdge, kvgeDefaultTolerance, flag));
    // The given face comes back last (its second copy lies at angle 2 pi); its cut runs into
    // the face and its normal points out of the cube.
    const KvGeVector3d into = sideOfAxis(*face);
    const KvGeVector3d outward = into.x != 0 ? KvGeVector3d(0, -1, 0) : KvGeVector3d(-1, 0, 0);
    EXPECT_EQ(flag, into.cross(outward).dotProduct(tangent) > 0) << kvmdTopologyLabel(face);
  }
}

TEST_F(KvMdRadialOrderingTest, CurvesEndingAtThePointComeOutReversedAndInOrder) {
  const KvGePoint3d o(0, 0, 0);
  // Lengths 2, 3, 1: start directions are derivatives, not unit.
  auto* east = new KvGeLineSeg3d(KvGePoint3d(2, 0, 0), o);  // ends at o
  auto* north = new KvGeLineSeg3d(o, KvGePoint3d(0, 3, 0));
  auto* south = new KvGeLineSeg3d(KvGePoint3d(0, -1, 0), o);  // ends at o
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  owned.emplace_back(east);
  owned.emplace_back(north);
  owned.emplace_back(south);
  KvArray<KvGeCurve3d*> curves{east, north, south};
  kvmdOrderCurvesAroundPoint(curves, {}, o, KvGeVector3d(0, 0, 1), 1e-6);
  for (KvGeCurve3d* curve : curves) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    EXPECT_LT(curve->evalPoint(interval.lowerBound).distanceTo(o), 1e-12);
  }
  // Clockwise about +z from east: south, then north.
  ASSERT_EQ(curves.length(), 3);
  EXPECT_EQ(curves[0], south);
  EXPECT_EQ(curves[1], north);
  EXPECT_EQ(curves[2], east);

  const KvArray<KvGeVector3d> directions =
      kvmdCurveStartDirections(KvArray<KvGeCurve3d*>{east, north}, KvGeVector3d(0, 0, 1), 1e-6);
  EXPECT_NEAR(directions[0].x, 2.0, 1e-12);
  EXPECT_NEAR(directions[1].y, 3.0, 1e-12);
}

TEST_F(KvMdRadialOrderingTest, CurvesWithOneTangentAreToldApartByTheirChords) {
  const KvGePoint3d o(0, 0, 0);
  // A line along +x and two unit arcs leaving o along +x, one bending towards +y, one towards
  // -y: the same tangent at o.
  auto* line = new KvGeLineSeg3d(o, KvGePoint3d(1, 0, 0));
  auto* up = new KvGeCircArc3d(KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(0, -1, 0),
                               1.0, 0.0, kRadialPi / 2);
  auto* down = new KvGeCircArc3d(KvGePoint3d(0, -1, 0), KvGeVector3d(0, 0, -1),
                                 KvGeVector3d(0, 1, 0), 1.0, 0.0, kRadialPi / 2);
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  owned.emplace_back(line);
  owned.emplace_back(up);
  owned.emplace_back(down);
  const KvGeVector3d axis(0, 0, 1);
  const KvArray<KvGeCurve3d*> curves{line, up, down};
  KvArray<KvGeVector3d> tangents;
  for (KvGeCurve3d* c : curves) {
    KvArray<KvGeVector3d> d;
    c->evaluate(0.0, 1, d);
    tangents.pushBack(d[0]);
  }
  ASSERT_TRUE(kvmdHasCoincidentDirections(tangents, axis, 1e-6));
  const KvArray<KvGeVector3d> directions = kvmdCurveStartDirections(curves, axis, 1e-6);
  ASSERT_EQ(directions.length(), 3);
  EXPECT_FALSE(kvmdHasCoincidentDirections(directions, axis, 1e-6));
  for (const KvGeVector3d& d : directions)
    EXPECT_NEAR(d.length(), 1.0, 1e-12);
  EXPECT_GT(directions[1].y, 0.0);
  EXPECT_LT(directions[2].y, 0.0);

  KvArray<KvGeCurve3d*> ordered = curves;
  kvmdOrderCurvesAroundPoint(ordered, {}, o, axis, 1e-6);
  // Clockwise about +z from the line: the arc bending down, then the one bending up.
  EXPECT_EQ(ordered[0], down);
  EXPECT_EQ(ordered[1], up);
  EXPECT_EQ(ordered[2], line);
}

TEST_F(KvMdRadialOrderingTest, StartDirectionIsTakenAtTheStartOfTheInterval) {
  // A quarter arc from angle pi/2 to pi: its derivative at parameter 0 would point along +y,
  // at its start it points along -x.
  KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                    kRadialPi / 2, kRadialPi);
  const KvArray<KvGeVector3d> directions =
      kvmdCurveStartDirections(KvArray<KvGeCurve3d*>{&arc}, KvGeVector3d(0, 0, 1), 1e-6);
  ASSERT_EQ(directions.length(), 1);
  EXPECT_NEAR(directions[0].x, -1.0, 1e-12);
  EXPECT_NEAR(directions[0].y, 0.0, 1e-12);
}

TEST_F(KvMdRadialOrderingTest, SideDirectionCarriesTheFirstCurveOverTheReferenceCurve) {
  const KvGePoint3d o(0, 0, 0);
  // Clockwise from east: "nearly east" a ten-thousandth of a radian clockwise of it, north,
  // east itself last. A side direction that turns "nearly east" counter-clockwise past east
  // puts east before it.
  KvGeLineSeg3d east(o, KvGePoint3d(1, 0, 0)), north(o, KvGePoint3d(0, 1, 0)),
      nearlyEast(o, KvGePoint3d(1, -1e-4, 0));
  const KvGeVector3d axis(0, 0, 1);
  struct Case {
    KvGeVector3d side;
    bool moved;
  };
  const std::vector<Case> cases = {{KvGeVector3d(0, 1, 0), true}, {KvGeVector3d(0, -1, 0), false}};
  for (const Case& c : cases) {
    KvArray<KvGeCurve3d*> curves{&east, &north, &nearlyEast};
    const std::map<const KvGeCurve3d*, KvGeVector3d> sides = {{&nearlyEast, c.side}};
    kvmdOrderCurvesAroundPoint(curves, sides, o, axis, 1e-3);
    const KvArray<KvGeCurve3d*> expected = c.moved
                                               ? KvArray<KvGeCurve3d*>{&east, &nearlyEast, &north}
                                               : KvArray<KvGeCurve3d*>{&nearlyEast, &north, &east};
    ASSERT_EQ(curves.length(), 3);
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(curves[i], expected[i]) << "side " << c.side.y << " index " << i;
  }
}

TEST_F(KvMdRadialOrderingTest, CurvesAtEqualAnglesKeepTheirGivenOrder) {
  const KvGePoint3d o(0, 0, 0);
  KvGeLineSeg3d east(o, KvGePoint3d(1, 0, 0)), p(o, KvGePoint3d(0, 1, 0)),
      q(o, KvGePoint3d(0, 1, 0));
  for (int run = 0; run < 2; ++run) {
    KvArray<KvGeCurve3d*> forward{&east, &p, &q}, backward{&east, &q, &p};
    kvmdOrderCurvesAroundPoint(forward, {}, o, KvGeVector3d(0, 0, 1), 1e-6);
    kvmdOrderCurvesAroundPoint(backward, {}, o, KvGeVector3d(0, 0, 1), 1e-6);
    EXPECT_EQ(forward[0], &p);
    EXPECT_EQ(forward[1], &q);
    EXPECT_EQ(backward[0], &q);
    EXPECT_EQ(backward[1], &p);
    EXPECT_EQ(forward[2], &east);
  }
}

// The code of an error, under the text an error with a message wraps it in.
KvResult radialErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

TEST_F(KvMdRadialOrderingTest, EmptyOrNullCurveListsAreErrorsThatChangeNothing) {
  // The second curve ends at the point: a list with a null after it must not reverse it.
  KvGeLineSeg3d toPoint(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 0, 0));
  struct Case {
    KvArray<KvGeCurve3d*> curves;
    KvResult code;
  };
  const std::vector<Case> cases = {
      {{}, eInvalidIndex}, {{nullptr}, eNullPtr}, {{&toPoint, nullptr}, eNullPtr}};
  for (const Case& c : cases) {
    KvArray<KvGeCurve3d*> curves = c.curves;
    try {
      kvmdOrderCurvesAroundPoint(curves, {}, KvGePoint3d(), KvGeVector3d(0, 0, 1), 1e-6);
      ADD_FAILURE() << "no error for " << c.curves.length() << " curves";
    } catch (const KvError& e) {
      EXPECT_EQ(radialErrorCode(e), c.code);
    }
    EXPECT_EQ(curves.length(), c.curves.length());
  }
  KvGeParamInterval interval;
  toPoint.getInterval(interval);
  EXPECT_EQ(toPoint.evalPoint(interval.lowerBound), KvGePoint3d(1, 0, 0));
  try {
    kvmdCurveStartDirections(KvArray<KvGeCurve3d*>{nullptr}, KvGeVector3d(0, 0, 1), 1e-6);
    ADD_FAILURE() << "no error for a null curve";
  } catch (const KvError& e) {
    EXPECT_EQ(radialErrorCode(e), eNullPtr);
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegion.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

KvResult regionErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// The call must raise the code and, when text is given, exactly this text.
void expectRegionError(const std::function<void()>& call, KvResult code, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << (text ? text : "an error");
  } catch (const KvError& e) {
    EXPECT_EQ(regionErrorCode(e), code) << (text ? text : "");
    if (!text) return;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

// Corner i of the fixture box a x b x c.
KvGePoint3d boxCorner(int i, double a, double b, double c) {
  return KvGePoint3d((i & 1) ? a : 0.0, (i & 2) ? b : 0.0, (i & 4) ? c : 0.0);
}

// A face on the world plane whose loops are unit squares starting at the given x offsets.
std::unique_ptr<KvMdBody> makeSquaresFace(const std::vector<double>& offsets, bool seamless) {
  KvMdTopologyFactory factory;
  KvArray<KvMdLoop*> loops;
  for (double x0 : offsets) {
    const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 1, 0, 0),
                              KvGePoint3d(x0 + 1, 1, 0), KvGePoint3d(x0, 1, 0)};
    KvMdVertex* v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = factory.createVertex(p[i]);
    KvArray<KvMdCoedge*> coedges;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(p[i], p[j]), false,
                                       KvGeParamInterval(0.0, 1.0), v[i], v[j]);
      coedges.pushBack(factory.createCoedge(
          e, 0, new KvGeLineSeg2d(KvGePoint2d(p[i].x, p[i].y), KvGePoint2d(p[j].x, p[j].y)), false,
          KvGeParamInterval(0.0, 1.0)));
    }
    loops.pushBack(factory.createLoop(coedges));
  }
  KvMdFace* face = factory.createFace(new KvGePlane(), false, loops, seamless);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

TEST(KvMdFaceRegionTest, TakesTheSurfacePeriods) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvMdFaceRegion planar(box->storage->faces[0]);
  EXPECT_EQ(planar.periods[0], 0.0);
  EXPECT_EQ(planar.periods[1], 0.0);

  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 2);
  KvMdFace* side = cylinder->storage->faces[2];
  const KvMdFaceRegion round(side);
  // The fixture's angle is the v parameter; along the axis nothing repeats.
  EXPECT_EQ(round.periods[0], 0.0);
  EXPECT_NEAR(round.periods[1], 2 * std::numbers::pi, 1e-12);

  KvMdCoedge* band = side->loops[0]->coedges[1];
  band->periodShiftV = -1;
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range;
  bool reversed = true;
  KvGeVector2d shift;
  round.getCurveProps2d(round.getLoop(0), 1, curve, range, reversed, shift);
  EXPECT_EQ(curve, band->curve2d);
  EXPECT_EQ(shift.x, 0.0);
  EXPECT_NEAR(shift.y, -2 * std::numbers::pi, 1e-12);
  EXPECT_FALSE(reversed);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);

  KvMdFace bare;
  const KvMdFaceRegion none(&bare);
  EXPECT_EQ(none.periods[0], 0.0);
  EXPECT_EQ(none.periods[1], 0.0);
}

TEST(KvMdFaceRegionTest, AnswersStartVerticesAndDirectionsFromTheCopairs) {
  const double a = 2, b = 3, c = 5;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  // Corner indices of the fixture's faces, in loop order.
  const int faceCorners[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  int secondSlots = 0;
  for (int f = 0; f < 6; ++f) {
    KvMdFace* face = box->storage->faces[f];
    const KvMdFaceRegion region(face);
    int32_t loops = 0;
    EXPECT_EQ(region.getSurface(loops), face->surface);
    ASSERT_EQ(loops, 1);
    const KvGeLoopHandle loop = region.getLoop(0);
    bool loopReversed = true;
    int32_t n = 0;
    region.getLoopProps(loop, loopReversed, n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(loopReversed, face->isUvOrientationReversed());
    for (int k = 0; k <= 4; ++k) {
      SCOPED_TRACE(k);
      KvGePoint3d point;
      double tolerance = -7;
      region.getVertexProps(loop, k, point, &tolerance);
      EXPECT_TRUE(point.isEqualTo(boxCorner(faceCorners[f][k % 4], a, b, c)));
      EXPECT_EQ(tolerance, 0.0);
      if (k == 4) continue;
      const KvGeCurve3d* curve = nullptr;
      KvGeRange range;
      bool against = false;
      double deviation = -1;
      region.getCurveProps3d(loop, k, curve, range, against, &deviation);
      const KvMdCoedge* coedge = face->loops[0]->coedges[k];
      EXPECT_EQ(curve, coedge->edge->curve3d);
      EXPECT_EQ(deviation, 0.0);
      // The curve runs against the coedge when its start is not the coedge's first corner.
      const KvGePoint3d curveStart = curve->evalPoint(range.lowerBound);
      EXPECT_EQ(against, !curveStart.isEqualTo(boxCorner(faceCorners[f][k], a, b, c)));
      if (coedge->isSecondInCopair()) ++secondSlots;
    }
  }
  EXPECT_GT(secondSlots, 0);

  KvMdVertex* v = box->storage->vertices[0];
  v->tolerance = 0.125;
  const KvMdFaceRegion region(box->storage->faces[0]);
  KvGePoint3d point;
  double tolerance = 0;
  region.getVertexProps(region.getLoop(0), 0, point, &tolerance);
  EXPECT_EQ(tolerance, 0.125);
}

TEST(KvMdFaceRegionTest, ACoedgeWithoutParameterCurveAnswersNull) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                   KvGeParamInterval(0.0, 1.0), a, b);
  KvMdCoedge* coedge = factory.createCoedgeDefault(e, 0);
  KvMdFace* face = factory.createFace(
      new KvGePlane(), false, KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{coedge})},
      false);
  const KvMdFaceRegion region(face);
  const KvGeCurve2d* curve = reinterpret_cast<const KvGeCurve2d*>(&region);
  KvGeRange range;
  bool reversed = true;
  KvGeVector2d shift;
  region.getCurveProps2d(region.getLoop(0), 0, curve, range, reversed, shift);
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(range.lowerBound, -1e100);
  EXPECT_EQ(range.upperBound, 1e100);
  EXPECT_FALSE(reversed);
}

TEST(KvMdFaceRegionTest, RefusesBadHandlesAndMissingElements) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdFace* face = box->storage->faces[0];
  KvMdLoop* loop = face->loops[0];
  const KvMdFaceRegion region(face);
  const KvGeLoopHandle good = region.getLoop(0);
  const KvGeLoopHandle faceHandle{static_cast<const KvMdTopology*>(face), 0};
  const KvGeLoopHandle nullHandle{};
  const KvGeCurve2d* c2 = nullptr;
  const KvGeCurve3d* c3 = nullptr;
  KvGeRange range;
  bool flag = false;
  KvGeVector2d shift;
  KvGePoint3d point;
  int32_t n = 0;
  for (const KvGeLoopHandle& bad : {faceHandle, nullHandle}) {
    expectRegionError([&] { region.getLoopProps(bad, flag, n); }, eNullPtr, "loop pointer is null");
    expectRegionError([&] { region.getCurveProps2d(bad, 0, c2, range, flag, shift); }, eNullPtr,
                      "loop pointer is null");
    expectRegionError([&] { region.getCurveProps3d(bad, 0, c3, range, flag, nullptr); }, eNullPtr,
                      "loop pointer is null");
    expectRegionError([&] { region.getVertexProps(bad, 0, point, nullptr); }, eNullPtr,
                      "loop pointer is null");
  }
  expectRegionError([&] { region.getLoop(1); }, eInvalidIndex, nullptr);
  expectRegionError([&] { region.getCurveProps2d(good, 4, c2, range, flag, shift); }, eInvalidIndex,
                    nullptr);
  expectRegionError([&] { region.getVertexProps(good, 5, point, nullptr); }, eInvalidIndex,
                    nullptr);

  KvMdCoedge* coedge = loop->coedges[0];
  KvMdEdge* edge = coedge->edge;
  KvMdVertex* start = edge->start;
  KvMdVertex* end = edge->end;
  edge->start = edge->end = nullptr;
  expectRegionError([&] { region.getVertexProps(good, 0, point, nullptr); }, eNullPtr,
                    "vertex pointer is null");
  edge->start = start;
  edge->end = end;
  coedge->edge = nullptr;
  expectRegionError([&] { region.getCurveProps3d(good, 0, c3, range, flag, nullptr); }, eNullPtr,
                    "edge pointer is null");
  expectRegionError([&] { region.getVertexProps(good, 0, point, nullptr); }, eNullPtr,
                    "edge pointer is null");
  coedge->edge = edge;
  loop->coedges.writableAt(0) = nullptr;
  expectRegionError([&] { region.getCurveProps2d(good, 0, c2, range, flag, shift); }, eNullPtr,
                    "coedge pointer is null");
  loop->coedges.writableAt(0) = coedge;

  KvMdFaceRegion changeable(face);
  EXPECT_FALSE(changeable.isPointInRegion3dEnabled());
  expectRegionError([&] { changeable.enablePointInRegion3d(true); }, eNotImplementedYet,
                    "KvMdFaceRegion::enablePointInRegion3d not implemented for this region type");
}

TEST(KvMdFaceRegionTest, ParameterBoxTakesTheOuterLoopUnlessSeamless) {
  struct Case {
    bool seamless;
    std::vector<double> offsets;
    bool valid;
    double maxU;
  };
  const Case cases[] = {
      {false, {0.0, 2.0}, true, 1.0},
      {true, {0.0, 2.0}, true, 3.0},
      {true, {}, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seamless);
    const std::unique_ptr<KvMdBody> body = makeSquaresFace(c.offsets, c.seamless);
    const KvMdFaceRegion region(body->storage->faces[0]);
    // Answered through the kernel's interface, as its region code asks it.
    const KvGeRegionInterface& asRegion = region;
    EXPECT_EQ(asRegion.isSeamless(), c.seamless);
    KvGeExtents2d box;
    region.getParamExtents(box);
    ASSERT_EQ(box.isValidExtents(), c.valid);
    if (!c.valid) continue;
    EXPECT_NEAR(box.minPoint.x, 0.0, 1e-12);
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-12);
    EXPECT_NEAR(box.maxPoint.x, c.maxU, 1e-12);
    EXPECT_NEAR(box.maxPoint.y, 1.0, 1e-12);
  }
  const std::unique_ptr<KvMdBody> empty = makeSquaresFace({}, false);
  const KvMdFaceRegion region(empty->storage->faces[0]);
  KvGeExtents2d box;
  expectRegionError([&] { region.getParamExtents(box); }, eGeneralModelingFailure,
                    "Face with no loops");
  KvGeExtents3d edges;
  region.getEdgeExtents(edges, nullptr);
  EXPECT_FALSE(edges.isValidExtents());
}

TEST(KvMdFaceRegionTest, BoxesComeFromTheFaceAndItsLoops) {
  const double a = 2, b = 3, c = 5;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  KvMdFace* top = box->storage->faces[1];
  const KvMdFaceRegion region(top);
  const KvGeTolerance tol{1e-9, 1e-9};
  KvGeExtents3d edges;
  region.getEdgeExtents(edges, nullptr);
  EXPECT_TRUE(edges.isEqualTo(KvGeExtents3d(KvGePoint3d(0, 0, c), KvGePoint3d(a, b, c)), tol));
  // A frame moved by t sees the box moved by -t.
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 1));
  region.getEdgeExtents(edges, &moved);
  EXPECT_TRUE(edges.isEqualTo(
      KvGeExtents3d(KvGePoint3d(-1, -1, c - 1), KvGePoint3d(a - 1, b - 1, c - 1)), tol));

  KvGeExtents3d whole;
  region.getExtents3d(whole, nullptr);
  EXPECT_TRUE(whole.isEqualTo(top->getExtents(), tol));
  EXPECT_TRUE(whole.isEqualTo(KvGeExtents3d(KvGePoint3d(0, 0, c), KvGePoint3d(a, b, c)), tol));

  EXPECT_FALSE(top->uvBox.isBounded());
  KvGeUvBox uv;
  region.getUvBox(uv, nullptr);
  ASSERT_TRUE(top->uvBox.isBounded());
  EXPECT_EQ(uv.u.lowerBound, top->uvBox.u.lowerBound);
  EXPECT_EQ(uv.u.upperBound, top->uvBox.u.upperBound);
  EXPECT_EQ(uv.v.upperBound, top->uvBox.v.upperBound);
  // The fixture's top face spans a in u and b in v.
  EXPECT_NEAR(uv.u.upperBound - uv.u.lowerBound, a, 1e-9);
  EXPECT_NEAR(uv.v.upperBound - uv.v.lowerBound, b, 1e-9);
  // The cached box answers until the caches are dropped.
  top->uvBox.u = KvGeParamInterval(-4.0, 4.0);
  region.getUvBox(uv, nullptr);
  EXPECT_EQ(uv.u.upperBound, 4.0);
}

}  // namespace

// The geometry, colour and spline answers of the topology views, checked against the records
// and against the library curves and surfaces evaluated here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFaceSpline.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvIBrEntity.h"

namespace {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

template <class View, class Step>
std::vector<View*> viewGeometryWalk(Step step) {
  std::vector<View*> out;
  View* cursor = nullptr;
  View* first = step(nullptr, cursor);
  for (View* v = first; v && out.size() < 1000;) {
    out.push_back(v);
    v = step(first, cursor);
    if (v == first) break;
  }
  return out;
}

TEST(AcisBrepViewGeometry, FacesAndCoedgesOfABoxGiveSurfacesAndCurvesThatMeetTheirVertices) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(1, true)));
  KvIBrFile* brep = file.brepFile();
  const auto faces = viewGeometryWalk<KvIBrFace>(
      [&](KvIBrFace* s, KvIBrFace*& c) { return brep->stepFace(s, c); });
  ASSERT_EQ(faces.size(), 6u);
  int coloured = 0;
  for (KvIBrFace* face : faces) {
    KvGeEntityKind kind = kEntity3d;
    ASSERT_TRUE(face->getSurfaceKind(kind));
    EXPECT_EQ(kind, kPlane);
    std::unique_ptr<KvGeSurface> surface(face->createSurface());
    ASSERT_NE(surface, nullptr);
    KvGeNurbSurface nurbs;
    EXPECT_TRUE(face->fillNurbSurface(nurbs));
    uint32_t packed = 0;
    uint16_t index = 0;
    if (face->getTrueColor(packed) || face->getColorIndex(index)) ++coloured;
    KvIBrLoop* loopCursor = nullptr;
    KvIBrLoop* loop = face->stepLoop(nullptr, loopCursor);
    ASSERT_NE(loop, nullptr);
    const auto coedges = viewGeometryWalk<KvIBrCoedge>(
        [&](KvIBrCoedge* s, KvIBrCoedge*& c) { return loop->stepCoedge(s, c); });
    ASSERT_EQ(coedges.size(), 4u);
    for (KvIBrCoedge* coedge : coedges) {
      KvIBrEdge* edge = coedge->edge();
      ASSERT_NE(edge, nullptr);
      EXPECT_EQ(edge->curveKind(), kLineSeg3d);
      KvGeCurve3d* raw = nullptr;
      ASSERT_EQ(edge->getCurve(raw), eOk);
      std::unique_ptr<KvGeCurve3d> own(raw);
      ASSERT_NE(own, nullptr);
      // The coedge's curve runs from the start vertex in coedge direction.
      const bool forward = loop->isCoedgeSameSense(coedge);
      KvGePoint3d from, to;
      (forward ? edge->startVertex() : edge->endVertex())->getPoint(from);
      (forward ? edge->endVertex() : edge->startVertex())->getPoint(to);
      std::unique_ptr<KvGeCurve3d> along(loop->createEdgeCurve(coedge));
      ASSERT_NE(along, nullptr);
      KvGePoint3d s, e;
      ASSERT_TRUE(along->hasStartPoint(s));
      ASSERT_TRUE(along->hasEndPoint(e));
      EXPECT_LT(s.distanceTo(from), 1e-9);
      EXPECT_LT(e.distanceTo(to), 1e-9);
      KvGeNurbCurve3d nurbCurve;
      ASSERT_TRUE(loop->fillEdgeNurbCurve(coedge, nurbCurve));
      EXPECT_LT(nurbCurve.evalPoint(nurbCurve.startParam()).distanceTo(from), 1e-9);
      // A straight edge fills the NURBS form of its segment, in curve direction.
      ASSERT_TRUE(edge->fillNurbCurve(nurbCurve));
      KvGePoint3d curveStart;
      edge->startVertex()->getPoint(curveStart);
      EXPECT_LT(nurbCurve.evalPoint(nurbCurve.startParam()).distanceTo(curveStart), 1e-9);
      // The vertex lies on the face's surface at its parameters in the loop.
      KvGePoint2d uv;
      ASSERT_TRUE(edge->startVertex()->getParamInLoop(uv, loop));
      KvGePoint3d at;
      edge->startVertex()->getPoint(at);
      EXPECT_LT(surface->evalPoint(uv).distanceTo(at), 1e-9);
      EXPECT_FALSE(edge->startVertex()->getParamInLoop(uv, nullptr));
    }
  }
  EXPECT_EQ(coloured, 1) << "the fixture colours its first face only";
}

// The box's colour attribute moved from its first face to its first edge (record 39), and a
// pcurve (a 2D line from (0, 0) to (1, 1) on the first face's plane) given to the first coedge.
std::string boxWithEdgeColourAndPCurve() {
  std::string text = kvacisfixtures::boxesSat(1, true);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("face $85 -1 $-1 $4 ", "face $-1 -1 $-1 $4 ");
  replace("edge $-1 -1 $-1 $51 0 $54 1 $15 ", "edge $85 -1 $-1 $51 0 $54 1 $15 ");
  replace("color-adesk-attrib $-1 -1 $-1 $-1 $3 1 #", "color-adesk-attrib $-1 -1 $-1 $-1 $39 5 #");
  replace("coedge $-1 -1 $-1 $16 $18 $35 $39 forward $9 $-1 #",
          "coedge $-1 -1 $-1 $16 $18 $35 $39 forward $9 $86 #");
  replace("700 86 1 0", "700 0 1 0");
  replace("End-of-ACIS-data",
          "pcurve $-1 -1 $-1 0 forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 "
          "0 0 1 1 0 0 forward_v I I I I } 0 0 #\r\nEnd-of-ACIS-data");
  return text;
}

TEST(AcisBrepViewGeometry, EdgesTellTheirColoursAndLoopsTheirCoedgesParameterCurves) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, boxWithEdgeColourAndPCurve()));
  // In memory the header leads: the first edge at 40, the first loop at 10, its coedges from 16.
  ENTITY* edgeRecord = file.recordAt(40);
  ASSERT_TRUE(edgeRecord->isA(ACIS::RecordClass::Edge));
  auto* coloured = dynamic_cast<KvIBrEdge*>(file.viewOf(edgeRecord));
  auto* plain = dynamic_cast<KvIBrEdge*>(file.viewOf(file.recordAt(41)));
  ASSERT_NE(coloured, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(coloured->hasColorAttribute(uint8_t(ACIS::kColorIndex)));
  EXPECT_FALSE(coloured->hasColorAttribute(uint8_t(ACIS::kColorTrue)));
  EXPECT_FALSE(plain->hasColorAttribute(uint8_t(ACIS::kColorIndex)));
  uint16_t index = 0;
  uint32_t packed = 0;
  EXPECT_TRUE(coloured->getColorIndex(index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(coloured->getTrueColor(packed));
  EXPECT_FALSE(plain->getColorIndex(index));

  auto* loop = dynamic_cast<KvIBrLoop*>(file.viewOf(file.recordAt(10)));
  auto* withCurve = dynamic_cast<KvIBrCoedge*>(file.viewOf(file.recordAt(16)));
  auto* without = dynamic_cast<KvIBrCoedge*>(file.viewOf(file.recordAt(17)));
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(withCurve, nullptr);
  ASSERT_NE(without, nullptr);
  std::unique_ptr<KvGeCurve2d> made(loop->createParamCurve(withCurve));
  ASSERT_NE(made, nullptr);
  EXPECT_NEAR(made->evalPoint(0.25).distanceTo(KvGePoint2d(0.25, 0.25)), 0, 1e-12);
  KvGeNurbCurve2d filled;
  ASSERT_TRUE(loop->fillParamNurbCurve(withCurve, filled));
  EXPECT_NEAR(filled.evalPoint(0.75).distanceTo(KvGePoint2d(0.75, 0.75)), 0, 1e-12);
  EXPECT_EQ(loop->createParamCurve(without), nullptr);
  EXPECT_FALSE(loop->fillParamNurbCurve(without, filled));
}

TEST(AcisBrepViewGeometry, AnEdgeWithoutCurveAndAFaceWithoutSurface) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(1)));
  ENTITY* edge = file.entityOfSubentId(2, 1);
  dynamic_cast<TableRecord*>(edge)->field(field::kEdgeCurve).ref.set(nullptr);
  auto* view = dynamic_cast<KvIBrEdge*>(file.viewOf(edge));
  ASSERT_NE(view, nullptr);
  KvGeCurve3d* curve = reinterpret_cast<KvGeCurve3d*>(&file);  // must be reset
  EXPECT_EQ(view->getCurve(curve), eDegenerateGeometry);
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(view->curveKind(), kExternalCurve3d);
  ENTITY* face = file.entityOfSubentId(1, 1);
  dynamic_cast<TableRecord*>(face)->field(field::kFaceSurface).ref.set(nullptr);
  auto* faceView = dynamic_cast<KvIBrFace*>(file.viewOf(face));
  KvGeEntityKind kind = kPlane;
  EXPECT_FALSE(faceView->getSurfaceKind(kind));
  EXPECT_EQ(kind, kExternalBoundedSurface);
  EXPECT_EQ(faceView->createSurface(), nullptr);
  int32_t value = -1;
  EXPECT_EQ(ACIS::splineValue(*dynamic_cast<TableRecord*>(face), 0, value), eInvalidInput);
  EXPECT_EQ(ACIS::splineValue(*dynamic_cast<TableRecord*>(file.entityOfSubentId(1, 2)), 0, value),
            eInvalidInput)
      << "a plane is no spline";
}

// A face on a NURBS surface of degree 3 in u and 2 in v with 5 by 4 control points; closedInU
// makes its last points in u its first ones (the points run in u fastest).
std::string viewGeometrySplineFaceSat(bool reversed, bool closedInU = false) {
  std::string points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      if (!closedInU) {
        points +=
            std::to_string(i) + " " + std::to_string(j) + " " + std::to_string((i * j) % 3) + " ";
        continue;
      }
      const int k = i * 4 + j, u = k % 5 == 4 ? 0 : k % 5, v = k / 5;
      points += std::to_string(u) + " " + std::to_string(v) + " " + std::to_string(u * v % 3) + " ";
    }
  return std::string("700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n") +
         "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
         "lump $-1 -1 $-1 $-1 $2 $0 #\r\n"
         "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\n"
         "face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 " +
         (reversed ? "reversed" : "forward") +
         " single #\r\n"
         "spline-surface $-1 -1 $-1 forward { exactsur full nubs 3 2 open open none none 3 3 "
         "0 3 0.5 1 1 3 0 2 0.5 1 1 2 " +
         points + "0 0 0 0 0 0 0 I I I I } I I I I #\r\nEnd-of-ACIS-data \r\n";
}

TEST(AcisBrepViewGeometry, SplineFaceQueriesTellWhereTheSurfaceCloses) {
  for (const bool closedInU : {false, true}) {
    SCOPED_TRACE(closedInU);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, viewGeometrySplineFaceSat(false, closedInU)));
    ENTITY* face = nullptr;
    for (int32_t i = 0; i < file.recordCount(); ++i)
      if (file.recordAt(i)->isA(ACIS::RecordClass::Face)) face = file.recordAt(i);
    ASSERT_NE(face, nullptr);
    auto& record = *dynamic_cast<TableRecord*>(face);
    int32_t inU = -1, inV = -1;
    ASSERT_EQ(ACIS::splineValue(record, 6, inU), eOk);
    ASSERT_EQ(ACIS::splineValue(record, 7, inV), eOk);
    EXPECT_EQ(inU, closedInU ? 1 : 0);
    EXPECT_EQ(inV, 0);
  }
}

TEST(AcisBrepViewGeometry, SplineFaceQueriesTellTheApproximatingSurface) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, viewGeometrySplineFaceSat(false)));
  ENTITY* face = nullptr;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Face)) face = file.recordAt(i);
  ASSERT_NE(face, nullptr);
  auto& record = *dynamic_cast<TableRecord*>(face);
  const int32_t expected[] = {5, 4, 9, 7, 3, 2};
  for (int32_t code = 0; code < 6; ++code) {
    int32_t value = -1;
    ASSERT_EQ(ACIS::splineValue(record, code, value), eOk) << code;
    EXPECT_EQ(value, expected[code]) << code;
  }
  int32_t rational = -1;
  ASSERT_EQ(ACIS::splineValue(record, 8, rational), eOk);
  EXPECT_EQ(rational, 0);
  int32_t unused = 0;
  EXPECT_EQ(ACIS::splineValue(record, 9, unused), eInvalidInput);
  EXPECT_EQ(ACIS::splineValue(record, -1, unused), eInvalidInput);
  bool periodic = true;
  double period = -1;
  ASSERT_EQ(ACIS::splinePeriod(record, periodic, period, true), eOk);
  EXPECT_FALSE(periodic);
  EXPECT_EQ(period, 0.0);
  KvGeKnotSequence knots;
  ASSERT_EQ(ACIS::splineKnots(record, knots, false), eOk);
  EXPECT_EQ(knots.length(), 7);
  int32_t nU = 0, nV = 0;
  KvArray<double> weights;
  KvArray<KvGePoint3d> points;
  ASSERT_EQ(ACIS::splinePoles(record, nU, nV, weights, points), eOk);
  EXPECT_EQ(nU * nV, points.length());
  EXPECT_EQ(nU, 5);
  int32_t du = 0, dv = 0;
  bool isRational = true;
  KvGeKnotSequence ku, kv;
  ASSERT_EQ(ACIS::splineDefinition(record, du, dv, isRational, nU, nV, weights, points, ku, kv),
            eOk);
  EXPECT_EQ(du, 3);
  EXPECT_EQ(dv, 2);
  EXPECT_FALSE(isRational);
  EXPECT_EQ(ku.length(), 9);

  auto* view = dynamic_cast<KvIBrFace*>(file.viewOf(face));
  EXPECT_TRUE(view->isSameSenseAsSurface());
  ACIS::TableRecord* spline = dynamic_cast<TableRecord*>(ACIS::linkOf(face, field::kFaceSurface));
  spline->field(2).logical = true;  // the definition runs reversed
  EXPECT_FALSE(view->isSameSenseAsSurface());
  File reversed;
  ASSERT_TRUE(acistestfiles::read(reversed, viewGeometrySplineFaceSat(true)));
  for (int32_t i = 0; i < reversed.recordCount(); ++i)
    if (reversed.recordAt(i)->isA(ACIS::RecordClass::Face))
      EXPECT_FALSE(
          dynamic_cast<KvIBrFace*>(reversed.viewOf(reversed.recordAt(i)))->isSameSenseAsSurface());
}

TEST(AcisBrepViewGeometry, ScaledMatrixScalesTheAxesAndLeavesTheTranslation) {
  ACIS::TransformData data;
  data.axes[0][0] = 0;
  data.axes[0][1] = 1;
  data.axes[1][0] = -1;
  data.axes[1][1] = 0;
  data.axes[3][0] = 5;
  data.axes[3][2] = 7;
  data.scale = 2;
  const KvGeMatrix3d m = ACIS::scaledMatrix(data);
  const KvGePoint3d moved = m * KvGePoint3d(1, 0, 0);
  EXPECT_LT(moved.distanceTo(KvGePoint3d(5, 2, 7)), 1e-12);
  const KvGePoint3d up = m * KvGePoint3d(0, 0, 1);
  EXPECT_LT(up.distanceTo(KvGePoint3d(5, 0, 9)), 1e-12);
}

TEST(AcisBrepViewGeometry, FaceMaterialsAndMappingsPassThroughTheDocumentsMap) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(1)));
  auto& face = *dynamic_cast<TableRecord*>(file.entityOfSubentId(1, 2));
  auto* view = dynamic_cast<KvIBrFace*>(file.viewOf(&face));
  uint64_t handle = 0;
  EXPECT_FALSE(view->getMaterialHandle(handle));
  KvGeMatrix3d matrix;
  uint8_t projection = 9, tiling = 9, autoTransform = 9;
  EXPECT_FALSE(view->getMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_EQ(projection, 9);
  const uint64_t id = 0x1234567890ABCDEFull;
  ACIS::setFaceMaterial(face, id);
  ASSERT_TRUE(view->getMaterialHandle(handle));
  EXPECT_EQ(handle, id);
  file.materialIdMap()[id] = 77;
  ASSERT_TRUE(view->getMaterialHandle(handle));
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(file.substituteMaterialId(78), 78u);
  double rows[16];
  for (int i = 0; i < 16; ++i)
    rows[i] = i == 15 ? 1.0 : 0.5 * i;
  ACIS::setFaceMaterialMapping(face, 2, 3, 1, rows);
  ASSERT_TRUE(view->getMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_EQ(projection, 2);
  EXPECT_EQ(tiling, 3);
  EXPECT_EQ(autoTransform, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(matrix.entry[r][c], rows[r * 4 + c]) << r << c;
}

}  // namespace

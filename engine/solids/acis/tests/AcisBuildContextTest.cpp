// The build context: vertices found again within tolerance (checked against a brute-force search),
// tolerant vertices raised, edges and coedges chosen plain or tolerant, coedge rings ordered
// about non-manifold edges, and vertices where separate fans of faces touch marked.
#include "AcisBuildContext.h"
#include "AcisBspline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AcisCurve.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSystemAttributes.h"
#include "AcisTopologyBuilder.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeVector3d.h"

namespace acisbuildcontexttest {

using ACIS::AcisBuildContext;
using ACIS::TableRecord;
namespace field = ACIS::field;

double tvertexTol(TableRecord* v) { return v->field(field::kTvertexTolerances).numbers[0]; }

TEST(AcisBuildContext, FindsVerticesAgainWithinTheLargerTolerance) {
  struct Case {
    const char* what;
    KvGePoint3d second;
    double firstTolerance, secondTolerance;
    bool shared;
  };
  const Case cases[] = {
      {"same place, no tolerance", {0, 0, 0}, 0, 0, true},
      {"0.5e-6 apart", {0.5e-6, 0, 0}, 0, 0, true},
      {"2e-6 apart", {2e-6, 0, 0}, 0, 0, false},
      {"2e-6 apart, second asks 3e-6", {0, 2e-6, 0}, 0, 3e-6, true},
      {"2e-6 apart, first was made with 3e-6", {0, 0, 2e-6}, 3e-6, 0, true},
      {"just outside 1e-6 along the diagonal", {0.6e-6, 0.6e-6, 0.6e-6}, 0, 0, false},
  };
  for (const Case& c : cases) {
    AcisBuildContext context;
    TableRecord* first = context.findOrCreateVertex({0, 0, 0}, c.firstTolerance);
    TableRecord* second = context.findOrCreateVertex(c.second, c.secondTolerance);
    EXPECT_EQ(first == second, c.shared) << c.what;
    EXPECT_EQ(context.vertices().size(), c.shared ? 1u : 2u) << c.what;
  }
}

TEST(AcisBuildContext, MakesTolerantVerticesAboveTheVertexToleranceAndRaisesThem) {
  AcisBuildContext context;
  TableRecord* plain = context.findOrCreateVertex({0, 0, 0}, 0);
  EXPECT_EQ(plain->recordClass(), ACIS::RecordClass::Vertex);
  // Found with a larger tolerance, a plain vertex stays as it is.
  EXPECT_EQ(context.findOrCreateVertex({0, 0, 5e-6}, 1e-5), plain);
  EXPECT_EQ(plain->recordClass(), ACIS::RecordClass::Vertex);
  EXPECT_EQ(context.findOrCreateVertex({5, 0, 0}, 1e-6)->recordClass(), ACIS::RecordClass::Vertex);

  TableRecord* tolerant = context.findOrCreateVertex({1, 0, 0}, 2e-6);
  ASSERT_EQ(tolerant->recordClass(), ACIS::RecordClass::Tvertex);
  EXPECT_DOUBLE_EQ(tvertexTol(tolerant), 2e-6);
  EXPECT_EQ(context.findOrCreateVertex({1, 5e-6, 0}, 1e-5), tolerant);
  EXPECT_DOUBLE_EQ(tvertexTol(tolerant), 1e-5);
  // A smaller request leaves it raised.
  EXPECT_EQ(context.findOrCreateVertex({1, 0, 0}, 0), tolerant);
  EXPECT_DOUBLE_EQ(tvertexTol(tolerant), 1e-5);

  TableRecord* fresh = context.findOrCreateVertex({2, 0, 0}, 1e-5);
  ASSERT_EQ(fresh->recordClass(), ACIS::RecordClass::Tvertex);
  EXPECT_DOUBLE_EQ(tvertexTol(fresh), 1e-5);
}

TEST(AcisBuildContext, AgreesWithABruteForceSearchOnSeededClusters) {
  std::mt19937 random(1221);
  std::uniform_real_distribution<double> centre(-50, 50), jitter(-2e-6, 2e-6);
  std::uniform_int_distribution<int> tolerancePick(0, 3);
  const double tolerances[] = {0, 1e-6, 2.5e-6, 4e-6};
  AcisBuildContext context;
  struct Made {
    KvGePoint3d position;
    double tolerance;
    TableRecord* vertex;
  };
  std::vector<Made> made;
  std::vector<KvGePoint3d> centres;
  for (int i = 0; i < 60; ++i)
    centres.emplace_back(centre(random), centre(random), centre(random));
  for (int query = 0; query < 1500; ++query) {
    const KvGePoint3d& c = centres[size_t(query) % centres.size()];
    const KvGePoint3d p(c.x + jitter(random), c.y + jitter(random), c.z + jitter(random));
    const double t = tolerances[tolerancePick(random)];
    const double b = std::max(t, 1e-6);
    std::set<TableRecord*> candidates;
    for (const Made& m : made)
      if ((m.position - p).length() <= std::max(b, m.tolerance)) candidates.insert(m.vertex);
    TableRecord* got = context.findOrCreateVertex(p, t);
    if (candidates.empty()) {
      for (const Made& m : made)
        ASSERT_NE(m.vertex, got) << "query " << query;
      made.push_back({p, t, got});
    } else {
      ASSERT_TRUE(candidates.count(got)) << "query " << query;
    }
  }
  EXPECT_EQ(context.vertices().size(), made.size());
  // Far apart clusters never merge.
  EXPECT_GE(made.size(), centres.size());
}

TEST(AcisBuildContext, RefusesPositionsAndTolerancesThatAreNotFinite) {
  AcisBuildContext context;
  const double bad[] = {NAN, INFINITY, -INFINITY};
  for (double value : bad) {
    EXPECT_THROW(context.findOrCreateVertex({value, 0, 0}, 0), KvError);
    EXPECT_THROW(context.findOrCreateVertex({0, 0, 0}, value), KvError);
  }
  EXPECT_TRUE(context.vertices().empty());
  EXPECT_EQ(context.document().recordCount(), 0);
}

TEST(AcisBuildContext, HandsOverTheDocumentNumberedFromZero) {
  std::unique_ptr<ACIS::File> document;
  {
    AcisBuildContext context;
    EXPECT_EQ(context.document().version, 700);
    context.findOrCreateVertex({0, 0, 0}, 0);
    context.findOrCreateVertex({1, 0, 0}, 0);
    document.reset(context.takeDocument(true));
  }
  // The context is gone and the document lives on, its records numbered in order.
  ASSERT_EQ(document->recordCount(), 4);
  for (int32_t i = 0; i < document->recordCount(); ++i)
    EXPECT_EQ(document->recordAt(i)->index(), i);

  ACIS::File borrowed;
  {
    AcisBuildContext context(borrowed);
    context.findOrCreateVertex({0, 0, 0}, 0);
  }
  EXPECT_EQ(borrowed.recordCount(), 2);
}

// ---------------------------------------------------------------------------------------------

TEST(AcisBuildContext, ChoosesPlainOrTolerantEdgesAndRefusesDegenerateOnes) {
  AcisBuildContext context;
  ACIS::File& file = context.document();
  TableRecord* a = context.findOrCreateVertex({1, 0, 0}, 0);
  TableRecord* b = context.findOrCreateVertex({0, 1, 0}, 0);
  KvResult status = eOk;
  bool tolerant = true;

  // A full circle on one vertex keeps the circle's angles as its range.
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  TableRecord* circleCurve =
      context.makeEdgeCurve(circle, nullptr, nullptr, nullptr, nullptr, 0, status);
  ASSERT_NE(circleCurve, nullptr);
  TableRecord* loopEdge = context.makeEdge(circle, circleCurve, a, a, false, 0, status, tolerant);
  ASSERT_NE(loopEdge, nullptr);
  EXPECT_EQ(loopEdge->recordClass(), ACIS::RecordClass::Edge);
  EXPECT_FALSE(tolerant);
  EXPECT_DOUBLE_EQ(loopEdge->field(field::kEdgeRangeStart).numbers[0], 0);
  EXPECT_DOUBLE_EQ(loopEdge->field(field::kEdgeRangeEnd).numbers[0], 2 * M_PI);

  // A segment from a vertex back to itself is no edge unless kept.
  const KvGeLineSeg3d segment(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0));
  TableRecord* line = context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
  EXPECT_EQ(context.makeEdge(segment, line, a, a, false, 0, status, tolerant), nullptr);
  EXPECT_NE(context.makeEdge(segment, line, a, a, true, 0, status, tolerant), nullptr);

  TableRecord* wide = context.makeEdge(segment, line, a, b, false, 1e-4, status, tolerant);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->recordClass(), ACIS::RecordClass::Tedge);
  EXPECT_TRUE(tolerant);
  EXPECT_DOUBLE_EQ(wide->field(field::kTedgeTolerance).numbers[0], 1e-4);
  TableRecord* kept = context.makeEdge(segment, line, a, b, true, 1e-4, status, tolerant);
  EXPECT_EQ(kept->recordClass(), ACIS::RecordClass::Edge);
  EXPECT_FALSE(tolerant);
  EXPECT_EQ(status, eOk);

  // Every edge is listed under both of its vertices, once under a vertex at both ends.
  ASSERT_NE(context.edgesAt(a), nullptr);
  EXPECT_EQ(context.edgesAt(a)->size(), 4u);
  EXPECT_EQ(context.edgesAt(b)->size(), 2u);
  (void)file;
}

// A curve from a vertex back to itself is no edge when it is shorter than the larger of the
// edge's tolerance and that of its vertex; longer, it is one.
TEST(AcisBuildContext, AShortCurveOnOneVertexIsMeasuredAgainstTheVertexsTolerance) {
  AcisBuildContext context;
  TableRecord* plain = context.findOrCreateVertex({1, 0, 0}, 0);
  TableRecord* wide = context.findOrCreateVertex({5, 0, 0}, 1e-3);
  ASSERT_EQ(wide->recordClass(), ACIS::RecordClass::Tvertex);
  // Open arcs of length 1e-4 starting at each vertex.
  const KvGeCircArc3d nearPlain(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                1.0, 0.0, 1e-4);
  const KvGeCircArc3d nearWide(KvGePoint3d(4, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                               1.0, 0.0, 1e-4);
  KvResult status = eOk;
  bool tolerant = true;
  TableRecord* plainCurve =
      context.makeEdgeCurve(nearPlain, nullptr, nullptr, nullptr, nullptr, 0, status);
  ASSERT_NE(plainCurve, nullptr);
  EXPECT_NE(context.makeEdge(nearPlain, plainCurve, plain, plain, false, 0, status, tolerant),
            nullptr);
  TableRecord* curve =
      context.makeEdgeCurve(nearWide, nullptr, nullptr, nullptr, nullptr, 0, status);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(context.makeEdge(nearWide, curve, wide, wide, false, 0, status, tolerant), nullptr);
  EXPECT_NE(context.makeEdge(nearWide, curve, wide, wide, true, 0, status, tolerant), nullptr);
  // The edge's own tolerance counts as well.
  EXPECT_EQ(context.makeEdge(nearPlain, plainCurve, plain, plain, false, 1e-3, status, tolerant),
            nullptr);
}

KvGeNurbCurve3d cubicThrough(const std::vector<KvGePoint3d>& controls) {
  KvGeKnotSequence knots;
  const int32_t n = int32_t(controls.size());
  for (int32_t i = 0; i < n + 4; ++i)
    knots.append(i < 4 ? 0.0 : i >= n ? double(n - 3) : double(i - 3));
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : controls)
    points.append(p);
  return KvGeNurbCurve3d(3, knots, points, false);
}

TEST(AcisBuildContext, MakesExactIntersectionCurvesOfNurbsCurvesOnly) {
  AcisBuildContext context;
  const KvGeNurbCurve3d open =
      cubicThrough({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}, {5, 1, 2}});
  KvResult status = eInvalidInput;
  TableRecord* record = context.makeExactIntcurve(&open, status);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(status, eOk);
  EXPECT_EQ(record->typeName(700), "intcurve-curve");
  for (int i = 0; i <= 10; ++i) {
    const double t = 2.0 * i / 10;
    KvGePoint3d p;
    ASSERT_TRUE(ACIS::curvePointAt(*record, t, p));
    EXPECT_LT(p.distanceTo(open.evalPoint(t)), 1e-12) << t;
  }
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  EXPECT_EQ(context.makeExactIntcurve(&segment, status), nullptr);
  EXPECT_EQ(status, eInvalidInput);
  status = eOk;
  EXPECT_EQ(context.makeExactIntcurve(nullptr, status), nullptr);
  EXPECT_EQ(status, eInvalidInput);

  EXPECT_EQ(context.splineCurveForm(open), 1);
  const KvGeNurbCurve3d closed =
      cubicThrough({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}, {0, 0, 5e-7}});
  EXPECT_EQ(context.splineCurveForm(closed), 2);
}

KvGeNurbCurve2d linePCurve(const KvGePoint2d& from, const KvGePoint2d& to) {
  KvGeKnotSequence knots;
  for (double k : {0.0, 0.0, 1.0, 1.0})
    knots.append(k);
  KvArray<KvGePoint2d> points;
  points.append(from);
  points.append(to);
  return KvGeNurbCurve2d(1, knots, points, KvArray<double>(), false);
}

// A NURBS edge curve with its curves in the faces' parameters is a parameter-space intersection
// curve holding both; a second curve alone takes the first place.
TEST(AcisBuildContext, NurbsCurvesWithParameterCurvesBecomeParameterSpaceIntersectionCurves) {
  for (const bool onlySecond : {false, true}) {
    SCOPED_TRACE(onlySecond);
    AcisBuildContext context;
    ACIS::File& file = context.document();
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    plane->field(2).numbers[2] = 1;
    plane->field(3).numbers[0] = 1;
    const KvGeNurbCurve3d line = cubicThrough({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const KvGeNurbCurve2d onPlane = linePCurve(KvGePoint2d(0, 0), KvGePoint2d(3, 0));
    KvResult status = eInvalidInput;
    TableRecord* record =
        onlySecond ? context.makeEdgeCurve(line, nullptr, nullptr, &onPlane, plane, 1e-4, status)
                   : context.makeEdgeCurve(line, &onPlane, plane, nullptr, nullptr, 1e-4, status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, eOk);
    const ACIS::SUBTYPE_OBJECT* subtype = record->field(2).extra->subtype;
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(subtype->subtypeName(21200), "par_int_cur");
    ASSERT_NE(subtype->parameterCurve(1), nullptr);
    EXPECT_EQ(subtype->parameterCurve(2), nullptr);
    EXPECT_EQ(subtype->approximationFitTolerance(), 1e-4);
    for (int i = 0; i <= 6; ++i) {
      KvGePoint3d p;
      ASSERT_TRUE(ACIS::curvePointAt(*record, 0.5 * i, p));
      EXPECT_LT(p.distanceTo(line.evalPoint(0.5 * i)), 1e-12);
    }
    // Written and read back at 21200, the same subtype and fields.
    file.version = 21200;
    std::string text;
    file.writeToBytes(text, 21200, 1, nullptr);
    EXPECT_NE(text.find("par_int_cur"), std::string::npos) << text;
    EXPECT_NE(text.find("plane"), std::string::npos) << text;
    ACIS::File back;
    ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   nullptr, 1, nullptr, false));
    EXPECT_TRUE(back.subtypesUnderstood());
  }
}

// With the parameter curves of both faces the intersection curve holds both, in their places,
// and fits no tighter than the context's own tolerance.
TEST(AcisBuildContext, ParameterCurvesOfBothFacesTakeTheirOwnPlaces) {
  AcisBuildContext context;
  ACIS::File& file = context.document();
  TableRecord* floor = ACIS::makeRecord(file, "plane-surface");
  floor->field(2).numbers[2] = 1;
  floor->field(3).numbers[0] = 1;
  TableRecord* wall = ACIS::makeRecord(file, "plane-surface");
  wall->field(2).numbers[1] = 1;
  wall->field(3).numbers[0] = 1;
  const KvGeNurbCurve3d line = cubicThrough({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const KvGeNurbCurve2d onFloor = linePCurve(KvGePoint2d(0, 0), KvGePoint2d(3, 0));
  const KvGeNurbCurve2d onWall = linePCurve(KvGePoint2d(0, 0), KvGePoint2d(0, 3));
  KvResult status = eInvalidInput;
  TableRecord* record = context.makeEdgeCurve(line, &onFloor, floor, &onWall, wall, 1e-9, status);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(status, eOk);
  const ACIS::SUBTYPE_OBJECT* subtype = record->field(2).extra->subtype;
  ASSERT_NE(subtype, nullptr);
  EXPECT_EQ(subtype->subtypeName(21200), "par_int_cur");
  ASSERT_NE(subtype->parameterCurve(1), nullptr);
  ASSERT_NE(subtype->parameterCurve(2), nullptr);
  EXPECT_NE(subtype->parameterCurve(1), subtype->parameterCurve(2));
  EXPECT_EQ(subtype->approximationFitTolerance(), 1e-6);
}

// A curve that is only a surface's image of a parameter curve goes as its NURBS fit on its own
// parameters: with the faces' parameter curves a parameter-space intersection curve that holds
// them, without them an exact one; with no samples to fit, no record and status 5.
TEST(AcisBuildContext, SurfaceImagesOfParameterCurvesGoAsTheirFit) {
  const KvGePlane library(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeCircArc2d bow(KvGePoint2d(1, 0), 1.0, 0.0, M_PI);
  const KvGeSurfaceCurve2dTo3d image(bow, library);
  const KvGeNurbCurve2d onPlane = linePCurve(KvGePoint2d(2, 0), KvGePoint2d(0, 0));
  for (const bool withPCurve : {true, false}) {
    SCOPED_TRACE(withPCurve);
    AcisBuildContext context;
    ACIS::File& file = context.document();
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    plane->field(2).numbers[2] = 1;
    plane->field(3).numbers[0] = 1;
    KvResult status = eInvalidInput;
    TableRecord* record = context.makeEdgeCurve(image, withPCurve ? &onPlane : nullptr,
                                                withPCurve ? plane : nullptr, nullptr, nullptr,
                                                1e-4, status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, eOk);
    EXPECT_EQ(record->typeName(21200), "intcurve-curve");
    const ACIS::SUBTYPE_OBJECT* subtype = record->field(2).extra->subtype;
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(subtype->subtypeName(21200), withPCurve ? "par_int_cur" : "exact_int_cur");
    EXPECT_EQ(subtype->parameterCurve(1) != nullptr, withPCurve);
    for (int i = 0; i <= 8; ++i) {
      const double t = M_PI * i / 8;
      KvGePoint3d p;
      ASSERT_TRUE(ACIS::curvePointAt(*record, t, p));
      EXPECT_LT(p.distanceTo(image.evalPoint(t)), 1e-6) << t;
    }
  }
  // An unbounded image has no samples to fit.
  const KvGeLine2d endless(KvGePoint2d(0, 0), KvGeVector2d(1, 1));
  const KvGeSurfaceCurve2dTo3d far(endless, library);
  AcisBuildContext context;
  KvResult status = eOk;
  EXPECT_EQ(context.makeEdgeCurve(far, nullptr, nullptr, nullptr, nullptr, 1e-4, status), nullptr);
  EXPECT_EQ(status, eInvalidInput);
}

// A segment of no length has no direction for a straight curve: no record, with the contract's
// code, and the context goes on making records.
TEST(AcisBuildContext, ASegmentOfNoLengthGivesNoCurveRecordAndInvalidInput) {
  AcisBuildContext context;
  const KvGeLineSeg3d collapsed(KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, 3));
  KvResult status = eOk;
  TableRecord* record = nullptr;
  EXPECT_NO_THROW(record =
                      context.makeEdgeCurve(collapsed, nullptr, nullptr, nullptr, nullptr, 0, status));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(status, eInvalidInput);
  const KvGeLineSeg3d segment(KvGePoint3d(1, 2, 3), KvGePoint3d(2, 2, 3));
  EXPECT_NE(context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status), nullptr);
  EXPECT_EQ(status, eOk);
}

// The form the builder gives a NURBS edge curve is the record's own word, not the geometry
// library's closure code, and comes back from SAT and SAB as open, closed or periodic.
TEST(AcisBuildContext, NurbsEdgeCurvesKeepTheirFormThroughSatAndSab) {
  const std::vector<KvGePoint3d> ring = {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}};
  const auto arrays = [](const std::vector<KvGePoint3d>& at) {
    KvArray<KvGePoint3d> p3;
    KvArray<KvGePoint2d> p2;
    for (const KvGePoint3d& q : at) {
      p3.append(q);
      p2.append(KvGePoint2d(q.x, q.y));
    }
    return std::pair(p3, p2);
  };
  KvGeKnotSequence periodicKnots;
  for (double k : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0})
    periodicKnots.append(k);
  const auto [ringPoints, ringPoints2] = arrays(ring);
  const KvGeNurbCurve3d periodic3(3, periodicKnots, ringPoints, KvArray<double>(), true);
  const KvGeNurbCurve2d periodic2(3, periodicKnots, ringPoints2, KvArray<double>(), true);
  std::vector<KvGePoint3d> loop = ring;
  loop.push_back(ring.front());
  const KvGeNurbCurve3d closed3 = cubicThrough(loop);
  const KvGeNurbCurve3d open3 = cubicThrough(ring);
  const auto flat = [](const KvGeNurbCurve3d& c) {
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    c.getDefinition(degree, rational, periodic, knots, points, weights);
    KvArray<KvGePoint2d> points2;
    for (const KvGePoint3d& q : points)
      points2.append(KvGePoint2d(q.x, q.y));
    return KvGeNurbCurve2d(degree, knots, points2, weights, periodic);
  };
  const struct {
    const char* name;
    const KvGeNurbCurve3d& curve;
    KvGeNurbCurve2d pcurve;
    int32_t form;
  } cases[] = {
      {"open", open3, flat(open3), 0},
      {"closed", closed3, flat(closed3), 1},
      {"periodic", periodic3, periodic2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int32_t encoding : {0x1000000, 0x2000000}) {
      SCOPED_TRACE(encoding == 0x1000000 ? "SAT" : "SAB");
      AcisBuildContext context;
      ACIS::File& file = context.document();
      TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
      plane->field(2).numbers[2] = 1;
      plane->field(3).numbers[0] = 1;
      KvResult status = eInvalidInput;
      TableRecord* record =
          context.makeEdgeCurve(c.curve, &c.pcurve, plane, nullptr, nullptr, 1e-4, status);
      ASSERT_NE(record, nullptr);
      ASSERT_EQ(status, eOk);
      ASSERT_NE(record->field(2).extra->subtype->approximation(), nullptr);
      EXPECT_EQ(record->field(2).extra->subtype->approximation()->form, c.form);
      file.version = 21200;
      std::string bytes;
      file.writeToBytes(bytes, encoding | 21200, 1, nullptr);
      if (encoding == 0x1000000)
        EXPECT_NE(bytes.find(std::string(" ") + c.name + " "), std::string::npos) << bytes;
      ACIS::File back;
      ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     nullptr, 1, nullptr, false));
      int found = 0;
      for (int32_t i = 0; i < back.recordCount(); ++i) {
        auto* curve = dynamic_cast<TableRecord*>(back.recordAt(i));
        if (!curve || curve->typeName(21200) != "intcurve-curve") continue;
        ++found;
        const ACIS::SUBTYPE_OBJECT* subtype = curve->field(2).extra->subtype;
        ASSERT_NE(subtype, nullptr);
        ASSERT_NE(subtype->approximation(), nullptr);
        EXPECT_EQ(subtype->approximation()->form, c.form);
      }
      EXPECT_EQ(found, 1);
    }
  }
}

// From 21200 a vertex says which end of its edge it is; a stored value the edge does not bear
// out is written as the edge has it (a 2, which says nothing wrong, stays).
TEST(AcisBuildContext, AVertexWritesTheEndOfItsEdgeItIs) {
  const struct {
    const char* name;
    int64_t startStored, endStored;
    int64_t startWritten, endWritten;
  } cases[] = {
      {"as the edge has them", 0, 1, 0, 1},
      {"a stored 0 on the end vertex", 0, 0, 0, 1},
      {"both swapped", 1, 0, 0, 1},
      {"unknown", 2, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AcisBuildContext context;
    ACIS::File& file = context.document();
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({1, 0, 0}, 0);
    const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve =
        context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(segment, curve, a, b, false, 0, status, tolerant);
    ASSERT_NE(edge, nullptr);
    a->field(ACIS::field::kVertexEdge).ref.set(edge);
    b->field(ACIS::field::kVertexEdge).ref.set(edge);
    a->field(ACIS::field::kVertexEnd).integer = c.startStored;
    b->field(ACIS::field::kVertexEnd).integer = c.endStored;
    file.version = 21200;
    std::string text;
    file.writeToBytes(text, 0x1000000 | 21200, 1, nullptr);
    ACIS::File back;
    ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   nullptr, 1, nullptr, false));
    std::vector<int64_t> ends;
    for (int32_t i = 0; i < back.recordCount(); ++i) {
      auto* v = dynamic_cast<TableRecord*>(back.recordAt(i));
      if (v && v->isA(ACIS::RecordClass::Vertex))
        ends.push_back(v->field(ACIS::field::kVertexEnd).integer);
    }
    EXPECT_EQ(ends, (std::vector<int64_t>{c.startWritten, c.endWritten})) << text;
  }
}

TEST(AcisBuildContext, TolerantCoedgesWidenTolerantVerticesTheirCurveMisses) {
  for (bool tolerantEnd : {false, true}) {
    AcisBuildContext context;
    ACIS::File& file = context.document();
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    plane->field(2).numbers[2] = 1;
    plane->field(3).numbers[0] = 1;
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({1, 0, 0}, tolerantEnd ? 1e-5 : 0);
    const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve =
        context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(segment, curve, a, b, false, 0, status, tolerant);
    ASSERT_NE(edge, nullptr);
    // The parameter curve ends 2e-5 short of the end vertex.
    const KvGeNurbCurve2d pcurve = linePCurve({0, 0}, {1 - 2e-5, 0});
    if (!tolerantEnd) {
      try {
        context.makeCoedge(*edge, &pcurve, plane, true, true);
        ADD_FAILURE() << "a plain vertex cannot absorb the gap";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidInput);
      }
      continue;
    }
    TableRecord* coedge = context.makeCoedge(*edge, &pcurve, plane, true, true);
    EXPECT_EQ(coedge->recordClass(), ACIS::RecordClass::Tcoedge);
    EXPECT_NEAR(tvertexTol(b), 2e-5, 1e-12);
    EXPECT_NE(coedge->link(field::kCoedgePCurve), nullptr);
  }
}

TEST(AcisBuildContext, TolerantCoedgesWithoutParameterCurveProjectTheEdgeOntoTheFace) {
  AcisBuildContext context;
  ACIS::File& file = context.document();
  TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
  plane->field(1).numbers[2] = 2;
  plane->field(2).numbers[2] = 1;
  plane->field(3).numbers[0] = 1;
  TableRecord* a = context.findOrCreateVertex({0, 0, 2}, 0);
  TableRecord* b = context.findOrCreateVertex({3, 1, 2}, 0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 2), KvGePoint3d(3, 1, 2));
  KvResult status = eOk;
  bool tolerant = false;
  TableRecord* curve =
      context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
  TableRecord* edge = context.makeEdge(segment, curve, a, b, false, 0, status, tolerant);
  for (bool forward : {true, false}) {
    TableRecord* coedge = context.makeCoedge(*edge, nullptr, plane, forward, true);
    ASSERT_EQ(coedge->recordClass(), ACIS::RecordClass::Tcoedge);
    TableRecord* pcurve = dynamic_cast<TableRecord*>(coedge->link(field::kCoedgePCurve));
    ASSERT_NE(pcurve, nullptr);
    const std::unique_ptr<KvGeNurbCurve2d> uv = ACIS::pcurveOf(*pcurve);
    ASSERT_NE(uv, nullptr);
    const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*plane);
    KvGeParamInterval range;
    uv->getInterval(range);
    for (int i = 0; i <= 8; ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 8;
      EXPECT_LT(segment.distanceTo(surface->evalPoint(uv->evalPoint(t))), 1e-9) << i;
    }
  }
  // Without a face surface there is nothing to project onto.
  try {
    context.makeCoedge(*edge, nullptr, nullptr, true, true);
    ADD_FAILURE() << "a tolerant coedge needs a parameter curve";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

TEST(AcisBuildContext, PlainCoedgesTakeTheirSenseAndRefuseSplinesWithoutParameterCurve) {
  AcisBuildContext context;
  TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
  TableRecord* b = context.findOrCreateVertex({1, 0, 0}, 0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvResult status = eOk;
  bool tolerant = false;
  TableRecord* curve =
      context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
  TableRecord* edge = context.makeEdge(segment, curve, a, b, false, 0, status, tolerant);
  TableRecord* forward = context.makeCoedge(*edge, nullptr, nullptr, true, false);
  TableRecord* backward = context.makeCoedge(*edge, nullptr, nullptr, false, false);
  EXPECT_FALSE(forward->field(field::kCoedgeSense).logical);
  EXPECT_TRUE(backward->field(field::kCoedgeSense).logical);
  EXPECT_EQ(forward->link(field::kCoedgePartner), backward);
  TableRecord* spline = ACIS::makeRecord(context.document(), "spline-surface");
  try {
    context.makeCoedge(*edge, nullptr, spline, true, false);
    ADD_FAILURE() << "a coedge on a spline needs its parameter curve";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

// ---------------------------------------------------------------------------------------------
// Coedge order.

// A half plane bounded by the z axis, leaving it at the angle about +z.
TableRecord* halfPlaneFace(AcisBuildContext& context, TableRecord& edge, double degrees,
                           bool forward) {
  ACIS::File& file = context.document();
  const double a = degrees * M_PI / 180;
  const KvGeVector3d into(std::cos(a), std::sin(a), 0);
  // The direction into the face is normal x the coedge's direction.
  const KvGeVector3d along(0, 0, forward ? 1 : -1);
  const KvGeVector3d normal = along.cross(into);
  TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
  for (int i = 0; i < 3; ++i) {
    plane->field(2).numbers[i] = normal[i];
    plane->field(3).numbers[i] = into[i];
  }
  TableRecord* coedge = context.makeCoedge(edge, nullptr, plane, forward, false);
  TableRecord* loop = ACIS::makeLoop(file, {coedge});
  ACIS::makeFace(file, loop, plane);
  return coedge;
}

std::vector<TableRecord*> ringOf(TableRecord& edge) {
  std::vector<TableRecord*> ring;
  TableRecord* first = dynamic_cast<TableRecord*>(edge.link(field::kEdgeCoedge));
  for (TableRecord* c = first; c && ring.size() < 20;) {
    ring.push_back(c);
    c = dynamic_cast<TableRecord*>(c->link(field::kCoedgePartner));
    if (c == first) break;
  }
  return ring;
}

TEST(AcisBuildContext, OrdersCoedgesAboutANonManifoldEdgeByTheirFacesAngles) {
  struct Case {
    std::vector<double> given;
    std::vector<bool> forward;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{0, 180, 90, 270}, {true, true, true, true}, {0, 90, 180, 270}},
      {{0, 270, 180, 90}, {true, false, true, false}, {0, 90, 180, 270}},
      {{45, 300, 10, 200, 100}, {true, true, false, true, false}, {45, 100, 200, 300, 10}},
  };
  for (const Case& c : cases) {
    AcisBuildContext context;
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({0, 0, 1}, 0);
    const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve = context.makeEdgeCurve(axis, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(axis, curve, a, b, false, 0, status, tolerant);
    std::map<TableRecord*, double> angleOf;
    for (size_t i = 0; i < c.given.size(); ++i)
      angleOf[halfPlaneFace(context, *edge, c.given[i], c.forward[i])] = c.given[i];
    ASSERT_TRUE(context.sortEdgeCoedges(*edge));
    std::vector<double> got;
    for (TableRecord* coedge : ringOf(*edge))
      got.push_back(angleOf[coedge]);
    EXPECT_EQ(got, c.expected);
  }
}

// Two planes leaving the edge at one angle keep the order they came in, whichever way their
// coedges run.
TEST(AcisBuildContext, PlanesLeavingAtOneAngleKeepTheirOrder) {
  for (const bool firstForward : {false, true}) {
    SCOPED_TRACE(firstForward);
    AcisBuildContext context;
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({0, 0, 1}, 0);
    const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve = context.makeEdgeCurve(axis, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(axis, curve, a, b, false, 0, status, tolerant);
    std::map<TableRecord*, std::string> name;
    name[halfPlaneFace(context, *edge, 0, true)] = "0";
    name[halfPlaneFace(context, *edge, 90, firstForward)] = "90 first";
    name[halfPlaneFace(context, *edge, 90, !firstForward)] = "90 second";
    name[halfPlaneFace(context, *edge, 270, true)] = "270";
    ASSERT_TRUE(context.sortEdgeCoedges(*edge));
    std::vector<std::string> got;
    for (TableRecord* coedge : ringOf(*edge))
      got.push_back(name[coedge]);
    EXPECT_EQ(got, (std::vector<std::string>{"0", "90 first", "90 second", "270"}));
  }
}

// A plane and a cylinder tangent to it along the edge leave it at the same angle: the one that
// bends less across the edge (signed by the coedge's sense) comes first.
TEST(AcisBuildContext, OrdersFacesLeavingAtOneAngleByTheirCurvature) {
  for (int order = 0; order < 2; ++order) {
    AcisBuildContext context;
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({0, 0, 1}, 0);
    const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve = context.makeEdgeCurve(axis, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(axis, curve, a, b, false, 0, status, tolerant);
    // The cylinder touches the plane y = 0 along the z axis and bends towards +y; its reversed
    // coedge leaves the edge along +x, as the plane at 0 degrees does, and bends by +1.
    const KvGeCylinder cylinder(1, KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(0, -1, 0), KvGeParamInterval(-5.0, 5.0), 0, 2 * M_PI);
    auto addCylinder = [&] {
      TableRecord* surface = context.makeSurface(cylinder, 1e-6, status);
      TableRecord* coedge = context.makeCoedge(*edge, nullptr, surface, false, false);
      ACIS::makeFace(context.document(), ACIS::makeLoop(context.document(), {coedge}), surface);
      return coedge;
    };
    std::map<TableRecord*, const char*> name;
    if (order == 0) {
      name[addCylinder()] = "cylinder";
      name[halfPlaneFace(context, *edge, 180, true)] = "plane 180";
      name[halfPlaneFace(context, *edge, 0, true)] = "plane 0";
    } else {
      name[halfPlaneFace(context, *edge, 180, true)] = "plane 180";
      name[addCylinder()] = "cylinder";
      name[halfPlaneFace(context, *edge, 0, true)] = "plane 0";
    }
    ASSERT_TRUE(context.sortEdgeCoedges(*edge)) << order;
    std::vector<std::string> got;
    for (TableRecord* coedge : ringOf(*edge))
      got.push_back(name[coedge]);
    // The ring is a cycle: read it from the plane at 0 degrees.
    while (got.front() != std::string("plane 0"))
      std::rotate(got.begin(), got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"plane 0", "cylinder", "plane 180"})) << order;
  }
}

TEST(AcisBuildContext, LeavesTwoCoedgeRingsAndFailsWithoutFaces) {
  AcisBuildContext context;
  TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
  TableRecord* b = context.findOrCreateVertex({0, 0, 1}, 0);
  const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1));
  KvResult status = eOk;
  bool tolerant = false;
  TableRecord* curve = context.makeEdgeCurve(axis, nullptr, nullptr, nullptr, nullptr, 0, status);
  TableRecord* edge = context.makeEdge(axis, curve, a, b, false, 0, status, tolerant);
  TableRecord* first = halfPlaneFace(context, *edge, 180, true);
  halfPlaneFace(context, *edge, 0, false);
  EXPECT_TRUE(context.sortEdgeCoedges(*edge));
  EXPECT_EQ(ringOf(*edge).front(), first);
  // A third coedge in no loop has no face to measure: the ring stays as it was.
  context.makeCoedge(*edge, nullptr, nullptr, true, false);
  const std::vector<TableRecord*> before = ringOf(*edge);
  EXPECT_FALSE(context.sortEdgeCoedges(*edge));
  EXPECT_EQ(ringOf(*edge), before);
}

// ---------------------------------------------------------------------------------------------
// Non-manifold vertices.

// A unit cube at the corner, its edges shared through the map by vertex pair across cubes.
void buildCube(AcisBuildContext& context, const KvGePoint3d& corner,
               std::map<std::pair<TableRecord*, TableRecord*>, TableRecord*>& edges) {
  ACIS::File& file = context.document();
  auto at = [&](int i, int j, int k) {
    return context.findOrCreateVertex(KvGePoint3d(corner.x + i, corner.y + j, corner.z + k), 0);
  };
  // Each face as its corners counter-clockwise seen from outside.
  const int faces[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
  for (const auto& face : faces) {
    std::vector<TableRecord*> coedges;
    for (int i = 0; i < 4; ++i) {
      const int* p = face[i];
      const int* q = face[(i + 1) % 4];
      TableRecord* s = at(p[0], p[1], p[2]);
      TableRecord* e = at(q[0], q[1], q[2]);
      auto same = edges.find({s, e});
      auto found = edges.find({e, s});
      TableRecord* edge = nullptr;
      bool forward = true;
      if (same != edges.end()) {
        edge = same->second;
      } else if (found != edges.end()) {
        edge = found->second;
        forward = false;
      } else {
        const KvGeLineSeg3d segment(ACIS::vertexPosition(s), ACIS::vertexPosition(e));
        KvResult status = eOk;
        bool tolerant = false;
        TableRecord* curve =
            context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
        edge = context.makeEdge(segment, curve, s, e, false, 0, status, tolerant);
        edges[{s, e}] = edge;
      }
      coedges.push_back(context.makeCoedge(*edge, nullptr, nullptr, forward, false));
    }
    // The plane through the face's first corner, its normal outwards, u along the first side.
    const KvGeVector3d first(face[1][0] - face[0][0], face[1][1] - face[0][1],
                             face[1][2] - face[0][2]);
    const KvGeVector3d second(face[2][0] - face[1][0], face[2][1] - face[1][1],
                              face[2][2] - face[1][2]);
    const KvGeVector3d normal = first.cross(second);
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    for (int i = 0; i < 3; ++i) {
      plane->field(1).numbers[i] = corner[i] + face[0][i];
      plane->field(2).numbers[i] = normal[i];
      plane->field(3).numbers[i] = first[i];
    }
    ACIS::setFaceDoubleSided(*ACIS::makeFace(file, ACIS::makeLoop(file, coedges), plane), false);
  }
}

TableRecord* vertedgeOf(TableRecord& vertex) {
  for (TableRecord* a : ACIS::attributeChain(vertex))
    if (a->typeName(700) == "vertedge-sys-attrib") return a;
  return nullptr;
}

TEST(AcisBuildContext, ACubeBuiltThroughTheContextReadsBackThroughTheCheck) {
  std::unique_ptr<ACIS::File> file;
  {
    AcisBuildContext context;
    std::map<std::pair<TableRecord*, TableRecord*>, TableRecord*> edges;
    buildCube(context, {0, 0, 0}, edges);
    ACIS::File& document = context.document();
    std::vector<TableRecord*> faces;
    for (int32_t i = 0; i < document.recordCount(); ++i)
      if (document.recordAt(i)->isA(ACIS::RecordClass::Face))
        faces.push_back(dynamic_cast<TableRecord*>(document.recordAt(i)));
    ASSERT_EQ(faces.size(), 6u);
    TableRecord* body = ACIS::makeRecord(document, "body");
    TableRecord* lump = ACIS::makeRecord(document, "lump");
    TableRecord* shell = ACIS::makeRecord(document, "shell");
    shell->field(field::kShellFace).ref.set(faces.front());
    ACIS::setFaceShell(*faces.front(), shell);
    for (size_t f = 1; f < faces.size(); ++f)
      ACIS::linkNextFace(*faces[f - 1], *faces[f]);
    shell->field(field::kShellLump).ref.set(lump);
    lump->field(field::kLumpShell).ref.set(shell);
    lump->field(field::kLumpBody).ref.set(body);
    body->field(field::kBodyLump).ref.set(lump);
    context.markNonManifoldVertices();
    file.reset(context.takeDocument(true));
  }
  EXPECT_EQ(file->faceIds().size(), 6u);
  EXPECT_EQ(file->edgeIds().size(), 12u);
  EXPECT_EQ(file->vertexIds().size(), 8u);
  EXPECT_EQ(file->bodyKind(), 2);
  std::string text;
  file->writeToBytes(text, ACIS::kWordText | 700, 1, nullptr);
  ACIS::File back;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 nullptr, 1, &sink, false))
      << text;
  EXPECT_TRUE(sink.messages.empty()) << sink.messages.front() << "\n" << text;
}

// Choosing a fan's representative needs the loops at the fan before it: a coedge there in no
// loop is a modelling failure named for the missing loop.
TEST(AcisBuildContext, ACoedgeWithoutItsLoopAtATouchingCornerIsAModellingFailure) {
  AcisBuildContext context;
  std::map<std::pair<TableRecord*, TableRecord*>, TableRecord*> edges;
  buildCube(context, {0, 0, 0}, edges);
  buildCube(context, {1, 1, 1}, edges);
  TableRecord* corner = context.findOrCreateVertex({1, 1, 1}, 0);
  ASSERT_NE(context.edgesAt(corner), nullptr);
  TableRecord* firstEdge = context.edgesAt(corner)->front();
  auto* coedge = dynamic_cast<TableRecord*>(firstEdge->link(field::kEdgeCoedge));
  ASSERT_NE(coedge, nullptr);
  coedge->field(field::kCoedgeOwner).ref.set(nullptr);
  try {
    context.markNonManifoldVertices();
    ADD_FAILURE() << "no failure raised";
  } catch (const KvError& e) {
    // The message over the modelling failure it stands for.
    const std::string text(e.fullText().toAnsi());
    EXPECT_EQ(text.rfind("pLoop is null", 0), 0u) << text;
    ASSERT_FALSE(e.context()->previous().isNull());
    EXPECT_EQ(e.context()->previous()->resultCode(), eGeneralModelingFailure);
  }
}

TEST(AcisBuildContext, MarksAVertexWhereTwoCubesTouchAtACorner) {
  AcisBuildContext context;
  std::map<std::pair<TableRecord*, TableRecord*>, TableRecord*> edges;
  buildCube(context, {0, 0, 0}, edges);
  buildCube(context, {1, 1, 1}, edges);
  EXPECT_EQ(context.vertices().size(), 15u);
  EXPECT_EQ(edges.size(), 24u);
  context.markNonManifoldVertices();
  int marked = 0;
  for (TableRecord* v : context.vertices()) {
    TableRecord* attribute = vertedgeOf(*v);
    if (!attribute) {
      EXPECT_NE(v->link(field::kVertexEdge), nullptr);
      continue;
    }
    ++marked;
    EXPECT_EQ(ACIS::vertexPosition(v).distanceTo(KvGePoint3d(1, 1, 1)), 0.0);
    EXPECT_EQ(v->link(field::kVertexEdge), nullptr);
    // One edge of each cube: the first cube's edges end at coordinates up to 1, the second's
    // start there.
    std::vector<ACIS::ENTITY*> listed;
    for (int32_t i = 0; i < ACIS::vertedgeEdgeCount(*attribute); ++i)
      if (ACIS::ENTITY* e = ACIS::vertedgeEdgeAt(*attribute, i)) listed.push_back(e);
    ASSERT_EQ(listed.size(), 2u);
    int inFirst = 0;
    for (ACIS::ENTITY* e : listed) {
      std::vector<KvGePoint3d> ends;
      ACIS::edgeVertexPositions(*dynamic_cast<TableRecord*>(e), 6, ends);
      bool first = true;
      for (const KvGePoint3d& p : ends)
        first = first && p.x <= 1 && p.y <= 1 && p.z <= 1;
      inFirst += first;
    }
    EXPECT_EQ(inFirst, 1);
  }
  EXPECT_EQ(marked, 1);
}

TEST(AcisBuildContext, LeavesVerticesOfASharedEdgeAndWireEndsUnmarked) {
  AcisBuildContext context;
  std::map<std::pair<TableRecord*, TableRecord*>, TableRecord*> edges;
  buildCube(context, {0, 0, 0}, edges);
  // The second cube shares the edge from (1, 1, 0) to (1, 1, 1).
  buildCube(context, {1, 1, 0}, edges);
  // A wire edge hanging off a corner of its own.
  TableRecord* a = context.findOrCreateVertex({5, 5, 5}, 0);
  TableRecord* b = context.findOrCreateVertex({6, 5, 5}, 0);
  const KvGeLineSeg3d segment(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 5, 5));
  KvResult status = eOk;
  bool tolerant = false;
  context.makeEdge(segment,
                   context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status), a,
                   b, false, 0, status, tolerant);
  context.markNonManifoldVertices();
  for (TableRecord* v : context.vertices())
    EXPECT_EQ(vertedgeOf(*v), nullptr) << ACIS::vertexPosition(v).x;
}

// A plane record read back evaluates as the plane it was made from, whatever the length of its
// axes: faces hand over their parameter curves in the plane's own parameters.
TEST(AcisBuildContext, PlaneRecordsKeepTheParametersOfTheirPlane) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  struct Case {
    const char* what;
    KvGePoint3d origin;
    KvGeVector3d u, v;
  };
  const Case cases[] = {
      {"unit axes", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"axes of length 2 turned about z", {1, 2, 3}, {2 * c, 2 * s, 0}, {-2 * s, 2 * c, 0}},
      {"axes of length 0.25 in a tilted plane", {-1, 0, 4}, {0.25, 0, 0}, {0, 0.25 * c, 0.25 * s}},
      {"axes turned the other way round", {0, 0, 5}, {0, 3, 0}, {3, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AcisBuildContext context;
    KvGePlane plane;
    plane.set(k.origin, k.u, k.v);
    KvResult status = eOk;
    TableRecord* record = context.makeSurface(plane, 1e-6, status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, eOk);
    const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(*record);
    ASSERT_NE(back, nullptr);
    for (const KvGePoint2d& uv : {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(0, 1),
                                  KvGePoint2d(-2.5, 0.75)}) {
      const KvGePoint3d want = plane.evalPoint(uv);
      EXPECT_LE(back->evalPoint(uv).distanceTo(want), 1e-12) << uv.x << " " << uv.y;
    }
  }
}

// An edge on an arc answers the arc's points along its range, and the parameter curve given on
// the arc's parameters stays under the edge on the face: also for a reversed ellipse, whose
// record cannot take the arc's parameters and whose edge runs on the record's instead.
TEST(AcisBuildContext, EdgesOnArcsKeepTheArcsPointsAndTheirParameterCurvesUnderThem) {
  struct Arc {
    const char* what;
    bool circle;
    bool reversed;
  };
  const Arc arcs[] = {{"elliptical arc", false, false},
                      {"reversed elliptical arc", false, true},
                      {"reversed circular arc", true, true}};
  for (const Arc& c : arcs) {
    KvGeEllipArc3d arc(KvGePoint3d(1, 2, 0), KvGeVector3d(0.6, 0.8, 0), KvGeVector3d(-0.8, 0.6, 0),
                       3.0, c.circle ? 3.0 : 1.2, 0.4, 2.9);
    if (c.reversed) arc.reverseParam();
    AcisBuildContext context;
    ACIS::File& file = context.document();
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    plane->field(2).numbers[2] = 1;
    plane->field(3).numbers[0] = 1;
    const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*plane);
    ASSERT_NE(surface, nullptr);
    KvGeParamInterval range;
    arc.getInterval(range);
    // A broken line through the arc's points on the plane, its knots at their arc parameters.
    constexpr int kSteps = 8;
    KvGeKnotSequence knots;
    KvArray<KvGePoint2d> points;
    std::vector<double> at;
    for (int i = 0; i <= kSteps; ++i)
      at.push_back(range.lowerBound + (range.upperBound - range.lowerBound) * i / kSteps);
    knots.append(at.front());
    for (double t : at) {
      knots.append(t);
      points.append(surface->paramOf(arc.evalPoint(t)));
    }
    knots.append(at.back());
    const KvGeNurbCurve2d pcurve(1, knots, points, KvArray<double>(), false);

    TableRecord* a = context.findOrCreateVertex(arc.evalPoint(range.lowerBound), 0);
    TableRecord* b = context.findOrCreateVertex(arc.evalPoint(range.upperBound), 0);
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve = context.makeEdgeCurve(arc, nullptr, nullptr, nullptr, nullptr, 0, status);
    ASSERT_NE(curve, nullptr) << c.what;
    TableRecord* edge = context.makeEdge(arc, curve, a, b, false, 0, status, tolerant);
    ASSERT_NE(edge, nullptr) << c.what;
    TableRecord* coedge = context.makeCoedge(*edge, &pcurve, plane, true, false);
    ASSERT_NE(coedge, nullptr) << c.what;
    auto* pcurveRecord = dynamic_cast<TableRecord*>(coedge->link(field::kCoedgePCurve));
    ASSERT_NE(pcurveRecord, nullptr) << c.what;
    const std::unique_ptr<KvGeNurbCurve2d> onFace = ACIS::pcurveOf(*pcurveRecord);
    const std::unique_ptr<KvGeCurve3d> along = ACIS::makeEdgeGeCurve(*edge, 0);
    ASSERT_NE(onFace, nullptr) << c.what;
    ASSERT_NE(along, nullptr) << c.what;
    const double start = edge->field(field::kEdgeRangeStart).numbers[0];
    EXPECT_NEAR(edge->field(field::kEdgeRangeEnd).numbers[0] - start,
                range.upperBound - range.lowerBound, 1e-12)
        << c.what;
    for (double t : at) {
      const double e = start + (t - range.lowerBound);
      const KvGePoint3d want = arc.evalPoint(t);
      EXPECT_LE(along->evalPoint(e).distanceTo(want), 1e-9) << c.what << " edge at " << t;
      EXPECT_LE(surface->evalPoint(onFace->evalPoint(e)).distanceTo(want), 1e-9)
          << c.what << " parameter curve at " << t;
    }
  }
}

// A square tube round the z axis, creased at its seam: u = z in [0, 1], v once round the square
// (0, 0), (2, 0), (2, 2), (0, 2), so that the seam v = 0 = 1 runs up the z axis between the wall
// that leaves it along +x (v near 0) and the one that leaves it along +y (v near 1). A point of
// the axis projects onto either wall alike; the coedge's parameter curve says which it is on.
KvGeNurbSurface creasedTube() {
  const double ring[][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  KvArray<KvGePoint3d> points;
  points.resize(10);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 5; ++j)
      points.writableAt(i * 5 + j) = KvGePoint3d(ring[j][0], ring[j][1], i);
  const double u[] = {0, 0, 1, 1}, v[] = {0, 0, 0.25, 0.5, 0.75, 1, 1};
  return KvGeNurbSurface(1, 1, KvGe::kOpen, KvGe::kOpen, 2, 5, points, KvArray<double>(),
                         KvGeKnotSequence(4, u, 1e-9), KvGeKnotSequence(7, v, 1e-9));
}

TEST(AcisBuildContext, AFaceOnTheSeamOfItsSurfaceIsMeasuredOnTheSideItsParameterCurveNames) {
  const struct Case {
    const char* what;
    double v;      // the side of the seam the face lies on
    bool forward;  // the coedge's sense, so that the face lies on the wall's inner side
    double degrees;
    std::vector<double> expected;  // the ring from the half plane at 45 degrees
  } cases[] = {
      {"the wall along +x", 0, true, 0, {45, 150, 300, 0}},
      {"the wall along +y", 1, false, 90, {45, 90, 150, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AcisBuildContext context;
    TableRecord* a = context.findOrCreateVertex({0, 0, 0}, 0);
    TableRecord* b = context.findOrCreateVertex({0, 0, 1}, 0);
    const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1));
    KvResult status = eOk;
    bool tolerant = false;
    TableRecord* curve = context.makeEdgeCurve(axis, nullptr, nullptr, nullptr, nullptr, 0, status);
    TableRecord* edge = context.makeEdge(axis, curve, a, b, false, 0, status, tolerant);
    std::map<TableRecord*, double> angleOf;
    // The first coedge is the one the others are measured from.
    angleOf[halfPlaneFace(context, *edge, 45, true)] = 45;
    TableRecord* tube = context.makeSurface(creasedTube(), 1e-6, status);
    ASSERT_NE(tube, nullptr);
    KvArray<KvGePoint2d> line;
    line.append(KvGePoint2d(0, c.v));
    line.append(KvGePoint2d(1, c.v));
    const double knots[] = {0, 0, 1, 1};
    const KvGeNurbCurve2d pcurve(1, KvGeKnotSequence(4, knots, 1e-9), line, KvArray<double>());
    TableRecord* onTube = context.makeCoedge(*edge, &pcurve, tube, c.forward, false);
    ACIS::makeFace(context.document(), ACIS::makeLoop(context.document(), {onTube}), tube);
    angleOf[onTube] = c.degrees;
    for (const double degrees : {150.0, 300.0})
      angleOf[halfPlaneFace(context, *edge, degrees, true)] = degrees;
    ASSERT_TRUE(context.sortEdgeCoedges(*edge));
    std::vector<double> got;
    for (TableRecord* coedge : ringOf(*edge))
      got.push_back(angleOf[coedge]);
    while (got.front() != 45)
      std::rotate(got.begin(), got.begin() + 1, got.end());
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace acisbuildcontexttest

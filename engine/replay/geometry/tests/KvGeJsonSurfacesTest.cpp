// Surfaces in replay documents: records stated key by key, every kind read back and sampled
// against the original, each with its normal reversed or not (the outer-normal keys and the
// reversal together give the normal once), and hostile records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

constexpr double kGeJsonSurfacePi = 3.14159265358979323846;

std::string geJsonSurfaceRecord(const KvGeSurface& surface) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeSurface("s", surface);
  return kvJsonTestDocs::dumpOf(file.root(), "s");
}

std::unique_ptr<KvGeSurface> geJsonSurfaceFrom(const char* literal) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader r(file.root());
  return KvGeJsonDeserializer(r).readSurface("s");
}

std::unique_ptr<KvGeSurface> geJsonSurfaceBack(const KvGeSurface& surface) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeSurface("s", surface);
  KvJsonData::JFile copy(false);
  KvJsonData::Reader r(copy.duplicate(file.root(), true));
  auto back = KvGeJsonDeserializer(r).readSurface("s");
  EXPECT_EQ(r.depth(), 1u);
  return back;
}

bool geJsonHasOuterNormal(const KvGeSurface& s) {
  switch (s.kind()) {
    case kCylinder:
      return static_cast<const KvGeCylinder&>(s).hasOuterNormal();
    case kCone:
      return static_cast<const KvGeCone&>(s).hasOuterNormal();
    case kEllipCylinder:
      return static_cast<const KvGeEllipCylinder&>(s).hasOuterNormal();
    case kEllipCone:
      return static_cast<const KvGeEllipCone&>(s).hasOuterNormal();
    case kSphere:
      return static_cast<const KvGeSphere&>(s).hasOuterNormal();
    case kTorus:
      return static_cast<const KvGeTorus&>(s).hasOuterNormal();
    default:
      return true;
  }
}

void geJsonExpectSameSurface(const KvGeSurface& a, const KvGeSurface& b, const std::string& what) {
  ASSERT_EQ(a.kind(), b.kind()) << what;
  EXPECT_EQ(a.isNormalFlipped(), b.isNormalFlipped()) << what;
  EXPECT_EQ(geJsonHasOuterNormal(a), geJsonHasOuterNormal(b)) << what;
  KvGeUvBox box, backBox;
  a.getEnvelope(box);
  b.getEnvelope(backBox);
  EXPECT_EQ(box.u.boundedBelow, backBox.u.boundedBelow) << what;
  EXPECT_EQ(box.v.boundedAbove, backBox.v.boundedAbove) << what;
  auto lo = [](const KvGeParamInterval& i) { return i.boundedBelow ? i.lowerBound : -3.0; };
  auto hi = [](const KvGeParamInterval& i) { return i.boundedAbove ? i.upperBound : 3.0; };
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const KvGePoint2d uv(lo(box.u) + (hi(box.u) - lo(box.u)) * i / 4.0,
                           lo(box.v) + (hi(box.v) - lo(box.v)) * j / 4.0);
      EXPECT_LT((a.evalPoint(uv) - b.evalPoint(uv)).length(), 1e-12) << what;
      KvArray<KvGeVector3d> da, db;
      KvGeVector3d na, nb;
      a.evalPoint(uv, 1, da, na);
      b.evalPoint(uv, 1, db, nb);
      if (na.length() > 1e-6) EXPECT_LT((na - nb).length(), 1e-9) << what;
    }
  }
}

std::vector<std::unique_ptr<KvGeSurface>> geJsonEverySurfaceKind() {
  std::vector<std::unique_ptr<KvGeSurface>> all;
  all.push_back(std::make_unique<KvGePlane>(KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 0),
                                            KvGeVector3d(0.5, 3, 0)));
  auto bounded = std::make_unique<KvGeBoundedPlane>();
  bounded->set(KvGePoint3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  bounded->setEnvelope(KvGeParamInterval(-1.0, 2.0), KvGeParamInterval(0.0, 0.5));
  all.push_back(std::move(bounded));
  auto cylinder =
      std::make_unique<KvGeCylinder>(1.5, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                     KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 2.0), 0.2, 5.0);
  cylinder->setUScale(3.0);
  all.push_back(std::move(cylinder));
  auto inner = std::make_unique<KvGeCylinder>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 1.0),
                                              -kGeJsonSurfacePi, kGeJsonSurfacePi);
  inner->setOuterNormal(false);
  all.push_back(std::move(inner));
  all.push_back(std::make_unique<KvGeCone>(
      std::sqrt(0.75), 0.5, KvGePoint3d(0, 1, 0), 2.0, KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
      KvGeParamInterval(-1.0, 1.0), 0.0, 2 * kGeJsonSurfacePi));
  // Inward: both cosine and sine negative.
  all.push_back(std::make_unique<KvGeCone>(-std::sqrt(0.75), -0.5, KvGePoint3d(0, 1, 0), 2.0,
                                           KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                           KvGeParamInterval(-1.0, 1.0), 0.0, 2.0));
  // Narrowing along the axis (apex beyond the base): the sine and cosine of opposite signs,
  // outward and inward.
  all.push_back(std::make_unique<KvGeCone>(
      std::sqrt(0.75), -0.5, KvGePoint3d(0, 1, 0), 2.0, KvGeVector3d(0, 0, 1),
      KvGeVector3d(0, 1, 0), KvGeParamInterval(-1.0, 1.0), 0.0, 2 * kGeJsonSurfacePi));
  all.push_back(std::make_unique<KvGeCone>(-std::sqrt(0.75), 0.5, KvGePoint3d(0, 1, 0), 2.0,
                                           KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                           KvGeParamInterval(-1.0, 1.0), 0.0, 2.0));
  all.push_back(std::make_unique<KvGeEllipCylinder>(
      1.0, 2.5, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
      KvGeParamInterval(0.0, 4.0), 0.0, 2 * kGeJsonSurfacePi));
  auto innerEllip = std::make_unique<KvGeEllipCylinder>(
      0.5, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1),
      KvGeParamInterval(-1.0, 1.0), 0.5, 3.0);
  innerEllip->setOuterNormal(false);
  all.push_back(std::move(innerEllip));
  all.push_back(std::make_unique<KvGeEllipCone>(
      std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(0, 0, 0), 1.0, 2.0, KvGeVector3d(0, 0, 1),
      KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 1.0), 0.0, 2 * kGeJsonSurfacePi));
  all.push_back(std::make_unique<KvGeSphere>(1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                                             KvGeVector3d(1, 0, 0), 0.0, 2 * kGeJsonSurfacePi,
                                             -kGeJsonSurfacePi / 2, kGeJsonSurfacePi / 2));
  auto innerSphere = std::make_unique<KvGeSphere>(-1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                                                  KvGeVector3d(1, 0, 0), -kGeJsonSurfacePi / 2,
                                                  kGeJsonSurfacePi / 2, 0.0, 2 * kGeJsonSurfacePi);
  innerSphere->setReverseV(true);
  all.push_back(std::move(innerSphere));
  all.push_back(std::make_unique<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                            KvGeVector3d(1, 0, 0), 0.0, 4.0, -1.0, 2.0));
  all.push_back(std::make_unique<KvGeTorus>(3.0, -1.0, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                            KvGeVector3d(1, 0, 0), 0.0, 4.0, -1.0, 2.0));
  {
    // A bicubic patch over 4 x 5 control points, plain, rational, and trimmed.
    const double uValues[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double vValues[] = {0, 0, 0, 0, 0.5, 2, 2, 2, 2};
    const KvGeKnotSequence knotsU(8, uValues, 1e-12), knotsV(9, vValues, 1e-12);
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 5; ++j) {
        points.pushBack(KvGePoint3d(i, j, std::sin(i + 0.7 * j)));
        weights.pushBack(1.0 + 0.25 * ((i + j) % 3));
      }
    all.push_back(std::make_unique<KvGeNurbSurface>(3, 3, KvGe::kOpen, KvGe::kOpen, 4, 5, points,
                                                    KvArray<double>(), knotsU, knotsV));
    all.push_back(std::make_unique<KvGeNurbSurface>(3, 3, KvGe::kOpen | KvGe::kRational,
                                                    KvGe::kOpen | KvGe::kRational, 4, 5, points,
                                                    weights, knotsU, knotsV));
    auto trimmed = std::make_unique<KvGeNurbSurface>(3, 3, KvGe::kOpen, KvGe::kOpen, 4, 5, points,
                                                     KvArray<double>(), knotsU, knotsV);
    trimmed->setEnvelope(KvGeParamInterval(0.25, 0.75), KvGeParamInterval(0.0, 1.5));
    all.push_back(std::move(trimmed));
  }
  return all;
}

}  // namespace

TEST(KvGeJsonSurfaces, EveryKindReadsBackTheSameWithItsNormalReversedOrNot) {
  for (const bool reverse : {false, true}) {
    for (auto& surface : geJsonEverySurfaceKind()) {
      if (reverse) surface->flipNormal();
      const std::string record = geJsonSurfaceRecord(*surface);
      std::unique_ptr<KvGeSurface> back;
      try {
        back = geJsonSurfaceBack(*surface);
      } catch (const KvError& e) {
        FAIL() << record << ": " << KvString(e.fullText()).toAnsi();
      }
      ASSERT_NE(back, nullptr);
      geJsonExpectSameSurface(*surface, *back, record);
      // Written again, the record is the same key by key.
      EXPECT_EQ(geJsonSurfaceRecord(*back), record);
    }
  }
}

TEST(KvGeJsonSurfaces, EachRecordHoldsItsKeysInOrder) {
  KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeBoundedPlane bounded;
  bounded.set(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  bounded.setEnvelope(KvGeParamInterval(0.0, 2.0), KvGeParamInterval(-1.0, 1.0));
  plane.setEnvelope(KvGeParamInterval(0.0, 2.0), KvGeParamInterval(-1.0, 1.0));
  const std::string planeRecord = geJsonSurfaceRecord(plane);
  EXPECT_EQ(planeRecord,
            "{type:\"plane\",origin:[1,2,3]~,u:[1,0,0]~,v:[0,1,0]~,"
            "dom:{u:{lowerBound:0,upperBound:2}~,v:{lowerBound:-1,upperBound:1}~}}");
  // Only "type" tells a bounded plane from a plane.
  std::string boundedRecord = geJsonSurfaceRecord(bounded);
  EXPECT_EQ(boundedRecord.replace(0, 20, "{type:\"plane\""), planeRecord);

  KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(0.0, 3.0), 0.5, 2.0);
  EXPECT_EQ(geJsonSurfaceRecord(cylinder),
            "{type:\"cylinder\",radius:2,origin:[0,0,0]~,axisOfSymmetry:[-0,0,1]~,"
            "refAxis:[1,0,0]~,height:{lowerBound:0,upperBound:3}~,startAngle:0.5,endAngle:2}");
  // Reversed with an outward flag: the normal points inward, "outerNormal": false.
  cylinder.flipNormal();
  EXPECT_EQ(geJsonSurfaceRecord(cylinder),
            "{type:\"cylinder\",reversed:true,radius:2,origin:[0,0,0]~,axisOfSymmetry:[-0,0,1]~,"
            "refAxis:[1,0,0]~,height:{lowerBound:0,upperBound:3}~,startAngle:0.5,endAngle:2,"
            "outerNormal:false}");

  KvGeSphere sphere(-2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0.0,
                    1.0, -0.5, 0.5);
  ASSERT_FALSE(sphere.hasOuterNormal());
  EXPECT_EQ(geJsonSurfaceRecord(sphere),
            "{type:\"sphere\",radius:2,center:[0,0,0]~,northAxis:[0,0,1]~,refAxis:[1,0,0]~,"
            "startAngleU:0,endAngleU:1,startAngleV:-0.5,endAngleV:0.5,outerNormal:false}");
  auto sphereBack = geJsonSurfaceFrom(
      R"({"s":{"type":"sphere","radius":2,"center":[0,0,0],"northAxis":[0,0,1],)"
      R"("refAxis":[1,0,0],"startAngleU":0,"endAngleU":1,"startAngleV":-0.5,"endAngleV":0.5,)"
      R"("outerNormal":false}})");
  EXPECT_EQ(static_cast<const KvGeSphere&>(*sphereBack).radius(), sphere.radius());

  KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0.0,
                  1.0, 0.0, 2.0);
  const std::string torusRecord = geJsonSurfaceRecord(torus);
  EXPECT_EQ(torusRecord,
            "{type:\"torus\",majorRadius:3,minorRadius:1,center:[0,0,0]~,axisOfSymmetry:[0,0,1]~,"
            "refAxis:[1,0,0]~,startAngleU:0,endAngleU:1,startAngleV:0,endAngleV:2}");
  torus.flipNormal();
  EXPECT_EQ(geJsonSurfaceRecord(torus),
            "{type:\"torus\",reversed:true,majorRadius:3,minorRadius:1,center:[0,0,0]~,"
            "axisOfSymmetry:[0,0,1]~,refAxis:[1,0,0]~,startAngleU:0,endAngleU:1,"
            "startAngleV:0,endAngleV:2,outerNormal:true}");
}

TEST(KvGeJsonSurfaces, NurbsPropertiesAndTheEnvelopeAreWrittenOnlyWhenTheyTell) {
  const double uValues[] = {0, 0, 1, 1};
  const double vValues[] = {0, 0, 2, 2};
  const KvGeKnotSequence knotsU(4, uValues, 1e-9), knotsV(4, vValues, 1e-9);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  for (int i = 0; i < 4; ++i) {
    points.pushBack(KvGePoint3d(i / 2, i % 2, 0));
    weights.pushBack(1.0 + i);
  }
  const KvGeNurbSurface plain(1, 1, KvGe::kOpen, KvGe::kOpen, 2, 2, points, KvArray<double>(),
                              knotsU, knotsV);
  EXPECT_EQ(geJsonSurfaceRecord(plain),
            "{type:\"nurbsurface\",degreeU:1,degreeV:1,pointsCountU:2,pointsCountV:2,"
            "knotsU:{array:[0,0,1,1]},knotsV:{array:[0,0,2,2]},"
            "points:[[0,0,0]~,[0,1,0]~,[1,0,0]~,[1,1,0]~]}");

  // Closed in u (the last row of control points is the first) with its first row gathered in
  // one point (a pole at the start), rational in v: the kernel's own properties of that net.
  const double closedValues[] = {0, 0, 1, 2, 2};
  const KvGeKnotSequence closedKnotsU(5, closedValues, 1e-9);
  KvArray<KvGePoint3d> net;
  KvArray<double> netWeights;
  const KvGePoint3d rows[3][2] = {{KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 1)},
                                  {KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)},
                                  {KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 1)}};
  for (const auto& row : rows)
    for (const KvGePoint3d& p : row) {
      net.pushBack(p);
      netWeights.pushBack(net.length() % 2 ? 1.0 : 0.5);
    }
  KvGeNurbSurface marked(1, 1, KvGe::kClosed | KvGe::kRational | KvGe::kPoleAtMin,
                         KvGe::kOpen | KvGe::kRational, 3, 2, net, netWeights, closedKnotsU,
                         knotsV);
  marked.setEnvelope(KvGeParamInterval(0.0, 0.5), KvGeParamInterval(0.0, 2.0));
  int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
  KvArray<KvGePoint3d> defPoints;
  KvArray<double> defWeights;
  KvGeKnotSequence defKnotsU, defKnotsV;
  marked.getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, defPoints, defWeights,
                       defKnotsU, defKnotsV);
  // The keys stand for the bits, in the order of the record.
  std::string flags;
  const struct {
    const char* key;
    int32_t props, bits;
  } keys[] = {{"periodicU", propsU, 4},  {"periodicV", propsV, 4},  {"rationalU", propsU, 8},
              {"rationalV", propsV, 8},  {"closedU", propsU, 2},    {"closedV", propsV, 2},
              {"poleMinU", propsU, 160}, {"poleMinV", propsV, 160}, {"poleMaxU", propsU, 192},
              {"poleMaxV", propsV, 192}};
  for (const auto& k : keys)
    if (k.props & k.bits) flags += std::string(k.key) + ":true,";
  const std::string record = geJsonSurfaceRecord(marked);
  EXPECT_EQ(record,
            "{type:\"nurbsurface\",degreeU:1,degreeV:1,pointsCountU:3,pointsCountV:2," + flags +
                "knotsU:{array:[0,0,1,2,2]},knotsV:{array:[0,0,2,2]},"
                "points:[[0,0,1,1]~,[0,0,1,0.5]~,[1,0,0,1]~,[1,1,0,0.5]~,[0,0,1,1]~,[0,0,1,0.5]~],"
                "envelope:{u:{lowerBound:0,upperBound:0.5}~,v:{lowerBound:0,upperBound:2}~}}")
      << "u " << propsU << " v " << propsV;
  auto back = geJsonSurfaceBack(marked);
  int32_t readU = 0, readV = 0;
  KvArray<KvGePoint3d> readPoints;
  KvArray<double> readWeights;
  KvGeKnotSequence readKnotsU, readKnotsV;
  static_cast<const KvGeNurbSurface&>(*back).getDefinition(
      degreeU, degreeV, readU, readV, numU, numV, readPoints, readWeights, readKnotsU, readKnotsV);
  EXPECT_EQ(readU, propsU);
  EXPECT_EQ(readV, propsV);
  ASSERT_EQ(readWeights.length(), 6);
  EXPECT_EQ(readWeights[3], 0.5);
  KvGeUvBox envelope;
  back->getEnvelope(envelope);
  EXPECT_EQ(envelope.u.upperBound, 0.5);
  EXPECT_EQ(geJsonSurfaceRecord(*back), record);
}

TEST(KvGeJsonSurfaces, HostileSurfaceRecordsAreRefusedWithThePathOfTheFault) {
  struct Case {
    const char* literal;
    const char* message;
  };
  const Case cases[] = {
      {R"({"s":{"type":"spiral"}})", "s->(NULL): unknown surface type"},
      {R"({"s":{"type":"plane","origin":[0,0,0],"u":[1,0,0],"v":[2,0,0],)"
       R"("dom":{"u":{},"v":{}}}})",
       "s->dom: plane axes are parallel"},
      {R"({"s":{"type":"plane","origin":[0,0,1e300],"u":[1,0,0],"v":[0,1,0]}})",
       "s->origin->(NULL): origin holds no usable number"},
      {R"({"s":{"type":"plane","origin":[0,0,0],"u":[1,0,0],"v":[0,1,0]}})",
       "s->(NULL): no property named \"dom\""},
      {R"({"s":{"type":"cylinder","radius":1,"origin":[0,0,0],"axisOfSymmetry":[0,0,1],)"
       R"("refAxis":[1,0,0],"height":{"lowerBound":2,"upperBound":1},"startAngle":0,)"
       R"("endAngle":1}})",
       "s->startAngle: interval \"height\" is reversed"},
      {R"({"s":{"type":"cylinder","radius":0,"origin":[0,0,0]}})",
       "s->origin: property \"radius\" is not positive"},
      {R"({"s":{"type":"cone","baseRadius":1,"baseCenter":[0,0,0],"axisOfSymmetry":[0,0,1],)"
       R"("refAxis":[1,0,0],"height":{"lowerBound":0,"upperBound":1},"startAngle":0,)"
       R"("endAngle":1,"halfAngle":0}})",
       "s->(NULL): cone half angle 0 out of range"},
      {R"({"s":{"type":"nurbsurface","degreeU":1,"degreeV":1,"pointsCountU":2,)"
       R"("pointsCountV":2,"knotsU":[0,0,1,1],"knotsV":[0,0,1],)"
       R"("points":[[0,0,0],[1,0,0],[0,1,0],[1,1,0]]}})",
       "s->points: 3 knots in v do not fit 2 control points of degree 1"},
      {R"({"s":{"type":"nurbsurface","degreeU":1,"degreeV":1,"pointsCountU":2,)"
       R"("pointsCountV":2,"knotsU":[0,0,1,1],"knotsV":[0,0,1,1],)"
       R"("points":[[0,0,0],[1,0,0],[0,1,0]]}})",
       "s->(NULL): 3 control points for 2 x 2"},
      {R"({"s":{"type":"nurbsurface","degreeU":1.5,"degreeV":1}})",
       "s->degreeV: expected integer, found real 1.5"},
      {R"({"s":{"type":"nurbsurface","degreeU":1,"degreeV":1,"pointsCountU":100000,)"
       R"("pointsCountV":100000,"knotsU":[],"knotsV":[],"points":[]}})",
       "s->points: 0 knots in u do not fit 100000 control points of degree 1"},
      {R"({"s":{"type":"nurbsurface","degreeU":1,"degreeV":1,"pointsCountU":2,)"
       R"("pointsCountV":2,"rationalU":true,"knotsU":[0,0,1,1],"knotsV":[0,0,1,1],)"
       R"("points":[[0,0,0,1],[1,0,0,1],[0,1,0,-1],[1,1,0,1]]}})",
       "s->(NULL): weight -1 not above zero"},
  };
  for (const Case& c : cases) {
    std::string message;
    try {
      geJsonSurfaceFrom(c.literal);
    } catch (const KvDataReaderError& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message) << c.literal;
  }
}

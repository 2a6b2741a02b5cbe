#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSphere.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

// The call must raise the code with exactly this text.
void expectElementError(const std::function<void()>& call, KvResult code, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected \"" << text << "\"";
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, code) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

// The nearest point of the solid box [0,a]x[0,b]x[0,c] to an outside point: clamp each axis.
KvGePoint3d clampToBox(const KvGePoint3d& p, double a, double b, double c) {
  return KvGePoint3d(std::clamp(p.x, 0.0, a), std::clamp(p.y, 0.0, b), std::clamp(p.z, 0.0, c));
}

TEST(KvMdTopologyTest, LettersAndLabels) {
  const char* letters = "?VECLFSXB?";
  for (int32_t code = 0; code <= 9; ++code)
    EXPECT_EQ(kvmdTopologyTypeLetter(code), letters[code]) << code;
  EXPECT_EQ(kvmdTopologyTypeLetter(-3), '?');
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  EXPECT_EQ(kvmdTopologyLabel(box.get()), "B0");
  EXPECT_EQ(kvmdTopologyLabel(box->storage->edges[11]), "E11");
  EXPECT_EQ(kvmdTopologyLabel(box->storage->coedges[23]), "C23");
}

TEST(KvMdTopologyTest, BoxesOfEveryKind) {
  const double a = 2, b = 3, c = 5;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  const KvGeExtents3d whole = box->getExtents();
  EXPECT_TRUE(
      whole.isEqualTo(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(a, b, c)), {1e-9, 1e-9}))
      << whole.minPoint.x << " " << whole.maxPoint.z;
  // The bottom face (z = 0) spans a x b and is flat in z.
  const KvGeExtents3d bottom = box->storage->faces[0]->getExtents();
  EXPECT_NEAR(bottom.maxPoint.x, a, 1e-9);
  EXPECT_NEAR(bottom.maxPoint.y, b, 1e-9);
  EXPECT_NEAR(bottom.maxPoint.z, 0, 1e-9);
  // In the frame of a matrix whose origin lies at x = 10: every kind agrees, nothing is cached.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0));
  EXPECT_NEAR(box->storage->faces[0]->getExtents(&frame).minPoint.x, -10, 1e-9);
  EXPECT_NEAR(box->storage->faces[0]->getExtents().minPoint.x, 0, 1e-9);
  EXPECT_NEAR(box->getExtents(&frame).maxPoint.x, a - 10, 1e-9);
  EXPECT_NEAR(box->storage->edges[0]->getExtents(&frame).minPoint.x, -10, 1e-9);
  EXPECT_NEAR(box->storage->vertices[1]->getExtents(&frame).minPoint.x, a - 10, 1e-9);

  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 4);
  const KvGeExtents3d round = cylinder->getExtents();
  EXPECT_TRUE(
      round.isEqualTo(KvGeExtents3d(KvGePoint3d(-2, -2, 0), KvGePoint3d(2, 2, 4)), {1e-9, 1e-9}))
      << round.minPoint.x << " " << round.minPoint.y << " " << round.maxPoint.z;

  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(KvGePoint3d(1, 2, 3));
  KvGeExtents3d point = v->getExtents();
  EXPECT_TRUE(point.minPoint.isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(point.maxPoint.isEqualTo(KvGePoint3d(1, 2, 3)));
  v->tolerance = 0.5;
  point = v->getExtents();
  EXPECT_TRUE(point.minPoint.isEqualTo(KvGePoint3d(0.5, 1.5, 2.5)));
  EXPECT_TRUE(point.maxPoint.isEqualTo(KvGePoint3d(1.5, 2.5, 3.5)));
  EXPECT_FALSE(factory.createEmptyShell()->getExtents().isValidExtents());
}

TEST(KvMdTopologyTest, ComplexBoxIsItsOuterShellOnly) {
  KvMdTopologyFactory factory;
  KvMdVertex* near = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* far = factory.createVertex(KvGePoint3d(100, 0, 0));
  KvMdShell* outer = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{near});
  KvMdShell* inner = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{far});
  KvMdComplex* complex = factory.createComplex(KvArray<KvMdShell*>{outer, inner});
  EXPECT_NEAR(complex->getExtents().maxPoint.x, 0, 1e-12);
  EXPECT_TRUE(factory.createEmptyComplex()->getExtents().minPoint.x > 1e19);
  // Its closest point still looks at both shells.
  EXPECT_TRUE(complex->closestPointTo(KvGePoint3d(90, 0, 0)).isEqualTo(far->point));
  KvMdBody* body = factory.createBodyFromComplex(complex);
  EXPECT_EQ(far->body(), body);
  EXPECT_TRUE(far->isAttachedToBody());
  delete body;
}

TEST(KvMdTopologyTest, ClosestPointsOfABox) {
  const double a = 2, b = 3, c = 5;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  const KvGePoint3d queries[] = {{1, 1.5, 9},  {-4, 1, 2},    {7, 8, 9},     {1, -1, -1},
                                 {0.5, 10, 2}, {-1, -1, 2.5}, {1, 1.5, -0.2}};
  for (const KvGePoint3d& q : queries) {
    const KvGePoint3d expected = clampToBox(q, a, b, c);
    EXPECT_LT(box->closestPointTo(q).distanceTo(expected), 1e-9) << q.x << " " << q.y << " " << q.z;
  }
  // A point whose projection falls on a face's boundary gets the surface point there.
  const KvMdFace* top = box->storage->faces[1];
  const KvGePoint3d onEdge = top->closestPointTo(KvGePoint3d(a, 1, 7));
  EXPECT_LT(onEdge.distanceTo(KvGePoint3d(a, 1, c)), 1e-9);
  // Outside the face: the nearest point of its loop.
  const KvGePoint3d beyond = top->closestPointTo(KvGePoint3d(a + 3, 1, c + 1));
  EXPECT_LT(beyond.distanceTo(KvGePoint3d(a, 1, c)), 1e-9);
  EXPECT_TRUE(box->containsPoint(KvGePoint3d(1, 1, c), kvgeDefaultTolerance));
  EXPECT_FALSE(box->containsPoint(KvGePoint3d(1, 1, 1), kvgeDefaultTolerance));
  EXPECT_TRUE(box->containsPoint(KvGePoint3d(1, 1, c + 1e-3), {1e-10, 1e-2}));
}

TEST(KvMdTopologyTest, ClosestPointsOfACylinder) {
  const double r = 2, h = 4;
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(r, h);
  struct Case {
    KvGePoint3d query, expected;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {{{10, 0, 2}, {r, 0, 2}},
                        {{-5 * s, 5 * s, 1}, {-r * s, r * s, 1}},
                        {{0.5, 0.5, 10}, {0.5, 0.5, h}},
                        {{6, 0, -3}, {r, 0, 0}}};
  for (const Case& k : cases)
    EXPECT_LT(cylinder->closestPointTo(k.query).distanceTo(k.expected), 1e-7)
        << k.query.x << " " << k.query.y << " " << k.query.z;
}

TEST(KvMdTopologyTest, FaceParameterQueries) {
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 3);
  KvMdFace* side = cylinder->storage->faces[2];
  EXPECT_NEAR(side->period(1), 2 * std::numbers::pi, 1e-12);
  EXPECT_EQ(side->period(0), 0.0);
  EXPECT_EQ(cylinder->storage->faces[0]->period(0), 0.0);
  const KvGeUvBox& uv = side->getUvBox();
  ASSERT_TRUE(uv.isBounded());
  EXPECT_NEAR(uv.v.lowerBound, 0, 1e-9);
  EXPECT_NEAR(uv.v.upperBound, 2 * std::numbers::pi, 1e-9);

  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 2, 2);
  KvMdFace* bottom = box->storage->faces[0];
  EXPECT_EQ(bottom->classifyUvPoint(KvGePoint2d(1, 1), 1e-9), kMdInside);
  EXPECT_EQ(bottom->classifyUvPoint(KvGePoint2d(3, 1), 1e-9), kMdOutside);
  EXPECT_EQ(bottom->classifyUvPoint(KvGePoint2d(2, 1), 1e-9), kMdOnBoundary);
  EXPECT_EQ(bottom->containsPoint(KvGePoint3d(1, 1, 0), kvgeDefaultTolerance), kMdInside);
  EXPECT_EQ(bottom->containsPoint(KvGePoint3d(1, 1, 0.5), kvgeDefaultTolerance), kMdOutside);
  EXPECT_FALSE(bottom->isUvOrientationReversed());
  EXPECT_EQ(bottom->orientationCache, 0);
  bottom->reversed = true;
  EXPECT_FALSE(bottom->isUvOrientationReversed()) << "cached";
  bottom->orientationCache = -1;
  EXPECT_TRUE(bottom->isUvOrientationReversed());
  // A coedge's box in the parameter plane: the first coedge of the bottom face runs along v.
  const KvGeExtents2d first = bottom->loops[0]->coedges[0]->getUvBox();
  EXPECT_NEAR(first.maxPoint.x, 2, 1e-9);
  const KvGeExtents2d loopBox = bottom->loops[0]->getUvBox();
  EXPECT_NEAR(loopBox.maxPoint.x, 2, 1e-9);
  EXPECT_NEAR(loopBox.maxPoint.y, 2, 1e-9);
  EXPECT_NEAR(loopBox.minPoint.y, 0, 1e-9);
}

// A face without loops has no boundary curve: the whole envelope of its surface is the face.
TEST(KvMdTopologyTest, AFaceWithoutLoopsCoversItsSurfacesWholeEnvelope) {
  constexpr double kPi = std::numbers::pi;
  const KvGePoint3d centre(1, 2, -3);
  const double r = 2.0;
  const std::unique_ptr<KvMdBody> sphere = kvmdtest::makeSphere(r, centre);
  KvMdFace* face = sphere->storage->faces[0];
  const KvGeUvBox& box = face->getUvBox();
  ASSERT_TRUE(box.isBounded());
  EXPECT_NEAR(box.u.lowerBound, -kPi / 2, 1e-12);
  EXPECT_NEAR(box.u.upperBound, kPi / 2, 1e-12);
  EXPECT_NEAR(box.v.upperBound - box.v.lowerBound, 2 * kPi, 1e-12);
  // Poles and seam included; the closed longitude repeats, the latitude ends at the poles.
  const struct {
    double u, v;
    int32_t want;
  } params[] = {
      {0, 0, kMdInside},         {kPi / 2, kPi, kMdInside},      {-kPi / 2, -kPi, kMdInside},
      {0.3, 3 * kPi, kMdInside}, {kPi / 2 + 0.1, 0, kMdOutside}, {-kPi / 2 - 0.1, 1, kMdOutside}};
  for (const auto& p : params)
    EXPECT_EQ(face->classifyUvPoint(KvGePoint2d(p.u, p.v), 1e-9), p.want) << p.u << " " << p.v;
  // The nearest point of a sphere lies on the ray from its centre.
  for (const KvGeVector3d& d : {KvGeVector3d(5, 0, 0), KvGeVector3d(-1, 2, 2),
                                KvGeVector3d(0, 0, -0.5), KvGeVector3d(0.3, -0.2, 4)}) {
    const KvGePoint3d q = centre + d;
    const KvGePoint3d want = centre + d.unitCopy() * r;
    EXPECT_LT(face->closestPointTo(q).distanceTo(want), 1e-9) << d.x << " " << d.y << " " << d.z;
    EXPECT_LT(sphere->closestPointTo(q).distanceTo(want), 1e-9);
    EXPECT_EQ(face->containsPoint(want, kvgeDefaultTolerance), kMdInside);
  }
  EXPECT_EQ(face->containsPoint(centre + KvGeVector3d(0, 0, r + 0.1), kvgeDefaultTolerance),
            kMdOutside);
  // The box of the whole sphere: the centre plus and minus the radius on every axis.
  const KvGeExtents3d extents = sphere->getExtents();
  EXPECT_LT(extents.minPoint.distanceTo(centre - KvGeVector3d(r, r, r)), 1e-9);
  EXPECT_LT(extents.maxPoint.distanceTo(centre + KvGeVector3d(r, r, r)), 1e-9);

  // A quarter of the sphere in longitude: the open direction's ends bound it.
  KvMdTopologyFactory factory;
  KvMdFace* quarter =
      factory.createFace(new KvGeSphere(r, centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                        -kPi / 2, kPi / 2, 0.0, kPi / 2),
                         false, KvArray<KvMdLoop*>(), true);
  EXPECT_EQ(quarter->classifyUvPoint(KvGePoint2d(0.2, kPi / 4), 1e-9), kMdInside);
  EXPECT_EQ(quarter->classifyUvPoint(KvGePoint2d(0.2, kPi), 1e-9), kMdOutside);
  // Seen from the far side, every point of the quarter's two bounding meridians is equally
  // near: |q - c|^2 + r^2 - 2 (q - c).(p - c) with (q - c).(p - c) = 0 there and above it inside.
  const KvGePoint3d behind = centre + KvGeVector3d(-5, 0, 0);
  const KvGePoint3d got = quarter->closestPointTo(behind);
  EXPECT_NEAR(got.distanceTo(behind), std::sqrt(25 + r * r), 1e-7);
  EXPECT_NEAR(got.distanceTo(centre), r, 1e-9);
  EXPECT_GE(got.x - centre.x, -1e-9);
  EXPECT_GE(got.y - centre.y, -1e-9);
}

// A seamless face's loops may run once around the closed direction of its surface and stay open
// in the parameter plane: the base circle of a cone whose apex has no vertex loop, the two rims of
// a band. Which side of such a loop the face lies on is its orientation's, as for any loop.
TEST(KvMdTopologyTest, ASeamlessFaceWithLoopsOpenInItsParameterPlaneLiesOnTheirMaterialSide) {
  constexpr double kPi = std::numbers::pi;
  const double r = 1.5, h = 2.0;
  const std::unique_ptr<KvMdBody> cone = kvmdtest::makeSeamlessCone(r, h);
  const std::unique_ptr<KvMdBody> under = kvmdtest::makeSeamlessCone(r, h, false);
  KvMdFace* side = cone->collectFaces()[1];
  KvMdFace* turned = under->collectFaces()[1];
  const double apexU = static_cast<const KvGeCone*>(side->surface)->apexParam();
  ASSERT_TRUE(side->seamless);
  ASSERT_EQ(side->loops.length(), 1);

  // A band of a cylinder between its two rims, without a seam edge.
  KvMdTopologyFactory factory;
  const double height = 3.0;
  auto* cylinder = new KvGeCylinder(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                    KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, height), 0.0,
                                    2 * kPi);
  const double uTop = height / cylinder->uScale();
  KvArray<KvMdLoop*> rims;
  for (int32_t k = 0; k < 2; ++k) {
    const double z = k == 0 ? 0.0 : height;
    KvMdVertex* v = factory.createVertex(KvGePoint3d(r, 0, z));
    KvMdEdge* circle = factory.createEdge(
        new KvGeCircArc3d(KvGePoint3d(0, 0, z), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), r),
        false, KvGeParamInterval(0.0, 2 * kPi), v, v);
    // The lower rim runs with its circle, the upper one against it.
    const KvGePoint2d a(k == 0 ? 0.0 : uTop, k == 0 ? 0.0 : 2 * kPi);
    const KvGePoint2d b(k == 0 ? 0.0 : uTop, k == 0 ? 2 * kPi : 0.0);
    rims.pushBack(factory.createLoop(KvArray<KvMdCoedge*>{factory.createCoedge(
        circle, k, new KvGeLineSeg2d(a, b), false, KvGeParamInterval(0.0, 1.0))}));
  }
  KvMdFace* band = factory.createFace(cylinder, !cylinder->hasOuterNormal(), rims, true);

  const struct {
    const char* name;
    KvMdFace* face;
    double u, v;
    int32_t want;
  } cases[] = {
      {"cone halfway up", side, apexU / 2, 1.0, kMdInside},
      {"cone near the apex, a period away", side, 0.99 * apexU, 1.0 - 2 * kPi, kMdInside},
      {"cone at the apex", side, apexU, 0.0, kMdInside},
      {"cone on the base circle", side, 0.0, 2.0, kMdOnBoundary},
      {"cone below the base", side, -0.5, 1.0, kMdOutside},
      {"loop turned: halfway up", turned, apexU / 2, 1.0, kMdOutside},
      {"loop turned: at the apex", turned, apexU, 0.0, kMdOutside},
      {"loop turned: on the base circle", turned, 0.0, 2.0, kMdOnBoundary},
      {"band halfway up", band, uTop / 2, 1.0, kMdInside},
      {"band a period away", band, uTop / 4, 1.0 + 2 * kPi, kMdInside},
      {"band on its upper rim", band, uTop, 4.0, kMdOnBoundary},
      {"band above its upper rim", band, uTop + 0.5, 1.0, kMdOutside},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.face->classifyUvPoint(KvGePoint2d(c.u, c.v), 1e-9), c.want) << c.name;
  // Through the surface: the cone's apex and a point halfway up lie on the face.
  EXPECT_EQ(side->containsPoint(KvGePoint3d(0, 0, h), kvgeDefaultTolerance), kMdInside);
  EXPECT_EQ(side->containsPoint(KvGePoint3d(0, 0.5 * r, 0.5 * h), kvgeDefaultTolerance),
            kMdInside);
}

namespace {

// A band of a cylinder between its two rims, without a seam edge, the upper rim at the height
// given; the upper rim's vertex, circle and parameter line are handed out for editing in place.
struct SeamlessBand {
  KvMdFace* face = nullptr;
  KvMdVertex* upperVertex = nullptr;
  KvGeCircArc3d* upperCircle = nullptr;
  KvGeLineSeg2d* upperLine = nullptr;
  double uScale = 1.0;
};

SeamlessBand makeSeamlessBand(KvMdTopologyFactory& factory, double r, double height) {
  constexpr double kPi = std::numbers::pi;
  auto* cylinder =
      new KvGeCylinder(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(0.0, 10.0), 0.0, 2 * kPi);
  SeamlessBand band;
  band.uScale = cylinder->uScale();
  KvArray<KvMdLoop*> rims;
  for (int32_t k = 0; k < 2; ++k) {
    const double z = k == 0 ? 0.0 : height;
    const double u = z / band.uScale;
    KvMdVertex* v = factory.createVertex(KvGePoint3d(r, 0, z));
    auto* circle =
        new KvGeCircArc3d(KvGePoint3d(0, 0, z), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), r);
    KvMdEdge* edge = factory.createEdge(circle, false, KvGeParamInterval(0.0, 2 * kPi), v, v);
    auto* line = new KvGeLineSeg2d(KvGePoint2d(u, k == 0 ? 0.0 : 2 * kPi),
                                   KvGePoint2d(u, k == 0 ? 2 * kPi : 0.0));
    rims.pushBack(factory.createLoop(KvArray<KvMdCoedge*>{
        factory.createCoedge(edge, k, line, false, KvGeParamInterval(0.0, 1.0))}));
    if (k == 1) {
      band.upperVertex = v;
      band.upperCircle = circle;
      band.upperLine = line;
    }
  }
  band.face = factory.createFace(cylinder, !cylinder->hasOuterNormal(), rims, true);
  return band;
}

}  // namespace

// A face that wraps a closed direction keeps what its model-space region found while its loops
// stay as they were. Asked again after its orientation is flipped, or after its upper rim is moved
// down in place (the same vertex, circle and parameter line, edited), it answers every point, and
// its parameter box, as a band made that way from the start and never asked before.
TEST(KvMdTopologyTest, AWrappedFaceEditedInPlaceAnswersAsAFaceMadeThatWay) {
  constexpr double kPi = std::numbers::pi;
  const double r = 1.5, height = 3.0, lowered = 1.0;
  KvMdTopologyFactory factory;
  const SeamlessBand band = makeSeamlessBand(factory, r, height);
  const double u = 1.0 / band.uScale;  // one unit of height
  const KvGePoint2d points[] = {{0.5 * u, 1.0},     {0.5 * u, 1.0 + 2 * kPi}, {1.5 * u, 2.0},
                                {2.5 * u, 4.0},     {3.5 * u, 1.0},           {-0.5 * u, 1.0},
                                {lowered * u, 3.0}, {height * u, 5.0}};
  const auto answers = [&](const KvMdFace* face) {
    std::vector<int32_t> out;
    for (const KvGePoint2d& p : points)
      out.push_back(face->classifyUvPoint(p, 1e-9));
    return out;
  };
  const std::vector<int32_t> asMade = answers(band.face);
  ASSERT_EQ(asMade[0], kMdInside);
  ASSERT_EQ(asMade[4], kMdOutside);

  SeamlessBand flipped = makeSeamlessBand(factory, r, height);
  flipped.face->reversed = !flipped.face->reversed;
  const std::vector<int32_t> flippedFresh = answers(flipped.face);
  EXPECT_NE(flippedFresh, asMade);
  band.face->reversed = !band.face->reversed;
  band.face->orientationCache = -1;
  EXPECT_EQ(answers(band.face), flippedFresh);
  band.face->reversed = !band.face->reversed;
  band.face->orientationCache = -1;
  EXPECT_EQ(answers(band.face), asMade);

  const SeamlessBand low = makeSeamlessBand(factory, r, lowered);
  const std::vector<int32_t> lowFresh = answers(low.face);
  EXPECT_NE(lowFresh, asMade);
  band.upperVertex->point = KvGePoint3d(r, 0, lowered);
  band.upperCircle->set(KvGePoint3d(0, 0, lowered), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), r,
                        0.0, 2 * kPi);
  band.upperLine->set(KvGePoint2d(lowered * u, 2 * kPi), KvGePoint2d(lowered * u, 0.0));
  EXPECT_EQ(answers(band.face), lowFresh);
  // The face's parameter box comes from its region's extents: dropped, it is found again from the
  // edited rim, not from what the region found before the edit.
  ASSERT_TRUE(band.face->getUvBox().isBounded());
  band.face->uvBox = KvGeUvBox();
  const KvGeUvBox& lowBox = low.face->getUvBox();
  const KvGeUvBox& editedBox = band.face->getUvBox();
  EXPECT_NEAR(lowBox.u.upperBound, lowered * u, 1e-9);
  EXPECT_EQ(editedBox.u.lowerBound, lowBox.u.lowerBound);
  EXPECT_EQ(editedBox.u.upperBound, lowBox.u.upperBound);
  EXPECT_EQ(editedBox.v.lowerBound, lowBox.v.lowerBound);
  EXPECT_EQ(editedBox.v.upperBound, lowBox.v.upperBound);
}

// The model-space box of a face that wraps a closed direction spans what the face covers, not
// only its open loops: a cone's reaches its apex, a band's both rims, also in a matrix's frame.
TEST(KvMdTopologyTest, TheBoxOfAFaceWrappingAClosedDirectionSpansItsWholeSurfacePiece) {
  const double r = 1.5, h = 2.0;
  const std::unique_ptr<KvMdBody> cone = kvmdtest::makeSeamlessCone(r, h);
  const std::unique_ptr<KvMdBody> band = kvmdtest::makeSeamlessCylinder(r, 3.0);
  // A frame whose origin lies at (1, -2, 4).
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, -2, 4));
  const struct {
    const char* name;
    KvMdFace* face;
    double top;
  } cases[] = {{"cone", cone->collectFaces()[1], h}, {"band", band->collectFaces()[2], 3.0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.face->seamless) << c.name;
    const KvGeExtents3d own = c.face->getExtents();
    const KvGeExtents3d inFrame = c.face->getExtents(&frame);
    for (const auto& [box, by] : {std::pair{own, KvGeVector3d()},
                                  std::pair{inFrame, KvGeVector3d(-1, 2, -4)}}) {
      EXPECT_LT(box.minPoint.distanceTo(KvGePoint3d(-r, -r, 0) + by), 1e-6) << c.name;
      EXPECT_LT(box.maxPoint.distanceTo(KvGePoint3d(r, r, c.top) + by), 1e-6) << c.name;
    }
  }
}

TEST(KvMdTopologyTest, LoopAreasAndInnerPointsOfFaces) {
  const double a = 2, b = 3, c = 5;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  // Faces in the fixture's order: z = 0, z = c, y = 0, y = b, x = 0, x = a.
  const double areas[6] = {a * b, a * b, a * c, a * c, b * c, b * c};
  for (int32_t i = 0; i < 6; ++i) {
    KvMdFace* face = box->storage->faces[i];
    EXPECT_NEAR(face->loops[0]->signedUvArea(), areas[i], 1e-9) << i;
    KvGeRegion region;
    face->loops[0]->fillRegion(region);
    ASSERT_EQ(region.curves2d.length(), 1);
    EXPECT_EQ(region.curves2d[0].length(), 4);
    EXPECT_EQ(region.surface, face->surface);
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner)) << i;
    EXPECT_EQ(face->containsPoint(inner, kvgeDefaultTolerance), kMdInside) << i;
    EXPECT_LT(face->closestPointTo(inner).distanceTo(inner), 1e-9);
  }
  KvMdFace* bottom = box->storage->faces[0];
  const KvGePoint2d hint(0.5, 0.5);
  KvGePoint2d uv;
  ASSERT_TRUE(bottom->generateInnerUvPoint(uv, &hint));
  EXPECT_EQ(bottom->classifyUvPoint(uv, 1e-9), kMdInside);
  // Turned over without turning its loop, the face counts its area negatively.
  bottom->reversed = true;
  EXPECT_NEAR(bottom->loops[0]->signedUvArea(), -a * b, 1e-9);
  KvMdLoop detached;
  KvGeRegion unused;
  expectElementError([&] { detached.fillRegion(unused); }, eNullPtr, "NULL loop face");
}

TEST(KvMdTopologyTest, NeighbourhoodOfBoxElements) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvMdBodyStorage& s = *box->storage;
  KvMdFace* bottom = s.faces[0];
  KvMdFace* top = s.faces[1];
  KvMdFace* front = s.faces[2];
  EXPECT_EQ(bottom->collectEdges().length(), 4);
  EXPECT_EQ(bottom->collectVertices().length(), 4);
  EXPECT_EQ(bottom->adjacentFaces().length(), 4);
  EXPECT_FALSE(bottom->adjacentFaces().contains(top));
  EXPECT_EQ(bottom->commonEdges(top).length(), 0);
  const KvArray<KvMdEdge*> common = bottom->commonEdges(front);
  ASSERT_EQ(common.length(), 1);
  EXPECT_EQ(common[0]->collectFaces(), (KvArray<KvMdFace*>{bottom, front}));
  EXPECT_NEAR(common[0]->length(), 1.0, 1e-9);
  EXPECT_TRUE(common[0]->midPoint().isEqualTo(KvGePoint3d(0.5, 0, 0), {1e-9, 1e-9}));
  EXPECT_EQ(common[0]->coedgesOnFace(front).length(), 1);
  EXPECT_FALSE(common[0]->isLamina());
  EXPECT_FALSE(common[0]->isClosed());
  // The corner at the origin lies on three faces.
  EXPECT_EQ(s.vertices[0]->collectFaces().length(), 3);
  EXPECT_EQ(s.vertices[0]->collectLoops().length(), 3);
  EXPECT_EQ(s.vertices[0]->incidentEdges.length(), 3);
  EXPECT_TRUE(bottom->isFirstInShell());
  EXPECT_FALSE(top->isFirstInShell());
  EXPECT_TRUE(bottom->loops[0]->isOuterLoop());
  EXPECT_EQ(bottom->owningComplex(), box->complexes[0]);
  EXPECT_EQ(bottom->loops[0]->coedges[0]->owningShell(), box->complexes[0]->shells[0]);

  KvMdCoedge* first = bottom->loops[0]->coedges[0];
  EXPECT_EQ(first->neighbourInLoop(-1), bottom->loops[0]->coedges[3]);
  EXPECT_EQ(first->neighbourInLoop(5), bottom->loops[0]->coedges[1]);
  EXPECT_EQ(first->neighbourInLoop(-9), bottom->loops[0]->coedges[3]);
}

TEST(KvMdTopologyTest, ElementErrorsWithTheirTexts) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdCoedge* lonely = factory.createCoedgeDefault(edge, 0);
  KvMdCoedge* bare = factory.createCoedgeDefault(edge, 1);
  bare->edge = nullptr;
  KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{bare});
  KvMdLoop* other = factory.createEmptyLoop();
  KvMdFace* face = factory.createFace(new KvGePlane(), false, KvArray<KvMdLoop*>{loop}, false);
  KvMdEdge noCurve;
  KvMdFace noSurface;
  KvMdCoedge shifted;
  shifted.curve2d = new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  shifted.domain = KvGeParamInterval(0.0, 1.0);
  shifted.periodShiftU = 1;
  struct Case {
    std::function<void()> call;
    KvResult code;
    const char* text;
  };
  const KvGePoint3d q(0, 0, 1);
  const Case cases[] = {
      {[&] { KvMdBody().closestPointTo(q); }, eEmptySet, "Empty body"},
      {[&] { factory.createEmptyComplex()->closestPointTo(q); }, eEmptySet, "Empty complex"},
      {[&] { factory.createEmptyShell()->closestPointTo(q); }, eEmptySet, "Empty shell"},
      {[&] { other->closestPointTo(q); }, eEmptySet, "Empty loop"},
      {[&] { noSurface.closestPointTo(q); }, eInvalidInput, "Null face surface"},
      {[&] { noCurve.closestPointTo(q); }, eInvalidInput, "Null edge curve"},
      {[&] { bare->closestPointTo(q); }, eInvalidInput, "UV-curve is missing in KvMdCoedge"},
      {[&] { KvMdCoedge().closestPointTo(q); }, eNullObjectPointer, "Null data in co-edge"},
      {[&] { shifted.getUvBox(); }, eInvalidInput, "null face of coedge"},
      {[&] { lonely->neighbourInLoop(1); }, eNullPtr, "no loop"},
      {[&] {
         lonely->loop = other;
         lonely->neighbourInLoop(1);
       },
       eInvalidInput, "coedge-loop relations broken"},
  };
  for (const Case& c : cases)
    expectElementError(c.call, c.code, c.text);
  lonely->loop = nullptr;
  delete shifted.curve2d;
  // A face whose loops give nothing near: the loop's coedge has no usable geometry.
  EXPECT_EQ(face->loops.length(), 1);
  EXPECT_FALSE(KvMdBody().getExtents().isValidExtents());
}

TEST(KvMdTopologyTest, ShiftsCoedgeStatesAndLoopCopies) {
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 4);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->storage->faces)
    if (f->period(0) > 0.0 || f->period(1) > 0.0) side = f;
  ASSERT_NE(side, nullptr);
  KvMdCoedge* coedge = side->loops[0]->coedges[0];
  const int32_t shifts[][2] = {{0, 0}, {2, 0}, {0, -1}, {3, 1}};
  for (const auto& shift : shifts) {
    coedge->periodShiftU = shift[0];
    coedge->periodShiftV = shift[1];
    const KvGeVector2d got = coedge->uvShift();
    EXPECT_NEAR(got.x, shift[0] * side->period(0), 1e-12) << shift[0] << " " << shift[1];
    EXPECT_NEAR(got.y, shift[1] * side->period(1), 1e-12) << shift[0] << " " << shift[1];
  }
  // Without a face a coedge has nothing to shift by.
  KvMdCoedge loose;
  loose.periodShiftU = 5;
  EXPECT_EQ(loose.uvShift().x, 0.0);
  EXPECT_EQ(loose.uvShift().y, 0.0);

  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  EXPECT_TRUE(edge->hasNoCoedges()) << "one pair of two nulls";
  KvMdCoedge* against = factory.createCoedgeDefault(edge, 1);
  EXPECT_FALSE(edge->hasNoCoedges());
  edge->copairs.writableAt(0)[1] = nullptr;
  EXPECT_TRUE(edge->hasNoCoedges());
  edge->copairs.writableAt(0)[1] = against;

  // A copy of the loop list: the face's own list stays as it is when the copy changes.
  KvMdFace* face = cylinder->storage->faces[0];
  KvArray<KvMdLoop*> copy = face->copyLoops();
  ASSERT_EQ(copy.length(), face->loops.length());
  for (int32_t i = 0; i < copy.length(); ++i) EXPECT_EQ(copy[i], face->loops[i]);
  const int32_t before = face->loops.length();
  copy.pushBack(nullptr);
  EXPECT_EQ(face->loops.length(), before);
}

TEST(KvMdTopologyTest, AFaceWhoseLoopsAreAllMissingHasNoClosestPoint) {
  KvMdTopologyFactory factory;
  KvMdFace* face = factory.createFace(new KvGePlane(), false);
  face->loops.pushBack(nullptr);
  face->loops.pushBack(nullptr);
  for (const KvGePoint3d& q : {KvGePoint3d(5, 5, 1), KvGePoint3d(0, 0, 0)})
    expectElementError([&] { face->closestPointTo(q); }, eEmptySet, "Empty loops");
}

TEST(KvMdTopologyTest, EdgeCurveStatesAndInvalidation) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(2, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  const KvGeCurve3d* chosen = nullptr;
  double deviation = 7;
  KvGeEdgeCurve* held = nullptr;
  EXPECT_FALSE(edge->getEdgeCurve(held));
  EXPECT_FALSE(edge->curveForTolerance(1e-3, chosen, deviation));
  EXPECT_EQ(chosen, edge->curve3d);
  EXPECT_EQ(deviation, 0.0);
  edge->setEdgeCurve(nullptr);
  EXPECT_TRUE(edge->getEdgeCurve(held));
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(edge->curveForTolerance(1e-3, chosen, deviation));
  EXPECT_EQ(chosen, edge->curve3d);

  struct Case {
    int32_t type;
    double recorded, tolerance;
    bool usesEdgeCurve;
  };
  const Case cases[] = {{KvGeEdgeCurveType::kTolerant, 0.5, 1e-3, false},
                        {KvGeEdgeCurveType::kIntersection, 1e-5, 1e-3, false},
                        {KvGeEdgeCurveType::kIntersection, 1e-3, 1e-3, true},
                        {KvGeEdgeCurveType::kOnSurface, 2e-4, 1e-3, true}};
  for (const Case& c : cases) {
    KvGeEdgeCurveData record;
    record.curve3d = edge->curve3d;
    record.lower = 0;
    record.upper = 1;
    record.type = c.type;
    record.tolerance = c.recorded;
    edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, false));
    EXPECT_TRUE(edge->curveForTolerance(c.tolerance, chosen, deviation));
    if (c.usesEdgeCurve) {
      EXPECT_EQ(chosen, edge->ownedEdgeCurve()) << c.type << " " << c.recorded;
      EXPECT_EQ(deviation, 0.0);
    } else {
      EXPECT_EQ(chosen, edge->curve3d) << c.type << " " << c.recorded;
      EXPECT_EQ(deviation, c.recorded);
    }
  }
  a->tolerance = 0.1;
  b->tolerance = 0.2;
  // The edge curve's box, which may be grown by its tolerance.
  EXPECT_NEAR(edge->getExtents().maxPoint.x, 2, 1e-3);
  edge->invalidate(2);
  EXPECT_FALSE(edge->getEdgeCurve(held));
  EXPECT_EQ(edge->ownedEdgeCurve(), nullptr);
  EXPECT_EQ(a->tolerance, 0.1);
  edge->invalidate(0x1000);
  EXPECT_EQ(a->tolerance, -1.0);
  EXPECT_EQ(b->tolerance, -1.0);
  edge->extents = KvGeExtents3d(KvGePoint3d(9, 9, 9), KvGePoint3d(9, 9, 9));
  EXPECT_NEAR(edge->getExtents().maxPoint.x, 9, 1e-12) << "cached";
  edge->invalidate(1);
  EXPECT_NEAR(edge->getExtents().maxPoint.x, 2, 1e-9);

  // Assignment copies the edge curve, not the identity.
  edge->setEdgeCurve(nullptr);
  KvMdEdge copy;
  copy.assignFrom(*edge);
  EXPECT_EQ(copy.id, -1);
  EXPECT_EQ(copy.start, a);
  EXPECT_TRUE(copy.getEdgeCurve(held));
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(copy.copairs.sharesBufferWith(edge->copairs));
}

TEST(KvMdTopologyTest, ShellOfFreeVerticesAnswersItsNearestVertex) {
  KvMdTopologyFactory factory;
  KvArray<KvMdVertex*> points{factory.createVertex(KvGePoint3d(0, 0, 0)),
                              factory.createVertex(KvGePoint3d(5, 0, 0)),
                              factory.createVertex(KvGePoint3d(5, 0, 0))};
  KvMdShell* shell = factory.createShellFromFreeVertices(points);
  EXPECT_EQ(shell->closestPointTo(KvGePoint3d(4, 1, 0)).x, 5);
  EXPECT_EQ(points[1]->owningShell(), shell);
  EXPECT_EQ(points[1]->body(), nullptr);
  EXPECT_FALSE(points[1]->isAttachedToBody());
  EXPECT_NEAR(shell->getExtents().maxPoint.x, 5, 1e-12);
}

TEST(KvMdTopologyTest, AShellBoxHoldsItsFreeVerticesPointsNotTheirToleranceBoxes) {
  KvMdTopologyFactory factory;
  KvMdVertex* loose = factory.createVertex(KvGePoint3d(1, 2, 3));
  loose->tolerance = 0.5;
  KvMdShell* shell = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{loose});
  const KvGeExtents3d box = shell->getExtents();
  EXPECT_TRUE(box.minPoint.isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(box.maxPoint.isEqualTo(KvGePoint3d(1, 2, 3)));
  // In the frame of a matrix the point moves with it, still without the tolerance.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0));
  const KvGeExtents3d framed = shell->getExtents(&frame);
  EXPECT_TRUE(framed.minPoint.isEqualTo(KvGePoint3d(-9, 2, 3)));
  EXPECT_TRUE(framed.maxPoint.isEqualTo(KvGePoint3d(-9, 2, 3)));
}

namespace {

const KvMdFace* gAssembled = nullptr;
int32_t gAssemblies = 0;

// Stands for the face region assembler: records the face and moves the first coedge one period
// in each direction.
void recordingAssembler(KvMdFace* face) {
  gAssembled = face;
  ++gAssemblies;
  face->loops[0]->coedges[0]->periodShiftU = 1;
  face->loops[0]->coedges[0]->periodShiftV = 1;
}

}  // namespace

TEST(KvMdTopologyTest, FillingARegionFromALoopAssemblesItsFaceFirst) {
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 4);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->storage->faces)
    if (f->period(0) > 0.0 || f->period(1) > 0.0) side = f;
  ASSERT_NE(side, nullptr);
  for (KvMdLoop* l : side->loops)
    for (KvMdCoedge* ce : l->coedges)
      ce->periodShiftU = ce->periodShiftV = 0;
  gAssembled = nullptr;
  gAssemblies = 0;
  const KvMdFaceAssembleFunction before = kvmdSetFaceAssembleFunction(&recordingAssembler);
  KvGeRegion region;
  side->loops[0]->fillRegion(region);
  kvmdSetFaceAssembleFunction(before);
  EXPECT_EQ(gAssembled, side);
  EXPECT_EQ(gAssemblies, 1);
  // The region carries the shift the assembly wrote, so the assembly ran before it was read.
  ASSERT_EQ(region.displacements2d.length(), 1);
  ASSERT_GT(region.displacements2d[0].length(), 0);
  EXPECT_NEAR(region.displacements2d[0][0].x, side->period(0), 1e-12);
  EXPECT_NEAR(region.displacements2d[0][0].y, side->period(1), 1e-12);
  EXPECT_GT(region.displacements2d[0][0].length(), 1.0);
}

TEST(KvMdTopologyTest, MirroringReversesLoopsAndSwapsCopairs) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvMdBodyStorage& s = *box->storage;
  std::vector<std::vector<KvMdCoedge*>> loopsBefore;
  for (const KvMdLoop* l : s.loops)
    loopsBefore.emplace_back(l->coedges.begin(), l->coedges.end());
  std::vector<KvMdCopair> pairsBefore;
  for (const KvMdEdge* e : s.edges)
    pairsBefore.push_back(e->copairs[0]);

  const KvGeMatrix3d rotation =
      KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0));
  box->transformBy(rotation);
  for (int32_t i = 0; i < s.loops.length(); ++i)
    EXPECT_TRUE(std::equal(loopsBefore[size_t(i)].begin(), loopsBefore[size_t(i)].end(),
                           s.loops[i]->coedges.begin()));
  for (const KvMdCoedge* c : s.coedges)
    EXPECT_FALSE(c->reversed);
  EXPECT_TRUE(
      s.vertices[1]->point.isEqualTo(KvGePoint3d(std::cos(0.7), std::sin(0.7), 0), {1e-12, 1e-12}));

  const KvGeMatrix3d mirror =
      KvGeMatrix3d::mirrorMatrix(KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)));
  box->transformBy(mirror);
  for (int32_t i = 0; i < s.loops.length(); ++i)
    EXPECT_TRUE(std::equal(loopsBefore[size_t(i)].rbegin(), loopsBefore[size_t(i)].rend(),
                           s.loops[i]->coedges.begin()));
  for (const KvMdCoedge* c : s.coedges)
    EXPECT_TRUE(c->reversed);
  for (int32_t i = 0; i < s.edges.length(); ++i) {
    EXPECT_EQ(s.edges[i]->copairs[0][0], pairsBefore[size_t(i)][1]);
    EXPECT_EQ(s.edges[i]->copairs[0][1], pairsBefore[size_t(i)][0]);
  }
  EXPECT_NEAR(s.vertices[4]->point.z, -3, 1e-12);
}

}  // namespace

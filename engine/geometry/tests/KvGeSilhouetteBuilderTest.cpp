// The silhouette builder against answers computed here: every piece sampled on its parameter
// curve satisfies (Su x Sv) . V = 0 by the surface's own derivatives and lies on its 3D curve;
// for exact NURBS forms of a sphere and a torus the 3D curves are checked through closest points
// on the analytic surfaces; the validation raises its message on a piece that is not a
// silhouette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRegion.h"
#include "KvGeReplaySilhouetteBuilder.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace {

constexpr double kSbPi = 3.14159265358979323846;

std::string sbText(const KvError& e) {
  const KvString text = e.fullText();
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i)
    out.push_back(char(text[i]));
  return out;
}

KvGeVector3d sbV(const KvGePoint3d& p) { return KvGeVector3d(p.x, p.y, p.z); }

struct SbFace {
  KvGeUvBox box;
  KvGeRegion region;
};

void sbBoxFace(const KvGeSurface& surface, SbFace& face) {
  surface.getEnvelope(face.box);
  const double u0 = face.box.u.lowerBound, u1 = face.box.u.upperBound;
  const double v0 = face.box.v.lowerBound, v1 = face.box.v.upperBound;
  const KvGePoint2d c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  KvArray<const KvGeCurve2d*> loop;
  for (int32_t i = 0; i < 4; ++i) {
    auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
    loop.pushBack(seg.get());
    face.region.ownedCurves2d.push_back(std::move(seg));
  }
  face.region.curves2d.pushBack(loop);
  face.region.loopReversed.pushBack(false);
  face.region.surface = &surface;
}

// Samples every piece: the parameter curve's point is a silhouette point of the surface (by its
// derivatives), lies on the 3D curve, and the 3D curve runs with (T x N) . V >= 0 mostly.
// Returns the total length of the 3D pieces.
double sbCheckPieces(const KvGeSilhouetteBuilder& builder, const KvGeSurface& surface,
                     const KvGeVector3d& view, double tol) {
  const KvGeVector3d unit = view * (1.0 / view.length());
  double length = 0.0;
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    EXPECT_NE(piece.curve3d, nullptr);
    EXPECT_NE(piece.curve2d, nullptr);
    if (!piece.curve3d || !piece.curve2d) continue;
    int32_t forward = 0, backward = 0;
    KvGePoint3d previous;
    const int32_t steps = 200;
    for (int32_t k = 0; k <= steps; ++k) {
      const double s = piece.range2d.lowerBound +
                       (piece.range2d.upperBound - piece.range2d.lowerBound) * k / steps;
      const KvGePoint2d uv = piece.curve2d->evalPoint(s);
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      const KvGePoint3d p = surface.evalPoint(uv, 1, d, normal);
      const KvGeVector3d n = d[0].cross(d[1]);
      EXPECT_LE(std::fabs(n.dotProduct(unit)) / n.length(), 1e-4) << k;
      EXPECT_LE(piece.curve3d->distanceTo(p), 10.0 * tol) << k;
      const double t = piece.range3d.lowerBound +
                       (piece.range3d.upperBound - piece.range3d.lowerBound) * k / steps;
      KvGeVector3d tangent[1];
      const KvGePoint3d q = piece.curve3d->evaluate(t, 1, tangent);
      (tangent[0].cross(normal).dotProduct(unit) >= 0.0 ? forward : backward) += 1;
      if (k > 0) length += q.distanceTo(previous);
      previous = q;
    }
    EXPECT_GE(forward, backward);
  }
  return length;
}

TEST(KvGeSilhouetteBuilderTest, SphereGivesValidatedGreatCircle) {
  const KvGePoint3d centre(0.5, 1.0, -1.0);
  const KvGeSphere sphere(3.0, centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kSbPi / 2,
                          kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  for (const KvGeVector3d& view : {KvGeVector3d(0.2, 0.5, 1.0), KvGeVector3d(1, -1, 0.6)}) {
    KvGeSilhouetteBuilder builder;
    builder.setExclude(false)
        .setDirection(view)
        .setTolerance(KvGeTolerance{1e-6, 1e-6})
        .setAnalyticCases(false)
        .setSurface(&sphere, face.box, &face.region)
        .setValidate(true);
    ASSERT_TRUE(builder.run());
    EXPECT_FALSE(builder.isAnalytic());
    ASSERT_GE(builder.silhouettes().length(), 1);
    const double length = sbCheckPieces(builder, sphere, view, 1e-6);
    EXPECT_NEAR(length, 2 * kSbPi * 3.0, 0.01);
  }
}

// The exact NURBS forms of a sphere and a torus: the builder traces them as general surfaces; the
// analytic surface's closest points tell whether the pieces are its silhouette.
TEST(KvGeSilhouetteBuilderTest, NurbsFormsOfAnalyticSurfacesGiveTheirSilhouettes) {
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeSurface* analytic[2] = {&sphere, &torus};
  const KvGeVector3d view(0.3, 0.4, 1.0);
  const KvGeVector3d unit = view * (1.0 / view.length());
  for (const KvGeSurface* surface : analytic) {
    std::unique_ptr<KvGeNurbSurface> nurbs(
        kvgeSurfaceToNurbs(surface, kvgeDefaultTolerance, false));
    ASSERT_NE(nurbs, nullptr);
    SbFace face;
    sbBoxFace(*nurbs, face);
    KvGeSilhouetteBuilder builder;
    builder.setDirection(view).setTolerance(KvGeTolerance{1e-7, 1e-7});
    builder.setSurface(nurbs.get(), face.box, &face.region);
    ASSERT_TRUE(builder.run());
    ASSERT_GE(builder.silhouettes().length(), 1);
    sbCheckPieces(builder, *nurbs, view, 1e-7);
    int32_t samples = 0;
    for (const KvGeSilhouettePiece& piece : builder.silhouettes())
      for (int32_t k = 0; k <= 30; ++k) {
        const double t = piece.range3d.lowerBound +
                         (piece.range3d.upperBound - piece.range3d.lowerBound) * k / 30.0;
        const KvGePoint3d p = piece.curve3d->evalPoint(t);
        KvGePoint2d uv;
        const KvGePoint3d q = surface->closestPointTo(p, &uv, nullptr);
        EXPECT_LE(p.distanceTo(q), 1e-6);
        KvArray<KvGeVector3d> d;
        KvGeVector3d normal;
        surface->evalPoint(uv, 1, d, normal);
        EXPECT_LE(std::fabs(normal.dotProduct(unit)) / normal.length(), 1e-5);
        ++samples;
      }
    EXPECT_GT(samples, 30);
  }
}

// A gentle bicubic sheet seen from above: its net's normal cone keeps clear of horizontal.
TEST(KvGeSilhouetteBuilderTest, NormalConeRejectsPatchWithoutTracing) {
  KvArray<KvGePoint3d> net;
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 5; ++j)
      net.pushBack(KvGePoint3d(i, j, 0.1 * std::sin(i + 2.0 * j)));
  KvArray<double> k;
  for (double x : {0, 0, 0, 0, 1, 2, 2, 2, 2})
    k.pushBack(x);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface sheet(3, 3, 0, 0, 5, 5, net, KvArray<double>(), knots, knots);
  KvGeUvBox box;
  sheet.getEnvelope(box);
  KvGeSilhouetteBuilder builder;
  builder.setDirection(KvGeVector3d(0.05, 0, 1)).setSurface(&sheet, box, nullptr);
  EXPECT_TRUE(builder.run());
  EXPECT_TRUE(builder.isAnalytic());
  EXPECT_EQ(builder.silhouettes().length(), 0);
  // Side-on the same sheet has a silhouette, and the builder traces it.
  KvGeSilhouetteBuilder side;
  side.setDirection(KvGeVector3d(1, 0, 0.05)).setSurface(&sheet, box, nullptr);
  EXPECT_TRUE(side.run());
  EXPECT_FALSE(side.isAnalytic());
  EXPECT_GE(side.silhouettes().length(), 1);
  sbCheckPieces(side, sheet, KvGeVector3d(1, 0, 0.05), 1e-10);
}

TEST(KvGeSilhouetteBuilderTest, GeneralSurfaceWithoutGenericCaseFails) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  SbFace face;
  sbBoxFace(torus, face);
  KvGeSilhouetteBuilder builder;
  builder.setGenericCase(false).setAnalyticCases(false).setDirection(KvGeVector3d(1, 0, 0.3));
  builder.setSurface(&torus, face.box, &face.region);
  EXPECT_FALSE(builder.run());
  EXPECT_EQ(builder.silhouettes().length(), 0);
}

// A 3D circle of latitude with its parameter line: a curve on the sphere but no silhouette.
TEST(KvGeSilhouetteBuilderTest, ValidationReportsPieceThatIsNoSilhouette) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  const double latitude = 0.5;
  const double offset = 0.01;
  // The 3D curve is lifted off the surface by offset: the validation measures that distance.
  const KvGePoint3d on = sphere.evalPoint(KvGePoint2d(latitude, 0.0));
  const double radius = std::hypot(on.x, on.y);
  for (double lift : {0.0, offset}) {
    KvGeSilhouetteBuilder builder;
    builder.setDirection(KvGeVector3d(0, 0, 1)).setSurface(&sphere, face.box, &face.region);
    auto circle = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, on.z + lift),
                                                  KvGeVector3d(0, 0, 1), radius);
    auto line = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(latitude, face.box.v.lowerBound),
                                                KvGePoint2d(latitude, face.box.v.upperBound));
    builder.addSilhouette(circle.release(), nullptr, line.release(), nullptr);
    try {
      builder.checkSilhouettes();
      ADD_FAILURE() << "lift " << lift;
    } catch (const KvError& e) {
      const std::string text = sbText(e);
      const size_t at = text.find("Silhouette deviates from surface by ");
      ASSERT_NE(at, std::string::npos) << text;
      double deviation = -1.0, tolerance = -1.0;
      ASSERT_EQ(std::sscanf(text.c_str() + at, "Silhouette deviates from surface by %lf > %lf",
                            &deviation, &tolerance),
                2)
          << text;
      EXPECT_NEAR(deviation, lift, 1e-6);
      EXPECT_EQ(tolerance, 1e-10);
    }
  }
  // A true silhouette passes: the equator seen along the axis.
  KvGeSilhouetteBuilder good;
  good.setDirection(KvGeVector3d(0, 0, 1)).setSurface(&sphere, face.box, &face.region);
  auto equator = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  KvGeParamInterval range;
  equator->getInterval(range);
  const double lat0 = sphere.paramOf(KvGePoint3d(2, 0, 0), face.box).x;
  auto line = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(lat0, face.box.v.lowerBound),
                                              KvGePoint2d(lat0, face.box.v.upperBound));
  // The circle starts on +x; its parameter runs with the longitude.
  const KvGeRange range3d{range.lowerBound + kSbPi * 0.0, range.upperBound};
  good.addSilhouette(equator.release(), &range3d, line.release(), nullptr);
  EXPECT_NO_THROW(good.checkSilhouettes());
}

TEST(KvGeSilhouetteBuilderTest, ARunWhosePiecesFailTheCheckAnswersFalse) {
  // A traced great circle is found at a distance tolerance of 1e-6 by the sample check and not at
  // 1e-9: with the check on, such a run answers false rather than raising.
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  const struct {
    double distance;
    bool check, answer;
  } rows[] = {{1e-9, false, true}, {1e-9, true, false}, {1e-6, true, true}};
  for (const auto& row : rows) {
    KvGeSilhouetteBuilder builder;
    builder.setDirection(KvGeVector3d(0.2, 0.5, 1.0))
        .setTolerance(KvGeTolerance{1e-6, row.distance})
        .setAnalyticCases(false)
        .setSurface(&sphere, face.box, &face.region)
        .setValidate(row.check);
    bool answer = !row.answer;
    EXPECT_NO_THROW(answer = builder.run()) << row.distance << " " << row.check;
    EXPECT_EQ(answer, row.answer) << row.distance << " " << row.check;
    EXPECT_EQ(builder.silhouettes().length(), 1) << "the pieces found stay";
  }
}

TEST(KvGeSilhouetteBuilderTest, DetachedCurvesOutliveTheBuilder) {
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  std::vector<std::unique_ptr<KvGeCurve3d>> kept;
  {
    KvGeSilhouetteBuilder builder;
    builder.setDirection(KvGeVector3d(0.3, 0.2, 1)).setSurface(&sphere, face.box, &face.region);
    ASSERT_TRUE(builder.run());
    ASSERT_GE(builder.silhouettes().length(), 1);
    // Pieces may share one curve: each is taken over once.
    for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
      bool seen = false;
      for (const auto& curve : kept) seen = seen || curve.get() == piece.curve3d;
      if (seen) continue;
      builder.detachCurve(piece.curve3d);
      kept.emplace_back(piece.curve3d);
    }
  }
  // Under the address sanitizer a curve the builder had deleted would fail here.
  for (const auto& curve : kept) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    EXPECT_NEAR(sbV(curve->evalPoint(interval.lowerBound)).length(), 1.0, 1e-6);
  }
}

TEST(KvGeSilhouetteBuilderTest, RefusesBadDirectionsAndTolerances) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  KvGeSilhouetteBuilder builder;
  for (const KvGeVector3d& v : {KvGeVector3d(nan, 0, 1), KvGeVector3d(0, inf, 0),
                                KvGeVector3d(0, 0, 0), KvGeVector3d(1e300, 1e300, 0)}) {
    try {
      builder.setDirection(v);
      ADD_FAILURE() << v.x << " " << v.y << " " << v.z;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
  for (double t : {nan, inf, 1e300, 0.0, -1e-6}) {
    try {
      builder.setTolerance(KvGeTolerance{t, 1e-6});
      ADD_FAILURE() << t;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
  // Without any input the run fails cleanly.
  EXPECT_FALSE(builder.run());
}

}  // namespace

namespace {

// With recognition on, a surface of revolution that is a cone gets the closed-form silhouette of
// the cone, cut to the face and given parameter curves on it. The generic
// stage is off and the views are oblique to the axis (the closed form of revolutions takes only
// views across it), so without recognition the same runs fail. The cone's pieces are two
// rulings, each as long as the profile.
TEST(KvGeSilhouetteBuilderTest, RecognisedSurfacesGiveClosedFormPiecesOnTheInputFace) {
  // Profiles in the half-plane x > 0 of the z axis: a line at 45 degrees, and a half circle of
  // radius 2 from the south pole to the north pole.
  const KvGeLineSeg3d slant(KvGePoint3d(1, 0, 0), KvGePoint3d(3, 0, 2));
  const KvGeCircArc3d half(KvGePoint3d(0, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, -1),
                           2.0, 0.0, kSbPi);
  const KvGeRevolvedSurface cone(slant, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                 KvGeVector3d(1, 0, 0));
  const KvGeRevolvedSurface sphere(half, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0));
  struct Row {
    const char* name;
    const KvGeSurface* surface;
    KvGeVector3d view;
    int32_t pieces;
    double length;
  };
  const double ruling = 2.0 * std::sqrt(2.0);
  const Row rows[] = {
      {"cone from outside", &cone, {1, 0, 0.4}, 2, 2 * ruling},
      {"cone oblique", &cone, {0.3, -1, 0.2}, 2, 2 * ruling},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SbFace face;
    sbBoxFace(*row.surface, face);
    KvGeSilhouetteBuilder plain;
    plain.setDirection(row.view).setTolerance(KvGeTolerance{1e-6, 1e-6}).setGenericCase(false);
    plain.setSurface(row.surface, face.box, &face.region);
    EXPECT_FALSE(plain.run());
    KvGeSilhouetteBuilder builder;
    builder.setDirection(row.view)
        .setTolerance(KvGeTolerance{1e-6, 1e-6})
        .setGenericCase(false)
        .setRecognize(true)
        .setValidate(true)
        .setSurface(row.surface, face.box, &face.region);
    ASSERT_TRUE(builder.run());
    EXPECT_TRUE(builder.isAnalytic());
    EXPECT_EQ(builder.silhouettes().length(), row.pieces);
    const double length = sbCheckPieces(builder, *row.surface, row.view, 1e-6);
    EXPECT_NEAR(length, row.length, 1e-4 * row.length);
  }
  // The sphere's silhouette is a great circle of radius 2. With recognition it comes in closed
  // form, its pieces projected back onto the revolved face, whether or not the generic stage is
  // on; without recognition only the tracer finds it, to the same length.
  SbFace face;
  sbBoxFace(sphere, face);
  const KvGeVector3d view(0.3, 0.4, 1.0);
  for (const bool generic : {false, true}) {
    SCOPED_TRACE(generic ? "sphere, traced" : "sphere, closed forms only");
    KvGeSilhouetteBuilder with, without;
    for (KvGeSilhouetteBuilder* b : {&with, &without})
      b->setDirection(view)
          .setTolerance(KvGeTolerance{1e-6, 1e-6})
          .setGenericCase(generic)
          .setRecognize(b == &with)
          .setSurface(&sphere, face.box, &face.region);
    EXPECT_EQ(without.run(), generic);
    ASSERT_TRUE(with.run());
    EXPECT_TRUE(with.isAnalytic());
    const double length = sbCheckPieces(with, sphere, view, 1e-6);
    EXPECT_NEAR(length, 4 * kSbPi, 1e-4 * 4 * kSbPi);
    if (generic) EXPECT_NEAR(sbCheckPieces(without, sphere, view, 1e-6), length, 1e-4 * length);
  }
}

}  // namespace

namespace {

// Curve mode with recognition: a NURBS form of a straight segment is a line, whose closed form
// answers; its range is carried back to the NURBS curve's parameters by the end points. Without
// recognition and without the generic stage nothing decides such a curve.
TEST(KvGeSilhouetteBuilderTest, RecognisedCurveGivesItsRangeOnTheInputCurve) {
  const KvGeLineSeg3d segment(KvGePoint3d(1, 2, 3), KvGePoint3d(3, 6, -1));
  const KvGeNurbCurve3d nurbs(segment);
  KvGeParamInterval own;
  nurbs.getInterval(own);
  struct Row {
    const char* name;
    KvGeVector3d view;
    int32_t pieces;
  };
  const Row rows[] = {{"along the segment", {1, 2, -2}, 1},
                      {"against it", {-2, -4, 4}, 1},
                      {"across it", {1, 0, 0}, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvGeSilhouetteBuilder plain;
    plain.setDirection(row.view).setGenericCase(false).setCurve(&nurbs, own);
    EXPECT_FALSE(plain.run());
    KvGeSilhouetteBuilder builder;
    builder.setDirection(row.view).setGenericCase(false).setRecognize(true).setCurve(&nurbs, own);
    ASSERT_TRUE(builder.run());
    EXPECT_TRUE(builder.isAnalytic());
    ASSERT_EQ(builder.silhouettes().length(), row.pieces);
    if (row.pieces == 0) continue;
    const KvGeSilhouettePiece& piece = builder.silhouettes()[0];
    EXPECT_EQ(piece.curve3d, nullptr);
    EXPECT_NEAR(piece.range3d.lowerBound, own.lowerBound, 1e-9);
    EXPECT_NEAR(piece.range3d.upperBound, own.upperBound, 1e-9);
  }
}

}  // namespace

namespace {

// Keeps what the recorder hands over of each "Silhouette" run, while the operator is alive.
class KvGeSilhouetteReplayTest : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"Silhouette"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    const auto* r = dynamic_cast<const KvGeReplaySilhouetteBuilder*>(&op);
    if (!r) return;
    ++begun;
    surface = r->surface.entity3d();
    curve = r->curve.entity3d();
    region = r->region;
    direction = r->direction;
    tolerance = r->tolerance;
    flags = {r->recognize, r->genericCase, r->analyticCases, r->exclude};
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    const auto* r = dynamic_cast<const KvGeReplaySilhouetteBuilder*>(&op);
    if (!r) return;
    ++ended;
    analytic = r->isAnalytic;
    success = r->success;
    curves.clear();
    for (const KvGeSilhouettePiece& piece : r->silhouettes) curves.push_back(piece.curve3d);
  }

  int begun = 0, ended = 0;
  const KvGeEntity3d* surface = nullptr;
  const KvGeEntity3d* curve = nullptr;
  const KvGeRegionInterface* region = nullptr;
  KvGeVector3d direction;
  KvGeTolerance tolerance;
  std::vector<bool> flags;
  bool analytic = false, success = false;
  std::vector<const KvGeCurve3d*> curves;

 private:
  ReplayManager::Settings saved_;
};

// A run records its inputs, its four options as set, and what it found, the pieces' curves as
// the builder's own; the operator run on the same inputs finds the same silhouette again and
// keeps its curves past the builder it used.
TEST_F(KvGeSilhouetteReplayTest, RunIsRecordedAndReplaysToTheSameSilhouette) {
  const KvGeSphere sphere(3.0, KvGePoint3d(0.5, 1.0, -1.0), KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  const KvGeVector3d view(0.2, 0.5, 1.0);
  struct Row {
    const char* name;
    bool recognize, generic, analytic, exclude;
  };
  const Row rows[] = {{"defaults", false, true, true, true},
                      {"every option turned", true, false, false, false},
                      {"traced, kept where it leaves the face", false, true, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    begun = ended = 0;
    KvGeSilhouetteBuilder builder;
    builder.setDirection(view)
        .setTolerance(KvGeTolerance{1e-6, 2e-6})
        .setRecognize(row.recognize)
        .setGenericCase(row.generic)
        .setAnalyticCases(row.analytic)
        .setExclude(row.exclude)
        .setSurface(&sphere, face.box, &face.region);
    const bool answer = builder.run();
    EXPECT_EQ(answer, row.generic || row.analytic);
    ASSERT_EQ(begun, 1);
    ASSERT_EQ(ended, 1);
    EXPECT_EQ(surface, &sphere);
    EXPECT_EQ(curve, nullptr);
    EXPECT_EQ(region, &face.region);
    EXPECT_EQ(direction.x, view.x);
    EXPECT_EQ(direction.z, view.z);
    EXPECT_EQ(tolerance.equalVector, 1e-6);
    EXPECT_EQ(tolerance.equalPoint, 2e-6);
    EXPECT_EQ(flags, (std::vector<bool>{row.recognize, row.generic, row.analytic, row.exclude}));
    EXPECT_EQ(success, answer);
    EXPECT_EQ(analytic, builder.isAnalytic());
    ASSERT_EQ(curves.size(), size_t(builder.silhouettes().length()));
    for (size_t i = 0; i < curves.size(); ++i)
      EXPECT_EQ(curves[i], builder.silhouettes()[int32_t(i)].curve3d);

    // The replay: the same inputs, validated; its run is recorded too (as a new outermost run).
    std::unique_ptr<KvGeReplaySilhouetteBuilder> op(KvGeReplaySilhouetteBuilder::create(
        nullptr, &sphere, face.box, &face.region, KvGeTolerance{1e-6, 2e-6}, view, false));
    op->recognize = row.recognize;
    op->genericCase = row.generic;
    op->analyticCases = row.analytic;
    op->exclude = row.exclude;
    op->run();
    EXPECT_EQ(op->success, answer);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(op->isAnalytic, builder.isAnalytic());
    ASSERT_EQ(op->silhouettes.length(), builder.silhouettes().length());
    double a = 0.0, b = 0.0;
    if (answer) {
      a = sbCheckPieces(builder, sphere, view, 1e-6);
      b = 0.0;
      for (const KvGeSilhouettePiece& piece : op->silhouettes) {
        ASSERT_NE(piece.curve3d, nullptr);
        ASSERT_NE(piece.curve2d, nullptr);
        for (int32_t k = 1; k <= 100; ++k) {
          const double t0 = piece.range3d.lowerBound +
                            (piece.range3d.upperBound - piece.range3d.lowerBound) * (k - 1) / 100;
          const double t1 = piece.range3d.lowerBound +
                            (piece.range3d.upperBound - piece.range3d.lowerBound) * k / 100;
          b += piece.curve3d->evalPoint(t0).distanceTo(piece.curve3d->evalPoint(t1));
        }
      }
      EXPECT_NEAR(a, b, 1e-3 * a);
      EXPECT_NEAR(a, 2 * kSbPi * 3.0, 0.01);
    }
  }
  // Nothing is recorded while the family is not asked for.
  ReplayManager::Settings off;
  ReplayManager::instance().configure(off);
  begun = 0;
  KvGeSilhouetteBuilder quiet;
  quiet.setDirection(view).setSurface(&sphere, face.box, &face.region);
  EXPECT_TRUE(quiet.run());
  EXPECT_EQ(begun, 0);
}

// A sphere given as a half circle revolved about z: every view has a silhouette, the great circle
// normal to V clipped to the face. The traced pieces are checked against two oracles computed
// here: the grid of sign changes of (Su x Sv) . V over the face's box, every one of which lies on
// a piece, and the length of the clipped great circle, its parameters found in closed form.
TEST(KvGeSilhouetteBuilderTest, RevolvedSphereFacesKeepTheirTracedGreatCircle) {
  const double radius = 2.0;
  const KvGeCircArc3d half(KvGePoint3d(0, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, -1),
                           radius, 0.0, kSbPi);
  const KvGeRevolvedSurface sphere(half, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0));
  // Polar angle from the south pole, then longitude from +x: the surface's own parameters.
  auto parametersOf = [&](const KvGeVector3d& p) {
    double v = std::atan2(p.y, p.x);
    if (v < 0.0) v += 2.0 * kSbPi;
    return KvGePoint2d(std::acos(std::clamp(-p.z / radius, -1.0, 1.0)), v);
  };
  struct Box {
    double u0, u1, v0, v1;
  };
  const Box boxes[] = {{0.0, kSbPi, 0.0, 2 * kSbPi}, {0.3, 2.8, 0.4, 5.9}, {0.6, 2.5, 2.0, 6.2832}};
  const KvGeVector3d views[] = {{0.3, 0.4, 1.0}, {1.0, 0.0, 0.2}, {-0.5, 0.7, 0.3}};
  for (const Box& b : boxes)
    for (const KvGeVector3d& raw : views) {
      SCOPED_TRACE(testing::Message() << "box " << b.u0 << " " << b.u1 << " " << b.v0 << " "
                                      << b.v1 << " view " << raw.x << " " << raw.y << " " << raw.z);
      const KvGeVector3d view = raw * (1.0 / raw.length());
      SbFace face;
      face.box.u = KvGeParamInterval(b.u0, std::min(b.u1, kSbPi));
      face.box.v = KvGeParamInterval(b.v0, std::min(b.v1, 2 * kSbPi));
      const double u0 = face.box.u.lowerBound, u1 = face.box.u.upperBound;
      const double v0 = face.box.v.lowerBound, v1 = face.box.v.upperBound;
      const KvGePoint2d c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      KvArray<const KvGeCurve2d*> loop;
      for (int32_t i = 0; i < 4; ++i) {
        auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
        loop.pushBack(seg.get());
        face.region.ownedCurves2d.push_back(std::move(seg));
      }
      face.region.curves2d.pushBack(loop);
      face.region.loopReversed.pushBack(false);
      face.region.surface = &sphere;
      KvGeSilhouetteBuilder builder;
      builder.setDirection(view)
          .setTolerance(KvGeTolerance{1e-6, 1e-6})
          .setSurface(&sphere, face.box, &face.region);
      ASSERT_TRUE(builder.run());
      ASSERT_GE(builder.silhouettes().length(), 1);
      const double length = sbCheckPieces(builder, sphere, view, 1e-6);
      // The clipped great circle, sampled finely.
      KvGeVector3d a = view.cross(KvGeVector3d(0.0, 0.0, 1.0));
      if (a.length() < 0.1) a = view.cross(KvGeVector3d(1.0, 0.0, 0.0));
      a = a * (1.0 / a.length());
      const KvGeVector3d bb = view.cross(a);
      double expected = 0.0;
      const int32_t n = 20000;
      for (int32_t k = 0; k < n; ++k) {
        const double t = 2 * kSbPi * (k + 0.5) / n;
        const KvGeVector3d p = (a * std::cos(t) + bb * std::sin(t)) * radius;
        const KvGePoint2d uv = parametersOf(p);
        if (k % 1000 == 0) EXPECT_LE((sbV(sphere.evalPoint(uv)) - p).length(), 1e-9) << k;
        if (face.box.contains(uv)) expected += 2 * kSbPi * radius / n;
      }
      EXPECT_GT(expected, 0.5);
      EXPECT_NEAR(length, expected, 2e-3 * radius);
      // Every sign change of (Su x Sv) . V between grid neighbours lies on a piece.
      const int32_t g = 40;
      auto uvAt = [&](int32_t i, int32_t j) {
        return KvGePoint2d(u0 + (u1 - u0) * i / g, v0 + (v1 - v0) * j / g);
      };
      auto f = [&](const KvGePoint2d& uv) {
        KvArray<KvGeVector3d> d;
        KvGeVector3d normal;
        sphere.evalPoint(uv, 1, d, normal);
        return d[0].cross(d[1]).dotProduct(view);
      };
      int32_t crossings = 0;
      for (int32_t i = 1; i < g; ++i)
        for (int32_t j = 0; j < g; ++j) {
          KvGePoint2d lo = uvAt(i, j), hi = uvAt(i, j + 1);
          double flo = f(lo);
          if ((flo < 0.0) == (f(hi) < 0.0)) continue;
          for (int32_t k = 0; k < 50; ++k) {
            const KvGePoint2d m((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
            const double fm = f(m);
            if ((fm < 0.0) == (flo < 0.0)) {
              lo = m;
              flo = fm;
            } else {
              hi = m;
            }
          }
          const KvGePoint3d p = sphere.evalPoint(lo);
          double best = 1e300;
          for (const KvGeSilhouettePiece& piece : builder.silhouettes())
            if (piece.curve3d) best = std::min(best, piece.curve3d->distanceTo(p));
          EXPECT_LE(best, 1e-4) << "crossing at " << lo.x << ", " << lo.y;
          ++crossings;
        }
      EXPECT_GT(crossings, 0);
    }
}

// A torus whose minor radius exceeds its major one, seen at a slant, as the fuzz target found
// it: its silhouette pieces are circles, and turning one to face the view found both ends of its
// range again as one point, so the range came back reversed and all but empty. Every piece keeps
// an ordered range as wide as its parameter-space range.
TEST(KvGeSilhouetteBuilderTest, TurnedPiecesKeepOrderedRangesOfTheirWidth) {
  const double shift = -2.228759765625;
  const KvGeTorus torus(3.263427734375, 5.536865234375,
                        KvGePoint3d(-9.24853515625, 3.03125, -15.567626953125),
                        KvGeVector3d(15.88037109375, 5.7939453125, 14.302001953125),
                        KvGeVector3d(7.755615234375, 13.051513671875, -9.3349609375),
                        -kSbPi + shift, kSbPi + shift, -kSbPi, kSbPi);
  KvGeUvBox box;
  box.u.set(-2.2011121041530037, 0.91283288796479312);
  box.v.set(-kSbPi, kSbPi);
  KvGeSilhouetteBuilder builder;
  builder.setDirection(KvGeVector3d(7.755859375, -5.48046875, -4.236328125))
      .setExclude(true)
      .setGenericCase(false);
  builder.setSurface(&torus, box, nullptr);
  ASSERT_TRUE(builder.run());
  ASSERT_GE(builder.silhouettes().length(), 1);
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    ASSERT_TRUE(piece.curve3d && piece.curve2d);
    EXPECT_LE(piece.range3d.lowerBound, piece.range3d.upperBound);
    EXPECT_NEAR(piece.range3d.upperBound - piece.range3d.lowerBound,
                piece.range2d.upperBound - piece.range2d.lowerBound, 1e-9);
  }
}

TEST(KvGeSilhouetteBuilderTest, DetachingAllCurvesLeavesEveryCurveToTheCaller) {
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSbPi / 2, kSbPi / 2, -kSbPi, kSbPi);
  SbFace face;
  sbBoxFace(sphere, face);
  std::vector<std::unique_ptr<KvGeCurve3d>> kept3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> kept2d;
  {
    KvGeSilhouetteBuilder builder;
    builder.setDirection(KvGeVector3d(0.3, 0.2, 1)).setSurface(&sphere, face.box, &face.region);
    ASSERT_TRUE(builder.run());
    ASSERT_GE(builder.silhouettes().length(), 1);
    for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
      bool seen3d = false, seen2d = false;
      for (const auto& c : kept3d) seen3d = seen3d || c.get() == piece.curve3d;
      for (const auto& c : kept2d) seen2d = seen2d || c.get() == piece.curve2d;
      if (!seen3d) kept3d.emplace_back(piece.curve3d);
      if (!seen2d) kept2d.emplace_back(piece.curve2d);
    }
    builder.detachAllCurves();
  }
  // Under the address sanitizer a curve the builder had deleted would fail here, and one it
  // still deleted would be freed twice below.
  for (const auto& curve : kept3d) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    EXPECT_NEAR(sbV(curve->evalPoint(interval.lowerBound)).length(), 1.0, 1e-6);
  }
  for (const auto& curve : kept2d) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    EXPECT_TRUE(std::isfinite(curve->evalPoint(interval.lowerBound).x));
  }
}

TEST(KvGeSilhouetteBuilderTest, PiecesOnTheRegionBoundaryGoOnlyWhenExcluding) {
  // Half a cylinder about z seen along x: its two silhouette rulings are the face's sides.
  const KvGeCylinder half(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(0, -1, 0),
                          KvGeParamInterval(-1.0, 1.0), 0.0, kSbPi);
  SbFace face;
  sbBoxFace(half, face);
  for (const bool exclude : {false, true}) {
    SCOPED_TRACE(exclude);
    KvGeSilhouetteBuilder builder;
    builder.setExclude(exclude).setDirection(KvGeVector3d(1, 0, 0));
    builder.setSurface(&half, face.box, &face.region);
    ASSERT_TRUE(builder.run());
    EXPECT_TRUE(builder.isAnalytic());
    EXPECT_EQ(builder.silhouettes().length(), exclude ? 0 : 2);
  }
}

}  // namespace

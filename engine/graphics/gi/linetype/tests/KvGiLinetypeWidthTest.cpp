#include "KvGiLinetypeWidthEvaluators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiLinetyperImpl.h"
#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolylineImplForGeCircArc3d.h"
#include "KvTestSupport.h"

namespace kvgilinetypewidthtest {
namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kTol = 1e-9;

// The call raises KvError with the code.
template <class F>
void expectError(F&& call, KvResult code, const char* what) {
  try {
    call();
    ADD_FAILURE() << what << ": nothing was raised";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), code) << what;
  }
}

void expectVector(const KvGeVector3d& got, const KvGeVector3d& want, double tol,
                  const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// --- the evaluators alone --------------------------------------------------------------------

TEST(LinetypeWidthEvaluators, ALineSegmentsOffsetIsHalfItsInterpolatedWidthAcrossIt) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvGeVector3d up(0, 0, 1);
  const LineSegWidthEvaluator evaluator(2.0, 4.0, segment, up, nullptr);
  // Half of (1 - t) 2 + t 4, along z x (1, 0, 0) = (0, 1, 0).
  const struct {
    double t;
    double halfWidth;
  } kCases[] = {{0.0, 1.0}, {0.5, 1.5}, {1.0, 2.0}, {0.25, 1.25}};
  for (const auto& c : kCases)
    expectVector(evaluator.evaluate(c.t, segment.evalPoint(c.t)), KvGeVector3d(0, c.halfWidth, 0),
                 1e-12, "t " + std::to_string(c.t));
  // Through a transform that turns a quarter about z and doubles: the side turns and doubles.
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(kHalfPi, up) * KvGeMatrix3d::uniformScaleMatrix(2.0);
  const LineSegWidthEvaluator turned(2.0, 4.0, segment, up, &turn);
  expectVector(turned.evaluate(0.5, KvGePoint3d()), KvGeVector3d(-3.0, 0, 0), 1e-12, "turned");
}

TEST(LinetypeWidthEvaluators, AnArcsOffsetPointsAwayFromItsCentreAndNeverPassesIt) {
  const KvGePoint3d centre(3, -2, 1);
  const KvGeVector3d up(0, 0, 1);
  // Widths 3 on radius 1 are treated as 2: the inner edge reaches the centre, no further.
  const KvGeCircArc3d unit(centre, up, KvGeVector3d(1, 0, 0), 1.0, 0.0, std::numbers::pi);
  const CircArcWidthEvaluator capped(3.0, 3.0, unit, nullptr, std::numbers::pi);
  EXPECT_DOUBLE_EQ(capped.startWidth(), 2.0);
  EXPECT_DOUBLE_EQ(capped.endWidth(), 2.0);
  for (double a : {0.0, 0.7, 2.0, std::numbers::pi}) {
    const KvGePoint3d p = unit.evalPoint(a);
    expectVector(capped.evaluate(a, p), KvGeVector3d(std::cos(a), std::sin(a), 0), 1e-12,
                 "capped at " + std::to_string(a));
  }
  // Widths 0.5 to 1.5 over parameters 0 to 2: half the interpolated width, radially.
  const KvGeCircArc3d four(centre, up, KvGeVector3d(1, 0, 0), 4.0, 0.0, kHalfPi);
  const CircArcWidthEvaluator varying(0.5, 1.5, four, nullptr, 2.0);
  const struct {
    double t, angle, halfWidth;
  } kCases[] = {{0.0, 0.3, 0.25}, {1.0, 1.0, 0.5}, {2.0, 1.4, 0.75}};
  for (const auto& c : kCases)
    expectVector(varying.evaluate(c.t, four.evalPoint(c.angle)),
                 KvGeVector3d(std::cos(c.angle), std::sin(c.angle), 0) * c.halfWidth, 1e-12,
                 "varying at " + std::to_string(c.t));
}

// An arc that shrank to a point has no direction to widen: zero, never NaN.
TEST(LinetypeWidthEvaluators, AVanishingArcGivesAZeroOffset) {
  for (double radius : {0.0, 1e-12, 1e-10}) {
    const KvGeCircArc3d tiny(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             radius, 0.0, 1.0);
    const CircArcWidthEvaluator evaluator(1.0, 2.0, tiny, nullptr, 1.0);
    const KvGeVector3d o = evaluator.evaluate(0.5, KvGePoint3d(1, 1, 0));
    EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z)) << radius;
    EXPECT_EQ(o.length(), 0.0) << radius;
  }
}

TEST(LinetypeWidthEvaluators, ACurvesOffsetLiesAcrossItsTangent) {
  const KvGeVector3d up(0, 0, 1);
  // u x n of a counter-clockwise circle is the outward radius.
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), up, KvGeVector3d(1, 0, 0), 5.0, 0.0,
                             2.0 * std::numbers::pi);
  const CurveWidthEvaluator plain(2.0, circle, up, nullptr);
  // The same circle drawn twice as large: the width is taken through the transform too.
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  const KvGeCircArc3d large(KvGePoint3d(0, 0, 0), up, KvGeVector3d(1, 0, 0), 10.0, 0.0,
                            2.0 * std::numbers::pi);
  const CurveWidthEvaluator scaled(2.0, large, up, &twice);
  for (double a : {0.0, 1.0, 2.5, 4.0}) {
    const KvGeVector3d radial(std::cos(a), std::sin(a), 0);
    expectVector(plain.evaluate(a, circle.evalPoint(a)), radial, 1e-12, "plain");
    expectVector(scaled.evaluate(a, large.evalPoint(a)), radial * 2.0, 1e-12, "scaled");
  }
  // A curve that does not move there gives no offset.
  const KvGeLineSeg3d point(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1));
  const CurveWidthEvaluator still(2.0, point, up, nullptr);
  EXPECT_EQ(still.evaluate(0.5, KvGePoint3d(1, 1, 1)).length(), 0.0);
}

TEST(LinetypeWidthEvaluators, PerSampleAndPerSubCurveWidthsAreLookedUpAndChecked) {
  const KvGeVector3d up(0, 0, 1);
  const KvGePoint3d corner[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)};
  const KvGePolyline3d polyline(3, corner);
  KvArray<double> widths;
  for (double w : {5.0, 2.0, 4.0})
    widths.pushBack(w);
  const CurveVarWidthEvaluator sampled(widths, polyline, up, nullptr);
  // A parameter takes the width of the sample ending its segment; (1, 0) x z = (0, -1).
  const struct {
    double t;
    KvGeVector3d offset;
  } kCases[] = {{0.5, KvGeVector3d(0, -1, 0)},
                {0.999, KvGeVector3d(0, -1, 0)},
                {1.0, KvGeVector3d(2, 0, 0)},
                {1.5, KvGeVector3d(2, 0, 0)},
                {2.0, KvGeVector3d(2, 0, 0)}};
  for (const auto& c : kCases)
    expectVector(sampled.evaluate(c.t, KvGePoint3d()), c.offset, 1e-12,
                 "sample at " + std::to_string(c.t));
  KvArray<double> short_;
  short_.pushBack(1.0);
  short_.pushBack(1.0);
  const CurveVarWidthEvaluator missing(short_, polyline, up, nullptr);
  EXPECT_NO_THROW(missing.evaluate(0.5, KvGePoint3d()));
  expectError([&] { missing.evaluate(1.5, KvGePoint3d()); }, eInvalidIndex, "sample 2");

  KvGeCurve3dList list;
  list.push_back(std::make_shared<KvGeLineSeg3d>(corner[0], corner[1]));
  list.push_back(std::make_shared<KvGeLineSeg3d>(corner[1], corner[2]));
  const KvGeCompositeCurve3d composite(list);
  KvArray<double> perCurve;
  perCurve.pushBack(2.0);
  perCurve.pushBack(6.0);
  CompositeCurveVarWidthEvaluator pieces(perCurve, composite, up, nullptr);
  pieces.setCurrentIndex(1);
  expectVector(pieces.evaluate(0.5, KvGePoint3d()), KvGeVector3d(3, 0, 0), 1e-12, "sub-curve 1");
  pieces.setCurrentIndex(0);
  expectVector(pieces.evaluate(0.5, KvGePoint3d()), KvGeVector3d(0, -1, 0), 1e-12, "sub-curve 0");
  expectError([&] { pieces.setCurrentIndex(2); }, eInvalidIndex, "index 2");
  expectError([&] { pieces.setCurrentIndex(-1); }, eInvalidIndex, "index -1");
  CompositeCurveWidthEvaluatorBase constant(4.0, composite, up, nullptr);
  constant.setCurrentIndex(1);
  expectVector(constant.evaluate(0.0, KvGePoint3d()), KvGeVector3d(2, 0, 0), 1e-12, "constant");
}

TEST(LinetypeWidthEvaluators, WideningRunsAlongOneEdgeAndBackAlongTheOther) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const LineSegWidthEvaluator evaluator(2.0, 6.0, segment, KvGeVector3d(0, 0, 1), nullptr);
  std::vector<KvGePoint3d> points = {KvGePoint3d(0, 0, 0), KvGePoint3d(0.5, 0, 0),
                                     KvGePoint3d(1, 0, 0)};
  const double params[3] = {0.0, 0.5, 1.0};
  kvgiWidenPoints(evaluator, params, points);
  const KvGePoint3d kWant[6] = {KvGePoint3d(0, 1, 0),    KvGePoint3d(0.5, 2, 0),
                                KvGePoint3d(1, 3, 0),    KvGePoint3d(1, -3, 0),
                                KvGePoint3d(0.5, -2, 0), KvGePoint3d(0, -1, 0)};
  ASSERT_EQ(points.size(), 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_TRUE(points[i].isEqualTo(kWant[i])) << i << ": " << points[i].x << ", " << points[i].y;
}

TEST(LinetypeWidthEvaluators, AnArcPieceAnswersAsAOneSegmentPolylineOfItsWidth) {
  const KvGeCircArc3d arc(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 3.0,
                          0.0, std::numbers::pi);
  const KvStaticRxObject<KvGiPolylineImplForGeCircArc3d> piece(arc, 0.5, 1.25, 0.75);
  EXPECT_EQ(piece.vertexCount(), 2);
  EXPECT_FALSE(piece.isClosedChain());
  expectVector(piece.normal(), KvGeVector3d(0, 0, 1), 0.0, "normal");
  EXPECT_EQ(piece.thickness(), 0.0);
  EXPECT_EQ(piece.constantWidth(), 0.75);
  EXPECT_FALSE(piece.hasVertexWidths());
  EXPECT_FALSE(piece.hasLinetypeGeneration());
  EXPECT_EQ(piece.elevation(), 0.0);
  for (int32_t i : {0, 1, 7})
    EXPECT_EQ(piece.segmentType(i), KvGiPolyline::kArc);
  KvGeCircArc3d copy;
  piece.arcSegment3dAt(0, copy);
  EXPECT_DOUBLE_EQ(copy.startAng(), 0.5);
  EXPECT_DOUBLE_EQ(copy.endAng(), 1.25);
  EXPECT_TRUE(copy.evalPoint(0.5).isEqualTo(arc.evalPoint(0.5)));
  KvGePoint2d at(5, 5);
  piece.point2dAt(1, at);
  EXPECT_TRUE(at.isEqualTo(KvGePoint2d(0, 0)));
  EXPECT_EQ(piece.bulgeAt(0), 0.0);
  double s = -1.0, e = -1.0;
  piece.widthsAt(0, s, e);
  EXPECT_EQ(s, -1.0) << "nothing is filled in";
  EXPECT_EQ(e, -1.0);
  EXPECT_FALSE(piece.sourceObject());
}

// --- through the linetyper -------------------------------------------------------------------

// A lightweight polyline given by its segments.
struct Segment {
  KvGiPolyline::SegmentType type = KvGiPolyline::kLine;
  KvGePoint3d a, b;
  KvGeCircArc3d arc;
  double startWidth = 0.0, endWidth = 0.0;
};

class TestPolyline : public KvGiPolyline {
 public:
  std::vector<Segment> segments;
  bool closed = false;
  bool generation = false;
  double constant = 0.0;
  bool vertexWidths = false;

  int32_t vertexCount() const override {
    return int32_t(closed ? segments.size() : segments.size() + 1);
  }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return constant; }
  bool hasVertexWidths() const override { return vertexWidths; }
  bool hasLinetypeGeneration() const override { return generation; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override { return at(i).type; }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override { s.set(at(i).a, at(i).b); }
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override { arc = at(i).arc; }
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t, KvGePoint2d&) const override {}
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t i, double& s, double& e) const override {
    s = at(i).startWidth;
    e = at(i).endWidth;
  }

 private:
  const Segment& at(int32_t i) const {
    if (i < 0 || size_t(i) >= segments.size()) throw KvError(eInvalidIndex);
    return segments[size_t(i)];
  }
};

Segment lineSeg(KvGePoint3d a, KvGePoint3d b, double sw = 0.0, double ew = 0.0) {
  Segment s;
  s.a = a;
  s.b = b;
  s.startWidth = sw;
  s.endWidth = ew;
  return s;
}

Segment arcSeg(const KvGeCircArc3d& arc, double sw = 0.0, double ew = 0.0) {
  Segment s;
  s.type = KvGiPolyline::kArc;
  s.arc = arc;
  s.startWidth = sw;
  s.endWidth = ew;
  return s;
}

class WidthLinetype : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  std::vector<double> lengths;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiLinetypeTraits* linetype = KvGiLinetypeTraits::query(traits).get();
    if (!linetype) return 0;
    KvArray<KvGiLinetypeElement> dashes;
    double total = 0.0;
    for (double l : lengths) {
      KvGiLinetypeElement e;
      e.length = l;
      total += std::fabs(l);
      dashes.pushBack(e);
    }
    linetype->assignDashes(dashes);
    linetype->assignPatternLength(total);
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class WidthRecords : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    auto found = byId.find(id);
    return found == byId.end() ? KvSmartPtr<KvGiDrawable>() : found->second;
  }
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> byId;
};

// Every primitive with the selection marker the traits held when it arrived.
class TraitsSink : public kvgi_pipeline_test::Sink {
 public:
  explicit TraitsSink(const kvgi_pipeline_test::Traits& traits) : traits_(traits) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Sink::polylineProc(count, points, normal, extrusion, marker);
    note();
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    Sink::polygonProc(count, points, normal, extrusion);
    note();
  }
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& start, double sweep, int32_t arcType,
                   const KvGeVector3d*) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "arc";
    p.points = {center, center + start};
    p.radius = radius;
    p.normal = normal;
    p.arcType = arcType;
    out.push_back(p);
    sweeps.push_back(sweep);
    note();
  }
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d*, uint32_t first,
                 uint32_t count) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "pline";
    KvGeCircArc3d arc;
    polyline.arcSegment3dAt(0, arc);
    p.points = {arc.evalPoint(arc.startAng()), arc.evalPoint(arc.endAng())};
    p.radius = arc.radius();
    out.push_back(p);
    plines.push_back({polyline.vertexCount(), polyline.isClosedChain(), polyline.segmentType(0),
                      polyline.constantWidth(), polyline.hasVertexWidths(), first, count});
    note();
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "nurbs";
    KvGeParamInterval interval;
    curve.getInterval(interval);
    p.points = {curve.evalPoint(interval.lowerBound), curve.evalPoint(interval.upperBound)};
    out.push_back(p);
    note();
  }
  struct Pline {
    int32_t vertices;
    bool closed;
    int32_t type;
    double width;
    bool vertexWidths;
    uint32_t first, count;
  };
  std::vector<Pline> plines;
  std::vector<double> sweeps;
  std::vector<intptr_t> markers;

 private:
  void note() { markers.push_back(traits_.markers.empty() ? -1 : traits_.markers.back()); }
  const kvgi_pipeline_test::Traits& traits_;
};

double distanceToSegment(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeVector3d d = b - a;
  const double t = std::clamp((p - a).dotProduct(d) / d.dotProduct(d), 0.0, 1.0);
  return p.distanceTo(a + d * t);
}

class WideLinetyperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    context_.drawContext_ = &records_;
    made_ = KvGiLinetyper::staticClass()->newInstance();
    node_ = dynamic_cast<KvGiLinetyperImpl*>(made_.get());
    ASSERT_NE(node_, nullptr);
    node_->setDrawContext(&context_);
    KvArray<double> deviations;
    for (int i = 0; i < 6; ++i)
      deviations.pushBack(1e-5);
    node_->setDeviationValues(deviations);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (node_) node_->inputSide().detachSource(entry_);
  }
  KvGiObjectId addPattern(std::vector<double> lengths) {
    KvSmartPtr<WidthLinetype> r = KvRxObjectImpl<WidthLinetype>::createObject();
    r->lengths = std::move(lengths);
    const KvGiObjectId id = reinterpret_cast<KvGiObjectId>(r.get());
    records_.byId[id] = KvSmartPtr<KvGiDrawable>(r.get());
    return id;
  }
  void usePattern(std::vector<double> lengths) {
    node_->setLinetype(addPattern(std::move(lengths)), 1.0, 0.0, 0.0);
  }
  void draw(const TestPolyline& polyline, const KvGeMatrix3d* transform = nullptr) {
    entry_.destination().plineProc(polyline, transform, 0, 0);
  }
  std::vector<const kvgi_pipeline_test::Primitive*> ofKind(const char* kind) const {
    std::vector<const kvgi_pipeline_test::Primitive*> out;
    for (const auto& p : sink_.out)
      if (p.kind == kind) out.push_back(&p);
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvStaticRxObject<WidthRecords> records_;
  TraitsSink sink_{context_.traits_};
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiLinetyperImpl* node_ = nullptr;
};

// Each dash of a segment 1 wide is a four-point outline half a width on either side of it, over
// the dash's own stretch of the pattern.
TEST_F(WideLinetyperTest, DashesOfAConstantWidthBecomeOutlinesOfThatWidth) {
  usePattern({0.5, -0.25});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0))};
  polyline.constant = 1.0;
  draw(polyline);
  const auto outlines = ofKind("polygon");
  ASSERT_EQ(outlines.size(), 14u) << "dashes every 0.75 along 10";
  EXPECT_TRUE(ofKind("polyline").empty());
  double previousEnd = 0.0;
  for (size_t k = 0; k < outlines.size(); ++k) {
    const auto& points = outlines[k]->points;
    ASSERT_EQ(points.size(), 4u);
    double lo = 1e9, hi = -1e9;
    for (const KvGePoint3d& p : points) {
      EXPECT_NEAR(std::fabs(p.y), 0.5, kTol) << k;
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    // The outline spans its dash: 0.5 long between gaps of 0.25, the end ones cut by the ends.
    if (k == 0) EXPECT_NEAR(lo, 0.0, kTol);
    if (k > 0) EXPECT_NEAR(lo - previousEnd, 0.25, kTol) << k;
    if (k > 0 && k + 1 < outlines.size()) EXPECT_NEAR(hi - lo, 0.5, kTol) << k;
    if (k + 1 == outlines.size()) EXPECT_NEAR(hi, 10.0, kTol);
    previousEnd = hi;
  }
}

// Widths 2 to 4 over ten units: every outline point lies half the width there from the line.
TEST_F(WideLinetyperTest, OutlinesFollowAWidthThatGrowsAlongTheSegment) {
  usePattern({1.0, -0.5});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), 2.0, 4.0)};
  polyline.vertexWidths = true;
  draw(polyline);
  const auto outlines = ofKind("polygon");
  ASSERT_EQ(outlines.size(), 7u);
  for (const auto* outline : outlines)
    for (const KvGePoint3d& p : outline->points)
      EXPECT_NEAR(std::fabs(p.y), (2.0 + 0.2 * p.x) / 2.0, kTol) << p.x;
}

// Where the width changes sign the outline's long sides cross on the line: two triangles.
TEST_F(WideLinetyperTest, AWidthThatChangesSignGivesTwoTrianglesMeetingOnTheLine) {
  usePattern({20.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), 1.0, -3.0)};
  polyline.vertexWidths = true;
  // A pattern longer than the segment still cuts it: one dash over all of it.
  draw(polyline);
  const auto outlines = ofKind("polygon");
  ASSERT_EQ(outlines.size(), 2u);
  // The width 1 - t 4 is zero at t = 1/4, x = 1.
  for (const auto* outline : outlines) {
    ASSERT_EQ(outline->points.size(), 3u);
    int onLine = 0;
    for (const KvGePoint3d& p : outline->points)
      if (p.isEqualTo(KvGePoint3d(1, 0, 0))) ++onLine;
    EXPECT_EQ(onLine, 1);
  }
}

// A dot of a wide line is a stroke across its width.
TEST_F(WideLinetyperTest, DotsOfAWideLineAreStrokesAcrossIt) {
  usePattern({0.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(3.5, 0, 0))};
  polyline.constant = 1.0;
  draw(polyline);
  const auto strokes = ofKind("polyline");
  ASSERT_GE(strokes.size(), 3u);
  for (size_t k = 0; k < strokes.size(); ++k) {
    ASSERT_EQ(strokes[k]->points.size(), 2u);
    const KvGePoint3d& a = strokes[k]->points[0];
    const KvGePoint3d& b = strokes[k]->points[1];
    EXPECT_NEAR(a.x, b.x, kTol) << k;
    EXPECT_NEAR(a.y, 0.5, kTol) << k;
    EXPECT_NEAR(b.y, -0.5, kTol) << k;
    // The end dots sit on the ends; the inner ones one pattern apart.
    if (k > 1 && k + 1 < strokes.size())
      EXPECT_NEAR(a.x - strokes[k - 1]->points[0].x, 1.0, kTol) << "one dot a pattern";
  }
}

// On an arc of radius 2 with widths 1, a dash of 1 spans 1 / 2.5 radians: it is measured on the
// outer edge. Its outline runs at radius 2.5 outside and 1.5 inside.
TEST_F(WideLinetyperTest, DashesOfAWideArcAreMeasuredOnItsOuterEdge) {
  usePattern({1.0, -1.0});
  const KvGePoint3d centre(1, 1, 0);
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {arcSeg(KvGeCircArc3d(centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                            2.0, 0.0, std::numbers::pi),
                              1.0, 1.0)};
  polyline.vertexWidths = true;
  draw(polyline);
  const auto outlines = ofKind("polygon");
  // 2.5 pi = 7.85 along the outer edge: four or five dashes.
  ASSERT_GE(outlines.size(), 4u);
  double previousEnd = 0.0;
  for (size_t k = 0; k < outlines.size(); ++k) {
    double lo = 1e9, hi = -1e9;
    for (const KvGePoint3d& p : outlines[k]->points) {
      const double r = p.distanceTo(centre);
      EXPECT_TRUE(std::fabs(r - 2.5) < 1e-4 || std::fabs(r - 1.5) < 1e-4) << r;
      const double a = std::atan2(p.y - centre.y, p.x - centre.x);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    // Unscaled, dashes and gaps would span 0.5 radians.
    if (k > 0) EXPECT_NEAR(lo - previousEnd, 0.4, 1e-4) << k;
    if (k > 0 && k + 1 < outlines.size()) EXPECT_NEAR(hi - lo, 0.4, 1e-4) << k;
    previousEnd = hi;
  }
}

// Widths that vary within a segment stop the pattern from running on: each segment is cut by
// itself, so the outlines on the first segment follow its own widening from 1 to 2, which one
// width per segment of a run could not.
TEST_F(WideLinetyperTest, VaryingWidthsWithGenerationFallBackToSegments) {
  usePattern({1.5, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), 1.0, 2.0),
                       lineSeg(KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0), 2.0, 2.0)};
  polyline.vertexWidths = true;
  polyline.generation = true;
  draw(polyline);
  int onFirst = 0;
  for (const auto* outline : ofKind("polygon")) {
    bool first = true;
    for (const KvGePoint3d& p : outline->points)
      first = first && p.x < 4.0 - 1e-6;
    if (!first) continue;
    ++onFirst;
    for (const KvGePoint3d& p : outline->points)
      EXPECT_NEAR(std::fabs(p.y), (1.0 + p.x / 4.0) / 2.0, kTol) << p.x;
  }
  EXPECT_GE(onFirst, 1);
}

// One pattern across the vertices: a dash over the corner is split there and each part is
// widened across its own segment, with the width of its own segment.
TEST_F(WideLinetyperTest, ADashOverACornerIsWidenedAcrossEachSegment) {
  // A pattern longer than the polyline: one dash over all of it.
  usePattern({10.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  const KvGePoint3d a(0, 0, 0), b(4, 0, 0), c(4, 4, 0);
  polyline.segments = {lineSeg(a, b, 1.0, 1.0), lineSeg(b, c, 3.0, 3.0)};
  polyline.vertexWidths = true;
  polyline.generation = true;
  draw(polyline);
  const auto outlines = ofKind("polygon");
  ASSERT_EQ(outlines.size(), 2u);
  bool endsAtCorner = false, startsAtCorner = false;
  for (const auto* outline : outlines) {
    bool onFirst = true, onSecond = true;
    for (const KvGePoint3d& p : outline->points) {
      onFirst = onFirst && std::fabs(distanceToSegment(p, a, b) - 0.5) < kTol;
      onSecond = onSecond && std::fabs(distanceToSegment(p, b, c) - 1.5) < kTol;
    }
    EXPECT_TRUE(onFirst != onSecond) << "each part along one segment at its half width";
    for (const KvGePoint3d& p : outline->points) {
      if (onFirst && std::fabs(p.x - 4.0) < kTol) endsAtCorner = true;
      if (onSecond && std::fabs(p.y) < kTol) startsAtCorner = true;
    }
  }
  EXPECT_TRUE(endsAtCorner && startsAtCorner) << "the dash over the corner is split there";
}

// An arc of a wide polyline without a width of its own goes on as a one-segment polyline of its
// constant width, cut as an arc.
TEST_F(WideLinetyperTest, ArcPiecesWithoutWidthGoOnAsOneSegmentPolylines) {
  usePattern({1.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  const KvGePoint3d centre(0, 0, 0);
  polyline.segments = {lineSeg(KvGePoint3d(-3, -3, 0), KvGePoint3d(3, 0, 0), 1.0, 1.0),
                       arcSeg(KvGeCircArc3d(centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                            3.0, 0.0, kHalfPi))};
  polyline.vertexWidths = true;
  draw(polyline);
  ASSERT_EQ(sink_.plines.size(), 3u) << "3 pi / 2 = 4.71 long: dashes at 0, 2, 4";
  for (size_t k = 0; k < sink_.plines.size(); ++k) {
    const auto& p = sink_.plines[k];
    EXPECT_EQ(p.vertices, 2);
    EXPECT_FALSE(p.closed);
    EXPECT_EQ(p.type, KvGiPolyline::kArc);
    EXPECT_EQ(p.width, 0.0);
    EXPECT_FALSE(p.vertexWidths);
  }
  // The pieces lie on the arc, dashes of 1 and gaps of 1 of its 3 pi / 2.
  double dashed = 0.0;
  for (const auto* piece : ofKind("pline")) {
    EXPECT_NEAR(piece->radius, 3.0, kTol);
    for (const KvGePoint3d& p : piece->points)
      EXPECT_NEAR(p.distanceTo(centre), 3.0, kTol);
    dashed += 3.0 * std::acos(std::clamp(
                        (piece->points[0] - centre).dotProduct(piece->points[1] - centre) / 9.0,
                        -1.0, 1.0));
  }
  EXPECT_NEAR(dashed, 3 * kHalfPi - 2.0, 1e-9) << "two gaps of 1";
}

// An arc turning against the polyline's normal is turned over with its widths: its start width
// stays at its start point.
TEST_F(WideLinetyperTest, AnArcAgainstTheNormalIsTurnedOverWithItsWidths) {
  usePattern({100.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  const KvGePoint3d centre(0, 0, 0);
  // Clockwise from (4, 0) to (0, -4): widths 0 at (4, 0) and 2 at (0, -4).
  polyline.segments = {arcSeg(
      KvGeCircArc3d(centre, KvGeVector3d(0, 0, -1), KvGeVector3d(1, 0, 0), 4.0, 0.0, kHalfPi), 0.0,
      2.0)};
  polyline.vertexWidths = true;
  draw(polyline);
  const auto outlines = ofKind("polygon");
  ASSERT_EQ(outlines.size(), 1u);
  ASSERT_GE(outlines[0]->points.size(), 8u);
  for (const KvGePoint3d& p : outlines[0]->points) {
    // Clockwise from (4, 0): the angle travelled there, a fraction of a quarter turn.
    const double travelled = -std::atan2(p.y, p.x);
    const double halfWidth = travelled / kHalfPi;
    EXPECT_NEAR(std::fabs(p.distanceTo(centre) - 4.0), halfWidth, 2e-3) << travelled;
  }
}

// Under a transform that doubles, the width doubles with the segment.
TEST_F(WideLinetyperTest, TransformedWidePolylinesScaleTheirWidth) {
  usePattern({1.0, -1.0});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0))};
  polyline.constant = 1.0;
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  draw(polyline, &twice);
  const auto outlines = ofKind("polygon");
  ASSERT_FALSE(outlines.empty());
  // Half of the 4 it is long after the transform is dashed.
  double dashed = 0.0;
  for (const auto* outline : outlines) {
    double lo = 1e9, hi = -1e9;
    for (const KvGePoint3d& p : outline->points) {
      EXPECT_NEAR(std::fabs(p.y), 1.0, kTol);
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    dashed += hi - lo;
  }
  EXPECT_NEAR(dashed, 2.0, kTol);
}

// With per-segment markers, a segment's pieces carry its index + 1; with one pattern across a
// fully closed polyline the composite starts on the second segment and the markers still name
// the segment each part lies on.
TEST_F(WideLinetyperTest, PiecesCarryTheirSegmentsMarker) {
  context_.flags = 0x40;
  usePattern({1.5, -0.5});
  KvStaticRxObject<TestPolyline> polyline;
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                                 KvGePoint3d(0, 2, 0)};
  for (int i = 0; i < 4; ++i)
    polyline.segments.push_back(lineSeg(square[i], square[(i + 1) % 4]));
  polyline.closed = true;
  const auto segmentOf = [&](const kvgi_pipeline_test::Primitive& p) {
    for (int i = 0; i < 4; ++i) {
      bool on = true;
      for (const KvGePoint3d& q : p.points)
        on = on && distanceToSegment(q, square[i], square[(i + 1) % 4]) < 1e-9;
      if (on) return i;
    }
    return -1;
  };
  draw(polyline);
  std::vector<int> seen(4, 0);
  ASSERT_EQ(sink_.markers.size(), sink_.out.size());
  for (size_t k = 0; k < sink_.out.size(); ++k) {
    const int segment = segmentOf(sink_.out[k]);
    ASSERT_GE(segment, 0) << "a piece lies on one segment";
    EXPECT_EQ(sink_.markers[k], segment + 1) << k;
    ++seen[size_t(segment)];
  }
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(seen[size_t(i)], 0) << i;
  // One dash over the whole closed run, split at its corners: it starts on the second segment.
  polyline.generation = true;
  usePattern({100.0, -1.0});
  sink_.out.clear();
  sink_.markers.clear();
  draw(polyline);
  ASSERT_EQ(sink_.out.size(), 4u);
  const int kOrder[4] = {1, 2, 3, 0};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(segmentOf(sink_.out[k]), kOrder[k]) << k;
    EXPECT_EQ(sink_.markers[k], kOrder[k] + 1) << k;
  }
}

// Asked to, the node cuts a NURBS curve as a curve: every dash goes on as a NURBS piece of it.
// Otherwise it is tessellated and its chords are dashed.
TEST_F(WideLinetyperTest, NurbsCurvesAreCutExactlyWhenAsked) {
  usePattern({1.0, -1.0});
  const KvGePoint3d centre(2, 1, 0);
  const KvGeNurbCurve3d curve(
      KvGeCircArc3d(centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 4.0, 0.0, kHalfPi * 3.0));
  for (bool exactly : {true, false}) {
    sink_.out.clear();
    node_->assignSecondOption(exactly ? 1 : 0);
    entry_.destination().nurbsProc(curve);
    const auto pieces = ofKind("nurbs");
    if (!exactly) {
      EXPECT_TRUE(pieces.empty());
      EXPECT_FALSE(ofKind("polyline").empty());
      continue;
    }
    EXPECT_EQ(pieces.size(), sink_.out.size()) << "nothing but NURBS pieces";
    // 6 pi = 18.85 long: nine or ten dashes of 1 (the end ones shorter).
    ASSERT_GE(pieces.size(), 9u);
    for (size_t k = 0; k < pieces.size(); ++k) {
      for (const KvGePoint3d& p : pieces[k]->points)
        EXPECT_NEAR(p.distanceTo(centre), 4.0, 1e-9);
      const KvGeVector3d a = pieces[k]->points[0] - centre, b = pieces[k]->points[1] - centre;
      const double along = 4.0 * std::acos(std::clamp(a.dotProduct(b) / 16.0, -1.0, 1.0));
      if (k > 0 && k + 1 < pieces.size()) EXPECT_NEAR(along, 1.0, 1e-3) << k;
    }
  }
}

// A shell drawn as wires has its edges dashed, each in the linetype its edge data names (the
// shell's own where it names none); bit 31 of the draw flags first fills it apart.
TEST_F(WideLinetyperTest, AShellsEdgesAreDashedInTheirOwnLinetypes) {
  usePattern({0.5, -0.5});
  const KvGiObjectId solid = addPattern({});
  const KvGiObjectId longDashes = addPattern({1.5, -0.5});
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                                 KvGePoint3d(0, 4, 0)};
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  const KvGiObjectId perEdge[4] = {nullptr, solid, longDashes, nullptr};
  KvGiEdgeData edges;
  edges.setLinetypes(perEdge);
  context_.traits_.data.fillType = 2;
  // Dashes of 0.5 every 1 along 4: four or five pieces; solid: one; 1.5 every 2: two or three.
  const struct {
    uint32_t drawFlags;
    bool filledFirst;
  } kCases[] = {{0u, false}, {0x80000000u, true}};
  for (const auto& c : kCases) {
    sink_.out.clear();
    context_.traits_.data.drawFlags = c.drawFlags;
    entry_.destination().shellProc(4, square, 5, faces, &edges, nullptr, nullptr);
    ASSERT_FALSE(sink_.out.empty());
    EXPECT_EQ(sink_.out[0].kind == "shell", c.filledFirst);
    int pieces[4] = {0, 0, 0, 0};
    double dashed[4] = {0, 0, 0, 0};
    for (const auto& p : sink_.out) {
      if (p.kind != "polyline") continue;
      for (int i = 0; i < 4; ++i) {
        const KvGePoint3d &a = square[i], &b = square[(i + 1) % 4];
        if (distanceToSegment(p.points.front(), a, b) < 1e-9 &&
            distanceToSegment(p.points.back(), a, b) < 1e-9) {
          ++pieces[i];
          dashed[i] += p.points.front().distanceTo(p.points.back());
          break;
        }
      }
    }
    EXPECT_GE(pieces[0], 4);
    EXPECT_NEAR(dashed[0], 2.0, 1e-9) << "half of the edge in the shell's linetype";
    EXPECT_EQ(pieces[1], 1);
    EXPECT_NEAR(dashed[1], 4.0, 1e-9);
    EXPECT_GE(pieces[2], 2);
    EXPECT_NEAR(dashed[2], 3.0, 1e-9) << "three quarters in long dashes";
    EXPECT_GE(pieces[3], 4);
    EXPECT_NEAR(dashed[3], 2.0, 1e-9);
  }
  // The shell's own linetype is back afterwards.
  sink_.out.clear();
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)};
  entry_.destination().polylineProc(2, line, nullptr, nullptr, -1);
  EXPECT_GE(sink_.out.size(), 4u);
}

// Traits that keep a fill plane too.
class PlaneTraits : public kvgi_pipeline_test::Traits {
 public:
  void assignFillPlane(const KvGeVector3d* normal) override {
    hasPlane = normal != nullptr;
    if (normal) plane = *normal;
  }
  bool getFillPlane(KvGeVector3d& normal) const override {
    if (hasPlane) normal = plane;
    return hasPlane;
  }
  bool hasPlane = false;
  KvGeVector3d plane;
};

class PlaneContext : public kvgi_pipeline_test::Context {
 public:
  KvGiSubEntityTraits& traits() const override { return planeTraits; }
  mutable PlaneTraits planeTraits;
};

// The fill type and fill plane the traits held when each primitive arrived.
class FillSink : public kvgi_pipeline_test::Sink {
 public:
  explicit FillSink(const PlaneTraits& traits) : traits_(traits) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Sink::polylineProc(count, points, normal, extrusion, marker);
    note();
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    Sink::polygonProc(count, points, normal, extrusion);
    note();
  }
  void circArcProc(const KvGePoint3d& center, double, const KvGeVector3d&, const KvGeVector3d&,
                   double, int32_t, const KvGeVector3d*) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "arc";
    p.points = {center};
    out.push_back(p);
    note();
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* extrusion) override {
    Sink::circleProc(c, r, n, extrusion);
    note();
  }
  std::vector<std::pair<int32_t, bool>> seen;

 private:
  void note() { seen.emplace_back(traits_.data.fillType, traits_.hasPlane); }
  const PlaneTraits& traits_;
};

// While a primitive is dashed its pieces arrive as lines: fill type 2 and no fill plane. The
// outlines of a wide polyline and the pieces of an extruded primitive keep the fill; afterwards
// the traits are as they were.
TEST_F(WideLinetyperTest, DashedPiecesArriveAsLinesAndTheFillComesBack) {
  PlaneContext planes;
  planes.drawContext_ = &records_;
  FillSink sink(planes.planeTraits);
  node_->setDrawContext(&planes);
  node_->outputSide().attachDestination(sink);
  usePattern({1.0, -0.5});
  node_->assignFirstOption(1);
  KvStaticRxObject<TestPolyline> thin, wide, thick;
  thin.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0))};
  wide.segments = thin.segments;
  wide.constant = 1.0;
  const KvGePoint3d three[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0), KvGePoint3d(5, 5, 0)};
  const KvGeVector3d up(0, 0, 2);
  const struct {
    const char* what;
    std::function<void()> draw;
    bool asLines;
  } kCases[] = {
      {"polyline without width", [&] { entry_.destination().plineProc(thin, nullptr, 0, 0); },
       true},
      {"wide polyline", [&] { entry_.destination().plineProc(wide, nullptr, 0, 0); }, false},
      {"3-D polyline", [&] { entry_.destination().polylineProc(3, three, nullptr, nullptr, -1); },
       true},
      {"extruded 3-D polyline",
       [&] { entry_.destination().polylineProc(3, three, nullptr, &up, -1); }, false},
      {"circle",
       [&] { entry_.destination().circleProc(KvGePoint3d(), 5.0, KvGeVector3d(0, 0, 1), nullptr); },
       true},
  };
  for (const auto& c : kCases) {
    planes.planeTraits.data.fillType = 1;
    planes.planeTraits.assignFillPlane(&up);
    sink.seen.clear();
    c.draw();
    ASSERT_GE(sink.seen.size(), 2u) << c.what;
    for (const auto& [fill, plane] : sink.seen) {
      EXPECT_EQ(fill, c.asLines ? 2 : 1) << c.what;
      EXPECT_EQ(plane, !c.asLines) << c.what;
    }
    EXPECT_EQ(planes.planeTraits.data.fillType, 1) << c.what;
    EXPECT_TRUE(planes.planeTraits.hasPlane) << c.what;
  }
  node_->outputSide().attachDestination(sink_);
  node_->setDrawContext(&context_);
}

// Where the destination draws wide arcs itself (the context's wide segment hooks, bit 0x200), an
// arc segment of a constant width is cut as an arc and every dash goes on as a one-segment
// polyline of that width, measured on the outer edge; otherwise, and for widths that change
// along the arc, the dashes are filled outlines.
TEST_F(WideLinetyperTest, AConstantWidthArcStaysAnArcWhereTheDestinationDrawsWideArcs) {
  usePattern({1.0, -1.0});
  const KvGePoint3d centre(1, 1, 0);
  const KvGeCircArc3d arc(centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0.0,
                          std::numbers::pi);
  const struct {
    uint32_t flags;
    double startWidth, endWidth;
    bool analytic;
  } kCases[] = {{0x200, 1.0, 1.0, true}, {0x0, 1.0, 1.0, false}, {0x200, 1.0, 2.0, false}};
  for (const auto& c : kCases) {
    context_.flags = c.flags;
    sink_.out.clear();
    sink_.plines.clear();
    KvStaticRxObject<TestPolyline> polyline;
    polyline.segments = {arcSeg(arc, c.startWidth, c.endWidth)};
    polyline.vertexWidths = true;
    draw(polyline);
    if (!c.analytic) {
      EXPECT_TRUE(sink_.plines.empty()) << c.flags << " " << c.endWidth;
      EXPECT_GE(ofKind("polygon").size(), 4u) << c.flags << " " << c.endWidth;
      continue;
    }
    EXPECT_TRUE(ofKind("polygon").empty());
    const auto pieces = ofKind("pline");
    ASSERT_GE(pieces.size(), 4u) << "2.5 pi = 7.85 along the outer edge";
    ASSERT_EQ(sink_.plines.size(), pieces.size());
    double previousEnd = 0.0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(sink_.plines[k].width, 1.0);
      EXPECT_EQ(sink_.plines[k].type, KvGiPolyline::kArc);
      EXPECT_NEAR(pieces[k]->radius, 2.0, kTol);
      const KvGePoint3d a = pieces[k]->points[0], b = pieces[k]->points[1];
      EXPECT_NEAR(a.distanceTo(centre), 2.0, kTol);
      const double lo = std::atan2(a.y - centre.y, a.x - centre.x);
      const double hi = std::atan2(b.y - centre.y, b.x - centre.x);
      // Dashes and gaps of 1 on radius 2.5 span 0.4 radians of the centre line.
      if (k > 0) EXPECT_NEAR(lo - previousEnd, 0.4, 1e-9) << k;
      if (k > 0 && k + 1 < pieces.size()) EXPECT_NEAR(hi - lo, 0.4, 1e-9) << k;
      previousEnd = hi;
    }
  }
  // A dot of such an arc is a stroke across its width, from radius 1.5 to 2.5.
  context_.flags = 0x200;
  usePattern({0.0, -1.0});
  sink_.out.clear();
  KvStaticRxObject<TestPolyline> dotted;
  dotted.segments = {arcSeg(arc)};
  dotted.constant = 1.0;
  draw(dotted);
  const auto strokes = ofKind("polyline");
  ASSERT_GE(strokes.size(), 4u);
  for (const auto* stroke : strokes) {
    ASSERT_EQ(stroke->points.size(), 2u);
    EXPECT_NEAR(stroke->points[0].distanceTo(centre), 2.5, kTol);
    EXPECT_NEAR(stroke->points[1].distanceTo(centre), 1.5, kTol);
  }
}

// Without linetype generation every segment starts the pattern again: a segment shorter than one
// repetition is drawn whole where the pattern has a dash and as a dot at each end where it has
// none. With generation the pattern runs on over the vertex.
TEST_F(WideLinetyperTest, WithoutGenerationEachSegmentStartsThePatternAgain) {
  const KvGePoint3d corner(10, 0, 0), end(10, 1, 0);
  const struct {
    const char* name;
    std::vector<double> pattern;
    bool generation;
    // The pieces on the second segment, as (from, to) distances from the corner.
    std::vector<std::pair<double, double>> second;
  } kCases[] = {
      // L = 1, P = 0.75: t = 1, R = 0.25, start offset 0.375.
      {"restarted", {0.5, -0.25}, false, {{0.0, 0.375}, {0.625, 1.0}}},
      {"short, with a dash", {2.0, -1.0}, false, {{0.0, 1.0}}},
      // The first segment's closing dot at the corner, then the second's two.
      {"short, dots and gaps", {0.0, -2.0}, false, {{0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}}},
      // Nothing is cut from dots alone: each segment gets a dot at either end.
      {"dots only", {0.0, 0.0}, false, {{0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}}},
      // L = 11: t = 14, R = 0.5, dashes from 0.75 k: the one from 9.75 runs over the corner to
      // 0.25, then 0.5 to 1.0 and the closing one of 0.5.
      {"generated", {0.5, -0.25}, true, {{0.5, 1.0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    usePattern(c.pattern);
    KvStaticRxObject<TestPolyline> polyline;
    polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), corner), lineSeg(corner, end)};
    polyline.generation = c.generation;
    draw(polyline);
    std::vector<std::pair<double, double>> second;
    for (const auto& p : sink_.out) {
      ASSERT_EQ(p.kind, "polyline");
      const KvGePoint3d& a = p.points.front();
      const KvGePoint3d& b = p.points.back();
      if (std::fabs(a.x - 10.0) < kTol && std::fabs(b.x - 10.0) < kTol)
        second.push_back({a.y, b.y});
    }
    ASSERT_EQ(second.size(), c.second.size());
    for (size_t k = 0; k < second.size(); ++k) {
      EXPECT_NEAR(second[k].first, c.second[k].first, 1e-9) << k;
      EXPECT_NEAR(second[k].second, c.second[k].second, 1e-9) << k;
    }
  }
}

// A closed polyline with linetype generation drawn whole is one closed run from its second
// vertex, so the pattern is fitted to it: whole stretched repetitions, the first dash from there.
TEST_F(WideLinetyperTest, AClosedGeneratedPolylineIsFittedFromItsSecondVertex) {
  usePattern({1.0, -0.5});
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                                  KvGePoint3d(0, 4, 0)};
  KvStaticRxObject<TestPolyline> polyline;
  for (int i = 0; i < 4; ++i) polyline.segments.push_back(lineSeg(corners[i], corners[(i + 1) % 4]));
  polyline.closed = true;
  polyline.generation = true;
  draw(polyline);
  // L = 16, P = 1.5: floor(10.67 + 0.5) = 11 repetitions at 16 / 16.5.
  const double dash = 16.0 / 16.5;
  ASSERT_EQ(sink_.out.size(), 11u);
  EXPECT_TRUE(sink_.out.front().points.front().isEqualTo(corners[1]));
  double drawn = 0.0;
  for (const auto& p : sink_.out) {
    double l = 0.0;
    for (size_t k = 1; k < p.points.size(); ++k) l += p.points[k].distanceTo(p.points[k - 1]);
    EXPECT_NEAR(l, dash, 1e-9);
    drawn += l;
  }
  EXPECT_NEAR(drawn, 11.0 * dash, 1e-9);
}

// With linetype generation and no width, the pattern runs on across the vertices of lines and
// arcs, and the dashes on an arc arrive as arcs: every piece lies on one segment with that
// segment's marker, and pieces that meet at a vertex join into dashes of the pattern's length.
TEST_F(WideLinetyperTest, AGeneratedPolylineKeepsItsArcsAsArcs) {
  context_.flags = 0x40;
  usePattern({1.5, -0.5});
  const KvGePoint3d centre(4, 2, 0);
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {
      lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)),
      arcSeg(KvGeCircArc3d(centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, -kHalfPi,
                           kHalfPi)),
      lineSeg(KvGePoint3d(4, 4, 0), KvGePoint3d(0, 4, 0))};
  polyline.generation = true;
  draw(polyline);
  // Where a point lies along the run (4, then pi 2, then 4 long) and on which segment.
  const auto along = [&](const KvGePoint3d& p, int segment) {
    if (segment == 0) return p.x;
    if (segment == 1) return 4.0 + 2.0 * (std::atan2(p.y - centre.y, p.x - centre.x) + kHalfPi);
    return 4.0 + 2.0 * std::numbers::pi + (4.0 - p.x);
  };
  struct Part {
    double from, to;
  };
  std::vector<Part> parts;
  size_t arcs = 0;
  ASSERT_EQ(sink_.markers.size(), sink_.out.size());
  for (size_t k = 0; k < sink_.out.size(); ++k) {
    const auto& p = sink_.out[k];
    int segment = -1;
    KvGePoint3d a, b;
    if (p.kind == "arc") {
      ++arcs;
      segment = 1;
      EXPECT_TRUE(p.points[0].isEqualTo(centre));
      EXPECT_NEAR(p.radius, 2.0, kTol);
      a = p.points[1];
      const double sweep = sink_.sweeps[arcs - 1];
      const double start = std::atan2(a.y - centre.y, a.x - centre.x);
      b = centre + KvGeVector3d(std::cos(start + sweep), std::sin(start + sweep), 0) * 2.0;
    } else {
      ASSERT_EQ(p.kind, "polyline");
      ASSERT_EQ(p.points.size(), 2u);
      a = p.points[0];
      b = p.points[1];
      segment = std::fabs(a.y) < kTol && std::fabs(b.y) < kTol     ? 0
                : std::fabs(a.y - 4) < kTol && std::fabs(b.y - 4) < kTol ? 2
                                                                          : -1;
      ASSERT_GE(segment, 0) << "a line piece lies on a line segment";
    }
    EXPECT_EQ(sink_.markers[k], segment + 1) << k;
    parts.push_back({along(a, segment), along(b, segment)});
  }
  EXPECT_GE(arcs, 2u) << "pi 2 = 6.28 along the arc";
  // Parts meeting at a vertex are one dash.
  std::vector<Part> dashes;
  for (const Part& part : parts) {
    EXPECT_GT(part.to, part.from);
    if (!dashes.empty() && std::fabs(dashes.back().to - part.from) < 1e-9)
      dashes.back().to = part.to;
    else
      dashes.push_back(part);
  }
  ASSERT_GE(dashes.size(), 6u);
  for (size_t k = 1; k + 1 < dashes.size(); ++k) {
    EXPECT_NEAR(dashes[k].to - dashes[k].from, 1.5, 1e-9) << k;
    EXPECT_NEAR(dashes[k].from - dashes[k - 1].to, 0.5, 1e-9) << k;
  }
}

// A view looking along (0, -1, -1): its eye z axis, towards the viewer, is (0, 1, 1) / sqrt 2.
class TiltedViewport : public kvgi_pipeline_test::PlanViewport {
 public:
  KvGeMatrix3d eyeToWorldTransform() const override {
    return KvGeMatrix3d::rotationMatrix(-std::numbers::pi / 4.0, KvGeVector3d(1, 0, 0));
  }
};

class TiltedContext : public kvgi_pipeline_test::Context {
 public:
  const KvGiViewport& viewportInfo() const override { return tilted; }
  TiltedViewport tilted;
};

// Every polyline with the normal it came with (zero for none).
class NormalSink : public kvgi_pipeline_test::Sink {
 public:
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Sink::polylineProc(count, points, normal, extrusion, marker);
    normals.push_back(normal ? *normal : KvGeVector3d());
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* extrusion) override {
    Sink::ellipArcProc(arc, ends, arcType, extrusion);
    angles.emplace_back(arc.startAng(), arc.endAng());
  }
  std::vector<KvGeVector3d> normals;
  std::vector<std::pair<double, double>> angles;
};

// A NURBS curve that is tessellated (not cut as a curve) has its dashes in the plane the view
// looks at: they carry the view's normal, not one found from the turns of the curve, which
// leaves every plane here. A polyline drawn afterwards finds its own normal again.
TEST_F(WideLinetyperTest, ATessellatedNurbsCurveIsDashedInTheViewsPlane) {
  TiltedContext tilted;
  tilted.drawContext_ = &records_;
  NormalSink sink;
  node_->setDrawContext(&tilted);
  KvArray<double> deviations;
  for (int i = 0; i < 6; ++i)
    deviations.pushBack(1e-3);
  node_->setDeviationValues(deviations);
  node_->outputSide().attachDestination(sink);
  usePattern({1.0, -0.5});
  // A cubic that climbs while it turns: no plane holds it.
  const KvGePoint3d control[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 1), KvGePoint3d(4, 4, 2),
                                  KvGePoint3d(0, 4, 4)};
  const double knots[8] = {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0};
  const KvGeNurbCurve3d curve(3, 8, knots, 4, control, nullptr);
  entry_.destination().nurbsProc(curve);
  ASSERT_GE(sink.normals.size(), 4u);
  const double h = std::sqrt(0.5);
  for (size_t k = 0; k < sink.normals.size(); ++k)
    expectVector(sink.normals[k], KvGeVector3d(0, h, h), 1e-12, "dash " + std::to_string(k));
  sink.normals.clear();
  const KvGePoint3d flat[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0), KvGePoint3d(5, 5, 0)};
  entry_.destination().polylineProc(3, flat, nullptr, nullptr, -1);
  ASSERT_FALSE(sink.normals.empty());
  for (const KvGeVector3d& n : sink.normals)
    expectVector(n, KvGeVector3d(0, 0, 1), 1e-12, "flat polyline");
  node_->outputSide().attachDestination(sink_);
  node_->setDrawContext(&context_);
}

// Cut as a curve, an ellipse is measured along its chords at the deviation of kind 1: on a
// circle-shaped ellipse of radius 10 sampled at 0.5, a dash of 1 on the chords covers more than
// 1 of the curve, and at most 1 / (sin(t / 2) / (t / 2)) with cos(t / 2) = 1 - 0.5 / 10, the
// longest chord the deviation allows.
TEST_F(WideLinetyperTest, AnEllipseIsCutAlongItsChordsAtTheDeviation) {
  NormalSink sink;
  node_->outputSide().attachDestination(sink);
  KvArray<double> deviations;
  for (double d : {1e-5, 0.5, 1e-5, 1e-5, 1e-5, 1e-5})
    deviations.pushBack(d);
  node_->setDeviationValues(deviations);
  node_->assignSecondOption(1);
  usePattern({1.0, -1.0});
  const KvGeEllipArc3d ellipse(KvGePoint3d(3, 4, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               10.0, 10.0, 0.0, std::numbers::pi);
  entry_.destination().ellipArcProc(ellipse, nullptr, 0, nullptr);
  ASSERT_GE(sink.angles.size(), 10u) << "10 pi = 31.4 long";
  const double half = std::acos(1.0 - 0.5 / 10.0);
  const double longest = 1.0 / (std::sin(half) / half);
  for (size_t k = 1; k + 1 < sink.angles.size(); ++k) {
    const double onCurve = 10.0 * (sink.angles[k].second - sink.angles[k].first);
    EXPECT_GT(onCurve, 1.0 + 1e-4) << k;
    EXPECT_LE(onCurve, longest + 1e-9) << k;
  }
  node_->outputSide().attachDestination(sink_);
}

// A mesh drawn as wires has each edge dashed in the linetype its edge data names, the edges
// numbered along the rows first, then along the columns; an edge set invisible is not drawn.
TEST_F(WideLinetyperTest, AMeshsEdgesAreDashedInTheirOwnLinetypes) {
  usePattern({0.5, -0.5});
  const KvGiObjectId solid = addPattern({});
  const KvGiObjectId longDashes = addPattern({1.5, -0.5});
  // 2 rows of 3 vertices, 4 apart: row edges 0-3, column edges 4-6.
  KvGePoint3d grid[6];
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      grid[r * 3 + c] = KvGePoint3d(4.0 * c, 4.0 * r, 0);
  struct Edge {
    int a, b;
  };
  const Edge kEdges[7] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {0, 3}, {1, 4}, {2, 5}};
  const KvGiObjectId perEdge[7] = {solid, nullptr, longDashes, nullptr, longDashes, solid, nullptr};
  const uint8_t visible[7] = {1, 1, 1, 1, 1, 1, 0};
  // Dashed length along 4: the mesh's own pattern 2, solid 4, long dashes 3.
  const double kDashed[7] = {4.0, 2.0, 3.0, 2.0, 3.0, 4.0, 0.0};
  KvGiEdgeData edges;
  edges.setLinetypes(perEdge);
  edges.setVisibility(visible);
  context_.traits_.data.fillType = 2;
  entry_.destination().meshProc(2, 3, grid, &edges, nullptr, nullptr);
  double dashed[7] = {0, 0, 0, 0, 0, 0, 0};
  for (const auto& p : sink_.out) {
    ASSERT_EQ(p.kind, "polyline");
    int on = -1;
    for (int i = 0; i < 7 && on < 0; ++i)
      if (distanceToSegment(p.points.front(), grid[kEdges[i].a], grid[kEdges[i].b]) < 1e-9 &&
          distanceToSegment(p.points.back(), grid[kEdges[i].a], grid[kEdges[i].b]) < 1e-9)
        on = i;
    ASSERT_GE(on, 0) << "a piece lies on an edge";
    dashed[on] += p.points.front().distanceTo(p.points.back());
  }
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(dashed[i], kDashed[i], 1e-9) << "edge " << i;
}

// Bit 0x80 of the context's flags has every marker change flushed to the traits at once, per
// segment and along one run alike; without it the markers are set and nothing is flushed.
TEST_F(WideLinetyperTest, MarkerChangesAreFlushedWhenTheContextAsks) {
  usePattern({1.5, -0.5});
  KvStaticRxObject<TestPolyline> polyline;
  polyline.segments = {lineSeg(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)),
                       lineSeg(KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0)),
                       arcSeg(KvGeCircArc3d(KvGePoint3d(2, 4, 0), KvGeVector3d(0, 0, 1),
                                            KvGeVector3d(1, 0, 0), 2.0, 0.0, std::numbers::pi))};
  // The fill type is the one dashes take already: no flush of its own.
  context_.traits_.data.fillType = 2;
  const struct {
    uint32_t flags;
    bool generation;
    bool flushed;
  } kCases[] = {{0xC0, false, true}, {0xC0, true, true}, {0x40, false, false},
                {0x40, true, false}};
  for (const auto& c : kCases) {
    context_.flags = c.flags;
    polyline.generation = c.generation;
    context_.traits_.markers.clear();
    context_.flushes = 0;
    draw(polyline);
    const size_t markers = context_.traits_.markers.size();
    ASSERT_GE(markers, 3u) << c.flags << " " << c.generation;
    EXPECT_EQ(size_t(context_.flushes), c.flushed ? markers : 0u)
        << c.flags << " " << c.generation;
  }
}

// Under a continuous linetype of its own the node routes its sources past itself; a shell
// handed to its geometry all the same has the edges that name a dash pattern dashed and the
// others drawn whole, and the node passes again afterwards.
TEST_F(WideLinetyperTest, UnderAContinuousLinetypeOnlyEdgesWithAPatternAreDashed) {
  const KvGiObjectId solid = addPattern({});
  const KvGiObjectId dashes = addPattern({1.0, -1.0});
  node_->setLinetype(solid, 1.0, 0.0, 0.0);
  ASSERT_EQ(node_->activeGeometry(), nullptr);
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                                 KvGePoint3d(0, 4, 0)};
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  const KvGiObjectId perEdge[4] = {dashes, nullptr, nullptr, dashes};
  KvGiEdgeData edges;
  edges.setLinetypes(perEdge);
  context_.traits_.data.fillType = 2;
  node_->cutter().shellProc(4, square, 5, faces, &edges, nullptr, nullptr);
  int pieces[4] = {0, 0, 0, 0};
  double dashed[4] = {0, 0, 0, 0};
  for (const auto& p : sink_.out) {
    ASSERT_EQ(p.kind, "polyline");
    for (int i = 0; i < 4; ++i)
      if (distanceToSegment(p.points.front(), square[i], square[(i + 1) % 4]) < 1e-9 &&
          distanceToSegment(p.points.back(), square[i], square[(i + 1) % 4]) < 1e-9) {
        ++pieces[i];
        dashed[i] += p.points.front().distanceTo(p.points.back());
        break;
      }
  }
  const int kPieces[4] = {3, 1, 1, 3};
  const double kDashed[4] = {2.0, 4.0, 4.0, 2.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pieces[i], kPieces[i]) << i;
    EXPECT_NEAR(dashed[i], kDashed[i], 1e-9) << i;
  }
  EXPECT_EQ(node_->activeGeometry(), nullptr) << "the shell's own linetype is back";
}

// Segments of coincident vertices at the start of a polyline drawn segment by segment are one
// point-sized segment at the vertex, drawn once with the first segment's marker: a dot where
// the pattern has no dash, the point-sized line as it is where it has one. Later coincident
// segments draw nothing.
TEST_F(WideLinetyperTest, CoincidentVerticesAtTheStartAreOnePointSizedSegment) {
  context_.flags = 0x40;
  const KvGePoint3d at(5, 5, 2), end(15, 5, 2);
  KvStaticRxObject<TestPolyline> pl;
  Segment still = lineSeg(at, at);
  still.type = KvGiPolyline::kCoincident;
  Segment stillAtEnd = lineSeg(end, end);
  stillAtEnd.type = KvGiPolyline::kCoincident;
  pl.segments = {still, still, lineSeg(at, end), stillAtEnd};
  const struct {
    const char* name;
    std::vector<double> pattern;
    size_t points;
  } kCases[] = {{"dots", {0.0, -1.0}, 1}, {"dashes", {1.0, -1.0}, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    sink_.markers.clear();
    usePattern(c.pattern);
    draw(pl);
    ASSERT_FALSE(sink_.out.empty());
    const auto& first = sink_.out.front();
    ASSERT_EQ(first.points.size(), c.points);
    for (const KvGePoint3d& p : first.points) EXPECT_TRUE(p.isEqualTo(at));
    EXPECT_EQ(sink_.markers.front(), 1);
    // Everything after it lies on the line segment, with its marker.
    for (size_t k = 1; k < sink_.out.size(); ++k) {
      EXPECT_EQ(sink_.markers[k], 3) << k;
      for (const KvGePoint3d& p : sink_.out[k].points)
        EXPECT_LT(distanceToSegment(p, at, end), 1e-9) << k;
    }
    EXPECT_GT(sink_.out.size(), 3u);
  }
}

// One pattern across vertices of widths 1 and 3: a dash that begins or ends exactly at the
// vertex lies on one segment and takes that segment's width at both ends. Along 8 the pattern
// 2, -2 gives dashes over [0, 1], [3, 5] and [7, 8]: the vertex at 3 starts the middle one, the
// vertex at 5 ends it.
TEST_F(WideLinetyperTest, ADashMeetingAVertexTakesTheWidthOfTheSegmentItLiesOn) {
  usePattern({2.0, -2.0});
  const struct {
    double corner;
    int middleOn;  // the segment the middle dash lies on
  } kCases[] = {{3.0, 1}, {5.0, 0}};
  for (const auto& c : kCases) {
    sink_.out.clear();
    KvStaticRxObject<TestPolyline> polyline;
    const KvGePoint3d a(0, 0, 0), b(c.corner, 0, 0), e(c.corner, 8.0 - c.corner, 0);
    polyline.segments = {lineSeg(a, b, 1.0, 1.0), lineSeg(b, e, 3.0, 3.0)};
    polyline.vertexWidths = true;
    polyline.generation = true;
    draw(polyline);
    const auto outlines = ofKind("polygon");
    ASSERT_EQ(outlines.size(), 3u) << c.corner;
    const KvGePoint3d* ends[2][2] = {{&a, &b}, {&b, &e}};
    const double half[2] = {0.5, 1.5};
    const int on[3] = {0, c.middleOn, 1};
    for (size_t k = 0; k < 3; ++k)
      for (const KvGePoint3d& p : outlines[k]->points)
        EXPECT_NEAR(distanceToSegment(p, *ends[on[k]][0], *ends[on[k]][1]), half[on[k]], kTol)
            << c.corner << " dash " << k << ": " << p.x << ", " << p.y;
  }
}

}  // namespace
}  // namespace kvgilinetypewidthtest

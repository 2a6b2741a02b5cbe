#include "KvGiLinetyperImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorClasses.h"
#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiLinetypeClasses.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiModuleClasses.h"
#include "KvGiTextStyle.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvTestSupport.h"

namespace kvgilinetypertest {
namespace {

using kvgi_pipeline_test::Primitive;
constexpr double kPi = std::numbers::pi;

// A linetype record: fills the linetype traits with its pattern and answers its flags.
class TestLinetype : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

  std::vector<double> lengths;
  // Taken whole instead of the lengths when not empty.
  std::vector<KvGiLinetypeElement> elements;
  double storedLength = 0.0;
  uint32_t flags = 0;
  // Multiplies the scale it is given, as a record under an annotation scale does.
  double scaleFactor = 1.0;
  mutable int opened = 0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    ++opened;
    KvGiLinetypeTraits* linetype = KvGiLinetypeTraits::query(traits).get();
    if (!linetype || (flags & 0xE0000)) return flags;
    KvArray<KvGiLinetypeElement> dashes;
    for (double l : lengths) {
      KvGiLinetypeElement e;
      e.length = l;
      dashes.pushBack(e);
    }
    for (const KvGiLinetypeElement& e : elements) dashes.pushBack(e);
    linetype->assignDashes(dashes);
    linetype->assignPatternLength(storedLength);
    linetype->assignScale(linetype->getScale() * scaleFactor);
    return flags;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A text style record: hands its style to the text style traits.
class TestStyle : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  double height = 4.0;
  bool backwards = false;
  bool shx = false;
  bool shapeFile = false;
  bool upsideDown = false;
  mutable int opened = 0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    ++opened;
    if (KvGiTextStyleTraits* t = KvGiTextStyleTraits::query(traits).get()) {
      KvGiTextStyle style;
      style.assignTextHeight(height);
      style.assignMirroredX(backwards);
      style.assignShxFontFlag(shx);
      style.assignShapeFile(shapeFile);
      style.assignMirroredY(upsideDown);
      t->assignTextStyle(style);
    }
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A drawing context that opens the test linetypes by their ids.
class Records : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    auto found = byId.find(id);
    if (found == byId.end()) return {};
    return KvSmartPtr<KvGiDrawable>(found->second.get());
  }
  template <class T>
  KvGiObjectId add(const KvSmartPtr<T>& record) {
    const KvGiObjectId id = reinterpret_cast<KvGiObjectId>(record.get());
    byId[id] = KvSmartPtr<KvGiDrawable>(record.get());
    return id;
  }
  // Text measured as this box and end point, when set, instead of by the fonts.
  void textBox(const KvGiTextStyle& style, const KvChar* characters, int32_t length,
               uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
               KvGePoint3d* endPosition) override {
    if (!fixedBox) {
      KvGiDummyContext<KvGiContext>::textBox(style, characters, length, flags, minCorner,
                                             maxCorner, endPosition);
      return;
    }
    minCorner = boxMin;
    maxCorner = boxMax;
    if (endPosition) *endPosition = boxEnd;
  }
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> byId;
  bool fixedBox = false;
  KvGePoint3d boxMin, boxMax, boxEnd;
};

// The pipeline sink with circular arcs recorded too.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweep, int32_t arcType,
                   const KvGeVector3d*) override {
    Primitive p;
    p.kind = "arc";
    p.points = {center, center + startVector};
    p.radius = radius;
    p.normal = normal;
    p.arcType = arcType;
    sweeps.push_back(sweep);
    out.push_back(p);
  }
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool, const KvGiTextStyle* style,
                const KvGeVector3d*) override {
    Primitive p;
    p.kind = "text";
    p.points = {position};
    out.push_back(p);
    texts.push_back({u, v, KvString(characters, length), style ? style->textHeight() : -1.0,
                     style && style->isBackwards()});
    if (traits) textDrawFlags.push_back(traits->drawFlags);
  }
  struct Text {
    KvGeVector3d u, v;
    KvString text;
    double styleHeight;
    bool backwards;
  };
  void nurbsProc(const KvGeNurbCurve3d&) override {
    Primitive p;
    p.kind = "nurbs";
    out.push_back(p);
    fillTypes.push_back(traits ? traits->fillType : -1);
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* extrusion) override {
    kvgi_pipeline_test::Sink::ellipArcProc(arc, ends, arcType, extrusion);
    fillTypes.push_back(traits ? traits->fillType : -1);
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    kvgi_pipeline_test::Sink::polygonProc(count, points, normal, extrusion);
    if (traits) polygonTraits.push_back({traits->trueColor, traits->lineWeight});
  }
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style, const KvGeVector3d*) override {
    Primitive p;
    p.kind = "shape";
    p.points = {position};
    out.push_back(p);
    shapes.push_back({u, v, shapeNumber, style ? style->textHeight() : -1.0,
                      style && style->isUpsideDown()});
  }
  struct Shape {
    KvGeVector3d u, v;
    int32_t number;
    double styleHeight;
    bool upsideDown;
  };
  std::vector<Shape> shapes;
  std::vector<double> sweeps;
  std::vector<Text> texts;
  // The draw flags in force when each text arrived.
  std::vector<uint32_t> textDrawFlags;
  // The colour and lineweight in force when each polygon arrived.
  std::vector<std::pair<KvCmEntityColor, int32_t>> polygonTraits;
  // The fill type in force when each curve piece arrived.
  const KvGiSubEntityTraitsData* traits = nullptr;
  std::vector<int32_t> fillTypes;
};

KvSmartPtr<TestLinetype> record(std::vector<double> lengths, uint32_t flags = 0) {
  KvSmartPtr<TestLinetype> r = KvRxObjectImpl<TestLinetype>::createObject();
  r->lengths = std::move(lengths);
  r->flags = flags;
  return r;
}

class LinetyperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    context_.drawContext_ = &records_;
    made_ = KvGiLinetyper::staticClass()->newInstance();
    node_ = dynamic_cast<KvGiLinetyperImpl*>(made_.get());
    ASSERT_NE(node_, nullptr) << "the class makes the standard linetyper";
    node_->setDrawContext(&context_);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
    dashed_ = records_.add(record({0.5, -0.25}));
  }
  void TearDown() override {
    if (node_) node_->inputSide().detachSource(entry_);
  }

  void line(double x0, double x1) {
    const KvGePoint3d points[2] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x1, 0, 0)};
    entry_.destination().polylineProc(2, points, nullptr, nullptr, 7);
  }
  // Lengths of the polylines the sink got, in order.
  std::vector<double> pieceLengths() const {
    std::vector<double> out;
    for (const Primitive& p : sink_.out) {
      double l = 0.0;
      for (size_t i = 1; i < p.points.size(); ++i) l += p.points[i].distanceTo(p.points[i - 1]);
      out.push_back(l);
    }
    return out;
  }
  bool passesStraight() { return &entry_.destination() == &sink_; }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvStaticRxObject<Records> records_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiLinetyperImpl* node_ = nullptr;
  KvGiObjectId dashed_ = nullptr;
};

// The special linetypes, a record without a pattern and an id that opens nothing leave the
// primitives to pass straight to the destination; a dash pattern routes them through the node.
TEST_F(LinetyperTest, OnlyDashPatternsRouteThroughTheNode) {
  int missing = 0;
  constexpr uint32_t kContinuousAnswer =
      KvGiLinetypeTraits::kContinuous | KvGiLinetypeCutter::kTooShort;
  const struct {
    const char* name;
    KvGiObjectId id;
    uint32_t answer;
    bool dashes;
  } kCases[] = {
      {"dashed", dashed_, 0, true},
      {"by layer", records_.add(record({0.5, -0.25}, KvGiLinetypeTraits::kByLayer)),
       KvGiLinetypeTraits::kByLayer, false},
      {"by block", records_.add(record({0.5, -0.25}, KvGiLinetypeTraits::kByBlock)),
       KvGiLinetypeTraits::kByBlock, false},
      // Continuous linetypes are also too short to dash.
      {"continuous", records_.add(record({0.5, -0.25}, KvGiLinetypeTraits::kContinuous)),
       kContinuousAnswer, false},
      {"no elements", records_.add(record({})), kContinuousAnswer, false},
      {"no record", reinterpret_cast<KvGiObjectId>(&missing), kContinuousAnswer, false},
      {"dashed again", dashed_, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    EXPECT_EQ(node_->setLinetype(c.id, 1.0, 0.0, 0.0), c.answer);
    EXPECT_EQ(passesStraight(), !c.dashes);
    EXPECT_EQ(node_->activeGeometry() != nullptr, c.dashes);
    line(0, 10);
    if (!c.dashes) {
      ASSERT_EQ(sink_.out.size(), 1u);
      EXPECT_EQ(sink_.out[0].marker, 7) << "unchanged";
      continue;
    }
    // The applier's cut: 0.375, twelve dashes of 0.5 and a closing 0.375.
    const std::vector<double> lengths = pieceLengths();
    ASSERT_EQ(lengths.size(), 14u);
    EXPECT_NEAR(lengths.front(), 0.375, 1e-9);
    EXPECT_NEAR(lengths.back(), 0.375, 1e-9);
    EXPECT_NEAR(sink_.out.back().points.back().x, 10.0, 1e-9);
    for (size_t i = 1; i + 1 < lengths.size(); ++i) EXPECT_NEAR(lengths[i], 0.5, 1e-9);
  }
}

// Below the shortest pattern the line is continuous; a larger scale dashes it again. Disabling
// passes everything straight; enabling dashes again.
TEST_F(LinetyperTest, ShortPatternsAndDisablingDrawContinuous) {
  const struct {
    double scale, minimum;
    bool disabled;
    bool dashes;
    size_t pieces;
  } kCases[] = {
      {1.0, 1.0, false, false, 1},  // 0.75 < 1
      {2.0, 1.0, false, true, 7},   // 1.5: t = 6, a first and a closing dash
      {2.0, 1.0, true, false, 1},
      {2.0, 1.0, false, true, 7},
      {2.0, 0.0, false, true, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scale);
    sink_.out.clear();
    if (c.disabled)
      node_->disable();
    else
      node_->enable();
    EXPECT_EQ(node_->isEnabled(), !c.disabled);
    const uint32_t answer = node_->setLinetype(dashed_, c.scale, c.minimum, 0.0);
    EXPECT_EQ(answer & KvGiLinetypeCutter::kDisabled, 0u) << "not among the answer's bits";
    EXPECT_EQ(bool(answer & KvGiLinetypeCutter::kTooShort), c.minimum > 0.75 * c.scale);
    EXPECT_EQ(passesStraight(), !c.dashes);
    line(0, 10);
    EXPECT_EQ(sink_.out.size(), c.pieces);
  }
}

// Lines too short for the pattern: a visible dash draws them whole, gaps and dots give dots at
// both ends; a polyline with nothing reported gets a dot at every vertex.
TEST_F(LinetyperTest, ShortCurvesGetDotsOrStayWhole) {
  const KvGiObjectId dots = records_.add(record({0.0, -10.0}));
  const KvGiObjectId longDash = records_.add(record({20.0, -1.0}));
  node_->setLinetype(longDash, 1.0, 0.0, 0.0);
  line(0, 1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_NEAR(pieceLengths()[0], 1.0, 1e-12);

  sink_.out.clear();
  node_->setLinetype(dots, 1.0, 0.0, 0.0);
  line(0, 1);
  ASSERT_EQ(sink_.out.size(), 2u);
  EXPECT_EQ(sink_.out[0].points.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(sink_.out[1].points[0].isEqualTo(KvGePoint3d(1, 0, 0)));

  sink_.out.clear();
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0)};
  entry_.destination().polylineProc(4, corners, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(sink_.out[size_t(i)].points.size(), 1u);
    EXPECT_TRUE(sink_.out[size_t(i)].points[0].isEqualTo(corners[i])) << i;
  }
}

// A polyline is one curve: the pattern runs on round its corners, and a dash crossing a corner
// keeps the corner.
TEST_F(LinetyperTest, APolylineIsDashedAsOneCurve) {
  const KvGiObjectId wide = records_.add(record({1.5, -0.5}));
  node_->setLinetype(wide, 1.0, 0.0, 0.0);
  const KvGePoint3d corners[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0),
                                  KvGePoint3d(4, 4, 0)};
  entry_.destination().polylineProc(3, corners, nullptr, nullptr, -1);
  // L = 8, P = 2, t = 4, R = 0: a dash of 0.75, then 1.5 from 1.25, 3.25 (over the corner at 4)
  // and 5.25, and a closing 0.75.
  const std::vector<double> lengths = pieceLengths();
  ASSERT_EQ(lengths.size(), 5u);
  const double expected[5] = {0.75, 1.5, 1.5, 1.5, 0.75};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(lengths[i], expected[i], 1e-9) << i;
  const Primitive& overCorner = sink_.out[2];
  ASSERT_EQ(overCorner.points.size(), 3u);
  EXPECT_TRUE(overCorner.points[0].isEqualTo(KvGePoint3d(3.25, 0, 0)));
  EXPECT_TRUE(overCorner.points[1].isEqualTo(corners[1]));
  EXPECT_TRUE(overCorner.points[2].isEqualTo(KvGePoint3d(4, 0.75, 0)));
}

// Circles and arcs dashed as arcs when asked, else tessellated and fitted; a dash that is the
// whole circle is a circle.
TEST_F(LinetyperTest, CirclesAreDashedAsArcsWhenAsked) {
  const KvGePoint3d centre(1, 2, 0);
  const KvGeVector3d up(0, 0, 1);
  node_->assignFirstOption(1);
  EXPECT_EQ(node_->firstOption(), 1);
  node_->setLinetype(dashed_, 1.0, 0.0, 0.0);
  entry_.destination().circleProc(centre, 1.0, up, nullptr);
  // A closed loop is fitted: 8 repetitions round 2 pi, each dash 0.5 of 0.75.
  ASSERT_EQ(sink_.out.size(), 8u);
  for (size_t i = 0; i < sink_.out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink_.out[i].kind, "arc");
    EXPECT_NEAR(sink_.sweeps[i], 2.0 * kPi / 8.0 * (0.5 / 0.75), 1e-9);
    EXPECT_TRUE(sink_.out[i].points[0].isEqualTo(centre));
    EXPECT_NEAR(sink_.out[i].radius, 1.0, 1e-12);
  }
  // An open arc is not fitted: the applier centres the pattern on it.
  sink_.out.clear();
  sink_.sweeps.clear();
  entry_.destination().circArcProc(centre, 1.0, up, KvGeVector3d(1, 0, 0), kPi, 0, nullptr);
  ASSERT_FALSE(sink_.sweeps.empty());
  double swept = 0.0;
  for (double s : sink_.sweeps) swept += s;
  // t = 4 whole repetitions: a first and a closing dash of (R + 0.5) / 2 each and three dashes
  // between them.
  const double t = std::floor(kPi / 0.75);
  const double startOffset = (kPi - 0.75 * t + 0.5) / 2.0;
  EXPECT_EQ(sink_.sweeps.size(), 5u);
  EXPECT_NEAR(sink_.sweeps.front(), startOffset, 1e-9);
  EXPECT_NEAR(sink_.sweeps.back(), startOffset, 1e-9);
  EXPECT_NEAR(swept, 2.0 * startOffset + (t - 1.0) * 0.5, 1e-9);

  // Longer than the circle: one dash, the whole circle.
  sink_.out.clear();
  node_->setLinetype(records_.add(record({20.0, -1.0})), 1.0, 0.0, 0.0);
  entry_.destination().circleProc(centre, 1.0, up, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "circle");

  // Off: the circle comes tessellated and fitted, so its dashes fill it whole.
  sink_.out.clear();
  node_->assignFirstOption(0);
  node_->setLinetype(dashed_, 1.0, 0.0, 0.0);
  entry_.destination().circleProc(centre, 1.0, up, nullptr);
  ASSERT_FALSE(sink_.out.empty());
  for (const Primitive& p : sink_.out) EXPECT_EQ(p.kind, "polyline");
  double drawn = 0.0;
  for (double l : pieceLengths()) drawn += l;
  // Fitted on the tessellation (32 chords at deviation 0): two thirds of its length drawn, the
  // first dash from the circle's first point.
  EXPECT_NEAR(drawn * 1.5, 64.0 * std::sin(kPi / 32.0), 1e-9);
  EXPECT_TRUE(sink_.out.front().points.front().isEqualTo(KvGePoint3d(2, 2, 0)));
}

// Curve pieces cut exactly are drawn as lines, not fills: the fill is off while they arrive and
// comes back afterwards.
TEST_F(LinetyperTest, CurvesCutExactlyArriveWithTheFillOff) {
  const KvGePoint3d control[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  const double knots[4] = {0.0, 0.0, 1.0, 1.0};
  const KvGeNurbCurve3d nurbs(1, 4, knots, 2, control, nullptr);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               4.0, 2.0, 0.0, kPi);
  KvArray<double> deviations;
  for (int i = 0; i < 6; ++i) deviations.pushBack(1e-3);
  node_->setDeviationValues(deviations);
  sink_.traits = &context_.traits_.data;
  node_->assignSecondOption(1);
  node_->setLinetype(dashed_, 1.0, 0.0, 0.0);
  for (const char* kind : {"nurbs", "ellipArc"}) {
    SCOPED_TRACE(kind);
    sink_.out.clear();
    sink_.fillTypes.clear();
    context_.traits_.data.fillType = 1;
    if (kind[0] == 'n')
      entry_.destination().nurbsProc(nurbs);
    else
      entry_.destination().ellipArcProc(ellipse, nullptr, 0, nullptr);
    ASSERT_GT(sink_.fillTypes.size(), 1u) << "cut into pieces";
    for (size_t i = 0; i < sink_.fillTypes.size(); ++i) {
      EXPECT_EQ(sink_.out[i].kind, kind);
      EXPECT_EQ(sink_.fillTypes[i], 2) << i;
    }
    EXPECT_EQ(context_.traits_.data.fillType, 1);
  }
}

// The node's applier comes from its class: without the class no linetyper can be made.
TEST_F(LinetyperTest, ALinetyperNeedsTheApplierClass) {
  KvGiLinetypeApplier::unregisterClass();
  KvResult unregistered = eOk;
  try {
    KvStaticRxObject<KvGiLinetyperImpl> node;
  } catch (const KvError& e) {
    unregistered = e.resultCode();
  }
  KvGiLinetypeApplier::registerClass();
  kvgiInstallLinetypeClasses();
  EXPECT_EQ(int(unregistered), 255);
  KvStaticRxObject<KvGiLinetyperImpl> node;
  EXPECT_TRUE(node.isEnabled());
}

// Text passes the node unchanged even while it dashes.
TEST_F(LinetyperTest, TextPassesUnchanged) {
  node_->setLinetype(dashed_, 1.0, 0.0, 0.0);
  ASSERT_FALSE(passesStraight());
  const KvChar text[] = u"A";
  entry_.destination().textProc(KvGePoint3d(3, 4, 0), KvGeVector3d(1, 0, 0),
                                KvGeVector3d(0, 1, 0), text, 1, false, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "text");
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(3, 4, 0)));
}

// An unfilled polygon's outline is closed and dashed round.
TEST_F(LinetyperTest, PolygonOutlinesAreClosedAndDashed) {
  context_.traits_.data.fillType = 2;
  node_->setLinetype(records_.add(record({1.5, -0.5})), 1.0, 0.0, 0.0);
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                                 KvGePoint3d(0, 2, 0)};
  entry_.destination().polygonProc(4, square, nullptr, nullptr);
  // Perimeter 8: the closing edge back to the start is dashed too.
  double drawn = 0.0;
  for (const Primitive& p : sink_.out) EXPECT_EQ(p.kind, "polyline");
  for (double l : pieceLengths()) drawn += l;
  EXPECT_NEAR(drawn, 6.0, 1e-9);
  EXPECT_TRUE(sink_.out.back().points.back().isEqualTo(square[0]));
}

// A filled polygon passes whole; one whose fill is drawn apart is filled first in the secondary
// colour without lineweight, then its outline is dashed over the fill in its own colour.
TEST_F(LinetyperTest, FilledPolygonsPassOrAreFilledApartInTheSecondaryColour) {
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                                 KvGePoint3d(0, 2, 0)};
  KvCmEntityColor own;
  own.assignColorIndex(1);
  const KvCmEntityColor secondary = context_.traits_.getSecondaryTrueColor();
  ASSERT_FALSE(secondary == own);
  sink_.traits = &context_.traits_.data;
  node_->setLinetype(records_.add(record({1.5, -0.5})), 1.0, 0.0, 0.0);
  const struct {
    uint32_t drawFlags;
    bool apart;
  } kCases[] = {{0u, false}, {KvGiGeometrySimplifier::kDrawContourFill, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drawFlags);
    sink_.out.clear();
    sink_.polygonTraits.clear();
    context_.traits_.data.fillType = 1;
    context_.traits_.data.drawFlags = c.drawFlags;
    context_.traits_.data.trueColor = own;
    context_.traits_.data.lineWeight = 30;
    entry_.destination().polygonProc(4, square, nullptr, nullptr);
    ASSERT_FALSE(sink_.out.empty());
    EXPECT_EQ(sink_.out[0].kind, "polygon");
    ASSERT_EQ(sink_.polygonTraits.size(), 1u);
    EXPECT_EQ(sink_.polygonTraits[0].first == secondary, c.apart);
    EXPECT_EQ(sink_.polygonTraits[0].second, c.apart ? 0 : 30);
    if (!c.apart) {
      EXPECT_EQ(sink_.out.size(), 1u) << "the fill alone, unchanged";
      continue;
    }
    double drawn = 0.0;
    for (size_t i = 1; i < sink_.out.size(); ++i) {
      EXPECT_EQ(sink_.out[i].kind, "polyline");
      for (size_t k = 1; k < sink_.out[i].points.size(); ++k)
        drawn += sink_.out[i].points[k].distanceTo(sink_.out[i].points[k - 1]);
    }
    EXPECT_NEAR(drawn, 6.0, 1e-9) << "the closed outline dashed";
    EXPECT_TRUE(context_.traits_.data.trueColor == own);
    EXPECT_EQ(context_.traits_.data.lineWeight, 30);
  }
  context_.traits_.data.drawFlags = 0;
}

// With the cache on, a linetype's record is opened once however often it comes back; clearing
// the cache opens it again. Off, every change of linetype opens it.
TEST_F(LinetyperTest, TheCacheOpensEachRecordOnce) {
  const KvSmartPtr<TestLinetype> a = record({0.5, -0.25});
  const KvSmartPtr<TestLinetype> b = record({1.0, -1.0});
  a->scaleFactor = 2.0;
  const KvGiObjectId ida = records_.add(a), idb = records_.add(b);
  node_->enableCache();
  EXPECT_TRUE(node_->isCacheEnabled());
  for (int round = 0; round < 3; ++round) {
    node_->setLinetype(ida, 1.0, 0.0, 0.0);
    node_->setLinetype(idb, 1.0, 0.0, 0.0);
  }
  EXPECT_EQ(a->opened, 1);
  EXPECT_EQ(b->opened, 1);
  // The record's scale factor is kept with it: the pattern is drawn at scale 2.
  node_->setLinetype(ida, 1.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(node_->cutter().applier().linetypeScale(), 2.0);
  sink_.out.clear();
  line(0, 10);
  EXPECT_EQ(sink_.out.size(), 7u) << "1.5 a repetition: t = 6";

  node_->clearCache();
  node_->setLinetype(ida, 1.0, 0.0, 0.0);
  EXPECT_EQ(a->opened, 2);
  node_->disableCache();
  node_->setLinetype(idb, 1.0, 0.0, 0.0);
  node_->setLinetype(ida, 1.0, 0.0, 0.0);
  node_->setLinetype(ida, 1.0, 0.0, 0.0);
  EXPECT_EQ(a->opened, 3) << "the same linetype and scale again asks nothing";
  EXPECT_EQ(b->opened, 2);
}

// The symbol kind is left to the symbol linetyper: the standard one answers the flag and does not
// route.
TEST_F(LinetyperTest, SymbolLinetypesAreTheSymbolLinetypersOwn) {
  const KvGiObjectId symbol =
      records_.add(record({0.5, -0.25}, KvGiLinetyper::kNeedsSymbolLinetyper));
  EXPECT_EQ(node_->setLinetype(symbol, 1.0, 0.0, 0.0), KvGiLinetyper::kNeedsSymbolLinetyper);
  EXPECT_TRUE(passesStraight());
  line(0, 10);
  ASSERT_EQ(sink_.out.size(), 1u) << "the line passes whole";
}

// The redirector is made by its class now that both linetypers are, and dashes through the
// standard one.
TEST_F(LinetyperTest, TheRedirectorDashesThroughTheStandardLinetyper) {
  node_->inputSide().detachSource(entry_);
  kvgiInstallConveyorClasses();
  const KvSmartPtr<KvGiLinetypeRedir> redir =
      KvGiLinetypeRedir::cast(KvGiLinetypeRedir::staticClass()->newInstance().get());
  ASSERT_TRUE(redir);
  redir->setDrawContext(&context_);
  redir->outputSide().attachDestination(sink_);
  KvGiConveyorEntryPoint entry;
  redir->inputSide().attachSource(entry);
  redir->setLinetype(dashed_, 1.0, 0.0, 0.0);
  const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  entry.destination().polylineProc(2, points, nullptr, nullptr, -1);
  EXPECT_EQ(sink_.out.size(), 14u);
  redir->inputSide().detachSource(entry);
  node_->inputSide().attachSource(entry_);
}

// Text elements are drawn at the end of their element, offset along and across the line, in
// their style at the element's scale; upright text on a line drawn right to left is turned to
// read left to right; a style that cannot be opened leaves a point.
TEST_F(LinetyperTest, TextElementsAreDrawnInTheirStyle) {
  int none = 0;
  // Stands for each case's own style record.
  const KvGiObjectId kOwnStyle = nullptr;
  const struct {
    const char* name;
    KvGiObjectId style;
    uint16_t flags;
    double x0, x1;
    bool backwards;
    double alongX, upY;  // of the first text drawn
  } kCases[] = {
      {"plain", kOwnStyle, 0, 0, 10, false, 2.0, 2.0},
      {"right to left", kOwnStyle, 0, 10, 0, false, -2.0, -2.0},
      {"right to left, upright", kOwnStyle, KvGiLinetypeElement::kUpright, 10, 0, false, 2.0,
       2.0},
      {"backwards style", kOwnStyle, 0, 0, 10, true, -2.0, 2.0},
      {"no style", reinterpret_cast<KvGiObjectId>(&none), 0, 0, 10, false, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<TestStyle> style = KvRxObjectImpl<TestStyle>::createObject();
    style->backwards = c.backwards;
    const KvGiObjectId ownStyle = c.style == kOwnStyle ? records_.add(style) : c.style;
    const KvSmartPtr<TestLinetype> linetype = KvRxObjectImpl<TestLinetype>::createObject();
    KvGiLinetypeElement dash, text;
    dash.length = 0.5;
    text.length = -0.25;
    text.flags = KvGiLinetypeElement::kText | c.flags;
    text.text = KvString(u"GAS");
    text.shapeScale = 0.5;  // times the style's height 4: 2 units high
    text.shapeOffset = KvGeVector2d(0.1, 0.2);
    text.styleId = ownStyle;
    linetype->elements = {dash, text};
    node_->setLinetype(records_.add(linetype), 1.0, 0.0, 0.0);
    sink_.out.clear();
    sink_.texts.clear();
    line(c.x0, c.x1);
    size_t dashes = 0, points = 0;
    for (const Primitive& p : sink_.out) {
      if (p.kind == "polyline" && p.points.size() == 2) ++dashes;
      if (p.kind == "polyline" && p.points.size() == 1) ++points;
    }
    EXPECT_EQ(dashes, 14u);
    if (c.style != kOwnStyle) {
      EXPECT_TRUE(sink_.texts.empty());
      EXPECT_EQ(points, 13u) << "a point where each text would be";
      continue;
    }
    ASSERT_EQ(sink_.texts.size(), 13u) << "one per gap";
    EXPECT_EQ(style->opened, 1) << "opened once for all its elements";
    const Sink::Text& first = sink_.texts[0];
    EXPECT_EQ(first.text, KvString(u"GAS"));
    EXPECT_DOUBLE_EQ(first.styleHeight, 1.0) << "the size is in the vectors";
    EXPECT_FALSE(first.backwards);
    EXPECT_NEAR(first.u.x, c.alongX, 1e-12);
    EXPECT_NEAR(first.v.y, c.upY, 1e-12);
    // The first gap ends 0.625 from the line's start; the offset is along and across it.
    const double dir = c.x1 > c.x0 ? 1.0 : -1.0;
    const KvGePoint3d& at = sink_.out[1].points[0];
    if (!(c.flags & KvGiLinetypeElement::kUpright)) {
      EXPECT_NEAR(at.x, c.x0 + dir * (0.625 + 0.1), 1e-9);
      EXPECT_NEAR(at.y, dir * 0.2, 1e-9);
    } else {
      EXPECT_NEAR(at.y, -dir * 0.2, 1e-9) << "the offset across the line mirrored";
    }
  }
}

// A shape element is drawn along the curve at its anchor, scaled by its scale (times the style's
// height unless the style is a shape file), turned by its rotation or set along the world x axis.
// A style drawn upside down gives the same shape with its up vector negated.
TEST_F(LinetyperTest, ShapeElementsFollowTheCurveTheirRotationAndStyle) {
  const struct {
    const char* name;
    uint16_t flags;
    double rotation;
    bool shapeFile, upsideDown;
    KvGeVector3d along, up;
  } kCases[] = {
      // Up the line (0, 1): the up vector z x (0, 1) = (-1, 0); 0.5 times the height 4.
      {"along the curve", 0, 0.0, false, false, {0, 2, 0}, {-2, 0, 0}},
      {"absolute rotation", KvGiLinetypeElement::kAbsoluteRotation, 0.0, false, false, {2, 0, 0},
       {0, 2, 0}},
      {"a quarter turn", 0, kPi / 2, false, false, {-2, 0, 0}, {0, -2, 0}},
      {"shape file", 0, 0.0, true, false, {0, 0.5, 0}, {-0.5, 0, 0}},
      {"upside down", 0, 0.0, false, true, {0, 2, 0}, {2, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<TestStyle> style = KvRxObjectImpl<TestStyle>::createObject();
    style->shapeFile = c.shapeFile;
    style->upsideDown = c.upsideDown;
    const KvSmartPtr<TestLinetype> linetype = KvRxObjectImpl<TestLinetype>::createObject();
    KvGiLinetypeElement dash, shape;
    dash.length = 0.5;
    shape.length = -0.25;
    shape.flags = KvGiLinetypeElement::kShape | c.flags;
    shape.shapeNumber = 7;
    shape.shapeScale = 0.5;
    shape.shapeRotation = c.rotation;
    shape.shapeOffset = KvGeVector2d(0.1, 0.2);
    shape.styleId = records_.add(style);
    linetype->elements = {dash, shape};
    node_->setLinetype(records_.add(linetype), 1.0, 0.0, 0.0);
    sink_.out.clear();
    sink_.shapes.clear();
    const KvGePoint3d up[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 10, 0)};
    entry_.destination().polylineProc(2, up, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.shapes.size(), 13u) << "one per gap";
    const Sink::Shape& first = sink_.shapes[0];
    EXPECT_EQ(first.number, 7);
    EXPECT_DOUBLE_EQ(first.styleHeight, 1.0);
    EXPECT_FALSE(first.upsideDown) << "carried by the vectors";
    EXPECT_TRUE(first.u.equalsComponentwise(c.along, 1e-9)) << first.u.x << " " << first.u.y;
    EXPECT_TRUE(first.v.equalsComponentwise(c.up, 1e-9)) << first.v.x << " " << first.v.y;
    // The first gap ends 0.625 up the line; 0.1 further along it and 0.2 to its left.
    ASSERT_EQ(sink_.out[1].kind, "shape");
    EXPECT_TRUE(sink_.out[1].points[0].isEqualTo(KvGePoint3d(-0.2, 0.725, 0)));
  }
}

// A text element is drawn as text even where the draw flags ask for filled outlines (0x8000);
// the flags come back afterwards.
TEST_F(LinetyperTest, TextElementsAreDrawnWithoutTheOutlineFlag) {
  const KvSmartPtr<TestStyle> style = KvRxObjectImpl<TestStyle>::createObject();
  const KvSmartPtr<TestLinetype> linetype = KvRxObjectImpl<TestLinetype>::createObject();
  KvGiLinetypeElement dash, text;
  dash.length = 0.5;
  text.length = -0.25;
  text.flags = KvGiLinetypeElement::kText;
  text.text = KvString(u"A");
  text.shapeScale = 0.5;
  text.styleId = records_.add(style);
  linetype->elements = {dash, text};
  node_->setLinetype(records_.add(linetype), 1.0, 0.0, 0.0);
  sink_.traits = &context_.traits_.data;
  context_.traits_.data.drawFlags = 0x8001;
  line(0, 10);
  ASSERT_EQ(sink_.textDrawFlags.size(), 13u);
  for (uint32_t flags : sink_.textDrawFlags) EXPECT_EQ(flags, 0x0001u);
  EXPECT_EQ(context_.traits_.data.drawFlags, 0x8001u);
  context_.traits_.data.drawFlags = 0;
}

// Upright text is judged as the view shows it: seen from below, a line drawn left to right runs
// right to left and its text is turned. A rotated upright text turns about its own middle, which
// is half its width along it (an SHX font's box, other fonts' end point) and half its height up.
TEST_F(LinetyperTest, UprightTextFollowsTheViewAndTurnsAboutItsMiddle) {
  // Measured text: box (0,0)-(3,1), advancing to 2.5; the elements below scale it by 2.
  records_.fixedBox = true;
  records_.boxMin = KvGePoint3d(0, 0, 0);
  records_.boxMax = KvGePoint3d(3, 1, 0);
  records_.boxEnd = KvGePoint3d(2.5, 0, 0);
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> below = KvGsViewWrapperMinimalImpl::createNew();
  below->placeCamera(KvGePoint3d(0, 0, -1), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), 40.0,
                     30.0, 0);
  const struct {
    const char* name;
    bool fromBelow;
    double x0, x1, rotation;
    bool shx;
    KvGeVector3d along, up;
    KvGePoint3d at;
  } kCases[] = {
      // Turned: forward by the width 5, the offset across mirrored.
      {"from below, left to right", true, 0, 10, 0, false, {-2, 0, 0}, {0, -2, 0}, {5.725, -0.2, 0}},
      {"from below, right to left", true, 10, 0, 0, false, {-2, 0, 0}, {0, -2, 0}, {9.275, -0.2, 0}},
      // The text at (0.725, 0.2) with its middle at (3.225, 1.2), a quarter turn about it.
      {"a quarter turn", false, 0, 10, kPi / 2, false, {0, 2, 0}, {-2, 0, 0}, {4.225, -1.3, 0}},
      // The SHX box is 6 wide: middle (3.725, 1.2).
      {"a quarter turn, SHX", false, 0, 10, kPi / 2, true, {0, 2, 0}, {-2, 0, 0}, {4.725, -1.8, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<TestStyle> style = KvRxObjectImpl<TestStyle>::createObject();
    style->shx = c.shx;
    const KvSmartPtr<TestLinetype> linetype = KvRxObjectImpl<TestLinetype>::createObject();
    KvGiLinetypeElement dash, text;
    dash.length = 0.5;
    text.length = -0.25;
    text.flags = KvGiLinetypeElement::kText | KvGiLinetypeElement::kUpright;
    text.text = KvString(u"GAS");
    text.shapeScale = 0.5;
    text.shapeOffset = KvGeVector2d(0.1, 0.2);
    text.shapeRotation = c.rotation;
    text.styleId = records_.add(style);
    linetype->elements = {dash, text};
    context_.view = c.fromBelow ? below.get() : nullptr;
    node_->setLinetype(records_.add(linetype), 1.0, 0.0, 0.0);
    sink_.out.clear();
    sink_.texts.clear();
    line(c.x0, c.x1);
    context_.view = nullptr;
    ASSERT_FALSE(sink_.texts.empty());
    const Primitive* first = nullptr;
    for (const Primitive& p : sink_.out)
      if (p.kind == "text" && !first) first = &p;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(sink_.texts[0].u.equalsComponentwise(c.along, 1e-9))
        << sink_.texts[0].u.x << " " << sink_.texts[0].u.y;
    EXPECT_TRUE(sink_.texts[0].v.equalsComponentwise(c.up, 1e-9))
        << sink_.texts[0].v.x << " " << sink_.texts[0].v.y;
    EXPECT_NEAR(first->points[0].distanceTo(c.at), 0.0, 1e-9)
        << first->points[0].x << " " << first->points[0].y;
  }
}

}  // namespace
}  // namespace kvgilinetypertest

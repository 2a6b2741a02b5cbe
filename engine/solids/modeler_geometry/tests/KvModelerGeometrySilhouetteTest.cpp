// Exactly traced silhouettes: every kind of traced curve reaches the viewport geometry through
// its own primitive, under the body's transform and the host's lineweight; the drawing
// modeller's silhouette modes choose the renderer or the exact path, only solids and sheets are
// traced, the body is traced in its model space, and the kept NURBS curves change only when an
// exact pass succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvBrepBuilderShapes.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectsModule.h"
#include "KvDbSurfaceProfile.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSurface.h"
#include "KvGiContext.h"
#include "KvGiModule.h"
#include "KvMdBodyProcessor.h"
#include "KvMdTopology.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "ModelerGeometrySilhouetteContext.h"
#include "wrShellRecorder.h"

namespace kvmodelergeometrysilhouettetest {

namespace {

using ModelerGeometryUtilsVZ::SilhouetteContext;
using Settings = KvMdBodyProcessorSettings;
constexpr double kPi = std::numbers::pi;

// One primitive the traced silhouettes went out as, with the lineweight and transform in force.
struct Emitted {
  std::string what;
  std::vector<KvGePoint3d> points;
  double radius = 0.0;
  KvGeVector3d normal;
  int32_t arcType = -99;
  bool withNormal = false;
  intptr_t marker = 0;
  int32_t lineweight = 0;
  KvGeMatrix3d modelToWorld;
};

class TraceTraits : public wrtest::RecordingTraits {
 public:
  void assignLineWeight(int32_t value) override {
    lineweight = value;
    assigned.push_back(value);
  }
  int32_t getLineWeight() const override { return lineweight; }
  int32_t lineweight = 25;
  std::vector<int32_t> assigned;
};

class TraceGeometry : public wrtest::RecordingGeometry {
 public:
  explicit TraceGeometry(TraceTraits& traits) : RecordingGeometry(traits), traits_(traits) {}

  void pushTransformMatrix(const KvGeMatrix3d& m) override {
    RecordingGeometry::pushTransformMatrix(m);
    note("push");
  }
  void popTransform() override {
    RecordingGeometry::popTransform();
    note("pop");
  }
  void emitCircle(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal) override {
    Emitted& e = note("circle");
    e.points = {centre};
    e.radius = radius;
    e.normal = normal;
  }
  void emitArcThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                            int32_t type) override {
    Emitted& e = note("arc");
    e.points = {a, b, c};
    e.arcType = type;
  }
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends,
                         int32_t type) override {
    Emitted& e = note("ellipse");
    e.points = {arc.center()};
    e.radius = arc.majorRadius();
    e.withNormal = ends != nullptr;
    e.arcType = type;
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker) override {
    RecordingGeometry::emitPolyline(count, points, normal, marker);
    Emitted& e = note("polyline");
    e.points.assign(points, points + count);
    e.withNormal = normal != nullptr;
    e.marker = marker;
  }
  void emitNurbs(const KvGeNurbCurve3d& curve) override {
    Emitted& e = note("nurbs");
    KvGeParamInterval interval;
    curve.getInterval(interval);
    e.points = {curve.evalPoint(interval.lowerBound), curve.evalPoint(interval.upperBound)};
    nurbsDrawn.emplace_back(curve);
  }

  // Everything but the transform pushes and pops.
  std::vector<Emitted> drawn() const {
    std::vector<Emitted> out;
    for (const Emitted& e : log)
      if (e.what != "push" && e.what != "pop") out.push_back(e);
    return out;
  }

  std::vector<Emitted> log;
  std::vector<KvGeNurbCurve3d> nurbsDrawn;

 private:
  Emitted& note(const char* what) {
    Emitted e;
    e.what = what;
    e.lineweight = traits_.lineweight;
    e.modelToWorld = modelToWorldMatrix();
    log.push_back(e);
    return log.back();
  }
  TraceTraits& traits_;
};

class TraceDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  TraceDraw() : geometry(traitsRecord) {}
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traitsRecord; }
  KvGiGeometry& anyGeometry() const override { return geometry; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.01; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return context; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return true; }
  KvGiViewport& viewportInfo() const override { return viewport; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry; }

  mutable TraceTraits traitsRecord;
  mutable TraceGeometry geometry;
  mutable wrtest::FixedViewport viewport;
  KvGiContext* context = nullptr;
};

// A geometry that refuses segments and NURBS curves.
class RefusingGeometry : public TraceGeometry {
 public:
  using TraceGeometry::TraceGeometry;
  void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t) override {
    throw KvError(eInvalidInput);
  }
  void emitNurbs(const KvGeNurbCurve3d&) override { throw KvError(eInvalidInput); }
};
class RefusingDraw : public TraceDraw {
 public:
  RefusingDraw() : refusing(traitsRecord) {}
  KvGiGeometry& anyGeometry() const override { return refusing; }
  KvGiViewportGeometry& viewportGeometry() const override { return refusing; }
  mutable RefusingGeometry refusing;
};

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  return a.distanceTo(b) <= tol;
}

std::shared_ptr<KvGeCurve3d> held(KvGeCurve3d* curve) {
  return std::shared_ptr<KvGeCurve3d>(curve);
}

// What the repair steps were handed, and the steps the module's load installed, which each
// recording step runs after noting its call.
struct StepCall {
  int32_t code;
  KvGeTolerance tolerance;
  size_t faces;
};
std::vector<StepCall>& stepCalls() {
  static std::vector<StepCall> calls;
  return calls;
}
KvMdBodyProcessorStep& previousStep(int32_t code) {
  static KvMdBodyProcessorStep previous[2] = {nullptr, nullptr};
  return previous[code == Settings::fixImportedBody ? 0 : 1];
}
// The answer of step 5 while a test makes the repair fail (eInvalidIndex: raised); eOk otherwise.
KvResult& forcedAnswer() {
  static KvResult answer = eOk;
  return answer;
}
template <int32_t Code>
KvResult recordingStep(KvMdBodyProcessor& processor) {
  stepCalls().push_back({Code, processor.settings.tolerance,
                         processor.body ? size_t(processor.body->collectFaces().length()) : 0});
  if (Code == Settings::fixImportedBody && forcedAnswer() != eOk) {
    if (forcedAnswer() == eInvalidIndex) throw KvError(eInvalidIndex);
    return forcedAnswer();
  }
  const KvMdBodyProcessorStep real = previousStep(Code);
  EXPECT_NE(real, nullptr) << "the module's load installs no step " << Code;
  return real ? real(processor) : eNotImplementedYet;
}

const KvRxStaticModuleRecord kSilhouetteModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

// A drawing whose host the draws reach through their context, and the repair steps recorded.
class ExactSilhouettes : public testing::Test {
 protected:
  class DrawingContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
   public:
    KvDbDatabase* database() const override { return database_; }
    KvDbDatabase* database_ = nullptr;
  };

  void SetUp() override {
    kvrxSetStaticModuleTable(kSilhouetteModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    ASSERT_FALSE(database_.isNull());
    database_->databaseImpl()->hostServices_ = &host_;
    context_.database_ = database_.get();
    host_.setSilhouetteMode(1);
    stepCalls().clear();
    forcedAnswer() = eOk;
    previousStep(Settings::fixImportedBody) = kvmdSetBodyProcessorStep(
        Settings::fixImportedBody, &recordingStep<Settings::fixImportedBody>);
    previousStep(Settings::createSeamEdgesForNurbs) = kvmdSetBodyProcessorStep(
        Settings::createSeamEdgesForNurbs, &recordingStep<Settings::createSeamEdgesForNurbs>);
  }
  void TearDown() override {
    kvmdSetBodyProcessorStep(Settings::fixImportedBody, previousStep(Settings::fixImportedBody));
    kvmdSetBodyProcessorStep(Settings::createSeamEdgesForNurbs,
                             previousStep(Settings::createSeamEdgesForNurbs));
    forcedAnswer() = eOk;
    context_.database_ = nullptr;
    database_ = nullptr;
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvModelerGeometryPtr build(int32_t flag, const std::function<void(KvIBrepBuilder&)>& describe) {
    AcisBrepBuilderVZ* made = nullptr;
    EXPECT_EQ(creator_->createBrepBuilder(made, flag), eOk);
    std::unique_ptr<AcisBrepBuilderVZ> builder(made);
    if (!builder) return nullptr;
    describe(*builder);
    const KvRxObjectPtr result = builder->build();
    return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(result.get()));
  }
  KvModelerGeometryPtr shape(int32_t flag,
                             void (kvbrepshapes::AcisBuilderShapes::*describe)(KvIBrepBuilder&)) {
    kvbrepshapes::AcisBuilderShapes shapes;
    return build(flag, [&](KvIBrepBuilder& b) { (shapes.*describe)(b); });
  }
  // The built geometry as the drawing modeller, whose exact path the tests take; null for any
  // other modeller.
  static KvModelerGeometryImpl* drawing(const KvModelerGeometryPtr& geometry) {
    return dynamic_cast<KvModelerGeometryImpl*>(geometry.get());
  }
  void aim(TraceDraw& draw, const KvGeVector3d& direction) {
    draw.context = &context_;
    draw.viewport.direction = direction;
  }
  static size_t kept(const KvModelerGeometry& geometry) {
    KvArray<std::shared_ptr<KvGeCurve3d>> curves;
    EXPECT_EQ(geometry.copySilhouetteCurves(curves), eOk);
    return size_t(curves.length());
  }

  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
  KvSmartPtr<KvDbDatabase> database_;
  KvSmartPtr<KvModelerGeometryCreator> creator_;
  DrawingContext context_;
};

// The traced pieces, drawn without a body behind them.
class SilhouettePieces : public testing::Test {
 protected:
  KvTestHostAppServices host_;
  KvStaticRxObject<KvModelerGeometryImpl> modeller_;
};

}  // namespace

// Each kind of traced curve goes out through its own primitive; the NURBS curves are kept as
// copies, kinds the table does not name draw nothing, and the pieces are emptied afterwards.
TEST_F(SilhouettePieces, EachKindIsDrawnByItsOwnPrimitive) {
  const KvGePoint3d c(1, 2, 3);
  const KvGeVector3d z(0, 0, 1);
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGePoint3d controls[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0),
                                   KvGePoint3d(2, -1, 1), KvGePoint3d(3, 0, 2)};
  const KvGePoint3d vertices[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                   KvGePoint3d(1, 1, 1)};
  struct Case {
    const char* name;
    std::function<KvGeCurve3d*()> make;
    const char* what;  // null: nothing drawn
    std::vector<KvGePoint3d> points;
  } cases[] = {
      {"closed circle", [&] { return new KvGeCircArc3d(c, z, 2.0); }, "circle", {c}},
      {"quarter arc",
       [&] { return new KvGeCircArc3d(c, z, KvGeVector3d(1, 0, 0), 2.0, 0.0, kPi / 2); },
       "arc",
       {KvGePoint3d(3, 2, 3), KvGePoint3d(1 + std::sqrt(2.0), 2 + std::sqrt(2.0), 3),
        KvGePoint3d(1, 4, 3)}},
      {"elliptical arc",
       [&] {
         return new KvGeEllipArc3d(c, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0, 1.0, 0.0,
                                   kPi);
       },
       "ellipse",
       {c}},
      {"segment",
       [&] { return new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 5, 6)); },
       "polyline",
       {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 5, 6)}},
      {"polyline",
       [&] { return new KvGePolyline3d(3, vertices); },
       "polyline",
       {vertices[0], vertices[1], vertices[2]}},
      {"nurbs",
       [&] { return new KvGeNurbCurve3d(3, 8, knots, 4, controls, nullptr); },
       "nurbs",
       {controls[0], controls[3]}},
      {"unbounded line", [&] { return new KvGeLine3d(KvGePoint3d(0, 0, 0), z); }, nullptr, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TraceDraw draw;
    SilhouetteContext pass(modeller_, &host_);
    pass.draw = &draw;
    pass.pieces.pushBack(held(k.make()));
    pass.drawPieces();
    EXPECT_TRUE(pass.pieces.isEmpty());
    const std::vector<Emitted> drawn = draw.geometry.drawn();
    if (!k.what) {
      EXPECT_TRUE(drawn.empty());
      EXPECT_TRUE(pass.nurbs.isEmpty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    const Emitted& e = drawn[0];
    EXPECT_EQ(e.what, k.what);
    ASSERT_EQ(e.points.size(), k.points.size());
    for (size_t i = 0; i < k.points.size(); ++i)
      EXPECT_TRUE(near(e.points[i], k.points[i])) << i;
    if (e.what == "circle") {
      EXPECT_DOUBLE_EQ(e.radius, 2.0);
      EXPECT_NEAR(e.normal.cross(z).length(), 0.0, 1e-12);
    }
    if (e.what == "arc" || e.what == "ellipse") EXPECT_EQ(e.arcType, 0);
    if (e.what == "ellipse") {
      EXPECT_DOUBLE_EQ(e.radius, 3.0);
      EXPECT_FALSE(e.withNormal) << "no end points are passed";
    }
    if (e.what == "polyline") {
      EXPECT_FALSE(e.withNormal);
      EXPECT_EQ(e.marker, -1);
    }
    EXPECT_EQ(pass.nurbs.length(), e.what == "nurbs" ? 1 : 0);
    if (e.what == "nurbs") {
      ASSERT_EQ(draw.geometry.nurbsDrawn.size(), 1u);
      EXPECT_TRUE(pass.nurbs[0].isEqualTo(draw.geometry.nurbsDrawn[0]));
    }
  }
}

// A builder that hands out one curve object for two pieces: the first piece takes the curve, the
// second a copy, so that each keeps its own range; the builder deletes neither.
TEST_F(SilhouettePieces, ACurveServingTwoPiecesIsCopiedSoEachKeepsItsRange) {
  SilhouetteContext pass(modeller_, &host_);
  auto* line = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  auto* arc = new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeRange ranges[3] = {{0.1, 0.3}, {0.6, 0.9}, {0.0, kPi}};
  {
    KvGeSilhouetteBuilder builder;
    builder.addSilhouette(line, &ranges[0], nullptr, nullptr);
    builder.addSilhouette(line, &ranges[1], nullptr, nullptr);
    builder.addSilhouette(arc, &ranges[2], nullptr, nullptr);
    pass.takePieces(builder);
  }
  ASSERT_EQ(pass.pieces.length(), 3);
  EXPECT_EQ(pass.pieces[0].get(), line);
  EXPECT_NE(pass.pieces[1].get(), line);
  EXPECT_EQ(pass.pieces[2].get(), arc);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    KvGeParamInterval interval;
    pass.pieces[i]->getInterval(interval);
    EXPECT_TRUE(interval.boundedBelow && interval.boundedAbove);
    EXPECT_DOUBLE_EQ(interval.lowerBound, ranges[i].lowerBound);
    EXPECT_DOUBLE_EQ(interval.upperBound, ranges[i].upperBound);
  }
  TraceDraw draw;
  pass.draw = &draw;
  pass.drawPieces();
  const std::vector<Emitted> drawn = draw.geometry.drawn();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_TRUE(near(drawn[0].points[0], KvGePoint3d(1, 0, 0)));
  EXPECT_TRUE(near(drawn[0].points[1], KvGePoint3d(3, 0, 0)));
  EXPECT_TRUE(near(drawn[1].points[0], KvGePoint3d(6, 0, 0)));
  EXPECT_TRUE(near(drawn[1].points[1], KvGePoint3d(9, 0, 0)));
  EXPECT_EQ(drawn[2].what, "arc");
}

// The host's silhouette lineweight is used from -3 up, for the drawing only; -4 and below leave
// the entity's lineweight alone.
TEST_F(SilhouettePieces, TheHostsLineweightIsUsedFromMinusThreeAndRestored) {
  struct Case {
    int16_t host;
    int32_t drawnWith;
    std::vector<int32_t> assigned;
  } cases[] = {{-4, 25, {}},       {-5, 25, {}},    {-3, -3, {-3, 25}},
               {-1, -1, {-1, 25}}, {0, 0, {0, 25}}, {50, 50, {50, 25}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host);
    host_.setSilhouetteLineweight(k.host);
    TraceDraw draw;
    SilhouetteContext pass(modeller_, &host_);
    pass.draw = &draw;
    pass.pieces.pushBack(held(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))));
    pass.pieces.pushBack(held(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1)));
    pass.drawPieces();
    const std::vector<Emitted> drawn = draw.geometry.drawn();
    ASSERT_EQ(drawn.size(), 2u);
    for (const Emitted& e : drawn)
      EXPECT_EQ(e.lineweight, k.drawnWith) << e.what;
    EXPECT_EQ(draw.traitsRecord.assigned, k.assigned);
    EXPECT_EQ(draw.traitsRecord.lineweight, 25);
  }
}

// A body with a placement of its own is drawn under it: pushed before the first piece, popped
// after the last; an identity placement pushes nothing.
TEST_F(SilhouettePieces, TheBodysTransformIsPushedForTheDrawingAndPopped) {
  const KvGeMatrix3d placed = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)) *
                              KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1));
  for (const bool withPlacement : {false, true}) {
    SCOPED_TRACE(withPlacement);
    TraceDraw draw;
    SilhouetteContext pass(modeller_, &host_);
    pass.draw = &draw;
    if (withPlacement) pass.transform = placed;
    pass.pieces.pushBack(held(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))));
    pass.pieces.pushBack(held(new KvGeLineSeg3d(KvGePoint3d(0, 1, 0), KvGePoint3d(1, 1, 0))));
    pass.drawPieces();
    std::vector<std::string> order;
    for (const Emitted& e : draw.geometry.log)
      order.push_back(e.what);
    const std::vector<std::string> expected =
        withPlacement ? std::vector<std::string>{"push", "polyline", "polyline", "pop"}
                      : std::vector<std::string>{"polyline", "polyline"};
    EXPECT_EQ(order, expected);
    for (const Emitted& e : draw.geometry.drawn())
      EXPECT_TRUE(e.modelToWorld.isEqualTo(withPlacement ? placed : KvGeMatrix3d()));
    EXPECT_TRUE(draw.geometry.stack.empty());
  }
}

// A primitive the geometry refuses ends the drawing: the error passes on, and the lineweight,
// the transform stack and the pieces are as before the drawing.
TEST_F(SilhouettePieces, ADrawingThatRaisesRestoresTheTraitsAndTheTransform) {
  host_.setSilhouetteLineweight(-1);
  RefusingDraw draw;
  SilhouetteContext pass(modeller_, &host_);
  pass.draw = &draw;
  pass.transform = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  pass.pieces.pushBack(held(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1)));
  pass.pieces.pushBack(held(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))));
  EXPECT_THROW(pass.drawPieces(), KvError);
  EXPECT_EQ(draw.traitsRecord.lineweight, 25);
  EXPECT_EQ(draw.traitsRecord.assigned, (std::vector<int32_t>{-1, 25}));
  EXPECT_TRUE(draw.refusing.stack.empty());
  EXPECT_EQ(draw.refusing.drawn().size(), 1u) << "the circle before the refused segment";
  EXPECT_TRUE(pass.pieces.isEmpty());
}

// Mode 0, a fresh host's, takes the renderer's outline, as does a draw that reaches no drawing
// (no host to ask); neither runs the repair nor changes what copySilhouetteCurves appends, and
// the array handed to it keeps what it held.
TEST_F(ExactSilhouettes, ModeZeroTakesTheRendererPathAndKeepsNothing) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  KvTestHostAppServices fresh;
  EXPECT_EQ(fresh.silhouetteMode(), 0);
  database_->databaseImpl()->hostServices_ = &fresh;
  for (const bool withDrawing : {true, false}) {
    SCOPED_TRACE(withDrawing);
    TraceDraw draw;
    aim(draw, KvGeVector3d(-1, 0, 0));
    if (!withDrawing) draw.context = nullptr;
    EXPECT_TRUE(modeller.drawSilhouettes(&draw));
    double outline = 0.0;
    for (const auto& line : draw.geometry.lines)
      if (std::fabs(std::fabs(line.from.y) - 2.0) < 0.1 &&
          std::fabs(std::fabs(line.to.y) - 2.0) < 0.1)
        outline += std::fabs(line.to.z - line.from.z);
    EXPECT_NEAR(outline, 10.0, 1e-6);
    EXPECT_TRUE(modeller.isRendererCacheEnabled());
    KvArray<std::shared_ptr<KvGeCurve3d>> curves;
    curves.pushBack(held(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))));
    EXPECT_EQ(modeller.copySilhouetteCurves(curves), eOk);
    EXPECT_EQ(curves.length(), 1);
  }
  EXPECT_TRUE(stepCalls().empty());
  database_->databaseImpl()->hostServices_ = &host_;
}

// Modes other than 0 and 1 draw nothing; mode 1 traces solids and sheets only: a region and a
// body of no faces give false before anything is converted.
TEST_F(ExactSilhouettes, OnlySolidsAndSheetsAreTracedAndOnlyInModeOne) {
  const KvModelerGeometryPtr region = shape(0, &kvbrepshapes::AcisBuilderShapes::regionWithHole);
  const KvModelerGeometryPtr sheet = shape(0, &kvbrepshapes::AcisBuilderShapes::hemisphere);
  const KvModelerGeometryPtr solid = shape(1, &kvbrepshapes::AcisBuilderShapes::cappedCylinder);
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 3), KvGePoint3d(1, 2, 3), KvGePoint3d(4, 0, 5)}) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(at);
    polyline->appendVertex(vertex.get());
  }
  KvStaticRxObject<KvModelerGeometryImpl> wire;
  ASSERT_EQ(kvdbSatFromPolyline3d(*polyline, wire), eOk);
  ASSERT_TRUE(drawing(region) && drawing(sheet) && drawing(solid));
  struct Case {
    const char* name;
    KvModelerGeometry& geometry;
    int32_t kind;
    int16_t mode;
    bool drawn;
  } cases[] = {
      {"region", *region, 3, 1, false},       {"wire", wire, 1, 1, false},
      {"sheet", *sheet, 4, 1, true},          {"solid", *solid, 2, 1, true},
      {"solid, mode 2", *solid, 2, 2, false}, {"solid, mode -1", *solid, 2, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(k.geometry.getBodyKind(), k.kind);
    host_.setSilhouetteMode(k.mode);
    stepCalls().clear();
    TraceDraw draw;
    aim(draw, KvGeVector3d(-1, 0, 0));
    EXPECT_EQ(k.geometry.drawSilhouettes(&draw), k.drawn);
    EXPECT_EQ(draw.geometry.drawn().empty(), !k.drawn);
    EXPECT_EQ(stepCalls().empty(), !k.drawn);
  }
}

// A cylinder seen from the side: exactly its two rulings at y = +-2 over its height, no NURBS
// curve kept; the repair ran steps 5 and 20, in that order, at the tracing tolerance on the
// converted body.
TEST_F(ExactSilhouettes, ASideOnCylinderDrawsTwoLines) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  TraceDraw draw;
  aim(draw, KvGeVector3d(-1, 0, 0));
  ASSERT_TRUE(modeller.drawSilhouettes(&draw));
  const std::vector<Emitted> drawn = draw.geometry.drawn();
  ASSERT_EQ(drawn.size(), 2u);
  std::vector<double> sides;
  for (const Emitted& e : drawn) {
    ASSERT_EQ(e.what, "polyline");
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_NEAR(e.points[0].x, 0.0, 1e-9);
    EXPECT_NEAR(e.points[0].y, e.points[1].y, 1e-9);
    EXPECT_NEAR(std::fabs(e.points[0].y), 2.0, 1e-9);
    EXPECT_NEAR(std::fabs(e.points[1].z - e.points[0].z), 5.0, 1e-9);
    EXPECT_EQ(e.lineweight, 25) << "the host's -4 leaves the lineweight";
    sides.push_back(e.points[0].y);
  }
  EXPECT_NEAR(sides[0] + sides[1], 0.0, 1e-9) << "one on each side";
  EXPECT_EQ(kept(modeller), 0u);

  ASSERT_EQ(stepCalls().size(), 2u);
  EXPECT_EQ(stepCalls()[0].code, Settings::fixImportedBody);
  EXPECT_EQ(stepCalls()[1].code, Settings::createSeamEdgesForNurbs);
  for (const StepCall& call : stepCalls()) {
    EXPECT_EQ(call.tolerance.equalPoint, 1e-6);
    EXPECT_EQ(call.tolerance.equalVector, 1e-6);
    EXPECT_EQ(call.faces, 3u) << "side and two caps";
  }
}

// The angle an arc through three points turns through (each arc here at most a half turn).
double arcAngle(const Emitted& arc, const KvGePoint3d& centre) {
  const KvGeVector3d a = arc.points[0] - centre, b = arc.points[2] - centre;
  return std::acos(std::clamp(a.dotProduct(b) / (a.length() * b.length()), -1.0, 1.0));
}

// A torus seen obliquely has traced NURBS outlines, which the pass keeps as copies of what it
// drew; seen from the side, its outlines are the circles of its tube and of its top and bottom
// rims, drawn as circles and arcs, and the kept list becomes empty.
TEST_F(ExactSilhouettes, ArcsAndCirclesReplaceTheKeptNurbs) {
  KvStaticRxObject<KvModelerGeometryImpl> torus;
  torus.makeTorus(3, 1);

  TraceDraw oblique;
  aim(oblique, KvGeVector3d(1, 0, -1));
  ASSERT_TRUE(torus.drawSilhouettes(&oblique));
  const std::vector<KvGeNurbCurve3d>& drawnNurbs = oblique.geometry.nurbsDrawn;
  ASSERT_FALSE(drawnNurbs.empty());
  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  ASSERT_EQ(torus.copySilhouetteCurves(curves), eOk);
  ASSERT_EQ(size_t(curves.length()), drawnNurbs.size());
  for (size_t i = 0; i < drawnNurbs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(curves[int32_t(i)]->kind(), kNurbCurve3d);
    EXPECT_TRUE(static_cast<const KvGeNurbCurve3d&>(*curves[int32_t(i)]).isEqualTo(drawnNurbs[i]));
  }

  TraceDraw side;
  aim(side, KvGeVector3d(-1, 0, 0));
  ASSERT_TRUE(torus.drawSilhouettes(&side));
  // The tube's circles about (0, +-3, 0) across the view, the rims about (0, 0, +-1) around the
  // axis.
  struct Circle {
    KvGePoint3d centre;
    double radius;
    KvGeVector3d normal;
    double turned = 0.0;
  } circles[] = {{KvGePoint3d(0, 3, 0), 1.0, KvGeVector3d(1, 0, 0)},
                 {KvGePoint3d(0, -3, 0), 1.0, KvGeVector3d(1, 0, 0)},
                 {KvGePoint3d(0, 0, 1), 3.0, KvGeVector3d(0, 0, 1)},
                 {KvGePoint3d(0, 0, -1), 3.0, KvGeVector3d(0, 0, 1)}};
  const std::vector<Emitted> drawn = side.geometry.drawn();
  ASSERT_FALSE(drawn.empty());
  for (const Emitted& e : drawn) {
    SCOPED_TRACE(e.what);
    ASSERT_TRUE(e.what == "arc" || e.what == "circle");
    Circle* on = nullptr;
    for (Circle& c : circles) {
      bool all = true;
      for (const KvGePoint3d& p : e.points) {
        const KvGeVector3d r = p - c.centre;
        const double off = std::fabs(r.dotProduct(c.normal));
        all = all && off < 1e-6 &&
              (e.what == "circle" ? r.length() < 1e-6 : std::fabs(r.length() - c.radius) < 1e-6);
      }
      if (all) on = &c;
    }
    ASSERT_NE(on, nullptr) << "on none of the four outline circles";
    if (e.what == "circle") {
      EXPECT_NEAR(e.radius, on->radius, 1e-9);
      on->turned += 2 * kPi;
    } else {
      on->turned += arcAngle(e, on->centre);
    }
  }
  // Each tube circle is seen whole; only the outer half of each rim stands against the view.
  EXPECT_NEAR(circles[0].turned, 2 * kPi, 1e-6);
  EXPECT_NEAR(circles[1].turned, 2 * kPi, 1e-6);
  EXPECT_EQ(kept(torus), 0u);
}

// The upper half of a sphere seen from the side: its outline is the half of the great circle
// across the view above the equator, cut at the face's seam into two arcs of one curve.
TEST_F(ExactSilhouettes, AHemisphereDrawsTheUpperHalfOfItsOutline) {
  const KvModelerGeometryPtr hemisphere = shape(1, &kvbrepshapes::AcisBuilderShapes::hemisphere);
  ASSERT_TRUE(drawing(hemisphere));
  TraceDraw draw;
  aim(draw, KvGeVector3d(-1, 0, 0));
  ASSERT_TRUE(hemisphere->drawSilhouettes(&draw));
  const KvGePoint3d centre(1, 2, 3);
  double turned = 0.0;
  const std::vector<Emitted> drawn = draw.geometry.drawn();
  ASSERT_FALSE(drawn.empty());
  for (const Emitted& e : drawn) {
    ASSERT_EQ(e.what, "arc");
    EXPECT_EQ(e.arcType, 0);
    for (const KvGePoint3d& p : e.points) {
      EXPECT_NEAR(p.x, 1.0, 1e-9);
      EXPECT_NEAR(p.distanceTo(centre), 1.5, 1e-9);
      EXPECT_GE(p.z, 3.0 - 1e-9);
    }
    turned += arcAngle(e, centre);
  }
  EXPECT_NEAR(turned, kPi, 1e-9);
  EXPECT_EQ(kept(*hemisphere), 0u);
}

// A cylinder placed by its body's own transform, its axis turned onto x and moved along it, seen
// from above: the view direction taken into model space finds its rulings (in model space the
// view runs along the axis and would find none); they are drawn under the pushed placement,
// which lands them at y = +-2 over x from 7.5 to 12.5. With the host's lineweight -1 they go out
// by layer and the lineweight comes back afterwards.
TEST_F(ExactSilhouettes, ABodyWithItsOwnTransformIsTracedInModelSpace) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  const KvGeMatrix3d placement = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)) *
                                 KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 1, 0));
  ASSERT_TRUE(modeller.transform(placement));
  host_.setSilhouetteLineweight(-1);
  TraceDraw draw;
  aim(draw, KvGeVector3d(0, 0, -1));
  ASSERT_TRUE(modeller.drawSilhouettes(&draw));
  ASSERT_FALSE(draw.geometry.log.empty());
  EXPECT_EQ(draw.geometry.log.front().what, "push");
  EXPECT_EQ(draw.geometry.log.back().what, "pop");
  EXPECT_TRUE(draw.geometry.stack.empty());
  const std::vector<Emitted> drawn = draw.geometry.drawn();
  ASSERT_EQ(drawn.size(), 2u);
  double sides = 0.0;
  for (const Emitted& e : drawn) {
    ASSERT_EQ(e.what, "polyline");
    EXPECT_TRUE(e.modelToWorld.isEqualTo(placement, 1e-9));
    EXPECT_EQ(e.lineweight, -1);
    ASSERT_EQ(e.points.size(), 2u);
    const KvGePoint3d a = placement * e.points[0], b = placement * e.points[1];
    EXPECT_NEAR(std::fabs(a.y), 2.0, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, 0.0, 1e-9);
    EXPECT_NEAR(b.z, 0.0, 1e-9);
    EXPECT_NEAR(std::min(a.x, b.x), 7.5, 1e-9);
    EXPECT_NEAR(std::max(a.x, b.x), 12.5, 1e-9);
    sides += a.y;
  }
  EXPECT_NEAR(sides, 0.0, 1e-9);
  EXPECT_EQ(draw.traitsRecord.lineweight, 25);
  EXPECT_EQ(draw.traitsRecord.assigned, (std::vector<int32_t>{-1, 25}));
}

// A draw already under a transform of its own (a block reference turning the same cylinder onto
// x): the view direction is taken into the body's model space through it, so the viewer sees the
// rulings, drawn under the block's transform alone.
TEST_F(ExactSilhouettes, ADrawUnderATransformOfItsOwnTracesWhatTheViewerSees) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  const KvGeMatrix3d block = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)) *
                             KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 1, 0));
  TraceDraw draw;
  aim(draw, KvGeVector3d(0, 0, -1));
  draw.geometry.pushTransformMatrix(block);
  ASSERT_TRUE(modeller.drawSilhouettes(&draw));
  EXPECT_EQ(draw.geometry.pushes, 1) << "the body has no placement to push";
  const std::vector<Emitted> drawn = draw.geometry.drawn();
  ASSERT_EQ(drawn.size(), 2u);
  for (const Emitted& e : drawn) {
    ASSERT_EQ(e.what, "polyline");
    EXPECT_TRUE(e.modelToWorld.isEqualTo(block, 1e-9));
    const KvGePoint3d a = block * e.points[0], b = block * e.points[1];
    EXPECT_NEAR(std::fabs(a.y), 2.0, 1e-9);
    EXPECT_NEAR(a.z, 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(b.x - a.x), 5.0, 1e-9);
  }
}

// A failed pass leaves the lineweight, the transform stack and the kept curves of the last
// successful pass: a drawing that raises, and, drawing nothing at all, a repair that fails or
// raises and a view direction that is zero or not finite (every face would refuse it, and an
// empty outline would pass for a traced one).
TEST_F(ExactSilhouettes, AFailedPassDrawsNothingAndKeepsTheCurves) {
  KvStaticRxObject<KvModelerGeometryImpl> torus;
  torus.makeTorus(3, 1);
  TraceDraw first;
  aim(first, KvGeVector3d(1, 0, -1));
  ASSERT_TRUE(torus.drawSilhouettes(&first));
  const size_t before = kept(torus);
  ASSERT_GT(before, 0u);
  host_.setSilhouetteLineweight(-1);
  const double nan = std::nan("");
  struct Case {
    const char* name;
    KvResult repair;
    KvGeVector3d direction;
    bool repairRuns;
  } cases[] = {
      {"repair fails", eGeneralModelingFailure, KvGeVector3d(-1, 0, 0), true},
      {"repair raises", eInvalidIndex, KvGeVector3d(-1, 0, 0), true},
      {"zero direction", eOk, KvGeVector3d(0, 0, 0), false},
      {"direction not finite", eOk, KvGeVector3d(nan, 0, -1), false},
  };
  {
    SCOPED_TRACE("drawing raises");
    RefusingDraw refused;
    aim(refused, KvGeVector3d(1, 0, -1));
    EXPECT_FALSE(torus.drawSilhouettes(&refused));
    EXPECT_TRUE(refused.refusing.stack.empty());
    EXPECT_EQ(refused.traitsRecord.lineweight, 25);
    EXPECT_EQ(kept(torus), before);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forcedAnswer() = k.repair;
    stepCalls().clear();
    TraceDraw draw;
    aim(draw, k.direction);
    EXPECT_FALSE(torus.drawSilhouettes(&draw));
    EXPECT_TRUE(draw.geometry.log.empty());
    EXPECT_TRUE(draw.traitsRecord.assigned.empty());
    EXPECT_EQ(kept(torus), before);
    EXPECT_EQ(stepCalls().empty(), !k.repairRuns);
  }
}

// The kept curves are handed out as new copies appended to what the array holds, as often as
// asked: changing one copy changes neither the kept curve nor a later copy. A renderer pass in
// between leaves them.
TEST_F(ExactSilhouettes, KeptCurvesAreAppendedAsIndependentCopies) {
  KvStaticRxObject<KvModelerGeometryImpl> torus;
  torus.makeTorus(3, 1);
  TraceDraw draw;
  aim(draw, KvGeVector3d(0.3, 0.2, -1));
  ASSERT_TRUE(torus.drawSilhouettes(&draw));
  const std::vector<KvGeNurbCurve3d>& drawn = draw.geometry.nurbsDrawn;
  ASSERT_FALSE(drawn.empty());

  host_.setSilhouetteMode(0);
  TraceDraw rendered;
  aim(rendered, KvGeVector3d(0.3, 0.2, -1));
  EXPECT_TRUE(torus.drawSilhouettes(&rendered));

  KvArray<std::shared_ptr<KvGeCurve3d>> first;
  const auto marker = held(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  first.pushBack(marker);
  ASSERT_EQ(torus.copySilhouetteCurves(first), eOk);
  ASSERT_EQ(size_t(first.length()), drawn.size() + 1);
  EXPECT_EQ(first[0].get(), marker.get());
  for (int32_t i = 1; i < first.length(); ++i)
    first[i]->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 100)));
  KvArray<std::shared_ptr<KvGeCurve3d>> second;
  ASSERT_EQ(torus.copySilhouetteCurves(second), eOk);
  ASSERT_EQ(size_t(second.length()), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(second[int32_t(i)].get(), first[int32_t(i) + 1].get());
    EXPECT_TRUE(static_cast<const KvGeNurbCurve3d&>(*second[int32_t(i)]).isEqualTo(drawn[i]));
  }
}

}  // namespace kvmodelergeometrysilhouettetest

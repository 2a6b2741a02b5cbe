#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "KvGiClasses.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiPointCloud.h"
#include "KvGiSelectionStyle.h"
#include "KvGiQuietSubEntityTraits.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgidrawinginterfacestest {

namespace {

class CountingDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

  mutable int traitsCalls = 0, worldCalls = 0, viewportCalls = 0;
  bool worldAnswer = false;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override {
    ++traitsCalls;
    return 0x40000;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override {
    ++worldCalls;
    return worldAnswer;
  }
  void onDrawViewport(KvGiViewportDraw*) const override { ++viewportCalls; }
};

class KvGiDrawingInterfacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
    kvgiRegisterClasses();
  }
  void TearDown() override {
    kvgiUnregisterClasses();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
};

TEST_F(KvGiDrawingInterfacesTest, PublicDrawOperationsRunTheDrawablesOwnOnce) {
  KvStaticRxObject<CountingDrawable> d;
  d.worldAnswer = true;
  EXPECT_EQ(d.applyTraits(nullptr), 0x40000u);
  EXPECT_TRUE(d.drawWorld(nullptr));
  d.worldAnswer = false;
  EXPECT_FALSE(d.drawWorld(nullptr));
  d.drawViewport(nullptr);
  EXPECT_EQ(d.traitsCalls, 1);
  EXPECT_EQ(d.worldCalls, 2);
  EXPECT_EQ(d.viewportCalls, 1);
  EXPECT_EQ(d.viewportDrawFlags(nullptr), 0u);
  EXPECT_EQ(d.supportFlags(), 35u);
  EXPECT_EQ(d.supportFlags(uintptr_t(&d)), 35u);
  EXPECT_EQ(d.drawableKind(), KvGiDrawable::kGeometry);
  EXPECT_EQ(d.dynamicClass(), KvGiDrawable::staticClass());
  EXPECT_EQ(d.drawableClassFlags(), 0u);
}

// A drawable class of its own whose class object carries custom flags.
class FlaggedDrawable : public CountingDrawable {
  KV_RX_DECLARE_MEMBERS(FlaggedDrawable)
};
KvRxClass* gFlaggedClass = nullptr;
KvRxClass* FlaggedDrawable::staticClass() { return gFlaggedClass; }
void FlaggedDrawable::registerClass() {
  KvRxClassDescription d;
  d.name = u"FlaggedDrawable";
  d.parent = KvGiDrawable::staticClass();
  d.customFlags = 0x7A;
  kvrxRegisterClassInto(gFlaggedClass, d);
}
void FlaggedDrawable::unregisterClass() { kvrxUnregisterClassFrom(gFlaggedClass); }
KvRxClass* FlaggedDrawable::dynamicClass() const { return gFlaggedClass; }
KvRxObject* FlaggedDrawable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFlaggedClass)) return own;
  return KvGiDrawable::extensionFor(requested);
}

TEST_F(KvGiDrawingInterfacesTest, ClassFlagsAreTheLowFourCustomBitsOfTheClass) {
  FlaggedDrawable::registerClass();
  KvStaticRxObject<FlaggedDrawable> d;
  EXPECT_EQ(d.drawableClassFlags(), 0xAu);
  FlaggedDrawable::unregisterClass();
}

TEST_F(KvGiDrawingInterfacesTest, DrawableAnswersForItsClassWithANewReference) {
  KvSmartPtr<CountingDrawable> d = KvRxObjectImpl<CountingDrawable>::createObject();
  ASSERT_EQ(d->referenceCount(), 1);
  KvRxObject* self = d->extensionFor(KvGiDrawable::staticClass());
  EXPECT_EQ(self, d.get());
  EXPECT_EQ(d->referenceCount(), 2);
  self->release();
  KvSmartPtr<KvGiDrawable> cast = KvGiDrawable::cast(d.get());
  EXPECT_EQ(cast.get(), d.get());
  EXPECT_EQ(d->extensionFor(KvGiGeometry::staticClass()), nullptr);
  EXPECT_EQ(d->referenceCount(), 2);
}

TEST(KvGiSubEntityTraitsData, FreshRecordHoldsTheDefaults) {
  KvGiSubEntityTraitsData t;
  EXPECT_EQ(t.layerStateFlags, 0);
  EXPECT_EQ(t.selectionWord, 0);
  EXPECT_EQ(t.trueColor.color(), 0xC3000007u);
  EXPECT_EQ(t.trueColor.indexValue(), 7);
  EXPECT_EQ(t.secondaryTrueColor.color(), 0xC3000007u);
  EXPECT_EQ(t.fillType, 2);
  EXPECT_EQ(t.lineWeight, 0);
  EXPECT_EQ(t.lineTypeScale, 1.0);
  EXPECT_EQ(t.thickness, 0.0);
  EXPECT_EQ(t.plotStyleNameType, 2);
  EXPECT_EQ(t.transparency.serializeOut(), 0x020000FFu);
  EXPECT_EQ(t.drawFlags | t.lockFlags | t.shadowFlags, 0u);
  EXPECT_EQ(t.layer, nullptr);
  EXPECT_EQ(t.mapper, nullptr);
  EXPECT_EQ(t.lineStyleModifiers, nullptr);
  EXPECT_EQ(t.fill, nullptr);
  EXPECT_FALSE(t.auxData());
}

TEST(KvGiSubEntityTraitsData, CopiesShareTheAuxiliaryData) {
  KvSmartPtr<KvRxObject> aux = KvRxObjectImpl<KvGiDrawableTraits>::createObject();
  KvGiSubEntityTraitsData t;
  t.auxiliaryData = aux;
  t.lineWeight = -2;
  {
    KvGiSubEntityTraitsData copy = t;
    EXPECT_EQ(aux->referenceCount(), 3);
    EXPECT_EQ(copy.auxData(), aux);
    EXPECT_EQ(copy.lineWeight, -2);
  }
  EXPECT_EQ(aux->referenceCount(), 2);
}

// Auxiliary data standing in for a layer: maps one stub to another, answers null for the rest.
class SubstitutingAuxData : public KvGiDrawableTraits, public KvGiLayerSubstitution {
 public:
  KvGiObjectId substituteLayer(KvGiObjectId layer) const override {
    ++asked;
    return layer == from ? to : nullptr;
  }
  KvGiObjectId from = nullptr, to = nullptr;
  mutable int asked = 0;
};

TEST(KvGiSubEntityTraitsData, TheAuxiliaryDataMaySubstituteTheLayerBeingStored) {
  KvDbStub* const a = reinterpret_cast<KvDbStub*>(uintptr_t(0x1000));
  KvDbStub* const b = reinterpret_cast<KvDbStub*>(uintptr_t(0x2000));
  KvDbStub* const c = reinterpret_cast<KvDbStub*>(uintptr_t(0x3000));
  enum class Aux { kNone, kPlain, kSubstituting };
  struct Row {
    const char* what;
    Aux aux;
    KvGiObjectId given;
    KvGiObjectId stored;
    int asked;
  };
  const Row rows[] = {
      {"no auxiliary data", Aux::kNone, a, a, 0},
      {"auxiliary data that maps no layer", Aux::kPlain, a, a, 0},
      {"a layer it maps", Aux::kSubstituting, a, b, 1},
      {"a layer it leaves", Aux::kSubstituting, c, c, 1},
      {"the null layer", Aux::kSubstituting, nullptr, nullptr, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KvSmartPtr<SubstitutingAuxData> substituting =
        KvRxObjectImpl<SubstitutingAuxData>::createObject();
    substituting->from = a;
    substituting->to = b;
    KvGiSubEntityTraitsData t;
    if (r.aux == Aux::kPlain) t.auxiliaryData = KvRxObjectImpl<KvGiDrawableTraits>::createObject();
    if (r.aux == Aux::kSubstituting) t.auxiliaryData = substituting;
    t.assignLayer(r.given);
    EXPECT_EQ(t.layer, r.stored);
    EXPECT_EQ(substituting->asked, r.asked);
  }
}

TEST(KvGiDgLinetypeModifiers, DefaultsAndEqualityIgnoreTheReservedWord) {
  KvGiDgLinetypeModifiers a;
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.dashScale, 1.0);
  EXPECT_EQ(a.gapScale, 1.0);
  EXPECT_EQ(a.startWidth + a.endWidth + a.shift, 0.0);
  KvGiDgLinetypeModifiers b;
  b.reserved = 9;
  EXPECT_TRUE(a == b);
  double KvGiDgLinetypeModifiers::*numbers[] = {
      &KvGiDgLinetypeModifiers::dashScale, &KvGiDgLinetypeModifiers::gapScale,
      &KvGiDgLinetypeModifiers::startWidth, &KvGiDgLinetypeModifiers::endWidth,
      &KvGiDgLinetypeModifiers::shift};
  for (auto member : numbers) {
    KvGiDgLinetypeModifiers c;
    c.*member += 0.5;
    EXPECT_FALSE(a == c);
  }
  b.flags = 0x4;
  EXPECT_FALSE(a == b);
}

// Records what reaches the geometry's own primitives.
class RecordingGeometry : public KvGiGeometry {
 public:
  struct Polyline {
    std::vector<KvGePoint3d> points;
    bool hasNormal;
    KvGeVector3d normal;
    intptr_t marker;
  };
  std::vector<Polyline> polylines;
  std::vector<int32_t> polygons;
  std::vector<KvGiClipBoundary*> clips;

  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker) override {
    polylines.push_back({std::vector<KvGePoint3d>(points, points + count), normal != nullptr,
                         normal ? *normal : KvGeVector3d(), marker});
  }
  void emitPolygon(int32_t count, const KvGePoint3d*) override { polygons.push_back(count); }
  void pushClipRegion(KvGiClipBoundary* boundary) override { clips.push_back(boundary); }

  KvGeMatrix3d modelToWorldMatrix() const override { return {}; }
  KvGeMatrix3d worldToModelMatrix() const override { return {}; }
  void pushTransformMatrix(const KvGeMatrix3d&) override {}
  void pushTransformNormal(const KvGeVector3d&) override {}
  void popTransform() override {}
  void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                               const KvGePoint3d&) override {}
  void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
  void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                            int32_t) override {}
  void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
               int32_t) override {}
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {}
  void emitShell(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {}
  struct Text {
    KvGePoint3d position;
    KvGeVector3d normal;
    KvGeVector3d direction;
    KvString characters;
    int32_t length;
    bool raw;
    bool hasStyle;
    KvGiTextStyle style;
  };
  std::vector<Text> texts;

  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    texts.push_back({position, normal, direction, KvString(characters), length, raw,
                     style != nullptr, style ? *style : KvGiTextStyle()});
  }
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitNurbs(const KvGeNurbCurve3d&) override {}
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
  bool drawNested(const KvGiDrawable*) override { return false; }
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
};

TEST(KvGiGeometryDefaults, PointsBecomeZeroLengthPolylinesWithTheirNormalsAndMarkers) {
  KvStaticRxObject<RecordingGeometry> g;
  const KvGePoint3d points[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const KvGeVector3d normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  const intptr_t markers[3] = {11, 12, 13};
  const KvCmEntityColor colors[3];

  g.emitPoints(3, points, normals, markers);
  g.emitPointsColored(2, points, colors, nullptr, nullptr);
  g.emitPointSet(1, points + 2, colors, nullptr, normals + 1, markers + 2, 5);
  g.emitPoints(0, points, normals, markers);

  ASSERT_EQ(g.polylines.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const auto& p = g.polylines[i];
    const size_t source = i < 3 ? i : (i < 5 ? i - 3 : 2);
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_EQ(p.points[0], points[source]) << i;
    EXPECT_EQ(p.points[1], points[source]) << i;
  }
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(g.polylines[i].hasNormal);
    EXPECT_TRUE(g.polylines[i].normal.equalsComponentwise(normals[i], 0));
    EXPECT_EQ(g.polylines[i].marker, markers[i]);
  }
  EXPECT_FALSE(g.polylines[3].hasNormal);
  EXPECT_EQ(g.polylines[3].marker, -1);
  EXPECT_EQ(g.polylines[4].marker, -1);
  EXPECT_TRUE(g.polylines[5].normal.equalsComponentwise(normals[1], 0));
  EXPECT_EQ(g.polylines[5].marker, 13);
}

// A cloud of three points in batches of two, recording what it was asked.
class BatchedCloud : public KvStaticRxObject<KvGiPointCloud> {
 public:
  int32_t displayLevel(const KvGiViewport* viewport, int32_t size) const override {
    askedViewport = viewport;
    askedSize = size;
    return 17;
  }
  KvGeMatrix3d transform() const override { return {}; }
  int32_t pointSize() const override { return 4; }
  bool boundBlock(KvGeBoundBlock3d&) const override { return false; }
  bool extents(KvGeExtents3d&, const KvGeMatrix3d*) const override { return false; }
  void traverse(KvGiPointCloudReceiver& receiver, int32_t level) const override {
    traversedLevel = level;
    const KvGePoint3d points[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    KvGiPointCloudComponents first;
    first.points = points;
    EXPECT_TRUE(receiver.addPoints(first, 2, 0));
    KvGiPointCloudComponents second;
    second.points = points + 2;
    EXPECT_TRUE(receiver.addPoints(second, 1, 0));
  }
  mutable const KvGiViewport* askedViewport = reinterpret_cast<const KvGiViewport*>(1);
  mutable int32_t askedSize = 0;
  mutable int32_t traversedLevel = 0;
};

TEST(KvGiGeometryDefaults, APointCloudArrivesAsPointSetsOfItsPointSize) {
  struct Sets : RecordingGeometry {
    std::vector<std::pair<int32_t, int32_t>> sets;  // count, point size
    bool markers = false;
    void emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                      const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                      const intptr_t* selectionMarkers, int32_t pointSize) override {
      sets.emplace_back(count, pointSize);
      markers = markers || selectionMarkers;
      RecordingGeometry::emitPointSet(count, points, colors, transparencies, normals,
                                      selectionMarkers, pointSize);
    }
  };
  KvStaticRxObject<Sets> g;
  const BatchedCloud cloud;
  g.pointCloud(cloud);
  EXPECT_EQ(cloud.askedViewport, nullptr);
  EXPECT_EQ(cloud.askedSize, 4);
  EXPECT_EQ(cloud.traversedLevel, 17) << "the display level is handed on unchanged";
  EXPECT_EQ(g.sets, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {1, 4}}));
  EXPECT_FALSE(g.markers);
  ASSERT_EQ(g.polylines.size(), 3u);
  EXPECT_EQ(g.polylines[2].points, (std::vector<KvGePoint3d>{{3, 0, 0}, {3, 0, 0}}));
}

TEST(KvGiGeometryDefaults, APolygonSetDrawsEachGroupAtEachOfItsPositions) {
  struct Polygons : RecordingGeometry {
    std::vector<std::vector<KvGePoint3d>> drawn;
    void emitPolygon(int32_t count, const KvGePoint3d* points) override {
      drawn.emplace_back(points, points + count);
    }
  };
  KvStaticRxObject<Polygons> g;
  const int32_t positionCounts[3] = {2, 1, 0};
  const KvGePoint3d positions[3] = {{10, 0, 0}, {20, 0, 0}, {0, 5, 0}};
  const int32_t vertexCounts[3] = {3, 4, 2};
  const KvGePoint3d vertices[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},             // triangle
                                   {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},  // square
                                   {7, 7, 7}, {8, 8, 8}};                       // no position
  g.emitPolygonSet(3, positionCounts, positions, vertexCounts, vertices, nullptr, nullptr,
                   nullptr, nullptr);
  ASSERT_EQ(g.drawn.size(), 3u);
  EXPECT_EQ(g.drawn[0], (std::vector<KvGePoint3d>{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}));
  EXPECT_EQ(g.drawn[1], (std::vector<KvGePoint3d>{{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}));
  EXPECT_EQ(g.drawn[2],
            (std::vector<KvGePoint3d>{{0, 5, 0}, {1, 5, 0}, {1, 6, 0}, {0, 6, 0}}));
}

TEST(KvGiGeometryDefaults, RowOfDotsStepsFromTheStart) {
  KvStaticRxObject<RecordingGeometry> g;
  g.emitRowOfDots(4, KvGePoint3d(1, 1, 0), KvGeVector3d(0.5, 0, -2));
  ASSERT_EQ(g.polylines.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const KvGePoint3d expected(1 + 0.5 * i, 1, -2.0 * i);
    EXPECT_EQ(g.polylines[i].points[0], expected);
    EXPECT_EQ(g.polylines[i].points[1], expected);
    EXPECT_FALSE(g.polylines[i].hasNormal);
    EXPECT_EQ(g.polylines[i].marker, -1);
  }
}

TEST(KvGiGeometryDefaults, NormalAndExtendedBoundaryAreDropped) {
  KvStaticRxObject<RecordingGeometry> g;
  const KvGePoint3d points[4] = {};
  const KvGeVector3d normal(0, 0, 1);
  g.emitPolygonNormal(4, points, &normal);
  EXPECT_EQ(g.polygons, std::vector<int32_t>{4});
  auto* boundary = reinterpret_cast<KvGiClipBoundary*>(&g);
  g.pushClipRegionEx(boundary, reinterpret_cast<KvGiAbstractClipBoundary*>(&g));
  EXPECT_EQ(g.clips, std::vector<KvGiClipBoundary*>{boundary});
  EXPECT_EQ(g.currentPathNode(), nullptr);
}

TEST_F(KvGiDrawingInterfacesTest, DummyContextGivesNeutralAnswers) {
  KvGiContext& c = kvgiDummyContext();
  EXPECT_EQ(&c, &kvgiDummyContext());
  EXPECT_EQ(c.dynamicClass(), KvGiContext::staticClass());
  EXPECT_EQ(c.referenceCount(), 1);
  EXPECT_EQ(c.database(), nullptr);
  EXPECT_FALSE(c.openDrawable(reinterpret_cast<KvGiObjectId>(&c)));
  EXPECT_EQ(c.defaultLineWeight(), 0);
  EXPECT_EQ(c.linetypeScale(), 1.0);
  EXPECT_EQ(c.isolineCount(), 4);
  EXPECT_TRUE(c.textFillMode());
  EXPECT_TRUE(c.solidFillEnabled());
  EXPECT_FALSE(c.quickTextEnabled());
  EXPECT_FALSE(c.isPlotOutput());
  EXPECT_EQ(c.rasterConversionValue(), 0u);
  EXPECT_EQ(c.textQuality(), 50);
  for (int32_t space : {0, 1, 2, 7})
    EXPECT_EQ(c.mapCoordinateSpace(space), space);
  EXPECT_FALSE(c.regenAborted());
  EXPECT_EQ(c.idOfHandle(1, 2), nullptr);
  EXPECT_EQ(c.handleOfId(reinterpret_cast<KvGiObjectId>(&c)), 0u);
  EXPECT_EQ(c.databaseOf(reinterpret_cast<KvGiObjectId>(&c)), nullptr);
  EXPECT_EQ(c.contextFlags(), 0u);
  EXPECT_FALSE(c.xrefOverride());

  // Outputs are left as they are.
  KvGiTextStyle style;
  style.assignTextHeight(7);
  c.defaultTextStyle(style);
  EXPECT_EQ(style.textHeight(), 7);
  KvGePoint3d lo(1, 2, 3), hi(4, 5, 6), end(7, 8, 9);
  c.textBox(style, u"abc", 3, 0, lo, hi, &end);
  c.shapeExtentsBox(style, 5, lo, hi);
  EXPECT_EQ(lo, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(hi, KvGePoint3d(4, 5, 6));
  EXPECT_EQ(end, KvGePoint3d(7, 8, 9));
}

TEST_F(KvGiDrawingInterfacesTest, DummyContextSettingsByKindAndWithoutADrawing) {
  KvGiContext& c = kvgiDummyContext();
  struct Case {
    int32_t kind;
    int32_t fading;
    int32_t glyphs;
  } const cases[] = {{-1, 50, 0}, {0, 50, 0}, {1, 50, 50}, {2, 70, 0}, {3, 50, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.fadingPercent(k.kind), k.fading) << k.kind;
    EXPECT_EQ(c.glyphSizeSetting(k.kind), k.glyphs) << k.kind;
  }
  EXPECT_EQ(c.viewportCircleZoomPercent(nullptr), 100);
  EXPECT_FALSE(c.createSectionGeometryManager()) << "no drawing, no section service";
  // The line-style switch: 1 for index 0, 2 for any other.
  for (const auto& [index, answer] : {std::pair{0, 1}, {1, 2}, {2, 2}, {3, 2}, {-1, 2}})
    EXPECT_EQ(c.lineStyleConfig(index), answer) << index;
}

// The plain highlight, written out part by part: flags, colour, value.
void drawinginterfacesExpectPart(const KvGiSelectionStylePart& part, uint32_t flags) {
  EXPECT_EQ(part.flags, flags);
  EXPECT_EQ(part.colour.color(), 0xC2000000u);
  EXPECT_EQ(part.value, 255);
}

TEST_F(KvGiDrawingInterfacesTest, DummyContextFillsThePlainSelectionStyle) {
  KvGiContext& c = kvgiDummyContext();
  KvGiSelectionStyle style;
  for (KvGiSelectionStyleEntry& e : style.entries) {
    e.first = {0xFF, KvCmEntityColor(0xC3000001), 9};
    e.middle = 44;
    e.second = {0xF0, KvCmEntityColor(0xC3000002), 8};
  }
  style.entries[3].first.flags = 0x8;
  style.entries[3].second.flags = 0x0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(c.fillSelectionStyle(round, style));
    const uint32_t expectedFlags[4][2] = {{3, 3}, {0, 0}, {3, 3}, {0x8, 0}};
    for (int i = 0; i < KvGiSelectionStyle::kEntryCount; ++i) {
      SCOPED_TRACE(i);
      drawinginterfacesExpectPart(style.entries[i].first, expectedFlags[i][0]);
      drawinginterfacesExpectPart(style.entries[i].second, expectedFlags[i][1]);
      EXPECT_EQ(style.entries[i].middle, 0u);
    }
  }
  // Bit 0x8 of entry 3 follows what entry 3 held, not entry 1.
  style.entries[3].first.flags = 0;
  style.entries[3].second.flags = 0x8 | 0x4;
  ASSERT_TRUE(c.fillSelectionStyle(0, style));
  EXPECT_EQ(style.entries[3].first.flags, 0u);
  EXPECT_EQ(style.entries[3].second.flags, 0x8u);
}

class FlagTraits : public KvGiQuietSubEntityTraits {
 public:
  void assignDrawFlags(uint32_t flags) override {
    drawFlags = flags;
    ++assigned;
  }
  uint32_t getDrawFlags() const override { return drawFlags; }
  uint32_t drawFlags = 0;
  int assigned = 0;
};

TEST(KvGiDrawFlagsRestorer, PutsTheFlagsReadAtTheStartBack) {
  KvStaticRxObject<FlagTraits> traits;
  traits.drawFlags = 0x8000;
  {
    KvGiDrawFlagsRestorer restorer(&traits);
    traits.assignDrawFlags(0x200000);
  }
  EXPECT_EQ(traits.drawFlags, 0x8000u);
  EXPECT_EQ(traits.assigned, 2);
  { KvGiDrawFlagsRestorer nothing(nullptr, 0x1234); }
  { KvGiDrawFlagsRestorer nothing(nullptr); }
  EXPECT_EQ(traits.assigned, 2);

  // The interface defaults of the optional traits read as zero, false or none.
  KvGeVector3d normal(1, 2, 3);
  EXPECT_FALSE(traits.getFillPlane(normal));
  EXPECT_TRUE(normal.equalsComponentwise(KvGeVector3d(1, 2, 3), 0));
  EXPECT_EQ(traits.getSecondaryTrueColor().color(), 0xC2000000u);
  EXPECT_EQ(traits.getTransparency().serializeOut(), 0u);
  EXPECT_EQ(traits.getLineStyleModifiers(), nullptr);
  EXPECT_EQ(traits.getFill(), nullptr);
  EXPECT_FALSE(traits.getAuxData());
}

// A draw that hands out one geometry and nothing else.
class GeometryDraw : public KvGiCommonDraw {
 public:
  explicit GeometryDraw(KvGiGeometry& geometry) : geometry_(geometry) {}
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { throw KvError(eNotApplicable); }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return &kvgiDummyContext(); }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

 private:
  KvGiGeometry& geometry_;
};

TEST(KvGiContextPlainText, ReachesTheTextPrimitiveFlatRawAndInAStyleOfTheHeight) {
  KvStaticRxObject<RecordingGeometry> geometry;
  KvStaticRxObject<GeometryDraw> draw(geometry);
  const KvGiTextStyle fresh;
  struct Case {
    KvGePoint3d position;
    double height, widthFactor, oblique;
  };
  const Case cases[] = {{KvGePoint3d(1.5, -2, 7), 2.5, 1.0, 0.0},
                        {KvGePoint3d(0, 0, 0), 0.125, 3.0, 0.5},
                        {KvGePoint3d(-4, 8, -0.25), 40.0, 0.25, -1.0}};
  const KvString text(u"A-1 \\P%%d");
  for (const Case& c : cases) {
    geometry.texts.clear();
    kvgiDummyContext().drawPlainText(&draw, c.position, c.height, c.widthFactor, c.oblique, text);
    ASSERT_EQ(geometry.texts.size(), 1u) << c.height;
    const RecordingGeometry::Text& t = geometry.texts[0];
    EXPECT_EQ(t.position.x, c.position.x);
    EXPECT_EQ(t.position.y, c.position.y);
    EXPECT_EQ(t.position.z, c.position.z);
    EXPECT_TRUE(t.normal.equalsComponentwise(KvGeVector3d(0, 0, 1), 0));
    EXPECT_TRUE(t.direction.equalsComponentwise(KvGeVector3d(1, 0, 0), 0));
    EXPECT_TRUE(t.characters == text);
    EXPECT_EQ(t.length, -1);
    EXPECT_TRUE(t.raw);
    ASSERT_TRUE(t.hasStyle);
    EXPECT_EQ(t.style.textHeight(), c.height);
    EXPECT_EQ(t.style.styleFlags(), fresh.styleFlags() | KvGiTextStyle::kFontsLoaded);
    // The width factor and slant handed in are not the style's.
    EXPECT_EQ(t.style.widthFactor(), fresh.widthFactor());
    EXPECT_EQ(t.style.slantAngle(), fresh.slantAngle());
    EXPECT_TRUE(t.style.fontFileName() == fresh.fontFileName());
  }
  geometry.texts.clear();
  kvgiDummyContext().drawPlainText(nullptr, KvGePoint3d(), 1.0, 1.0, 0.0, text);
  EXPECT_TRUE(geometry.texts.empty());
}

class LayerStateContext : public KvGiConveyorContext {
 public:
  KvGiSubEntityTraitsData data;
  const KvGiSubEntityTraitsData& effectiveTraits() const override { return data; }

  KvGiContext& drawContext() const override { return kvgiDummyContext(); }
  KvGiSubEntityTraits& traits() const override { return *traits_; }
  const KvGiSubEntityTraitsData& applyEffectiveTraits(const KvGiSubEntityTraitsData&,
                                                      const KvGeVector3d*) override {
    return data;
  }
  const KvGiDrawableDesc* currentDrawableDesc() const override { return nullptr; }
  const KvGiDrawable* currentDrawable() const override { return nullptr; }
  const KvGiViewport& viewportInfo() const override { return *viewport_; }
  const KvGsView* gsView() const override { return nullptr; }
  void flushTraits() override {}
  bool regenAborted() const override { return false; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  const KvGiDeviation& deviation() const override { return *deviation_; }
  const KvGiDeviation& modelDeviation() const override { return *deviation_; }
  const KvGiDeviation& eyeDeviation() const override { return *deviation_; }
  const KvGeMatrix3d& modelToWorldMatrix() const override { return matrix_; }
  const KvGeMatrix3d& worldToModelMatrix() const override { return matrix_; }
  uint32_t drawContextFlags() const override { return 0; }
  double scaleFactor() const override { return 1.0; }

 private:
  KvGiSubEntityTraits* traits_ = nullptr;
  KvGiViewport* viewport_ = nullptr;
  KvGiDeviation* deviation_ = nullptr;
  KvGeMatrix3d matrix_;
};

TEST(KvGiConveyorContext, DrawsUnlessTheLayerIsOffOrFrozen) {
  LayerStateContext c;
  for (uint16_t flags = 0; flags < 8; ++flags) {
    c.data.layerStateFlags = flags;
    EXPECT_EQ(c.shouldDraw(), (flags & 3) == 0) << flags;
  }
}

}  // namespace

}  // namespace kvgidrawinginterfacestest

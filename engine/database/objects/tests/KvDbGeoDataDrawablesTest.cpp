// The location marker and the map drawables: the pin at the design point sized to the viewport,
// nothing without GEODATA, and the map drawing handed to an active extension only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbGeoData.h"
#include "KvDbGeoDataDrawables.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiQuietSubEntityTraits.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvGsCacheDrawableLink.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"

namespace kvdbgeodatadrawablestest {

namespace {

// Only what the marker draws: polylines and meshes in world coordinates, with the transform.
class Geometry : public KvStaticRxObject<KvGiViewportGeometry> {
 public:
  KvGeMatrix3d modelToWorldMatrix() const override {
    return stack.empty() ? KvGeMatrix3d() : stack.back();
  }
  KvGeMatrix3d worldToModelMatrix() const override { return modelToWorldMatrix().inverted(); }
  void pushTransformMatrix(const KvGeMatrix3d& m) override {
    stack.push_back(modelToWorldMatrix() * m);
  }
  void pushTransformNormal(const KvGeVector3d& n) override {
    pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(n));
  }
  void popTransform() override { stack.pop_back(); }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    intptr_t) override {
    std::vector<KvGePoint3d> world;
    for (int32_t i = 0; i < count; ++i) world.push_back(modelToWorldMatrix() * points[i]);
    drawn.push_back({"polyline", world, 0, 0});
  }
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData*,
                const KvGiFaceData*, const KvGiVertexData*) override {
    std::vector<KvGePoint3d> world;
    for (int32_t i = 0; i < rows * columns; ++i)
      world.push_back(modelToWorldMatrix() * vertices[i]);
    drawn.push_back({"mesh", world, rows, columns});
  }
  void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
  void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
               int32_t) override {}
  void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                               const KvGePoint3d&) override {}
  void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                            int32_t) override {}
  void emitPolygon(int32_t, const KvGePoint3d*) override {}
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitShell(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {}
  void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override {}
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double,
                      double, double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitNurbs(const KvGeNurbCurve3d&) override {}
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
  bool drawNested(const KvGiDrawable*) override { return false; }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
  void emitPolylineEye(int32_t, const KvGePoint3d*) override {}
  void emitPolygonEye(int32_t, const KvGePoint3d*) override {}
  void emitPolylineDevice(int32_t, const KvGePoint3d*) override {}
  void emitPolygonDevice(int32_t, const KvGePoint3d*) override {}
  void emitImageDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {}
  void emitMetafileDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                          const KvGiMetafile*, bool, bool) override {}

  struct Drawn {
    std::string kind;
    std::vector<KvGePoint3d> points;
    int32_t rows, columns;
  };
  std::vector<KvGeMatrix3d> stack;
  std::vector<Drawn> drawn;
};

class Traits : public KvStaticRxObject<KvGiQuietSubEntityTraits> {
 public:
  void assignTrueColor(const KvCmEntityColor& c) override { colours.push_back(c); }
  void assignDrawFlags(uint32_t f) override {
    flags = f;
    seen |= f;
  }
  uint32_t getDrawFlags() const override { return flags; }
  uint32_t flags = 0, seen = 0;
  std::vector<KvCmEntityColor> colours;
};

class Viewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return KvGeVector3d::kZAxis; }
  KvGeMatrix3d modelToEyeTransform() const override { return {}; }
  KvGeMatrix3d eyeToWorldTransform() const override { return {}; }
  void viewportDcCorners(KvGePoint2d& low, KvGePoint2d& high) const override {
    low = KvGePoint2d(0, side > 0 ? side : 600);
    high = KvGePoint2d(side > 0 ? side : 1000, 0);
  }
  // A square viewport of this many pixels when set, else 1000 x 600.
  double side = 0;
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& p, bool) const override { p = {1, 1}; }
};

class Context : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvDbDatabase* database() const override { return db; }
  KvDbDatabase* db = nullptr;
};

class Draw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  explicit Draw(int32_t kind) : kind_(kind) {}
  int32_t regenKind() const override { return kind_; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return context; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return viewport_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

  KvGiContext* context = nullptr;
  mutable Traits traits_;
  mutable Geometry geometry_;
  mutable Viewport viewport_;

 private:
  int32_t kind_;
};

// Counts what the map drawables hand over.
class MapExtension : public KvStaticRxObject<KvDbGeoDataChunksPE> {
 public:
  void drawChunks(KvGiViewportDraw* d) override { chunks.push_back(d); }
  void drawProvidersString(KvGiViewportDraw* d) override { providers.push_back(d); }
  bool isActive() override { return active; }
  bool active = true;
  std::vector<KvGiViewportDraw*> chunks, providers;
};

// A graphics-cache node that counts the notices of its drawable going away.
class LinkedNode : public KvGsCache, public KvGsCacheDrawableLink {
 public:
  void drawableGone() override { ++gone; }
  int gone = 0;
};

// A node that keeps no pointer back, and so is told nothing.
class UnlinkedNode : public KvGsCache {};

class GeoDrawables : public KvDbObjectsFilingTest {
 protected:
  void placeGeoData(const KvGePoint3d& designPoint) {
    const auto space = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
    space->ensureExtensionDictionary();
    const auto dictionary =
        KvDbDictionary::cast(space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto geo = KvDbGeoData::createInstance();
    geo->setDesignPoint(designPoint);
    dictionary->store(KvString(kvdbGeoDataKey), geo.get());
  }
};

TEST_F(GeoDrawables, TheMarkerIsAPinAtTheDesignPointScaledToTheViewport) {
  placeGeoData(KvGePoint3d(100, 200, 0));
  const auto marker = KvDbGeoDataMarker::createInstance();
  Context context;
  context.db = database.get();
  const struct {
    int32_t kind;
    std::vector<std::string> kinds;
    size_t colours;
  } cases[] = {{2, {"polyline", "mesh"}, 1}, {3, {"mesh", "mesh", "mesh"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Draw draw(c.kind);
    draw.context = &context;
    marker->drawViewport(&draw);
    std::vector<std::string> kinds;
    for (const auto& d : draw.geometry_.drawn) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(draw.traits_.colours.size(), c.colours);
    EXPECT_EQ(draw.traits_.colours[0].red(), 255);
    // The draw flag is raised for the drawing and given back.
    EXPECT_EQ(draw.traits_.seen & 0x200000u, 0x200000u);
    EXPECT_EQ(draw.traits_.flags, 0u);
    EXPECT_TRUE(draw.geometry_.stack.empty());
    EXPECT_EQ(draw.traits_.colours[0].green(), 0);
    EXPECT_EQ(draw.traits_.colours[0].blue(), 0);
    if (c.kind == 2) {
      // 1000 x 600 pixels: the pin's 94.5 units become 72 above the design point.
      const auto& line = draw.geometry_.drawn[0].points;
      EXPECT_TRUE(line[0].isEqualTo(KvGePoint3d(100, 200, 0)));
      EXPECT_TRUE(line[1].isEqualTo(KvGePoint3d(100, 200, 72)));
    } else {
      EXPECT_EQ(draw.traits_.colours[1].red(), 200);
      EXPECT_EQ(draw.traits_.colours[1].green(), 200);
      EXPECT_EQ(draw.traits_.colours[1].blue(), 200);
    }
  }
}

// Each mesh of the pin, its size and the vertices of one row (at 90 degrees), in marker units:
// the design point at the origin and a viewport of 787.5 pixels a side, which scales by 1.
TEST_F(GeoDrawables, ThePinsMeshesHoldTheirVertexTables) {
  placeGeoData(KvGePoint3d(0, 0, 0));
  const auto marker = KvDbGeoDataMarker::createInstance();
  Context context;
  context.db = database.get();
  const struct {
    const char* name;
    int32_t kind;
    size_t at;
    int32_t rows, columns, row;
    std::vector<KvGePoint3d> vertices;
  } cases[] = {
      {"flat cone", 2, 1, 13, 2, 3, {{0, 9.45, 18.9}, {0, 0, 0}}},
      {"disk", 3, 0, 21, 4, 5, {{0, 0, 47}, {0, 22, 47}, {0, 22, 63}, {0, 0, 63}}},
      {"stem", 3, 1, 21, 2, 5, {{0, 5, 41}, {0, 5, 47}}},
      {"cone", 3, 2, 21, 3, 5, {{0, 0, 41}, {0, 12.5, 41}, {0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Draw draw(c.kind);
    draw.context = &context;
    draw.viewport_.side = 787.5;
    marker->drawViewport(&draw);
    ASSERT_GT(draw.geometry_.drawn.size(), c.at);
    const auto& mesh = draw.geometry_.drawn[c.at];
    EXPECT_EQ(mesh.kind, "mesh");
    EXPECT_EQ(mesh.rows, c.rows);
    EXPECT_EQ(mesh.columns, c.columns);
    ASSERT_EQ(mesh.points.size(), size_t(c.rows * c.columns));
    for (int32_t k = 0; k < c.columns; ++k)
      EXPECT_TRUE(mesh.points[size_t(c.row * c.columns + k)].isEqualTo(c.vertices[size_t(k)]))
          << "column " << k;
    // The first and last rows close the circle.
    for (int32_t k = 0; k < c.columns; ++k)
      EXPECT_TRUE(mesh.points[size_t(k)].isEqualTo(
          mesh.points[size_t((c.rows - 1) * c.columns + k)]));
  }
}

TEST_F(GeoDrawables, NothingIsDrawnWithoutGeoDataOrDatabase) {
  const auto marker = KvDbGeoDataMarker::createInstance();
  Context context;
  for (KvDbDatabase* db : {static_cast<KvDbDatabase*>(nullptr), database.get()}) {
    context.db = db;
    Draw draw(2);
    draw.context = &context;
    EXPECT_NO_THROW(marker->drawViewport(&draw));
    EXPECT_TRUE(draw.geometry_.drawn.empty());
  }
}

TEST_F(GeoDrawables, AGeoDataEntryOfAnotherClassIsRefused) {
  const auto space = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
  space->ensureExtensionDictionary();
  KvDbDictionary::cast(space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(kvdbGeoDataKey), KvDbXrecord::createInstance().get());
  const auto marker = KvDbGeoDataMarker::createInstance();
  Context context;
  context.db = database.get();
  Draw draw(2);
  draw.context = &context;
  try {
    marker->drawViewport(&draw);
    ADD_FAILURE() << "an xrecord was drawn as the geographic location";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eNotThatKindOfClass);
  }
  EXPECT_TRUE(draw.geometry_.drawn.empty());
}

// Counts the drawables it is given and loses.
class CountingView : public KvGsViewWrapperMinimalImpl {
 public:
  CountingView() : KvGsViewWrapperMinimalImpl(nullptr) {}
  bool addDrawable(KvGiDrawable*, KvGsModel* model) override {
    addedWith = model;
    return ++added > 0;
  }
  bool eraseDrawable(KvGiDrawable*, KvGsModel*) override { return ++erased > 0; }
  int added = 0, erased = 0;
  KvGsModel* addedWith = nullptr;
};

TEST_F(GeoDrawables, AttachingToTheSameViewChangesNothing) {
  const auto marker = KvDbGeoDataMarker::createInstance();
  const KvSmartPtr<CountingView> first(KvRxObjectImpl<CountingView>::createObject());
  const KvSmartPtr<CountingView> second(KvRxObjectImpl<CountingView>::createObject());
  marker->attachToView(first.get(), nullptr);
  // Not even with another model.
  int otherModel = 0;
  marker->attachToView(first.get(), reinterpret_cast<KvGsModel*>(&otherModel));
  EXPECT_EQ(marker->attachedView(), first.get());
  EXPECT_EQ(first->added, 1);
  EXPECT_EQ(first->erased, 0);
  marker->attachToView(second.get(), reinterpret_cast<KvGsModel*>(&otherModel));
  EXPECT_EQ(first->erased, 1);
  EXPECT_EQ(second->added, 1);
  EXPECT_EQ(second->addedWith, reinterpret_cast<KvGsModel*>(&otherModel));
  marker->detachFromView();
  EXPECT_EQ(second->erased, 1);
  EXPECT_EQ(marker->attachedView(), nullptr);
  marker->detachFromView();
  EXPECT_EQ(second->erased, 1);
  // A marker that goes away leaves its view.
  {
    const auto passing = KvDbGeoDataMarker::createInstance();
    passing->attachToView(first.get(), nullptr);
  }
  EXPECT_EQ(first->added, 2);
  EXPECT_EQ(first->erased, 2);
}

TEST_F(GeoDrawables, TheMapExtensionClassIsRegisteredOnceUnderItsName) {
  KvRxClass* cls = KvDbGeoDataChunksPE::staticClass();
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->className().toAnsi(), "KvDbGeoDataChunksPE");
  EXPECT_EQ(cls->parentClass(), KvRxObject::staticClass());
  try {
    KvDbGeoDataChunksPE::registerClass();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  EXPECT_EQ(KvDbGeoDataChunksPE::staticClass(), cls);
  // No implementation is part of the system.
  EXPECT_FALSE(KvDbGeoData::staticClass()->getExtension(cls));
}

TEST_F(GeoDrawables, MapDrawablesHandTheirDrawingToAnActiveExtensionOnly) {
  const auto chunks = KvDbGeoDataChunks::createInstance();
  const auto providers = KvDbGeoDataProvidersString::createInstance();
  Draw draw(2);
  // No extension: nothing, and no error.
  EXPECT_NO_THROW(chunks->drawViewport(&draw));
  MapExtension extension;
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &extension);
  extension.active = false;
  chunks->drawViewport(&draw);
  providers->drawViewport(&draw);
  EXPECT_TRUE(extension.chunks.empty());
  EXPECT_TRUE(extension.providers.empty());
  extension.active = true;
  chunks->drawViewport(&draw);
  providers->drawViewport(&draw);
  EXPECT_EQ(extension.chunks, (std::vector<KvGiViewportDraw*>{&draw}));
  EXPECT_EQ(extension.providers, (std::vector<KvGiViewportDraw*>{&draw}));
  KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
}

// The marker and both map drawables live outside any database and draw only in the viewport,
// whatever the extension does.
TEST_F(GeoDrawables, MapDrawablesAreTransientViewportOnlyDrawables) {
  const struct {
    const char* name;
    KvSmartPtr<KvGiDrawable> (*make)();
  } kDrawables[] = {
      {"marker", [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataMarker::createInstance().get()); }},
      {"chunks", [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataChunks::createInstance().get()); }},
      {"providers",
       [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataProvidersString::createInstance().get()); }},
  };
  MapExtension extension;
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &extension);
  for (const auto& d : kDrawables) {
    SCOPED_TRACE(d.name);
    const KvSmartPtr<KvGiDrawable> drawable = d.make();
    // Made with one reference, the caller's.
    EXPECT_EQ(drawable->referenceCount(), 1);
    Draw draw(2);
    EXPECT_EQ(drawable->drawableKind(), KvGiDrawable::kGeometry);
    EXPECT_EQ(drawable->applyTraits(&draw.traits_), 0x100u);
    EXPECT_TRUE(draw.traits_.colours.empty());
    EXPECT_EQ(draw.traits_.seen, 0u);
    // World drawing leaves everything to the viewport drawing, and hands nothing over.
    EXPECT_FALSE(drawable->drawWorld(nullptr));
    EXPECT_TRUE(extension.chunks.empty());
    EXPECT_TRUE(extension.providers.empty());
    EXPECT_EQ(drawable->viewportDrawFlags(&draw), 0u);
    EXPECT_FALSE(drawable->isStored());
    EXPECT_EQ(drawable->storedId(), nullptr);
    EXPECT_EQ(drawable->attachedGsNode(), nullptr);
    int node = 0;
    drawable->attachGsNode(reinterpret_cast<KvGsCache*>(&node));
    EXPECT_EQ(drawable->attachedGsNode(), reinterpret_cast<KvGsCache*>(&node));
    drawable->attachGsNode(nullptr);
  }
  KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
}

TEST_F(GeoDrawables, AnExtensionOfAnotherClassIsRefusedByTheViewportDrawing) {
  Context stranger;
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &stranger);
  Draw draw(2);
  for (const KvSmartPtr<KvGiDrawable>& drawable :
       {KvSmartPtr<KvGiDrawable>(KvDbGeoDataChunks::createInstance().get()),
        KvSmartPtr<KvGiDrawable>(KvDbGeoDataProvidersString::createInstance().get())}) {
    try {
      drawable->drawViewport(&draw);
      ADD_FAILURE() << "an extension of another class was used";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eNotThatKindOfClass);
    }
  }
  KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
}

TEST_F(GeoDrawables, DestroyingADrawableTellsItsAttachedNode) {
  const struct {
    const char* name;
    KvSmartPtr<KvGiDrawable> (*make)();
  } kDrawables[] = {
      {"marker", [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataMarker::createInstance().get()); }},
      {"chunks", [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataChunks::createInstance().get()); }},
      {"providers",
       [] { return KvSmartPtr<KvGiDrawable>(KvDbGeoDataProvidersString::createInstance().get()); }},
  };
  for (const auto& d : kDrawables) {
    SCOPED_TRACE(d.name);
    KvStaticRxObject<LinkedNode> node;
    KvSmartPtr<KvGiDrawable> drawable = d.make();
    drawable->attachGsNode(&node);
    EXPECT_EQ(node.gone, 0);
    drawable = nullptr;
    EXPECT_EQ(node.gone, 1);
    // Detached before it goes: nothing to tell.
    drawable = d.make();
    drawable->attachGsNode(&node);
    drawable->attachGsNode(nullptr);
    drawable = nullptr;
    EXPECT_EQ(node.gone, 1);
    // A node without the link is left alone.
    KvStaticRxObject<UnlinkedNode> plain;
    drawable = d.make();
    drawable->attachGsNode(&plain);
    EXPECT_NO_THROW(drawable = nullptr);
  }
}

}  // namespace

}  // namespace kvdbgeodatadrawablestest

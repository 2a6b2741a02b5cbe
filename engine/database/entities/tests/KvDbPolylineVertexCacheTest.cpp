#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolylineVertexCache.h"
#include "KvDbRecordingDraw.h"
#include "KvError.h"
#include "KvGiPolyline.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbpolylinevertexcachetest {

namespace {

struct Vertex2d {
  KvGePoint3d at;
  uint8_t flags = 0;
  double start = 0.0;
  double end = 0.0;
  double bulge = 0.0;
  double tangent = 0.0;
  int32_t identifier = 0;
};

struct Vertex3d {
  KvGePoint3d at;
  uint8_t flags = KvDb3dVertexFlags::k3dPolyline;
};

// A mixed 2D chain: every kind of value a vertex keeps, some of them at values that are nearly,
// but not bit for bit, what a rebuilt vertex takes.
std::vector<Vertex2d> mixedChain() {
  return {
      {KvGePoint3d(0, 0, 0), 0, 0.25, 0.25, 0.0, 0.0, 0},
      {KvGePoint3d(4, 0, 0), 0, 0.25, 0.25, 0.5, 0.0, 0},
      {KvGePoint3d(4, 3, 1.5), 1, 0.25, 0.75, 0.0, 1.25, 7},
      {KvGePoint3d(0, 3, -0.0), 0, 0.25, 0.25, 1e-12, 0.0, 0},
      {KvGePoint3d(-2, 1, 0), 8, 0.0, 0.25, -0.0, 0.0, -3},
      {KvGePoint3d(-1, -1, 0), 16, 0.25, 0.25, -0.75, 0.0, 0},
  };
}

bool unloaded(KvDbObjectId id) {
  const KvDbStub* stub = id.stub();
  return stub->hasFlag(KvDbStubFlags::kPlaceholder) && !stub->object() &&
         dynamic_cast<const KvDbStubResolver*>(stub->objectField()) != nullptr;
}

int32_t resolverIndex(KvDbObjectId id) {
  const KvRxObject* field = id.stub()->objectField();
  if (const auto* r = dynamic_cast<const KvPlineCacheResolver*>(field)) return r->index();
  if (const auto* r = dynamic_cast<const Kv3dPolylineCacheResolver*>(field)) return r->index();
  return -1;
}

// Records, besides the primitives, the lightweight polylines drawn (through which a 2D polyline
// draws), every value they give, as text.
class LwRecordingDraw : public KvRecordingWorldDraw {
 public:
  LwRecordingDraw() : KvRecordingWorldDraw(0), lw_(geometry_, text) {}
  KvGiWorldGeometry& worldGeometry() const override { return lw_; }
  std::string text;

 private:
  class Geometry : public KvRecordingWorldGeometry {
   public:
    Geometry(KvRecordingGeometry& r, std::string& out) : KvRecordingWorldGeometry(r), out_(out) {}
    void emitLwPolyline(const KvGiPolyline& p, uint32_t, uint32_t) override {
      char line[160];
      const KvGeVector3d n = p.normal();
      std::snprintf(line, sizeof line, "closed %d width %.17g/%d elevation %.17g normal %g %g %g\n",
                    int(p.isClosedChain()), p.constantWidth(), int(p.hasVertexWidths()),
                    p.elevation(), n.x, n.y, n.z);
      out_ += line;
      for (int32_t i = 0; i < p.vertexCount(); ++i) {
        KvGePoint2d at;
        double start = 0.0, end = 0.0;
        p.point2dAt(i, at);
        p.widthsAt(i, start, end);
        std::snprintf(line, sizeof line, "%.17g %.17g bulge %.17g widths %.17g %.17g\n", at.x, at.y,
                      p.bulgeAt(i), start, end);
        out_ += line;
      }
    }

   private:
    std::string& out_;
  };
  mutable Geometry lw_;
};

struct Drawn {
  std::vector<KvRecordedPrimitive> primitives;
  std::string lightweight;
};

class VertexCache : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    host.assignPLINECACHE(true);
  }

  // A resident 2D polyline on layer "WALLS" whose vertices take its properties.
  KvDbObjectId add2d(const std::vector<Vertex2d>& vertices) {
    const KvDb2dPolylinePtr polyline = KvDb2dPolyline::createInstance();
    polyline->putLayerId(drawing->walls);
    polyline->putElevation(2.0);
    const KvDbObjectId id = add(polyline.get());
    for (const Vertex2d& c : vertices) {
      const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
      v->copyPropertiesFrom(polyline.get());
      v->putPosition(c.at);
      v->putVertexFlags(c.flags);
      v->putStartWidth(c.start);
      v->putEndWidth(c.end);
      v->putBulge(c.bulge);
      v->putTangent(c.tangent);
      v->putVertexIdentifier(c.identifier);
      polyline->appendVertex(v.get());
    }
    return id;
  }
  KvDbObjectId add3d(const std::vector<Vertex3d>& vertices) {
    const KvDb3dPolylinePtr polyline = KvDb3dPolyline::createInstance();
    polyline->putLayerId(drawing->walls);
    const KvDbObjectId id = add(polyline.get());
    for (const Vertex3d& c : vertices) {
      const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
      v->copyPropertiesFrom(polyline.get());
      v->putPosition(c.at);
      v->putVertexFlags(c.flags);
      polyline->appendVertex(v.get());
    }
    return id;
  }
  static std::vector<Vertex3d> plain3d(int n) {
    std::vector<Vertex3d> v;
    for (int i = 0; i < n; ++i)
      v.push_back({KvGePoint3d(i, i * i % 7, 0.5 * i)});
    return v;
  }

  // The conversion a loader runs once it has read the polyline.
  static void convertAfterLoad(KvDbObjectId id) {
    const KvDbObjectPtr polyline = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(polyline.get())->upgradeAfterLoad(polyline.get(), 0, KvDb::kDwgAC1032);
  }

  // The vertex ids in list order, without opening any vertex.
  static std::vector<KvDbObjectId> vertexIds(KvDbObjectId polyline) {
    const KvDbObjectPtr open = polyline.openOrThrow();
    std::vector<KvDbObjectId> ids;
    for (KvDbObjectIteratorPtr it =
             KvPolylineBaseImpl::of(KvDbEntity::cast(open.get()).get())->newIterator(true, true);
         !it->done(); it->step(true, true))
      ids.push_back(it->objectId());
    return ids;
  }
  // Each object's DWG record.
  std::vector<KvArray<uint8_t>> recordsOf(const std::vector<KvDbObjectId>& ids) {
    std::vector<KvArray<uint8_t>> records;
    for (const KvDbObjectId& id : ids)
      records.push_back(writeDwg(id, KvDb::kDwgAC1032));
    return records;
  }
  static const KvDb2dPolylineCache* cache2d(KvDbObjectId id) {
    return KvDb2dPolyline::cast(id.openOrThrow().get())->polylineImpl()->cache_.get();
  }
  static const KvDb3dPolylineCache* cache3d(KvDbObjectId id) {
    return KvDb3dPolyline::cast(id.openOrThrow().get())->polylineImpl()->cache_.get();
  }
  static bool reactsThroughCache(KvDbObjectId id) {
    const KvDbObjectPtr open = id.openOrThrow();
    for (const KvSmartPtr<KvDbObjectReactor>& r : open->transientReactors())
      if (dynamic_cast<KvDb2dPolylineCache*>(r.get()) ||
          dynamic_cast<KvDb3dPolylineCache*>(r.get()))
        return true;
    return false;
  }
  static Drawn drawnBy(KvDbObjectId id) {
    LwRecordingDraw draw;
    KvDbEntity::cast(id.openOrThrow().get())->drawWorld(&draw);
    return {draw.primitives(), draw.text};
  }
  static void expectSameDrawing(const Drawn& drawnA, const Drawn& drawnB) {
    EXPECT_EQ(drawnA.lightweight, drawnB.lightweight);
    const std::vector<KvRecordedPrimitive>& a = drawnA.primitives;
    const std::vector<KvRecordedPrimitive>& b = drawnB.primitives;
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].kind, b[k].kind);
      EXPECT_EQ(a[k].faces, b[k].faces);
      EXPECT_EQ(a[k].baseMarker, b[k].baseMarker);
      ASSERT_EQ(a[k].points.size(), b[k].points.size()) << k;
      for (size_t p = 0; p < a[k].points.size(); ++p)
        EXPECT_TRUE(a[k].points[p].isEqualTo(b[k].points[p], KvGeTolerance{0.0, 0.0}))
            << k << " " << p;
    }
  }
};

// --- building ----------------------------------------------------------------------------------

TEST_F(VertexCache, LoadingCachesTheVerticesOnlyWhilePlineCacheIsOn) {
  for (const bool on : {true, false}) {
    for (const bool flat : {true, false}) {
      SCOPED_TRACE(std::string(on ? "on " : "off ") + (flat ? "2D" : "3D"));
      host.assignPLINECACHE(on);
      const KvDbObjectId id = flat ? add2d(mixedChain()) : add3d(plain3d(9));
      const std::vector<KvDbObjectId> ids = vertexIds(id);
      convertAfterLoad(id);
      const bool cached = flat ? cache2d(id) != nullptr : cache3d(id) != nullptr;
      EXPECT_EQ(cached, on);
      EXPECT_EQ(reactsThroughCache(id), on);
      for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(unloaded(ids[i]), on) << i;
        EXPECT_EQ(resolverIndex(ids[i]), on ? int32_t(i) : -1) << i;
      }
      if (on) EXPECT_EQ(flat ? cache2d(id)->size() : cache3d(id)->size(), int32_t(ids.size()));
    }
  }
}

// A full read opens objects after their conversion (KvDbPolylineVertexCacheFileTest shows the
// read's last step building the caches): during one, the conversion only asks for the cache.
TEST_F(VertexCache, DuringAFullReadTheConversionOnlyAsksForTheCache) {
  for (const bool on : {true, false}) {
    for (const bool flat : {true, false}) {
      SCOPED_TRACE(std::string(on ? "on " : "off ") + (flat ? "2D" : "3D"));
      host.assignPLINECACHE(on);
      const KvDbObjectId id = flat ? add2d(mixedChain()) : add3d(plain3d(5));
      const std::vector<KvDbObjectId> ids = vertexIds(id);
      KvDbDatabaseImpl* db = database->databaseImpl();
      db->isLoadingFlag_ = true;
      convertAfterLoad(id);
      db->isLoadingFlag_ = false;
      const KvDbObjectPtr open = id.openOrThrow();
      const bool asked = flat ? KvDb2dPolyline::cast(open.get())->polylineImpl()->cacheAfterRead_
                              : KvDb3dPolyline::cast(open.get())->polylineImpl()->cacheAfterRead_;
      EXPECT_EQ(asked, on);
      EXPECT_FALSE(flat ? cache2d(id) != nullptr : cache3d(id) != nullptr);
      for (const KvDbObjectId& v : ids)
        EXPECT_FALSE(unloaded(v));
    }
  }
}

TEST_F(VertexCache, ARebuiltVertexFilesAsTheVertexThatWent) {
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "2D" : "3D");
    const std::vector<Vertex3d> spatial = {{KvGePoint3d(0, 0, 0), 32},  {KvGePoint3d(1, 2, 3), 32},
                                           {KvGePoint3d(2, 2, -1), 16}, {KvGePoint3d(3, 0, 0), 8},
                                           {KvGePoint3d(4, 1, 0), 0},   {KvGePoint3d(5, 5, 5), 32}};
    const KvDbObjectId id = flat ? add2d(mixedChain()) : add3d(spatial);
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    const std::vector<KvArray<uint8_t>> before = recordsOf(ids);
    convertAfterLoad(id);
    for (const KvDbObjectId& v : ids)
      ASSERT_TRUE(unloaded(v));
    // Rebuilt last to first, so that no entry relies on the one before it being in memory.
    for (size_t k = ids.size(); k-- > 0;) {
      EXPECT_EQ(writeDwg(ids[k], KvDb::kDwgAC1032), before[k]) << k;
      EXPECT_FALSE(unloaded(ids[k]));
      EXPECT_EQ(ids[k].stub()->owner(), id);
    }
    // Rebuilding keeps the cache; the polyline still draws from it.
    EXPECT_TRUE(flat ? cache2d(id) != nullptr : cache3d(id) != nullptr);
  }
}

TEST_F(VertexCache, AnArrayIsKeptOnlyWhenAVertexDiffersFromWhatARebuildGives) {
  {
    // Constant widths: no width array, and a rebuilt vertex has the constant width.
    std::vector<Vertex2d> chain;
    for (int i = 0; i < 100; ++i)
      chain.push_back({KvGePoint3d(i, 0, 0), 0, 0.5, 0.5});
    const KvDbObjectId id = add2d(chain);
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    convertAfterLoad(id);
    const KvDb2dPolylineCache* c = cache2d(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size(), 100);
    EXPECT_TRUE(c->widths.empty() && c->flags.empty() && c->heights.empty() && c->bulges.empty() &&
                c->tangents.empty() && c->identifiers.empty());
    EXPECT_EQ(c->constantWidth, 0.5);
    const KvDb2dVertexPtr v = KvDb2dVertex::cast(ids[57].openOrThrow().get());
    EXPECT_EQ(v->fetchStartWidth(), 0.5);
    EXPECT_EQ(v->fetchEndWidth(), 0.5);
    EXPECT_TRUE(v->fetchPosition().isEqualTo(KvGePoint3d(57, 0, 0), KvGeTolerance{0.0, 0.0}));
  }
  {
    const KvDbObjectId id = add2d(mixedChain());
    convertAfterLoad(id);
    const KvDb2dPolylineCache* c = cache2d(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, (std::vector<uint8_t>{0, 0, 1, 0, 8, 16}));
    ASSERT_EQ(c->heights.size(), 6u);
    EXPECT_TRUE(std::signbit(c->heights[3]));
    // Once in use, an array holds every vertex.
    ASSERT_EQ(c->bulges.size(), 6u);
    EXPECT_EQ(c->bulges[3], 1e-12);
    EXPECT_TRUE(std::signbit(c->bulges[4]));
    EXPECT_EQ(c->identifiers, (std::vector<int32_t>{0, 0, 7, 0, -3, 0}));
    ASSERT_EQ(c->widths.size(), 6u);
    EXPECT_EQ(c->widths[2].end, 0.75);
    EXPECT_EQ(c->widths[4].start, 0.0);
    EXPECT_EQ(c->widths[5].start, 0.25);
  }
  {
    // A negative zero is not the zero a rebuilt vertex takes: a DXF file tells them apart.
    const KvDbObjectId id = add2d({{KvGePoint3d(0, 0, 0)},
                                   {KvGePoint3d(1, 0, -0.0)},
                                   {KvGePoint3d(2, 0, 0), 0, 0.0, 0.0, -0.0}});
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    convertAfterLoad(id);
    const KvDb2dPolylineCache* c = cache2d(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->heights.size(), 3u);
    EXPECT_EQ(c->bulges.size(), 3u);
    EXPECT_TRUE(std::signbit(KvDb2dVertex::cast(ids[1].openOrThrow().get())->fetchPosition().z));
    EXPECT_TRUE(std::signbit(KvDb2dVertex::cast(ids[2].openOrThrow().get())->fetchBulge()));
    EXPECT_FALSE(std::signbit(KvDb2dVertex::cast(ids[0].openOrThrow().get())->fetchBulge()));
  }
  {
    // The flag list starts at the first vertex that is not a plain 3D vertex (32).
    const std::vector<Vertex3d> spatial = {{KvGePoint3d(0, 0, 0), 32},
                                           {KvGePoint3d(1, 0, 0), 32},
                                           {KvGePoint3d(2, 0, 0), 16},
                                           {KvGePoint3d(3, 0, 0), 8}};
    const KvDbObjectId id = add3d(spatial);
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    convertAfterLoad(id);
    const KvDb3dPolylineCache* c = cache3d(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, (std::vector<uint8_t>{32, 32, 16, 8}));
    const uint8_t expected[] = {32, 32, 16, 8};
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(KvDb3dPolylineVertex::cast(ids[k].openOrThrow().get())->fetchVertexFlags(),
                expected[k]);
    const KvDbObjectId plain = add3d(plain3d(1000));
    const std::vector<KvDbObjectId> many = vertexIds(plain);
    convertAfterLoad(plain);
    ASSERT_NE(cache3d(plain), nullptr);
    EXPECT_TRUE(cache3d(plain)->flags.empty());
    const auto v = KvDb3dPolylineVertex::cast(many[500].openOrThrow().get());
    EXPECT_EQ(v->fetchVertexFlags(), 32);
    EXPECT_TRUE(v->fetchPosition().isEqualTo(plain3d(501)[500].at, KvGeTolerance{0.0, 0.0}));
  }
}

TEST_F(VertexCache, VerticesThatHoldMoreThanTheirPolylineGivesStayLoaded) {
  database->ensureRegApp(KvString(u"KEEP"));
  const auto mark = [](KvDbObjectId vertex) {
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"KEEP");
    chain->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    vertex.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  };
  struct Case {
    const char* what;
    int marked;       // of 10 vertices, the first ones get extended data
    bool other;       // vertex 9 goes on another layer
    bool dictionary;  // vertex 8 gets an extension dictionary
    bool cached;
  } cases[] = {
      {"five marked", 5, false, false, true},
      {"six marked", 6, false, false, false},
      {"four marked, one on another layer", 4, true, false, true},
      {"four marked, one on another layer, one with a dictionary", 4, true, true, false},
  };
  for (const Case& c : cases) {
    for (const bool flat : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (flat ? " 2D" : " 3D"));
      std::vector<Vertex2d> chain;
      for (int i = 0; i < 10; ++i)
        chain.push_back({KvGePoint3d(i, 1, 0)});
      const KvDbObjectId id = flat ? add2d(chain) : add3d(plain3d(10));
      const std::vector<KvDbObjectId> ids = vertexIds(id);
      for (int i = 0; i < c.marked; ++i)
        mark(ids[size_t(i)]);
      if (c.other)
        ASSERT_EQ(KvDbEntity::cast(ids[9].openOrThrow(KvDb::openForWriting).get())
                      ->putLayerId(drawing->layer0),
                  eOk);
      if (c.dictionary) ids[8].openOrThrow(KvDb::openForWriting)->ensureExtensionDictionary();
      const std::vector<KvArray<uint8_t>> before = recordsOf(ids);
      convertAfterLoad(id);
      EXPECT_EQ(flat ? cache2d(id) != nullptr : cache3d(id) != nullptr, c.cached);
      for (size_t i = 0; i < ids.size(); ++i) {
        const bool holdsMore = int(i) < c.marked || (c.other && i == 9) || (c.dictionary && i == 8);
        EXPECT_EQ(unloaded(ids[i]), c.cached && !holdsMore) << i;
      }
      EXPECT_EQ(recordsOf(ids), before);
    }
  }
}

// --- dropping and refreshing -------------------------------------------------------------------

TEST_F(VertexCache, TheFirstChangeOfTheCachedPolylineRebuildsEveryVertexAndDropsTheCache) {
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "2D" : "3D");
    const KvDbObjectId id = flat ? add2d(mixedChain()) : add3d(plain3d(7));
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    const std::vector<KvArray<uint8_t>> before = recordsOf(ids);
    convertAfterLoad(id);
    {
      const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
      // Opened for write alone: nothing changes yet.
      EXPECT_TRUE(flat ? cache2d(id) != nullptr : cache3d(id) != nullptr);
      for (const KvDbObjectId& v : ids)
        EXPECT_TRUE(unloaded(v));
      if (flat)
        KvDb2dPolyline::cast(open.get())->makeClosed();
      else
        KvDb3dPolyline::cast(open.get())->makeClosed();
      EXPECT_TRUE(flat ? cache2d(id) == nullptr : cache3d(id) == nullptr);
      for (const KvDbObjectId& v : ids)
        EXPECT_FALSE(unloaded(v));
    }
    EXPECT_FALSE(reactsThroughCache(id));
    EXPECT_EQ(vertexIds(id), ids);
    EXPECT_EQ(recordsOf(ids), before);
  }
}

TEST_F(VertexCache, AChangedVertexGoesIntoTheCacheAndAnErasedOneDropsIt) {
  const KvDbObjectId id = add2d(mixedChain());
  const std::vector<KvDbObjectId> ids = vertexIds(id);
  const std::vector<KvArray<uint8_t>> before = recordsOf(ids);
  convertAfterLoad(id);
  ASSERT_EQ(cache2d(id)->bulgeAt(1), 0.5);
  KvDb2dVertex::cast(ids[1].openOrThrow(KvDb::openForWriting).get())->putBulge(0.0);
  ASSERT_NE(cache2d(id), nullptr);
  EXPECT_EQ(cache2d(id)->bulges.size(), 6u);
  EXPECT_EQ(cache2d(id)->bulgeAt(1), 0.0);
  KvDb2dVertex::cast(ids[0].openOrThrow(KvDb::openForWriting).get())
      ->putPosition(KvGePoint3d(0, -2, 4));
  ASSERT_NE(cache2d(id), nullptr);
  EXPECT_TRUE(cache2d(id)->points[0].isEqualTo(KvGePoint2d(0, -2), KvGeTolerance{0.0, 0.0}));
  EXPECT_EQ(cache2d(id)->heightAt(0), 4.0);
  // The drawing from the cache shows the edits as the drawing from the vertices does.
  const Drawn cached = drawnBy(id);
  for (size_t k = 2; k < ids.size(); ++k)
    EXPECT_TRUE(unloaded(ids[k])) << k;
  const KvDbObjectId copy = add2d(mixedChain());
  const std::vector<KvDbObjectId> copyIds = vertexIds(copy);
  KvDb2dVertex::cast(copyIds[1].openOrThrow(KvDb::openForWriting).get())->putBulge(0.0);
  KvDb2dVertex::cast(copyIds[0].openOrThrow(KvDb::openForWriting).get())
      ->putPosition(KvGePoint3d(0, -2, 4));
  expectSameDrawing(cached, drawnBy(copy));

  // Erasing a vertex moves the places of those after it: the cache goes, every vertex comes back.
  ids[3].openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(cache2d(id), nullptr);
  for (const size_t k : {2, 4, 5}) {
    EXPECT_FALSE(unloaded(ids[k])) << k;
    EXPECT_EQ(writeDwg(ids[k], KvDb::kDwgAC1032), before[k]) << k;
  }

  // A 3D vertex moved.
  const KvDbObjectId spatial = add3d(plain3d(5));
  const std::vector<KvDbObjectId> corners = vertexIds(spatial);
  convertAfterLoad(spatial);
  KvDb3dPolylineVertex::cast(corners[2].openOrThrow(KvDb::openForWriting).get())
      ->putVertexFlags(16);
  KvDb3dPolylineVertex::cast(corners[3].openOrThrow(KvDb::openForWriting).get())
      ->putPosition(KvGePoint3d(9, 9, 9));
  ASSERT_NE(cache3d(spatial), nullptr);
  EXPECT_EQ(cache3d(spatial)->flags, (std::vector<uint8_t>{32, 32, 16, 32, 32}));
  EXPECT_TRUE(cache3d(spatial)->points[3].isEqualTo(KvGePoint3d(9, 9, 9), KvGeTolerance{0.0, 0.0}));
}

// --- drawing and rebuilding --------------------------------------------------------------------

TEST_F(VertexCache, DrawingReadsTheCacheAndLeavesTheVerticesUnloaded) {
  struct Case {
    const char* what;
    bool flat;
    std::vector<Vertex2d> chain;
    std::vector<Vertex3d> spatial;
    uint16_t flags;
  } cases[] = {
      {"mixed 2D", true, mixedChain(), {}, 0},
      {"closed 2D with widths",
       true,
       {{KvGePoint3d(0, 0, 0), 0, 1, 2, 0.3},
        {KvGePoint3d(5, 0, 0), 0, 2, 1, 0},
        {KvGePoint3d(5, 5, 0), 0, 1, 1, -1}},
       {},
       1},
      {"3D with a frame",
       false,
       {},
       {{KvGePoint3d(0, 0, 0), 16},
        {KvGePoint3d(1, 1, 1), 8},
        {KvGePoint3d(2, 0, 2), 16},
        {KvGePoint3d(3, 3, 0), 8},
        {KvGePoint3d(4, 0, 1), 16}},
       0},
      {"closed 3D", false, {}, plain3d(6), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = c.flat ? add2d(c.chain) : add3d(c.spatial);
    if (c.flags & 1) {
      const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
      if (c.flat)
        KvDb2dPolyline::cast(open.get())->makeClosed();
      else
        KvDb3dPolyline::cast(open.get())->makeClosed();
    }
    const Drawn fromVertices = drawnBy(id);
    ASSERT_FALSE(fromVertices.primitives.empty() && fromVertices.lightweight.empty());
    convertAfterLoad(id);
    const std::vector<KvDbObjectId> ids = vertexIds(id);
    expectSameDrawing(drawnBy(id), fromVertices);
    for (const KvDbObjectId& v : ids)
      EXPECT_TRUE(unloaded(v));
  }
}

TEST_F(VertexCache, AResolverAnswersOnlyForAnEntryOfItsPolylinesCache) {
  const KvDbObjectId id = add2d(mixedChain());
  const std::vector<KvDbObjectId> ids = vertexIds(id);
  convertAfterLoad(id);
  KvDbStub* stub = ids[2].stub();
  const KvRxObjectPtr good(stub->objectField());
  // An entry beyond the cache.
  stub->setPlaceholder(KvPlineCacheResolver::newResolver(stub, 6).get());
  EXPECT_EQ(errorRaisedBy([&] { ids[2].openOrThrow(); }), eInvalidIndex);
  EXPECT_TRUE(unloaded(ids[2]));
  // An owner that is no 2D polyline.
  stub->setPlaceholder(good.get());
  const KvDbObjectId line = add(KvDbLine::createInstance().get());
  stub->setOwner(line);
  EXPECT_EQ(errorRaisedBy([&] { ids[2].openOrThrow(); }), eNotThatKindOfClass);
  stub->setOwner(id);
  // Asked for anything but a database object, a resolver answers as any runtime object.
  EXPECT_EQ(stub->objectField()->extensionFor(KvDbObjectReactor::staticClass()), nullptr);
  EXPECT_TRUE(unloaded(ids[2]));
  const KvDb2dVertexPtr rebuilt = KvDb2dVertex::cast(ids[2].openOrThrow().get());
  EXPECT_EQ(rebuilt->fetchVertexIdentifier(), 7);
}

}  // namespace

}  // namespace kvdbpolylinevertexcachetest

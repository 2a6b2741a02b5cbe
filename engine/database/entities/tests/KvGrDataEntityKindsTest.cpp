// The proxy graphics an entity is saved with, played back, draw what the entity itself draws: for
// each kind the engine draws, the same primitives with the same numbers, and the same extents.
// (2D polylines and hatches have no drawing of their own yet: they draw nothing, so they are not
// in the table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntityImpl.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbProxyEntity.h"
#include "KvDbSolid.h"
#include "KvDbTestEntity.h"
#include "KvDbText.h"
#include "KvFallbackMeasurerScope.h"
#include "KvNoFontFilesScope.h"
#include "KvDbXline.h"
#include "KvGeExtents3d.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataFormat.h"
#include "KvGrDataLogDraw.h"
#include "KvGrDataSaver.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"

namespace kvgrdataentitykindstest {

namespace {

using kvgrdata_log::Entry;
using kvgrdata_log::LogDraw;
using Bytes = std::vector<uint8_t>;

// An entity that draws a proxy graphics stream, as a proxy entity does.
class Played : public KvDbTestEntity {
 public:
  explicit Played(Bytes bytes) : bytes_(std::move(bytes)) {}

 protected:
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    GrDataDrawer drawer(bytes_.data(), bytes_.size(), owningDatabase());
    drawer.play(draw);
    return true;
  }

 private:
  Bytes bytes_;
};

struct Kind {
  const char* name;
  std::function<KvSmartPtr<KvDbEntity>()> make;
  // From which version the stream holds every primitive the entity draws as it is drawn (a
  // lightweight polyline is one record from version 24 on); below it the recorder breaks them
  // into polylines and polygons and only the extents are compared. Release 14 streams hold no
  // transforms, so the recorder applies them to the geometry: extents only there too.
  int exactFrom;
  // What the entity holds besides itself, added once it is in the drawing.
  std::function<void(KvDbEntity*, KvDbDatabase*)> complete;
};

std::string describe(const std::vector<Entry>& log) {
  std::string text;
  for (const Entry& e : log) text += e.kind + "(" + std::to_string(e.numbers.size()) + ") ";
  return text;
}

// The objects, entities and I/O modules loaded: the recorder and the player, and a drawing of
// default contents to draw in.
class GrDataEntityKinds : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    // Texts measured with the fallback font, once the runtime runs.
    measurer = std::make_unique<KvFallbackMeasurerScope>();
    fonts = std::make_unique<KvNoFontFilesScope>();
    full = emptyDatabase();
    full->createDefaultObjects(0);
  }
  void TearDown() override {
    full = nullptr;
    measurer.reset();
    fonts.reset();
    KvDbDimStyleTest::TearDown();
  }

  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        full->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    return space->addEntity(entity);
  }

  std::unique_ptr<KvFallbackMeasurerScope> measurer;
  std::unique_ptr<KvNoFontFilesScope> fonts;
  KvSmartPtr<KvDbDatabase> full;
};

}  // namespace

TEST_F(GrDataEntityKinds, PlayedGraphicsDrawWhatTheEntityDraws) {
  const std::vector<Kind> kinds = {
      {"line",
       [] {
         auto e = KvDbLine::createInstance();
         e->putStartPoint({1, 2, 3});
         e->putEndPoint({4, -5, 6});
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"circle",
       [] {
         auto e = KvDbCircle::createInstance();
         e->putCenter({1, 2, 0});
         e->putRadius(3);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"tilted circle",
       [] {
         auto e = KvDbCircle::createInstance();
         e->putCenter({1, 2, 3});
         e->putRadius(0.5);
         e->putNormal(KvGeVector3d(0, 0.6, 0.8));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"arc",
       [] {
         auto e = KvDbArc::createInstance();
         e->putCenter({0, 0, 1});
         e->putRadius(2);
         e->putStartAngle(0.3);
         e->putEndAngle(2.5);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"point",
       [] {
         auto e = KvDbPoint::createInstance();
         e->putPosition({1, 2, 3});
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"ray",
       [] {
         auto e = KvDbRay::createInstance();
         e->putBasePoint({1, 1, 0});
         e->putDirection(KvGeVector3d(1, 2, 0));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"xline",
       [] {
         auto e = KvDbXline::createInstance();
         e->putBasePoint({1, 1, 0});
         e->putDirection(KvGeVector3d(0, 1, 1));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"face",
       [] {
         auto e = KvDbFace::createInstance();
         e->setVertexAt(0, {0, 0, 0});
         e->setVertexAt(1, {2, 0, 0});
         e->setVertexAt(2, {2, 1, 1});
         e->setVertexAt(3, {0, 1, 1});
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"solid",
       [] {
         auto e = KvDbSolid::createInstance();
         e->putPointAt(0, {0, 0, 0});
         e->putPointAt(1, {2, 0, 0});
         e->putPointAt(2, {0, 1, 0});
         e->putPointAt(3, {2, 1, 0});
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"lightweight polyline",
       [] {
         auto e = KvDbPolyline::createInstance();
         e->insertVertex(0, KvGePoint2d(0, 0), 0.5);
         e->insertVertex(1, KvGePoint2d(3, 0), 0.0);
         e->insertVertex(2, KvGePoint2d(3, 2), 0.0);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       24},
      {"text",
       [] {
         auto e = KvDbText::createInstance();
         e->putPosition({1, 2, 0});
         e->putHeight(2.5);
         e->putRotation(0.25);
         e->putTextString(KvString(u"Proxy 12"));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"ellipse",
       [] {
         auto e = KvDbEllipse::createInstance();
         e->putEllipse({0, 0, 0}, KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), 0.5, 0.0, 6.0);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       1000},
      {"trace",
       [] {
         auto e = KvDbTrace::createInstance();
         e->putPointAt(0, {0, 0, 0});
         e->putPointAt(1, {3, 0, 0});
         e->putPointAt(2, {0, 0.5, 0});
         e->putPointAt(3, {3, 0.5, 0});
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"multiline text",
       [] {
         auto e = KvDbMText::createInstance();
         e->putLocation({2, 3, 0});
         e->putTextHeight(1.5);
         e->putWidth(20);
         e->putContents(KvString(u"First\\PSecond line"));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       23},
      {"3D polyline",
       [] { return KvSmartPtr<KvDbEntity>(KvDb3dPolyline::createInstance().get()); }, 23,
       [](KvDbEntity* e, KvDbDatabase*) {
         auto* polyline = static_cast<KvDb3dPolyline*>(e);
         for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3),
                                      KvGePoint3d(4, 0, -1)}) {
           const auto vertex = KvDb3dPolylineVertex::createInstance();
           vertex->putPosition(p);
           polyline->appendVertex(vertex.get());
         }
       }},
      {"block reference",
       [] { return KvSmartPtr<KvDbEntity>(KvDbBlockReference::createInstance().get()); }, 23,
       [](KvDbEntity* e, KvDbDatabase* db) {
         const auto block = KvDbBlockTableRecord::createInstance();
         block->putName(KvString(u"KINDS"));
         KvDbBlockTablePtr::fromObject(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
             ->addRecord(block.get());
         const auto line = KvDbLine::createInstance();
         line->putStartPoint({0, 0, 0});
         line->putEndPoint({1, 1, 0});
         line->applyDatabaseDefaults(db);
         block->addEntity(line.get());
         const auto circle = KvDbCircle::createInstance();
         circle->putCenter({1, 0, 0});
         circle->putRadius(0.5);
         circle->applyDatabaseDefaults(db);
         block->addEntity(circle.get());
         auto* reference = static_cast<KvDbBlockReference*>(e);
         reference->putBlockRecordId(block->id());
         reference->putPosition({3, 4, 0});
         reference->putScaleFactors(2, 2, 2);
         reference->putRotation(0.5);
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const KvSmartPtr<KvDbEntity> entity = kind.make();
    entity->applyDatabaseDefaults(full.get());
    addToModelSpace(entity.get());
    if (kind.complete) kind.complete(entity.get(), full.get());
    // Versions whose streams keep the model transforms an entity pushes, and Release 14, whose
    // recorder applies them.
    for (const KvDb::DwgVersion version :
         {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(int(version));
      KvArray<uint8_t> recorded;
      try {
        kvdbRecordProxyGraphics(entity.get(), version, recorded, nullptr, true);
      } catch (const KvError& e) {
        ADD_FAILURE() << "recording: " << e.fullText().toAnsi();
        continue;
      }
      const Bytes bytes(recorded.begin(), recorded.end());
      LogDraw own(6);
      own.drawWhole(entity.get());
      if (bytes.size() <= 8u) {
        ADD_FAILURE() << "nothing recorded; drawn: " << describe(own.log);
        continue;
      }

      LogDraw played;
      GrDataDrawer drawer(bytes.data(), bytes.size(), full.get());
      EXPECT_TRUE(drawer.play(&played));
      EXPECT_FALSE(drawer.damaged());
      const std::vector<Entry> a = kvgrdata_log::geometryOf(own.log);
      const std::vector<Entry> b = kvgrdata_log::geometryOf(played.log);
      EXPECT_FALSE(b.empty());
      const bool exact = int(version) >= kind.exactFrom;
      if (exact)
        EXPECT_EQ(kvgrdata_log::compareLogs(a, b), "")
            << "drawn: " << describe(a) << "\nplayed: " << describe(b);

      KvGeExtents3d drawnBox, playedBox;
      try {
      // Rays and construction lines have no box.
      if (std::string(kind.name) == "ray" || std::string(kind.name) == "xline") {
        EXPECT_NE(entity->computeExtents(drawnBox), eOk);
        continue;
      }
      // The box of what the entity draws (a multiline text's own box is its column's width).
      ASSERT_TRUE(kvdbFastGeometricExtents(entity.get(), drawnBox));
      const KvSmartPtr<Played> proxy(new Played(bytes), kvAdopt);
      addToModelSpace(proxy.get());
      ASSERT_TRUE(kvdbFastGeometricExtents(proxy.get(), playedBox));
      // Curves broken into segments keep their ends on the curve: the box of the pieces lies
      // within the curve's own by at most the chord height.
      const double tolerance = exact || kind.exactFrom < 1000 ? 1e-9 : 1e-2;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(playedBox.minPoint[i], drawnBox.minPoint[i], tolerance) << i;
        EXPECT_NEAR(playedBox.maxPoint[i], drawnBox.maxPoint[i], tolerance) << i;
      }
      } catch (const KvError& e) {
        ADD_FAILURE() << "extents: " << e.fullText().toAnsi();
      }
    }
  }
}

// A proxy entity draws from the graphics it carries as PROXYSHOW says for display: 1 plays them,
// 0 draws nothing and 2 its class-name box; an explode, a recording and an extents calculation
// always play them, so a proxy measures as the entity it stands for.
TEST_F(GrDataEntityKinds, AProxyDrawsItsGraphicsAsProxyShowSays) {
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter({1, 2, 0});
  circle->putRadius(3);
  circle->applyDatabaseDefaults(full.get());
  addToModelSpace(circle.get());
  KvArray<uint8_t> recorded;
  kvdbRecordProxyGraphics(circle.get(), KvDb::kDwgAC1032, recorded, nullptr, true);
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  proxy->applyDatabaseDefaults(full.get());
  std::copy(recorded.begin(), recorded.end(),
            KvDbEntityImpl::of(proxy.get())->graphicsBuffer(size_t(recorded.length())));
  addToModelSpace(proxy.get());

  LogDraw own(2);
  own.drawWhole(circle.get());
  const std::vector<Entry> circleDrawing = kvgrdata_log::geometryOf(own.log);
  ASSERT_FALSE(circleDrawing.empty());

  struct Case {
    int32_t show;
    int32_t regen;
    const char* expected;  // "graphics", "nothing" or "box"
  };
  const Case cases[] = {
      {1, 2, "graphics"},          {0, 2, "nothing"},
      {2, 2, "box"},               {0, KvGrData::kExplodeRegen, "graphics"},
      {2, KvGrData::kExplodeRegen, "graphics"}, {0, KvGrData::kRecordingRegen, "graphics"},
      {0, KvGrData::kExtentsRegen, "graphics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.show) + " " + std::to_string(c.regen));
    host.assignPROXYSHOW(c.show);
    LogDraw draw(c.regen);
    draw.drawWhole(proxy.get());
    const std::vector<Entry> drawn = kvgrdata_log::geometryOf(draw.log);
    const std::string what = c.expected;
    if (what == "graphics") {
      EXPECT_EQ(kvgrdata_log::compareLogs(drawn, circleDrawing), "");
    } else if (what == "nothing") {
      EXPECT_TRUE(drawn.empty()) << describe(drawn);
    } else {
      // A flat box: the class name, then the bottom rectangle as a closed 5-point polyline.
      ASSERT_EQ(drawn.size(), 2u) << describe(drawn);
      EXPECT_TRUE(drawn[0].kind == "text" || drawn[0].kind == "simpletext") << describe(drawn);
      EXPECT_EQ(drawn[1].kind, "polyline");
      EXPECT_EQ(drawn[1].numbers.size(), 15u);
    }
  }
  // Hidden from display, the proxy still measures as the circle.
  host.assignPROXYSHOW(0);
  KvGeExtents3d circleBox, proxyBox;
  ASSERT_EQ(circle->computeExtents(circleBox), eOk);
  ASSERT_EQ(proxy->computeExtents(proxyBox), eOk);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(proxyBox.minPoint[i], circleBox.minPoint[i], 1e-9) << i;
    EXPECT_NEAR(proxyBox.maxPoint[i], circleBox.maxPoint[i], 1e-9) << i;
  }
  host.assignPROXYSHOW(1);
}

}  // namespace kvgrdataentitykindstest

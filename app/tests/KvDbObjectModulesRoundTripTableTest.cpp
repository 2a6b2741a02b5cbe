// The MPolygon, arc-aligned text and camera rows of the class x format x version round trip
// (KvDbRoundTripTable.h), and what whole drawings show of them: the MPolygon's POLYDISPLAY
// drawing, and the camera's link to its view, which DWG keeps and DXF does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../engine/database/entities/tests/KvDbRecordingDraw.h"
#include "KvDbArcAlignedText.h"
#include "KvDbArcAlignedTextModule.h"
#include "KvDbCamera.h"
#include "KvDbCameraModule.h"
#include "KvDbDictionaryVar.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonModule.h"
#include "KvGiPolyline.h"
#include "KvDbRoundTripTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"

namespace kvdbobjectmodulesroundtriptabletest {

namespace {

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

template <class T>
KvDbObjectId firstOf(KvDbDatabase* drawing) {
  KvDbObjectId first;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (first.isNull() && !id.objectErased() && KvSmartPtr<T>::queryFrom(id.openOrThrow().get()))
      first = id;
  });
  return first;
}

KvDbObjectId addToModelSpace(KvDbDatabase* drawing, KvDbEntity* entity) {
  entity->applyDatabaseDefaults(drawing);
  return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
             drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(entity);
}

KvArray<KvGePoint2d> points(std::initializer_list<KvGePoint2d> list) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : list)
    out.pushBack(p);
  return out;
}

KvDbObjectId addMPolygon(KvDbDatabase* drawing) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {});
  KvArray<double> bulges;
  for (double b : {0.0, 0.5, 0.0, 0.0})
    bulges.pushBack(b);
  m->appendLoop(points({{4, 4}, {4, 6}, {6, 6}, {6, 4}}), bulges);
  // A loop that crosses the outer one: kept apart, drawn and not filled.
  m->appendLoop(points({{8, 8}, {12, 8}, {12, 12}}), {}, false);
  m->orientLoops();
  m->putElevation(1.5);
  m->putPattern(0, KvString(u"_USER"));
  m->putPatternAngle(0.25);
  m->putPatternScale(2.0);
  KvCmColor fill;
  fill.setIndexColor(3);
  m->putFillColor(fill);
  return addToModelSpace(drawing, m.get());
}

std::string mpolygonFields(KvDbObjectId id) {
  const auto m = openAs<KvDbMPolygon>(id);
  std::string out = number(m->fetchElevation()) + "|" + std::string(m->fetchPatternName().toAnsi()) +
                    "|" + std::to_string(m->fetchPatternType()) + "|" +
                    number(m->fetchPatternAngle()) + "|" + number(m->fetchPatternScale()) + "|" +
                    std::to_string(m->patternLineCount()) + "|" +
                    std::to_string(m->fetchFillColor().indexValue()) + "|" +
                    std::to_string(m->allLoopsFilled());
  for (int32_t i = 0; i < m->loopCount(); ++i) {
    KvArray<KvGePoint2d> v;
    KvArray<double> b;
    m->fetchLoop(i, v, b);
    out += "|";
    for (int32_t k = 0; k < v.length(); ++k)
      out += "(" + number(v[k].x) + "," + number(v[k].y) + "," +
             number(k < b.length() ? b[k] : 0.0) + ")";
  }
  return out;
}

KvDbObjectId addArcText(KvDbDatabase* drawing) {
  const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
  t->putText(KvString(u"Riverside Walk"));
  t->putFontName(KvString(u"Arial"));
  t->putCenter(KvGePoint3d(5, 6, 0));
  t->putRadius(20.0);
  t->putTextHeight(0.375);
  t->putWidthFactor(0.9);
  t->putCharacterSpacing(0.125);
  t->putOffsetFromArc(0.5);
  t->putAngles(0.5, 2.5);
  t->putAlignment(2);
  t->putSide(2);
  t->putItalic(true);
  t->putFollowFlip(1);
  return addToModelSpace(drawing, t.get());
}

std::string arcTextFields(KvDbObjectId id) {
  const auto t = openAs<KvDbArcAlignedText>(id);
  return std::string(t->fetchText().toAnsi()) + "|" + t->fetchFontName().toAnsi() + "|(" +
         number(t->fetchCenter().x) + "," + number(t->fetchCenter().y) + ")|" +
         number(t->fetchRadius()) + "|" + number(t->fetchTextHeight()) + "|" +
         number(t->fetchWidthFactor()) + "|" + number(t->fetchCharacterSpacing()) + "|" +
         number(t->fetchOffsetFromArc()) + "|" + number(t->fetchStartAngle()) + "|" +
         number(t->fetchEndAngle()) + "|" + std::to_string(t->fetchAlignment()) +
         std::to_string(t->fetchSide()) + std::to_string(t->fetchItalic()) +
         std::to_string(t->fetchFollowFlip());
}

class ObjectModules : public KvDbRoundTripTableTest {
 protected:
  void SetUp() override {
    KvDbRoundTripTableTest::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbMPolygonModuleName), kvdbMPolygonModuleEntry),
              nullptr);
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbArcAlignedTextModuleName),
                                    kvdbArcAlignedTextModuleEntry),
              nullptr);
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbCameraModuleName), kvdbCameraModuleEntry),
              nullptr);
  }
};

// A perspective view with its camera, on layer "0"; the view names the camera before it is
// closed, so that closing it refreshes this camera instead of making one.
KvDbObjectId addCameraWithView(KvDbDatabase* drawing) {
  KvDbObjectId id;
  {
    const KvDbCameraPtr camera = KvDbCamera::createInstance();
    id = addToModelSpace(drawing, camera.get());
  }
  KvDbObjectId viewId;
  {
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(u"Entrance"));
    view->putTarget(KvGePoint3d(1, 2, 3));
    view->putViewDirection(KvGeVector3d(0, -10, 5));
    view->putLensLength(50.0);
    // A view that is not perspective loses its camera when it is closed.
    view->putPerspective(true);
    view->putCameraId(id);
    viewId = KvDbSymbolTable::cast(drawing->viewTableId().openOrThrow(KvDb::openForWriting).get())
                 ->addRecord(view.get());
  }
  const auto camera = openAs<KvDbCamera>(id, KvDb::openForWriting);
  camera->putViewId(viewId);
  camera->updateFromView();
  return id;
}

std::string linkedViewName(KvDbObjectId cameraId) {
  const auto camera = openAs<KvDbCamera>(cameraId);
  const KvDbObjectId view = camera->fetchViewId();
  if (view.isNull()) return "none";
  return std::string(openAs<KvDbViewTableRecord>(view)->fetchName().toAnsi()) + " camera " +
         (openAs<KvDbViewTableRecord>(view)->fetchCameraId() == cameraId ? "back" : "other");
}

TEST_F(ObjectModules, MPolygonArcTextAndCameraRoundTrip) {
  KvDbRoundTripRow mpolygon;
  mpolygon.record = "MPOLYGON";
  mpolygon.make = [](KvDbDatabase* drawing) { addMPolygon(drawing); };
  mpolygon.find = [](KvDbDatabase* drawing) { return firstOf<KvDbMPolygon>(drawing); };
  mpolygon.fields = mpolygonFields;
  // Release 12 has no MPolygon; from Release 13 the class travels with the file.
  mpolygon.oldestDxf = KvDb::kDwgAC1012;

  KvDbRoundTripRow arcText;
  arcText.record = "ARCALIGNEDTEXT";
  arcText.make = [](KvDbDatabase* drawing) { addArcText(drawing); };
  arcText.find = [](KvDbDatabase* drawing) { return firstOf<KvDbArcAlignedText>(drawing); };
  arcText.fields = arcTextFields;
  // Releases before 14 hold its TEXTs in its place.
  arcText.oldestDwg = KvDb::kDwgAC1014;
  arcText.oldestDxf = KvDb::kDwgAC1014;

  KvDbRoundTripRow camera;
  camera.record = "CAMERA";
  camera.make = [](KvDbDatabase* drawing) { addCameraWithView(drawing); };
  camera.find = [](KvDbDatabase* drawing) { return firstOf<KvDbCamera>(drawing); };
  // DXF keeps only the entity groups: what every file keeps is the entity's own layer.
  camera.fields = [](KvDbObjectId id) {
    return std::string(openAs<KvDbCamera>(id)->fetchLayerName().toAnsi());
  };
  camera.oldestDwg = KvDb::kDwgAC1018;
  camera.oldestDxf = KvDb::kDwgAC1018;
  runRoundTripTable({mpolygon, arcText, camera});
}

TEST_F(ObjectModules, CameraKeepsItsViewLinkInDwgOnly) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvDbObjectId id = addCameraWithView(drawing.get());
  EXPECT_EQ(linkedViewName(id), "Entrance camera back");
  const auto made = openAs<KvDbCamera>(id);
  EXPECT_NEAR(made->fetchHorizontalFieldAngle(), 0.6733, 1e-4);
  EXPECT_NEAR(made->fetchVerticalFieldAngle(), 0.4711, 1e-4);
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    const char* link;
  };
  for (const Case& c : {Case{0, KvDb::kDwgAC1018, "Entrance camera back"},
                        Case{0, KvDb::kDwgAC1032, "Entrance camera back"},
                        Case{1, KvDb::kDwgAC1032, "none"}, Case{2, KvDb::kDwgAC1024, "none"}}) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), c.fileType, c.version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    const KvDbObjectId back = firstOf<KvDbCamera>(read.get());
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(linkedViewName(back), c.link);
  }
  // The save changed nothing in the drawing saved.
  EXPECT_EQ(linkedViewName(id), "Entrance camera back");
}

// The world drawing of one pass that counts the fills (nested drawings of the inner hatch) and
// the boundaries (whole lightweight polylines) besides the recorded primitives.
class CountingWorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit CountingWorldDraw(int32_t kind)
      : KvRecordingDrawOf(kind), world_(geometry_, nested, boundaries) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  int nested = 0;
  size_t boundaries = 0;

 private:
  class Geometry : public KvRecordingWorldGeometry {
   public:
    Geometry(KvRecordingGeometry& r, int& nested, size_t& boundaries)
        : KvRecordingWorldGeometry(r), nested_(nested), boundaries_(boundaries) {}
    bool drawNested(const KvGiDrawable*) override {
      ++nested_;
      return true;
    }
    void emitLwPolyline(const KvGiPolyline&, uint32_t first, uint32_t count) override {
      if (first == 0 && count == 0) ++boundaries_;
    }

   private:
    int& nested_;
    size_t& boundaries_;
  };
  mutable Geometry world_;
};

TEST_F(ObjectModules, PolyDisplayChoosesFillAndBoundaries) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvDbObjectId id = addMPolygon(drawing.get());
  struct Case {
    const char* polyDisplay;  // null: no entry
    int32_t kind;
    int fills;
    bool boundaries;
    size_t boundaryCount;
  };
  // Three loops: the square, the hole and the crossing triangle, each one whole polyline.
  const Case cases[] = {
      {nullptr, 2, 1, true, 3},  {"0", 2, 1, true, 3}, {"1", 2, 1, false, 0},
      {"2", 2, 0, true, 3},      {"1", 7, 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.polyDisplay ? c.polyDisplay : "none") + " kind " +
                 std::to_string(c.kind));
    if (c.polyDisplay) {
      const KvSmartPtr<KvDbDictionaryVar> variable = KvDbDictionaryVar::cast(
          drawing->variableDictionaryEntry(KvString(u"POLYDISPLAY"), KvDb::openForWriting).get());
      variable->setValueText(KvString(c.polyDisplay, kvCodePageUtf8));
    }
    CountingWorldDraw draw(c.kind);
    const auto m = openAs<KvDbMPolygon>(id);
    EXPECT_TRUE(m->onDrawWorld(&draw));
    EXPECT_EQ(draw.nested, c.fills);
    EXPECT_EQ(draw.boundaries, c.boundaryCount);
    // Drawn again at the same deviation: the same boundaries from the cache.
    CountingWorldDraw again(c.kind);
    m->onDrawWorld(&again);
    EXPECT_EQ(again.boundaries, draw.boundaries);
  }
}

}  // namespace

}  // namespace kvdbobjectmodulesroundtriptabletest

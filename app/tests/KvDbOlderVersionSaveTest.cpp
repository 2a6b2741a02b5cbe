// A save for an older version runs the header round trip's conversion for real: the file holds
// the converted drawing, and the drawing leaves the save with the objects, erasures, classes and
// version it came with. Reading such a file back marks the drawing as the newest version with
// the header values the older version implies.
#include <gtest/gtest.h>

#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbolderversionsavetest {

namespace {

struct State {
  std::map<uint64_t, std::pair<std::string, bool>> objects;  // class name, erased
  std::vector<std::string> classes;
  int32_t version = 0;
  int32_t maintenance = 0;
  bool operator==(const State&) const = default;
};

State stateOf(KvDbDatabase* database) {
  State state;
  const uint64_t seed = database->fetchHANDSEED().value();
  for (uint64_t handle = 1; handle < seed; ++handle) {
    const KvDbObjectId id = database->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull()) continue;
    const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading, true);
    if (object)
      state.objects[handle] = {object->dynamicClass()->className().toAnsi(),
                               object->isMarkedErased()};
  }
  for (KvRxClass* c : database->drawingClasses())
    state.classes.push_back(c ? c->className().toAnsi() : std::string());
  state.version = database->fileVersion(&state.maintenance);
  return state;
}

class KvDbOlderVersionSave : public KvDbDrawingEngineTest<> {
 protected:
  std::string save(int32_t fileType, KvDb::DwgVersion version,
                   KvSmartPtr<KvMemoryStream>* kept = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    if (!stream) return std::string();
    if (kept) *kept = stream;
    return contentsOf(stream.get());
  }

  KvSmartPtr<KvDbDatabase> load(KvMemoryStream* stream) { return loadDrawing(stream); }
};

bool has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

}  // namespace

TEST_F(KvDbOlderVersionSave, TheFileIsConvertedAndTheDrawingComesBackAsItWas) {
  const struct {
    KvDb::DwgVersion version;
    bool roundTrip;
    int layouts;       // LAYOUT objects in the file (-1: not looked at)
    bool plotStyles;   // "ACAD_PLOTSTYLENAME" in the file
    bool layoutClass;  // the LAYOUT class is listed
    bool restored;     // the drawing leaves the save as it came
  } cases[] = {
      // With round trip on, R14 takes the layouts out of their dictionary but keeps the objects,
      // which the writer still reaches through the paper-space record; the block of the second
      // layout, erased for the file, is not given back by the rollback: its table refuses the
      // unerase as a duplicate name.
      {KvDb::kDwgAC1014, true, -1, false, true, false},
      {KvDb::kDwgAC1014, false, 0, false, false, true},
      {KvDb::kDwgAC1015, true, 1, true, true, true},
      {KvDb::kDwgAC1015, false, 1, true, true, true},
      {KvDb::kDwgAC1032, true, 1, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << (c.roundTrip ? " on" : " off"));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    database = newDatabase();
    database->createDefaultObjects(0);
    const State before = stateOf(database.get());
    ASSERT_EQ(before.version, 33);
    ASSERT_EQ(before.maintenance, 55);
    const std::string file = save(1, c.version);
    if (c.layouts >= 0) {
      EXPECT_EQ(has(file, "\r\nLAYOUT\r\n"), c.layouts == 1);
    }
    EXPECT_EQ(has(file, "ACAD_PLOTSTYLENAME"), c.plotStyles);
    const size_t classes = file.find("CLASSES");
    // The section's name on a line of its own: the TABLESTYLE class is listed before it.
    const size_t tables = file.find("\r\nTABLES\r\n");
    ASSERT_NE(tables, std::string::npos);
    const std::string classSection =
        classes == std::string::npos ? std::string() : file.substr(classes, tables - classes);
    EXPECT_EQ(has(classSection, "AcDbLayout"), c.layoutClass) << classSection;
    if (!c.restored) continue;
    const State after = stateOf(database.get());
    EXPECT_EQ(after.classes, before.classes);
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.maintenance, before.maintenance);
    for (const auto& [handle, object] : before.objects) {
      const auto found = after.objects.find(handle);
      ASSERT_NE(found, after.objects.end()) << std::hex << handle;
      EXPECT_EQ(found->second, object) << std::hex << handle << " " << object.first;
    }
    // What the conversion added is gone again.
    for (const auto& [handle, object] : after.objects) {
      if (!before.objects.count(handle)) {
        EXPECT_TRUE(object.second) << std::hex << handle;
      }
    }
  }
  host.assignSAVEROUNDTRIP(true);
}

TEST_F(KvDbOlderVersionSave, ThePlotStyleNamesKeepTheirDefaultEntryThroughEveryFile) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } cases[] = {{0, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1032}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileType << " " << int(c.version));
    database = newDatabase();
    database->createDefaultObjects(0);
    KvSmartPtr<KvMemoryStream> stream;
    save(c.fileType, c.version, &stream);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    ASSERT_TRUE(loaded);
    const auto names = KvDbDictionaryWithDefault::cast(
        loaded->plotStyleNameDictionaryId(false).openOrThrow().get());
    ASSERT_TRUE(names);
    const KvDbObjectId normal = names->idFor(KvString(u"Normal"));
    ASSERT_FALSE(normal.isNull());
    EXPECT_EQ(names->defaultId(), normal);
  }
}

namespace {

// Every report of an audit as "name|value".
class ReportedLines : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString&,
                      const KvString&) override {
    lines.push_back((name + u"|" + value).toAnsi());
  }
  std::vector<std::string> lines;
};

}  // namespace

// Release 13 and 14 files hold no plot settings and no plot style names (the files saved here
// are made without them, as the programs of those releases wrote them): the drawing read from
// one takes both dictionaries, so that the audit of the conversion finds nothing missing in a
// file that never had them.
TEST_F(KvDbOlderVersionSave, ARelease13Or14DrawingTakesThePlotDictionariesOfLaterVersions) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(int(version));
    database = newDatabase();
    database->createDefaultObjects(0);
    {
      const auto named = KvDbDictionary::cast(
          database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
      for (const char16_t* key : {u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME"}) {
        const KvDbObjectId held = named->removeKey(KvString(key));
        ASSERT_FALSE(held.isNull());
        ASSERT_EQ(held.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
      }
    }
    KvSmartPtr<KvMemoryStream> stream;
    save(0, version, &stream);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->plotSettingsDictionaryId(false).isNull());
    EXPECT_FALSE(loaded->plotStyleNameDictionaryId(false).isNull());
    ReportedLines looking;
    looking.setFixErrors(false);
    loaded->runAudit(&looking);
    for (const std::string& line : looking.lines)
      EXPECT_EQ(line.find("dictionary missing"), std::string::npos) << line;
  }
}

TEST_F(KvDbOlderVersionSave, ReadingAnOlderFileMarksTheDrawingAsTheNewestVersion) {
  KvSmartPtr<KvMemoryStream> stream;
  save(1, KvDb::kDwgAC1014, &stream);
  ASSERT_TRUE(stream);
  const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
  ASSERT_TRUE(loaded);
  int32_t maintenance = 0;
  EXPECT_EQ(loaded->fileVersion(&maintenance), KvDb::kDwgAC1032);
  EXPECT_EQ(maintenance, 55);
  // An R14 file implies DIMTMOVE 2.
  EXPECT_EQ(loaded->databaseImpl()->header_.dim.dimtmove, 2);
}

namespace {

std::vector<std::string> entityClassesOf(KvDbObjectId blockId) {
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvDbBlockTableRecord::query(blockId.openOrThrow().get());
  std::vector<std::string> classes;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id))
    classes.push_back(id.openOrThrow()->dynamicClass()->className().toAnsi());
  return classes;
}

}  // namespace

// Release 12 has no block records: the spaces are the blocks "$MODEL_SPACE" and "$PAPER_SPACE",
// and a file that named them otherwise would read back with two more ordinary blocks and
// the spaces' contents out of reach.
TEST_F(KvDbOlderVersionSave, Release12DxfSpacesReadBackAsTheSpaces) {
  {
    const KvSmartPtr<KvDbLine> inModel = KvDbLine::createInstance();
    inModel->putEndPoint(KvGePoint3d(1, 2, 0));
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(inModel.get());
    const KvSmartPtr<KvDbCircle> inPaper = KvDbCircle::createInstance();
    inPaper->putRadius(3);
    KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(inPaper.get());
  }

  KvSmartPtr<KvMemoryStream> stream;
  const std::string file = save(1, KvDb::kDwgAC1009, &stream);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(has(file, "\r\n$MODEL_SPACE\r\n")) << file.substr(0, 400);
  EXPECT_TRUE(has(file, "\r\n$PAPER_SPACE\r\n"));
  EXPECT_FALSE(has(file, "*MODEL_SPACE"));
  EXPECT_EQ(kvdbRecordNameOf(database->modelSpaceBlockId()), KvString(u"*Model_Space"));
  EXPECT_EQ(kvdbRecordNameOf(database->paperSpaceBlockId()), KvString(u"*Paper_Space"));

  const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
  try {
    loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError& e) {
    FAIL() << "the load failed: " << e.fullText().toAnsi();
  }
  EXPECT_EQ(entityClassesOf(loaded->modelSpaceBlockId()), std::vector<std::string>{"AcDbLine"});
  EXPECT_EQ(entityClassesOf(loaded->paperSpaceBlockId()), std::vector<std::string>{"AcDbCircle"});
  std::vector<std::string> listed;
  const KvDbSymbolTablePtr blocks =
      KvDbSymbolTable::cast(loaded->blockTableId().openOrThrow().get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step())
    listed.push_back(kvdbRecordNameOf(it->recordId()).toAnsi());
  for (const std::string& name : listed) {
    EXPECT_NE(name, "$MODEL_SPACE");
    EXPECT_NE(name, "*MODEL_SPACE");
    EXPECT_NE(name, "$PAPER_SPACE");
    EXPECT_NE(name, "*PAPER_SPACE");
  }
}

// Release 14 names are short, so a save for it shortens an application's long name. The
// extended data that names the application follows its record: the DXF file names it as its
// APPID record is named, the DWG file points at that record, and reading either gives the data
// its application again.
TEST_F(KvDbOlderVersionSave, ExtendedDataFollowsItsApplicationThroughAShortenedName) {
  const KvString longName(u"KVTEST_APPLICATION_WITH_A_RATHER_LONG_NAME");
  const KvString shortName(u"KVTEST_APPLICATION_WITH_A_");
  {
    const KvSmartPtr<KvDbSymbolTable> apps =
        KvDbSymbolTable::cast(database->regAppTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(longName);
    apps->addRecord(app.get());
  }
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    id = KvDbBlockTableRecord::query(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(line.get());
    const KvResBufPtr chain = KvResBuf::createWithString(1001, longName);
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"kept")).get());
    id.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  }
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType ? "DXF" : "DWG");
    KvSmartPtr<KvMemoryStream> stream;
    const std::string file = save(fileType, KvDb::kDwgAC1014, &stream);
    ASSERT_TRUE(stream);
    if (fileType == 1) {
      const std::string named = "\r\n1001\r\n" + std::string(shortName.toAnsi()) + "\r\n";
      EXPECT_TRUE(has(file, named.c_str())) << "the data names the record as the file names it";
      EXPECT_FALSE(has(file, longName.toAnsi()));
    }
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    ASSERT_TRUE(loaded);
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(loaded->modelSpaceBlockId().openOrThrow().get());
    const KvDbObjectPtr twin = space->nextEntityId(KvDbObjectId()).openOrThrow();
    // A DWG file's round trip gives the record its long name back; DXF keeps the short one. The
    // data names its application as the drawing now names it.
    const KvString name = fileType == 0 ? longName : shortName;
    const KvSmartPtr<KvDbSymbolTable> apps =
        KvDbSymbolTable::cast(loaded->regAppTableId().openOrThrow().get());
    EXPECT_FALSE(apps->fetchRecordId(name).isNull());
    const KvResBufPtr data = twin->xDataFor(name);
    ASSERT_TRUE(data) << "the data lost its application";
    ASSERT_TRUE(data->nextInChain());
    EXPECT_EQ(data->nextInChain()->stringValue(), KvString(u"kept"));
  }
}

// Extended data stays with its application's record when the record is renamed, in the
// drawing and in the files written after.
TEST_F(KvDbOlderVersionSave, ExtendedDataStaysWithARenamedApplication) {
  KvDbObjectId application;
  {
    const KvSmartPtr<KvDbSymbolTable> apps =
        KvDbSymbolTable::cast(database->regAppTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"OLD_NAME"));
    application = apps->addRecord(app.get());
  }
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    id = KvDbBlockTableRecord::query(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(line.get());
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"OLD_NAME"));
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"kept")).get());
    id.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  }
  const auto valueFor = [](KvDbObjectId of, const char16_t* name) {
    const KvResBufPtr data = of.openOrThrow()->xDataFor(KvString(name));
    return data && data->nextInChain() ? std::string(data->nextInChain()->stringValue().toAnsi())
                                       : std::string("(none)");
  };
  // A save lists the drawing's applications.
  ASSERT_FALSE(save(0, KvDb::kDwgAC1032).empty());
  KvDbSymbolTableRecord::cast(application.openOrThrow(KvDb::openForWriting).get())
      ->putName(KvString(u"NEW_NAME"));
  EXPECT_EQ(valueFor(id, u"NEW_NAME"), "kept");
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType ? "DXF" : "DWG");
    KvSmartPtr<KvMemoryStream> stream;
    ASSERT_FALSE(save(fileType, KvDb::kDwgAC1032, &stream).empty());
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(valueFor(loaded->getObjectIdByHandle(id.handle()), u"NEW_NAME"), "kept");
  }
}

// Files before Release 14 have no lightweight polyline: a 2D polyline with its vertices takes
// its place in the file, and the drawing has the lightweight one back after the save.
TEST_F(KvDbOlderVersionSave, LightweightPolylinesGoIntoOlderFilesAs2dPolylines) {
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    polyline->insertVertex(0, KvGePoint2d(0, 0), 0.5);
    polyline->insertVertex(1, KvGePoint2d(4, 0));
    polyline->insertVertex(2, KvGePoint2d(4, 3));
    polyline->putConstantWidth(0.25);
    polyline->putClosed(true);
    polyline->putElevation(2);
    polyline->putColorIndex(3);
    id = KvDbBlockTableRecord::query(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(polyline.get());
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1012}) {
    SCOPED_TRACE(int(version));
    KvSmartPtr<KvMemoryStream> stream;
    const std::string file = save(1, version, &stream);
    ASSERT_TRUE(stream);
    // (An R13 file still lists the class.)
    EXPECT_FALSE(has(file, "  0\r\nLWPOLYLINE\r\n"));
    EXPECT_TRUE(has(file, "  0\r\nPOLYLINE\r\n"));
    // The drawing is as it was.
    EXPECT_EQ(std::string(id.openOrThrow()->dynamicClass()->className().toAnsi()), "AcDbPolyline");
    EXPECT_EQ(entityClassesOf(database->modelSpaceBlockId()),
              std::vector<std::string>{"AcDbPolyline"});

    // Read back as the file holds its polylines, not as lightweight ones.
    host.assignPLINETYPE(0);
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    try {
      loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      FAIL() << "the load failed: " << e.fullText().toAnsi();
    }
    ASSERT_EQ(entityClassesOf(loaded->modelSpaceBlockId()),
              std::vector<std::string>{"AcDb2dPolyline"});
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(loaded->modelSpaceBlockId().openOrThrow().get());
    const KvSmartPtr<KvDb2dPolyline> twin = KvSmartPtr<KvDb2dPolyline>::queryFrom(
        space->nextEntityId(KvDbObjectId()).openOrThrow().get());
    ASSERT_TRUE(twin);
    bool closed = false;
    EXPECT_EQ(twin->curveIsClosed(closed), eOk);
    EXPECT_TRUE(closed);
    EXPECT_DOUBLE_EQ(twin->fetchElevation(), 2);
    EXPECT_EQ(twin->fetchColorIndex(), 3);
    std::vector<std::tuple<double, double, double, double>> vertices;
    for (KvDbObjectIteratorPtr it = twin->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb2dVertex> v =
          KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity(KvDb::openForReading).get());
      ASSERT_TRUE(v);
      vertices.emplace_back(v->fetchPosition().x, v->fetchPosition().y, v->fetchBulge(),
                            v->fetchStartWidth());
    }
    const std::vector<std::tuple<double, double, double, double>> expected = {
        {0, 0, 0.5, 0.25}, {4, 0, 0, 0.25}, {4, 3, 0, 0.25}};
    EXPECT_EQ(vertices, expected);
  }
}

// Release 12 has no ellipse: a 2D polyline through points along it takes its place in the file,
// eight to a quarter turn, closed for a whole ellipse.
TEST_F(KvDbOlderVersionSave, EllipsesGoIntoRelease12FilesAsPolylinesThroughTheirPoints) {
  const struct {
    double start, end;
    bool closed;
    size_t vertices;
  } cases[] = {{0, 2 * std::numbers::pi, true, 32}, {0, std::numbers::pi / 2, false, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
      ellipse->putEllipse(KvGePoint3d(10, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), 0.5,
                          c.start, c.end);
      id = KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(ellipse.get());
    }
    KvSmartPtr<KvMemoryStream> stream;
    save(1, KvDb::kDwgAC1009, &stream);
    ASSERT_TRUE(stream);
    EXPECT_EQ(std::string(id.openOrThrow()->dynamicClass()->className().toAnsi()), "AcDbEllipse");

    // Read back as the file holds its polylines, not as lightweight ones.
    host.assignPLINETYPE(0);
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    try {
      loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      FAIL() << "the load failed: " << e.fullText().toAnsi();
    }
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(loaded->modelSpaceBlockId().openOrThrow().get());
    const KvSmartPtr<KvDb2dPolyline> polyline = KvSmartPtr<KvDb2dPolyline>::queryFrom(
        space->nextEntityId(KvDbObjectId()).openOrThrow().get());
    ASSERT_TRUE(polyline);
    bool closed = false;
    polyline->curveIsClosed(closed);
    EXPECT_EQ(closed, c.closed);
    std::vector<KvGePoint3d> points;
    for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step())
      points.push_back(KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get())->fetchPosition());
    ASSERT_EQ(points.size(), c.vertices);
    // Every vertex lies on the ellipse; the first is where it starts.
    for (const KvGePoint3d& p : points) {
      const double u = (p.x - 10) / 4, v = (p.y - 5) / 2;
      EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
    }
    EXPECT_NEAR(points.front().x, 14, 1e-9);
    EXPECT_NEAR(points.front().y, 5, 1e-9);
  }
}

}  // namespace kvdbolderversionsavetest

namespace kvdbolderversionsavetest {

// A 2D polyline read from a file of Release 14 or older becomes a lightweight polyline under its
// own handle while the host's PLINETYPE is 2 (the converter's setting), with its drawing kept;
// a spline-fit one, and one whose vertices hold what a lightweight polyline cannot, stay 2D
// polylines, as does every one read from a newer file or with PLINETYPE 0.
TEST_F(KvDbOlderVersionSave, TwoDPolylinesOfOlderFilesAreReadAsLightweightPolylines) {
  struct Made {
    KvDbHandle handle;
    std::vector<KvGePoint3d> points;
  };
  std::vector<Made> made;
  const auto add = [&](KvDb::Poly2dType kind, int16_t vertexColor) {
    const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
    polyline->putColorIndex(3);
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(polyline.get());
    const double y = double(made.size()) * 10;
    for (const KvGePoint3d& p :
         {KvGePoint3d(0, y, 0), KvGePoint3d(4, y, 0), KvGePoint3d(4, y + 3, 0)}) {
      const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(p);
      vertex->putBulge(p.x == 0 ? 0.5 : 0.0);
      polyline->appendVertex(vertex.get());
      vertex->putColorIndex(vertexColor);
    }
    if (kind != KvDb::k2dSimplePoly) polyline->putPolyType(kind);
    made.push_back({id.handle(), {}});
  };
  database = newDatabase();
  database->createDefaultObjects(0);
  add(KvDb::k2dSimplePoly, 3);
  add(KvDb::k2dFitCurvePoly, 3);
  add(KvDb::k2dCubicSplinePoly, 3);
  add(KvDb::k2dSimplePoly, 1);  // its vertices' colour is their own
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    int16_t plineType;
    std::vector<std::string> classes;
  } cases[] = {
      {0,
       KvDb::kDwgAC1014,
       2,
       {"AcDbPolyline", "AcDbPolyline", "AcDb2dPolyline", "AcDb2dPolyline"}},
      {1,
       KvDb::kDwgAC1009,
       2,
       {"AcDbPolyline", "AcDbPolyline", "AcDb2dPolyline", "AcDb2dPolyline"}},
      {0,
       KvDb::kDwgAC1015,
       2,
       {"AcDb2dPolyline", "AcDb2dPolyline", "AcDb2dPolyline", "AcDb2dPolyline"}},
      {0,
       KvDb::kDwgAC1014,
       0,
       {"AcDb2dPolyline", "AcDb2dPolyline", "AcDb2dPolyline", "AcDb2dPolyline"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)) + " PLINETYPE " +
                 std::to_string(c.plineType));
    KvSmartPtr<KvMemoryStream> stream;
    save(c.fileType, c.version, &stream);
    ASSERT_TRUE(stream);
    host.assignPLINETYPE(c.plineType);
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    host.assignPLINETYPE(2);
    ASSERT_TRUE(loaded);
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(i);
      const KvDbObjectId id = loaded->getObjectIdByHandle(made[i].handle);
      ASSERT_FALSE(id.isNull());
      const KvDbObjectPtr object = id.openOrThrow();
      EXPECT_EQ(std::string(object->dynamicClass()->className().toAnsi()), c.classes[i]);
      // What it draws is the source's: its points and bulges.
      const KvDbObjectPtr source =
          KvDbObjectId(database->getObjectIdByHandle(made[i].handle)).openOrThrow();
      const auto curve = KvDbCurve::cast(object.get());
      const auto original = KvDbCurve::cast(source.get());
      ASSERT_TRUE(curve && original);
      double end = 0, originalEnd = 0;
      curve->paramOfEnd(end);
      original->paramOfEnd(originalEnd);
      if (i != 2) {
        ASSERT_EQ(end, originalEnd);
        for (double t = 0; t <= end; t += 0.25) {
          KvGePoint3d p, q;
          curve->pointFromParam(t, p);
          original->pointFromParam(t, q);
          EXPECT_LT(p.distanceTo(q), 1e-9) << t;
        }
      }
    }
  }
}

}  // namespace kvdbolderversionsavetest

namespace kvdbolderversionsavetest {

namespace {

// The vertex identifiers of the drawing's 2D polylines, vertex by vertex, and whether any vertex
// still holds an extension dictionary.
std::vector<int32_t> vertexIdentifiersOf(KvDbDatabase* db, bool& dictionaries) {
  std::vector<int32_t> identifiers;
  dictionaries = false;
  const KvSmartPtr<KvDbBlockTableRecord> space =
      KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
       id = space->nextEntityId(id)) {
    const KvSmartPtr<KvDb2dPolyline> polyline =
        KvSmartPtr<KvDb2dPolyline>::queryFrom(id.openOrThrow().get());
    if (!polyline) continue;
    for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb2dVertex> v =
          KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity(KvDb::openForReading).get());
      if (!v) continue;
      identifiers.push_back(v->fetchVertexIdentifier());
      dictionaries = dictionaries || !v->extensionDictionaryId().isNull();
    }
  }
  return identifiers;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Release 13 to 2007 have no place for a vertex identifier: a vertex that has one carries it in
// a round-trip record, which the load takes back and removes; from Release 2010 on the vertex
// record holds it, and with the host's SAVEROUNDTRIP off an older file simply loses it.
TEST_F(KvDbOlderVersionSave, VertexIdentifiersTravelThroughOlderFilesInARoundTripRecord) {
  database = newDatabase();
  database->createDefaultObjects(0);
  {
    const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(polyline.get());
    const int32_t identifiers[] = {42, 0, -7};
    for (int i = 0; i < 3; ++i) {
      const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(KvGePoint3d(i, i * i, 0));
      vertex->putVertexIdentifier(identifiers[i]);
      polyline->appendVertex(vertex.get());
    }
  }
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool roundTrip;
    size_t records;  // "VERTEXIDENTIFIER" in a DXF file
    std::vector<int32_t> back;
  } kCases[] = {
      {1, KvDb::kDwgAC1015, true, 2, {42, 0, -7}},
      {1, KvDb::kDwgAC1021, true, 2, {42, 0, -7}},
      {0, KvDb::kDwgAC1015, true, 0, {42, 0, -7}},
      {0, KvDb::kDwgAC1021, true, 0, {42, 0, -7}},
      {1, KvDb::kDwgAC1024, true, 0, {42, 0, -7}},
      {0, KvDb::kDwgAC1032, true, 0, {42, 0, -7}},
      {1, KvDb::kDwgAC1015, false, 0, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)) +
                 (c.roundTrip ? " round trip" : " no round trip"));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    KvSmartPtr<KvMemoryStream> stream;
    const std::string file = save(c.fileType, c.version, &stream);
    host.assignSAVEROUNDTRIP(true);
    ASSERT_TRUE(stream);
    if (c.fileType == 1) EXPECT_EQ(occurrences(file, "VERTEXIDENTIFIER"), c.records);
    // The drawing keeps its identifiers and gains no record.
    bool dictionaries = true;
    EXPECT_EQ(vertexIdentifiersOf(database.get(), dictionaries),
              (std::vector<int32_t>{42, 0, -7}));
    EXPECT_FALSE(dictionaries);
    const KvSmartPtr<KvDbDatabase> loaded = load(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(vertexIdentifiersOf(loaded.get(), dictionaries), c.back);
    EXPECT_FALSE(dictionaries) << "the round-trip records are gone after the load";
  }
}

}  // namespace kvdbolderversionsavetest

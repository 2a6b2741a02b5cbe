// A 3D solid whose data are SAB of the 2013 table (a unit box made here) converted by the program
// to DWG and DXF of older and newer versions: the modeller gives each file its form (SAT text up
// to Release 2000 DWG and 2010 DXF, SAB from 2004 DWG and 2013 DXF) and the ACIS version of its
// table, never above the data's own; data already in that form go out byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "KvAcisFixtures.h"
#include "KvAppTestSupport.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbRegion.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvModelerGeometryModule.h"
#include "KvSolidModelSnapshot.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqsolidsconversiontest {

namespace {

constexpr int32_t kSat = KvModelerGeometry::kSatText;
constexpr int32_t kSab = KvModelerGeometry::kSabBinary;

KvTimeStamp fixedClock() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  t.setTime(14, 46, 44, 0);
  return t;
}

std::vector<uint8_t> boxSab() {
  const std::string sat = kvacisfixtures::boxesSat(1, true);
  ACIS::File file;
  file.clock = fixedClock;
  EXPECT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(),
                                 nullptr, 1, nullptr, false));
  std::string sab;
  file.writeToBytes(sab, ACIS::kWordBinary | 21800, 1, nullptr);
  return {sab.begin(), sab.end()};
}

// The box as SAB of version 21500 that ends with its last record: the header counts the records
// and no end marker follows, as some writers leave their data.
std::vector<uint8_t> boxSabWithoutEndMarker() {
  const std::string sat = kvacisfixtures::boxesSat(1, true);
  ACIS::File file;
  file.clock = fixedClock;
  EXPECT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(),
                                 nullptr, 1, nullptr, false));
  std::string written;
  file.writeToBytes(written, ACIS::kWordBinary | 21500, 1, nullptr);
  std::vector<uint8_t> sab(written.begin(), written.end());
  ACIS::File counted;
  EXPECT_TRUE(counted.readFromBytes(sab.data(), sab.size(), nullptr, 1, nullptr, false));
  // The second header integer, after the 15-byte tag and the version.
  const uint32_t records = uint32_t(counted.recordCount());
  for (int i = 0; i < 4; ++i)
    sab[19 + i] = uint8_t(records >> (8 * i));
  // The end marker as the binary writer lays it down: each word between the dashes a tag (the
  // last word's its own), its length and its text.
  std::string marker;
  const std::string words[] = {"End", "of", "ACIS", "data"};
  for (const std::string& word : words) {
    marker.push_back(char(&word == &words[3] ? ACIS::kTagIdentLast : ACIS::kTagIdentMore));
    marker.push_back(char(word.size()));
    marker += word;
  }
  EXPECT_GT(sab.size(), marker.size());
  EXPECT_EQ(std::string(sab.end() - std::ptrdiff_t(marker.size()), sab.end()), marker);
  sab.resize(sab.size() - marker.size());
  size_t taken = 0;
  EXPECT_TRUE(counted.readFromBytes(sab.data(), sab.size(), nullptr, 1, nullptr, false, &taken));
  EXPECT_EQ(taken, sab.size());
  return sab;
}

// The records of the data as SAT text of the version, without the header lines (the second one
// holds the date of the write).
std::string recordsAt(const std::vector<uint8_t>& data, int32_t version) {
  ACIS::File file;
  file.clock = fixedClock;
  if (!file.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) return "unread";
  std::string text;
  file.writeToBytes(text, version, 1, nullptr);
  return text.substr(text.find("body"));
}

KvSolidModelEntry onlySolidOf(KvqServices& engine, const std::string& path) {
  const KvSolidModelSnapshot s = kvSolidModelSnapshotOf(engine.readDrawing(path).get());
  EXPECT_EQ(s.solids.size(), 1u) << path;
  return s.solids.empty() ? KvSolidModelEntry() : s.solids.begin()->second;
}

// A 2018 DWG whose model space holds one solid of these data; the solid's handle.
uint64_t writeOneSolidDrawing(KvqServices& engine, const std::string& path,
                              const std::vector<uint8_t>& data) {
  const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
  const auto solid = KvDb3dSolid::createInstance();
  kvdbSetModelerData(*solid, data);
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(solid.get());
  const uint64_t handle = uint64_t(solid->id().handleValue());
  saveDrawingFile(database.get(), path, kFileTypeDwg, KvDb::kDwgAC1032);
  return handle;
}

// What a file of a version and type holds of a solid's data.
struct TargetForm {
  const char* version;
  int32_t fileType;
  int32_t word;
};

// Converts the source to each case's version and file type, into a file named after them, and
// hands the case and that file to check; a conversion that fails, or a fatal failure of a check,
// ends the run.
template <class Cases, class Check>
void convertToEach(KvqServices& engine, KvTempFolder& temp, const std::string& source,
                   const Cases& cases, Check check) {
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.version) + (c.fileType == kFileTypeDwg ? ".dwg" : ".dxf");
    SCOPED_TRACE(label);
    const std::string output = temp.path(label);
    ASSERT_EQ(engine.convertOneFile(source, output, c.fileType, outputVersionIndex(c.version)), 0)
        << engine.lastErrorText();
    check(c, output);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Converts the drawing of one solid-model entity of the class to each target: its data come back
// in the target's form and version with the same records (as `records` writes them at a version),
// no warning names the class, and the target of the data's own form and version (ownWord) keeps
// them byte for byte. Then the Release 2000 DWG, one of the targets, goes up to 2018 again: SAB
// of version 400, the records kept.
template <class Records>
void expectEveryTargetForm(KvqServices& engine, KvTempFolder& temp, const std::string& source,
                           const std::vector<uint8_t>& data, const char* className,
                           const std::vector<TargetForm>& targets, int32_t ownWord,
                           Records records) {
  ASSERT_NO_FATAL_FAILURE(convertToEach(
      engine, temp, source, targets, [&](const TargetForm& c, const std::string& output) {
        for (const std::string& warning : engine.warnings())
          EXPECT_EQ(warning.find(className), std::string::npos) << warning;
        const KvSolidModelEntry back = onlySolidOf(engine, output);
        EXPECT_EQ(back.format, c.word);
        const int32_t version = c.word & KvModelerGeometry::kVersionMask;
        EXPECT_EQ(records(back.data, version), records(data, version));
        if (c.word == ownWord) {
          EXPECT_TRUE(back.data == data) << "data rewritten needlessly";
        }
      }));
  const std::string up = temp.path("up-2018.dwg");
  ASSERT_EQ(engine.convertOneFile(temp.path("acad2000.dwg"), up, kFileTypeDwg,
                                  outputVersionIndex("acad2018")),
            0);
  const KvSolidModelEntry again = onlySolidOf(engine, up);
  EXPECT_EQ(again.format, kSab | 400);
  EXPECT_EQ(records(again.data, 400), records(data, 400));
}

}  // namespace

TEST(KvqSolidsConversion, SolidDataTakeTheTargetsFormAndVersion) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::vector<uint8_t> sab = boxSab();
  const std::string source = temp.path("box-2018.dwg");
  writeOneSolidDrawing(engine, source, sab);
  ASSERT_TRUE(onlySolidOf(engine, source).data == sab);
  expectEveryTargetForm(engine, temp, source, sab, "3DSOLID",
                        {
                            {"acad14", kFileTypeDwg, kSat | 106},
                            {"acad2000", kFileTypeDwg, kSat | 400},
                            {"acad2000", kFileTypeAsciiDxf, kSat | 400},
                            {"acad2010", kFileTypeAsciiDxf, kSat | 21500},
                            {"acad2004", kFileTypeDwg, kSab | 20800},
                            {"acad2010", kFileTypeDwg, kSab | 21500},
                            {"acad2013", kFileTypeAsciiDxf, kSab | 21800},
                            {"acad2018", kFileTypeDwg, kSab | 21800},
                        },
                        kSab | 21800, recordsAt);
}

// A region whose data hold no body, only the header record of the ASM versions, as every region
// of some 2018 drawings does. The modeller holds such a document as it holds any other, so each
// file gets the data in its own form and version, every record with it, where the region was
// once left out of every file that holds SAT text and kept its newer version in 2013 files.
std::vector<uint8_t> bodilessRegionSab() {
  const std::string sat =
      "22300 0 1 4 \n"
      "@14 Other Modeler @14 ACIS 223.00 NT @24 Wed May 05 14:46:44 2004 \n"
      "1 9.9999999999999995e-007 1e-010 \n"
      "asmheader $-1 -1 @13 225.1.0.65535 #\n"
      "End-of-ASM-data \n";
  ACIS::File file;
  file.clock = fixedClock;
  EXPECT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(),
                                 nullptr, 1, nullptr, false));
  std::string sab;
  file.writeToBytes(sab, ACIS::kWordBinary | 22300, 1, nullptr);
  return {sab.begin(), sab.end()};
}

// The data as SAT text of the version from its third line on (the second holds the date of the
// write): the tolerances, every record and the end marker.
std::string linesAfterTheHeaderAt(const std::vector<uint8_t>& data, int32_t version) {
  ACIS::File file;
  file.clock = fixedClock;
  if (!file.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) return "unread";
  std::string text;
  file.writeToBytes(text, version, 1, nullptr);
  const size_t second = text.find('\n');
  const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
  return third == std::string::npos ? "no header" : text.substr(third + 1);
}

TEST(KvqSolidsConversion, ARegionWithoutABodyKeepsItsRecordsInEveryForm) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::vector<uint8_t> sab = bodilessRegionSab();
  {
    ACIS::File file;
    ASSERT_TRUE(file.readFromBytes(sab.data(), sab.size(), nullptr, 1, nullptr, false));
    ASSERT_EQ(file.recordCount(), 1);
    ASSERT_EQ(file.firstBody(), nullptr);
  }
  const std::string source = temp.path("empty-region-2018.dwg");
  {
    const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
    const auto region = KvDbRegion::createInstance();
    kvdbSetModelerData(*region, sab);
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(region.get());
    saveDrawingFile(database.get(), source, kFileTypeDwg, KvDb::kDwgAC1032);
  }
  ASSERT_TRUE(onlySolidOf(engine, source).data == sab);
  expectEveryTargetForm(engine, temp, source, sab, "REGION",
                        {
                            {"acad14", kFileTypeDwg, kSat | 106},
                            {"acad2000", kFileTypeDwg, kSat | 400},
                            {"acad2000", kFileTypeAsciiDxf, kSat | 400},
                            {"acad2010", kFileTypeAsciiDxf, kSat | 21500},
                            {"acad2010", kFileTypeDwg, kSab | 21500},
                            {"acad2013", kFileTypeDwg, kSab | 21800},
                            {"acad2013", kFileTypeAsciiDxf, kSab | 21800},
                            {"acad2018", kFileTypeDwg, kSab | 22300},
                        },
                        kSab | 22300, linesAfterTheHeaderAt);
}

// Reads a DXF file with the independent library: its audit findings, then a line "faces N" for
// each 3D solid, N counted from the solid's SAT lines.
const char* const kCountFaces = R"PY(
import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for e in auditor.errors:
    print("problem: audit error %s" % e.message)
for e in doc.modelspace().query("3DSOLID"):
    print("faces %d" % sum(1 for line in e.sat if line.split(" ")[0] == "face"))
)PY";

// Solids the modeller builds as primitives go into files of every form: the records come back
// from each, and the independent reader audits the DXF files clean and finds each solid's faces.
TEST(KvqSolidsConversion, PrimitiveSolidsTravelThroughEveryForm) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull()) << "the program lists the modeller module";
  struct Primitive {
    std::function<void(KvModelerGeometry&)> make;
    int faces;
  } primitives[] = {
      {[](KvModelerGeometry& m) { m.makeBox(2, 3, 4); }, 6},
      {[](KvModelerGeometry& m) { m.makeWedge(2, 3, 4); }, 5},
      {[](KvModelerGeometry& m) { m.makeFrustum(3, 2, 1, 1); }, 3},
      {[](KvModelerGeometry& m) { m.makeSphere(2); }, 1},
      {[](KvModelerGeometry& m) { m.makeTorus(2, 3); }, 1},
      {[](KvModelerGeometry& m) { EXPECT_EQ(m.makePyramid(2, 6, 1, 0.5), eOk); }, 8},
  };
  const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
  std::vector<std::vector<uint8_t>> made;
  {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (const Primitive& p : primitives) {
      const KvModelerGeometryPtr modeler = creator->createGeometry();
      p.make(*modeler);
      std::vector<uint8_t> sat;
      ASSERT_EQ(modeler->writeAcis(sat, kSat | 700, 1), eOk);
      made.push_back(sat);
      const auto solid = KvDb3dSolid::createInstance();
      KvDbModelerGeometryImpl::of(solid.get())->attachModeler(modeler);
      space->addEntity(solid.get());
    }
  }
  struct Target {
    int32_t fileType;
    KvDb::DwgVersion version;
    int32_t word;
  // Never above the data's own version 700.
  } targets[] = {{kFileTypeAsciiDxf, KvDb::kDwgAC1015, kSat | 400},
                 {kFileTypeAsciiDxf, KvDb::kDwgAC1024, kSat | 700},
                 {kFileTypeDwg, KvDb::kDwgAC1015, kSat | 400},
                 {kFileTypeDwg, KvDb::kDwgAC1032, kSab | 700}};
  writeText(temp.path("faces.py"), kCountFaces);
  int n = 0;
  for (const Target& t : targets) {
    SCOPED_TRACE(n);
    const std::string path = temp.path("primitives-" + std::to_string(n++) +
                                       (t.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
    saveDrawingFile(database.get(), path, t.fileType, t.version);
    const KvSolidModelSnapshot s = kvSolidModelSnapshotOf(engine.readDrawing(path).get());
    ASSERT_EQ(s.solids.size(), made.size());
    size_t i = 0;
    const int32_t version = t.word & KvModelerGeometry::kVersionMask;
    for (const auto& entry : s.solids) {
      EXPECT_EQ(entry.second.format, t.word) << i;
      EXPECT_EQ(recordsAt(entry.second.data, version), recordsAt(made[i], version)) << i;
      ++i;
    }
    if (t.fileType != kFileTypeAsciiDxf || !kvHaveIndependentReader()) continue;
    const ProgramRun counted = runPythonScript(temp, {temp.path("faces.py"), path});
    ASSERT_EQ(counted.status, 0) << counted.err;
    std::string expected;
    for (const Primitive& p : primitives)
      expected += "faces " + std::to_string(p.faces) + "\n";
    EXPECT_EQ(counted.out, expected);
  }
}

// SAB data without an end marker run on, in a DWG record, into the fields after them: the modeller
// reads them (it knows their records) and the rest of the record is read from where they end.
// Files of their own form get the same bytes back; others get them converted.
TEST(KvqSolidsConversion, SabWithoutAnEndMarkerIsReadThroughTheModeller) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::vector<uint8_t> data = boxSabWithoutEndMarker();
  const std::vector<uint8_t> marked = boxSab();
  const std::string source = temp.path("no-marker-2010.dwg");
  {
    const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
    {
      const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
          database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
      const auto first = KvDb3dSolid::createInstance();
      kvdbSetModelerData(*first, data);
      space->addEntity(first.get());
      const auto second = KvDbBody::createInstance();
      kvdbSetModelerData(*second, marked);
      space->addEntity(second.get());
    }
    saveDrawingFile(database.get(), source, kFileTypeDwg, KvDb::kDwgAC1024);
  }
  struct Case {
    const char* version;  // the file the drawing is converted to, or null for the source
    int32_t word;
    bool sameBytes;  // the solid holds the data given, unchanged
  } cases[] = {{nullptr, kSab | 21500, true},
               {"acad2018", kSab | 21500, true},
               {"acad2000", kSat | 400, false},
               {"acad2004", kSab | 20800, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "source");
    std::string path = source;
    if (c.version) {
      path = temp.path(std::string(c.version) + ".dwg");
      ASSERT_EQ(engine.convertOneFile(source, path, kFileTypeDwg, outputVersionIndex(c.version)),
                0)
          << engine.lastErrorText();
    }
    const KvSolidModelSnapshot s = kvSolidModelSnapshotOf(engine.readDrawing(path).get());
    ASSERT_EQ(s.solids.size(), 2u);
    const KvSolidModelEntry& solid = s.solids.begin()->second;
    const KvSolidModelEntry& body = std::next(s.solids.begin())->second;
    EXPECT_EQ(solid.className, "AcDb3dSolid");
    EXPECT_EQ(body.className, "AcDbBody");
    EXPECT_EQ(solid.format, c.word);
    const int32_t version = c.word & KvModelerGeometry::kVersionMask;
    EXPECT_EQ(recordsAt(solid.data, version), recordsAt(data, version));
    EXPECT_EQ(solid.data == data, c.sameBytes);
    EXPECT_EQ(recordsAt(body.data, version), recordsAt(marked, version));
  }
}

// One drawing saved again and again: the first save that needs another form makes the solid's
// on-demand modeller build the real one, which the solid keeps; later saves use that same
// modeller, and a file of the data's own form receives the bytes first read, unchanged.
TEST(KvqSolidsConversion, ASolidKeepsTheModellerItsFirstConversionBuilt) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::vector<uint8_t> sab = boxSab();
  const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
  KvDbObjectId id;
  {
    const auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, sab);
    id = KvDbBlockTableRecord::query(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(solid.get());
  }
  auto heldModeler = [&] {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    return KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get())->modeler_;
  };
  ASSERT_NE(dynamic_cast<KvModelerGeometryOnDemand*>(heldModeler().get()), nullptr);
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    int32_t word;  // what the file holds
    bool loaded;   // the solid holds the real modeller after the save
  } cases[] = {
      // Same form first: nothing is built.
      {kFileTypeDwg, KvDb::kDwgAC1032, kSab | 21800, false},
      {kFileTypeDwg, KvDb::kDwgAC1015, kSat | 400, true},
      {kFileTypeDwg, KvDb::kDwgAC1032, kSab | 21800, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1024, kSat | 21500, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1027, kSab | 21800, true},
      {kFileTypeDwg, KvDb::kDwgAC1018, kSab | 20800, true},
  };
  const KvModelerGeometry* real = nullptr;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string path =
        temp.path("save-" + std::to_string(n++) + (c.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
    saveDrawingFile(database.get(), path, c.fileType, c.version);
    const KvModelerGeometryPtr held = heldModeler();
    EXPECT_EQ(dynamic_cast<KvModelerGeometryImpl*>(held.get()) != nullptr, c.loaded);
    if (c.loaded) {
      if (!real) real = held.get();
      EXPECT_EQ(held.get(), real) << "built again";
    }
    // What the drawing reports of its solid stays the data first given.
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    EXPECT_EQ(kvdbModelerFormatOf(*KvDbEntity::cast(object.get())), kSab | 21800);
    EXPECT_TRUE(kvdbModelerDataOf(*KvDbEntity::cast(object.get())) == sab);
    const KvSolidModelEntry back = onlySolidOf(engine, path);
    EXPECT_EQ(back.format, c.word);
    const int32_t version = c.word & KvModelerGeometry::kVersionMask;
    EXPECT_EQ(recordsAt(back.data, version), recordsAt(sab, version));
    if (c.word == (kSab | 21800)) EXPECT_TRUE(back.data == sab) << "data rewritten needlessly";
  }
  EXPECT_NE(real, nullptr);
}

// A 3D solid, region or body moved in the drawing is moved through the modeller: every file then
// holds the placed body, in its own form and version, and a move that is no uniform one changes
// nothing.
TEST(KvqSolidsConversion, AMovedSolidKeepsItsPlacementInEveryFile) {
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> (*make)();
  } kinds[] = {
      {"3DSOLID", [] { return KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()); }},
      {"REGION", [] { return KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()); }},
      {"BODY", [] { return KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    KvqServices engine;
    engine.initializeKit();
    KvTempFolder temp;
    const std::vector<uint8_t> sab = boxSab();
    const KvGeMatrix3d move =
        KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 5)) *
        KvGeMatrix3d::rotationMatrix(M_PI / 3, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 1, 0));
    // The placed records, made straight from the data.
    ACIS::File placed;
    placed.clock = fixedClock;
    ASSERT_TRUE(placed.readFromBytes(sab.data(), sab.size(), nullptr, 1, nullptr, false));
    ACIS::TransformData t;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r)
        t.axes[c][r] = move.entry[r][c];
    ASSERT_TRUE(placed.transformFirstBody(t));
    std::string placedSab;
    placed.writeToBytes(placedSab, ACIS::kWordBinary | 21800, 1, nullptr);
    const std::vector<uint8_t> expected(placedSab.begin(), placedSab.end());

    const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbEntity> solid = kind.make();
      kvdbSetModelerData(*solid, sab);
      id = KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(solid.get());
    }
    {
      const KvSmartPtr<KvDbEntity> solid =
          KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
      EXPECT_EQ(solid->transformByMatrix(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
                eCannotScaleNonUniformly);
      EXPECT_TRUE(kvdbModelerDataOf(*solid) == sab);
      ASSERT_EQ(solid->transformByMatrix(move), eOk);
      EXPECT_EQ(recordsAt(kvdbModelerDataOf(*solid), 700), recordsAt(expected, 700));
    }
    struct Case {
      int32_t fileType;
      KvDb::DwgVersion version;
      int32_t word;
    } cases[] = {{kFileTypeDwg, KvDb::kDwgAC1015, kSat | 400},
                 {kFileTypeAsciiDxf, KvDb::kDwgAC1024, kSat | 21500},
                 {kFileTypeDwg, KvDb::kDwgAC1032, kSab | 21800}};
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(n);
      const std::string path = temp.path(std::string(kind.name) + "-moved-" + std::to_string(n++) +
                                         (c.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
      saveDrawingFile(database.get(), path, c.fileType, c.version);
      const KvSolidModelEntry back = onlySolidOf(engine, path);
      EXPECT_EQ(back.format, c.word);
      const int32_t version = c.word & KvModelerGeometry::kVersionMask;
      EXPECT_EQ(recordsAt(back.data, version), recordsAt(expected, version));
      EXPECT_NE(recordsAt(back.data, version), recordsAt(sab, version));
    }
  }
}

// A box whose first face carries an unfold mark without its surface: the consistency check finds
// fault with it, yet every record reads. The data convert between SAB and SAT unchanged unless
// the host asks for the audit of solid-model data; then the solid is named on standard error.
std::vector<uint8_t> boxSabTheCheckRefuses() {
  std::string sat = kvacisfixtures::boxesSat(1, true);
  const std::string colour = "color-adesk-attrib $-1 -1 $-1 $-1 $3 1 #";
  const size_t at = sat.find(colour);
  EXPECT_NE(at, std::string::npos);
  sat.replace(at, colour.size(),
              "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib $-1 -1 $-1 $-1 $3 "
              "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear "
              "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear 0 F F F $-1 0 0 0 0 #");
  ACIS::File file;
  file.clock = fixedClock;
  EXPECT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(),
                                 nullptr, 1, nullptr, false));
  std::string sab;
  file.writeToBytes(sab, ACIS::kWordBinary | 21800, 1, nullptr);
  return {sab.begin(), sab.end()};
}

TEST(KvqSolidsConversion, DataTheCheckRefusesConvertUnlessTheAuditIsAsked) {
  const std::vector<uint8_t> sab = boxSabTheCheckRefuses();
  {
    // What makes the case: a strict read refuses the data.
    ACIS::File strict;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    bool refused = false;
    try {
      refused = !strict.readFromBytes(sab.data(), sab.size(), nullptr, 1, &sink, false);
    } catch (const ACIS::ABException& e) {
      refused = e.code() == 11;
    }
    ASSERT_TRUE(refused);
  }
  const std::string unfold = "ufld_surf_simp_attrib";
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::string source = temp.path("unfold-2018.dwg");
  writeOneSolidDrawing(engine, source, sab);
  ASSERT_TRUE(onlySolidOf(engine, source).data == sab);
  struct Case {
    const char* version;
    int32_t fileType;
    int32_t word;
  } cases[] = {
      {"acad2000", kFileTypeDwg, kSat | 400},
      {"acad2000", kFileTypeAsciiDxf, kSat | 400},
      {"acad2010", kFileTypeAsciiDxf, kSat | 21500},
      {"acad2010", kFileTypeDwg, kSab | 21500},
  };
  ASSERT_NO_FATAL_FAILURE(
      convertToEach(engine, temp, source, cases, [&](const Case& c, const std::string& output) {
        for (const std::string& warning : engine.warnings())
          EXPECT_EQ(warning.find("3DSOLID"), std::string::npos) << warning;
        const KvSolidModelEntry back = onlySolidOf(engine, output);
        EXPECT_EQ(back.format, c.word);
        const int32_t version = c.word & KvModelerGeometry::kVersionMask;
        const std::string records = recordsAt(back.data, version);
        EXPECT_EQ(records, recordsAt(sab, version));
        EXPECT_NE(records.find(unfold), std::string::npos);
      }));
  // SAT of the Release 2000 file becomes SAB again, the mark with it.
  const std::string up = temp.path("up-2018.dwg");
  ASSERT_EQ(engine.convertOneFile(temp.path("acad2000.dwg"), up, kFileTypeDwg,
                                  outputVersionIndex("acad2018")),
            0);
  const KvSolidModelEntry again = onlySolidOf(engine, up);
  EXPECT_EQ(again.format, kSab | 400);
  EXPECT_EQ(recordsAt(again.data, 400), recordsAt(sab, 400));

  // Asked for the audit, the modeller refuses the data: the solid is left out of the older file,
  // named with the reason, and the drawing it came from keeps it.
  engine.assignEnableAcisAudit(true);
  const std::string audited = temp.path("audited-2000.dwg");
  ASSERT_EQ(engine.convertOneFile(source, audited, kFileTypeDwg, outputVersionIndex("acad2000")),
            0);
  bool named = false;
  for (const std::string& warning : engine.warnings())
    named = named || (warning.find("3DSOLID") != std::string::npos &&
                      warning.find("could not be converted to SAT") != std::string::npos);
  EXPECT_TRUE(named);
  EXPECT_TRUE(kvSolidModelSnapshotOf(engine.readDrawing(audited).get()).solids.empty());
  EXPECT_TRUE(onlySolidOf(engine, source).data == sab);
  engine.assignEnableAcisAudit(false);
}

// With the modeller loaded, a solid whose data it cannot read is left out of a Release 12 file for
// that reason, never for the want of a modeller; the rest of the drawing converts.
TEST(KvqSolidsConversion, ARelease12SolidTheModellerCannotReadIsNamedWithTheModellersReason) {
  const std::vector<uint8_t> box = boxSab();
  std::vector<uint8_t> damaged(box.begin(), box.begin() + std::ptrdiff_t(box.size() / 2));
  // The header stays, so the data are taken for SAB; the records after it are cut short.
  for (size_t i = 40; i < damaged.size(); i += 7) damaged[i] = uint8_t(damaged[i] ^ 0x5A);
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::string source = temp.path("damaged-2018.dwg");
  writeOneSolidDrawing(engine, source, damaged);
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeDwg}) {
    SCOPED_TRACE(fileType);
    const std::string output = temp.path(fileType == kFileTypeDwg ? "r12.dwg" : "r12.dxf");
    ASSERT_EQ(engine.convertOneFile(source, output, fileType, outputVersionIndex("acad12")), 0)
        << engine.lastErrorText();
    bool named = false;
    std::string heard;
    for (const std::string& warning : engine.warnings()) {
      EXPECT_EQ(warning.find("without a modeller"), std::string::npos) << warning;
      named = named || (warning.find("3DSOLID") != std::string::npos &&
                        warning.find("the modeller cannot read its solid model data") !=
                            std::string::npos);
      heard += warning + "\n";
    }
    EXPECT_TRUE(named) << heard;
  }
}

// A box of which one face lies on a procedural surface held only as its tokens (a sweep): such a
// surface can be written only in the version it was read in, and the conversion of procedural
// geometry for older versions is not made here. A file of an older version gets the solid in
// the data's own version, whole, and the solid is named with both versions.
TEST(KvqSolidsConversion, AProceduralSurfaceAnOlderVersionCannotHoldKeepsItsOwnVersionAndIsNamed) {
  std::string sat = kvacisfixtures::boxesSat(1);
  const size_t plane = sat.find("plane-surface");
  ASSERT_NE(plane, std::string::npos);
  sat.replace(plane, sat.find("#", plane) + 1 - plane,
              "spline-surface $-1 -1 $-1 forward { sweepsur 1 2 3 } I I I I #");
  const std::vector<uint8_t> data(sat.begin(), sat.end());
  {
    // The document refuses the older version, code 10, and stays as it was.
    ACIS::File file;
    file.clock = fixedClock;
    ASSERT_TRUE(file.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false));
    std::string before, after, refused;
    file.writeToBytes(before, 0, 1, nullptr);
    try {
      file.writeToBytes(refused, kSat | 400, 1, nullptr);
      ADD_FAILURE() << "a kept procedural surface written at 400";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 10);
    }
    file.writeToBytes(after, 0, 1, nullptr);
    EXPECT_EQ(after, before);
  }
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::string source = temp.path("sweep-2018.dwg");
  const uint64_t handle = writeOneSolidDrawing(engine, source, data);
  char handleText[32];
  std::snprintf(handleText, sizeof handleText, "(%llX)", static_cast<unsigned long long>(handle));
  struct Case {
    const char* version;
    int32_t fileType;
    int32_t asked;  // the version of the file's table
  } cases[] = {
      {"acad14", kFileTypeDwg, 106},
      {"acad2000", kFileTypeDwg, 400},
      {"acad2000", kFileTypeAsciiDxf, 400},
  };
  convertToEach(engine, temp, source, cases, [&](const Case& c, const std::string& output) {
    int named = 0;
    const std::string expected = "could not be taken to ACIS " + std::to_string(c.asked) +
                                 " (the modeller cannot write them at that version); they are "
                                 "kept as ACIS 700";
    for (const std::string& warning : engine.warnings())
      if (warning.find(expected) != std::string::npos) {
        ++named;
        EXPECT_NE(warning.find(handleText), std::string::npos) << warning;
      }
    EXPECT_EQ(named, 1);
    const KvSolidModelEntry back = onlySolidOf(engine, output);
    EXPECT_EQ(back.format, kSat | 700);
    EXPECT_EQ(recordsAt(back.data, 700), recordsAt(data, 700));
    if (c.fileType != kFileTypeAsciiDxf || !kvHaveIndependentReader()) return;
    writeText(temp.path("faces.py"), kCountFaces);
    const ProgramRun counted = runPythonScript(temp, {temp.path("faces.py"), output});
    ASSERT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, "faces 6\n");
  });
}

// A box whose first edge lies on an intersection curve saved with only its range (level "none")
// and its 2D curve on the bottom plane: a release that holds ACIS 106 or 400 gets the solid at
// that version, the curve's B-spline made again from the 2D curve, and no solid is kept at its
// own version.
TEST(KvqSolidsConversion, ACurveSavedWithoutItsApproximationIsTakenDownToTheReleasesVersion) {
  std::string sat = kvacisfixtures::boxesSat(1);
  const std::string straight = "straight-curve $-1 -1 $-1 0 0 0 0 1 0 I I #";
  const size_t at = sat.find(straight);
  ASSERT_NE(at, std::string::npos);
  sat.replace(at, straight.size(),
              "intcurve-curve $-1 -1 $-1 forward { surfintcur none F 0 F 1 OPEN "
              "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_surface "
              "nubs 1 open 2 0 1 1 1 0 0 0 1 nullbs F 0 F 1 0 0 0 } I I #");
  const std::vector<uint8_t> data(sat.begin(), sat.end());
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const std::string source = temp.path("level-none-2018.dwg");
  writeOneSolidDrawing(engine, source, data);
  const struct {
    const char* version;
    int32_t fileType;
    int32_t acis;
  } cases[] = {{"acad14", kFileTypeDwg, 106},
               {"acad2000", kFileTypeDwg, 400},
               {"acad2000", kFileTypeAsciiDxf, 400}};
  convertToEach(engine, temp, source, cases, [&](const auto& c, const std::string& output) {
    for (const std::string& warning : engine.warnings())
      EXPECT_EQ(warning.find("kept as ACIS"), std::string::npos) << warning;
    const KvSolidModelEntry back = onlySolidOf(engine, output);
    EXPECT_EQ(back.format, kSat | c.acis);
    ACIS::File file;
    ACIS::ABAuditInfo strict;
    strict.strict = true;
    ASSERT_TRUE(file.readFromBytes(back.data.data(), back.data.size(), nullptr, 1, &strict, false));
    EXPECT_EQ(strict.errors, 0);
    // The edge's curve is the line from (0, 0, 0) to (0, 1, 0) on its parameters [0, 1].
    int curves = 0;
    for (int32_t i = 0; i < file.recordCount(); ++i) {
      const auto* record = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
      if (!record || std::string(record->schema().typeName) != "intcurve-curve") continue;
      ++curves;
      for (const double t : {0.0, 0.5, 1.0}) {
        KvGePoint3d point;
        ASSERT_TRUE(ACIS::curvePointAt(*record, t, point)) << t;
        EXPECT_LT(point.distanceTo(KvGePoint3d(0, t, 0)), 1e-9) << t;
      }
    }
    EXPECT_EQ(curves, 1);
  });
}

}  // namespace kvqsolidsconversiontest

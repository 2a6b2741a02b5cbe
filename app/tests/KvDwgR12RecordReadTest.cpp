// Release 12 DWG records read field by field into the drawing: the real rule, normals and
// elevations, handles, texts under the file's code page, jumps that lead back, and damage in one
// record of many, which the plain read names by its address and the recovery drops alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "KvDb2dVertex.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDimensionKinds.h"
#include "KvDbFace.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbText.h"
#include "KvDwgCrc.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR12Format.h"
#include "KvDwgR12TestFile.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvResBuf.h"
#include "KvqCorpusSupport.h"

namespace kvdwgr12recordreadtest {

namespace {

namespace fmt = KvDwgR12Format;
using namespace KvDwgR12TestFile;
using kvdwgrecovertest::RecordingAudit;

// The header's handles flag and the low byte of its handle seed.
constexpr size_t kHandlesOffset = 0x4EC;
constexpr size_t kHandleSeedOffset = 0x4F4;
constexpr size_t kCodePageOffset = 0x3F9;
// Code page ids as the header stores them.
constexpr int kAnsi1251 = 29;
constexpr int kAnsi932 = 38;

double fromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

R12File baseFile() {
  R12File f("AC1009");
  f.headerInt16(kHandlesOffset, 1);
  f.headerInt16(kHandleSeedOffset, 0x0001);
  f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
           Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.record(fmt::kStyleTable, 0, "STANDARD",
           Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64));
  return f;
}

// A 2D line (points without z) with a handle.
Record flatLine(double x, uint64_t handle) {
  Record r;
  r.kind = fmt::kLine;
  r.flags = fmt::kHasElevation;
  r.handle = handle;
  r.body.pt(x, 0.0).pt(x + 1.0, 1.0);
  return r;
}

class DwgR12RecordRead : public kvdwgrecovertest::SampleDrawingTest {
 protected:
  template <class T>
  static KvSmartPtr<T> entity(KvDbDatabase* db, uint64_t handle) {
    const KvDbObjectId id = db->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull()) return KvSmartPtr<T>();
    return KvSmartPtr<T>::queryFrom(id.open().get());
  }
  // The first entity of model space, for files whose records carry no handles.
  template <class T>
  static KvSmartPtr<T> firstEntity(KvDbDatabase* db) {
    const auto space =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(db->modelSpaceBlockId().open().get());
    const KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    if (id.isNull()) return KvSmartPtr<T>();
    return KvSmartPtr<T>::queryFrom(id.open().get());
  }
  static size_t entityCount(KvDbDatabase* db) {
    const auto space =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(db->modelSpaceBlockId().open().get());
    size_t n = 0;
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id))
      ++n;
    return n;
  }
};

// The TABLES, BLOCKS and ENTITIES sections of a DXF text, up to its OBJECTS section, one group
// a line; handles and references are masked (the tables of a Release 12 DXF text carry none, so
// a drawing read from one numbers its records anew) and letters are upper case.
std::string drawingSections(const std::string& dxf) {
  const size_t tables = dxf.find("TABLES");
  const size_t first = tables == std::string::npos ? 0 : dxf.find('\n', tables) + 1;
  std::istringstream in(dxf.substr(first));
  std::string out;
  std::string codeLine;
  std::string value;
  while (std::getline(in, codeLine) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    // The objects the database makes for itself follow: not what the file held.
    if (std::atoi(codeLine.c_str()) == 2 && value == "OBJECTS") break;
    const int code = std::atoi(codeLine.c_str());
    const bool handle = code == 5 || code == 105 || (code >= 320 && code <= 369) ||
                        (code >= 390 && code <= 399) || code == 1005;
    // Release 12 DXF text holds record names in upper case.
    for (char& c : value)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    out += std::to_string(code) + " " + (handle ? std::string("#") : value) + "\n";
  }
  return out;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The records of a DWG file, read group by group into the drawing, give the drawing that the
// same drawing gives through Release 12 DXF text: drawings our writer made and the Release 12
// drawings of the development corpus, compared section by section in a DXF of both.
TEST_F(DwgR12RecordRead, TheGroupPathGivesWhatTheReleaseTwelveDxfTextGives) {
  std::vector<std::pair<std::string, std::string>> fixtures;
  makeDrawing();
  fixtures.push_back({"the sample drawing written by our writer",
                      save(database.get(), KvDb::kDwgAC1009)});
  {
    R12File f = baseFile();
    f.record(fmt::kLayerTable, 0, "WALLS", Bytes().i16(-3).i16(0));
    f.record(fmt::kAppIdTable, 0, "ACAD");
    f.record(fmt::kAppIdTable, 0, "QM_APP");
    Record l = flatLine(0.1 + 0.2, 0x60);
    l.layer = 1;
    l.color = 0;
    // x-data: the application, a string, "{", a real, an integer, a 32-bit integer, "}".
    l.xdata = Bytes().i8(1).i16(1).i8(0).i8(3).text("abc", 3).i8(2).i8(0).i8(40).d(1.0 / 3.0)
                  .i8(70).i16(-7).i8(71).i32(123456).i8(2).i8(1);
    f.entity(l);
    Record arc;
    arc.kind = fmt::kArc;
    arc.handle = 0x61;
    arc.hasElevation = true;
    arc.elevation = 2.5;
    arc.body.pt(1.0 / 7.0, -2.0).d(3.0).d(0.1).d(7.0);
    f.entity(arc);
    fixtures.push_back({"hand-assembled records", f.build()});
  }
  const std::string folder = corpusFolder();
  if (std::filesystem::is_directory(folder)) {
    for (const std::string& name : corpusDrawings(folder, [](const std::string& n) {
           return n.rfind("AC1009", 0) == 0 || n.rfind("AC1006", 0) == 0 ||
                  n.rfind("AC1004", 0) == 0;
         }))
      fixtures.push_back({name, fileBytes(folder + "/" + name)});
  } else {
    std::cout << "the development corpus is absent: its drawings are not compared\n";
  }
  for (const auto& [name, bytes] : fixtures) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    KvSmartPtr<KvDbDatabase> fromDwg;
    std::string text;
    ASSERT_EQ(read(bytes, fromDwg, nullptr, &text), eOk) << text;
    const std::string r12Dxf = save(fromDwg.get(), KvDb::kDwgAC1009, 1);
    KvSmartPtr<KvDbDatabase> fromDxf;
    fileName = u"same drawing.dxf";
    ASSERT_EQ(read(r12Dxf, fromDxf, nullptr, &text), eOk) << text;
    fileName = u"site plan.dwg";
    const std::string viaDwg = drawingSections(save(fromDwg.get(), KvDb::kDwgAC1032, 1));
    const std::string viaDxf = drawingSections(save(fromDxf.get(), KvDb::kDwgAC1032, 1));
    ASSERT_FALSE(viaDwg.empty());
    // Group by group; numbers agree to what the DXF text keeps of them (the DWG path keeps
    // every bit, angles in the radians the file stores).
    std::istringstream a(viaDwg);
    std::istringstream b(viaDxf);
    std::string lineA;
    std::string lineB;
    size_t group = 0;
    for (; std::getline(a, lineA); ++group) {
      ASSERT_TRUE(std::getline(b, lineB)) << "the DXF path ends at group " << group;
      if (lineA == lineB) continue;
      const size_t space = lineA.find(' ');
      const std::string valueA = lineA.substr(space + 1);
      const std::string valueB = lineB.substr(std::min(space + 1, lineB.size()));
      char* endA = nullptr;
      char* endB = nullptr;
      const double x = std::strtod(valueA.c_str(), &endA);
      const double y = std::strtod(valueB.c_str(), &endB);
      const bool numbers = lineA.substr(0, space) == lineB.substr(0, space) && !valueA.empty() &&
                           *endA == 0 && !valueB.empty() && *endB == 0;
      ASSERT_TRUE(numbers) << "group " << group << ": " << lineA << " | " << lineB;
      EXPECT_NEAR(x, y, 1e-12 * std::max(1.0, std::fabs(x)))
          << "group " << group << ": " << lineA << " | " << lineB;
    }
    EXPECT_FALSE(std::getline(b, lineB)) << "the DXF path has more groups: " << lineB;
  }
}

// Stored reals whose exponent is all zeros or all ones read as +0.0; a negative radius as 0.
TEST_F(DwgR12RecordRead, RealsReadUnderTheRealRule) {
  struct Case {
    const char* name;
    double stored;
    double x;
  };
  const Case cases[] = {
      {"one", 1.0, 1.0},
      {"negative zero", -0.0, 0.0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0},
      {"all ones", fromBits(~uint64_t(0)), 0.0},
      {"infinity", std::numeric_limits<double>::infinity(), 0.0},
      {"negative infinity", -std::numeric_limits<double>::infinity(), 0.0},
      {"subnormal", fromBits(1), 0.0},
      {"a value with many digits", 0.1 + 0.2, 0.1 + 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R12File f = baseFile();
    Record circle;
    circle.kind = fmt::kCircle;
    circle.handle = 0x40;
    circle.body.pt(c.stored, 2.0).d(-5.0);
    f.entity(circle);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = entity<KvDbCircle>(db.get(), 0x40);
    ASSERT_TRUE(read);
    const KvGePoint3d center = read->fetchCenter();
    // Exactly the stored value: nothing passes through text on the way.
    EXPECT_EQ(center.x, c.x);
    EXPECT_FALSE(std::signbit(center.x));
    EXPECT_EQ(center.y, 2.0);
    EXPECT_EQ(read->fetchRadius(), 0.0);
  }
}

// A circle whose normal points down is stored in its own coordinate system: (-1, 2) at
// elevation -3 is the point (1, 2, 3).
TEST_F(DwgR12RecordRead, ACircleWithANormalReadsBackInWorldCoordinates) {
  R12File f = baseFile();
  Record circle;
  circle.kind = fmt::kCircle;
  circle.handle = 0x41;
  circle.hasElevation = true;
  circle.elevation = -3.0;
  circle.opts = 0x01;
  circle.body.pt(-1.0, 2.0).d(1.5).pt(0.0, 0.0, -1.0);
  f.entity(circle);
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  const auto read = entity<KvDbCircle>(db.get(), 0x41);
  ASSERT_TRUE(read);
  const KvGePoint3d center = read->fetchCenter();
  EXPECT_NEAR(center.x, 1.0, 1e-12);
  EXPECT_NEAR(center.y, 2.0, 1e-12);
  EXPECT_NEAR(center.z, 3.0, 1e-12);
  EXPECT_EQ(read->fetchNormal().z, -1.0);
  EXPECT_EQ(read->fetchRadius(), 1.5);
}

// The line of the record frame: flags 0x24 (points without z, a handle), handle bytes 01 F3.
TEST_F(DwgR12RecordRead, ALineRecordKeepsItsHandleAndItsPointsWithoutZ) {
  R12File f = baseFile();
  f.entity(flatLine(0.0, 0x1F3));
  const Bytes encoded = f.encode(flatLine(0.0, 0x1F3));
  ASSERT_EQ(encoded.v[1], 0x24);
  ASSERT_EQ(encoded.v[8], 2);
  ASSERT_EQ(encoded.v[9], 0x01);
  ASSERT_EQ(encoded.v[10], 0xF3);
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  const auto line = entity<KvDbLine>(db.get(), 0x1F3);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(0.0, 0.0, 0.0));
  EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(1.0, 1.0, 0.0));
}

// Names and texts are decoded in the code page the file's header names, whatever the machine's.
TEST_F(DwgR12RecordRead, NamesAndTextsAreReadInTheFilesCodePage) {
  struct Case {
    const char* name;
    int codePage;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"ansi_1251", kAnsi1251, "\xD1\xF2\xE5\xED\xE0", u"\u0421\u0442\u0435\u043D\u0430"},
      {"ansi_932", kAnsi932, "\x95\xC7\x82\xCC\x90\x7D", u"\u58C1\u306E\u56F3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R12File f = baseFile();
    f.headerInt16(kCodePageOffset, c.codePage);
    f.record(fmt::kLayerTable, 0, c.bytes, Bytes().i16(3).i16(0));
    Record t;
    t.kind = fmt::kText;
    t.layer = 1;
    t.handle = 0x50;
    t.body.pt(0.0, 0.0).d(2.5).str(c.bytes);
    f.entity(t);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = entity<KvDbText>(db.get(), 0x50);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::u16string(read->fetchTextString().view()), c.text);
    EXPECT_EQ(std::u16string(kvdbRecordNameOf(read->layerObjectId()).view()), c.text);
  }
}

// The header's code page field exists from version 12 on but is taken only above version 13.
TEST_F(DwgR12RecordRead, TheCodePageIsTakenOnlyAboveVersion13) {
  const auto codePageRead = [&](const char* version, int codePage) {
    R12File f(version);
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.headerInt16(kCodePageOffset, codePage);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    EXPECT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    return db ? db->fetchDWGCODEPAGE() : -1;
  };
  for (const char* version : {"AC1006", "AC1009"}) {
    SCOPED_TRACE(version);
    const int32_t without = codePageRead(version, 0);
    const int32_t with = codePageRead(version, kAnsi1251);
    if (std::string(version) == "AC1009")
      EXPECT_NE(with, without);
    else
      EXPECT_EQ(with, without);
  }
}

// A header code page no table holds: the drawing reads as ANSI_1252, and the converter says so
// once and names that code page in what it writes.
TEST_F(DwgR12RecordRead, AnUnknownCodePageReadsAsAnsi1252WithOneWarning) {
  R12File f = baseFile();
  f.headerInt16(kCodePageOffset, 94);
  Record t;
  t.kind = fmt::kText;
  t.layer = 0;
  t.handle = 0x50;
  t.body.pt(0.0, 0.0).d(2.5).str("plain");
  f.entity(t);
  const std::string bytes = f.build();
  KvTempFolder temp;
  writeWholeFile(temp.path("old.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run = runProgram(temp, {"/InFile", temp.path("old.dwg"), "/OutFile",
                                           temp.path("old.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  size_t told = 0;
  for (size_t at = run.err.find("unknown code page 94: read as ANSI_1252");
       at != std::string::npos; at = run.err.find("unknown code page 94", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << run.err;
  EXPECT_NE(textOf(temp.path("old.dxf")).find("$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n"),
            std::string::npos);
}

// Code page 0 (none) and 46 (the system's) in the header leave the drawing's code page as it
// was, without a word.
TEST_F(DwgR12RecordRead, NoCodePageAndTheSystemsLeaveTheDrawingsCodePage) {
  for (const int codePage : {0, 46}) {
    SCOPED_TRACE(codePage);
    R12File f = baseFile();
    f.headerInt16(kCodePageOffset, codePage);
    const std::string bytes = f.build();
    KvTempFolder temp;
    writeWholeFile(temp.path("old.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const ProgramRun run = runProgram(temp, {"/InFile", temp.path("old.dwg"), "/OutFile",
                                             temp.path("old.dxf"), "/OutVer", "acad2018"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("code page"), std::string::npos) << run.err;
  }
}

// Names the drawing needs unique and non-empty: a repeated name takes the record's position (again
// while the result is taken), an empty one a made-up name, an empty block name makes an anonymous
// block. Entities that name the records by position find them under those names, and so does a
// lookup of the table by name.
TEST_F(DwgR12RecordRead, RepeatedAndEmptyTableNamesAreMadeUnique) {
  struct Case {
    const char* name;
    std::vector<std::string> layers;  // after layer "0" at position 0
    std::vector<std::pair<int, std::string>> expected;
  };
  const Case cases[] = {
      {"a name repeated at positions 3 and 7",
       {"A", "B", "WALL", "C", "D", "E", "WALL"},
       {{3, "WALL"}, {7, "WALL_7"}}},
      {"a name whose first repair is taken",
       {"WALL_7", "B", "WALL", "C", "D", "E", "WALL"},
       {{1, "WALL_7"}, {3, "WALL"}, {7, "WALL_7_7"}}},
      {"empty names", {"A", "", "B", "C", ""}, {{2, "$TEMP_REC2"}, {5, "$TEMP_REC5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R12File f = baseFile();
    for (const std::string& layer : c.layers) f.record(fmt::kLayerTable, 0, layer, Bytes().i16(1).i16(0));
    for (const auto& [position, name] : c.expected) {
      Record line = flatLine(double(position), uint64_t(0x200 + position));
      line.layer = int16_t(position);
      f.entity(line);
    }
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto layers = KvSmartPtr<KvDbSymbolTable>::queryFrom(db->layerTableId().open().get());
    ASSERT_TRUE(layers);
    for (const auto& [position, name] : c.expected) {
      const auto line = entity<KvDbLine>(db.get(), uint64_t(0x200 + position));
      ASSERT_TRUE(line) << position;
      EXPECT_EQ(std::string(kvdbRecordNameOf(line->layerObjectId()).toAnsi()), name) << position;
      EXPECT_EQ(layers->fetchRecordId(KvString(name.c_str(), kvCodePageUtf8)),
                line->layerObjectId())
          << name;
    }
  }
}

TEST_F(DwgR12RecordRead, AnEmptyBlockNameMakesAnAnonymousBlock) {
  R12File f = baseFile();
  f.block("", {flatLine(0.0, 0x301)});
  f.block("DOOR", {flatLine(1.0, 0x302)});
  Record insert;
  insert.kind = fmt::kInsert;
  insert.handle = 0x310;
  insert.body.i16(0).pt(5.0, 6.0);
  f.entity(insert);
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  const auto reference = entity<KvDbBlockReference>(db.get(), 0x310);
  ASSERT_TRUE(reference);
  const auto block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(reference->blockRecordId().open().get());
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->isAnonymous());
  const std::string name(kvdbRecordNameOf(reference->blockRecordId()).toAnsi());
  EXPECT_EQ(name.rfind("*U", 0), 0u) << name;
  // Its definition is the one the file gave it.
  const KvDbObjectId first = block->nextEntityId(KvDbObjectId());
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.handleValue(), KvDbHandle(0x301));
}

// Files older than AC1009 lay their records out by their own version: one-byte linetypes and no
// check values in AC1004, z values of 3D faces by option bits before AC1006, no normal and no
// vertical alignment in the text options before AC1005 and AC1007, and AC1006 dimensions with
// a normal but no dimension style.
TEST_F(DwgR12RecordRead, OlderVersionsReadTheirOwnLayouts) {
  auto older = [](const char* version) {
    R12File f(version, 160);
    f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
             Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
    f.record(fmt::kLinetypeTable, 0, "DASHED",
             Bytes().text("__ __", 48).i8('A').i8(2).d(0.75).d(0.5).d(-0.25));
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.record(fmt::kStyleTable, 0, "STANDARD",
             Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64));
    return f;
  };
  {
    SCOPED_TRACE("an AC1004 line with a one-byte linetype and an elevation");
    R12File f = older("AC1004");
    Record line;
    line.kind = fmt::kLine;
    line.linetype = 1;
    line.hasElevation = true;
    line.elevation = 4.0;
    line.body.pt(1.0, 2.0).pt(3.0, 5.0);
    f.entity(line);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = firstEntity<KvDbLine>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchStartPoint(), KvGePoint3d(1.0, 2.0, 4.0));
    EXPECT_EQ(read->fetchEndPoint(), KvGePoint3d(3.0, 5.0, 4.0));
    EXPECT_EQ(std::string(kvdbRecordNameOf(read->fetchLinetypeId()).toAnsi()), "DASHED");
  }
  {
    SCOPED_TRACE("an AC1004 3D face with z on corners 1 and 3");
    R12File f = older("AC1004");
    Record face;
    face.kind = fmt::kFace3d;
    face.opts = 0x01 | 0x04;
    face.body.pt(0.0, 0.0, 1.0).pt(1.0, 0.0).pt(1.0, 1.0, 3.0).pt(0.0, 1.0);
    f.entity(face);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = firstEntity<KvDbFace>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vertexAt(0), KvGePoint3d(0.0, 0.0, 1.0));
    EXPECT_EQ(read->vertexAt(1), KvGePoint3d(1.0, 0.0, 0.0));
    EXPECT_EQ(read->vertexAt(2), KvGePoint3d(1.0, 1.0, 3.0));
    EXPECT_EQ(read->vertexAt(3), KvGePoint3d(0.0, 1.0, 0.0));
  }
  {
    // The normal bit (0x80) and the vertical alignment bit (0x100) are not this version's: a
    // reader that took them would read past the record.
    SCOPED_TRACE("an AC1004 text whose option word carries the newer bits");
    R12File f = older("AC1004");
    Record t;
    t.kind = fmt::kText;
    t.opts = 0x01 | 0x80 | 0x100;
    t.body.pt(2.0, 3.0).d(0.5).str("old").d(0.25);
    f.entity(t);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = firstEntity<KvDbText>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchRotation(), 0.25);
    EXPECT_EQ(read->fetchNormal().z, 1.0);
    EXPECT_EQ(std::string(read->fetchTextString().toAnsi()), "old");
  }
  {
    // Before AC1005 a polyline has no normal and no counts: their bits are not this version's.
    SCOPED_TRACE("an AC1004 polyline whose option word carries the newer bits");
    R12File f = older("AC1004");
    Record p;
    p.kind = fmt::kPolyline;
    p.opts = 0x01 | 0x08 | 0x10;
    p.body.i8(1);
    f.entity(p);
    for (int i = 0; i < 2; ++i) {
      Record v;
      v.kind = fmt::kVertex;
      v.body.pt(double(i), 2.0);
      f.entity(v);
    }
    Record end;
    end.kind = fmt::kSequenceEnd;
    f.entity(end);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    // The drawing holds a 2D polyline of line segments as a lightweight polyline.
    const auto read = firstEntity<KvDbPolyline>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchNormal().z, 1.0);
    bool closed = false;
    EXPECT_EQ(read->curveIsClosed(closed), eOk);
    EXPECT_TRUE(closed);
  }
  {
    // AC1006 reads the normal bit (0x80) but not the vertical alignment bit (0x100).
    SCOPED_TRACE("an AC1006 text with a normal and the vertical alignment bit");
    R12File f = older("AC1006");
    Record t;
    t.kind = fmt::kText;
    t.opts = 0x01 | 0x80 | 0x100;
    t.body.pt(2.0, 3.0).d(0.5).str("six").d(0.25).pt(0.0, 0.0, -1.0);
    f.entity(t);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = firstEntity<KvDbText>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchRotation(), 0.25);
    EXPECT_EQ(read->fetchNormal().z, -1.0);
  }
  {
    // Bit 0x8000 names a dimension style only from AC1007 on; the record ends before it.
    SCOPED_TRACE("an AC1006 aligned dimension with a normal");
    R12File f = older("AC1006");
    Record dim;
    dim.kind = fmt::kDimension;
    dim.handle = 0x90;
    dim.opts = 0x0002 | 0x0008 | 0x0010 | 0x4000 | 0x8000;
    dim.body.i16(-1).pt(0.0, 1.0, 0.0).pt(0.5, 1.0).i8(1).pt(0.0, 0.0, 0.0).pt(1.0, 0.0, 0.0)
        .pt(0.0, 0.0, -1.0);
    f.entity(dim);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = entity<KvDbAlignedDimension>(db.get(), 0x90);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchNormal().z, -1.0);
  }
}

// The 3D line records of the oldest files: none of AC1003's points, then x and y with each z by
// its own option; a z left out is 0, not the elevation.
TEST_F(DwgR12RecordRead, OlderThreeDimensionalLinesReadTheirPointsByVersion) {
  const struct {
    const char* version;
    uint16_t opts;
    Bytes body;
    KvGePoint3d start;
    KvGePoint3d end;
  } cases[] = {
      {"AC1002", 0, Bytes(), KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0)},
      {"AC1004", 0x01, Bytes().pt(1, 2, 3).pt(4, 5), KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 0)},
      {"AC1004", 0x02, Bytes().pt(1, 2).pt(4, 5, 6), KvGePoint3d(1, 2, 0), KvGePoint3d(4, 5, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " opts " << c.opts);
    R12File f(c.version, 160);
    f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
             Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    Record line;
    line.kind = fmt::kLine3d;
    line.opts = c.opts;
    line.hasElevation = true;
    line.elevation = 7.0;
    line.body = c.body;
    f.entity(line);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = firstEntity<KvDbLine>(db.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchStartPoint(), c.start);
    EXPECT_EQ(read->fetchEndPoint(), c.end);
  }
}

// A dimension record is read into a rotated dimension before its type is known; the dimension
// of the type's own class then takes every value, also those a rotated dimension has no field
// for (points 15 and 16, the leader length), with the rotation of its block's insertion, the
// entity's colour and extended data.
TEST_F(DwgR12RecordRead, EachDimensionTypeTakesEveryValueOfItsRecord) {
  const KvGePoint3d p10(1.0, 2.0, 0.0), p11(3.0, 4.0, 0.0), p13(5.0, 6.0, 0.0),
      p14(7.0, 8.0, 0.0), p15(9.0, 10.0, 0.0), p16(11.0, 12.0, 0.0);
  const double leader = 2.5, angle = 0.5, oblique = 0.25;
  struct Case {
    int type;
    const char* className;
    std::function<void(KvDbEntity*)> check;
  };
  const Case cases[] = {
      {0, "AcDbRotatedDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDbRotatedDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchDimLinePoint(), p10);
         EXPECT_EQ(d->fetchXLine1Point(), p13);
         EXPECT_EQ(d->fetchXLine2Point(), p14);
         EXPECT_NEAR(d->fetchRotation(), angle, 1e-12);
         EXPECT_NEAR(d->fetchOblique(), oblique, 1e-12);
       }},
      {1, "AcDbAlignedDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDbAlignedDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchXLine1Point(), p13);
         EXPECT_EQ(d->fetchXLine2Point(), p14);
         EXPECT_NEAR(d->fetchOblique(), oblique, 1e-12);
       }},
      {2, "AcDb2LineAngularDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDb2LineAngularDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchXLine1Start(), p13);
         EXPECT_EQ(d->fetchXLine1End(), p14);
         EXPECT_EQ(d->fetchXLine2Start(), p15);
         EXPECT_EQ(d->fetchXLine2End(), p10);
         EXPECT_EQ(d->fetchArcPoint(), p16);
       }},
      {3, "AcDbDiametricDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDbDiametricDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchChordPoint(), p15);
         EXPECT_EQ(d->fetchLeaderLength(), leader);
       }},
      {4, "AcDbRadialDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDbRadialDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchCenter(), p10);
         EXPECT_EQ(d->fetchChordPoint(), p15);
         EXPECT_EQ(d->fetchLeaderLength(), leader);
       }},
      {5, "AcDb3PointAngularDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDb3PointAngularDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchXLine1Point(), p13);
         EXPECT_EQ(d->fetchXLine2Point(), p14);
         EXPECT_EQ(d->fetchCenterPoint(), p15);
       }},
      {6, "AcDbOrdinateDimension",
       [&](KvDbEntity* e) {
         const auto d = KvSmartPtr<KvDbOrdinateDimension>::queryFrom(e);
         EXPECT_EQ(d->fetchDefiningPoint(), p13);
         EXPECT_EQ(d->fetchLeaderEndPoint(), p14);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    R12File f = baseFile();
    f.record(fmt::kAppIdTable, 0, "ACAD");
    f.record(fmt::kAppIdTable, 0, "QM_APP");
    Record dim;
    dim.kind = fmt::kDimension;
    dim.handle = 0x90;
    dim.color = 3;
    dim.xdata = Bytes().i8(1).i16(1).i8(0).i8(4).text("kept", 4);
    dim.opts = 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0100 | 0x0200 |
               0x0400 | 0x0800 | 0x1000;
    dim.body.i16(-1)
        .pt(p10.x, p10.y, p10.z)
        .pt(p11.x, p11.y)
        .i8(c.type | 0x80)
        .str("<> mm")
        .pt(p13.x, p13.y, p13.z)
        .pt(p14.x, p14.y, p14.z)
        .pt(p15.x, p15.y, p15.z)
        .pt(p16.x, p16.y)
        .d(leader)
        .d(angle)
        .d(oblique)
        .d(0.75)
        .d(9.0)  // under 0x0800: read past, it is nothing of the dimension's
        .d(0.125);
    f.entity(dim);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto read = entity<KvDbDimension>(db.get(), 0x90);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->dynamicClass()->className().toAnsi()), c.className);
    EXPECT_EQ(entityCount(db.get()), 1u);
    // What every dimension shares, and what every entity has.
    EXPECT_EQ(read->fetchTextPosition(), p11);
    EXPECT_EQ(std::string(read->fetchDimensionText().toAnsi()), "<> mm");
    EXPECT_NEAR(read->fetchTextRotation(), 0.75, 1e-12);
    EXPECT_NEAR(read->fetchBlockRotation(), 0.125, 1e-12);
    EXPECT_FALSE(read->isUsingDefaultTextPosition());
    EXPECT_EQ(read->fetchColorIndex(), 3);
    const KvSmartPtr<KvResBuf> xdata = read->xDataFor(KvString(u"QM_APP"));
    ASSERT_TRUE(xdata);
    ASSERT_TRUE(xdata->nextInChain());
    EXPECT_EQ(std::string(xdata->nextInChain()->stringValue().toAnsi()), "kept");
    c.check(read.get());
  }
}

namespace {

// The groups of the entity with a handle in a DXF text, from its group 0 up to the next.
std::vector<std::pair<int, std::string>> entityGroups(const std::string& dxf, uint64_t handle) {
  std::vector<std::pair<int, std::string>> all;
  std::istringstream in(dxf);
  std::string code;
  std::string value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    all.push_back({std::atoi(code.c_str()), value});
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].first != 5 || all[i].second != hex) continue;
    size_t first = i;
    while (first > 0 && all[first].first != 0) --first;
    size_t last = i + 1;
    while (last < all.size() && all[last].first != 0) ++last;
    return std::vector<std::pair<int, std::string>>(all.begin() + first, all.begin() + last);
  }
  return {};
}

}  // namespace

// Every optional field of each kind's record as a file of this version holds it, read into the
// entity: each row a record with all its optional fields under their option bits, checked by
// the groups its entity then writes as Release 12 DXF text (angles in degrees there).
TEST_F(DwgR12RecordRead, EveryOptionalFieldOfARecordIsReadFromUnderItsOptionBit) {
  const double quarter = std::acos(-1.0) / 2;
  const double eighth = quarter / 2;
  struct Row {
    const char* what;
    Record record;
    std::vector<std::pair<int, std::string>> groups;
  };
  std::vector<Row> rows;
  auto add = [&](const char* what, uint8_t kind, uint64_t handle, uint16_t opts,
                 const Bytes& body, std::vector<std::pair<int, std::string>> groups,
                 uint8_t flags = 0, double elevation = 0.0) {
    Record r;
    r.kind = kind;
    r.handle = handle;
    r.opts = opts;
    r.flags = flags;
    r.hasElevation = elevation != 0.0;
    r.elevation = elevation;
    r.body = body;
    rows.push_back({what, r, std::move(groups)});
  };
  add("line with a normal", fmt::kLine, 0x70, 0x01,
      Bytes().pt(0, 0, 1).pt(2, 2, 1).pt(0.0, 0.0, -1.0),
      {{10, "0"}, {30, "1"}, {11, "2"}, {31, "1"}, {230, "-1"}});
  add("point with a normal and an x-axis angle", fmt::kPoint, 0x71, 0x01 | 0x02,
      Bytes().pt(1, 2, 3).pt(0.0, 0.0, -1.0).d(quarter),
      {{10, "1"}, {20, "2"}, {30, "3"}, {230, "-1"}, {50, "90"}});
  add("point without z", fmt::kPoint, 0x72, 0, Bytes().pt(1, 2), {{10, "1"}, {30, "0"}},
      fmt::kHasElevation);
  add("solid with a normal: every corner at the elevation", fmt::kSolid, 0x73, 0x01,
      Bytes().pt(0, 0).pt(1, 0).pt(0, 1).pt(1, 1).pt(0.0, 0.0, -1.0),
      {{11, "1"}, {31, "2"}, {13, "1"}, {23, "1"}, {33, "2"}, {230, "-1"}}, 0, 2.0);
  add("trace", fmt::kTrace, 0x74, 0, Bytes().pt(0, 0).pt(2, 0).pt(0, 2).pt(2, 2),
      {{0, "TRACE"}, {12, "0"}, {22, "2"}, {13, "2"}});
  add("3D face with z values and its invisible edges", fmt::kFace3d, 0x75, 0x01,
      Bytes().pt(0, 0, 1).pt(1, 0, 2).pt(1, 1, 3).pt(0, 1, 4).i16(5),
      {{30, "1"}, {31, "2"}, {32, "3"}, {33, "4"}, {70, "5"}});
  add("3D face without z values", fmt::kFace3d, 0x76, 0,
      Bytes().pt(0, 0).pt(1, 0).pt(1, 1).pt(0, 1), {{11, "1"}, {31, "0"}, {33, "0"}},
      fmt::kHasElevation);
  add("text with every field of its tail", fmt::kText, 0x77, 0x1FF,
      Bytes().pt(1, 2).d(0.3).str("abc").d(quarter).d(0.8).d(eighth).i8(1).i8(4).i8(2)
          .pt(3, 4).pt(0.0, 0.0, -1.0).i8(1),
      {{10, "1"}, {20, "2"}, {30, "0.5"}, {40, "0.3"}, {1, "abc"}, {50, "90"}, {41, "0.8"},
       {51, "45"}, {7, "NOTES"}, {71, "4"}, {72, "2"}, {11, "3"}, {21, "4"}, {31, "0.5"},
       {230, "-1"}, {73, "1"}},
      0, 0.5);
  add("attribute definition: field length and its tail from bit 0x02", fmt::kAttDef, 0x78,
      0x01 | 0x02 | 0x04 | 0x10 | 0x40 | 0x80 | 0x200,
      Bytes().pt(0, 0).d(1.0).str("d").str("p").str("T").i8(2).i8(5).d(quarter).d(0.5).i8(1)
          .i8(1).pt(2, 3).i8(2),
      {{1, "d"}, {3, "p"}, {2, "T"}, {70, "2"}, {73, "5"}, {50, "90"}, {41, "0.5"},
       {7, "NOTES"}, {72, "1"}, {11, "2"}, {21, "3"}, {74, "2"}});
  add("multiple insert with every field", fmt::kInsert, 0x79, 0x1FF,
      Bytes().i16(0).pt(3, 4).d(2.0).d(3.0).d(quarter).d(4.0).i16(2).i16(3).d(1.5).d(2.5)
          .pt(0.0, 0.0, -1.0),
      {{2, "DOOR"}, {10, "3"}, {20, "4"}, {41, "2"}, {42, "3"}, {50, "90"}, {43, "4"},
       {70, "2"}, {71, "3"}, {44, "1.5"}, {45, "2.5"}, {230, "-1"}});
  add("multiple insert whose counts are 0: one column, one row", fmt::kInsert, 0x7A,
      0x10 | 0x20, Bytes().i16(0).pt(3, 4).i16(0).i16(0), {{2, "DOOR"}, {70, "1"}, {71, "1"}});
  add("2D polyline with every field", fmt::kPolyline, 0x7B, 0x01 | 0x02 | 0x04 | 0x08 | 0x100,
      Bytes().i8(5).d(0.1).d(0.2).pt(0.0, 0.0, -1.0).i16(5),
      {{30, "1.5"}, {70, "5"}, {40, "0.1"}, {41, "0.2"}, {230, "-1"}, {75, "5"}}, 0, 1.5);
  add("2D vertex with every field; the ignored point under 0x20", fmt::kVertex, 0x7C, 0x3F,
      Bytes().pt(1, 2).d(0.3).d(0.4).d(0.5).i8(0xE2).d(eighth).pt(9, 9, 9),
      {{10, "1"}, {20, "2"}, {30, "1.5"}, {40, "0.3"}, {41, "0.4"}, {42, "0.5"}, {70, "2"},
       {50, "45"}},
      0, 1.5);
  add("2D vertex without widths", fmt::kVertex, 0x7D, 0, Bytes().pt(5, 6), {{10, "5"}}, 0,
      1.5);
  add("sequence end", fmt::kSequenceEnd, 0x7E, 0, Bytes().i32(0), {{0, "SEQEND"}});
  add("polygon mesh: counts, densities and surface type", fmt::kPolyline, 0x80,
      0x01 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100, Bytes().i8(20).i16(2).i16(2).i16(6).i16(7).i16(8),
      {{70, "20"}, {71, "2"}, {72, "2"}, {73, "6"}, {74, "7"}, {75, "8"}});
  for (uint64_t v = 0; v < 4; ++v)
    add("polygon mesh vertex", fmt::kVertex, 0x81 + v, 0x08,
        Bytes().pt(double(v & 1), double(v >> 1)).i8(0), {{70, "64"}});
  add("sequence end", fmt::kSequenceEnd, 0x85, 0, Bytes().i32(0), {{0, "SEQEND"}});
  add("polyface mesh", fmt::kPolyline, 0x90, 0x01 | 0x10 | 0x20, Bytes().i8(64).i16(3).i16(1),
      {{70, "64"}, {71, "3"}, {72, "1"}});
  for (uint64_t v = 0; v < 3; ++v)
    add("polyface mesh vertex", fmt::kVertex, 0x91 + v, 0x08,
        Bytes().pt(double(v & 1), double(v >> 1)).i8(0), {{70, "192"}});
  add("face record: no position, its indices", fmt::kVertex, 0x94, 0x4000 | 0x08 | 0x20 | 0x40 | 0x80,
      Bytes().i8(0).i16(1).i16(2).i16(-3), {{70, "128"}, {71, "1"}, {72, "2"}, {73, "-3"}});
  add("sequence end", fmt::kSequenceEnd, 0x95, 0, Bytes().i32(0), {{0, "SEQEND"}});

  add("dimension: its block, clone point, horizontal direction, normal and style",
      fmt::kDimension, 0x96, 0x0001 | 0x0002 | 0x2000 | 0x4000 | 0x8000,
      Bytes().i16(0).pt(1, 2, 0).pt(3, 4).pt(5, 6).i8(0).d(quarter).pt(0.0, 0.0, -1.0).i16(0),
      {{2, "DOOR"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}, {12, "5"}, {22, "6"},
       {51, "90"}, {230, "-1"}});
  add("dimension without a block", fmt::kDimension, 0x97, 0x0002,
      Bytes().i16(-1).pt(1, 2, 0).pt(3, 4).i8(1), {{0, "DIMENSION"}, {70, "1"}});

  R12File f = baseFile();
  f.record(fmt::kStyleTable, 0, "NOTES",
           Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("romans", 64).text("", 64));
  f.block("DOOR", {flatLine(0.0, 0x60)});
  for (const Row& row : rows) f.entity(row.record);
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  const std::string dxf = save(db.get(), KvDb::kDwgAC1009, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.what << " " << std::hex << row.record.handle);
    const std::vector<std::pair<int, std::string>> groups = entityGroups(dxf, row.record.handle);
    ASSERT_FALSE(groups.empty());
    for (const auto& [code, value] : row.groups) {
      bool found = false;
      for (const auto& [c, v] : groups) {
        if (c != code) continue;
        char* end = nullptr;
        const double x = std::strtod(v.c_str(), &end);
        const bool number = !v.empty() && *end == 0;
        const double y = std::strtod(value.c_str(), &end);
        found = v == value || (number && !value.empty() && *end == 0 && std::fabs(x - y) < 1e-9);
        break;
      }
      EXPECT_TRUE(found) << "group " << code << " " << value;
    }
  }
  // A dimension without a block names none; a type of 7 or more in the low five bits is refused.
  for (const auto& [code, value] : entityGroups(dxf, 0x97))
    EXPECT_TRUE(code != 2 || value.empty()) << value;
  R12File bad = baseFile();
  Record dim;
  dim.kind = fmt::kDimension;
  dim.handle = 0x98;
  dim.opts = 0x0002;
  dim.body = Bytes().i16(-1).pt(1, 2, 0).pt(3, 4).i8(0x87);
  bad.entity(dim);
  KvSmartPtr<KvDbDatabase> refused;
  EXPECT_EQ(read(bad.build(), refused, nullptr, &text), eInvalidIndex) << text;
  // A string of a negative byte count.
  R12File negative = baseFile();
  Record t;
  t.kind = fmt::kText;
  t.handle = 0x99;
  t.body = Bytes().pt(1, 2).d(0.3).i16(-2).i8('a').i8('b');
  negative.entity(t);
  EXPECT_EQ(read(negative.build(), refused, nullptr, &text), eDwgObjectImproperlyRead) << text;
  // A vertex without widths of its own takes the polyline's defaults.
  const auto plain = entity<KvDb2dVertex>(db.get(), 0x7D);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fetchStartWidth(), 0.1);
  EXPECT_EQ(plain->fetchEndWidth(), 0.2);
}


// The kind byte: kinds without a record of their own are refused; an erased record and a vertex
// that no polyline opened make no entity, and the records around them are read.
TEST_F(DwgR12RecordRead, KindsOutsideTheTableAreRefusedAndRecordsWithoutAnEntitySkipped) {
  for (const int kind : {6, 10, 25}) {
    SCOPED_TRACE(kind);
    R12File f = baseFile();
    f.entity(flatLine(0.0, 0x60));
    Record r = flatLine(1.0, 0x61);
    r.kind = uint8_t(kind);
    f.entity(r);
    KvSmartPtr<KvDbDatabase> db;
    EXPECT_EQ(read(f.build(), db, nullptr), eIllegalEntityType);
  }
  R12File f = baseFile();
  f.entity(flatLine(0.0, 0x60));
  Record erased = flatLine(1.0, 0x61);
  erased.kind = uint8_t(fmt::kLine | 0x80);
  f.entity(erased);
  Record stray;
  stray.kind = fmt::kVertex;
  stray.handle = 0x63;
  stray.body.pt(1.0, 1.0);
  f.entity(stray);
  f.entity(flatLine(3.0, 0x64));
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  EXPECT_EQ(entityCount(db.get()), 2u);
  EXPECT_TRUE(entity<KvDbLine>(db.get(), 0x60));
  EXPECT_TRUE(entity<KvDbLine>(db.get(), 0x64));
  for (const uint64_t handle : {0x61u, 0x63u})
    EXPECT_TRUE(db->getObjectIdByHandle(KvDbHandle(handle)).isNull()) << handle;
}

// The common part by the file's version: the linetype is a byte (255 ByBlock) before AC1007 and
// a word (32766 ByBlock, 32767 ByLayer) from it on; a handle is read from AC1005 on and the paper
// space word from AC1007 on, whatever the flags of an older record say.
TEST_F(DwgR12RecordRead, TheCommonPartFollowsTheFilesVersion) {
  const struct {
    const char* what;
    const char* version;
    int linetype;
    int color;
    uint8_t flags;
    uint8_t extra;
    const char* linetypeName;
    int colorIndex;
  } cases[] = {
      {"AC1004: linetype byte 255 is ByBlock", "AC1004", 255, -1, 0, 0, "BYBLOCK", 256},
      {"AC1004: linetype byte 1 is the second linetype", "AC1004", 1, -1, 0, 0, "DASHED", 256},
      {"AC1004: the handle flag reads no handle", "AC1004", -1, 3, fmt::kHasHandle, 0,
       "BYLAYER", 3},
      {"AC1006: the paper space flag reads no word", "AC1006", -1, -1, 0,
       fmt::kHasPaperSpaceWord, "BYLAYER", 256},
      {"AC1009: linetype word 32766 is ByBlock", "AC1009", 32766, -1, 0, 0, "BYBLOCK", 256},
      {"AC1009: linetype word 32767 is ByLayer", "AC1009", 32767, -1, 0, 0, "BYLAYER", 256},
      {"AC1009: colour 0 is ByBlock", "AC1009", -1, 0, 0, 0, "BYLAYER", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    R12File f(c.version, 160);
    f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
             Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
    f.record(fmt::kLinetypeTable, 0, "DASHED",
             Bytes().text("__ __", 48).i8('A').i8(2).d(0.75).d(0.5).d(-0.25));
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    Record r;
    r.kind = fmt::kCircle;
    r.linetype = c.linetype;
    r.color = c.color;
    r.flags = c.flags;
    r.extra = c.extra;
    r.body.pt(1.0, 2.0).d(3.0);
    f.entity(r);
    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
    const auto circle = firstEntity<KvDbCircle>(db.get());
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->fetchCenter(), KvGePoint3d(1.0, 2.0, 0.0));
    EXPECT_EQ(circle->fetchRadius(), 3.0);
    std::string linetype = circle->fetchLinetypeName().toAnsi();
    for (char& ch : linetype) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(linetype, c.linetypeName);
    EXPECT_EQ(circle->fetchColorIndex(), c.colorIndex);
    EXPECT_EQ(circle->ownerObjectId(), db->modelSpaceBlockId());
  }
}


// The extended data block as read: applications and layers by their table positions, an
// application without items adding nothing, and a position past the application table refused.
TEST_F(DwgR12RecordRead, ExtendedDataNamesApplicationsAndLayersByPosition) {
  auto file = [](const Bytes& xdata) {
    R12File f = baseFile();
    f.record(fmt::kLayerTable, 0, "WALLS", Bytes().i16(3).i16(0));
    f.record(fmt::kAppIdTable, 0, "ACAD");
    f.record(fmt::kAppIdTable, 0, "QM_APP");
    f.record(fmt::kAppIdTable, 0, "OTHER");
    Record l = flatLine(0.0, 0x60);
    l.xdata = xdata;
    f.entity(l);
    return f.build();
  };
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  // OTHER (position 2) with no items, then QM_APP (position 1) with a layer and a handle.
  ASSERT_EQ(read(file(Bytes().i8(1).i16(2).i8(1).i16(1).i8(3).i16(1).i8(5).i8(0).i8(0).i8(0)
                          .i8(0).i8(0).i8(0).i8(0x01).i8(0xF3)),
                 db, nullptr, &text),
            eOk)
      << text;
  const auto l = entity<KvDbLine>(db.get(), 0x60);
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->xDataFor(KvString(u"OTHER")));
  const KvResBufPtr items = l->xDataFor(KvString(u"QM_APP"));
  ASSERT_TRUE(items);
  std::vector<std::pair<int, std::string>> got;
  for (KvResBufPtr rb = items; rb; rb = rb->nextInChain())
    got.push_back({rb->groupCode(), rb->stringValue().toAnsi()});
  const std::vector<std::pair<int, std::string>> expected = {
      {1001, "QM_APP"}, {1003, "WALLS"}, {1005, "1F3"}};
  EXPECT_EQ(got, expected);

  EXPECT_EQ(read(file(Bytes().i8(1).i16(3).i8(70).i16(1)), db, nullptr, &text), eInvalidIndex)
      << text;
}


namespace {

// The groups of a table record of a DXF text, found by its record name and its name.
std::vector<std::pair<int, std::string>> recordGroups(const std::string& dxf,
                                                      const std::string& type,
                                                      const std::string& name) {
  std::vector<std::pair<int, std::string>> all;
  std::istringstream in(dxf);
  std::string code;
  std::string value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    all.push_back({std::atoi(code.c_str()), value});
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].first != 0 || all[i].second != type) continue;
    size_t last = i + 1;
    while (last < all.size() && all[last].first != 0) ++last;
    for (size_t k = i + 1; k < last; ++k)
      if (all[k].first == 2 && all[k].second == name)
        return std::vector<std::pair<int, std::string>>(all.begin() + i, all.begin() + last);
    i = last - 1;
  }
  return {};
}

}  // namespace

// Each table's record as read: the fields of its layout into its table record, with the rules
// of reading (dash count cut to 12, a width factor up to 0 read as 1, a view mode stored XOR
// 0x10, a viewport configuration whose height over width is 0 as wide as high, the flags of an
// application's record cleared), checked by the groups the drawing then writes as Release 12
// DXF text.
TEST_F(DwgR12RecordRead, EachTableRecordIsReadFromItsLayout) {
  R12File f = baseFile();
  Bytes dashes = Bytes().text("many", 48).i8('A').i8(20).d(2.0);
  for (int i = 0; i < 12; ++i) dashes.d(0.125 * (i + 1));
  f.record(fmt::kLinetypeTable, 0, "MANY", dashes);
  f.record(fmt::kLayerTable, 0, "OFF", Bytes().i16(-3).i16(1));
  f.record(fmt::kStyleTable, 0x04, "THIN",
           Bytes().d(0.5).d(0.0).d(0.25).i8(0x06).d(0.75).text("romans", 64).text("bigf", 64));
  f.record(fmt::kViewTable, 0, "TOP",
           Bytes().d(10.0).pt(5.0, 6.0).d(20.0).pt(0.0, 0.0, 1.0).i16(0x11).pt(1.0, 2.0, 3.0)
               .d(35.0).d(0.5).d(1.5).d(2.5).i16(0));
  f.record(fmt::kUcsTable, 0, "TILT", Bytes().pt(1.0, 2.0, 3.0).pt(0.0, 1.0, 0.0).pt(-1.0, 0.0, 0.0));
  Bytes vport = Bytes().pt(0.0, 0.0).pt(1.0, 1.0).pt(1.0, 2.0, 3.0).pt(0.0, 0.0, 1.0).d(0.25)
                    .d(8.0).pt(4.0, 5.0).d(0.0).d(50.0).d(0.0).d(0.0).i16(0x10).i16(100)
                    .i16(1).i16(3).i16(1).i16(1).i16(0).i16(0).d(0.0).pt(0.0, 0.0)
                    .pt(0.5, 0.5).pt(1.0, 1.0);
  f.record(fmt::kVportTable, 0, "*ACTIVE", vport);
  f.record(fmt::kAppIdTable, 0x30, "QM_APP");
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  ASSERT_EQ(read(f.build(), db, nullptr, &text), eOk) << text;
  const std::string dxf = save(db.get(), KvDb::kDwgAC1009, 1);
  const struct {
    const char* what;
    const char* type;
    const char* name;
    std::vector<std::pair<int, std::string>> groups;
  } cases[] = {
      {"linetype of 20 dashes: 12", "LTYPE", "MANY",
       {{3, "many"}, {72, "65"}, {73, "12"}, {49, "0.125"}}},
      {"layer that is off", "LAYER", "OFF", {{62, "-3"}, {6, "MANY"}}},
      {"text style: width factor 0 read as 1, both mirror flags", "STYLE", "THIN",
       {{40, "0.5"}, {41, "1"}, {50, "14.32394487827058"}, {71, "6"}, {42, "0.75"}, {3, "romans"},
        {4, "bigf"}}},
      {"view: its mode XOR 0x10", "VIEW", "TOP",
       {{40, "10"}, {10, "5"}, {20, "6"}, {41, "20"}, {31, "1"}, {12, "1"}, {32, "3"},
        {42, "35"}, {43, "1.5"}, {44, "2.5"}, {71, "1"}}},
      {"UCS", "UCS", "TILT", {{10, "1"}, {30, "3"}, {21, "1"}, {12, "-1"}}},
      {"viewport configuration: width as its height", "VPORT", "*ACTIVE",
       {{12, "4"}, {22, "5"}, {40, "8"}, {41, "1"}, {17, "1"}, {37, "3"}, {72, "100"},
        {73, "1"}, {74, "3"}, {75, "1"}, {76, "1"}, {14, "0.5"}, {15, "1"}}},
      {"registered application: flags 0x10 and 0x20 cleared", "APPID", "QM_APP", {{70, "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::pair<int, std::string>> groups = recordGroups(dxf, c.type, c.name);
    ASSERT_FALSE(groups.empty());
    for (const auto& [code, value] : c.groups) {
      bool found = false;
      for (const auto& [gc, gv] : groups) {
        if (gc != code) continue;
        char* end = nullptr;
        const double x = std::strtod(gv.c_str(), &end);
        const bool number = !gv.empty() && *end == 0;
        const double y = std::strtod(value.c_str(), &end);
        found = gv == value || (number && !value.empty() && *end == 0 && std::fabs(x - y) < 1e-9);
        break;
      }
      EXPECT_TRUE(found) << "group " << code << " " << value;
    }
  }
  // Twelve dashes, the twelfth the last.
  const auto linetypes = KvDbSymbolTable::query(db->linetypeTableId().openOrThrow().get());
  const auto many = KvSmartPtr<KvDbLinetypeTableRecord>::queryFrom(
      linetypes->fetchRecordId(KvString(u"MANY")).openOrThrow().get());
  ASSERT_TRUE(many);
  EXPECT_EQ(many->dashCount(), 12);
  EXPECT_EQ(many->fetchDashLengthAt(11), 1.5);
  // The view's twist angle as stored, in radians.
  const auto views = KvDbSymbolTable::query(db->viewTableId().openOrThrow().get());
  const auto view = KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(
      views->fetchRecordId(KvString(u"TOP")).openOrThrow().get());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->fetchViewTwist(), 0.5);
}


// A jump back into records the walk has read would read them again or go round for ever: the
// plain read refuses it naming the address, the recovery ends the range there.
TEST_F(DwgR12RecordRead, AJumpBackIntoReadRecordsIsRefused) {
  R12File f = baseFile();
  f.entity(flatLine(0.0, 0x30));
  f.entity(flatLine(1.0, 0x31));
  // Back to the section's first record (where the section starts is known once it is built).
  R12File probe = f;
  probe.build();
  f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(int64_t(probe.entitiesStart)));
  const std::string bytes = f.build();
  KvSmartPtr<KvDbDatabase> db;
  std::string text;
  EXPECT_EQ(read(bytes, db, nullptr, &text), eDwgObjectImproperlyRead);
  char address[16];
  std::snprintf(address, sizeof address, "%08zX", f.entitiesStart);
  EXPECT_NE(text.find(address), std::string::npos) << text;
  EXPECT_NE(text.find("site plan.dwg"), std::string::npos) << text;
  RecordingAudit audit;
  ASSERT_EQ(read(bytes, db, &audit, &text), eOk) << text << audit.all();
  char report[64];
  std::snprintf(report, sizeof report, "Entity NEXTLOCATION address %08zX / Skip",
                f.entitiesStart);
  EXPECT_TRUE(audit.reported(report)) << audit.all();
  EXPECT_EQ(entityCount(db.get()), 2u);
}

// One damaged field in one record of a hundred: the plain read fails naming the record's
// address; the recovery drops that record alone, says where it was, and keeps the other 99.
TEST_F(DwgR12RecordRead, ADamagedFieldDropsItsRecordAlone) {
  // Each line carries extended data (application 0, an integer): the head is kind, flags, length,
  // layer, options, extra flags (offset 8), the x-data length (9) and its 6 bytes (the integer's
  // code byte at 14), then the handle's byte count (17).
  // A position past a table the extended data names raises the table's index error.
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>& record);
    KvResult plainResult;
  };
  const Case cases[] = {
      {"a handle of 9 bytes", [](std::vector<uint8_t>& r) { r[17] = 9; },
       eDwgObjectImproperlyRead},
      {"extended data of negative length",
       [](std::vector<uint8_t>& r) {
         r[9] = 0xFE;
         r[10] = 0xFF;
       },
       eDwgObjectImproperlyRead},
      {"a record of negative length",
       [](std::vector<uint8_t>& r) {
         r[2] = 0x00;
         r[3] = 0x90;
       },
       eDwgObjectImproperlyRead},
      {"an x-data item running past its block", [](std::vector<uint8_t>& r) { r[14] = 71; },
       eDwgObjectImproperlyRead},
      // The table holds one application and one layer.
      {"an application past the table", [](std::vector<uint8_t>& r) { r[12] = 5; },
       eInvalidIndex},
      {"a layer past the table",
       [](std::vector<uint8_t>& r) {
         r[14] = 3;  // the integer becomes a layer item naming layer 57
       },
       eInvalidIndex},
  };
  constexpr int kCount = 100;
  constexpr int kDamaged = 57;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R12File f = baseFile();
    f.record(fmt::kAppIdTable, 0, "ACAD");
    size_t recordSize = 0;
    for (int i = 0; i < kCount; ++i) {
      Record line = flatLine(double(i), uint64_t(0x100 + i));
      line.xdata = Bytes().i8(1).i16(0).i8(70).i16(i);
      Bytes record = f.encode(line);
      ASSERT_EQ(record.v[17], 2) << "the handle's byte count is where the damage expects it";
      recordSize = record.size();
      if (i == kDamaged) {
        c.damage(record.v);
        // A correct check value: the damage reaches the fields, not the check.
        const size_t body = record.size() - 2;
        const uint16_t crc = kvdbCrc16(fmt::kEntityCrcSeed, record.v.data(), body);
        record.v[body] = uint8_t(crc & 0xFF);
        record.v[body + 1] = uint8_t(crc >> 8);
      }
      f.entityBytes(record);
    }
    const std::string bytes = f.build();
    const size_t damagedAt = f.entitiesStart + size_t(kDamaged) * recordSize;
    char address[16];
    std::snprintf(address, sizeof address, "%zX", damagedAt);

    KvSmartPtr<KvDbDatabase> db;
    std::string text;
    EXPECT_EQ(read(bytes, db, nullptr, &text), c.plainResult) << text;
    EXPECT_NE(text.find(address), std::string::npos) << text;
    EXPECT_NE(text.find("site plan.dwg"), std::string::npos) << text;

    RecordingAudit audit;
    ASSERT_EQ(read(bytes, db, &audit, &text), eOk) << text << audit.all();
    const std::string report =
        std::string("Load entity AcDbLine on address ") + address + " error / Skip";
    EXPECT_TRUE(audit.reported(report)) << audit.all();
    EXPECT_TRUE(audit.told("Total errors found during recover: 1.")) << audit.all();
    EXPECT_EQ(entityCount(db.get()), size_t(kCount - 1));
    EXPECT_FALSE(entity<KvDbLine>(db.get(), 0x100 + kDamaged));
    for (const int i : {0, kDamaged - 1, kDamaged + 1, kCount - 1}) {
      const auto line = entity<KvDbLine>(db.get(), uint64_t(0x100 + i));
      ASSERT_TRUE(line) << i;
      EXPECT_EQ(line->fetchStartPoint().x, double(i));
    }
  }
}

}  // namespace kvdwgr12recordreadtest

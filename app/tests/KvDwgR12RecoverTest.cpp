// Recovery of damaged DWG files of Release 12 and older: files made byte by byte from the file
// layout are damaged in a table of ways; the plain read must fail, the recovering read must keep
// every entity the damage did not touch, report what it found with the texts of the recovery, and
// leave a drawing that writes to DXF which the independent reader audits clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDwgCrc.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR12Format.h"
#include "KvDwgR12TestFile.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvdwgr12recovertest {

namespace {

namespace fmt = KvDwgR12Format;
using namespace KvDwgR12TestFile;
using kvdwgfiletest::contentOf;
using kvdwgfiletest::namedStream;
using kvdwgrecovertest::RecordingAudit;

Record line(double x, int layer = 0) {
  Record r;
  r.kind = fmt::kLine;
  r.layer = int16_t(layer);
  r.body.pt(x, 0.0, 0.0).pt(x, 1.0, 0.0);
  return r;
}

// Two layers, a linetype, a text style and lines at x = 1 to 6; extra entity bytes go after the
// third line.
R12File drawing(const char* version, const Bytes& between = Bytes()) {
  R12File f(version);
  f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
           Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.record(fmt::kLayerTable, 0, "WALLS", Bytes().i16(3).i16(0));
  f.record(fmt::kStyleTable, 0, "STANDARD",
           Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64));
  for (int x = 1; x <= 6; ++x) {
    f.entity(line(x, x % 2));
    if (x == 3 && between.size()) f.entityBytes(between);
  }
  return f;
}

class KvDwgR12Recover : public kvdwgrecovertest::SampleDrawingTest {
 protected:
  void SetUp() override {
    SampleDrawingTest::SetUp();
    fileName = u"old plan.dwg";
  }

  std::string negativeViewSize();

  // The x of each line of model space, and the layer of each.
  static std::vector<std::pair<double, std::string>> linesOf(KvDbDatabase* db) {
    std::vector<std::pair<double, std::string>> out;
    const auto space =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(db->modelSpaceBlockId().open().get());
    if (!space) return out;
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id)) {
      const auto l = KvSmartPtr<KvDbLine>::queryFrom(id.open().get());
      if (l) out.push_back({l->fetchStartPoint().x, kvdbRecordNameOf(l->layerObjectId()).toAnsi()});
    }
    return out;
  }
};

// A drawing as the engine's own writer makes it, saved as the file of a Release 12 header whose
// VIEWSIZE was made negative by one flipped bit (its check value now wrong); empty, with a
// failure, when it cannot be made.
std::string KvDwgR12Recover::negativeViewSize() {
  makeDrawing();
  std::string bytes = save(database.get(), KvDb::kDwgAC1009);
  if (bytes.substr(0, 6) != "AC1009" || bytes.size() < fmt::kHeaderSize) {
    ADD_FAILURE() << "no Release 12 drawing was written";
    return std::string();
  }
  // VIEWSIZE follows the insertion base, PLINEGEN, the extents, the limits and the view centre.
  constexpr size_t kViewSizeOffset = fmt::kHeaderVariablesOffset + 24 + 2 + 2 * 24 + 2 * 16 + 24;
  double viewSize = 0.0;
  std::memcpy(&viewSize, bytes.data() + kViewSizeOffset, sizeof viewSize);
  if (!(viewSize > 0.0)) {
    ADD_FAILURE() << "no VIEWSIZE where the header keeps it: " << viewSize;
    return std::string();
  }
  bytes[kViewSizeOffset + 7] = char(bytes[kViewSizeOffset + 7] ^ 0x80);
  return bytes;
}

// The file cut 30 bytes into its entity section: the tables behind it, with the active
// viewport, are lost.
std::string cutInTheEntitySection(const std::string& bytes) {
  return bytes.substr(0, kvdwgfiletest::le32(bytes, fmt::kLocatorsOffset) + 30);
}

std::vector<std::pair<double, std::string>> linesAt(std::initializer_list<double> xs) {
  std::vector<std::pair<double, std::string>> out;
  for (const double x : xs)
    out.push_back({x, int(x) % 2 ? "WALLS" : "0"});
  return out;
}

}  // namespace

TEST_F(KvDwgR12Recover, DamagedFilesKeepEveryUntouchedEntity) {
  struct Case {
    const char* name;
    std::string bytes;
    KvResult plainResult;
    std::vector<std::string> reports;
    std::vector<std::pair<double, std::string>> lines;
  };
  std::vector<Case> cases;
  {
    R12File f = drawing("AC1009");
    std::string bytes = f.build();
    // The second line's first x coordinate.
    const size_t second = f.entitiesStart + f.encode(line(1, 1)).size();
    bytes[second + 8 + 3] = char(bytes[second + 8 + 3] ^ 0x40);
    Case c{"entity with a wrong check value",
           bytes,
           eDwgCRCError,
           {"CRC does not match in Object / "},
           linesAt({1, 2, 3, 4, 5, 6})};
    // The damaged coordinate is what it now reads.
    c.lines[1].first = -1;
    cases.push_back(c);
  }
  {
    // A record of kind 0 that says how long it is: the next record follows it.
    R12File f = drawing("AC1009", Bytes().i8(0).i8(0).i16(12).i32(0).i32(0));
    const std::string bytes = f.build();
    const size_t at = f.entitiesStart + 3 * f.encode(line(1, 1)).size();
    char text[64];
    std::snprintf(text, sizeof text, "Load entity  on address %zX error / Skip", at);
    cases.push_back(
        {"entity of kind 0", bytes, eIllegalEntityType, {text}, linesAt({1, 2, 3, 4, 5, 6})});
  }
  {
    // The same record last in the section: its length reaches the section's end, where the
    // section is complete, which is no further finding.
    R12File f = drawing("AC1009");
    f.entityBytes(Bytes().i8(0).i8(0).i16(12).i32(0).i32(0));
    const std::string bytes = f.build();
    const size_t at = f.entitiesStart + 6 * f.encode(line(1, 1)).size();
    char text[64];
    std::snprintf(text, sizeof text, "Load entity  on address %zX error / Skip", at);
    cases.push_back({"entity of kind 0 ending the section",
                     bytes,
                     eIllegalEntityType,
                     {text},
                     linesAt({1, 2, 3, 4, 5, 6})});
  }
  {
    // Bytes that are no record and give no length: the next record is found by its check value.
    R12File f = drawing("AC1009", Bytes().i8(0).i8(0).i16(0).i8(0x55).i8(0x66).i8(0x77));
    const std::string bytes = f.build();
    const size_t at = f.entitiesStart + 3 * f.encode(line(1, 1)).size();
    char text[64];
    std::snprintf(text, sizeof text, "Load entity  on address %zX error / Skip", at);
    cases.push_back({"garbage between records",
                     bytes,
                     eIllegalEntityType,
                     {text},
                     linesAt({1, 2, 3, 4, 5, 6})});
  }
  {
    R12File f("AC1009");
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.entity(line(1, 0));
    f.entity(line(2, 40));
    cases.push_back({"layer index beyond the table",
                     f.build(),
                     eInvalidIndex,
                     {"Invalid record index 40 / $VZ_AUDIT_GENERATED_40"},
                     {{1, "0"}, {2, "$VZ_AUDIT_GENERATED_40"}}});
  }
  {
    R12File f = drawing("AC1009");
    const std::string built = f.build();
    // The layer table's address (descriptor at 54) beyond the file: its records are lost, and
    // the layer the lines on layer 1 name is made up.
    std::vector<uint8_t> bytes(built.begin(), built.end());
    put32(bytes, 54 + 6, 0x7FFFFF00);
    put16(bytes, fmt::kHeaderCrcOffset,
          kvdbCrc16(0, bytes.data(), fmt::kHeaderCrcOffset) ^ fmt::kHeaderCrcXor);
    std::vector<std::string> reports = {
        "Table AcDbLayerTableRecord records section has error(s) / Skip"};
    for (int i = 0; i < 3; ++i)
      reports.push_back("Invalid record index 1 / $VZ_AUDIT_GENERATED_1");
    Case c{"layer table beyond the file", std::string(bytes.begin(), bytes.end()), eBadDwgFile,
           reports, linesAt({1, 2, 3, 4, 5, 6})};
    for (auto& [x, layer] : c.lines)
      if (layer == "WALLS") layer = "$VZ_AUDIT_GENERATED_1";
    cases.push_back(c);
  }
  {
    // Cut inside the fifth line: the tables behind the entity section are lost with it.
    R12File f = drawing("AC1009");
    const std::string built = f.build();
    const size_t size = f.encode(line(1, 1)).size();
    const size_t fifth = f.entitiesStart + 4 * size;
    char load[64], next[64];
    std::snprintf(load, sizeof load, "Load entity AcDbLine on address %zX error / Skip", fifth);
    std::snprintf(next, sizeof next, "NextEntity address %08zX / Skip", fifth + size);
    const std::string made = "Invalid record index 1 / $VZ_AUDIT_GENERATED_1";
    const std::vector<std::string> reports = {
        "Table AcDbLinetypeTableRecord records section has error(s) / Skip",
        "Table AcDbLayerTableRecord records section has error(s) / Skip",
        "Table AcDbTextStyleTableRecord records section has error(s) / Skip",
        made,
        made,
        load,
        next};
    cases.push_back(
        {"cut in the entity section",
         built.substr(0, fifth + 7),
         eBadDwgFile,
         reports,
         {{1, "$VZ_AUDIT_GENERATED_1"}, {2, "0"}, {3, "$VZ_AUDIT_GENERATED_1"}, {4, "0"}}});
  }
  {
    // A jump to address 0, where the version text stands: the entity list ends there, and no
    // record before the jump is read twice.
    R12File f = drawing("AC1009", Bytes().i8(fmt::kJump).i8(0).i16(8).i32(0));
    cases.push_back({"jump to address 0",
                     f.build(),
                     eIllegalEntityType,
                     {"Entity NEXTLOCATION address 00000000 / Skip"},
                     linesAt({1, 2, 3})});
  }
  {
    // A vertex and a sequence end that no polyline opened: each is reported and left out, and
    // the plain read leaves them out too.
    Record vertex;
    vertex.kind = fmt::kVertex;
    vertex.body.pt(7.0, 8.0);
    Record end;
    end.kind = fmt::kSequenceEnd;
    const R12File encoder("AC1009");
    const Bytes strays = Bytes().raw(encoder.encode(vertex)).raw(encoder.encode(end));
    R12File f = drawing("AC1009", strays);
    const std::string bytes = f.build();
    const size_t at = f.entitiesStart + 3 * f.encode(line(1, 1)).size();
    char first[64], second[64];
    std::snprintf(first, sizeof first, "AcDb2dVertex on address %zX / Ignored", at);
    std::snprintf(second, sizeof second, "AcDbSequenceEnd on address %zX / Ignored",
                  at + encoder.encode(vertex).size());
    cases.push_back({"members outside a polyline",
                     bytes,
                     eOk,
                     {first, second},
                     linesAt({1, 2, 3, 4, 5, 6})});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(read(c.bytes, loaded, nullptr, &text), c.plainResult) << text;
    RecordingAudit audit;
    ASSERT_EQ(read(c.bytes, loaded, &audit, &text), eOk) << text << audit.all();
    for (const std::string& line : c.reports)
      EXPECT_TRUE(audit.reported(line)) << line << "\n" << audit.all();
    EXPECT_TRUE(audit.told("Recover .dwg file.")) << audit.all();
    EXPECT_TRUE(
        audit.told("Total errors found during recover: " + std::to_string(c.reports.size()) + "."))
        << audit.all();
    std::vector<std::pair<double, std::string>> lines = linesOf(loaded.get());
    ASSERT_EQ(lines.size(), c.lines.size()) << audit.all();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (c.lines[i].first >= 0) {
        EXPECT_EQ(lines[i].first, c.lines[i].first) << i;
      }
      EXPECT_EQ(lines[i].second, c.lines[i].second) << i;
    }
    const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
    ASSERT_FALSE(dxf.empty());
    if (!kvHaveIndependentReader()) continue;
    KvTempFolder temp;
    std::ofstream(temp.path("recovered.dxf"), std::ios::binary) << dxf;
    const ProgramRun probe = checkWithIndependentReader({temp.path("recovered.dxf")});
    EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
  }
}

// A name two records of a table have, both to stay: the recovery reports the repair into its
// audit information as one error found and fixed; a record kept only when referenced gives way
// without a finding. The lines keep the layer their index names.
TEST_F(KvDwgR12Recover, RepeatedRecordNamesAreFoundAndFixed) {
  const struct {
    uint8_t flags;
    int found;
    std::vector<std::string> layers;
  } cases[] = {
      {0, 1, {"0", "WALLS", "WALLS_2"}},
      {fmt::kRecordKeptIfReferenced, 0, {"0", "WALLS", "WALLS_2"}},
  };
  const auto withThirdLayer = [](uint8_t flags, const char* name) {
    R12File f = drawing("AC1009");
    f.record(fmt::kLayerTable, flags, name, Bytes().i16(5).i16(0));
    f.entity(line(7.0, 2));
    return f.build();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    // The audit after the load counts what it repairs in every drawing too: the same drawing
    // with a third name of its own gives the count without the repeated name.
    RecordingAudit unrepeated;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(read(withThirdLayer(c.flags, "ROOF"), loaded, &unrepeated, &text), eOk) << text;
    RecordingAudit audit;
    ASSERT_EQ(read(withThirdLayer(c.flags, "WALLS"), loaded, &audit, &text), eOk)
        << text << audit.all();
    EXPECT_EQ(audit.reported("Duplicate record name \"WALLS\" / Repaired"), c.found == 1)
        << audit.all();
    EXPECT_TRUE(audit.told("Total errors found during recover: " + std::to_string(c.found) + "."))
        << audit.all();
    EXPECT_EQ(audit.numErrors() - unrepeated.numErrors(), c.found);
    EXPECT_EQ(audit.numFixes() - unrepeated.numFixes(), c.found);
    std::vector<std::pair<double, std::string>> expected = linesAt({1, 2, 3, 4, 5, 6});
    expected.push_back({7.0, "WALLS_2"});
    EXPECT_EQ(linesOf(loaded.get()), expected);
    std::vector<std::string> layers;
    const auto table = KvDbSymbolTable::query(loaded->layerTableId().open().get());
    ASSERT_TRUE(table);
    for (auto it = table->newIterator(); !it->done(); it->step())
      layers.push_back(kvdbRecordNameOf(it->recordId()).toAnsi());
    EXPECT_EQ(layers, c.layers);
  }
}

TEST_F(KvDwgR12Recover, IntactFilesRecoverWithoutFindings) {
  for (const char* version : {"AC1009", "AC1006"}) {
    SCOPED_TRACE(version);
    const std::string bytes = drawing(version).build();
    KvSmartPtr<KvDbDatabase> plain;
    ASSERT_EQ(read(bytes, plain, nullptr), eOk);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text;
    EXPECT_TRUE(audit.told("Total errors found during recover: 0.")) << audit.all();
    EXPECT_EQ(linesOf(loaded.get()), linesOf(plain.get()));
    EXPECT_EQ(linesOf(loaded.get()), linesAt({1, 2, 3, 4, 5, 6}));
  }
}

// An entity whose handle an earlier one has: it is kept under a new handle above every handle
// met, with the finding naming both; the plain read keeps it too (the drawing numbers it).
TEST_F(KvDwgR12Recover, AnEntityWhoseHandleIsInUseGetsANewOne) {
  // The header's handles flag (the handle seed follows it).
  constexpr size_t kHandlesFlagOffset = 1260;
  R12File f("AC1009");
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.headerInt16(kHandlesFlagOffset, 1);
  const uint64_t handles[] = {0x10, 0x20, 0x10, 0x40};
  for (size_t i = 0; i < std::size(handles); ++i) {
    Record r = line(double(i + 1));
    r.handle = handles[i];
    f.entity(r);
  }
  const std::string bytes = f.build();
  KvSmartPtr<KvDbDatabase> plain;
  ASSERT_EQ(read(bytes, plain, nullptr), eOk);
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
  EXPECT_TRUE(audit.reported("Duplicate or invalid handle 10 / 21")) << audit.all();
  EXPECT_TRUE(audit.told("Total errors found during recover: 1.")) << audit.all();
  const uint64_t expected[] = {0x10, 0x20, 0x21, 0x40};
  const auto space =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(loaded->modelSpaceBlockId().open().get());
  ASSERT_TRUE(space);
  size_t i = 0;
  for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
       id = space->nextEntityId(id), ++i) {
    const auto l = KvSmartPtr<KvDbLine>::queryFrom(id.open().get());
    ASSERT_TRUE(l);
    ASSERT_LT(i, std::size(expected));
    EXPECT_EQ(l->fetchStartPoint().x, double(i + 1));
    EXPECT_EQ(id.handle().value(), expected[i]) << i;
  }
  EXPECT_EQ(i, std::size(expected));
  EXPECT_EQ(linesOf(plain.get()).size(), std::size(expected));
}

// A header cut short: the second header gives the layer table, the sentinels the entity
// section, and the lines come back on their layers.
TEST_F(KvDwgR12Recover, ACutHeaderFallsBackToTheSecondHeaderAndTheSentinels) {
  R12File f = drawing("AC1009");
  const std::string full = f.build();
  const auto le32At = [&](size_t at) { return kvdwgfiletest::le32(full, at); };
  const size_t layersAt = le32At(54 + 6);
  const size_t entitiesStart = le32At(20);
  const size_t entitiesEnd = le32At(24);
  // The version, then zeros where the locators and the first descriptors were; the header read
  // runs past the end of the file, which is shorter than a header.
  std::string bytes = full.substr(0, 6) + std::string(0x100 - 6, '\0');
  Bytes second;
  for (const uint8_t b : fmt::kSecondHeaderBegin)
    second.i8(b);
  second.i16(16).i16(138).i32(0).i32(0).i32(0).i32(0).i16(0).i32(0).i32(0).i16(1);
  const size_t layersNow = bytes.size() + second.size() + 10;
  second.i16(2).i16(41).i16(2).i32(int64_t(layersNow));
  bytes += std::string(second.v.begin(), second.v.end());
  bytes += full.substr(layersAt, 2 * 41);
  bytes += full.substr(entitiesStart - 16, entitiesEnd + 32 - (entitiesStart - 16));
  ASSERT_LT(bytes.size(), 0x3EFu);

  KvSmartPtr<KvDbDatabase> loaded;
  EXPECT_NE(read(bytes, loaded, nullptr), eOk);
  RecordingAudit audit;
  std::string text;
  ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
  EXPECT_TRUE(audit.reported("File header has errors / Skip")) << audit.all();
  EXPECT_FALSE(audit.reported("Second file header has errors / Skip")) << audit.all();
  EXPECT_EQ(linesOf(loaded.get()), linesAt({1, 2, 3, 4, 5, 6})) << audit.all();
}

// A header cut before its handles flag: the second header's seed is taken when its flag says
// handles are on; the records keep their own handles either way.
TEST_F(KvDwgR12Recover, TheSecondHeaderGivesTheHandleSeedWhenHandlesAreOn) {
  R12File f("AC1009");
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  for (int x = 1; x <= 3; ++x) {
    Record r = line(x);
    r.handle = uint64_t(0x300 + x);
    f.entity(r);
  }
  const std::string full = f.build();
  const auto le32At = [&](size_t at) { return kvdwgfiletest::le32(full, at); };
  const size_t layersAt = le32At(54 + 6);
  const size_t entitiesStart = le32At(20);
  const size_t entitiesEnd = le32At(24);
  for (const int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    std::string bytes = full.substr(0, 6) + std::string(0x100 - 6, '\0');
    Bytes second;
    for (const uint8_t b : fmt::kSecondHeaderBegin)
      second.i8(b);
    second.i16(16).i16(138).i32(0).i32(0).i32(0).i32(0).i16(flag);
    second.i32(0x400).i32(0);  // the seed, least significant byte first
    second.i16(1);
    const size_t layersNow = bytes.size() + second.size() + 10;
    second.i16(2).i16(41).i16(1).i32(int64_t(layersNow));
    bytes += std::string(second.v.begin(), second.v.end());
    bytes += full.substr(layersAt, 41);
    bytes += full.substr(entitiesStart - 16, entitiesEnd + 32 - (entitiesStart - 16));

    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
    ASSERT_EQ(linesOf(loaded.get()).size(), 3u) << audit.all();
    for (int x = 1; x <= 3; ++x) {
      const auto l = KvSmartPtr<KvDbLine>::queryFrom(
          loaded->getObjectIdByHandle(KvDbHandle(uint64_t(0x300 + x))).open().get());
      EXPECT_TRUE(l && l->fetchStartPoint().x == x) << x;
    }
    // What the drawing makes after the file's records is numbered from the seed on.
    EXPECT_EQ(loaded->fetchHANDSEED().value() >= 0x400u, flag != 0)
        << loaded->fetchHANDSEED().value();
  }
}

// A version 13 file cut before its locators has no second header: nothing but an empty drawing
// comes back, with the report of what was missing.
TEST_F(KvDwgR12Recover, AnOlderFileCutInItsHeaderLoadsEmpty) {
  const std::string bytes = drawing("AC1006").build().substr(0, 20);
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
  EXPECT_TRUE(audit.reported("File header has errors / Skip")) << audit.all();
  EXPECT_TRUE(audit.reported("EntityList address 00000000 / Skip")) << audit.all();
  EXPECT_TRUE(audit.told("Total errors found during recover: 2.")) << audit.all();
  EXPECT_TRUE(linesOf(loaded.get()).empty());
}

// What the recovery cannot read ends with an error that names the file.
TEST_F(KvDwgR12Recover, UnreadableVersionsFailNamingTheFile) {
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  EXPECT_EQ(read("AC1.40" + std::string(40, '\0'), loaded, &audit, &text),
            eUnsupportedEarlyDwgVersion);
  EXPECT_NE(text.find("old plan.dwg"), std::string::npos) << text;
  EXPECT_TRUE(audit.told("Recovery failed.")) << audit.all();
  EXPECT_FALSE(loaded->isLoading());
}

// A drawing the engine's own writer made, damaged in a table of ways that each leave a negative
// VIEWSIZE and no active viewport record to stand in for it, which no drawing can be built
// without: the recovery gives up, and its error names the file, the step it was at and, in the
// recovery's own words, the problems it had passed over before, the first few by name and the
// rest counted.
TEST_F(KvDwgR12Recover, AFailedRecoveryNamesTheFileTheStepAndWhatItPassedOver) {
  const std::string negative = negativeViewSize();
  ASSERT_FALSE(negative.empty());
  const std::string& written = negative;
  const size_t entities = kvdwgfiletest::le32(written, fmt::kLocatorsOffset);
  const size_t entitiesEnd = kvdwgfiletest::le32(written, fmt::kLocatorsOffset + 4);
  ASSERT_LT(entities + 40, entitiesEnd);
  // The active viewport's record: its flags byte, then its name.
  const size_t active = written.find("*ACTIVE");
  ASSERT_NE(active, std::string::npos);
  const auto zeroed = [](std::string bytes, size_t at, size_t count) {
    std::fill(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + count)),
              '\0');
    return bytes;
  };
  const std::string noActive = zeroed(negative, active - 1, 253);
  char firstEntity[64];
  std::snprintf(firstEntity, sizeof firstEntity, "Load entity  on address %zX error (Skip)",
                entities);

  const struct {
    const char* name;
    std::string bytes;
    // A problem the failure names after the header's; empty: none.
    std::string named;
  } cases[] = {
      {"the active viewport zeroed", noActive, ""},
      {"and a zeroed run in the entity section", zeroed(noActive, entities, 24), firstEntity},
      {"cut in the entity section", cutInTheEntitySection(negative),
       "Table AcDbBlockTableRecord records section has error(s) (Skip); Table "
       "AcDbLinetypeTableRecord records section has error(s) (Skip); and 7 more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbDatabase> loaded;
    RecordingAudit audit;
    std::string text;
    ASSERT_EQ(read(c.bytes, loaded, &audit, &text), eInvalidInput) << audit.all();
    EXPECT_TRUE(audit.told("Recovery failed.")) << audit.all();
    // What the failure names is what the recovery reported, in the order it reported it.
    const size_t problems = audit.errors.size();
    ASSERT_GE(problems, 1u);
    ASSERT_EQ(audit.errors[0], "CRC does not match in Header / ");
    std::string tried;
    for (size_t i = 0; i < problems && i < 3; ++i) {
      std::string problem = audit.errors[i];
      const size_t slash = problem.rfind(" / ");
      const std::string action = problem.substr(slash + 3);
      problem = problem.substr(0, slash) + (action.empty() ? "" : " (" + action + ")");
      tried += (i ? "; " : "") + problem;
    }
    if (problems > 3) tried += "; and " + std::to_string(problems - 3) + " more";
    EXPECT_EQ(text,
              "Invalid input: \"old plan.dwg\". The header holds a negative VIEWSIZE while "
              "building the drawing, after " +
                  std::to_string(problems) + (problems == 1 ? " problem: " : " problems: ") +
                  tried);
    if (!c.named.empty()) {
      EXPECT_NE(text.find("CRC does not match in Header; " + c.named), std::string::npos);
    }
  }
}

// A header cut anywhere in its variables keeps the variables read whole before the cut, and the
// drawing is built from what the recovery found.
TEST_F(KvDwgR12Recover, AHeaderCutAnywhereInItsVariablesRecovers) {
  makeDrawing();
  const std::string written = save(database.get(), KvDb::kDwgAC1009);
  ASSERT_GT(written.size(), fmt::kHeaderSize);
  for (size_t cut = fmt::kHeaderVariablesOffset; cut < fmt::kHeaderSize; ++cut) {
    KvSmartPtr<KvDbDatabase> loaded;
    RecordingAudit audit;
    std::string text;
    ASSERT_EQ(read(written.substr(0, cut), loaded, &audit, &text), eOk)
        << "cut at " << cut << ": " << text;
  }
}

// The converter's error line for a drawing whose recovery failed too says what stopped the read
// and where and after what the recovery gave up, and no output is left.
TEST_F(KvDwgR12Recover, TheConverterSaysWhereAndAfterWhatAFailedRecoveryGaveUp) {
  const std::string negative = negativeViewSize();
  ASSERT_FALSE(negative.empty());
  const std::string bytes = cutInTheEntitySection(negative);
  KvTempFolder temp;
  const std::string input = temp.path("old.dwg");
  writeWholeFile(input, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", temp.path("old.dxf"), "/OutVer", "acad2018"});
  EXPECT_EQ(run.status, kExitFailedFile) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(temp.path("old.dxf")));
  EXPECT_NE(run.err.find("qm: " + input + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; recovery failed: Invalid input: "
                         "The header holds a negative VIEWSIZE while building the drawing, "
                         "after 10 problems: CRC does not match in Header; Table "
                         "AcDbBlockTableRecord records section has error(s) (Skip); "),
            std::string::npos)
      << run.err;
}

// The converter recovers a damaged Release 12 drawing on its own.
TEST_F(KvDwgR12Recover, TheConverterConvertsADamagedDrawing) {
  R12File f = drawing("AC1009", Bytes().i8(0).i8(0).i16(12).i32(0).i32(0));
  const std::string bytes = f.build();
  KvTempFolder temp;
  writeWholeFile(temp.path("old.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run = runProgram(temp, {"/InFile", temp.path("old.dwg"), "/OutFile",
                                           temp.path("old.dxf"), "/OutVer", "acad2018"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(neededRecovery(run.err)) << run.err;
  EXPECT_NE(run.err.find(temp.path("old.dwg")), std::string::npos) << run.err;
  ASSERT_TRUE(std::filesystem::exists(temp.path("old.dxf")));
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const ProgramRun probe = checkWithIndependentReader({temp.path("old.dxf")});
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
}

}  // namespace kvdwgr12recovertest

// The arrowhead names of the HEADER section ($DIMBLK, $DIMBLK1, $DIMBLK2, $DIMLDRBLK): written as
// block names without the standard "_", read back into the same blocks, and a standard arrowhead
// that a file names without holding its block made on reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "KvDbArrowheads.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbSymbolTableImpl.h"
#include "KvIndependentReader.h"
#include "KvTestPaths.h"
#include "KvTestSupport.h"

namespace kvdbarrowheaderdxftest {

namespace {

class ArrowHeaderDxf : public KvDbDimStyleTest {
 protected:
  // A new drawing whose arrowhead variables name two made standard blocks, a block of its own
  // and, for the leader, a third standard block.
  KvSmartPtr<KvDbDatabase> drawingWithArrows() {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(0);
    const KvDbObjectId door =
        addRecord(db->blockTableId(), KvDbBlockTableRecord::createInstance().get(), u"Door");
    db->assignDIMBLK(kvdbArrowBlockId(KvString(u"Open"), db.get()));
    db->assignDIMBLK1(kvdbArrowBlockId(KvString(u"_Origin2"), db.get()));
    db->assignDIMBLK2(door);
    db->assignDIMLDRBLK(kvdbArrowBlockId(KvString(u"oblique"), db.get()));
    return db;
  }
  static std::string nameOf(KvDbObjectId id) { return kvdbRecordNameOf(id).toAnsi(); }
  // A HEADER variable with its group-1 value as an ASCII file of ours spells it.
  static std::string item(const std::string& file, const std::string& name,
                          const std::string& value) {
    const std::string eol = file.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    return name + eol + "  1" + eol + value + eol;
  }
};

TEST_F(ArrowHeaderDxf, ArrowNamesComeBackInAsciiAndBinaryFiles) {
  const struct {
    KvDb::DwgVersion version;
    const char* leader;  // what $DIMLDRBLK gives back; the variable exists from the 2000 format
  } versions[] = {
      {KvDb::kDwgAC1014, ""}, {KvDb::kDwgAC1015, "_Oblique"}, {KvDb::kDwgAC1032, "_Oblique"}};
  for (const auto& v : versions) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(v.version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> source = drawingWithArrows();
      const std::string bytes = saveDxf(source.get(), v.version, binary);
      if (!binary) {
        EXPECT_NE(bytes.find(item(bytes, "$DIMBLK", "Open")), std::string::npos);
        EXPECT_NE(bytes.find(item(bytes, "$DIMBLK1", "Origin2")), std::string::npos);
        EXPECT_NE(bytes.find(item(bytes, "$DIMBLK2", "Door")), std::string::npos);
      }
      const KvSmartPtr<KvDbDatabase> loaded = loadDxf(bytes, binary);
      EXPECT_EQ(nameOf(loaded->fetchDIMBLK()), "_Open");
      EXPECT_EQ(nameOf(loaded->fetchDIMBLK1()), "_Origin2");
      EXPECT_EQ(nameOf(loaded->fetchDIMBLK2()), "Door");
      EXPECT_EQ(nameOf(loaded->fetchDIMLDRBLK()), v.leader);
      // The blocks read are the file's: none was made a second time.
      EXPECT_EQ(kvdbFindArrowBlockId(KvString(u"Open"), loaded.get()), loaded->fetchDIMBLK());
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    }
  }
}

TEST_F(ArrowHeaderDxf, AStandardArrowheadTheFileLacksIsMadeOnReading) {
  const KvSmartPtr<KvDbDatabase> source = drawingWithArrows();
  std::string bytes = saveDxf(source.get(), KvDb::kDwgAC1015, false);
  const std::string from = item(bytes, "$DIMBLK", "Open");
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), item(bytes, "$DIMBLK", "BoxBlank"));
  ASSERT_EQ(bytes.find("_BoxBlank"), std::string::npos);
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(bytes, false);
  const KvDbObjectId made = loaded->fetchDIMBLK();
  EXPECT_EQ(nameOf(made), "_BoxBlank");
  int32_t lines = 0;
  const KvDbBlockTableRecordPtr record =
      KvDbBlockTableRecordPtr::fromObject(made.openOrThrow().get());
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id))
    ++lines;
  EXPECT_EQ(lines, 5);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ArrowHeaderDxf, AnArrowheadThatCannotBeMadeIsReportedAndTheLoadGoesOn) {
  const KvSmartPtr<KvDbDatabase> source = drawingWithArrows();
  std::string bytes = saveDxf(source.get(), KvDb::kDwgAC1015, false);
  const std::string from = item(bytes, "$DIMBLK", "Open");
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), item(bytes, "$DIMBLK", "ArchTick"));
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(bytes, false);
  EXPECT_TRUE(loaded->fetchDIMBLK().isNull());
  EXPECT_TRUE(kvdbFindArrowBlockId(KvString(u"ArchTick"), loaded.get()).isNull());
  EXPECT_EQ(nameOf(loaded->fetchDIMBLK1()), "_Origin2");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("$DIMBLK\" = ArchTick"), std::string::npos) << host.warnings[0];
}

std::string probeScript() { return kvDxfProbePath(); }

std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

TEST_F(ArrowHeaderDxf, IndependentReaderAcceptsAMadeArrowheadBlock) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvSmartPtr<KvDbDatabase> source = emptyDatabase();
  source->createDefaultObjects(0);
  source->assignDIMBLK(kvdbArrowBlockId(KvString(u"Closed"), source.get()));
  source->assignDIMLDRBLK(kvdbArrowBlockId(KvString(u"Integral"), source.get()));
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string path =
        ::testing::TempDir() + "kv_arrows_" + std::to_string(int(version)) + ".dxf";
    {
      std::ofstream out(path, std::ios::binary);
      out << saveDxf(source.get(), version, false);
    }
    // Audit errors, the arrow names, then each entity of the two blocks with its properties.
    const std::string command =
        "/usr/bin/python3 " + probeScript() + " " + path +
        " | /usr/bin/python3 -c 'import json, sys\n"
        "r = json.load(sys.stdin)[0]\n"
        "print(len(r[\"errors\"]), r[\"arrows\"][\"$DIMBLK\"], r[\"arrows\"][\"$DIMLDRBLK\"])\n"
        "for b in (\"_Closed\", \"_Integral\"):\n"
        "  for e in r[\"blocks\"][b]:\n"
        "    a = e[\"attribs\"]\n"
        "    print(b, e[\"type\"], a.get(\"color\"), a.get(\"linetype\"), a.get(\"lineweight\"))'";
    const std::optional<std::string> output = run(command);
    std::remove(path.c_str());
    ASSERT_TRUE(output) << command;
    EXPECT_EQ(*output,
              "0 Closed Integral\n"
              "_Closed LINE 0 ByBlock -2\n"
              "_Closed LINE 0 ByBlock -2\n"
              "_Closed LINE 0 ByBlock -2\n"
              "_Closed LINE 0 ByBlock -2\n"
              "_Integral ARC 0 ByBlock -2\n"
              "_Integral ARC 0 ByBlock -2\n");
  }
}

}  // namespace

}  // namespace kvdbarrowheaderdxftest

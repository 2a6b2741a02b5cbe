// The arrowhead names of the HEADER section ($DIMBLK, $DIMBLK1, $DIMBLK2, $DIMLDRBLK): written as
// block names without the standard "_", read back into the same blocks, and a standard arrowhead
// that a file names without holding its block made on reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbObjectIterator.h"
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
  // Neither a block of the drawing nor a standard arrowhead: nothing can be made for it.
  bytes.replace(at, from.size(), item(bytes, "$DIMBLK", "Window"));
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(bytes, false);
  EXPECT_TRUE(loaded->fetchDIMBLK().isNull());
  EXPECT_TRUE(kvdbFindArrowBlockId(KvString(u"Window"), loaded.get()).isNull());
  EXPECT_EQ(nameOf(loaded->fetchDIMBLK1()), "_Origin2");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("$DIMBLK\" = Window"), std::string::npos) << host.warnings[0];
}

// A header naming a standard arrowhead the file lacks: a Release 2000 file's reading makes it; a
// Release 12 file's reading looks it up only (its programs make one when a dimension is drawn
// with it), reports the name and leaves the drawing without the block. Asked for afterwards, the
// block of a Release 12 drawing is made in the form its files hold: a 2D polyline.
TEST_F(ArrowHeaderDxf, AReleaseTwelveHeaderMakesNoArrowheadWhileTheFileIsRead) {
  const struct {
    KvDb::DwgVersion version;
    bool made;
  } cases[] = {{KvDb::kDwgAC1015, true}, {KvDb::kDwgAC1009, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> source = drawingWithArrows();
    std::string bytes = saveDxf(source.get(), c.version, false);
    const std::string from = item(bytes, "$DIMBLK", "Open");
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), item(bytes, "$DIMBLK", "DotSmall"));
    ASSERT_EQ(bytes.find("_DotSmall"), std::string::npos);
    const KvSmartPtr<KvDbDatabase> loaded = loadDxf(bytes, false);
    const KvDbObjectId found = kvdbFindArrowBlockId(KvString(u"DotSmall"), loaded.get());
    EXPECT_EQ(found.isNull(), !c.made);
    EXPECT_EQ(loaded->fetchDIMBLK(), found);
    if (c.made) {
      EXPECT_TRUE(host.warnings.empty());
      continue;
    }
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("$DIMBLK\" = DotSmall"), std::string::npos)
        << host.warnings[0];
    const KvDbObjectId made = kvdbArrowBlockId(KvString(u"DotSmall"), loaded.get());
    ASSERT_FALSE(made.isNull());
    const KvDbBlockTableRecordPtr record =
        KvDbBlockTableRecordPtr::fromObject(made.openOrThrow().get());
    const KvDbObjectId first = record->nextEntityId(KvDbObjectId());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(record->nextEntityId(first).isNull());
    const auto heavy = KvSmartPtr<KvDb2dPolyline>::queryFrom(first.openOrThrow().get());
    ASSERT_TRUE(heavy);
    bool closed = false;
    EXPECT_EQ(heavy->curveIsClosed(closed), eOk);
    EXPECT_TRUE(closed);
    EXPECT_EQ(heavy->fetchDefaultStartWidth(), 0.5);
    EXPECT_EQ(heavy->fetchDefaultEndWidth(), 0.5);
    std::vector<std::pair<double, double>> vertices;
    for (KvDbObjectIteratorPtr it = heavy->vertexIterator(); !it->done(); it->step()) {
      const auto vertex = KvSmartPtr<KvDb2dVertex>::queryFrom(it->objectId().openOrThrow().get());
      ASSERT_TRUE(vertex);
      EXPECT_EQ(vertex->fetchBulge(), 1.0);
      EXPECT_EQ(vertex->fetchColorIndex(), 0);
      vertices.emplace_back(vertex->fetchPosition().x, vertex->fetchPosition().y);
    }
    EXPECT_EQ(vertices, (std::vector<std::pair<double, double>>{{-0.0625, 0.0}, {0.0625, 0.0}}));
  }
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
    // Audit findings (errors and fixes), the arrow names, then each entity of the two blocks with
    // its properties.
    const std::string command =
        "/usr/bin/python3 " + probeScript() + " " + path +
        " | /usr/bin/python3 -c 'import json, sys\n"
        "r = json.load(sys.stdin)[0]\n"
        "print(len(r[\"errors\"]) + len(r[\"fixes\"]), r[\"arrows\"][\"$DIMBLK\"], "
        "r[\"arrows\"][\"$DIMLDRBLK\"])\n"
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

// A table through whole files of one version after another, each read back before the next
// write: every cell text, merge, row style and size, the formats given to cells, row kinds and
// the table, and the table's handle, equal to the start;
// each DXF written is loaded by the independent reader, which must audit it clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleFieldText.h"
#include "KvGrDataSaver.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvTableFormulaEvaluator.h"
#include "KvValue.h"

namespace kvdbtablefilechaintest {

namespace {

// The shared texts of the table-style tests: wide texts with their non-ASCII units spelled out,
// numbers to nine places.
const auto& wide = kvdbTableStyleWideText;
const auto& number = kvdbTableStyleNumberText;

KvDbObjectId firstTable(KvDbDatabase* drawing) {
  const auto block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(drawing->modelSpaceBlockId().openOrThrow().get());
  for (auto it = block->newEntityIterator(); !it->done(); it->step())
    if (KvDbTable::query(it->objectId().openOrThrow().get())) return it->objectId();
  return KvDbObjectId();
}

std::string colorText(const KvCmColor& c) {
  return std::to_string(c.methodCode()) + "/" + std::to_string(c.indexValue());
}

// What the table shows of a cell's formats, as resolved through its row and the style.
std::string formatsOf(const KvDbTable& t, int32_t r, int32_t c) {
  return " a" + std::to_string(t.fetchAlignment(r, c)) + " c" +
         colorText(t.fetchContentColor(r, c)) + " b" + colorText(t.fetchBackgroundColor(r, c)) +
         " h" + number(t.fetchTextHeight(r, c)) + " q" + std::to_string(t.fetchTextRotation(r, c)) +
         " lw" + std::to_string(t.fetchGridLineweight(r, c, 2)) + " v" +
         std::to_string(t.fetchGridVisibility(r, c, 8));
}

std::string formatsOfRowKind(const KvDbTable& t, int32_t kind) {
  return " a" + std::to_string(t.fetchAlignmentOfRowKind(kind)) + " c" +
         colorText(t.fetchContentColorOfRowKind(kind)) + " b" +
         colorText(t.fetchBackgroundColorOfRowKind(kind)) + " h" +
         number(t.fetchTextHeightOfRowKind(kind)) + " g" +
         colorText(t.fetchGridColorOfRowKind(4, kind));
}

// Everything of the table that both cell models hold.
std::string tableText(KvDbObjectId id) {
  const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow().get());
  std::string out = wide(id.handleText()) + " " + std::to_string(table->fetchRowCount()) + "x" +
                    std::to_string(table->fetchColumnCount()) + " style " +
                    wide(table->fetchTableStyleId().handleText());
  for (int32_t c = 0; c < table->fetchColumnCount(); ++c)
    out += " w" + number(table->fetchColumnWidth(c));
  for (int32_t r = 0; r < table->fetchRowCount(); ++r) {
    out += "\nrow " + std::to_string(r) + " " + wide(table->fetchCellStyleName(r, -1)) + " h" +
           number(table->fetchRowHeight(r)) + ":";
    for (int32_t c = 0; c < table->fetchColumnCount(); ++c) {
      out += " [";
      if (table->isCoveredByMerge(r, c)) {
        out += "covered]";
        continue;
      }
      out += wide(table->fetchTextString(r, c)) + " " + std::to_string(table->mergedRowSpan(r, c)) +
             "x" + std::to_string(table->mergedColumnSpan(r, c)) + formatsOf(*table, r, c) + "]";
    }
  }
  for (int32_t kind : {2, 4, 1})
    out += "\nkind " + std::to_string(kind) + formatsOfRowKind(*table, kind);
  out += "\nmargins " + number(table->fetchHorizontalCellMargin()) + " " +
         number(table->fetchVerticalCellMargin()) + " flow " +
         std::to_string(table->fetchFlowDirection());
  return out + "\n" + kvdbTableStyleFieldText(table->fetchTableStyleId());
}

KvCmColor indexed(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

class KvDbTableFileChainTest : public KvDbDrawingEngineTest<> {
 protected:
  // A table of the drawing's table style in model space, as made in memory: open until the
  // caller lets it go, without its block until then.
  KvDbTablePtr addPlainTable(KvDbObjectId& id, int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    id = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(table.get());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    return table;
  }
  KvDbObjectId addTable() {
    // Tables read from files come with the block that draws them; one made here gets an empty
    // one, which files carry all the same.
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"*T"));
    const KvDbObjectId block =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    const KvDbTablePtr table = KvDbTable::createInstance();
    table->putBlockRecordId(block);
    const KvDbObjectId id =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(table.get());
    // A style of its own, changed from the defaults.
    const KvSmartPtr<KvDbTableStyle> style = KvDbTableStyle::createInstance();
    style->setDatabaseDefaults(database.get());
    style->putTextHeight(0.3, 2);
    style->putAlignment(5, 1);
    // An index colour: Release 2000 DXF holds no true colour of a style.
    KvCmColor back;
    back.setIndexColor(30);
    style->putBackgroundColor(back, 1);
    table->putTableStyleId(style->postToDatabase(database.get(), KvString(u"Chain")));
    table->putSize(5, 4);
    for (int32_t r = 0; r < 5; ++r) {
      table->putCellStyleName(r, -1, KvString(r == 0 ? u"_TITLE" : r == 1 ? u"_HEADER" : u"_DATA"));
      table->putRowHeight(r, 0.5 + 0.125 * r);
      for (int32_t c = 0; c < 4; ++c) {
        // Texts of the drawing's code page and beyond it.
        const std::string text = "r" + std::to_string(r) + "c" + std::to_string(c);
        table->putTextString(
            r, c, KvString((text + (c == 3 ? " \xC3\xA9" : "")).c_str(), kvCodePageUtf8));
      }
    }
    for (int32_t c = 0; c < 4; ++c)
      table->putColumnWidth(c, 2.0 + c);
    // A number and a text in a cell's own value.
    KvValue price(2.5);
    table->tableContent()->putValue(4, 0, price);
    table->mergeCells(0, 0, 0, 3);
    table->mergeCells(2, 3, 1, 2);
    // Formats of cells, of row kinds and of the table, set through its property interface.
    table->putAlignment(3, 3, 9);
    table->putContentColor(4, 1, indexed(3));
    table->putTextRotation(4, 3, 1);
    table->putGridLineweight(1, 0, 2, 50);
    table->putGridVisibility(4, 0, 8, 1);
    table->putBackgroundColorOfRowKinds(indexed(5), 4);
    table->putTextHeightOfRowKinds(0.25, 1);
    table->putGridColorOfRowKinds(indexed(6), 4, 2);
    table->putHorizontalCellMargin(0.1);
    table->putVerticalCellMargin(0.05);
    return id;
  }

  // Writes the drawing for each target in turn, reading each file back before the next write;
  // every drawing read must hold the table as it started.
  void runChain(KvSmartPtr<KvDbDatabase> drawing, const std::string& expected,
                const std::vector<std::pair<int32_t, KvDb::DwgVersion>>& targets,
                std::vector<std::string>& dxfFiles) {
    for (const auto& [fileType, version] : targets) {
      SCOPED_TRACE("file type " + std::to_string(fileType) + " version " +
                   std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), fileType, version);
      ASSERT_TRUE(file);
      if (fileType != kFileTypeDwg) {
        const std::string path = folder_.path("chain_" + std::to_string(dxfFiles.size()) + ".dxf");
        std::ofstream(path, std::ios::binary) << contentsOf(file.get());
        dxfFiles.push_back(path);
      }
      drawing = loadDrawing(file.get());
      ASSERT_TRUE(drawing);
      const KvDbObjectId back = firstTable(drawing.get());
      ASSERT_FALSE(back.isNull()) << "the table is lost";
      EXPECT_EQ(tableText(back), expected);
    }
  }

  // Each DXF file read and audited clean by the independent reader, where it is installed.
  static void expectAuditedClean(const std::vector<std::string>& dxfFiles) {
    if (!kvHaveIndependentReader()) {
      std::printf("python3-ezdxf is not installed: the DXF files were not audited\n");
      return;
    }
    const KvIndependentVerdict verdict = kvIndependentAudit(dxfFiles);
    EXPECT_EQ(verdict.status, 0);
    EXPECT_EQ(verdict.findings, "");
  }

  int32_t blockCount() {
    const auto table =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForReading).get());
    int32_t count = 0;
    for (auto it = table->newIterator(); !it->done(); it->step())
      ++count;
    return count;
  }

  KvTempFolder folder_;
};

}  // namespace

TEST_F(KvDbTableFileChainTest, ATableKeepsItsCellsThroughNewerAndOlderFiles) {
  const KvDbObjectId id = addTable();
  const std::string expected = tableText(id);
  // The formats took: the chain compares them, not defaults.
  for (const char* shown : {" a9 ", " c195/3 ", " q1 ", " lw50 ", " v1]", " b195/5 ",
                            " h0.250000000", " g195/6", "margins 0.100000000 0.050000000"})
    EXPECT_NE(expected.find(shown), std::string::npos) << shown << "\n" << expected;
  std::vector<std::string> dxfFiles;
  runChain(database, expected,
           {{kFileTypeAsciiDxf, KvDb::kDwgAC1032},
            {kFileTypeDwg, KvDb::kDwgAC1032},
            {kFileTypeDwg, KvDb::kDwgAC1021},
            {kFileTypeDwg, KvDb::kDwgAC1015},
            {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
            {kFileTypeDwg, KvDb::kDwgAC1018},
            {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
            {kFileTypeBinaryDxf, KvDb::kDwgAC1024},
            {kFileTypeDwg, KvDb::kDwgAC1027}},
           dxfFiles);
  expectAuditedClean(dxfFiles);
}

// A Release 2004 DXF file that another program wrote holds a table's round-trip record without
// this program's recompose mark (here the mark's key renamed, which leaves it to no one): the
// record stays with the table, and the table travels on unchanged through newer and older
// files, each DXF audited clean by the independent reader.
TEST_F(KvDbTableFileChainTest, AnotherProgramsRoundTripRecordStaysWithTheTable) {
  const KvDbObjectId id = addTable();
  const std::string expected = tableText(id);
  const KvSmartPtr<KvMemoryStream> saved =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1018);
  ASSERT_TRUE(saved);
  std::string text = contentsOf(saved.get());
  const std::string key = "ACDB_RECOMPOSE_DATA";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos) << "the save marks the table for recomposing";
  text.replace(at, key.size(), "XXXX_RECOMPOSE_DATA");
  const KvSmartPtr<KvMemoryStream> other = KvMemoryStream::createNew(4096);
  other->writeBytes(text.data(), uint32_t(text.size()));
  other->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawing(other.get());
  ASSERT_TRUE(drawing);
  const KvDbObjectId back = firstTable(drawing.get());
  ASSERT_FALSE(back.isNull()) << "the table is lost";
  EXPECT_EQ(tableText(back), expected);
  const KvDbObjectId dictionary = back.openOrThrow()->extensionDictionaryId();
  ASSERT_FALSE(dictionary.isNull());
  EXPECT_FALSE(KvDbDictionary::cast(dictionary.openOrThrow().get())
                   ->idFor(KvString(u"ACAD_XREC_ROUNDTRIP"))
                   .isNull());
  std::vector<std::string> dxfFiles;
  runChain(drawing, expected,
           {{kFileTypeAsciiDxf, KvDb::kDwgAC1032},
            {kFileTypeDwg, KvDb::kDwgAC1032},
            {kFileTypeDwg, KvDb::kDwgAC1018},
            {kFileTypeAsciiDxf, KvDb::kDwgAC1018}},
           dxfFiles);
  expectAuditedClean(dxfFiles);
}

// What our writers put into a table's records keeps the DWG format of every version, as the
// loader's format check holds it, and the table comes back from each.
TEST_F(KvDbTableFileChainTest, EveryDwgVersionOfATableKeepsTheFormat) {
  const KvDbObjectId id = addTable();
  const std::string expected = tableText(id);
  // A table read from a 2018 file keeps the graphics that file gave it: its texts as wide text
  // records, which no file before 2007 holds.
  {
    const KvSmartPtr<KvDbEntity> table =
        KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvArray<uint8_t> graphics;
    kvdbRecordProxyGraphics(table.get(), KvDb::kDwgAC1032, graphics);
    ASSERT_GT(graphics.length(), 8);
    uint8_t* stored = KvDbEntityImpl::of(table.get())->graphicsBuffer(uint32_t(graphics.length()));
    std::memcpy(stored, graphics.data(), size_t(graphics.length()));
  }
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    host.setChecksDwgFormat(true);
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(file.get());
    host.setChecksDwgFormat(false);
    ASSERT_TRUE(back);
    if (version <= KvDb::kDwgAC1014) continue;  // no table entity: its block stands in
    const KvDbObjectId table = firstTable(back.get());
    ASSERT_FALSE(table.isNull()) << "the table is lost";
    EXPECT_EQ(tableText(table), expected);
  }
}

// The handles of a block's entities, in block order.
std::vector<std::string> blockHandles(KvDbObjectId block) {
  std::vector<std::string> out;
  const auto record = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(block.openOrThrow().get());
  for (auto it = record->newEntityIterator(); !it->done(); it->step())
    out.push_back(wide(it->objectId().handleText()));
  return out;
}

TEST_F(KvDbTableFileChainTest, ATableMadeInMemoryGetsItsBlockAndSavesLeaveItAsItWas) {
  KvDbObjectId id;
  {
    // As made in memory: no block until it is closed.
    const KvDbTablePtr table = addPlainTable(id, 2, 2);
    table->putTextString(1, 1, KvString(u"kept"));
  }
  const KvDbObjectId block = KvDbTable::cast(id.openOrThrow().get())->blockRecordId();
  ASSERT_FALSE(block.isNull());
  const std::vector<std::string> handles = blockHandles(block);
  // Four cells' grid lines at least and the one text.
  EXPECT_GE(handles.size(), 5u);
  const int32_t blocks = blockCount();
  std::vector<std::string> dxfFiles;
  for (const auto& [fileType, version] :
       std::vector<std::pair<int32_t, KvDb::DwgVersion>>{{kFileTypeAsciiDxf, KvDb::kDwgAC1032},
                                                         {kFileTypeDwg, KvDb::kDwgAC1032},
                                                         {kFileTypeDwg, KvDb::kDwgAC1021},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1009},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
                                                         {kFileTypeDwg, KvDb::kDwgAC1009}}) {
    SCOPED_TRACE("file type " + std::to_string(fileType) + " version " +
                 std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
    ASSERT_TRUE(file);
    EXPECT_EQ(KvDbTable::cast(id.openOrThrow().get())->blockRecordId(), block)
        << "the save left the drawing changed";
    EXPECT_EQ(blockHandles(block), handles) << "the save left the block changed";
    EXPECT_EQ(blockCount(), blocks) << "the save left a block behind";
    if (fileType != kFileTypeDwg) {
      const std::string path = folder_.path("made_" + std::to_string(dxfFiles.size()) + ".dxf");
      std::ofstream(path, std::ios::binary) << contentsOf(file.get());
      dxfFiles.push_back(path);
    }
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    if (version == KvDb::kDwgAC1009 || (version == KvDb::kDwgAC1014 && fileType != kFileTypeDwg)) {
      // A block reference in the table's place, inserting the grid the table drew.
      const auto space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
          read->modelSpaceBlockId().openOrThrow().get());
      int32_t lines = 0;
      for (auto it = space->newEntityIterator(); !it->done(); it->step()) {
        const auto reference = KvDbBlockReference::query(it->objectId().openOrThrow().get());
        if (!reference) continue;
        const auto inserted = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
            reference->blockRecordId().openOrThrow().get());
        for (auto e = inserted->newEntityIterator(); !e->done(); e->step())
          if (KvSmartPtr<KvDbLine>::queryFrom(e->objectId().openOrThrow().get())) ++lines;
      }
      EXPECT_GE(lines, 4);
      continue;
    }
    const KvDbObjectId back = firstTable(read.get());
    ASSERT_FALSE(back.isNull());
    const KvDbTablePtr table = KvDbTable::cast(back.openOrThrow().get());
    EXPECT_EQ(table->fetchTextString(1, 1), KvString(u"kept"));
    // The block came along with its entities and their handles.
    EXPECT_EQ(blockHandles(table->blockRecordId()), handles);
  }
  expectAuditedClean(dxfFiles);
}

// The block a file brings with a table is how the program that wrote it drew the table, which
// may hold more than our layout draws (its grid in pieces, a line added to the block): reading
// the file keeps that block, entity for entity, in every format.
TEST_F(KvDbTableFileChainTest, TheBlockATableBringsFromAFileIsKeptAsTheFileDrewIt) {
  KvDbObjectId id;
  {
    const KvDbTablePtr table = addPlainTable(id, 2, 2);
    table->putTextString(1, 1, KvString(u"kept"));
  }
  const KvDbObjectId block = KvDbTable::cast(id.openOrThrow().get())->blockRecordId();
  ASSERT_FALSE(block.isNull());
  {
    // A line of the writer's own drawing, far from any grid line our layout draws.
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(-7.0, -7.0, 0.0));
    line->putEndPoint(KvGePoint3d(-3.0, -9.0, 0.0));
    KvSmartPtr<KvDbBlockTableRecord>::queryFrom(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  const std::vector<std::string> handles = blockHandles(block);
  for (const auto& [fileType, version] :
       std::vector<std::pair<int32_t, KvDb::DwgVersion>>{{kFileTypeAsciiDxf, KvDb::kDwgAC1032},
                                                         {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1018},
                                                         {kFileTypeDwg, KvDb::kDwgAC1032},
                                                         {kFileTypeDwg, KvDb::kDwgAC1018}}) {
    SCOPED_TRACE("file type " + std::to_string(fileType) + " version " +
                 std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    const KvDbObjectId back = firstTable(read.get());
    ASSERT_FALSE(back.isNull());
    const KvDbTablePtr table = KvDbTable::cast(back.openOrThrow().get());
    EXPECT_EQ(table->fetchTextString(1, 1), KvString(u"kept"));
    EXPECT_EQ(blockHandles(table->blockRecordId()), handles);
  }
}

TEST_F(KvDbTableFileChainTest, ABrokenTableIsSplitForOlderFilesAndWholeAgainWhenRead) {
  KvDbObjectId id;
  {
    const KvDbTablePtr table = addPlainTable(id, 9, 2);
    for (int32_t r = 0; r < 9; ++r) {
      table->putCellStyleName(r, -1, KvString(r == 0 ? u"_HEADER" : u"_DATA"));
      table->putRowHeight(r, 1.0);
      for (int32_t c = 0; c < 2; ++c)
        table->putTextString(r, c,
                             KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    }
    KvDbTableImpl* impl = table->tableImpl();
    impl->breakData.breakOptions = 0x1 | 0x2;
    impl->breakData.breakFlowDirection = 1;
    impl->breakData.breakSpacing = 0.75;
    KvTableBreakPosition first;
    first.height = 4.0;
    impl->breakData.positions.pushBack(first);
  }
  // Header and three data rows a fragment: rows 0-3, 4-6, 7-8.
  std::string expected;
  int32_t parts = 0;
  {
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    table->tableImpl()->computeFragments(table.get());
    parts = table->tableImpl()->breakData.rowRanges.length();
    expected = tableText(id);
  }
  ASSERT_EQ(parts, 3);
  std::vector<std::string> dxfFiles;
  // Release 2000 DXF carries no round-trip data: its readers get the parts as tables.
  for (const auto& [fileType, version] :
       std::vector<std::pair<int32_t, KvDb::DwgVersion>>{{kFileTypeDwg, KvDb::kDwgAC1018},
                                                         {kFileTypeDwg, KvDb::kDwgAC1021},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1021},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1009},
                                                         {kFileTypeDwg, KvDb::kDwgAC1009},
                                                         {kFileTypeDwg, KvDb::kDwgAC1012}}) {
    const bool whole = !(fileType != kFileTypeDwg && version == KvDb::kDwgAC1015);
    // Files without tables get the table's block, every fragment drawn side by side.
    const bool inserted = version <= KvDb::kDwgAC1012;
    SCOPED_TRACE("file type " + std::to_string(fileType) + " version " +
                 std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
    ASSERT_TRUE(file);
    // The save's split is not the drawing's: one table, whole, still broken.
    EXPECT_EQ(tableText(id), expected);
    EXPECT_EQ(firstTable(database.get()), id);
    EXPECT_EQ(KvDbTable::cast(id.openOrThrow().get())->tableImpl()->breakData.breakOptions, 0x3);
    if (fileType != kFileTypeDwg) {
      const std::string text = contentsOf(file.get());
      // Entity records: a group 0 line, then the name.
      std::size_t tables = 0;
      std::string previous;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
          line.pop_back();
        while (!line.empty() && line.front() == ' ')
          line.erase(line.begin());
        if (line == "ACAD_TABLE" && previous == "0") ++tables;
        previous = line;
        start = end + 1;
      }
      // One table a fragment in the file; none where the block stands in for it.
      EXPECT_EQ(tables, inserted ? 0u : std::size_t(parts));
      const std::string path = folder_.path("split_" + std::to_string(dxfFiles.size()) + ".dxf");
      std::ofstream(path, std::ios::binary) << text;
      dxfFiles.push_back(path);
    }
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    if (inserted) {
      const auto space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
          read->modelSpaceBlockId().openOrThrow().get());
      int32_t references = 0;
      for (auto it = space->newEntityIterator(); !it->done(); it->step()) {
        const auto reference = KvDbBlockReference::query(it->objectId().openOrThrow().get());
        if (!reference) continue;
        ++references;
        KvGeExtents3d box;
        ASSERT_EQ(reference->geometricExtents(box), eOk);
        // Three fragments of two columns of the style's width, two gaps of 0.75.
        const double width = KvDbTable::cast(id.openOrThrow().get())->fetchWidth();
        EXPECT_NEAR(box.maxPoint.x - box.minPoint.x, 3 * width + 2 * 0.75, 1e-6);
      }
      EXPECT_EQ(references, 1);
      continue;
    }
    const KvDbObjectId back = firstTable(read.get());
    ASSERT_FALSE(back.isNull());
    std::vector<KvDbTablePtr> tables;
    const auto space =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(read->modelSpaceBlockId().openOrThrow().get());
    for (auto it = space->newEntityIterator(); !it->done(); it->step())
      if (const auto t = KvDbTable::query(it->objectId().openOrThrow().get())) tables.push_back(t);
    if (!whole) {
      // Each part a table under the repeated header: rows 1-3, 4-6, 7-8.
      ASSERT_EQ(tables.size(), 3u);
      const int32_t firstRows[3] = {1, 4, 7}, counts[3] = {3, 3, 2};
      for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(tables[i]->fetchRowCount(), 1 + counts[i]) << i;
        EXPECT_EQ(tables[i]->fetchTextString(0, 0), KvString(u"r0c0")) << i;
        for (int32_t k = 0; k < counts[i]; ++k)
          EXPECT_EQ(tables[i]->fetchTextString(1 + k, 1),
                    KvString(("r" + std::to_string(firstRows[i] + k) + "c1").c_str()));
      }
      continue;
    }
    // The parts are gone again: the table holds every row and breaks as before.
    EXPECT_EQ(tables.size(), 1u);
    const KvDbTablePtr table = KvDbTable::cast(back.openOrThrow().get());
    EXPECT_EQ(table->fetchRowCount(), 9);
    EXPECT_EQ(table->tableImpl()->breakData.breakOptions, 0x3);
    EXPECT_NEAR(table->fetchBreakSpacing(), 0.75, 1e-9);
    EXPECT_NEAR(table->fetchManualBreakHeight(0), 4.0, 1e-9);
    for (int32_t r = 0; r < 9; ++r)
      EXPECT_EQ(table->fetchTextString(r, 1), KvString(("r" + std::to_string(r) + "c1").c_str()));
  }
  expectAuditedClean(dxfFiles);
}

// Formula cells computed when the changed table closes keep their formulas and show their
// computed values in every file that holds fields, and show those values as texts in Release
// 2000, which has no fields; what a reader that does not evaluate shows is the computed number.
TEST_F(KvDbTableFileChainTest, ComputedFormulaValuesTravelWithTheirCells) {
  // The engine goes with this test's runtime, and its loaders with it.
  kvdbRegisterTableFormulaEvaluator();
  const double numbers[] = {2.0, 3.5, 5.25};
  const double sum = numbers[0] + numbers[1] + numbers[2];
  KvDbObjectId id;
  {
    const KvDbTablePtr table = addPlainTable(id, 4, 2);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    for (int32_t r = 0; r < 4; ++r) {
      table->putCellStyleName(r, -1, KvString(u"_DATA"));
      for (int32_t c = 0; c < 2; ++c) content->putValue(r, c, KvValue(r < 3 && c == 0 ? numbers[r] : 0.0));
    }
    content->putFormula(3, 0, 0, KvString(u"=sum(A1:A3)"));
    content->putFormula(3, 1, 0, KvString(u"=A4*2"));
  }
  const auto stored = [](KvDbObjectId tableId, int32_t r, int32_t c) {
    const KvDbTablePtr table = KvDbTable::cast(tableId.openOrThrow().get());
    // The cell's own stored value, not the formula's text field.
    const KvTableCellData* cell = table->tableContent()->tableDataImpl()->cellAt(r, c);
    if (!cell || cell->contents.isEmpty()) return -2.0;
    const KvValue& v = cell->contents[0].value;
    return v.dataType() == KvValue::dtDouble ? v.doubleValue() : -1.0;
  };
  // The close hook made the block and computed both formulas.
  ASSERT_DOUBLE_EQ(stored(id, 3, 0), sum);
  ASSERT_DOUBLE_EQ(stored(id, 3, 1), 2 * sum);
  std::vector<std::string> dxfFiles;
  for (const auto& [fileType, version] :
       std::vector<std::pair<int32_t, KvDb::DwgVersion>>{{kFileTypeDwg, KvDb::kDwgAC1032},
                                                         {kFileTypeDwg, KvDb::kDwgAC1018},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1018},
                                                         {kFileTypeDwg, KvDb::kDwgAC1015},
                                                         {kFileTypeAsciiDxf, KvDb::kDwgAC1015}}) {
    // Release 2000 has no fields: its readers get the cells' texts.
    const bool fields = version > KvDb::kDwgAC1015;
    SCOPED_TRACE("file type " + std::to_string(fileType) + " version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
    ASSERT_TRUE(file);
    if (fileType != kFileTypeDwg) {
      const std::string path = folder_.path("formula_" + std::to_string(dxfFiles.size()) + ".dxf");
      std::ofstream(path, std::ios::binary) << contentsOf(file.get());
      dxfFiles.push_back(path);
    }
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    const KvDbObjectId back = firstTable(read.get());
    ASSERT_FALSE(back.isNull());
    const KvDbTablePtr table = KvDbTable::cast(back.openOrThrow().get());
    // The text shown is the computed number as a number cell holding it shows it; the value
    // itself is the formula field's, which DXF files also keep with the cell.
    for (int32_t c = 0; c < 2; ++c) {
      KvValue computed((c + 1) * sum);
      EXPECT_EQ(table->fetchTextString(3, c), computed.valueString(read.get())) << c;
    }
    if (!fields) continue;
    if (fileType != kFileTypeDwg) {
      EXPECT_DOUBLE_EQ(stored(back, 3, 0), sum);
      EXPECT_DOUBLE_EQ(stored(back, 3, 1), 2 * sum);
    }
    EXPECT_EQ(table->tableContent()->fetchFormula(3, 0, 0), KvString(u"(sum(A1:A3))"));
    EXPECT_EQ(table->tableContent()->fetchFormula(3, 1, 0), KvString(u"(A4*2)"));
  }
  expectAuditedClean(dxfFiles);
}

}  // namespace kvdbtablefilechaintest

// The table template: its class, the table content it takes from a table and gives to one, its
// records (exactly the table content's, the DXF one closed by its bare subclass marker), and the
// table iterator class that only holds its initial values.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableTemplate.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvdbtabletemplatetest {

namespace {

std::string ansi(const KvString& s) { return s.toAnsi(); }

// Row heights and column widths travel only when the copy options ask for them.
constexpr uint32_t kSizes =
    KvTableCopyOptions::kCopyRowHeights | KvTableCopyOptions::kCopyColumnWidths;

// Sizes, row styles, column widths and every content's text, as text.
std::string gridText(const KvDbLinkedTableDataImpl& d) {
  std::string out = std::to_string(d.rows.length()) + "x" + std::to_string(d.numColumns());
  for (const KvTableColumnData& c : d.columns)
    out += " w" + std::to_string(c.width);
  for (const KvTableRowData& r : d.rows) {
    out += "\n" + std::to_string(r.cellStyleId) + " h" + std::to_string(r.height) + " a" +
           std::to_string(r.format.content.alignment);
    for (const KvTableCellData& c : r.cells)
      for (const KvCellContentData& k : c.contents) {
        KvString s;
        k.value.fetchString(s);
        out += " " + ansi(s);
      }
  }
  return out;
}

class KvDbTableTemplateTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  // A table of rows x columns in model space with the drawing's table style, row styles title,
  // header, data..., a text in every cell, widths, heights and a row format.
  KvDbObjectId addTable(int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    for (int32_t r = 0; r < rows; ++r) {
      table->putCellStyleName(r, -1, KvString(r == 0 ? u"_TITLE" : r == 1 ? u"_HEADER" : u"_DATA"));
      table->putRowHeight(r, 0.5 + r);
      for (int32_t c = 0; c < columns; ++c)
        table->putTextString(
            r, c,
            KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str(), kvCodePageUtf8));
    }
    for (int32_t c = 0; c < columns; ++c)
      table->putColumnWidth(c, 2.0 + c);
    KvTableFormat& format = table->tableImpl()->contentData()->rows.writableAt(rows - 1).format;
    format.hasData = 1;
    format.content.alignment = 7;
    return id;
  }
  KvDbTablePtr openTable(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId addTemplate() {
    return database->addObject(KvDbTableTemplate::createInstance().get(),
                               database->namedObjectsDictionaryId());
  }
  // A new template read from the record into the named objects dictionary.
  KvDbObjectId readTemplate(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id = addTemplate();
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }
  KvDbTableTemplatePtr openTemplate(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTableTemplate::query(id.openOrThrow(mode).get());
  }
};

TEST_F(KvDbTableTemplateTest, RegistersAsATableContentWithItsClassValues) {
  KvRxClass* c = KvDbTableTemplate::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbTableTemplate"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"TABLETEMPLATE"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 25);
  EXPECT_EQ(maintenance, 21);
  EXPECT_EQ(c->proxyBits(), 1152);
  EXPECT_EQ(c->customBits(), 384u);
  EXPECT_EQ(c->parentClass(), KvDbTableContent::staticClass());
  EXPECT_EQ(errorRaisedBy([] { KvDbTableTemplate::registerClass(); }), eExtendedError);
}

TEST_F(KvDbTableTemplateTest, AnIteratorHoldsOnlyItsInitialValues) {
  KvRxClass* c = KvDbTableIterator::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvDbTableIterator"));
  EXPECT_EQ(c->parentClass(), KvRxObject::staticClass());
  EXPECT_TRUE(c->dxfClassName().isEmpty());
  const KvRxObjectPtr made = c->newInstance();
  EXPECT_EQ(made->referenceCount(), 1);
  const KvSmartPtr<KvDbTableIterator> it = KvDbTableIterator::query(made.get());
  ASSERT_NE(it.get(), nullptr);
  EXPECT_TRUE(it->table.isNull());
  EXPECT_EQ(it->state, 0);
  for (int32_t v : it->range)
    EXPECT_EQ(v, -1);
  for (int32_t v : it->position)
    EXPECT_EQ(v, 0);
}

TEST_F(KvDbTableTemplateTest, CapturingATableTakesItsSizeAndContent) {
  const KvDbObjectId table = addTable(3, 4);
  const KvDbObjectId id = addTemplate();
  const std::string expected = gridText(*openTable(table)->tableImpl()->contentData());
  EXPECT_EQ(openTemplate(id, KvDb::openForWriting)->captureTable(openTable(table).get(), kSizes),
            eOk);
  const KvDbTableTemplatePtr made = openTemplate(id);
  EXPECT_EQ(made->numRows(), 3);
  EXPECT_EQ(made->numColumns(), 4);
  EXPECT_EQ(gridText(*made->tableDataImpl()), expected);
  EXPECT_EQ(made->tableDataImpl()->tableStyleId, database->fetchCTABLESTYLE());
}

TEST_F(KvDbTableTemplateTest, CapturingNoTableChangesNothing) {
  const KvDbObjectId id = addTemplate();
  const std::string before = gridText(*openTemplate(id)->tableDataImpl());
  EXPECT_EQ(openTemplate(id, KvDb::openForWriting)->captureTable(nullptr, 0), eInvalidInput);
  EXPECT_EQ(gridText(*openTemplate(id)->tableDataImpl()), before);
  EXPECT_EQ(openTemplate(id)->applyToTable(nullptr, 0), eInvalidInput);
}

TEST_F(KvDbTableTemplateTest, ApplyingGivesTheTableTheTemplatesSizeAndRowStyles) {
  const KvDbObjectId source = addTable(2, 5);
  const KvDbObjectId id = addTemplate();
  openTemplate(id, KvDb::openForWriting)->captureTable(openTable(source).get(), kSizes);
  const KvDbObjectId target = addTable(10, 3);
  {
    const KvDbTablePtr table = openTable(target, KvDb::openForWriting);
    table->tableImpl()->stateFlags |= 0x02;
    EXPECT_EQ(openTemplate(id)->applyToTable(table.get(), kSizes), eOk);
    // The rows keep the styles that came with the template: no restyling at close.
    EXPECT_EQ(table->tableImpl()->stateFlags & 0x02, 0);
  }
  const KvDbTablePtr table = openTable(target);
  EXPECT_EQ(table->fetchRowCount(), 2);
  EXPECT_EQ(table->fetchColumnCount(), 5);
  EXPECT_EQ(gridText(*table->tableImpl()->contentData()),
            gridText(*openTemplate(id)->tableDataImpl()));
  EXPECT_EQ(table->fetchCellStyleName(0, -1), KvString(u"_TITLE"));
  EXPECT_EQ(table->fetchTextString(1, 4), KvString(u"r1c4"));
}

TEST_F(KvDbTableTemplateTest, DwgRecordIsTheTableContentsRecord) {
  const KvDbObjectId table = addTable(3, 2);
  const KvDbObjectId id = addTemplate();
  openTemplate(id, KvDb::openForWriting)->captureTable(openTable(table).get(), 0);
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  content->resize(3, 2);
  content->copyAllFrom(openTable(table)->tableContent().get(), 0);
  const KvDbObjectId contentId =
      database->addObject(content.get(), database->namedObjectsDictionaryId());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    EXPECT_EQ(writeDwg(contentId, version), bytes);
    const KvDbObjectId read = readTemplate(bytes, version);
    EXPECT_EQ(gridText(*openTemplate(read)->tableDataImpl()),
              gridText(*openTemplate(id)->tableDataImpl()));
    EXPECT_EQ(writeDwg(read, version), bytes);
  }
}

TEST_F(KvDbTableTemplateTest, DxfRecordEndsWithTheBareSubclassMarker) {
  const KvDbObjectId table = addTable(3, 2);
  const KvDbObjectId id = addTemplate();
  openTemplate(id, KvDb::openForWriting)->captureTable(openTable(table).get(), 0);
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const Groups groups = dxfGroups(text);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.back(), (std::pair<int, std::string>(100, "AcDbTableTemplate")));
  EXPECT_EQ(groups[groups.size() - 2].first, 340);
  const std::string expected = gridText(*openTemplate(id)->tableDataImpl());
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvSmartPtr<KvDbTableTemplate> read =
      KvDbTableTemplate::query(loadDxf(target.get(), text, KvDb::kDwgAC1032).get());
  ASSERT_NE(read.get(), nullptr);
  EXPECT_EQ(gridText(*read->tableDataImpl()), expected);
  // A record that ends without the marker reads as well: its two lines cut out.
  const size_t value = text.rfind("AcDbTableTemplate");
  ASSERT_NE(value, std::string::npos);
  const size_t codeLine = text.rfind('\n', value - 2) + 1;
  const size_t next = text.find('\n', value) + 1;
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvSmartPtr<KvDbTableTemplate> bare = KvDbTableTemplate::query(
      loadDxf(other.get(), text.substr(0, codeLine) + text.substr(next), KvDb::kDwgAC1032).get());
  ASSERT_NE(bare.get(), nullptr);
  EXPECT_EQ(gridText(*bare->tableDataImpl()), expected);
}

}  // namespace

}  // namespace kvdbtabletemplatetest

// The cell style map and the table geometry: their DWG and DXF records, the order of the map's
// styles, and readers that never size anything from the counts of a file.
#include <gtest/gtest.h>

#include <string>

#include "KvDbCellStyleMap.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableGeometry.h"
#include "KvTestSupport.h"

namespace kvdbcellstylemaptest {

namespace {

std::string describe(const KvTableFormat& f) {
  std::string out =
      std::to_string(f.recordKind) + " " + std::to_string(f.hasData) + " " +
      std::to_string(f.cellOverrideMask) + " " + std::to_string(f.tableFlags) + " " +
      std::to_string(f.backgroundColor.packedColor()) + " " + std::to_string(f.backgroundFill) +
      " " + std::to_string(f.contentLayout) + " " + std::to_string(f.content.overrideMask) + " " +
      std::to_string(f.content.propertyFlags) + " " + std::to_string(f.content.dataType) + " " +
      std::to_string(f.content.unitType) + " " + std::string(f.content.formatString.toAnsi()) +
      " " + std::to_string(f.content.rotation) + " " + std::to_string(f.content.blockScale) + " " +
      std::to_string(f.content.alignment) + " " + std::to_string(f.content.color.packedColor()) +
      " " + std::string(f.content.textStyle.handleText().toAnsi()) + " " +
      std::to_string(f.content.textHeight) + " m" + std::to_string(f.marginsPresent);
  for (double m : f.margins.values)
    out += " " + std::to_string(m);
  for (const KvGridFormat& g : f.grids)
    out += " g" + std::to_string(g.edgeKind) + ":" + std::to_string(g.present) + ":" +
           std::to_string(g.lineweight) + ":" + std::to_string(g.visibility) + ":" +
           std::to_string(g.color.packedColor()) + ":" + std::to_string(g.lineStyle) + ":" +
           std::string(g.linetype.handleText().toAnsi()) + ":" + std::to_string(g.spacing) + ":" +
           std::to_string(g.overrideMask);
  return out + " [" + std::to_string(f.cellStyleId) + " " + std::to_string(f.cellStyleClass) + " " +
         std::string(f.cellStyleName.toAnsi()) + "]";
}

class KvDbCellStyleMapTest : public KvDbDrawingTest {
 protected:
  // A drawing with its standard contents: dictionaries, text styles, linetypes.
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  // A new object of the class read from the record into the named objects dictionary.
  KvDbObjectId readRecord(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id = database->addObject(KvDbObject::cast(c->newInstance().get()).get(),
                                                database->namedObjectsDictionaryId());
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
  KvDbObjectId addObject(KvDbObject* object) {
    return database->addObject(object, database->namedObjectsDictionaryId());
  }
  static KvCellStyle named(const KvChar* name, int32_t id) {
    KvCellStyle style;
    style.cellStyleName = KvString(name);
    style.cellStyleId = id;
    style.cellStyleClass = id == 3 ? 2 : 1;
    style.hasData = 1;
    style.recordKind = 5;
    style.content.textHeight = 0.1 * id;
    style.gridFormatFor(4)->present = true;
    style.gridFormatFor(4)->lineweight = 50 + id;
    return style;
  }
  KvDbObjectId mapOf(std::initializer_list<KvCellStyle> styles) {
    const KvSmartPtr<KvDbCellStyleMap> map = KvDbCellStyleMap::createInstance();
    for (const KvCellStyle& s : styles)
      map->cellStyleMapImpl()->cellStyles.pushBack(s);
    return addObject(map.get());
  }
  static std::vector<std::string> namesOf(const KvDbCellStyleMapImpl* map) {
    std::vector<std::string> names;
    for (const KvCellStyle& s : map->cellStyles)
      names.push_back(s.cellStyleName.toAnsi());
    return names;
  }
  KvDbCellStyleMapImpl* mapImpl(const KvSmartPtr<KvDbObject>& object) {
    const KvSmartPtr<KvDbCellStyleMap> map = KvDbCellStyleMap::query(object.get());
    return map ? map->cellStyleMapImpl() : nullptr;
  }

  // A 2 by 3 geometry whose cells differ, one cell with two contents.
  KvDbObjectId sampleGeometry() {
    const KvSmartPtr<KvDbTableGeometry> geometry = KvDbTableGeometry::createInstance();
    geometry->resize(2, 3);
    KvDbTableGeometryImpl* d = geometry->tableGeometryImpl();
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 3; ++c) {
        KvTableCellGeometry& cell = d->cells.writableAt(r).writableAt(c);
        cell.flags = r * 3 + c;
        cell.firstExtent = 1.5 + c;
        cell.secondExtent = 0.5 + r;
      }
    KvTableCellGeometry& rich = d->cells.writableAt(1).writableAt(2);
    rich.reference = database->byBlockLinetypeId();
    for (int32_t n = 1; n <= 2; ++n) {
      KvTableContentGeometry content;
      content.firstVector = KvGeVector3d(n, 2, 3);
      content.secondVector = KvGeVector3d(4, n, 6);
      content.extents[0] = 7;
      content.extents[3] = 10 + n;
      content.contentNumber = n;
      rich.contents.pushBack(content);
    }
    return addObject(geometry.get());
  }
  static KvDbTableGeometryImpl* geometryImpl(KvDbObject* object) {
    const KvSmartPtr<KvDbTableGeometry> geometry = KvDbTableGeometry::query(object);
    return geometry ? geometry->tableGeometryImpl() : nullptr;
  }
};

TEST_F(KvDbCellStyleMapTest, DxfWritesTitleHeaderDataFirstAndDwgKeepsTheListOrder) {
  const KvDbObjectId id =
      mapOf({named(u"_DATA", 3), named(u"_TITLE", 1), named(u"_HEADER", 2), named(u"Totals", 9)});
  const std::vector<std::string> listOrder = {"_DATA", "_TITLE", "_HEADER", "Totals"};
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId read = readRecord(KvDbCellStyleMap::staticClass(), bytes, version);
    const KvDbCellStyleMapImpl* back = mapImpl(read.openOrThrow());
    EXPECT_EQ(namesOf(back), listOrder);
    const KvDbCellStyleMapImpl* source = mapImpl(id.openOrThrow());
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(describe(back->cellStyles[i]), describe(source->cellStyles[i])) << i;
    EXPECT_EQ(writeDwg(read, version), bytes);

    const std::string text = writeDxf(id, version);
    const Groups groups = dxfGroups(text, 100, "AcDbCellStyleMap");
    EXPECT_EQ(groupValue(groups, 90), "4");
    std::vector<std::string> written;
    for (const auto& g : groups)
      if (g.first == 300 && g.second.rfind('_', 0) == 0) written.push_back(g.second);
    EXPECT_EQ(written, (std::vector<std::string>{"_TITLE", "_HEADER", "_DATA"}));
    for (bool binary : {false, true}) {
      const KvSmartPtr<KvDbDatabase> target = newDatabase();
      const KvDbCellStyleMapImpl* loaded =
          mapImpl(loadDxf(target.get(), writeDxf(id, version, binary), version, binary));
      ASSERT_NE(loaded, nullptr);
      // Read back at the positions the writing order took them from, so DXF agrees with DWG
      // and a second write gives the same groups.
      EXPECT_EQ(namesOf(loaded), listOrder);
      for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(describe(loaded->cellStyles[i]), describe(source->cellStyles[i])) << i;
    }
  }
}

TEST_F(KvDbCellStyleMapTest, ShortMapsWriteWhatTheyHoldAndStrayBlocksAreDropped) {
  // Fewer than three styles: the writer files those there are.
  for (int32_t count : {0, 1, 2}) {
    SCOPED_TRACE(count);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbCellStyleMap> map = KvDbCellStyleMap::createInstance();
      for (int32_t i = 0; i < count; ++i)
        map->cellStyleMapImpl()->cellStyles.pushBack(named(i ? u"B" : u"A", i + 1));
      id = addObject(map.get());
    }
    const std::string text = writeDxf(id, KvDb::kDwgAC1032);
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    const KvDbCellStyleMapImpl* loaded = mapImpl(loadDxf(target.get(), text, KvDb::kDwgAC1032));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(namesOf(loaded), namesOf(mapImpl(id.openOrThrow())));
  }
  // A format block before the first "CELLSTYLE" belongs to no style.
  const std::string stray =
      "0\nCELLSTYLEMAP\n5\n3A0\n100\nAcDbCellStyleMap\n90\n1\n1\nTABLEFORMAT_BEGIN\n90\n9\n"
      "309\nTABLEFORMAT_END\n300\nCELLSTYLE\n1\nTABLEFORMAT_BEGIN\n90\n5\n309\nTABLEFORMAT_END\n"
      "1\nCELLSTYLE_BEGIN\n90\n7\n91\n1\n300\nKept\n309\nCELLSTYLE_END\n0\nEOF\n";
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvDbCellStyleMapImpl* loaded = mapImpl(loadDxf(target.get(), stray, KvDb::kDwgAC1032));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->cellStyles.length(), 1);
  EXPECT_EQ(loaded->cellStyles[0].recordKind, 5);
  EXPECT_EQ(loaded->cellStyles[0].cellStyleId, 7);
  EXPECT_EQ(loaded->cellStyles[0].cellStyleName, KvString(u"Kept"));
}

TEST_F(KvDbCellStyleMapTest, GeometryKeepsEveryCellThroughDwgAndContentNumbersOnlyThere) {
  const KvDbObjectId id = sampleGeometry();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId read = readRecord(KvDbTableGeometry::staticClass(), bytes, version);
    const KvDbTableGeometryImpl* a = geometryImpl(id.openOrThrow().get());
    const KvDbTableGeometryImpl* b = geometryImpl(read.openOrThrow().get());
    ASSERT_EQ(b->rowCount, 2);
    ASSERT_EQ(b->columnCount, 3);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 3; ++c)
        EXPECT_TRUE(a->cells[r][c] == b->cells[r][c]) << r << "," << c;
    EXPECT_EQ(writeDwg(read, version), bytes);

    const std::string text = writeDxf(id, version);
    const Groups groups = dxfGroups(text, 100, "AcDbTableGeometry");
    EXPECT_EQ(groupValue(groups, 92), "6");
    int cells = 0;
    for (const auto& g : groups)
      cells += g.first == 94;
    EXPECT_EQ(cells, 6);
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, version);
    const KvDbTableGeometryImpl* c = geometryImpl(loaded.get());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->cells.length(), 2);
    const KvTableCellGeometry& rich = c->cells[1][2];
    ASSERT_EQ(rich.contents.length(), 2);
    EXPECT_EQ(rich.contents[1].extents[3], 12.0);
    EXPECT_EQ(rich.contents[1].firstVector.x, 2.0);
    EXPECT_EQ(rich.contents[0].contentNumber, 0);
    EXPECT_EQ(c->cells[0][1].flags, 1);
    EXPECT_EQ(c->cells[1][0].secondExtent, 1.5);
  }
}

TEST_F(KvDbCellStyleMapTest, GeometryDxfContentGoesOnUntilItsEndMarker) {
  const std::string text =
      "0\nTABLEGEOMETRY\n5\n3B0\n100\nAcDbTableGeometry\n90\n1\n91\n1\n92\n1\n93\n4\n94\n1\n"
      "10\n1\n20\n0\n30\n0\n95\n7\n43\n5\n11\n0\n21\n2\n31\n0\n95\n0\n0\nEOF\n";
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, KvDb::kDwgAC1032);
  const KvDbTableGeometryImpl* d = geometryImpl(loaded.get());
  ASSERT_NE(d, nullptr);
  const KvTableCellGeometry& cell = d->cells[0][0];
  EXPECT_EQ(cell.flags, 4);
  ASSERT_EQ(cell.contents.length(), 1);
  EXPECT_EQ(cell.contents[0].extents[0], 5.0);
  EXPECT_EQ(cell.contents[0].secondVector.y, 2.0);
}

TEST_F(KvDbCellStyleMapTest, CountsFromFilesSizeNothing) {
  // A DXF grid that announces a million rows and holds one keeps the one, and writes one.
  const std::string text =
      "0\nTABLEGEOMETRY\n5\n3C0\n100\nAcDbTableGeometry\n90\n1000000\n91\n2\n92\n0\n"
      "93\n1\n94\n0\n93\n2\n94\n0\n0\nEOF\n";
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, KvDb::kDwgAC1032);
  const KvDbTableGeometryImpl* d = geometryImpl(loaded.get());
  ASSERT_NE(d, nullptr);
  EXPECT_LE(d->rowCount, 2);
  EXPECT_EQ(d->cells.length(), d->rowCount);
  EXPECT_EQ(d->cells[0][1].flags, 2);
  // Negative counts and products beyond 32 bits fail the DXF record.
  for (const char* counts : {"90\n-1\n91\n2\n", "90\n65536\n91\n65536\n"}) {
    SCOPED_TRACE(counts);
    const std::string bad = std::string("0\nTABLEGEOMETRY\n5\n3C1\n100\nAcDbTableGeometry\n") +
                            counts + "92\n0\n0\nEOF\n";
    const KvSmartPtr<KvDbDatabase> other = newDatabase();
    // The loader skips the object with a warning and finds no object for the record.
    EXPECT_EQ(errorRaisedBy([&] { loadDxf(other.get(), bad, KvDb::kDwgAC1032); }), eBadDxfFile);
  }
  // A DWG map or geometry whose counts run past the object's data fails to read.
  const KvDbObjectId map = mapOf({named(u"Only", 1)});
  KvArray<uint8_t> mapBytes = writeDwg(map, KvDb::kDwgAC1032);
  KvDbObjectId bigMap;
  {
    const KvSmartPtr<KvDbCellStyleMap> made = KvDbCellStyleMap::createInstance();
    for (int32_t i = 0; i < 3; ++i)
      made->cellStyleMapImpl()->cellStyles.pushBack(named(u"Many", i));
    bigMap = addObject(made.get());
  }
  const KvArray<uint8_t> many = writeDwg(bigMap, KvDb::kDwgAC1032);
  KvArray<uint8_t> cut;
  for (int32_t i = 0; i < many.length() / 3; ++i)
    cut.pushBack(many[i]);
  EXPECT_NE(
      errorRaisedBy([&] { readRecord(KvDbCellStyleMap::staticClass(), cut, KvDb::kDwgAC1032); }),
      eOk);
  EXPECT_EQ(errorRaisedBy(
                [&] { readRecord(KvDbCellStyleMap::staticClass(), mapBytes, KvDb::kDwgAC1032); }),
            eOk);
}

}  // namespace

}  // namespace kvdbcellstylemaptest

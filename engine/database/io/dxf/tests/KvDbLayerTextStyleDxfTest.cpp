#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDxfTestFiles.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdblayertextstyledxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" +
                     defaultValue.toAnsi());
  }
  std::vector<std::string> errors;
};

// The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
class LayerTextStyleDxf : public ::testing::Test {
 protected:
  void SetUp() override { database = newDatabase(); }
  // A database with layer, text style and linetype tables. Linetype records are not part of this
  // library: application records in a table of their own stand in, by name.
  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDbDatabaseImpl* impl = d->databaseImpl();
    impl->hostServices_ = &host;
    impl->header_.ids.layerTable =
        d->addObject(KvDbLayerTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
    impl->header_.ids.textStyleTable =
        d->addObject(KvDbTextStyleTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x11));
    impl->header_.ids.linetypeTable =
        d->addObject(KvDbRegAppTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x12));
    for (const KvChar* name : {u"Continuous", u"Dashed"}) {
      const KvSmartPtr<KvDbRegAppTableRecord> r = KvDbRegAppTableRecord::createInstance();
      r->putName(name);
      KvDbSymbolTable::cast(impl->header_.ids.linetypeTable.openOrThrow(KvDb::openForWriting).get())
          ->addRecord(r.get());
    }
    impl->header_.ids.continuousLinetype = linetypeOf(d.get(), u"Continuous");
    return d;
  }
  static KvDbObjectId linetypeOf(KvDbDatabase* d, const KvChar* name) {
    return KvDbSymbolTable::cast(d->linetypeTableId().openOrThrow().get())->fetchRecordId(name);
  }
  KvDbObjectId add(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvString& name) {
    record->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  std::string write(KvDbObjectId table, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    table.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  // The groups of the first record of the table text, from its group 0 to the next one; for
  // "TABLE" every group up to the end.
  Groups recordGroups(const std::string& text, const char* recordName) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    bool inside = false;
    const bool whole = std::string(recordName) == "TABLE";
    for (;;) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = value.toAnsi();
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && (t == "EOF" || (inside && !whole))) break;
      if (code == 0 && t == recordName) inside = true;
      if (inside) groups.emplace_back(code, t);
    }
    return groups;
  }
  // Reads the table text (its group 0 "TABLE" already taken) into the table of another database.
  KvResult read(KvDbDatabase* into, KvDbObjectId table, const std::string& text,
                KvDb::DwgVersion version, KvDbAuditInfo* audit = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setAuditInfo(audit);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(table);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    // As in a whole load: records made by the reader are closed while the database loads.
    into->databaseImpl()->isLoadingFlag_ = true;
    const KvResult result = table.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
    into->databaseImpl()->isLoadingFlag_ = false;
    return result;
  }
  // What write gave, cut to what read takes.
  static std::string tableBody(const std::string& text, const char* tableName) {
    const std::string body = text.substr(text.find(tableName));
    return "  2\n" + body.substr(0, body.rfind("  0\nEOF"));
  }
  static KvDbLayerTableRecordPtr layerOf(KvDbDatabase* d, const KvChar* name) {
    return KvDbLayerTableRecord::cast(
        KvDbSymbolTable::cast(d->layerTableId().openOrThrow().get())->openRecord(name).get());
  }
  static KvDbTextStyleTableRecordPtr styleOf(KvDbDatabase* d, const KvChar* name) {
    return KvDbTextStyleTableRecord::cast(
        KvDbSymbolTable::cast(d->textStyleTableId().openOrThrow().get())->openRecord(name).get());
  }

  KvDbRecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(LayerTextStyleDxf, LayerGroupsFollowTheVersion) {
  KvDbLayerTableRecordPtr walls = KvDbLayerTableRecord::createInstance();
  walls->putOff(true);
  KvCmColor blue;
  blue.setIndexColor(5);
  walls->putColor(blue);
  walls->putLineweight(25);
  walls->putLocked(true);
  walls->putLinetypeId(linetypeOf(database.get(), u"Dashed"));
  add(database->layerTableId(), walls.get(), u"Walls");
  walls = nullptr;  // closes it
  add(database->layerTableId(), KvDbLayerTableRecord::createInstance().get(), u"Defpoints");

  const std::string text = write(database->layerTableId(), KvDb::kDwgAC1015);
  const Groups groups = recordGroups(text, "LAYER");
  const Groups expected = {{0, "LAYER"},
                           {5, "15"},
                           {330, "10"},
                           {100, "AcDbSymbolTableRecord"},
                           {100, "AcDbLayerTableRecord"},
                           {2, "Walls"},
                           {70, "4"},
                           {62, "-5"},
                           {6, "Dashed"},
                           {370, "25"},
                           {390, "0"}};
  EXPECT_EQ(groups, expected);
  // Defpoints is written as not plottable even though its field says otherwise.
  const Groups all = recordGroups(text, "TABLE");
  const auto defpoints =
      std::find(all.begin(), all.end(), std::pair<int, std::string>{2, "Defpoints"});
  ASSERT_NE(defpoints, all.end());
  EXPECT_NE(std::find(defpoints, all.end(), std::pair<int, std::string>{290, "0"}), all.end());

  // Release 12: name, flags, colour and linetype only.
  const Groups r12 = recordGroups(write(database->layerTableId(), KvDb::kDwgAC1009), "LAYER");
  const Groups expectedR12 = {{0, "LAYER"}, {2, "Walls"}, {70, "4"}, {62, "-5"}, {6, "Dashed"}};
  EXPECT_EQ(r12, expectedR12);
}

TEST_F(LayerTextStyleDxf, LayersRoundTripThroughDxfOfEachVersion) {
  KvDbLayerTableRecordPtr walls = KvDbLayerTableRecord::createInstance();
  walls->putOff(true);
  walls->putFrozen(true);
  KvCmColor color;
  color.assignRgb(200, 100, 50);
  walls->putColor(color);
  walls->putLineweight(35);
  walls->putPlottable(false);
  walls->putLinetypeId(linetypeOf(database.get(), u"Dashed"));
  add(database->layerTableId(), walls.get(), u"Walls");
  walls = nullptr;
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1009, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string text = write(database->layerTableId(), version);
    KvSmartPtr<KvDbDatabase> other = newDatabase();
    ASSERT_EQ(read(other.get(), other->layerTableId(), tableBody(text, "LAYER"), version), eOk);
    const KvDbLayerTableRecordPtr back = layerOf(other.get(), u"WALLS");
    ASSERT_NE(back.get(), nullptr);
    EXPECT_TRUE(back->isOff());
    EXPECT_TRUE(back->isFrozen());
    EXPECT_EQ(back->fetchLinetypeId(), linetypeOf(other.get(), u"Dashed"));
    const bool r14 = version >= KvDb::kDwgAC1014;
    EXPECT_EQ(back->isPlottable(), !(version > KvDb::kDwgAC1014));
    EXPECT_EQ(back->fetchLineweight(), version > KvDb::kDwgAC1014 ? 35 : -3);
    if (version > KvDb::kDwgAC1015)
      EXPECT_EQ(back->fetchColor(), color);
    else
      EXPECT_EQ(back->fetchColor().indexValue(), color.indexValue());
    (void)r14;
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(LayerTextStyleDxf, LayerValuesAreCheckedWhenRead) {
  const std::string text =
      "  2\nLAYER\n  5\n10\n330\n0\n100\nAcDbSymbolTable\n 70\n3\n"
      "  0\nLAYER\n  5\n20\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
      "  2\nNoColor\n 70\n0\n 62\n0\n  6\nMissing\n370\n17\n"
      "  0\nLAYER\n  5\n21\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
      "  2\nWide\n 70\n1\n 62\n-300\n370\n25\n999\nskipped\n"
      "  0\nLAYER\n  5\n22\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
      "  2\nFine\n 70\n0\n 62\n3\n"
      "  0\nENDTAB\n";
  RecordingAudit audit;
  ASSERT_EQ(read(database.get(), database->layerTableId(), text, KvDb::kDwgAC1015, &audit), eOk);
  const KvDbLayerTableRecordPtr noColor = layerOf(database.get(), u"NoColor");
  EXPECT_EQ(noColor->fetchColor().indexValue(), 7);
  EXPECT_FALSE(noColor->isOff());
  EXPECT_EQ(noColor->fetchLineweight(), -1);
  // A missing linetype reads as Continuous.
  EXPECT_EQ(noColor->fetchLinetypeId(), linetypeOf(database.get(), u"Continuous"));
  const KvDbLayerTableRecordPtr wide = layerOf(database.get(), u"Wide");
  EXPECT_TRUE(wide->isOff());
  EXPECT_TRUE(wide->isFrozen());
  EXPECT_EQ(wide->fetchColor().indexValue(), 7);
  EXPECT_EQ(wide->fetchLineweight(), 25);
  EXPECT_EQ(layerOf(database.get(), u"Fine")->fetchColor().indexValue(), 3);
  EXPECT_EQ(audit.errors, (std::vector<std::string>{"Color index 0|Not 1..255|Set to 7",
                                                    "Color index 300|Not 1..255|Set to 7"}));
  EXPECT_EQ(audit.numErrors(), 2);
}

TEST_F(LayerTextStyleDxf, TextStyleGroupsAndAnglesInDegrees) {
  KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putTextSize(2.5);
  r->putWidthFactor(0.75);
  r->putObliqueAngle(0.2617993877991494);
  r->putUpsideDown(true);
  r->putFileName(u"romans.shx");
  r->putBigFontFileName(u"big.shx");
  r->putVertical(true);
  const KvDbObjectId id = add(database->textStyleTableId(), r.get(), u"Notes");
  r = nullptr;
  KvDbTextStyleTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get())->putPriorSize(3);
  const std::string text = write(database->textStyleTableId(), KvDb::kDwgAC1015);
  const Groups groups = recordGroups(text, "STYLE");
  ASSERT_GE(groups.size(), 14u);
  const Groups tail(groups.end() - 9, groups.end());
  const Groups expected = {{2, "Notes"}, {70, "4"},         {40, "2.5"},
                           {41, "0.75"}, {50, "15.0"},      {71, "4"},
                           {42, "3.0"},  {3, "romans.shx"}, {4, "big.shx"}};
  EXPECT_EQ(tail, expected);

  for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015, KvDb::kDwgAC1027}) {
    SCOPED_TRACE(int(version));
    KvSmartPtr<KvDbDatabase> other = newDatabase();
    const std::string written = write(database->textStyleTableId(), version);
    ASSERT_EQ(read(other.get(), other->textStyleTableId(), tableBody(written, "STYLE"), version),
              eOk);
    const KvDbTextStyleTableRecordPtr back = styleOf(other.get(), u"notes");
    ASSERT_NE(back.get(), nullptr);
    EXPECT_DOUBLE_EQ(back->fetchObliqueAngle(), 0.2617993877991494);
    EXPECT_EQ(back->fetchTextSize(), 2.5);
    EXPECT_EQ(back->fetchWidthFactor(), 0.75);
    EXPECT_EQ(back->fetchPriorSize(), 3);
    EXPECT_TRUE(back->isUpsideDown());
    EXPECT_FALSE(back->isBackwards());
    EXPECT_TRUE(back->isVertical());
    EXPECT_EQ(back->fetchFileName().toAnsi(), std::string("romans.shx"));
    EXPECT_EQ(back->fetchBigFontFileName().toAnsi(), std::string("big.shx"));
  }
}

TEST_F(LayerTextStyleDxf, TrueTypeStylesKeepTheirTypefaceThroughDxf) {
  KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putFont(u"Times New Roman", false, true, 0, 18);
  add(database->textStyleTableId(), r.get(), u"Serif");
  r = nullptr;
  const std::string text = write(database->textStyleTableId(), KvDb::kDwgAC1015);
  const Groups groups = recordGroups(text, "STYLE");
  const Groups xdata(groups.end() - 3, groups.end());
  EXPECT_EQ(xdata, (Groups{{1001, "ACAD"}, {1000, "Times New Roman"}, {1071, "16777234"}}));
  KvSmartPtr<KvDbDatabase> other = newDatabase();
  ASSERT_EQ(
      read(other.get(), other->textStyleTableId(), tableBody(text, "STYLE"), KvDb::kDwgAC1015),
      eOk);
  const KvDbTextStyleTableRecordPtr back = styleOf(other.get(), u"Serif");
  ASSERT_NE(back.get(), nullptr);
  KvString typeface;
  bool bold = true, italic = false;
  int charset = -1, pitch = -1;
  back->fetchFont(typeface, bold, italic, charset, pitch);
  EXPECT_EQ(typeface.toAnsi(), std::string("Times New Roman"));
  EXPECT_FALSE(bold);
  EXPECT_TRUE(italic);
  EXPECT_EQ(pitch, 18);
}

TEST_F(LayerTextStyleDxf, ShapeFileStylesAreWrittenWithoutAName) {
  KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->recordImpl()->putFlagBits(0x01);
  r->putFileName(u"ltypeshp.shx");
  KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(r.get());
  r = nullptr;
  const Groups groups =
      recordGroups(write(database->textStyleTableId(), KvDb::kDwgAC1015), "STYLE");
  ASSERT_GE(groups.size(), 7u);
  EXPECT_EQ(groups[5], (std::pair<int, std::string>{2, ""}));
  EXPECT_EQ(groups[6], (std::pair<int, std::string>{70, "1"}));
}

}  // namespace

}  // namespace kvdblayertextstyledxftest

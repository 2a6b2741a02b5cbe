#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleHeight.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvdbheadertextanducstest {

namespace {

// A text style record as far as the header needs one: its class is the one registered for DWG
// type 53, and it keeps a last height used.
class TestTextStyle : public KvDbObject, public KvDbTextStyleHeight {
 public:
  TestTextStyle() : KvDbObject(new KvDbObjectImpl()) {}
  static KvRxObjectPtr newInstance() { return KvRxObjectPtr(new TestTextStyle(), kvAdopt); }
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
  }
  double fetchLastHeight() const override {
    requireOpenForRead();
    return height_;
  }
  void putLastHeight(double height) override {
    if (height <= 0.0) throw KvError(eInvalidInput);
    requireOpenForWrite();
    height_ = height;
  }
  double height_ = 0.2;
};

class TextStyleAndUcs : public HeaderSetters {
 protected:
  void SetUp() override {
    HeaderSetters::SetUp();
    // The stand-in takes the place of the core module's text style record for these tests.
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord, &TestTextStyle::newInstance,
                             KvDbObject::staticClass());
    db()->header_.ids.textStyleTable =
        database->addObject(KvDbTextStyleTable::createInstance().get());
  }
  void TearDown() override {
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
    KvDbTextStyleTableRecord::registerClass();
    HeaderSetters::TearDown();
  }

  KvDbObjectId addStyle(double lastHeight) {
    KvSmartPtr<TestTextStyle> style(new TestTextStyle(), kvAdopt);
    style->height_ = lastHeight;
    return database->addObject(style.get(), db()->header_.ids.textStyleTable);
  }
  static double lastHeightOf(KvDbObjectId style) {
    KvDbObjectPtr o = style.openOrThrow();
    return dynamic_cast<TestTextStyle*>(o.get())->fetchLastHeight();
  }
};

}  // namespace

TEST_F(TextStyleAndUcs, ChoosingAStyleTakesItsLastHeightSilently) {
  const KvDbObjectId standard = addStyle(0.2);
  const KvDbObjectId tall = addStyle(0.3);
  vars().TEXTSTYLE = standard;
  vars().TEXTSIZE = 0.25;
  database->startUndoStep();

  database->assignTEXTSTYLE(standard);
  EXPECT_EQ(database->fetchTEXTSIZE(), 0.25);
  EXPECT_TRUE(notes.empty());

  database->assignTEXTSTYLE(tall);
  EXPECT_EQ(database->fetchTEXTSTYLE(), tall);
  EXPECT_EQ(database->fetchTEXTSIZE(), 0.3);
  // Only TEXTSTYLE is announced and recorded.
  EXPECT_EQ(notes, fullChange("TEXTSTYLE"));
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(integer(records[0][0]), 9);
  EXPECT_EQ(std::get<KvDbObjectId>(records[0][1]), standard);

  // Undo replays the setter with the old style, which brings back its height.
  database->undo();
  EXPECT_EQ(database->fetchTEXTSTYLE(), standard);
  EXPECT_EQ(database->fetchTEXTSIZE(), 0.2);
}

TEST_F(TextStyleAndUcs, OnlyStylesOfThisDatabaseAreCurrentStyles) {
  db()->header_.ids.layerTable = addDictionary();
  const KvDbObjectId layer = addRecord(db()->header_.ids.layerTable);
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->header_.ids.textStyleTable =
      other->addObject(KvDbDictionary::createInstance().get());
  KvSmartPtr<TestTextStyle> foreign(new TestTextStyle(), kvAdopt);
  const KvDbObjectId foreignStyle =
      other->addObject(foreign.get(), other->databaseImpl()->header_.ids.textStyleTable);
  foreign = nullptr;
  for (KvDbObjectId refused : {KvDbObjectId(), layer, foreignStyle})
    EXPECT_EQ(refusal([&] { database->assignTEXTSTYLE(refused); }),
              "Cannot set TEXTSTYLE to that value.");
  EXPECT_TRUE(notes.empty());
  other = nullptr;
}

TEST_F(TextStyleAndUcs, TextSizeWritesTheCurrentStylesLastHeight) {
  const KvDbObjectId style = addStyle(0.2);
  vars().TEXTSTYLE = style;
  vars().TEXTSIZE = 1.0;
  database->assignTEXTSIZE(1.0 + 5e-11);
  EXPECT_EQ(database->fetchTEXTSIZE(), 1.0);
  EXPECT_TRUE(notes.empty());
  for (double refused : {0.0, -1.0})
    EXPECT_EQ(refusal([&] { database->assignTEXTSIZE(refused); }),
              "Cannot set TEXTSIZE to that value.");
  database->startUndoStep();
  database->assignTEXTSIZE(2.5);
  EXPECT_EQ(database->fetchTEXTSIZE(), 2.5);
  EXPECT_EQ(lastHeightOf(style), 2.5);
  EXPECT_EQ(notes, fullChange("TEXTSIZE"));
  const auto records = databaseRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(integer(records.back()[0]), 10);
  EXPECT_EQ(std::get<double>(records.back()[1]), 1.0);

  database->undo();
  EXPECT_EQ(database->fetchTEXTSIZE(), 1.0);
  EXPECT_EQ(lastHeightOf(style), 1.0);
}

TEST_F(TextStyleAndUcs, TextSizeBeforeAUsableStyleIsStoredAndAnnounced) {
  // As a DXF header sets $TEXTSIZE before the tables: no current style yet.
  ASSERT_TRUE(database->fetchTEXTSTYLE().isNull());
  database->assignTEXTSIZE(0.125);
  EXPECT_EQ(database->fetchTEXTSIZE(), 0.125);
  EXPECT_EQ(notes, fullChange("TEXTSIZE"));

  // A current style id that names another kind of object is a fault of the drawing: the height
  // is stored all the same, and the object is left alone.
  const KvDbObjectId stranger = addRecord(db()->header_.ids.textStyleTable);
  vars().TEXTSTYLE = stranger;
  notes.clear();
  EXPECT_EQ(errorRaisedBy([&] { database->assignTEXTSIZE(0.5); }), eOk);
  EXPECT_EQ(database->fetchTEXTSIZE(), 0.5);
  EXPECT_EQ(notes, fullChange("TEXTSIZE"));
}

TEST_F(TextStyleAndUcs, UcsIsOneChangeOfFiveValues) {
  KvDbHeader::Variables& v = vars();
  database->startUndoStep();
  EXPECT_FALSE(database->assignUCS(KvGePoint3d(5e-11, 0, 0), v.UCSXDIR, v.UCSYDIR, v.UCSNAME,
                                   v.UCSORTHOVIEW));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(v.UCSORG.x, 0.0);

  EXPECT_TRUE(database->assignUCS(v.UCSORG, v.UCSXDIR, v.UCSYDIR, v.UCSNAME, v.UCSORTHOVIEW + 1));
  EXPECT_EQ(database->fetchUCSORTHOVIEW(), 1);
  EXPECT_EQ(notes, (Log{"will UCS", "event changing UCS", "changed UCS", "event changed UCS"}));

  // Axes are stored as given, whatever their length or angle.
  const KvGePoint3d origin(1, 2, 3);
  const KvGeVector3d xAxis(2, 0, 0);
  const KvGeVector3d yAxis(0.5, 1, 0);
  const KvDbObjectId ucs = addRecord(KvDbObjectId());
  EXPECT_TRUE(database->assignUCS(origin, xAxis, yAxis, ucs, 4));
  EXPECT_EQ(database->fetchUCSORG(), origin);
  EXPECT_EQ(database->fetchUCSXDIR().x, 2.0);
  EXPECT_EQ(database->fetchUCSYDIR().x, 0.5);
  EXPECT_EQ(database->fetchUCSNAME(), ucs);
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(integer(records[1][0]), 7);
  EXPECT_EQ(records[1].size(), 1u + 3 + 3 + 3 + 1 + 1);

  notes.clear();
  database->undo();
  EXPECT_EQ(database->fetchUCSORG(), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(database->fetchUCSXDIR().x, 1.0);
  EXPECT_EQ(database->fetchUCSYDIR().y, 1.0);
  EXPECT_TRUE(database->fetchUCSNAME().isNull());
  EXPECT_EQ(database->fetchUCSORTHOVIEW(), 0);
  EXPECT_EQ(notes.size(), 8u);  // two records replayed, each one generic change
}

TEST_F(TextStyleAndUcs, PaperSpaceUcsIsRecordedAndAnnouncedAsPucs) {
  database->startUndoStep();
  EXPECT_TRUE(database->assignPUCS(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                   KvGeVector3d(-1, 0, 0), KvDbObjectId(), 0));
  EXPECT_EQ(notes, (Log{"will PUCS", "event changing PUCS", "changed PUCS", "event changed PUCS"}));
  EXPECT_EQ(database->fetchPUCSXDIR().y, 1.0);
  EXPECT_EQ(database->fetchUCSXDIR().x, 1.0);
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(integer(records[0][0]), 8);
  database->undo();
  EXPECT_EQ(database->fetchPUCSORG(), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(database->fetchPUCSXDIR().x, 1.0);
}

}  // namespace kvdbheadertextanducstest

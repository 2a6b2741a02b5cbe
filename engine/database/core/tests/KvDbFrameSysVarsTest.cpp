#include <string>
#include <utility>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbFrameSysVars.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbObjectImpl.h"
#include "KvResBuf.h"
#include "KvRxClass.h"

namespace kvdbframesysvarstest {

// Stand-ins for the image and wipeout module's objects: just the settings the core reaches.
class RasterVariables : public KvDbRasterVariables {
 public:
  RasterVariables() : KvDbRasterVariables(new KvDbObjectImpl()) {}
  int16_t imageFrame() const override {
    requireOpenForRead();
    return frame_;
  }
  void setImageFrame(int16_t setting) override {
    requireOpenForWrite(true, true);
    frame_ = setting;
  }
  void setUnits(int16_t units) override { units_ = units; }
  int16_t units() const { return units_; }
  int16_t imageQuality() const override { return 1; }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new RasterVariables(), kvAdopt); }

 private:
  int16_t frame_ = 1;
  int16_t units_ = 0;
};

class WipeoutVariables : public KvDbWipeoutVariables {
 public:
  WipeoutVariables() : KvDbWipeoutVariables(new KvDbObjectImpl()) {}
  bool displayFrame() const override {
    requireOpenForRead();
    return frame_;
  }
  void setDisplayFrame(bool on, bool) override {
    requireOpenForWrite(true, true);
    frame_ = on;
  }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new WipeoutVariables(), kvAdopt); }

 private:
  bool frame_ = false;
};

class FrameSysVars : public HeaderSetters {
 protected:
  void SetUp() override {
    HeaderSetters::SetUp();
    registerClass(rasterClass, u"AcDbRasterVariables", RasterVariables::make);
    registerClass(wipeoutClass, u"AcDbWipeoutVariables", WipeoutVariables::make);
    db()->header_.ids.namedObjectsDictionary = addDictionary();
    // A new drawing holds FRAME 3 with the single variables at their own values; start from 0.
    kvdbSysVarSetFRAME(database.get(), int16(0).get());
    notes.clear();
  }
  void TearDown() override {
    if (rasterClass) kvrxUnregisterClassFrom(rasterClass);
    if (wipeoutClass) kvrxUnregisterClassFrom(wipeoutClass);
    HeaderSetters::TearDown();
  }
  static void registerClass(KvRxClass*& slot, const KvChar* name, KvPseudoConstructor make) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvDbObject::staticClass();
    d.constructor = make;
    kvrxRegisterClassInto(slot, d);
  }

  static KvResBufPtr int16(int16_t v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
  static KvResBufPtr int8(uint8_t v) { return KvResBuf::createWithInt8(280, int8_t(v)); }
  int16_t read(KvResBufPtr (*getter)(KvDbDatabase*)) const {
    return getter(database.get())->int16Value();
  }
  int16_t rasterSetting() const {
    return kvdbOpenRasterVariables(database.get(), KvDb::openForReading)->imageFrame();
  }
  void setRasterSetting(int16_t setting) {
    kvdbOpenRasterVariables(database.get(), KvDb::openForWriting)->setImageFrame(setting);
  }
  bool wipeoutFlag() const {
    return kvdbOpenWipeoutVariables(database.get(), KvDb::openForReading)->displayFrame();
  }
  std::vector<int64_t> databaseCodes() const {
    std::vector<int64_t> codes;
    for (const auto& record : databaseRecords())
      codes.push_back(integer(record[0]));
    return codes;
  }
  // The text of the "OLEFRAME" dictionary variable, or "absent".
  std::string oleFrameText() const {
    const KvDbObjectPtr entry =
        database->variableDictionaryEntry(KvString(u"OLEFRAME"), KvDb::openForReading);
    if (!entry) return "absent";
    return KvDbDictionaryVar::cast(entry.get())->valueText().toAnsi();
  }

  KvRxClass* rasterClass = nullptr;
  KvRxClass* wipeoutClass = nullptr;
};

TEST_F(FrameSysVars, FrameTwoSetsEveryFrameVariableButOleFrame) {
  kvdbSysVarSetOLEFRAME(database.get(), int8(0).get());
  kvdbSysVarSetFRAME(database.get(), int16(2).get());
  EXPECT_EQ(read(kvdbSysVarGetFRAME), 2);
  for (const auto getter : {kvdbSysVarGetIMAGEFRAME, kvdbSysVarGetPDFFRAME, kvdbSysVarGetXCLIPFRAME,
                            kvdbSysVarGetDWFFRAME, kvdbSysVarGetDGNFRAME,
                            kvdbViewSysVarGetWIPEOUTFRAME, kvdbViewSysVarGetPOINTCLOUDCLIPFRAME})
    EXPECT_EQ(read(getter), 2);
  EXPECT_EQ(rasterSetting(), 3);
  EXPECT_TRUE(wipeoutFlag());
  EXPECT_EQ(read(kvdbSysVarGetOLEFRAME), 0);
  // On the way the header FRAME passed through 3.
  int threes = 0;
  for (const auto& note : notes)
    threes += note == "own changed FRAME";
  EXPECT_GE(threes, 2);
}

TEST_F(FrameSysVars, ASingleVariableTurnsFrameToThree) {
  const struct {
    const char* name;
    void (*setter)(KvDbDatabase*, KvResBuf*);
    KvResBufPtr (*getter)(KvDbDatabase*);
    int16_t value;
  } cases[] = {
      {"IMAGEFRAME", kvdbSysVarSetIMAGEFRAME, kvdbSysVarGetIMAGEFRAME, 2},
      {"PDFFRAME", kvdbSysVarSetPDFFRAME, kvdbSysVarGetPDFFRAME, 1},
      {"XCLIPFRAME", kvdbSysVarSetXCLIPFRAME, kvdbSysVarGetXCLIPFRAME, 1},
      {"DWFFRAME", kvdbSysVarSetDWFFRAME, kvdbSysVarGetDWFFRAME, 1},
      {"DGNFRAME", kvdbSysVarSetDGNFRAME, kvdbSysVarGetDGNFRAME, 1},
      {"WIPEOUTFRAME", kvdbViewSysVarSetWIPEOUTFRAME, kvdbViewSysVarGetWIPEOUTFRAME, 2},
      {"POINTCLOUDCLIPFRAME", kvdbViewSysVarSetPOINTCLOUDCLIPFRAME,
       kvdbViewSysVarGetPOINTCLOUDCLIPFRAME, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvdbSysVarSetFRAME(database.get(), int16(0).get());
    ASSERT_EQ(read(kvdbSysVarGetFRAME), 0);
    c.setter(database.get(), int16(c.value).get());
    EXPECT_EQ(read(c.getter), c.value);
    EXPECT_EQ(read(kvdbSysVarGetFRAME), 3);
  }
  kvdbViewSysVarSetWIPEOUTFRAME(database.get(), int16(2).get());
  EXPECT_TRUE(wipeoutFlag());
  kvdbViewSysVarSetWIPEOUTFRAME(database.get(), int16(0).get());
  EXPECT_FALSE(wipeoutFlag());
}

TEST_F(FrameSysVars, RefusedValuesLeaveNoMarkAndNoNotification) {
  const struct {
    void (*setter)(KvDbDatabase*, KvResBuf*);
    KvResBufPtr value;
  } cases[] = {
      {kvdbSysVarSetFRAME, int16(3)},
      {kvdbSysVarSetFRAME, int16(-1)},
      {kvdbSysVarSetIMAGEFRAME, int16(3)},
      {kvdbSysVarSetPDFFRAME, int16(-1)},
      {kvdbSysVarSetXCLIPFRAME, int16(7)},
      {kvdbSysVarSetDWFFRAME, int8(3)},
      {kvdbSysVarSetDGNFRAME, int16(255)},
      {kvdbSysVarSetOLEFRAME, int8(3)},
      {kvdbViewSysVarSetWIPEOUTFRAME, int16(3)},
      {kvdbViewSysVarSetPOINTCLOUDCLIPFRAME, int16(-2)},
  };
  database->startUndoStep();
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { c.setter(database.get(), c.value.get()); }),
              "Requires an integer between 0 and 2.");
  }
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(databaseRecords().empty());
  EXPECT_EQ(read(kvdbSysVarGetFRAME), 0);
  // While FRAME holds 3, asking for 3 is no change at all.
  kvdbSysVarSetPDFFRAME(database.get(), int16(1).get());
  ASSERT_EQ(read(kvdbSysVarGetFRAME), 3);
  notes.clear();
  kvdbSysVarSetFRAME(database.get(), int16(3).get());
  EXPECT_TRUE(notes.empty());
}

TEST_F(FrameSysVars, AChangeIsMarkedAndUndoneWhole) {
  database->startUndoStep();
  kvdbSysVarSetPDFFRAME(database.get(), int16(1).get());
  // PDFFRAME's and FRAME's own records between the begin and end marks.
  EXPECT_EQ(databaseCodes(), (std::vector<int64_t>{430, 204, 203, 429}));
  database->undo();
  EXPECT_EQ(read(kvdbSysVarGetPDFFRAME), 0);
  EXPECT_EQ(read(kvdbSysVarGetFRAME), 0);
}

TEST_F(FrameSysVars, OleFrameLivesInTheVariableDictionary) {
  const KvResBufPtr absent = kvdbSysVarGetOLEFRAME(database.get());
  EXPECT_EQ(absent->groupCode(), 280);
  EXPECT_EQ(absent->int8Value(), 2);
  kvdbSysVarSetOLEFRAME(database.get(), int8(2).get());
  EXPECT_TRUE(notes.empty());

  kvdbSysVarSetOLEFRAME(database.get(), int8(0).get());
  EXPECT_EQ(oleFrameText(), "0");
  kvdbSysVarSetOLEFRAME(database.get(), int16(1).get());
  EXPECT_EQ(oleFrameText(), "1");
  kvdbSysVarSetOLEFRAME(database.get(), int8(2).get());
  EXPECT_EQ(oleFrameText(), "absent");
  EXPECT_EQ(read(kvdbSysVarGetFRAME), 0);
}

TEST_F(FrameSysVars, ImageFrameMapsTheRasterSetting) {
  const struct {
    int16_t setting;
    int16_t shown;
    int16_t afterFrameOne;
  } cases[] = {{-1, 0, 1}, {0, 0, 1}, {1, 1, 1}, {2, 1, 2}, {3, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    setRasterSetting(c.setting);
    EXPECT_EQ(read(kvdbSysVarGetIMAGEFRAME), c.shown);
    kvdbSysVarSetFRAME(database.get(), int16(0).get());
    setRasterSetting(c.setting);
    kvdbSysVarSetFRAME(database.get(), int16(1).get());
    EXPECT_EQ(rasterSetting(), c.afterFrameOne);
  }
}

TEST_F(FrameSysVars, ByteVariablesTakeTheLowByte) {
  kvdbSysVarSetDWFFRAME(database.get(), int16(258).get());
  EXPECT_EQ(database->fetchDWFFRAME(), 2);
  EXPECT_EQ(kvdbSysVarGetDWFFRAME(database.get())->groupCode(), 280);
}

// Raster variables made for a drawing are handed its INSUNITS as it stands: the raster
// variables object keeps it in its own numbering.
TEST_F(FrameSysVars, MadeRasterVariablesAreHandedTheDrawingsUnits) {
  const KvDbDictionaryPtr named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  for (const int32_t insunits : {0, 4, 10, 21}) {
    SCOPED_TRACE(insunits);
    named->removeKey(KvString(u"ACAD_IMAGE_VARS"));
    db()->header_.vars.INSUNITS = insunits;
    const auto made = kvdbOpenRasterVariables(database.get(), KvDb::openForReading);
    ASSERT_TRUE(made);
    EXPECT_EQ(dynamic_cast<const RasterVariables*>(made.get())->units(), insunits);
    EXPECT_TRUE(named->hasKey(KvString(u"ACAD_IMAGE_VARS")));
  }
}

TEST_F(FrameSysVars, WithoutImageSupportFrameStillSetsTheHeader) {
  kvrxUnregisterClassFrom(rasterClass);
  kvrxUnregisterClassFrom(wipeoutClass);
  EXPECT_EQ(read(kvdbSysVarGetIMAGEFRAME), 1);
  kvdbSysVarSetFRAME(database.get(), int16(2).get());
  EXPECT_EQ(read(kvdbSysVarGetFRAME), 2);
  EXPECT_EQ(read(kvdbViewSysVarGetWIPEOUTFRAME), 2);

  // A drawing without raster variables cannot get them without the class.
  KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->removeKey(KvString(u"ACAD_IMAGE_VARS"));
  database->startUndoStep();
  EXPECT_EQ(refusal([&] { kvdbSysVarSetIMAGEFRAME(database.get(), int16(0).get()); }),
            "AcDbRasterVariables class not registered");
  // The begin mark is closed even though the change failed.
  const std::vector<int64_t> codes = databaseCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 430);
  EXPECT_EQ(codes.back(), 429);
}

}  // namespace kvdbframesysvarstest

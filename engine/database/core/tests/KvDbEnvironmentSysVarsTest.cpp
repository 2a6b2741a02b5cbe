#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KvDbEnvironmentSysVars.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbObjectContext.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvTimeStamp.h"

namespace kvdbenvironmentsysvarstest {

// An annotation scale of fixed paper and drawing units.
class FixedScale : public KvDbObjectContext {
 public:
  FixedScale(double paper, double drawing) : paper_(paper), drawing_(drawing) {}
  KvString fetchName() const override { return KvString(u"1:50"); }
  KvResult putName(const KvString&) override { return eOk; }
  KvDbObjectId uniqueIdentifier() const override { return KvDbObjectId(); }
  KvString collectionName() const override { return KvString(kvdbAnnotationScalesCollection); }
  KvResult getScale(double& scale) const override {
    if (std::fabs(drawing_) < 1e-10) return KvResult(309);
    scale = paper_ / drawing_;
    return eOk;
  }

 private:
  double paper_;
  double drawing_;
};

class EnvironmentSysVars : public HeaderSetters {
 protected:
  void SetUp() override {
    HeaderSetters::SetUp();
    KvDbHeader::DatabaseIds& ids = db()->header_.ids;
    ids.namedObjectsDictionary = addDictionary();
    ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    standard = addTextStyle(u"Standard");
    db()->header_.vars.TEXTSTYLE = standard;
    notes.clear();
  }
  KvDbObjectId addTextStyle(const KvChar* name) {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(
               database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  KvDbObjectId standard;
  static KvResBufPtr int16(int16_t v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
  static KvResBufPtr real(double v) { return KvResBuf::createWithReal(KvResBufCode::kReal, v); }
  std::vector<int64_t> databaseCodes() const {
    std::vector<int64_t> codes;
    for (const auto& record : databaseRecords())
      codes.push_back(integer(record[0]));
    return codes;
  }
};

TEST_F(EnvironmentSysVars, FileNameSplitsAtTheLastSlashElseTheLastBackslash) {
  const struct {
    const KvChar* file;
    const KvChar* name;
    const KvChar* prefix;
    int16_t titled;
  } cases[] = {
      {u"C:/a\\b.dwg", u"a\\b.dwg", u"C:/", 1},
      {u"C:\\dwg\\plan.dwg", u"plan.dwg", u"C:\\dwg\\", 1},
      {u"/home/q/plans/site.dwg", u"site.dwg", u"/home/q/plans/", 1},
      {u"plan.dwg", u"plan.dwg", u"plan.dwg", 1},
      {u"", u"", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.file).toAnsi());
    database->setFileName(KvString(c.file));
    EXPECT_EQ(kvdbSysVarGetDWGNAME(database.get())->stringValue(), KvString(c.name));
    EXPECT_EQ(kvdbSysVarGetDWGPREFIX(database.get())->stringValue(), KvString(c.prefix));
    EXPECT_EQ(kvdbSysVarGetDWGTITLED(database.get())->int16Value(), c.titled);
  }
  EXPECT_EQ(kvdbSysVarGetDWGNAME(nullptr).get(), nullptr);
}

TEST_F(EnvironmentSysVars, DatesFromAFixedTime) {
  // CDATE's milliseconds count 1e-8 each, so from 100 on they add into the seconds' digits.
  const struct {
    int month, day, year, hour, minute, second, ms;
    double calendarFraction;
    double julianDay;
  } cases[] = {
      {12, 16, 2026, 14, 5, 9, 250, 0.14 + 0.0005 + 0.000009 + 0.0000025, 2461391.0},
      {12, 16, 2026, 0, 0, 0, 0, 0.0, 2461391.0},
      {1, 2, 1999, 23, 59, 59, 999, 0.23 + 0.0059 + 0.000059 + 0.00000999, 2451181.0},
      {1, 2, 1999, 0, 0, 0, 100, 0.000001, 2451181.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << "."
                                    << c.ms);
    KvTimeStamp time;
    time.setDate(c.month, c.day, c.year);
    time.setTime(c.hour, c.minute, c.second, c.ms);
    const double whole = c.year * 10000.0 + c.month * 100.0 + c.day;
    // Beside an eight-digit date a double keeps steps of about 4e-9.
    EXPECT_NEAR(kvdbCalendarDateValue(time) - whole, c.calendarFraction, 5e-9);
    const double dayFraction =
        (c.hour * 3600000.0 + c.minute * 60000.0 + c.second * 1000.0 + c.ms) / 86400000.0;
    EXPECT_NEAR(kvdbJulianDateValue(time), c.julianDay + dayFraction, 1e-9);
    if (dayFraction == 0.0) {
      EXPECT_EQ(kvdbJulianDateValue(time), c.julianDay);
      EXPECT_EQ(kvdbCalendarDateValue(time), whole);
    }
  }
}

TEST_F(EnvironmentSysVars, EnvironmentValuesNeedNoDatabase) {
  const KvResBufPtr date = kvdbSysVarGetDATE(nullptr);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->groupCode(), KvResBufCode::kReal);
  EXPECT_GT(date->doubleValue(), 2440588.0);
  const KvResBufPtr calendar = kvdbSysVarGetCDATE(nullptr);
  ASSERT_TRUE(calendar);
  EXPECT_GT(calendar->doubleValue(), 19700101.0);
  EXPECT_EQ(kvdbSysVarGetLOGINNAME(nullptr)->groupCode(), KvResBufCode::kString);
  EXPECT_EQ(kvdbSysVarGetSYSCODEPAGE(nullptr)->groupCode(), KvResBufCode::kInt16);
}

TEST_F(EnvironmentSysVars, AnnotationScaleValueIsTheScaleRatio) {
  // Held as the database's current scale, as the scale list would leave it.
  db()->currentAnnotationScale_ =
      KvSmartPtr<FixedScale>(new KvRxObjectImpl<FixedScale>(1.0, 50.0), kvAdopt);
  const KvResBufPtr value = kvdbSysVarGetCANNOSCALEVALUE(database.get());
  EXPECT_EQ(value->groupCode(), KvResBufCode::kReal);
  EXPECT_DOUBLE_EQ(value->doubleValue(), 0.02);
  // A scale that cannot measure itself leaves the ratio at 1.
  db()->currentAnnotationScale_ =
      KvSmartPtr<FixedScale>(new KvRxObjectImpl<FixedScale>(1.0, 0.0), kvAdopt);
  EXPECT_EQ(kvdbSysVarGetCANNOSCALEVALUE(database.get())->doubleValue(), 1.0);
  db()->currentAnnotationScale_ = nullptr;
}

TEST_F(EnvironmentSysVars, DimUnitSplitsIntoLinearUnitsAndFractionFormat) {
  const struct {
    int16_t value;
    int16_t lunit;
    int16_t frac;
    int16_t readBack;
  } cases[] = {{6, 4, 2, 6}, {0, 2, 2, 2}, {8, 6, 0, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    kvdbSysVarSetDIMUNIT(database.get(), int16(c.value).get());
    EXPECT_EQ(database->fetchDIMLUNIT(), c.lunit);
    EXPECT_EQ(database->fetchDIMFRAC(), c.frac);
    EXPECT_EQ(kvdbSysVarGetDIMUNIT(database.get())->int16Value(), c.readBack);
    // The value it already reads changes nothing and tells no one.
    notes.clear();
    kvdbSysVarSetDIMUNIT(database.get(), int16(c.readBack).get());
    EXPECT_TRUE(notes.empty());
  }
}

TEST_F(EnvironmentSysVars, DimUnitChangeIsUndone) {
  const int16_t lunit = database->fetchDIMLUNIT();
  const int16_t frac = database->fetchDIMFRAC();
  database->startUndoStep();
  kvdbSysVarSetDIMUNIT(database.get(), int16(6).get());
  EXPECT_EQ(databaseCodes(), (std::vector<int64_t>{430, 6, 429}));
  database->undo();
  EXPECT_EQ(database->fetchDIMLUNIT(), lunit);
  EXPECT_EQ(database->fetchDIMFRAC(), frac);
}

TEST_F(EnvironmentSysVars, RefusedValuesLeaveNoTrace) {
  // Any object that is no text style record, such as the named objects dictionary.
  const KvResBufPtr layerId =
      KvResBuf::createWithObjectId(330, database->namedObjectsDictionaryId());
  const KvResBufPtr nullId = KvResBuf::createWithObjectId(330, KvDbObjectId());
  const struct {
    void (*setter)(KvDbDatabase*, KvResBuf*);
    KvResBufPtr value;
    const char* error;
  } cases[] = {
      {kvdbSysVarSetDIMUNIT, int16(9), "Requires an integer between 0 and 8."},
      {kvdbSysVarSetDIMUNIT, int16(-1), "Requires an integer between 0 and 8."},
      {kvdbViewSysVarSetTEXTSTYLE, layerId, "Cannot set TEXTSTYLE to that value."},
      {kvdbViewSysVarSetTEXTSTYLE, nullId, "Cannot set TEXTSTYLE to that value."},
      {kvdbViewSysVarSetTEXTSIZE, real(0.0), "Cannot set TEXTSIZE to that value."},
      {kvdbViewSysVarSetTEXTSIZE, real(-1.0), "Cannot set TEXTSIZE to that value."},
      {kvdbViewSysVarSetTEXTSIZE, real(std::numeric_limits<double>::quiet_NaN()),
       "Cannot set TEXTSIZE to that value."},
      {kvdbViewSysVarSetTEXTSIZE, real(std::numeric_limits<double>::infinity()),
       "Cannot set TEXTSIZE to that value."},
  };
  database->startUndoStep();
  const double size = database->fetchTEXTSIZE();
  const KvDbObjectId style = database->fetchTEXTSTYLE();
  const int32_t unit = database->fetchDIMUNIT();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(refusal([&] { c.setter(database.get(), c.value.get()); }), c.error);
  }
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(databaseRecords().empty());
  EXPECT_EQ(database->fetchTEXTSIZE(), size);
  EXPECT_EQ(database->fetchTEXTSTYLE(), style);
  EXPECT_EQ(database->fetchDIMUNIT(), unit);
}

TEST_F(EnvironmentSysVars, TextSizeWrapsTheHeaderChangeInTheViewNotifications) {
  database->startUndoStep();
  kvdbViewSysVarSetTEXTSIZE(database.get(), real(database->fetchTEXTSIZE()).get());
  EXPECT_TRUE(notes.empty());

  kvdbViewSysVarSetTEXTSIZE(database.get(), real(7.5).get());
  EXPECT_EQ(database->fetchTEXTSIZE(), 7.5);
  Log expected{"will TEXTSIZE", "event changing TEXTSIZE"};
  for (const std::string& note : fullChange("TEXTSIZE"))
    expected.push_back(note);
  expected.push_back("changed TEXTSIZE");
  expected.push_back("event changed TEXTSIZE");
  EXPECT_EQ(notes, expected);
  // The header setter's own record sits between the view change's marks.
  EXPECT_EQ(databaseCodes(), (std::vector<int64_t>{430, 10, 429}));
}

TEST_F(EnvironmentSysVars, TextSizeWithinTheHeaderToleranceStillRunsTheViewNotifications) {
  kvdbViewSysVarSetTEXTSIZE(database.get(), real(7.5).get());
  notes.clear();
  // Not equal, so the view setter runs; the header setter counts it as unchanged.
  kvdbViewSysVarSetTEXTSIZE(database.get(), real(7.5 + 5e-11).get());
  EXPECT_EQ(database->fetchTEXTSIZE(), 7.5);
  EXPECT_EQ(notes, (Log{"will TEXTSIZE", "event changing TEXTSIZE", "changed TEXTSIZE",
                        "event changed TEXTSIZE"}));
}

TEST_F(EnvironmentSysVars, TextStyleTakesAnotherStyle) {
  const KvDbObjectId notes2 = addTextStyle(u"Notes");
  kvdbViewSysVarSetTEXTSTYLE(database.get(), KvResBuf::createWithObjectId(330, notes2).get());
  EXPECT_EQ(database->fetchTEXTSTYLE(), notes2);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), "will TEXTSTYLE");
  EXPECT_EQ(notes.back(), "event changed TEXTSTYLE");
  EXPECT_EQ(kvdbViewSysVarGetTEXTSTYLE(database.get())->objectIdValue(database.get()), notes2);
}

TEST_F(EnvironmentSysVars, TheDictionaryCarriesTheseEntries) {
  const struct {
    const KvChar* name;
    KvSysVarGetterFn getter;
    bool writable;
  } cases[] = {
      {u"DWGNAME", kvdbSysVarGetDWGNAME, false},
      {u"DWGPREFIX", kvdbSysVarGetDWGPREFIX, false},
      {u"CDATE", kvdbSysVarGetCDATE, false},
      {u"CANNOSCALEVALUE", kvdbSysVarGetCANNOSCALEVALUE, false},
      {u"DIMUNIT", kvdbSysVarGetDIMUNIT, true},
      {u"TEXTSTYLE", kvdbViewSysVarGetTEXTSTYLE, true},
      {u"TEXTSIZE", kvdbViewSysVarGetTEXTSIZE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSysVarInfoPtr entry = kvdbLookupSysVar(KvString(c.name));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->getter, c.getter);
    EXPECT_EQ(entry->setter != nullptr, c.writable);
  }
  database->setFileName(KvString(u"C:/a\\b.dwg"));
  EXPECT_EQ(database->readSysVar(KvString(u"dwgname"))->stringValue(), KvString(u"a\\b.dwg"));
  EXPECT_EQ(database->readSysVar(KvString(u"DWGPREFIX"))->stringValue(), KvString(u"C:/"));
}

}  // namespace kvdbenvironmentsysvarstest

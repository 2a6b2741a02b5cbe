#include <functional>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbUCSTableRecord.h"
#include "KvTestSupport.h"

namespace kvdbheaderstylecheckstest {

namespace {

struct Report {
  KvString name, value, validation, defaultText;
  bool operator==(const Report&) const = default;
};

class RecordingAuditInfo : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    reports.push_back({name, value, validation, defaultValue});
  }
  std::vector<Report> reports;
};

// A drawing with the tables the checks look into: layers "0" and "Walls" (erased), text styles
// "Standard" and a shape file, linetypes ByBlock, ByLayer and "DASHED", one UCS.
class StyleVarChecks : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.namedObjectsDictionary = addDictionary();
    ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
    ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
    ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
    zeroLayer = add(ids.layerTable, KvDbLayerTableRecord::createInstance().get(), u"0");
    walls = add(ids.layerTable, KvDbLayerTableRecord::createInstance().get(), u"Walls");
    walls.openOrThrow(KvDb::openForWriting)->setErased(true);
    standard =
        add(ids.textStyleTable, KvDbTextStyleTableRecord::createInstance().get(), u"Standard");
    const KvSmartPtr<KvDbTextStyleTableRecord> shapes = KvDbTextStyleTableRecord::createInstance();
    KvDbSymbolTableRecordImpl::of(shapes.get())->putFlagBits(KvDbTextStyleFlags::kShapeFile);
    shapeStyle = add(ids.textStyleTable, shapes.get(), u"Shapes");
    add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"ByBlock");
    byLayer = add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"ByLayer");
    dashed = add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
    ucs = add(ids.ucsTable, KvDbUCSTableRecord::createInstance().get(), u"Front");
  }
  static KvDbObjectId add(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  static KvString systemVariable(const KvChar* name) {
    return KvString(u"System Variable \"") + KvString(name) + KvString(u"\"");
  }

 public:
  KvDbObjectId zeroLayer, walls, standard, shapeStyle, byLayer, dashed, ucs;
};

// One row: the variable, its value, the check, what it reports (empty: nothing) and what a
// fixing audit stores.
struct CheckCase {
  const KvChar* variable;
  std::function<KvDbObjectId(StyleVarChecks&)> value;
  std::function<void(KvDbHeaderValueAudit<KvDbObjectId>&)> check;
  const KvChar* validation;  // null: no report
  const KvChar* defaultText;
  std::function<KvDbObjectId(StyleVarChecks&)> fixed;
};

KvDbObjectId none(StyleVarChecks&) { return KvDbObjectId(); }

TEST_F(StyleVarChecks, ReportAndRepairEachVariable) {
  using Rec = KvDbHeaderValueAudit<KvDbObjectId>;
  auto layerCheck = [](bool allowNull) { return [=](Rec& r) { r.checkLayer(allowNull); }; };
  const CheckCase cases[] = {
      {u"CLAYER", [](auto& f) { return f.walls; }, layerCheck(false), u"Invalid", u"0",
       [](auto& f) { return f.zeroLayer; }},
      {u"CLAYER", none, layerCheck(false), u"Invalid", u"0", [](auto& f) { return f.zeroLayer; }},
      {u"CLAYER", none, layerCheck(true), nullptr, nullptr, none},
      {u"CLAYER", [](auto& f) { return f.zeroLayer; }, layerCheck(false), nullptr, nullptr, none},
      {u"CLAYER", [](auto& f) { return f.dashed; }, layerCheck(false), u"Invalid", u"0",
       [](auto& f) { return f.zeroLayer; }},
      {u"TEXTSTYLE", [](auto& f) { return f.shapeStyle; }, [](Rec& r) { r.checkTextStyle(false); },
       u"Is Shape file", u"Standard", [](auto& f) { return f.standard; }},
      {u"TEXTSTYLE", [](auto& f) { return f.zeroLayer; }, [](Rec& r) { r.checkTextStyle(false); },
       u"Is not in Table", u"Standard", [](auto& f) { return f.standard; }},
      {u"TEXTSTYLE", [](auto& f) { return f.standard; }, [](Rec& r) { r.checkTextStyle(false); },
       nullptr, nullptr, none},
      {u"CELTYPE", [](auto& f) { return f.walls; }, [](Rec& r) { r.checkLinetype(false); },
       u"Invalid", u"ByLayer", [](auto& f) { return f.byLayer; }},
      {u"CELTYPE", [](auto& f) { return f.dashed; }, [](Rec& r) { r.checkLinetype(false); },
       nullptr, nullptr, none},
      {u"CMATERIAL", none, [](Rec& r) { r.checkMaterial(); }, nullptr, nullptr, none},
      {u"CMATERIAL", [](auto& f) { return f.zeroLayer; }, [](Rec& r) { r.checkMaterial(); },
       u"Invalid", u"Set to ByLayer", none},
      {u"UCSNAME", [](auto& f) { return f.ucs; }, [](Rec& r) { r.checkUcs(); }, nullptr, nullptr,
       none},
      {u"UCSNAME", none, [](Rec& r) { r.checkUcs(); }, nullptr, nullptr, none},
      {u"PUCSBASE", [](auto& f) { return f.zeroLayer; }, [](Rec& r) { r.checkUcs(); }, u"Invalid",
       u"Set to Null", none},
      {u"CMLEADERSTYLE", none, [](Rec& r) { r.checkMLeaderStyle(); }, nullptr, nullptr, none},
      {u"INTERFEREOBJVS", [](auto& f) { return f.dashed; }, [](Rec& r) { r.checkVisualStyle(); },
       u"Invalid", u"Set to Null", none},
      {u"CVIEWDETAILSTYLE", [](auto& f) { return f.dashed; },
       [](Rec& r) { r.checkDetailViewStyle(); }, u"Invalid", u"Set to Null", none},
      {u"CVIEWSECTIONSTYLE", [](auto& f) { return f.dashed; },
       [](Rec& r) { r.checkSectionViewStyle(); }, u"Invalid", u"Set to Null", none},
  };
  for (const CheckCase& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(KvString(c.variable)) +
                   (fixing ? " fixing" : " reporting"));
      const KvDbObjectId before = c.value(*this);
      KvDbObjectId stored = before;
      RecordingAuditInfo info;
      info.setFixErrors(fixing);
      Rec record(database.get(), KvString(c.variable), &stored, KvDbObjectId(), info);
      c.check(record);
      if (!c.validation) {
        EXPECT_TRUE(info.reports.empty());
        EXPECT_EQ(info.numErrors(), 0);
        EXPECT_EQ(stored, before);
        continue;
      }
      ASSERT_EQ(info.reports.size(), 1u);
      EXPECT_EQ(info.reports[0], (Report{KvString(u"Database header"), systemVariable(c.variable),
                                         KvString(c.validation), KvString(c.defaultText)}));
      EXPECT_EQ(info.numErrors(), 1);
      EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
      EXPECT_EQ(stored, fixing ? c.fixed(*this) : before);
    }
  }
}

TEST_F(StyleVarChecks, StyleClassThatIsNotRegisteredFailsTheCheck) {
  // An entry of the table style dictionary, but no class is registered as "AcDbTableStyle".
  const KvDbObjectId styles = database->tableStyleDictionaryId(true);
  const KvDbObjectId style = storeNew(styles, u"Plain");
  KvDbObjectId stored = style;
  RecordingAuditInfo info;
  info.setFixErrors(true);
  KvDbHeaderValueAudit<KvDbObjectId> record(database.get(), KvString(u"CTABLESTYLE"), &stored,
                                            KvDbObjectId(), info);
  record.checkTableStyle();
  ASSERT_EQ(info.reports.size(), 1u);
  EXPECT_EQ(info.reports[0].defaultText, KvString(u"Set to Null"));
  EXPECT_TRUE(stored.isNull());
}

TEST_F(StyleVarChecks, StandardDefaultsFollowTheMeasurement) {
  struct Case {
    int32_t measurement;
    const KvChar* defaultText;
  };
  for (const Case& c : {Case{1, u"ISO-25"}, Case{0, u"Standard"}}) {
    database->databaseImpl()->header_.vars.MEASUREMENT = c.measurement;
    database->databaseImpl()->header_.ids.dimStyleTable =
        database->addObject(KvDbLayerTable::createInstance().get());
    for (bool fixing : {false, true}) {
      KvDbObjectId stored;
      RecordingAuditInfo info;
      info.setFixErrors(fixing);
      KvDbHeaderValueAudit<KvDbObjectId> record(database.get(), KvString(u"DIMSTYLE"), &stored,
                                                KvDbObjectId(), info);
      record.checkDimStyle();
      ASSERT_EQ(info.reports.size(), 1u);
      EXPECT_EQ(info.reports[0].defaultText, KvString(c.defaultText));
      // With no such style there is nothing to store: reported, not counted as fixed.
      EXPECT_EQ(info.numErrors(), 1);
      EXPECT_EQ(info.numFixes(), 0);
      EXPECT_TRUE(stored.isNull());
    }
  }
}

TEST_F(StyleVarChecks, AVariableOfAnObjectIsReportedUnderTheObjectsDescription) {
  KvDbObjectId stored = walls;
  RecordingAuditInfo info;
  const KvSmartPtr<KvDbObject> owner = standard.openOrThrow(KvDb::openForReading);
  KvDbHeaderValueAudit<KvDbObjectId> record(database.get(), KvString(u"CLAYER"), &stored,
                                            KvDbObjectId(), info, owner.get());
  record.checkLayer(false);
  ASSERT_EQ(info.reports.size(), 1u);
  EXPECT_EQ(info.reports[0].name, kvdbObjectDescription(owner.get()));
  EXPECT_EQ(info.reports[0].value, KvString(u"CLAYER"));
}

}  // namespace

// The current multileader style is held to its dictionary alone: an entry of "ACAD_MLEADERSTYLE"
// that opens stays current whatever its class, even while no class is registered under the
// style's name; an id the dictionary does not hold is refused and nulled.
TEST_F(StyleVarChecks, LeaderStyleIsAnEntryOfItsDictionaryOfAnyClass) {
  const KvDbObjectId styles = database->mleaderStyleDictionaryId(true);
  const KvDbObjectId entry = storeNew(styles, u"Plain");
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  struct Case {
    KvDbObjectId value;
    bool refused;
  };
  for (const Case& c : {Case{entry, false}, Case{stray, true}, Case{dashed, true}}) {
    for (const bool fixing : {false, true}) {
      KvDbObjectId stored = c.value;
      RecordingAuditInfo info;
      info.setFixErrors(fixing);
      KvDbHeaderValueAudit<KvDbObjectId> record(database.get(), KvString(u"CMLEADERSTYLE"),
                                                &stored, KvDbObjectId(), info);
      record.checkMLeaderStyle();
      if (!c.refused) {
        EXPECT_TRUE(info.reports.empty());
        EXPECT_EQ(stored, c.value);
        continue;
      }
      ASSERT_EQ(info.reports.size(), 1u);
      EXPECT_EQ(info.reports[0],
                (Report{KvString(u"Database header"), systemVariable(u"CMLEADERSTYLE"),
                        KvString(u"Invalid"), KvString(u"Set to Null")}));
      EXPECT_EQ(stored, fixing ? KvDbObjectId() : c.value);
    }
  }
}

// "Is not in Table" tells that the table refused the value; when the table itself cannot be
// looked into, the report says what went wrong instead.
TEST_F(StyleVarChecks, TextStyleOfATableThatDoesNotOpenIsReportedWithTheError) {
  database->databaseImpl()->header_.ids.textStyleTable = KvDbObjectId();
  KvString expected;
  try {
    KvDbObjectId().openOrThrow(KvDb::openForReading);
  } catch (const KvError& e) {
    expected = e.fullText();
  }
  ASSERT_FALSE(expected.isEmpty());
  KvDbObjectId stored = standard;
  RecordingAuditInfo info;
  KvDbHeaderValueAudit<KvDbObjectId> record(database.get(), KvString(u"TEXTSTYLE"), &stored,
                                            KvDbObjectId(), info);
  record.checkTextStyle(false);
  ASSERT_EQ(info.reports.size(), 1u);
  EXPECT_EQ(info.reports[0].validation, expected);
  EXPECT_EQ(info.reports[0].defaultText, KvString(u"Standard"));
  EXPECT_EQ(info.numErrors(), 1);
  EXPECT_EQ(stored, standard);
}

}  // namespace kvdbheaderstylecheckstest

#include "KvDbSysVarIdCheck.h"

#include <functional>

#include "KvDbLoadedCore.h"
#include "KvRxClass.h"
#include "KvSysvarErrors.h"

namespace kvdbsysvaridchecktest {

namespace {

// A table object of the registered symbol-table class, which the tables' own library provides
// in the program.
class FakeSymbolTable : public KvDbObject {
 public:
  FakeSymbolTable() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return tableClass; }
  static inline KvRxClass* tableClass = nullptr;
};

using Check = std::function<void(const KvDbSysVarIdCheck&)>;

class SysVarIdCheck : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"AcDbSymbolTable");
    d.parent = KvDbObject::staticClass();
    FakeSymbolTable::tableClass = kvrxRegisterClass(d);
    named = addDictionary();
    ids().namedObjectsDictionary = named;
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterClass(FakeSymbolTable::tableClass);
    FakeSymbolTable::tableClass = nullptr;
    KvDbLoadedCore::TearDown();
  }
  KvDbHeader::DatabaseIds& ids() { return database->databaseImpl()->header_.ids; }
  KvDbObjectId addTable() {
    KvSmartPtr<FakeSymbolTable> t(new FakeSymbolTable(), kvAdopt);
    return database->addObject(t.get());
  }
  KvDbObjectId addRecord(KvDbObjectId table) {
    return database->addObject(KvDbTestObject::create().get(), table);
  }
  // A dictionary stored in the named objects dictionary under the key.
  KvDbObjectId addNamedDictionary(const KvChar* key) {
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    return openDictionary(named, KvDb::openForWriting)->store(KvString(key), d.get());
  }
  // The description of the error a check raises; empty when it passes.
  static KvString failureOf(const Check& check, const KvDbSysVarIdCheck& record) {
    try {
      check(record);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      return e.description();
    }
    return KvString();
  }

  KvDbObjectId named;
};

}  // namespace

TEST_F(SysVarIdCheck, DictionaryValuedVariablesAcceptOnlyTheirOwnEntries) {
  const KvDbObjectId steel = storeNew(database->materialDictionaryId(true), u"Steel");
  const KvDbObjectId tableStyle = storeNew(database->tableStyleDictionaryId(true), u"Standard");
  const KvDbObjectId leaderStyle = storeNew(database->mleaderStyleDictionaryId(true), u"Standard");
  const KvDbObjectId detail = storeNew(database->detailViewStyleDictionaryId(true), u"Metric50");
  const KvDbObjectId section = storeNew(database->sectionViewStyleDictionaryId(true), u"Metric50");
  const KvDbObjectId visual = storeNew(database->visualStyleDictionaryId(true), u"Shaded");
  const KvDbObjectId mline = storeNew(addNamedDictionary(u"ACAD_MLINESTYLE"), u"STANDARD");
  const KvDbObjectId plotStyle = storeNew(addNamedDictionary(u"ACAD_PLOTSTYLENAME"), u"Normal");
  const KvDbObjectId none;

  const Check material = &KvDbSysVarIdCheck::checkMaterial;
  const Check tables = &KvDbSysVarIdCheck::checkTableStyle;
  const Check leaders = &KvDbSysVarIdCheck::checkMLeaderStyle;
  const Check details = &KvDbSysVarIdCheck::checkDetailViewStyle;
  const Check sections = &KvDbSysVarIdCheck::checkSectionViewStyle;
  const Check visuals = &KvDbSysVarIdCheck::checkVisualStyle;
  const Check mlines = &KvDbSysVarIdCheck::checkMlineStyle;
  const Check plotStyles = &KvDbSysVarIdCheck::checkPlotStyleName;
  const struct {
    const char16_t* name;
    Check check;
    KvDbObjectId id;
    bool passes;
  } cases[] = {
      {u"CMATERIAL", material, steel, true},
      {u"CMATERIAL", material, none, true},
      {u"CMATERIAL", material, tableStyle, false},
      {u"CTABLESTYLE", tables, tableStyle, true},
      {u"CTABLESTYLE", tables, none, false},
      {u"CTABLESTYLE", tables, leaderStyle, false},
      {u"CMLEADERSTYLE", leaders, leaderStyle, true},
      {u"CMLEADERSTYLE", leaders, none, false},
      {u"CVIEWDETAILSTYLE", details, detail, true},
      {u"CVIEWDETAILSTYLE", details, section, false},
      {u"CVIEWDETAILSTYLE", details, none, false},
      {u"CVIEWSECTIONSTYLE", sections, section, true},
      {u"CVIEWSECTIONSTYLE", sections, detail, false},
      {u"DRAGVS", visuals, visual, true},
      {u"INTERFEREVPVS", visuals, none, true},
      {u"INTERFEREOBJVS", visuals, steel, false},
      {u"CMLSTYLE", mlines, mline, true},
      {u"CMLSTYLE", mlines, none, false},
      {u"CMLSTYLE", mlines, plotStyle, false},
      {u"CEPSNID", plotStyles, plotStyle, true},
      {u"CEPSNID", plotStyles, none, true},
      {u"CEPSNID", plotStyles, mline, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvString expected =
        c.passes ? KvString() : KvString(u"Cannot set ") + c.name + u" to that value.";
    // The database held, or (for a resident id) the id's own.
    EXPECT_EQ(failureOf(c.check, KvDbSysVarIdCheck(c.name, database.get(), c.id)), expected);
    if (!c.id.isNull()) {
      EXPECT_EQ(failureOf(c.check, KvDbSysVarIdCheck(c.name, nullptr, c.id)), expected);
    }
  }
}

TEST_F(SysVarIdCheck, TableValuedVariablesAcceptOnlyTheirOwnRecords) {
  ids().layerTable = addTable();
  ids().textStyleTable = addTable();
  ids().linetypeTable = addTable();
  ids().dimStyleTable = addTable();
  ids().ucsTable = addTable();
  const KvDbObjectId layer = addRecord(ids().layerTable);
  const KvDbObjectId style = addRecord(ids().textStyleTable);
  const KvDbObjectId linetype = addRecord(ids().linetypeTable);
  const KvDbObjectId dimStyle = addRecord(ids().dimStyleTable);
  const KvDbObjectId ucs = addRecord(ids().ucsTable);
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId none;

  auto layers = [](bool allowNull) -> Check {
    return [allowNull](const KvDbSysVarIdCheck& c) { c.checkLayer(allowNull); };
  };
  auto styles = [](bool allowNull) -> Check {
    return [allowNull](const KvDbSysVarIdCheck& c) { c.checkTextStyle(allowNull); };
  };
  auto linetypes = [](bool allowNull) -> Check {
    return [allowNull](const KvDbSysVarIdCheck& c) { c.checkLinetype(allowNull); };
  };
  const Check dimStyles = &KvDbSysVarIdCheck::checkDimStyle;
  const Check ucses = &KvDbSysVarIdCheck::checkUcs;
  const struct {
    const char16_t* name;
    Check check;
    KvDbObjectId id;
    bool passes;
  } cases[] = {
      {u"CLAYER", layers(false), layer, true},
      {u"CLAYER", layers(false), none, false},
      {u"CLAYER", layers(true), none, true},
      {u"CLAYER", layers(false), style, false},
      {u"CLAYER", layers(false), stray, false},
      {u"TEXTSTYLE", styles(false), style, true},
      {u"TEXTSTYLE", styles(false), layer, false},
      {u"TEXTSTYLE", styles(true), none, true},
      {u"CELTYPE", linetypes(true), none, true},
      {u"CELTYPE", linetypes(false), none, false},
      {u"CELTYPE", linetypes(true), linetype, true},
      {u"DIMSTYLE", dimStyles, dimStyle, true},
      {u"DIMSTYLE", dimStyles, none, false},
      {u"DIMSTYLE", dimStyles, ucs, false},
      {u"UCSNAME", ucses, none, true},
      {u"PUCSBASE", ucses, ucs, true},
      {u"UCSBASE", ucses, layer, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvString expected =
        c.passes ? KvString() : KvString(u"Cannot set ") + c.name + u" to that value.";
    EXPECT_EQ(failureOf(c.check, KvDbSysVarIdCheck(c.name, database.get(), c.id)), expected);
  }

  // An erased record is no longer one to point at.
  database->startUndoStep();
  ASSERT_EQ(layer.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_EQ(failureOf(layers(false), KvDbSysVarIdCheck(u"CLAYER", database.get(), layer)),
            KvString(u"Cannot set CLAYER to that value."));
}

TEST_F(SysVarIdCheck, ContainersOfAnotherKindAreRefused) {
  // A table id that names a dictionary, and a dictionary id that names a table.
  ids().layerTable = addDictionary();
  const KvDbObjectId layer = addRecord(ids().layerTable);
  EXPECT_EQ(
      errorRaisedBy([&] { KvDbSysVarIdCheck(u"CLAYER", database.get(), layer).checkLayer(false); }),
      eNotThatKindOfClass);
  const KvDbObjectId table = addTable();
  const KvDbObjectId record = addRecord(table);
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbCheckIdInDictionary(KvDbSysVarIdCheck(u"CMLSTYLE", database.get(), record),
                                      table);
            }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbCheckIdInTable(KvDbSysVarIdCheck(u"CLAYER", database.get(), record), table,
                                 false);
            }),
            eOk);
  // A table that is missing cannot be opened.
  ids().dimStyleTable = KvDbObjectId();
  EXPECT_EQ(errorRaisedBy(
                [&] { KvDbSysVarIdCheck(u"DIMSTYLE", database.get(), record).checkDimStyle(); }),
            eNullObjectId);
}

TEST_F(SysVarIdCheck, WithoutAnyDatabaseTheCheckFailsBeforeOpeningAnything) {
  const Check checks[] = {
      &KvDbSysVarIdCheck::checkMaterial,    &KvDbSysVarIdCheck::checkUcs,
      &KvDbSysVarIdCheck::checkVisualStyle, &KvDbSysVarIdCheck::checkPlotStyleName,
      &KvDbSysVarIdCheck::checkTableStyle,  &KvDbSysVarIdCheck::checkDimStyle,
  };
  for (const Check& check : checks)
    EXPECT_EQ(failureOf(check, KvDbSysVarIdCheck(u"CMATERIAL", nullptr, KvDbObjectId())),
              KvString(u"Cannot set CMATERIAL to that value."));
  // Nothing was made in the drawing.
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);
}

TEST_F(SysVarIdCheck, MissingStandardDictionariesAreMadeOrRefuse) {
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  EXPECT_EQ(failureOf(&KvDbSysVarIdCheck::checkMaterial,
                      KvDbSysVarIdCheck(u"CMATERIAL", database.get(), stray)),
            KvString(u"Cannot set CMATERIAL to that value."));
  // The check made the material dictionary, empty.
  const KvDbObjectId made = openDictionary(named, KvDb::openForReading)->idFor(u"ACAD_MATERIAL");
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(openDictionary(made, KvDb::openForReading)->entryCount(), 0);

  // The multiline style dictionary is made by its check too (without its "Standard" style here:
  // the style class is not loaded); the plot style name dictionary never is.
  EXPECT_EQ(failureOf(&KvDbSysVarIdCheck::checkMlineStyle,
                      KvDbSysVarIdCheck(u"CMLSTYLE", database.get(), stray)),
            KvString(u"Cannot set CMLSTYLE to that value."));
  EXPECT_EQ(failureOf(&KvDbSysVarIdCheck::checkPlotStyleName,
                      KvDbSysVarIdCheck(u"CEPSNID", database.get(), stray)),
            KvString(u"Cannot set CEPSNID to that value."));
  const KvDbObjectId styles =
      openDictionary(named, KvDb::openForReading)->idFor(u"ACAD_MLINESTYLE");
  ASSERT_FALSE(styles.isNull());
  EXPECT_EQ(styles, database->mlineStyleDictionaryId(false));
  EXPECT_FALSE(openDictionary(named, KvDb::openForReading)->hasKey(u"ACAD_PLOTSTYLENAME"));
}

}  // namespace kvdbsysvaridchecktest

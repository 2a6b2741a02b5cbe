#include "KvSysVarValueCheck.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUCSTableRecord.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

namespace kvsysvarvaluechecktest {

namespace {

using Rule = std::function<void(const KvSysVarValueCheck&)>;

// A drawing with a layer, text style, linetype and UCS table holding one record each, and a
// named objects dictionary without any of the style dictionaries.
class SysVarValueCheck : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    named = addDictionary();
    ids().namedObjectsDictionary = named;
    ids().layerTable = database->addObject(KvDbLayerTable::createInstance().get());
    ids().textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    ids().linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
    ids().ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
    // The dimension style table belongs to a library above; any symbol table stands in for it.
    ids().dimStyleTable = database->addObject(KvDbViewTable::createInstance().get());
    layer = add(ids().layerTable, KvDbLayerTableRecord::createInstance().get(), u"Walls");
    style = add(ids().textStyleTable, KvDbTextStyleTableRecord::createInstance().get(), u"Roman");
    linetype = add(ids().linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
    ucs = add(ids().ucsTable, KvDbUCSTableRecord::createInstance().get(), u"Front");
    // Made resident under the table without being added by name: owned, so still its record.
    dimStyle = database->addObject(KvDbTestObject::create().get(), ids().dimStyleTable);
  }
  KvDbHeader::DatabaseIds& ids() { return database->databaseImpl()->header_.ids; }
  static KvDbObjectId add(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  KvDbObjectId addNamedDictionary(const KvChar* key) {
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    return openDictionary(named, KvDb::openForWriting)->store(KvString(key), d.get());
  }
  bool namedHas(const KvChar* key) {
    return openDictionary(named, KvDb::openForReading)->hasKey(KvString(key));
  }
  // The description of the refusal; empty when the check passes. Other errors go on.
  static std::string refusal(const Rule& rule, const KvSysVarValueCheck& check) {
    try {
      rule(check);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      const auto* context = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get());
      EXPECT_NE(context, nullptr) << "a record check carries no range";
      if (context) {
        EXPECT_EQ(context->name(), check.name());
      }
      return e.description().toAnsi();
    }
    return {};
  }
  static std::string cannot(const char16_t* name) {
    return "Cannot set " + std::string(KvString(name).toAnsi()) + " to that value.";
  }

  KvDbObjectId named, layer, style, linetype, ucs, dimStyle;
};

struct Case {
  const char16_t* name;
  Rule rule;
  KvDbObjectId id;
  bool passes;
};

void runCases(const std::vector<Case>& cases, KvDbDatabase* database) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.name).toAnsi()) + " " +
                 (c.id.isNull() ? "null" : c.id.handleText().toAnsi()));
    const std::string expected =
        c.passes ? std::string()
                 : "Cannot set " + std::string(KvString(c.name).toAnsi()) + " to that value.";
    try {
      c.rule(KvSysVarValueCheck(c.name, database, c.id));
      EXPECT_EQ(std::string(), expected);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      EXPECT_EQ(e.description().toAnsi(), expected);
      const auto* context = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get());
      ASSERT_NE(context, nullptr) << "a record check carries no range";
      EXPECT_EQ(context->name(), KvString(c.name));
    }
  }
}

}  // namespace

TEST_F(SysVarValueCheck, RecordsOfThisDrawingsTables) {
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId none;
  auto layers = [](bool acceptNull) -> Rule {
    return [acceptNull](const KvSysVarValueCheck& c) { c.requireLayerRecord(acceptNull); };
  };
  auto styles = [](bool acceptNull) -> Rule {
    return [acceptNull](const KvSysVarValueCheck& c) { c.requireTextStyleRecord(acceptNull); };
  };
  auto linetypes = [](bool acceptNull) -> Rule {
    return [acceptNull](const KvSysVarValueCheck& c) { c.requireLinetypeRecord(acceptNull); };
  };
  const Rule dimStyles = [](const KvSysVarValueCheck& c) { c.requireDimStyleRecord(); };
  const Rule ucses = &KvSysVarValueCheck::requireUcsRecord;
  runCases(
      {
          {u"CLAYER", layers(false), layer, true},
          {u"CLAYER", layers(false), none, false},
          {u"CLAYER", layers(true), none, true},
          {u"CLAYER", layers(false), style, false},
          {u"CLAYER", layers(false), stray, false},
          {u"TEXTSTYLE", styles(false), style, true},
          {u"TEXTSTYLE", styles(false), layer, false},
          {u"TEXTSTYLE", styles(false), none, false},
          {u"TEXTSTYLE", styles(true), none, true},
          {u"TEXTSTYLE", styles(true), stray, false},
          {u"CELTYPE", linetypes(false), linetype, true},
          {u"CELTYPE", linetypes(false), none, false},
          {u"CELTYPE", linetypes(true), none, true},
          {u"CELTYPE", linetypes(true), layer, false},
          {u"DIMSTYLE", dimStyles, dimStyle, true},
          {u"DIMSTYLE", dimStyles, none, false},
          {u"DIMSTYLE", dimStyles, ucs, false},
          // The UCS variables: the null id is the world UCS.
          {u"UCSNAME", ucses, none, true},
          {u"PUCSNAME", ucses, ucs, true},
          {u"UCSBASE", ucses, layer, false},
          {u"PUCSBASE", ucses, stray, false},
      },
      database.get());

  // An erased record is no longer one to point at.
  database->startUndoStep();
  ASSERT_EQ(ucs.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  runCases({{u"UCSBASE", ucses, ucs, false}}, database.get());

  // A UCS of another drawing is not one of this drawing's.
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId otherTable = other->addObject(KvDbUCSTable::createInstance().get());
  const KvDbObjectId foreign =
      add(otherTable, KvDbUCSTableRecord::createInstance().get(), u"Front");
  runCases({{u"UCSNAME", ucses, foreign, false}}, database.get());
  other = nullptr;
}

TEST_F(SysVarValueCheck, EntriesOfTheStyleDictionaries) {
  const KvDbObjectId tableStyle = storeNew(database->tableStyleDictionaryId(true), u"Standard");
  const KvDbObjectId leaderStyle = storeNew(database->mleaderStyleDictionaryId(true), u"Standard");
  const KvDbObjectId detail = storeNew(database->detailViewStyleDictionaryId(true), u"Metric50");
  const KvDbObjectId section = storeNew(database->sectionViewStyleDictionaryId(true), u"Metric50");
  const KvDbObjectId visual = storeNew(database->visualStyleDictionaryId(true), u"Shaded");
  const KvDbObjectId steel = storeNew(addNamedDictionary(u"ACAD_MATERIAL"), u"Steel");
  const KvDbObjectId mline = storeNew(addNamedDictionary(u"ACAD_MLINESTYLE"), u"STANDARD");
  const KvDbObjectId plotStyle = storeNew(addNamedDictionary(u"ACAD_PLOTSTYLENAME"), u"Normal");
  const KvDbObjectId none;
  const Rule mlines = &KvSysVarValueCheck::requireMlineStyle;
  const Rule tables = &KvSysVarValueCheck::requireTableStyle;
  const Rule leaders = &KvSysVarValueCheck::requireMLeaderStyle;
  const Rule details = &KvSysVarValueCheck::requireDetailViewStyle;
  const Rule sections = &KvSysVarValueCheck::requireSectionViewStyle;
  const Rule visuals = &KvSysVarValueCheck::requireVisualStyleOrNull;
  const Rule materials = &KvSysVarValueCheck::requireMaterialOrNull;
  const Rule plotStyles = &KvSysVarValueCheck::requirePlotStyleNameOrNull;
  const std::vector<Case> cases = {
      {u"CMLSTYLE", mlines, mline, true},
      {u"CMLSTYLE", mlines, none, false},
      {u"CMLSTYLE", mlines, tableStyle, false},
      {u"CTABLESTYLE", tables, tableStyle, true},
      {u"CTABLESTYLE", tables, none, false},
      {u"CTABLESTYLE", tables, leaderStyle, false},
      {u"CMLEADERSTYLE", leaders, leaderStyle, true},
      {u"CMLEADERSTYLE", leaders, none, false},
      {u"CVIEWDETAILSTYLE", details, detail, true},
      {u"CVIEWDETAILSTYLE", details, section, false},
      {u"CVIEWSECTIONSTYLE", sections, section, true},
      {u"CVIEWSECTIONSTYLE", sections, none, false},
      {u"DRAGVS", visuals, visual, true},
      {u"INTERFEREVPVS", visuals, none, true},
      {u"INTERFEREOBJVS", visuals, steel, false},
      {u"CMATERIAL", materials, steel, true},
      {u"CMATERIAL", materials, none, true},
      {u"CMATERIAL", materials, visual, false},
      {u"CEPSNID", plotStyles, plotStyle, true},
      {u"CEPSNID", plotStyles, none, true},
      {u"CEPSNID", plotStyles, mline, false},
  };
  runCases(cases, database.get());
  // Without a database of its own the check takes the id's.
  std::vector<Case> resident;
  for (const Case& c : cases)
    if (!c.id.isNull()) resident.push_back(c);
  runCases(resident, nullptr);
}

TEST_F(SysVarValueCheck, LookupsMakeTheirDictionariesWhichStayAfterARefusal) {
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  // The table style and multiline style checks make their dictionaries, which stay although the
  // value is refused (the "Standard" multiline style needs the style class, not loaded here).
  EXPECT_EQ(refusal(&KvSysVarValueCheck::requireTableStyle,
                    KvSysVarValueCheck(u"CTABLESTYLE", database.get(), KvDbObjectId())),
            cannot(u"CTABLESTYLE"));
  EXPECT_TRUE(namedHas(u"ACAD_TABLESTYLE"));
  EXPECT_EQ(refusal(&KvSysVarValueCheck::requireMlineStyle,
                    KvSysVarValueCheck(u"CMLSTYLE", database.get(), stray)),
            cannot(u"CMLSTYLE"));
  EXPECT_TRUE(namedHas(u"ACAD_MLINESTYLE"));
  EXPECT_EQ(database->mlineStyleDictionaryId(false),
            openDictionary(named, KvDb::openForReading)->idFor(u"ACAD_MLINESTYLE"));
  // So does the material check (its standard materials need the objects module, not loaded
  // here); the setter's refusal leaves the variable as it was.
  EXPECT_FALSE(namedHas(u"ACAD_MATERIAL"));
  EXPECT_EQ(refusal(&KvSysVarValueCheck::requireMaterialOrNull,
                    KvSysVarValueCheck(u"CMATERIAL", database.get(), stray)),
            cannot(u"CMATERIAL"));
  EXPECT_TRUE(namedHas(u"ACAD_MATERIAL"));
  EXPECT_EQ(database->materialDictionaryId(false),
            openDictionary(named, KvDb::openForReading)->idFor(u"ACAD_MATERIAL"));
  const KvDbObjectId before = database->fetchCMATERIAL();
  EXPECT_EQ(errorRaisedBy([&] { database->assignCMATERIAL(stray); }), eInvalidInput);
  EXPECT_EQ(database->fetchCMATERIAL(), before);
}

TEST_F(SysVarValueCheck, ContainersThatDoNotOpenOrAreOfAnotherKind) {
  // A table id that names a dictionary, and a dictionary id that names a table.
  ids().ucsTable = addDictionary();
  EXPECT_EQ(errorRaisedBy(
                [&] { KvSysVarValueCheck(u"UCSNAME", database.get(), ucs).requireUcsRecord(); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] {
              KvSysVarValueCheck(u"CMLSTYLE", database.get(), layer)
                  .requireDictionaryEntry(ids().layerTable);
            }),
            eNotThatKindOfClass);
  // A table the drawing lacks cannot be opened.
  ids().ucsTable = KvDbObjectId();
  EXPECT_EQ(errorRaisedBy(
                [&] { KvSysVarValueCheck(u"UCSBASE", database.get(), ucs).requireUcsRecord(); }),
            eNullObjectId);
  // The null UCS passes without opening anything.
  EXPECT_EQ(errorRaisedBy([&] {
              KvSysVarValueCheck(u"UCSBASE", database.get(), KvDbObjectId()).requireUcsRecord();
            }),
            eOk);
}

TEST_F(SysVarValueCheck, WithoutAnyDatabaseEveryCheckRefusesBeforeOpeningAnything) {
  const Rule rules[] = {
      &KvSysVarValueCheck::requireMlineStyle,
      &KvSysVarValueCheck::requireTableStyle,
      &KvSysVarValueCheck::requireDetailViewStyle,
      [](const KvSysVarValueCheck& c) { c.requireLayerRecord(false); },
      [](const KvSysVarValueCheck& c) { c.requireSymbolTableRecord(KvDbObjectId(), false); },
  };
  for (const Rule& rule : rules)
    EXPECT_EQ(refusal(rule, KvSysVarValueCheck(u"CMLSTYLE", nullptr, KvDbObjectId())),
              cannot(u"CMLSTYLE"));
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);
}

TEST_F(SysVarValueCheck, RealRangeAnnotativeDwgAndMLeaderScale) {
  const struct {
    double value;
    bool passes;
  } reals[] = {{0.01, true},
               {10.0, true},
               {0.0099, false},
               {10.0001, false},
               {std::numeric_limits<double>::quiet_NaN(), false},
               {std::numeric_limits<double>::infinity(), false}};
  for (const auto& r : reals) {
    SCOPED_TRACE(r.value);
    try {
      KvSysVarValueCheck::requireRealInRange(u"FACETRES", r.value, 0.01, 10.0);
      EXPECT_TRUE(r.passes);
    } catch (const KvError& e) {
      EXPECT_FALSE(r.passes);
      EXPECT_EQ(std::string(e.description().toAnsi()), "Requires a real between 0.01 and 10.");
    }
  }

  EXPECT_NO_THROW(KvSysVarValueCheck::requireAnnotativeDwgValue(u"ANNOTATIVEDWG", *database, 1));
  try {
    KvSysVarValueCheck::requireAnnotativeDwgValue(u"ANNOTATIVEDWG", *database, 2);
    ADD_FAILURE() << "2 passed";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.description().toAnsi()), "Requires 0 or 1 only.");
  }
  database->databaseImpl()->lockAnnotativeDwg();
  try {
    KvSysVarValueCheck::requireAnnotativeDwgValue(u"ANNOTATIVEDWG", *database, 0);
    ADD_FAILURE() << "0 passed while locked";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.description().toAnsi()), "Cannot set ANNOTATIVEDWG to that value.");
  }
  database->databaseImpl()->unlockAnnotativeDwg();

  // Without a current multileader style only the sign counts.
  EXPECT_NO_THROW(KvSysVarValueCheck::requireMLeaderScale(u"MLEADERSCALE", database.get(), 2.0));
  EXPECT_EQ(errorRaisedBy([&] {
              KvSysVarValueCheck::requireMLeaderScale(u"MLEADERSCALE", database.get(), -0.5);
            }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] {
              KvSysVarValueCheck::requireMLeaderScale(u"MLEADERSCALE", database.get(),
                                                      std::numeric_limits<double>::quiet_NaN());
            }),
            eInvalidInput);
}

}  // namespace kvsysvarvaluechecktest

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbVariableDictionaryRows.h"
#include "KvDbVariableDictionaryTestSupport.h"
#include "KvDbXrecord.h"
#include "KvGePoint2d.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvTestSupport.h"

namespace kvdbvariabledictionarytest {

namespace {

// --- header values as comparable text ---------------------------------------------------------

std::string show(int16_t v) { return std::to_string(v); }
std::string show(int8_t v) { return std::to_string(v); }
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string show(const KvString& v) { return v.toAnsi(); }
std::string show(const KvGePoint2d& v) { return show(v.x) + "," + show(v.y); }
std::string show(const KvCmColor& v) { return std::to_string(v.packedColor()); }
std::string show(KvCmTransparency v) { return std::to_string(v.serializeOut()); }
std::string show(KvDbObjectId v) { return v.isNull() ? "null" : v.handleText().toAnsi(); }

KvCmColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}
const KvCmColor kColorNone{KvCmEntityColor::kNone};
const KvCmColor kColorByLayer{KvCmEntityColor::kByLayer};
const KvCmTransparency kUnset{0x03000000u};
const KvCmTransparency kTransparencyByBlock{0x01000000u};
const KvCmTransparency kTransparencyByLayer{0u};

// --- one row of the variable dictionary as the tests see it -----------------------------------

enum Lists { kFullOnly = 1, kBoth = 3 };

struct Row {
  const char16_t* key;
  // The key the full list stores the variable under.
  const char16_t* storedKey;
  Lists lists;
  std::function<void(KvDbDatabase&)> setDefault;
  std::function<void(KvDbDatabase&)> setOther;
  std::function<std::string(const KvDbDatabase&)> value;
  // The text the other value is stored as.
  const char* otherText;
};

#define ROW(NAME, LISTS, DEFAULT, OTHER, TEXT)                                     \
  Row {                                                                            \
    u"" #NAME, u"" #NAME, LISTS, [](KvDbDatabase& d) { d.assign##NAME(DEFAULT); }, \
        [](KvDbDatabase& d) { d.assign##NAME(OTHER); },                            \
        [](const KvDbDatabase& d) { return show(d.fetch##NAME()); }, TEXT          \
  }

// The rows that need no other module, with the defaults and values of the format. The style
// rows are added by the fixture, which makes the style dictionaries.
std::vector<Row> plainRows() {
  std::vector<Row> rows = {
      ROW(ANNOALLVISIBLE, kBoth, 1, 0, "0"),
      ROW(ANNOTATIVEDWG, kBoth, 0, 1, "1"),
      ROW(MSLTSCALE, kBoth, 1, 0, "0"),
      ROW(LAYEREVAL, kBoth, 1, 0, "0"),
      ROW(LAYERNOTIFY, kBoth, 15, -5, "-5"),
      ROW(LIGHTINGUNITS, kBoth, 2, 1, "1"),
      ROW(LIGHTSINBLOCKS, kBoth, 1, 0, "0"),
      ROW(DBCSTATE, kFullOnly, 0, 1, "1"),
      ROW(INTERSECTIONCOLOR, kFullOnly, 257, 5, "5"),
      ROW(INTERSECTIONDISPLAY, kFullOnly, 0, 1, "1"),
      ROW(HALOGAP, kFullOnly, 0, 7, "7"),
      ROW(OBSCUREDCOLOR, kFullOnly, 257, 3, "3"),
      ROW(OBSCUREDLTYPE, kFullOnly, 0, 2, "2"),
      ROW(INDEXCTL, kFullOnly, 0, 2, "2"),
      ROW(PROJECTNAME, kFullOnly, KvString(), KvString(u"Tower"), "Tower"),
      ROW(SORTENTS, kFullOnly, 127, 64, "64"),
      ROW(DIMASSOC, kFullOnly, 2, 1, "1"),
      ROW(HIDETEXT, kFullOnly, 1, 0, "0"),
      ROW(DRAWORDERCTL, kBoth, 3, 1, "1"),
      ROW(HPINHERIT, kBoth, 0, 1, "1"),
      ROW(HPORIGIN, kBoth, KvGePoint2d(0, 0), KvGePoint2d(1.5, -2), "1.500000;-2.000000"),
      ROW(FIELDEVAL, kBoth, 31, 5, "5"),
      ROW(MSOLESCALE, kBoth, 1.0, 0.5, "0.500000"),
      ROW(UPDATETHUMBNAIL, kBoth, 15, 7, "7"),
      ROW(PSOLWIDTH, kFullOnly, 0.25, 0.5, "0.500000"),
      ROW(PSOLHEIGHT, kFullOnly, 4.0, 2.0, "2.000000"),
      ROW(DWFFRAME, kBoth, 2, 1, "1"),
      ROW(DXEVAL, kBoth, 12, 100, "100"),
      ROW(GEOLATLONGFORMAT, kBoth, 1, 0, "0"),
      ROW(GEOMARKERVISIBILITY, kBoth, 1, 0, "0"),
      ROW(PREVIEWTYPE, kBoth, 0, 1, "1"),
      ROW(EXPORTMODELSPACE, kBoth, 0, 2, "2"),
      ROW(EXPORTPAPERSPACE, kBoth, 0, 1, "1"),
      ROW(EXPORTPAGESETUP, kBoth, 0, 1, "1"),
      ROW(FRAME, kBoth, 3, 1, "1"),
      ROW(PDFFRAME, kBoth, 1, 2, "2"),
      ROW(XCLIPFRAME, kBoth, 2, 1, "1"),
      ROW(MESHTYPE, kBoth, 1, 0, "0"),
      ROW(SKYSTATUS, kBoth, 0, 2, "2"),
      ROW(HPLAYER, kBoth, KvString(u"."), KvString(u"Hatches"), "Hatches"),
      ROW(MIRRHATCH, kBoth, 0, 1, "1"),
      ROW(HPTRANSPARENCY, kBoth, kUnset, kTransparencyByBlock, "ByBlock"),
      ROW(HPCOLOR, kBoth, kColorNone, rgb(10, 20, 30), "RGB:10,20,30"),
      ROW(HPBACKGROUNDCOLOR, kBoth, kColorNone, kColorByLayer, "BYLAYER"),
      ROW(CETRANSPARENCY, kBoth, kTransparencyByLayer, kTransparencyByBlock, "16777216"),
      ROW(WIPEOUTFRAME, kBoth, 1, 2, "2"),
      ROW(POINTCLOUDCLIPFRAME, kBoth, 2, 0, "0"),
      ROW(MLEADERSCALE, kBoth, 1.0, 2.5, "2.500000"),
      ROW(VIEWUPDATEAUTO, kBoth, 1, 0, "0"),
      ROW(VSACURVATUREHIGH, kBoth, 1.0, 2.0, "2.000000"),
      ROW(VSACURVATURELOW, kBoth, -1.0, -2.5, "-2.500000"),
      ROW(VSACURVATURETYPE, kBoth, 0, 3, "3"),
      ROW(VSADRAFTANGLEHIGH, kBoth, 3.0, 45.0, "45.000000"),
      ROW(VSADRAFTANGLELOW, kBoth, -3.0, -45.0, "-45.000000"),
      ROW(VSAZEBRACOLOR1, kBoth, KvString(u"RGB:255,255,255"), KvString(u"RGB:1,2,3"), "RGB:1,2,3"),
      ROW(VSAZEBRACOLOR2, kBoth, KvString(u"RGB:0,0,0"), KvString(u"7"), "7"),
      ROW(VSAZEBRADIRECTION, kBoth, 90, 30, "30"),
      ROW(VSAZEBRASIZE, kBoth, 45, 20, "20"),
      ROW(VSAZEBRATYPE, kBoth, 1, 0, "0"),
      ROW(GEOMARKPOSITIONSIZE, kBoth, 1.0, 3.0, "3.000000"),
      ROW(POINTCLOUDPOINTSIZE, kBoth, 2, 5, "5"),
      ROW(DIMLAYER, kBoth, KvString(u"."), KvString(u"Dims"), "Dims"),
      ROW(SECTIONOFFSETINC, kBoth, 6.0, 2.0, "2.000000"),
      ROW(SECTIONTHICKNESSINC, kBoth, 1.0, 0.5, "0.500000"),
      ROW(XREFOVERRIDE, kBoth, 0, 1, "1"),
      ROW(CENTERCROSSGAP, kBoth, KvString(u"0.05x"), KvString(u"0.1x"), "0.1x"),
      ROW(CENTERCROSSSIZE, kBoth, KvString(u"0.1x"), KvString(u"0.2x"), "0.2x"),
      ROW(CENTEREXE, kBoth, 0.12, 0.5, "0.500000"),
      ROW(CENTERLAYER, kBoth, KvString(u"."), KvString(u"Centers"), "Centers"),
      ROW(CENTERLTSCALE, kBoth, 1.0, 2.0, "2.000000"),
      ROW(CENTERLTYPE, kBoth, KvString(u"CENTER2"), KvString(u"CENTER"), "CENTER"),
      ROW(CENTERLTYPEFILE, kBoth, KvString(u"acad.lin"), KvString(u"acadiso.lin"), "acadiso.lin"),
      ROW(CENTERMARKEXE, kBoth, 1, 0, "0"),
  };
  for (Row& row : rows) {
    if (std::u16string_view(row.key) == u"OBSCUREDCOLOR") row.storedKey = u"OBSCOLOR";
    if (std::u16string_view(row.key) == u"OBSCUREDLTYPE") row.storedKey = u"OBSLTYPE";
  }
  return rows;
}
#undef ROW

class VariableDictionary : public KvVariableDictionaryTest {
 protected:
  void SetUp() override {
    KvVariableDictionaryTest::SetUp();
    rows = plainRows();
    // The style rows: each style dictionary holds "Standard" (or the view styles' imperial
    // default) and one more style, which the other value names.
    addStyleRow(u"CTABLESTYLE", &KvDbDatabase::tableStyleDictionaryId, u"Standard",
                &KvDbHeader::Variables::CTABLESTYLE, &KvDbDatabase::assignCTABLESTYLE);
    addStyleRow(u"CVIEWDETAILSTYLE", &KvDbDatabase::detailViewStyleDictionaryId, u"Imperial24",
                &KvDbHeader::Variables::CVIEWDETAILSTYLE, &KvDbDatabase::assignCVIEWDETAILSTYLE);
    addStyleRow(u"CVIEWSECTIONSTYLE", &KvDbDatabase::sectionViewStyleDictionaryId, u"Imperial24",
                &KvDbHeader::Variables::CVIEWSECTIONSTYLE, &KvDbDatabase::assignCVIEWSECTIONSTYLE);
  }

  using DictionaryOf = KvDbObjectId (KvDbDatabase::*)(bool);
  using Field = KvDbObjectId KvDbHeader::Variables::*;
  using Assign = void (KvDbDatabase::*)(KvDbObjectId);
  void addStyleRow(const char16_t* key, DictionaryOf dictionaryOf, const char16_t* standard,
                   Field field, Assign assign) {
    const KvSmartPtr<KvDbDictionary> styles = KvDbDictionary::cast(
        (database.get()->*dictionaryOf)(true).openOrThrow(KvDb::openForWriting).get());
    storeThing(styles, standard);
    const KvDbObjectId fancy = storeThing(styles, u"Fancy");
    // The null id is the default, which no setter accepts: it is stored raw.
    rows.push_back(
        Row{key, key, kBoth,
            [field](KvDbDatabase& d) { d.databaseImpl()->header_.vars.*field = KvDbObjectId(); },
            [assign, fancy](KvDbDatabase& d) { (d.*assign)(fancy); },
            [field](const KvDbDatabase& d) { return show(d.databaseImpl()->header_.vars.*field); },
            "Fancy"});
  }

  std::vector<Row> rowsOf(Lists lists) const {
    std::vector<Row> found;
    for (const Row& row : rows)
      if (lists == kFullOnly || (row.lists & 2)) found.push_back(row);
    return found;
  }

  std::vector<Row> rows;
};

// --- the writers --------------------------------------------------------------------------------

TEST_F(VariableDictionary, DefaultsWriteNothingButDimassocAndHidetext) {
  for (const Row& row : rows)
    row.setDefault(*database);

  kvdbWriteVariableDictionaryForSave(database.get());
  EXPECT_FALSE(variables()) << "the later list needs no dictionary for defaults";

  kvdbWriteVariableDictionary(database.get());
  EXPECT_EQ(keys(), (std::vector<std::string>{"DIMASSOC", "HIDETEXT"}));
  EXPECT_EQ(entry(u"DIMASSOC"), "2");
  EXPECT_EQ(entry(u"HIDETEXT"), "1");
}

TEST_F(VariableDictionary, EachListWritesItsRowsAsTextAndReadsThemBack) {
  struct Pass {
    const char* name;
    Lists lists;
    void (*write)(KvDbDatabase*);
    void (*read)(KvDbDatabase*);
  };
  const Pass passes[] = {
      {"full", kFullOnly, kvdbWriteVariableDictionary,
       [](KvDbDatabase* d) { kvdbReadVariableDictionary(d); }},
      {"later", kBoth, kvdbWriteVariableDictionaryForSave, kvdbReadR2004VariableDictionary},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    if (const KvSmartPtr<KvDbDictionary> old = variables()) {
      named(KvDb::openForWriting)->removeKey(KvString(kvdbVariableDictionaryKey));
    }
    for (const Row& row : rows)
      row.setDefault(*database);
    const std::vector<Row> written = rowsOf(pass.lists);
    for (const Row& row : written)
      row.setOther(*database);
    std::vector<std::string> expected;
    for (const Row& row : written)
      expected.push_back(row.value(*database));

    pass.write(database.get());

    std::set<std::string> writtenKeys;
    for (const Row& row : written) {
      SCOPED_TRACE(KvString(row.key).toAnsi());
      EXPECT_EQ(entry(row.storedKey), std::string(row.otherText));
      writtenKeys.insert(KvString(row.storedKey).toAnsi());
    }
    for (const std::string& key : keys())
      EXPECT_TRUE(writtenKeys.count(key)) << key;

    for (const Row& row : rows)
      row.setDefault(*database);
    pass.read(database.get());
    for (size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE(KvString(written[i].key).toAnsi());
      EXPECT_EQ(written[i].value(*database), expected[i]);
    }
    EXPECT_TRUE(host.warnings.empty());
  }
}

TEST_F(VariableDictionary, LaterListLeavesTheOlderVariablesAndNamesAlone) {
  setEntry(u"OBSCOLOR", u"3");
  for (const Row& row : rows)
    row.setOther(*database);
  kvdbWriteVariableDictionaryForSave(database.get());
  for (const char16_t* key :
       {u"DBCSTATE", u"INTERSECTIONCOLOR", u"HALOGAP", u"PROJECTNAME", u"SORTENTS", u"DIMASSOC",
        u"HIDETEXT", u"PSOLWIDTH", u"PSOLHEIGHT", u"OBSCUREDCOLOR"})
    EXPECT_FALSE(entry(key)) << KvString(key).toAnsi();
  EXPECT_EQ(entry(u"OBSCOLOR"), "3");
}

TEST_F(VariableDictionary, RowWriterComparesWithTheStoredValue) {
  struct Case {
    const char* what;
    std::optional<const char16_t*> storedBefore;
    int16_t layerEval;
    std::optional<std::string> storedAfter;
  };
  const Case cases[] = {
      {"default, no entry", std::nullopt, 1, std::nullopt},
      {"other value, no entry", std::nullopt, 0, "0"},
      {"entry 0, value 1", u"0", 1, "1"},
      {"entry equal to value", u"0", 0, "0"},
      {"empty entry reads as the default", u"", 1, ""},
      {"empty entry, other value", u"", 2, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (variables()) named(KvDb::openForWriting)->removeKey(KvString(kvdbVariableDictionaryKey));
    if (c.storedBefore) setEntry(u"LAYEREVAL", *c.storedBefore);
    database->assignLAYEREVAL(c.layerEval);
    KvSmartPtr<KvDbDictionary> cache = variables();
    kvdbPutDictionaryVarInt(database.get(), cache, KvString(u"LAYEREVAL"), c.layerEval, 1);
    EXPECT_EQ(entry(u"LAYEREVAL"), c.storedAfter);
  }
}

TEST_F(VariableDictionary, FullWriterKeepsShortKeysOfTheObscuredVariables) {
  setEntry(u"OBSCOLOR", u"1");
  setEntry(u"OBSLTYPE", u"1");
  database->assignOBSCUREDCOLOR(4);
  database->assignOBSCUREDLTYPE(0);
  kvdbWriteVariableDictionary(database.get());
  EXPECT_EQ(entry(u"OBSCOLOR"), "4");
  EXPECT_EQ(entry(u"OBSLTYPE"), "0");
  EXPECT_FALSE(entry(u"OBSCUREDCOLOR"));
  EXPECT_FALSE(entry(u"OBSCUREDLTYPE"));
}

TEST_F(VariableDictionary, FullWriterDropsEmptyStyleDictionaries) {
  for (const Row& row : rows)
    row.setDefault(*database);
  // Empty style dictionaries of a drawing that has none of these styles.
  for (const char16_t* key : {u"ACAD_TABLESTYLE", u"ACAD_DETAILVIEWSTYLE"}) {
    named(KvDb::openForWriting)->removeKey(KvString(key));
    dictionaryAt(KvString(key), true);
  }
  setEntry(u"CTABLESTYLE", u"Gone");
  setEntry(u"CVIEWDETAILSTYLE", u"Gone");
  kvdbWriteVariableDictionary(database.get());
  EXPECT_FALSE(named()->hasKey(KvString(u"ACAD_TABLESTYLE")));
  EXPECT_FALSE(named()->hasKey(KvString(u"ACAD_DETAILVIEWSTYLE")));
  EXPECT_TRUE(named()->hasKey(KvString(u"ACAD_SECTIONVIEWSTYLE"))) << "it holds styles";
  EXPECT_FALSE(entry(u"CTABLESTYLE"));
  EXPECT_FALSE(entry(u"CVIEWDETAILSTYLE"));
}

TEST_F(VariableDictionary, FullWriterRecordsColourAndMaterialDictionariesByHandle) {
  struct Case {
    const char* what;
    bool colors;
    bool materials;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"neither", false, false, {}},
      {"colours", true, false, {"COLORDICT"}},
      {"both", true, true, {"COLORDICT", "MATERIALDICT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* key : {u"ACAD_COLOR", u"ACAD_MATERIAL", u"ACDBHEADERROUNDTRIPXREC"})
      named(KvDb::openForWriting)->removeKey(KvString(key));
    if (c.colors) database->colorDictionaryId(true);
    if (c.materials) database->materialDictionaryId(true);

    kvdbWriteVariableDictionary(database.get());

    const KvSmartPtr<KvDbDictionary> roundTrip =
        dictionaryAt(KvString(u"ACDBHEADERROUNDTRIPXREC"), false);
    ASSERT_EQ(bool(roundTrip), !c.records.empty());
    if (!roundTrip) continue;
    std::vector<std::string> found;
    for (auto it = roundTrip->createIterator(); !it->atEnd(); it->advance())
      found.push_back(it->key().toAnsi());
    EXPECT_EQ(found, c.records);
    const KvSmartPtr<KvDbXrecord> record =
        KvDbXrecord::cast(roundTrip->openFor(KvString(u"COLORDICT")).get());
    const KvResBufPtr data = record->dataChain(database.get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->groupCode(), 340);
    EXPECT_EQ(data->objectIdValue(database.get()), database->colorDictionaryId(false));
    EXPECT_FALSE(data->nextInChain());
  }
}

TEST_F(VariableDictionary, RealTooLargeForTheTextFormEndsTheWriter) {
  database->assignMSOLESCALE(1e100);
  EXPECT_EQ(errorRaisedBy([&] { kvdbWriteVariableDictionaryForSave(database.get()); }),
            eInvalidInput);
  // Undo recording is on again after the failure.
  EXPECT_FALSE(database->isUndoRecordingOff());
}

// --- the readers ----------------------------------------------------------------------------

TEST_F(VariableDictionary, ReadersTakeTextFormsThroughTheSetters) {
  struct Case {
    const char16_t* key;
    const char16_t* text;
    std::function<std::string(const KvDbDatabase&)> value;
    std::string expected;
  };
  const Case cases[] = {
      {u"MSLTSCALE", u"5", [](auto& d) { return show(d.fetchMSLTSCALE()); }, "true"},
      {u"HIDETEXT", u"0", [](auto& d) { return show(d.fetchHIDETEXT()); }, "false"},
      {u"LAYEREVAL", u"65538", [](auto& d) { return show(d.fetchLAYEREVAL()); }, "2"},
      {u"SORTENTS", u"65541", [](auto& d) { return show(d.fetchSORTENTS()); }, "5"},
      {u"DWFFRAME", u"258", [](auto& d) { return show(d.fetchDWFFRAME()); }, "2"},
      {u"HPORIGIN", u"1.5,2.5", [](auto& d) { return show(d.fetchHPORIGIN()); }, "1.5,2.5"},
      {u"HPCOLOR", u"BYBLOCK", [](auto& d) { return show(d.fetchHPCOLOR()); },
       show(KvCmColor(KvCmEntityColor::kByBlock))},
      {u"HPBACKGROUNDCOLOR", u"red", [](auto& d) { return show(d.fetchHPBACKGROUNDCOLOR()); },
       show([] {
         KvCmColor c;
         c.setIndexColor(1);
         return c;
       }())},
      {u"HPTRANSPARENCY", u" bylayer ", [](auto& d) { return show(d.fetchHPTRANSPARENCY()); },
       show(kTransparencyByLayer)},
      {u"HPTRANSPARENCY", u"90", [](auto& d) { return show(d.fetchHPTRANSPARENCY()); },
       show(KvCmTransparency(0x02000000u | 25))},
      {u"HPTRANSPARENCY", u".", [](auto& d) { return show(d.fetchHPTRANSPARENCY()); },
       show(kUnset)},
      {u"CETRANSPARENCY", u"16777216", [](auto& d) { return show(d.fetchCETRANSPARENCY()); },
       show(kTransparencyByBlock)},
      {u"CETRANSPARENCY", u"", [](auto& d) { return show(d.fetchCETRANSPARENCY()); },
       show(kTransparencyByLayer)},
      {u"PROJECTNAME", u"", [](auto& d) { return show(d.fetchPROJECTNAME()); }, ""},
      {u"CTABLESTYLE", u"", [](auto& d) { return show(d.fetchCTABLESTYLE()); }, "standard"},
      {u"CVIEWDETAILSTYLE", u"", [](auto& d) { return show(d.fetchCVIEWDETAILSTYLE()); },
       "standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.key).toAnsi()) + " = '" + KvString(c.text).toAnsi() + "'");
    for (const Row& row : rows)
      row.setOther(*database);
    database->assignPROJECTNAME(KvString(u"Set before"));
    setEntry(c.key, c.text);
    std::string expected = c.expected;
    if (expected == "standard") {
      const KvDbObjectId id = std::u16string_view(c.key) == u"CTABLESTYLE"
                                  ? database->tableStyleDictionaryId(false)
                                  : database->detailViewStyleDictionaryId(false);
      const KvSmartPtr<KvDbDictionary> styles = KvDbDictionary::cast(id.openOrThrow().get());
      expected = show(styles->idFor(
          KvString(std::u16string_view(c.key) == u"CTABLESTYLE" ? u"Standard" : u"Imperial24")));
    }
    kvdbReadVariableDictionary(database.get());
    EXPECT_EQ(c.value(*database), expected);
    EXPECT_TRUE(host.warnings.empty());
    variables(false)->removeKey(KvString(c.key));
  }
}

TEST_F(VariableDictionary, MultileaderStyleRowWaitsForItsClass) {
  setEntry(u"CMLEADERSTYLE", u"No such style");
  kvdbReadR2004VariableDictionary(database.get());
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(entry(u"CMLEADERSTYLE"), "No such style");
  EXPECT_TRUE(database->fetchCMLEADERSTYLE().isNull());
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(VariableDictionary, EmptyNumbersSetNothingAndReportNothing) {
  for (const Row& row : rows)
    row.setOther(*database);
  for (const char16_t* key : {u"LAYEREVAL", u"HPINHERIT", u"MSOLESCALE"})
    setEntry(key, u"");
  setEntry(u"HPORIGIN", u"1.5");  // a point needs two numbers
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(database->fetchLAYEREVAL(), 0);
  EXPECT_TRUE(database->fetchHPINHERIT());
  EXPECT_EQ(database->fetchMSOLESCALE(), 0.5);
  EXPECT_EQ(show(database->fetchHPORIGIN()), "1.5,-2");
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(entry(u"LAYEREVAL"), "");
}

// Every way a row can end, in one dictionary: absent, of another class, empty, taken, refused
// by its conversion or its setter. A refused row is reported and (unless an audit that does not
// fix is watching) its entry erased; the rows after it are still read.
TEST_F(VariableDictionary, RowsAreTakenSkippedOrReportedAndTheReadGoesOn) {
  enum Outcome { kUnchanged, kTaken, kRefused };
  struct Case {
    const char16_t* key;
    // Null: no entry; kOtherClass: an object that is no dictionary variable.
    const char16_t* text;
    Outcome outcome;
    // The value afterwards, when taken (every row starts from the table's other value).
    std::string taken;
    std::function<std::string(const KvDbDatabase&)> value;
  };
  static constexpr const char16_t* kOtherClass = u"\x1";
  const Case cases[] = {
      {u"LAYEREVAL", nullptr, kUnchanged, "", [](auto& d) { return show(d.fetchLAYEREVAL()); }},
      {u"LAYERNOTIFY", kOtherClass, kUnchanged, "",
       [](auto& d) { return show(d.fetchLAYERNOTIFY()); }},
      {u"LIGHTINGUNITS", u"", kUnchanged, "", [](auto& d) { return show(d.fetchLIGHTINGUNITS()); }},
      {u"HPORIGIN", u"1.5", kUnchanged, "", [](auto& d) { return show(d.fetchHPORIGIN()); }},
      // Keys match whatever their letter case.
      {u"msltscale", u"1", kTaken, "true", [](auto& d) { return show(d.fetchMSLTSCALE()); }},
      {u"XREFOVERRIDE", u"abc", kTaken, "0", [](auto& d) { return show(d.fetchXREFOVERRIDE()); }},
      {u"DWFFRAME", u"258", kTaken, "2", [](auto& d) { return show(d.fetchDWFFRAME()); }},
      {u"CTABLESTYLE", u"No such style", kRefused, "",
       [](auto& d) { return show(d.fetchCTABLESTYLE()); }},
      {u"DIMASSOC", u"3", kRefused, "", [](auto& d) { return show(d.fetchDIMASSOC()); }},
      {u"HIDETEXT", u"5", kTaken, "true", [](auto& d) { return show(d.fetchHIDETEXT()); }},
      {u"SORTENTS", u"65535", kRefused, "", [](auto& d) { return show(d.fetchSORTENTS()); }},
      {u"PROJECTNAME", u"", kTaken, "", [](auto& d) { return show(d.fetchPROJECTNAME()); }},
      {u"FIELDEVAL", u"32", kRefused, "", [](auto& d) { return show(d.fetchFIELDEVAL()); }},
      {u"MSOLESCALE", u"-1", kRefused, "", [](auto& d) { return show(d.fetchMSOLESCALE()); }},
      {u"MIRRHATCH", u"2", kRefused, "", [](auto& d) { return show(d.fetchMIRRHATCH()); }},
      {u"HPTRANSPARENCY", u"91", kRefused, "",
       [](auto& d) { return show(d.fetchHPTRANSPARENCY()); }},
      {u"HPCOLOR", u"not a colour", kRefused, "", [](auto& d) { return show(d.fetchHPCOLOR()); }},
      {u"CETRANSPARENCY", u"50331648", kRefused, "",
       [](auto& d) { return show(d.fetchCETRANSPARENCY()); }},
      {u"VSADRAFTANGLEHIGH", u"90.0000000001", kTaken, "90.000000000100002",
       [](auto& d) { return show(d.fetchVSADRAFTANGLEHIGH()); }},
      {u"VSADRAFTANGLELOW", u"90.0000000002", kRefused, "",
       [](auto& d) { return show(d.fetchVSADRAFTANGLELOW()); }},
      {u"POINTCLOUDPOINTSIZE", u"x", kRefused, "",
       [](auto& d) { return show(d.fetchPOINTCLOUDPOINTSIZE()); }},
      {u"CENTERLAYER", u"", kTaken, "", [](auto& d) { return show(d.fetchCENTERLAYER()); }},
      {u"CENTERLTSCALE", u"0", kRefused, "", [](auto& d) { return show(d.fetchCENTERLTSCALE()); }},
      {u"CENTERMARKEXE", u"5", kTaken, "true",
       [](auto& d) { return show(d.fetchCENTERMARKEXE()); }},
  };
  // The rows that only files of 2000 and older keep.
  const std::set<std::u16string_view> fullOnly = {u"DIMASSOC", u"HIDETEXT", u"SORTENTS",
                                                  u"PROJECTNAME"};
  struct Reader {
    const char* name;
    bool full;
    void (*read)(KvDbDatabase*);
  };
  const Reader readers[] = {{"2000 and older", true, kvdbReadVariableDictionary},
                            {"2004 and later", false, kvdbReadR2004VariableDictionary}};
  struct Audit {
    const char* what;
    bool audit;
    bool fixing;
  };
  const Audit audits[] = {{"no audit: host warning, entry erased", false, false},
                          {"audit that fixes", true, true},
                          {"audit that does not fix", true, false}};

  for (const Reader& reader : readers) {
    for (const Audit& a : audits) {
      SCOPED_TRACE(std::string(reader.name) + ", " + a.what);
      named(KvDb::openForWriting)->removeKey(KvString(kvdbVariableDictionaryKey));
      host.warnings.clear();
      KvRecordingAudit audit;
      audit.setFixErrors(a.fixing);
      controller->setAuditInfo(a.audit ? &audit : nullptr);
      for (const Row& row : rows)
        row.setOther(*database);
      std::vector<std::string> before;
      std::vector<KvDbObjectId> things;
      for (const Case& c : cases) {
        before.push_back(c.value(*database));
        if (c.text == kOtherClass)
          things.push_back(storeThing(variables(true), c.key));
        else if (c.text)
          setEntry(c.key, c.text);
      }

      reader.read(database.get());

      std::vector<std::string> refusedInRowOrder;
      for (const KvDbVariableRow& row : kvdbVariableRows())
        for (const Case& c : cases)
          if (c.outcome == kRefused && KvString(row.key) == KvString(c.key) &&
              (reader.full || !fullOnly.count(c.key)))
            refusedInRowOrder.push_back(KvString(c.key).toAnsi());

      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(KvString(c.key).toAnsi());
        const bool read = reader.full || !fullOnly.count(c.key);
        const std::string expected = read && c.outcome == kTaken ? c.taken : before[i];
        EXPECT_EQ(c.value(*database), expected);
        const bool erased = read && c.outcome == kRefused && (!a.audit || a.fixing);
        if (c.text && c.text != kOtherClass) {
          EXPECT_EQ(entry(c.key).has_value(), !erased);
        }
      }
      for (const KvDbObjectId thing : things)
        EXPECT_FALSE(thing.objectErased());

      if (a.audit) {
        EXPECT_TRUE(host.warnings.empty());
        std::vector<std::string> expectedLines;
        for (const std::string& key : refusedInRowOrder)
          expectedLines.push_back("Database header | System Variable \"" + key +
                                  "\" | Invalid | Ignored");
        EXPECT_EQ(audit.lines, expectedLines);
        EXPECT_EQ(audit.numErrors(), int(refusedInRowOrder.size()));
        EXPECT_EQ(audit.numFixes(), a.fixing ? int(refusedInRowOrder.size()) : 0);
      } else {
        ASSERT_EQ(host.warnings.size(), refusedInRowOrder.size());
        for (size_t i = 0; i < refusedInRowOrder.size(); ++i)
          EXPECT_NE(host.warnings[i].find("Cannot set " + refusedInRowOrder[i] + " to that value."),
                    std::string::npos)
              << host.warnings[i];
      }
      controller->setAuditInfo(nullptr);
    }
  }
}

TEST_F(VariableDictionary, Pre2004ReaderRestoresNamesAndTakesOutReadEntries) {
  setEntry(u"OBSCOLOR", u"3");
  setEntry(u"INDEXCTL", u"6");
  setEntry(u"PSOLWIDTH", u"0.75");
  setEntry(u"PSOLHEIGHT", u"0");
  setEntry(u"CANNOSCALE", u"1:1");
  // The entries taken out go from the drawing too: none stays live without its key.
  std::vector<KvDbObjectId> takenOut;
  for (const char16_t* key : {u"PSOLWIDTH", u"PSOLHEIGHT", u"CANNOSCALE"})
    takenOut.push_back(variables()->idFor(KvString(key)));
  kvdbReadVariableDictionary(database.get());
  for (const KvDbObjectId id : takenOut) {
    ASSERT_FALSE(id.isNull());
    EXPECT_TRUE(id.objectErased()) << std::hex << id.handle().value();
  }
  EXPECT_EQ(database->fetchOBSCUREDCOLOR(), 3);
  EXPECT_EQ(database->fetchINDEXCTL(), 2);
  EXPECT_EQ(database->fetchPSOLWIDTH(), 0.75);
  EXPECT_EQ(database->fetchPSOLHEIGHT(), 0.0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"INDEXCTL", "OBSCOLOR"}));
  EXPECT_EQ(entry(u"INDEXCTL"), "2");
}

TEST_F(VariableDictionary, IndexctlKeepsItsTwoLowBits) {
  const std::pair<const char16_t*, std::optional<std::string>> cases[] = {
      {u"6", "2"}, {u"-1", "3"}, {u"letters", "0"}, {u"", ""}};
  for (const auto& [text, stored] : cases) {
    setEntry(u"INDEXCTL", text);
    kvdbReadVariableDictionary(database.get());
    EXPECT_EQ(entry(u"INDEXCTL"), stored) << KvString(text).toAnsi();
  }
}

TEST_F(VariableDictionary, LaterReaderLeavesEntriesAndTakesTextSizeFromTheStyle) {
  setEntry(u"PSOLWIDTH", u"0.75");
  setEntry(u"LAYEREVAL", u"0");
  KvSmartPtr<KvDbTextStyleTableRecord> style(new KvDbTextStyleTableRecord(), kvAdopt);
  const KvDbObjectId styleId = database->addObject(style.get());
  style = nullptr;
  // A new record takes the drawing's TEXTSIZE when it closes; the height is set afterwards.
  KvDbTextStyleTableRecord::cast(styleId.openOrThrow(KvDb::openForWriting).get())
      ->putPriorSize(3.5);
  database->databaseImpl()->header_.vars.TEXTSTYLE = styleId;
  kvdbReadR2004VariableDictionary(database.get());
  EXPECT_EQ(database->fetchLAYEREVAL(), 0);
  EXPECT_EQ(database->fetchTEXTSIZE(), 3.5);
  EXPECT_EQ(entry(u"PSOLWIDTH"), "0.75");
  EXPECT_EQ(entry(u"LAYEREVAL"), "0");
}

TEST_F(VariableDictionary, LaterReaderNeedsTheNamedObjectsDictionaryUnlessRecovering) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary = KvDbObjectId();
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2004VariableDictionary(database.get()); }),
            eDwgNeedsRecovery);
  KvRecordingAudit audit;
  controller->setAuditInfo(&audit);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2004VariableDictionary(database.get()); }), eOk);
}

TEST_F(VariableDictionary, VariableDictionaryOfAnotherClass) {
  storeThing(named(KvDb::openForWriting), kvdbVariableDictionaryKey);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2004VariableDictionary(database.get()); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadVariableDictionary(database.get()); }),
            eNotThatKindOfClass);
  KvRecordingAudit audit;
  controller->setAuditInfo(&audit);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2004VariableDictionary(database.get()); }), eOk);
}

// The colour and material dictionaries come back, empty, under the handle the round-trip
// dictionary recorded; a handle that cannot be used gets a fresh one and a word.
TEST_F(VariableDictionary, RoundTripDictionaryRestoresColourAndMaterialDictionaries) {
  enum Handle { kFree, kText, kZero, kInUse, kNoData };
  struct Case {
    const char* what;
    const char16_t* record;
    const char16_t* restoredKey;
    Handle handle;
    bool alreadyThere;
    // The validation text of the report; none when the handle is used as recorded.
    const char* report;
  };
  const Case cases[] = {
      {"colours under their handle", u"COLORDICT", u"ACAD_COLOR", kFree, false, nullptr},
      {"handle written as text", u"COLORDICT", u"ACAD_COLOR", kText, false, nullptr},
      {"materials under their handle", u"MATERIALDICT", u"ACAD_MATERIAL", kFree, false, nullptr},
      {"zero handle", u"COLORDICT", u"ACAD_COLOR", kZero, false, "Null handle"},
      {"clashing handle", u"COLORDICT", u"ACAD_COLOR", kInUse, false, "Handle in use"},
      {"clashing material handle", u"MATERIALDICT", u"ACAD_MATERIAL", kInUse, false,
       "Handle in use"},
      {"no data: skipped", u"COLORDICT", u"ACAD_COLOR", kNoData, false, nullptr},
      {"already there: untouched", u"COLORDICT", u"ACAD_COLOR", kFree, true, nullptr},
  };
  for (const bool audited : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (audited ? ", audited" : ""));
      for (const char16_t* key : {u"ACAD_COLOR", u"ACAD_MATERIAL"})
        named(KvDb::openForWriting)->removeKey(KvString(key));
      host.warnings.clear();
      KvRecordingAudit audit;
      audit.setFixErrors(true);
      controller->setAuditInfo(audited ? &audit : nullptr);
      KvDbObjectId existing;
      if (c.alreadyThere) existing = dictionaryAt(KvString(c.restoredKey), true)->id();

      const KvSmartPtr<KvDbDictionary> roundTrip =
          dictionaryAt(KvString(u"ACDBHEADERROUNDTRIPXREC"), true);
      const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
      const KvDbObjectId recordId = roundTrip->store(KvString(c.record), record.get());
      // A handle no object has yet: one past the highest handed out so far.
      const KvDbObjectId probe =
          database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
      const KvDbHandle free(probe.handle().value() + 0x10000);
      KvResBufPtr item;
      switch (c.handle) {
        case kFree:
          item = KvResBuf::create(340);
          item->storeHandle(free);
          break;
        case kText:
          item = KvResBuf::createWithString(1, free.toHexText());
          break;
        case kZero:
          item = KvResBuf::create(340);
          item->storeHandle(KvDbHandle());
          break;
        case kInUse:
          item = KvResBuf::create(340);
          item->storeHandle(namedId.handle());
          break;
        case kNoData:
          break;
      }
      if (item) record->storeResBufChain(item.get(), database.get());
      const KvDbObjectId roundTripId = roundTrip->id();

      kvdbReadVariableDictionary(database.get());

      EXPECT_TRUE(roundTripId.objectErased());
      // The record goes with the round-trip dictionary whether it was used or not.
      EXPECT_TRUE(recordId.objectErased());
      const KvSmartPtr<KvDbDictionary> restored = dictionaryAt(KvString(c.restoredKey), false);
      if (c.alreadyThere) {
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->id(), existing);
      } else if (c.handle == kNoData) {
        EXPECT_FALSE(restored);
      } else {
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->ownerObjectId(), namedId);
        EXPECT_EQ(restored->entryCount(), 0);
        if (!c.report) {
          EXPECT_EQ(restored->id().handle(), free);
        }
        EXPECT_NE(restored->id(), namedId);
      }
      const std::string dictionaryText =
          std::string(KvString(c.restoredKey).toAnsi()) + " Dictionary";
      if (!c.report) {
        EXPECT_TRUE(host.warnings.empty());
        EXPECT_TRUE(audit.lines.empty());
      } else if (audited) {
        EXPECT_EQ(audit.lines, std::vector<std::string>{"Database header | " + dictionaryText +
                                                        " | " + c.report + " | Repaired"});
        EXPECT_EQ(audit.numErrors(), 1);
        EXPECT_EQ(audit.numFixes(), 1);
      } else {
        EXPECT_EQ(host.warnings,
                  std::vector<std::string>{std::string(c.report) + "\n" + dictionaryText});
      }
      controller->setAuditInfo(nullptr);
    }
  }
}

TEST_F(VariableDictionary, IndexctlOfAnotherClassCountsAsAbsent) {
  database->assignINDEXCTL(1);
  const KvDbObjectId thing = storeThing(variables(true), u"INDEXCTL");
  setEntry(u"LAYEREVAL", u"2");
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadVariableDictionary(database.get()); }), eOk);
  EXPECT_EQ(database->fetchINDEXCTL(), 1);
  EXPECT_EQ(database->fetchLAYEREVAL(), 2);
  EXPECT_FALSE(thing.objectErased());
  EXPECT_TRUE(host.warnings.empty());
}

// --- entries and their removal ---------------------------------------------------------------

TEST_F(VariableDictionary, OpenVariableEntryCreatesOnlyWhenWriting) {
  KvSmartPtr<KvDbDictionary> cache;
  EXPECT_FALSE(
      kvdbOpenVariableEntry(database.get(), cache, KvString(u"LAYEREVAL"), KvDb::openForReading));
  EXPECT_FALSE(cache);
  EXPECT_FALSE(variables());

  const KvSmartPtr<KvDbDictionaryVar> first =
      kvdbOpenVariableEntry(database.get(), cache, KvString(u"LAYEREVAL"), KvDb::openForWriting);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->valueText().isEmpty());
  EXPECT_EQ(keys(), std::vector<std::string>{"LAYEREVAL"});
  const KvSmartPtr<KvDbDictionaryVar> second =
      kvdbOpenVariableEntry(database.get(), cache, KvString(u"LAYEREVAL"), KvDb::openForWriting);
  EXPECT_EQ(first->id(), second->id());

  // An entry of another class reads as absent: one damaged object does not fail the drawing.
  storeThing(cache, u"ODD");
  EXPECT_EQ(errorRaisedBy([&] {
              EXPECT_FALSE(kvdbOpenVariableEntry(database.get(), cache, KvString(u"ODD"),
                                                 KvDb::openForReading));
            }),
            eOk);
}

TEST_F(VariableDictionary, RemovesTheLaterListWithMultileaderStylesOnlyWhenRegistered) {
  kvdbRemoveVariableDictionaryEntries(database.get());  // no dictionary: nothing happens
  EXPECT_FALSE(variables());

  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    KvRxClass* mleaderStyle = nullptr;
    if (registered) {
      KvRxClassDescription d;
      d.name = KvString(u"AcDbMLeaderStyle");
      d.parent = KvDbObject::staticClass();
      mleaderStyle = kvrxRegisterClass(d);
    }
    for (const char16_t* key : {u"CTABLESTYLE", u"CMLEADERSTYLE", u"CANNOSCALE", u"LAYEREVAL",
                                u"CENTERMARKEXE", u"DBCSTATE", u"OBSCOLOR", u"PSOLWIDTH"})
      setEntry(key, u"1");
    storeThing(variables(), u"HPLAYER");  // another class goes like any entry

    kvdbRemoveVariableDictionaryEntries(database.get());

    std::vector<std::string> left = {"DBCSTATE", "OBSCOLOR", "PSOLWIDTH"};
    if (!registered) left.insert(left.begin(), "CMLEADERSTYLE");
    EXPECT_EQ(keys(), left);
    kvrxUnregisterClass(mleaderStyle);
  }
}

// --- widths, texts and forms of single rows ----------------------------------------------------

// The plot line width must be above zero, while a zero height is a setting of its own.
TEST_F(VariableDictionary, ZeroPlotLineWidthIsRefusedWhileZeroHeightIsTaken) {
  for (const Row& row : rows)
    row.setOther(*database);
  setEntry(u"PSOLWIDTH", u"0");
  setEntry(u"PSOLHEIGHT", u"0");
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(database->fetchPSOLWIDTH(), 0.5);
  EXPECT_EQ(database->fetchPSOLHEIGHT(), 0.0);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Cannot set PSOLWIDTH to that value."), std::string::npos)
      << host.warnings[0];
}

class WillChangeLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    names.push_back(name.toAnsi());
  }
  std::vector<std::string> names;
};

// Nothing to take, or a value the header already holds, tells no reactor of a change.
TEST_F(VariableDictionary, AbsentOrEqualValuesAnnounceNoChange) {
  for (const Row& row : rows)
    row.setOther(*database);
  WillChangeLog log;
  database->addReactor(&log);
  setEntry(u"ODDKEY", u"1");
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(log.names, std::vector<std::string>{});
  setEntry(u"LAYEREVAL", u"0");
  setEntry(u"HPORIGIN", u"1.5;-2");
  setEntry(u"DRAWORDERCTL", u"1");
  setEntry(u"HALOGAP", u"8");
  kvdbReadVariableDictionary(database.get());
  database->removeReactor(&log);
  EXPECT_EQ(log.names, std::vector<std::string>{"HALOGAP"});
}

TEST_F(VariableDictionary, LateRowsTakeTheirTextForms) {
  struct Case {
    const char16_t* key;
    const char16_t* text;
    std::function<std::string(const KvDbDatabase&)> value;
    std::string expected;
  };
  const Case cases[] = {
      {u"HPTRANSPARENCY", u"0", [](auto& d) { return show(d.fetchHPTRANSPARENCY()); },
       show(KvCmTransparency(0x02000000u | 255))},
      {u"HPTRANSPARENCY", u"BYBLOCK", [](auto& d) { return show(d.fetchHPTRANSPARENCY()); },
       show(kTransparencyByBlock)},
      {u"HPCOLOR", u"RGB:255,255,255", [](auto& d) { return show(d.fetchHPCOLOR()); },
       show(rgb(255, 255, 255))},
      {u"HPCOLOR", u"BYLAYER", [](auto& d) { return show(d.fetchHPCOLOR()); }, show(kColorByLayer)},
      {u"CETRANSPARENCY", u"none", [](auto& d) { return show(d.fetchCETRANSPARENCY()); },
       show(kTransparencyByLayer)},
      {u"POINTCLOUDPOINTSIZE", u"1", [](auto& d) { return show(d.fetchPOINTCLOUDPOINTSIZE()); },
       "1"},
      {u"POINTCLOUDPOINTSIZE", u"10", [](auto& d) { return show(d.fetchPOINTCLOUDPOINTSIZE()); },
       "10"},
      {u"VSADRAFTANGLEHIGH", u"-80", [](auto& d) { return show(d.fetchVSADRAFTANGLEHIGH()); },
       "-80"},
      {u"VSACURVATURELOW", u"7", [](auto& d) { return show(d.fetchVSACURVATURELOW()); }, "7"},
      {u"CENTEREXE", u"-4", [](auto& d) { return show(d.fetchCENTEREXE()); }, "-4"},
      {u"SECTIONOFFSETINC", u"-1", [](auto& d) { return show(d.fetchSECTIONOFFSETINC()); }, "-1"},
      {u"SECTIONTHICKNESSINC", u"0", [](auto& d) { return show(d.fetchSECTIONTHICKNESSINC()); },
       "0"},
      {u"HPLAYER", u"", [](auto& d) { return show(d.fetchHPLAYER()); }, ""},
      {u"VSAZEBRACOLOR1", u"", [](auto& d) { return show(d.fetchVSAZEBRACOLOR1()); }, ""},
      {u"VSAZEBRACOLOR2", u"red", [](auto& d) { return show(d.fetchVSAZEBRACOLOR2()); }, "red"},
      {u"DIMLAYER", u"No such layer", [](auto& d) { return show(d.fetchDIMLAYER()); },
       "No such layer"},
      {u"CENTERCROSSGAP", u"", [](auto& d) { return show(d.fetchCENTERCROSSGAP()); }, ""},
      {u"CENTERCROSSSIZE", u"", [](auto& d) { return show(d.fetchCENTERCROSSSIZE()); }, ""},
      {u"CENTERLTYPE", u"", [](auto& d) { return show(d.fetchCENTERLTYPE()); }, ""},
      {u"CENTERLTYPEFILE", u"", [](auto& d) { return show(d.fetchCENTERLTYPEFILE()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.key).toAnsi()) + " = '" + KvString(c.text).toAnsi() + "'");
    for (const Row& row : rows)
      row.setOther(*database);
    setEntry(c.key, c.text);
    kvdbReadVariableDictionary(database.get());
    EXPECT_EQ(c.value(*database), c.expected);
    EXPECT_TRUE(host.warnings.empty());
    variables(false)->removeKey(KvString(c.key));
  }
}

// An empty detail view style names the default of the drawing's units; a default the dictionary
// lacks is the null id, which the setter refuses.
TEST_F(VariableDictionary, EmptyDetailViewStyleNamesTheDefaultOfTheUnits) {
  const KvSmartPtr<KvDbDictionary> styles = KvDbDictionary::cast(
      database->detailViewStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId imperial = styles->idFor(KvString(u"Imperial24"));
  const KvDbObjectId fancy = styles->idFor(KvString(u"Fancy"));
  database->assignMEASUREMENT(1);
  database->assignCVIEWDETAILSTYLE(imperial);
  setEntry(u"CVIEWDETAILSTYLE", u"");
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(database->fetchCVIEWDETAILSTYLE(), imperial);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("CVIEWDETAILSTYLE"), std::string::npos) << host.warnings[0];
  EXPECT_FALSE(entry(u"CVIEWDETAILSTYLE"));

  host.warnings.clear();
  const KvDbObjectId metric = storeThing(styles, u"Metric50");
  database->assignCVIEWDETAILSTYLE(fancy);
  setEntry(u"CVIEWDETAILSTYLE", u"");
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(database->fetchCVIEWDETAILSTYLE(), metric);
  EXPECT_TRUE(host.warnings.empty());
}

// A drawing without section view styles gets their dictionary, empty, from a section view style
// entry, which is then refused: no style of any name is there to be current.
TEST_F(VariableDictionary, SectionViewStyleEntryMakesItsDictionaryAndIsRefused) {
  const KvDbObjectId before = database->sectionViewStyleDictionaryId(false);
  ASSERT_FALSE(before.isNull());
  named(KvDb::openForWriting)->removeKey(KvString(u"ACAD_SECTIONVIEWSTYLE"));
  kvdbEraseObjectById(before);
  setEntry(u"CVIEWSECTIONSTYLE", u"Fancy");
  kvdbReadVariableDictionary(database.get());
  const KvSmartPtr<KvDbDictionary> styles = dictionaryAt(KvString(u"ACAD_SECTIONVIEWSTYLE"), false);
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->entryCount(), 0);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("CVIEWSECTIONSTYLE"), std::string::npos) << host.warnings[0];
  EXPECT_FALSE(entry(u"CVIEWSECTIONSTYLE"));
}

// --- closing steps ----------------------------------------------------------------------------

// With the stored and the header name both taken, neither rename moves anything and the row reads
// the entry under the header name.
TEST_F(VariableDictionary, StoredAndHeaderNamesBothPresentStayAsTheyAre) {
  setEntry(u"OBSCOLOR", u"3");
  setEntry(u"OBSCUREDCOLOR", u"4");
  kvdbReadVariableDictionary(database.get());
  EXPECT_EQ(database->fetchOBSCUREDCOLOR(), 4);
  EXPECT_EQ(entry(u"OBSCOLOR"), "3");
  EXPECT_EQ(entry(u"OBSCUREDCOLOR"), "4");
}

// A round-trip entry that is no dictionary ends the read after the variables and their keys
// are done with.
TEST_F(VariableDictionary, RoundTripEntryOfAnotherClassEndsTheReadAfterTheVariables) {
  setEntry(u"OBSCOLOR", u"3");
  setEntry(u"PSOLWIDTH", u"0.75");
  const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
  named(KvDb::openForWriting)->store(KvString(u"ACDBHEADERROUNDTRIPXREC"), record.get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadVariableDictionary(database.get()); }),
            eNotThatKindOfClass);
  EXPECT_EQ(database->fetchOBSCUREDCOLOR(), 3);
  EXPECT_EQ(keys(), std::vector<std::string>{"OBSCOLOR"});
}

// Only a handle or a text can carry the handle of the dictionary to restore.
TEST_F(VariableDictionary, RoundTripHandleOfAnotherKindIsAnError) {
  const KvSmartPtr<KvDbDictionary> roundTrip =
      dictionaryAt(KvString(u"ACDBHEADERROUNDTRIPXREC"), true);
  const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
  roundTrip->store(KvString(u"COLORDICT"), record.get());
  record->storeResBufChain(KvResBuf::createWithInt16(70, 31).get(), database.get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadVariableDictionary(database.get()); }), eInvalidResBuf);
  EXPECT_FALSE(dictionaryAt(KvString(u"ACAD_COLOR"), false));
}

// The 2004-and-later reader ends with TEXTSIZE from the current style's last height, with or
// without a variable dictionary; no style, or an object of another kind, leaves it.
TEST_F(VariableDictionary, LaterReaderTakesTextSizeOnlyFromATextStyle) {
  KvSmartPtr<KvDbTextStyleTableRecord> style(new KvDbTextStyleTableRecord(), kvAdopt);
  const KvDbObjectId styleId = database->addObject(style.get());
  style = nullptr;
  KvDbTextStyleTableRecord::cast(styleId.openOrThrow(KvDb::openForWriting).get())
      ->putPriorSize(3.5);
  const KvDbObjectId thing =
      database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
  struct Case {
    const char* what;
    KvDbObjectId current;
    double expected;
  };
  const Case cases[] = {{"text style", styleId, 3.5},
                        {"no current style", KvDbObjectId(), 0.75},
                        {"another kind of object", thing, 0.75}};
  ASSERT_FALSE(variables());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.TEXTSIZE = 0.75;
    database->databaseImpl()->header_.vars.TEXTSTYLE = c.current;
    kvdbReadR2004VariableDictionary(database.get());
    EXPECT_EQ(database->fetchTEXTSIZE(), c.expected);
  }
}

// Recovery passes over a named objects dictionary that does not open, not one of another class.
TEST_F(VariableDictionary, NamedObjectsOfAnotherClassFailTheLaterReaderWhenRecovering) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
  KvRecordingAudit audit;
  controller->setAuditInfo(&audit);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2004VariableDictionary(database.get()); }),
            eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbvariabledictionarytest

// Dimension styles in DXF files of every version and encoding, their conversion for older
// versions, the resolution of names after loading, and files written by an independent program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvAnsiString.h"
#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDimStyleConversion.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbFileType.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbdimstyledxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

class DimStyleDxf : public KvDbDimStyleTest {
 protected:
  // The groups of ASCII DXF text, values trimmed.
  static Groups groupsOf(const std::string& text) {
    Groups groups;
    size_t at = 0;
    auto nextLine = [&] {
      const size_t end = text.find('\n', at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      line.erase(0, line.find_first_not_of(' '));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
      return line;
    };
    while (at < text.size()) {
      const int code = std::stoi(nextLine());
      const std::string value = nextLine();
      groups.emplace_back(code, value);
      if (code == 0 && value == "EOF") break;
    }
    return groups;
  }
  // The groups of the DIMSTYLE record of the name, from its 0 group to the next 0 group.
  static Groups recordGroups(const Groups& groups, const std::string& name) {
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i] != Groups::value_type{0, "DIMSTYLE"}) continue;
      size_t end = i + 1;
      while (end < groups.size() && groups[end].first != 0)
        ++end;
      Groups record(groups.begin() + long(i), groups.begin() + long(end));
      for (const auto& g : record)
        if (g.first == 2 && g.second == name) return record;
    }
    return {};
  }
  static std::set<int> codesOf(const Groups& record) {
    std::set<int> codes;
    for (const auto& g : record)
      codes.insert(g.first);
    return codes;
  }

  // What the save pass does before writing an older version (the table runs its records'
  // conversions), and what a loader does after reading one (each record converts itself).
  static void convertForSave(KvDbDatabase* db, KvDb::DwgVersion version, int32_t format) {
    const KvDbObjectPtr table = db->dimStyleTableId().openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(table.get())->downgradeForSave(table.get(), format, version);
  }
  static void convertAfterLoad(KvDbDatabase* db, KvDb::DwgVersion version, int32_t format) {
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(db->dimStyleTableId().openOrThrow().get());
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step())
      it->openRecord(KvDb::openForWriting)->upgradeOnce(format, version);
  }
  static KvDbObjectId styleOf(KvDbDatabase* db, const KvChar* name) {
    return recordOf(db->dimStyleTableId(), name);
  }
};

constexpr KvDb::DwgVersion kDxfVersions[] = {
    KvDb::kDwgAC1009, KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032,
};

// What a Release 12 DIMSTYLE record holds.
const std::set<std::string> kR12Variables = {
    "DIMPOST", "DIMAPOST", "DIMBLK",  "DIMBLK1", "DIMBLK2", "DIMSCALE", "DIMASZ", "DIMEXO",
    "DIMDLI",  "DIMEXE",   "DIMRND",  "DIMDLE",  "DIMTP",   "DIMTM",    "DIMTXT", "DIMCEN",
    "DIMTSZ",  "DIMALTF",  "DIMLFAC", "DIMTVP",  "DIMTFAC", "DIMGAP",   "DIMTOL", "DIMLIM",
    "DIMTIH",  "DIMTOH",   "DIMSE1",  "DIMSE2",  "DIMTAD",  "DIMZIN",   "DIMALT", "DIMALTD",
    "DIMTOFL", "DIMSAH",   "DIMTIX",  "DIMSOXD", "DIMCLRD", "DIMCLRE",  "DIMCLRT"};
// Neither the R13-R14 record nor a round-trip record for those versions holds these.
const std::set<std::string> kR2007Variables = {"DIMFXL",   "DIMFXLON",    "DIMJOGANG",
                                               "DIMTFILL", "DIMTFILLCLR", "DIMARCSYM",
                                               "DIMLTYPE", "DIMLTEX1",    "DIMLTEX2"};
// DXF records hold these nowhere; only the round-trip list of R2007 and older versions does.
const std::set<std::string> kR2010Variables = {"DIMTXTDIRECTION", "DIMMZF", "DIMMZS", "DIMALTMZF",
                                               "DIMALTMZS"};

TEST_F(DimStyleDxf, EveryVariableComesBackFromEveryVersionAndEncodingWhereTheVersionKeepsIt) {
  for (KvDb::DwgVersion version : kDxfVersions) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> source = newDrawing(0);
      const KvDbDimVarSet sample = sampleSet(source.get());
      addStyle(source.get(), u"Sample", sample);
      const int32_t format = binary ? 2 : 1;
      KvSmartPtr<KvDbDatabase> loaded;
      try {
        convertForSave(source.get(), version, format);
        const std::string file = saveDxf(source.get(), version, binary);
        loaded = loadDxf(file, binary);
        convertAfterLoad(loaded.get(), version, format);
      } catch (const KvError& e) {
        FAIL() << e.description().toAnsi();
      }
      const KvDbObjectId style = styleOf(loaded.get(), u"Sample");
      ASSERT_FALSE(style.isNull());
      const KvDbDimVarSet read = varsOf(style);

      const int32_t v = int32_t(version);
      KvDbDimVarSet expected = kvdbDefaultDimVarSet();
      if (v <= 16) {
        // Derived after loading: the leader arrow from DIMBLK, the text style current, the
        // units from LUNITS.
        expected.dimldrblk = sample.dimblk;
        expected.dimtxsty = recordOf(source->textStyleTableId(), u"Standard");
        expected.setDimunit(loaded->fetchLUNITS());
      }
      for (const KvDimVarField& field : kvDimVarFields()) {
        const std::string name = field.name;
        bool kept = true;
        if (v <= 16) kept = kR12Variables.count(name) != 0;
        if (v > 16 && v <= 21 && kR2007Variables.count(name)) kept = false;
        if (v > 27 && kR2010Variables.count(name)) kept = false;
        const bool derivedR12 = v <= 16 && (name == "DIMLDRBLK" || name == "DIMTXSTY" ||
                                            name == "DIMLUNIT" || name == "DIMFRAC");
        EXPECT_EQ(field.text(read), field.text(kept && !derivedR12 ? sample : expected))
            << field.name;
      }
      // The parked data is gone again after loading.
      EXPECT_TRUE(KvDbObject::cast(style.openOrThrow().get())->xDataFor(KvString()).get() ==
                      nullptr ||
                  v > 25);
    }
  }
}

TEST_F(DimStyleDxf, ADefaultStyleOfR2000WithoutDefaultsHoldsOnlyTheBaseAndTheTextStyle) {
  const Groups record =
      recordGroups(groupsOf(saveDxf(database.get(), KvDb::kDwgAC1015, false)), "Standard");
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(codesOf(record), (std::set<int>{0, 2, 70, 100, 105, 330, 340}));
  bool textStyle = false;
  for (const auto& g : record)
    if (g.first == 340) textStyle = g.second != "0";
  EXPECT_TRUE(textStyle);
}

TEST_F(DimStyleDxf, TheFillColourIsWrittenExactlyWhenThereIsAFill) {
  struct Case {
    int16_t fill;
    bool colourGroup;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
    KvDbDimVarSet v = kvdbDefaultDimVarSet();
    v.dimtfill = c.fill;
    v.dimtfillclr.setIndexColor(3);
    addStyle(db.get(), u"Fill", v);
    const Groups record =
        recordGroups(groupsOf(saveDxf(db.get(), KvDb::kDwgAC1032, false)), "Fill");
    size_t at69 = 0;
    for (size_t i = 0; i < record.size(); ++i)
      if (record[i].first == 69) at69 = i;
    const bool colour = at69 && at69 + 1 < record.size() && record[at69 + 1].first == 70;
    EXPECT_EQ(colour, c.colourGroup) << c.fill;
    if (colour) {
      EXPECT_EQ(record[at69 + 1].second, "3");
    }
    const KvSmartPtr<KvDbDatabase> back =
        loadDxf(saveDxf(db.get(), KvDb::kDwgAC1032, false), false);
    const KvDbDimVarSet read = varsOf(styleOf(back.get(), u"Fill"));
    EXPECT_EQ(read.dimtfill, c.fill);
    EXPECT_EQ(read.dimtfillclr.followsBlock(), !c.colourGroup);
  }
}

TEST_F(DimStyleDxf, R14FilesCarryTheObsoleteUnitAndFitValues) {
  KvDbDimVarSet v = kvdbDefaultDimVarSet();
  v.dimlunit = 6;
  v.dimfrac = 0;
  v.setDimfit(4);
  addStyle(database.get(), u"Old", v);
  const Groups record =
      recordGroups(groupsOf(saveDxf(database.get(), KvDb::kDwgAC1014, false)), "Old");
  std::string dimunit, dimfit;
  for (const auto& g : record) {
    if (g.first == 270) dimunit = g.second;
    if (g.first == 287) dimfit = g.second;
  }
  EXPECT_EQ(dimunit, std::to_string(v.dimunit()));
  EXPECT_EQ(dimfit, "4");
  const KvDbDimVarSet read = varsOf(
      styleOf(loadDxf(saveDxf(database.get(), KvDb::kDwgAC1014, false), false).get(), u"Old"));
  EXPECT_EQ(read.dimlunit, 6);
  EXPECT_EQ(read.dimfrac, 0);
  EXPECT_EQ(read.dimatfit, 3);
  EXPECT_EQ(read.dimtmove, 1);
}

TEST_F(DimStyleDxf, TheTableListsTheIdsItsSubclassGivesAndWritesItsMarkerAfterR14) {
  struct Case {
    const char* count;
    int32_t listed;
  };
  // The two 340 groups (71 only reserves room), then the file's one record as it is added.
  for (const Case& c : {Case{"2", 3}, Case{"5", 3}}) {
    std::string file = saveDxf(database.get(), KvDb::kDwgAC1015, false);
    const std::string eol = file.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string marker = "AcDbDimStyleTable" + eol;
    const size_t at = file.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Two references to records of the file: the table's own handle and the first style's.
    file.insert(at + marker.size(),
                " 71" + eol + c.count + eol + "340" + eol + "4" + eol + "340" + eol + "4" + eol);
    const KvSmartPtr<KvDbDatabase> db = loadDxf(file, false);
    const KvSmartPtr<KvDbDimStyleTable> table =
        KvDbDimStyleTable::cast(db->dimStyleTableId().openOrThrow().get());
    EXPECT_EQ(table->dimStyleIds().length(), c.listed) << c.count;
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    const Groups groups = groupsOf(saveDxf(database.get(), version, false));
    const bool marker = std::find(groups.begin(), groups.end(),
                                  Groups::value_type{100, "AcDbDimStyleTable"}) != groups.end();
    EXPECT_EQ(marker, version > KvDb::kDwgAC1014);
  }
}

// --- round-trip records -------------------------------------------------------------------------

std::vector<std::string> itemsOf(const KvResBuf* chain) {
  std::vector<std::string> items;
  for (KvResBufPtr b(const_cast<KvResBuf*>(chain)); b; b = b->nextInChain()) {
    const int32_t code = b->groupCode();
    std::string value;
    if (code == 70 || code == 1070)
      value = std::to_string(b->int16Value());
    else if (code == 40 || code == 1040)
      value = std::to_string(b->doubleValue());
    else if (code == 102 || code == 1000 || code == 1001 || code == 1002 || code == 1)
      value = b->stringValue().toAnsi();
    items.push_back(std::to_string(code) + " " + value);
  }
  return items;
}

class DimStyleRoundTrip : public DimStyleDxf {
 protected:
  KvDbDimStyleTableRecordPtr styleWith(const KvDbDimVarSet& v, const KvChar* name = u"PARKED") {
    const KvDbObjectId id = addStyle(database.get(), name, v);
    return KvDbDimStyleTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
  static void downgrade(KvDbDimStyleTableRecord* r, KvDb::DwgVersion version) {
    r->dimStyleImpl()->downgradeForSave(r, 0, version);
  }
  static KvSmartPtr<KvDbXrecord> roundTripRecord(KvDbDimStyleTableRecord* r) {
    return kvdbXrecordAtKey(r, KvString(u"ACAD_XREC_ROUNDTRIP"), false);
  }
};

TEST_F(DimStyleRoundTrip, DefaultsParkNothing) {
  const KvDbDimStyleTableRecordPtr r = styleWith(kvdbDefaultDimVarSet());
  downgrade(r.get(), KvDb::kDwgAC1014);
  EXPECT_EQ(roundTripRecord(r.get()).get(), nullptr);
  EXPECT_EQ(r->xDataFor(KvString()).get(), nullptr);
}

TEST_F(DimStyleRoundTrip, R14ListsHoldTheChangedR2000VariablesAndComeBack) {
  KvDbDimVarSet v = kvdbDefaultDimVarSet();
  v.dimlunit = 4;
  v.dimlwd = 35;
  v.dimtxtdirection = 1;
  const KvDbDimStyleTableRecordPtr r = styleWith(v);
  downgrade(r.get(), KvDb::kDwgAC1014);
  std::vector<std::string> items;
  {
    const KvSmartPtr<KvDbXrecord> xrecord = roundTripRecord(r.get());
    ASSERT_NE(xrecord.get(), nullptr);
    items = itemsOf(xrecord->dataChain(database.get()).get());
  }
  const std::vector<std::string> expected = {"102 ACADR14ROUNDTRIP",
                                             "1000 DSTYLE",
                                             "1002 {",
                                             "1070 277",
                                             "70 4",
                                             "1070 371",
                                             "70 35",
                                             "1002 }",
                                             "102 ACADR2010ROUNDTRIP",
                                             "1000 DSTYLE",
                                             "1002 {",
                                             "1070 294",
                                             "70 1",
                                             "1002 }"};
  EXPECT_EQ(items, expected);

  // As a file of R14 gives them: the fields lost, the lists still there.
  r->dimStyleImpl()->vars_.dimlunit = 2;
  r->dimStyleImpl()->vars_.dimlwd = -2;
  r->dimStyleImpl()->vars_.dimtxtdirection = 0;
  r->dimStyleImpl()->vars_.dimblk = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  r->dimStyleImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
  EXPECT_EQ(r->dimStyleImpl()->vars_.dimlunit, 4);
  EXPECT_EQ(r->dimStyleImpl()->vars_.dimlwd, 35);
  EXPECT_EQ(r->dimStyleImpl()->vars_.dimtxtdirection, 1);
  // A list was found: DIMLDRBLK is not derived from DIMBLK.
  EXPECT_TRUE(r->dimStyleImpl()->vars_.dimldrblk.isNull());
  // Only lists were there: the xrecord and the extension dictionary are gone.
  EXPECT_EQ(roundTripRecord(r.get()).get(), nullptr);
  EXPECT_TRUE(r->extensionDictionaryId().isNull());
}

TEST_F(DimStyleRoundTrip, R2007KeepsOnlyTheR2010List) {
  KvDbDimVarSet v = kvdbDefaultDimVarSet();
  v.dimtxtdirection = 1;
  v.dimlunit = 4;
  const KvDbDimStyleTableRecordPtr r = styleWith(v);
  downgrade(r.get(), KvDb::kDwgAC1021);
  const KvSmartPtr<KvDbXrecord> xrecord = roundTripRecord(r.get());
  ASSERT_NE(xrecord.get(), nullptr);
  const std::vector<std::string> expected = {
      "102 ACADR2010ROUNDTRIP", "1000 DSTYLE", "1002 {", "1070 294", "70 1", "1002 }"};
  EXPECT_EQ(itemsOf(xrecord->dataChain(database.get()).get()), expected);
}

TEST_F(DimStyleRoundTrip, OtherItemsStayAndListNamesAreReadInAnyCase) {
  const KvDbDimStyleTableRecordPtr r = styleWith(kvdbDefaultDimVarSet());
  {
    const KvSmartPtr<KvDbXrecord> xrecord =
        kvdbXrecordAtKey(r.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
    const KvResBufPtr head = KvResBuf::createWithString(102, u"acadr14roundtrip");
    KvResBufPtr tail = head;
    tail = tail->linkNext(KvResBuf::createWithString(1000, u"DSTYLE").get());
    tail = tail->linkNext(KvResBuf::createWithString(1002, u"{").get());
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, 79).get());
    tail = tail->linkNext(KvResBuf::createWithInt16(70, 2).get());
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, 999).get());  // unknown code
    tail = tail->linkNext(KvResBuf::createWithInt16(70, 7).get());
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, 148).get());  // wrong value kind
    tail = tail->linkNext(KvResBuf::createWithInt16(70, 7).get());
    tail = tail->linkNext(KvResBuf::createWithString(1002, u"}").get());
    tail = tail->linkNext(KvResBuf::createWithString(1, u"kept").get());
    ASSERT_EQ(xrecord->storeResBufChain(head.get(), database.get()), eOk);
  }
  r->dimStyleImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
  EXPECT_EQ(r->dimStyleImpl()->vars_.dimazin, 2);
  EXPECT_DOUBLE_EQ(r->dimStyleImpl()->vars_.dimaltrnd, 0.0);
  const KvSmartPtr<KvDbXrecord> xrecord = roundTripRecord(r.get());
  ASSERT_NE(xrecord.get(), nullptr);
  EXPECT_EQ(itemsOf(xrecord->dataChain(database.get()).get()), std::vector<std::string>{"1 kept"});
}

// A recovered file may name another class under the round-trip key: the load takes the entry as
// absent and names the style, the key and the class; the audit removes the entry, so that a save
// for an older version can park its lists again; a save before the audit parks nothing there.
TEST_F(DimStyleRoundTrip, AnEntryOfAnotherClassUnderTheKeyIsTakenAsAbsentAndTheAuditRemovesIt) {
  struct Case {
    const char* styleName;
    const char* className;
    KvDbObjectPtr (*make)();
  };
  const Case cases[] = {
      {"DICT", "AcDbDictionary", [] { return KvDbObjectPtr(KvDbDictionary::createInstance().get()); }},
      {"DICTVAR", "AcDbDictionaryVar",
       [] { return KvDbObjectPtr(KvDbDictionaryVar::cast(KvDbDictionaryVar::pseudoConstructor().get()).get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    KvDbDimVarSet v = kvdbDefaultDimVarSet();
    v.dimlunit = 4;
    const KvDbDimStyleTableRecordPtr r = styleWith(v, KvString(c.styleName).c_str());
    r->ensureExtensionDictionary();
    {
      const KvDbDictionaryPtr xdict =
          KvDbDictionary::cast(r->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      xdict->store(KvString(u"ACAD_XREC_ROUNDTRIP"), c.make().get());
    }
    // Nothing to park into, and the save goes on.
    EXPECT_NO_THROW(downgrade(r.get(), KvDb::kDwgAC1014));
    host.warnings.clear();
    // As a load finds the record: not yet converted after it.
    r->id().stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    EXPECT_NO_THROW(r->finishLoading(0, KvDb::kDwgAC1014, nullptr));
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimlunit, 4);
    ASSERT_EQ(host.warnings.size(), 1u);
    const std::string& warning = host.warnings[0];
    for (const std::string& part : {std::string("AcDbDimStyleTableRecord") +
                                        kvdbHandleInParentheses(r->objectHandle()).toAnsi(),
                                    std::string("ACAD_XREC_ROUNDTRIP"), std::string(c.className),
                                    std::string("taken as absent")})
      EXPECT_NE(warning.find(part), std::string::npos) << part << " in " << warning;

    KvDbAuditInfo audit;
    audit.setFixErrors(true);
    r->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    EXPECT_TRUE(r->extensionDictionaryId().isNull());
    // The save parks its lists once more, and the load takes them back.
    downgrade(r.get(), KvDb::kDwgAC1014);
    ASSERT_NE(roundTripRecord(r.get()).get(), nullptr);
    r->dimStyleImpl()->vars_.dimlunit = 2;
    r->dimStyleImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimlunit, 4);
  }
}

// A chain from its items: (group, text) for strings, (group, number) for 16-bit integers.
struct ListItem {
  int16_t group;
  const KvChar* text;
  int16_t number;
};

KvResBufPtr chainOf(const std::vector<ListItem>& items) {
  KvResBufPtr head, tail;
  for (const ListItem& i : items) {
    const KvResBufPtr item = i.text ? KvResBuf::createWithString(i.group, i.text)
                                    : KvResBuf::createWithInt16(i.group, i.number);
    if (!head)
      head = item;
    else
      tail->linkNext(item.get());
    tail = item;
  }
  return head;
}

TEST_F(DimStyleRoundTrip, TheListReadersConsumeOneListAndStopAfterIt) {
  const KvDbDimStyleTableRecordPtr r = styleWith(kvdbDefaultDimVarSet());
  KvDbDimStyleTableRecordImpl& impl = *r->dimStyleImpl();

  // An R14 list with a pair of each value kind, then an item of someone else's.
  const KvDbObjectId dot = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  KvResBufPtr chain = chainOf({{102, u"ACADR14ROUNDTRIP", 0},
                               {1000, u"anything", 0},
                               {1002, u"{", 0},
                               {1070, nullptr, 276},
                               {70, nullptr, 2},
                               {1070, nullptr, 372},
                               {70, nullptr, -3},
                               {1070, nullptr, 343},
                               {1002, u"}", 0},
                               {1, u"after", 0}});
  // The handle pair: a 340 item holding the block's handle.
  {
    KvResBufPtr at = chain;
    while (at->groupCode() != 1070 || at->int16Value() != 343) at = at->nextInChain();
    const KvResBufPtr handle = KvResBuf::create(340);
    handle->storeObjectId(dot);
    handle->linkNext(at->nextInChain().get());
    at->linkNext(handle.get());
  }
  KvResBufPtr position = chain;
  EXPECT_TRUE(kvdbReadR14RoundTrip(impl, position));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->groupCode(), 1);
  EXPECT_EQ(std::string(position->stringValue().toAnsi()), "after");
  EXPECT_EQ(impl.vars_.dimfrac, 2);
  EXPECT_EQ(impl.vars_.dimlwe, -3);
  EXPECT_EQ(impl.vars_.dimblk1, dot);

  // Without its 1000 and 1002 items the list is no list: the reader stops where it found so.
  KvResBufPtr malformed = chainOf({{102, u"ACADR14ROUNDTRIP", 0}, {1070, nullptr, 79},
                                   {70, nullptr, 3}});
  position = malformed;
  EXPECT_FALSE(kvdbReadR14RoundTrip(impl, position));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->groupCode(), 1070);
  EXPECT_EQ(impl.vars_.dimazin, 0);

  // The R2010 list: strings under group 0 (as the list is defined) and under 1000 (as the
  // xrecord keeps them) are both taken; a real where an integer belongs is skipped.
  KvResBufPtr r2010 = chainOf({{102, u"ACADR2010ROUNDTRIP", 0},
                               {1000, u"DSTYLE", 0},
                               {1002, u"{", 0},
                               {1070, nullptr, 298},
                               {0, u"mm", 0},
                               {1070, nullptr, 296},
                               {1000, u"cm", 0},
                               {1070, nullptr, 294},
                               {70, nullptr, 2},
                               {1002, u"}", 0}});
  position = r2010;
  kvdbReadR2010RoundTrip(impl, position);
  EXPECT_FALSE(position);
  EXPECT_EQ(std::string(impl.vars_.dimmzs.toAnsi()), "mm");
  EXPECT_EQ(std::string(impl.vars_.dimaltmzs.toAnsi()), "cm");
  // Only the value 1 turns it on.
  EXPECT_EQ(impl.vars_.dimtxtdirection, 0);
}

TEST_F(DimStyleRoundTrip, TextsOfFilesBeforeR2007ComeBackWithTheirCharacters) {
  struct Case {
    KvDb::DwgVersion version;
    const char16_t* name;
    const char16_t* expected;
  };
  for (const Case& c : {Case{KvDb::kDwgAC1018, u"R2004", u"\u00B0C"},
                        Case{KvDb::kDwgAC1015, u"R2000", u"\u00B0C"},
                        Case{KvDb::kDwgAC1021, u"R2007", u"\\U+00B0C"}}) {
    SCOPED_TRACE(int(c.version));
    KvDbDimVarSet v = kvdbDefaultDimVarSet();
    v.dimpost = KvString(u"\\U+00B0C");
    v.dimapost = KvString(u"\\U+00B0C");
    const KvDbDimStyleTableRecordPtr r = styleWith(v, c.name);
    r->dimStyleImpl()->convertAfterLoad(r.get(), 0, c.version, false);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimpost, KvString(c.expected));
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimapost, KvString(c.expected));
  }
}

// A 1252 drawing whose style "JP" shows its texts in a shape font with a Japanese big font: what
// that font shows goes in Shift-JIS; a text the big font cannot show wholly goes in 1252.
class DimStyleOldTexts : public DimStyleRoundTrip {
 protected:
  void SetUp() override {
    DimStyleRoundTrip::SetUp();
    database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
    const KvSmartPtr<KvDbTextStyleTableRecord> font = KvDbTextStyleTableRecord::createInstance();
    font->putFileName(KvString(u"txt.shx"));
    font->putBigFontFileName(KvString(u"bigfont.shx"));
    const KvDbObjectId big = addRecord(database->textStyleTableId(), font.get(), u"Big");
    // A Release 12 record names no text style and takes the drawing's current one.
    database->databaseImpl()->header_.vars.TEXTSTYLE = big;
    stored = kvdbDefaultDimVarSet();
    stored.dimtxsty = big;
    stored.dimpost = KvString(u"<>\u65E5\u672C");
    stored.dimapost = KvString(u"[]\u65E5\u00E9");
    style = addStyle(database.get(), u"JP", stored);
  }
  static std::string bytesIn1252(const KvString& text) {
    const KvAnsiString narrow(text, kvCodePageAnsi1252);
    return std::string(narrow.c_str(), size_t(narrow.length()));
  }
  KvDbDimVarSet stored;
  KvDbObjectId style;
};

// Shift-JIS of "<>日本", and the mixed text in 1252; UTF-8 from R2007 on.
const std::string kPostSjis = "<>\x93\xFA\x96\x7B";
const std::string kApost1252 = "[]\\U+65E5\xE9";
const std::string kPostUtf8 = "<>\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kApostUtf8 = "[]\xE6\x97\xA5\xC3\xA9";

TEST_F(DimStyleOldTexts, DxfFilesHoldTheTextsInTheFontsCodePageAndGiveThemBack) {
  const struct {
    KvDb::DwgVersion version;
    std::string post, apost;
  } cases[] = {
      {KvDb::kDwgAC1009, kPostSjis, kApost1252},
      {KvDb::kDwgAC1014, kPostSjis, kApost1252},
      {KvDb::kDwgAC1018, kPostSjis, kApost1252},
      {KvDb::kDwgAC1021, kPostUtf8, kApostUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const std::string text = saveDxf(database.get(), c.version, false);
    const Groups record = recordGroups(groupsOf(text), "JP");
    ASSERT_FALSE(record.empty());
    std::string post, apost;
    for (const auto& g : record) {
      if (g.first == 3) post = g.second;
      if (g.first == 4) apost = g.second;
    }
    EXPECT_EQ(post, c.post);
    EXPECT_EQ(apost, c.apost);
    const KvSmartPtr<KvDbDatabase> loaded = loadDxf(text, false);
    convertAfterLoad(loaded.get(), c.version, kFileTypeAsciiDxf);
    const KvDbDimVarSet back = varsOf(styleOf(loaded.get(), u"JP"));
    EXPECT_EQ(back.dimpost, stored.dimpost);
    EXPECT_EQ(back.dimapost, stored.dimapost);
  }
}

TEST_F(DimStyleOldTexts, DwgFilesHoldTheTextsInTheFontsCodePageAndGiveThemBack) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1018, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy = dwgRoundTrip(style, version);
    const KvDbDimStyleTableRecordPtr r =
        KvDbDimStyleTableRecord::cast(copy.openOrThrow(KvDb::openForWriting).get());
    const bool narrow = version < KvDb::kDwgAC1021;
    // As read, before the conversion after loading: the file's bytes.
    EXPECT_EQ(bytesIn1252(r->dimStyleImpl()->vars_.dimpost),
              narrow ? kPostSjis : bytesIn1252(stored.dimpost));
    EXPECT_EQ(bytesIn1252(r->dimStyleImpl()->vars_.dimapost),
              narrow ? kApost1252 : bytesIn1252(stored.dimapost));
    r->dimStyleImpl()->convertAfterLoad(r.get(), kFileTypeDwg, version, false);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimpost, stored.dimpost);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimapost, stored.dimapost);
  }
}

TEST_F(DimStyleRoundTrip, TheLoadConversionRunsOnceAndNamesATextStyleThatDoesNotOpen) {
  // A text style that is gone by the time the drawing has loaded.
  const KvDbObjectId gone = addRecord(database->textStyleTableId(),
                                      KvDbTextStyleTableRecord::createInstance().get(), u"Gone");
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);

  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recovering read" : "plain read");
    KvDbDimVarSet v = kvdbDefaultDimVarSet();
    v.dimlunit = 4;
    const KvDbDimStyleTableRecordPtr r = styleWith(v, recovering ? u"LENIENT" : u"STRICT");
    downgrade(r.get(), KvDb::kDwgAC1014);
    // What an R14 file gives back: the variable lost, the list there.
    r->dimStyleImpl()->vars_.dimlunit = 2;
    r->dimStyleImpl()->vars_.dimtxsty = gone;
    host.warnings.clear();
    KvDbAuditInfo audit;
    // As a record the loader has just read: not yet converted.
    r->id().stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    r->finishLoading(0, KvDb::kDwgAC1014, recovering ? &audit : nullptr);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimlunit, 4);
    EXPECT_EQ(roundTripRecord(r.get()).get(), nullptr);
    // A plain read names the record; a recovering one leaves it to its audit.
    EXPECT_EQ(host.warnings.size(), recovering ? 0u : 1u);
    if (!recovering && !host.warnings.empty())
      EXPECT_NE(host.warnings[0].find(std::string(r->id().handleText().toAnsi())),
                std::string::npos)
          << host.warnings[0];

    // Once per load: a second run converts nothing and names nothing again.
    r->dimStyleImpl()->vars_.dimlunit = 3;
    host.warnings.clear();
    r->upgradeOnce(0, KvDb::kDwgAC1014);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimlunit, 3);
    EXPECT_TRUE(host.warnings.empty());
  }
}

TEST_F(DimStyleRoundTrip, OldFilesWithoutListsDeriveTheLeaderArrow) {
  const KvDbObjectId dot = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  const KvDbObjectId open = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[1]);
  struct Case {
    KvDbObjectId dimblk, dimblk1, leader;
  };
  for (const Case& c : {Case{dot, open, dot}, Case{KvDbObjectId(), open, open}}) {
    KvDbDimVarSet v = kvdbDefaultDimVarSet();
    v.dimblk = c.dimblk;
    v.dimblk1 = c.dimblk1;
    const KvDbDimStyleTableRecordPtr r = styleWith(v, c.dimblk.isNull() ? u"B1" : u"B0");
    r->dimStyleImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
    EXPECT_EQ(r->dimStyleImpl()->vars_.dimldrblk, c.leader);
  }
}

TEST_F(DimStyleRoundTrip, R2004KeepsTheR2007VariablesInPerVariableExtendedData) {
  KvDbDimVarSet v = kvdbDefaultDimVarSet();
  v.dimtfill = 1;
  v.dimfxl = 2.0;  // DIMFXLON is off: not parked
  v.dimjogang = 0.5235987755982988;
  const KvDbDimStyleTableRecordPtr r = styleWith(v);
  downgrade(r.get(), KvDb::kDwgAC1018);
  EXPECT_EQ(itemsOf(r->xDataFor(KvString(u"ACAD_DSTYLE_DIMTEXT_FILL")).get()),
            (std::vector<std::string>{"1001 ACAD_DSTYLE_DIMTEXT_FILL", "1070 376", "1070 1"}));
  EXPECT_EQ(itemsOf(r->xDataFor(KvString(u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL")).get()),
            (std::vector<std::string>{"1001 ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", "1070 384",
                                      "1040 " + std::to_string(0.5235987755982988)}));
  EXPECT_EQ(r->xDataFor(KvString(u"ACAD_DSTYLE_DIMEXT_LENGTH")).get(), nullptr);

  // Solid fill with a colour: the chunk's third integer is the packed colour.
  KvDbDimVarSet filled = kvdbDefaultDimVarSet();
  filled.dimtfill = 2;
  filled.dimtfillclr.setIndexColor(1);
  const KvDbDimStyleTableRecordPtr f = styleWith(filled, u"FILLED");
  downgrade(f.get(), KvDb::kDwgAC1015);
  KvResBufPtr chunk = f->xDataFor(KvString(u"ACAD_DSTYLE_DIMTEXT_FILL"));
  while (chunk && chunk->groupCode() != 1004)
    chunk = chunk->nextInChain();
  ASSERT_TRUE(chunk);
  const KvBinaryData bytes = chunk->byteArrayValue();
  ASSERT_EQ(bytes.length(), 24);
  const uint32_t packed = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                          uint32_t(bytes[11]) << 24;
  EXPECT_EQ(packed, filled.dimtfillclr.packedColor());
  EXPECT_EQ(bytes[0], 24);

  // As an R2004 file gives it back: the fields at their defaults, the data restored and removed.
  f->dimStyleImpl()->vars_.dimtfill = 0;
  f->dimStyleImpl()->vars_.dimtfillclr = KvCmColor(KvCmEntityColor::kByBlock);
  f->dimStyleImpl()->upgradeAfterLoad(f.get(), 0, KvDb::kDwgAC1015);
  EXPECT_EQ(f->dimStyleImpl()->vars_.dimtfill, 2);
  EXPECT_EQ(f->dimStyleImpl()->vars_.dimtfillclr, filled.dimtfillclr);
  EXPECT_EQ(f->xDataFor(KvString(u"ACAD_DSTYLE_DIMTEXT_FILL")).get(), nullptr);
}

// --- load resolution ----------------------------------------------------------------------------

// A DXF file whose DIMSTYLE comes before the block records it names, and gives no text style.
std::string handMadeFile(const std::string& version, bool r12) {
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n0\nENDSEC\n";
  s += "0\nSECTION\n2\nTABLES\n";
  s += "0\nTABLE\n2\nSTYLE\n70\n2\n";
  if (r12) {
    s += "0\nSTYLE\n2\nFirst\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n0.2\n3\ntxt\n4\n\n";
  } else {
    s += "0\nSTYLE\n5\n40\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n2\nFirst\n"
         "70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n0.2\n3\ntxt\n4\n\n";
  }
  s += "0\nENDTAB\n0\nTABLE\n2\nDIMSTYLE\n70\n1\n";
  if (r12) {
    s += "0\nDIMSTYLE\n2\nNamed\n70\n0\n5\nDot\n6\n\n7\nOblique\n40\n2.0\n176\n300\n";
  } else {
    s += "0\nDIMSTYLE\n105\n50\n100\nAcDbSymbolTableRecord\n100\nAcDbDimStyleTableRecord\n"
         "2\nNamed\n70\n0\n5\nDot\n6\n\n7\nOblique\n40\n2.0\n176\n300\n";
  }
  s += "0\nENDTAB\n";
  if (!r12) {
    s += "0\nTABLE\n2\nBLOCK_RECORD\n70\n2\n";
    s += "0\nBLOCK_RECORD\n5\n60\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n"
         "2\n_Dot\n";
    s += "0\nBLOCK_RECORD\n5\n61\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n"
         "2\n_Oblique\n";
    s += "0\nENDTAB\n";
  }
  s += "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
  for (const char* name : {"_Dot", "_Oblique"}) {
    if (r12)
      s += std::string("0\nBLOCK\n8\n0\n2\n") + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name +
           "\n0\nENDBLK\n8\n0\n";
    else
      s += std::string("0\nBLOCK\n5\n7") + name[1] +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockBegin\n2\n" + name +
           "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n0\nENDBLK\n5\n8" + name[1] +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

TEST_F(DimStyleDxf, NamesGivenBeforeTheirTablesResolveAfterLoading) {
  struct Case {
    const char* version;
    bool r12;
    const char* textStyle;
  };
  for (const Case& c : {Case{"AC1015", false, "First"}, Case{"AC1009", true, "Standard"}}) {
    SCOPED_TRACE(c.version);
    const KvSmartPtr<KvDbDatabase> db = loadDxf(handMadeFile(c.version, c.r12), false);
    const KvDbObjectId style = styleOf(db.get(), u"Named");
    ASSERT_FALSE(style.isNull());
    const KvDbDimVarSet v = varsOf(style);
    EXPECT_DOUBLE_EQ(v.dimscale, 2.0);
    EXPECT_EQ(std::string(kvdbRecordNameOf(v.dimblk).toAnsi()), std::string("_Dot"));
    EXPECT_TRUE(v.dimblk1.isNull());
    EXPECT_EQ(std::string(kvdbRecordNameOf(v.dimblk2).toAnsi()), std::string("_Oblique"));
    // No group 340: the first text style; a Release 12 record: the current one.
    EXPECT_EQ(std::string(kvdbRecordNameOf(v.dimtxsty).toAnsi()), std::string(c.textStyle));
    // A colour index out of range becomes ByLayer, with a warning.
    EXPECT_TRUE(v.dimclrd.followsLayer());
  }
  EXPECT_FALSE(host.warnings.empty());
}

}  // namespace

}  // namespace kvdbdimstyledxftest

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbModelDocViewStyle.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbmodeldocviewstyletest {

namespace {

// A section view style whose DWG record states class version 1 where 0 stands.
class NewerSectionStyle : public KvDbSectionViewStyle {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt16(1);
  }
};

KvDbSectionViewStyle::Settings distinctSection() {
  KvDbSectionViewStyle::Settings s;
  s.viewStyleFlags = 9;
  s.identifierHeight = 1.25;
  s.symbolColor.setIndexColor(3);
  s.excludedCharacters = u"Q";
  s.planeLineweight = 70;
  s.hatchBackgroundColor.setIndexColor(5);
  s.hatchValue = 0xFFFFFFF0u;
  s.hatchFlag1 = true;
  s.identifierPlacement = 7;
  s.identifierOffset = 3.5;
  s.symbolPlacement = 2;
  s.lineOvershoot = 0.75;
  s.hatchAngles = {0.5, -1.0};
  return s;
}

std::string sectionText(const KvDbSectionViewStyle::Settings& s) {
  std::string out = std::to_string(s.viewStyleFlags) + " " + std::to_string(s.identifierHeight) +
                    " " + std::to_string(s.symbolColor.packedColor()) + " " +
                    s.excludedCharacters.toAnsi() + " " + std::to_string(s.planeLineweight) + " " +
                    std::to_string(s.hatchBackgroundColor.packedColor()) + " " +
                    std::to_string(s.hatchValue) + std::to_string(s.hatchFlag1) + " " +
                    std::to_string(s.identifierPlacement) + " " +
                    std::to_string(s.identifierOffset) + " " + std::to_string(s.symbolPlacement) +
                    " " + std::to_string(s.lineOvershoot);
  for (double a : s.hatchAngles)
    out += " " + std::to_string(a);
  return out;
}

// A section style whose settings all differ from their defaults.
KvDbSectionViewStyle::Settings changedSection() {
  KvDbSectionViewStyle::Settings s;
  s.viewStyleFlags = 9;
  s.identifierHeight = 1.25;
  s.symbolColor.setIndexColor(3);
  s.excludedCharacters = u"Q";
  s.symbolSize = 2.0;
  s.symbolExtension = 3.0;
  s.planeLineweight = 70;
  s.bendLineweight = 9;
  s.bendLineLength = 7.0;
  s.endLineLength = 8.0;
  s.labelHeight = 6.0;
  s.labelPlacement = 5;
  s.labelOffset = 4.0;
  s.labelText = u"L";
  s.hatchBackgroundColor.setIndexColor(5);
  s.hatchScale = 2.0;
  s.hatchValue = 0xFFFFFFF0u;
  s.hatchFlag1 = true;
  s.identifierPlacement = 7;
  s.identifierOffset = 3.5;
  s.symbolPlacement = 2;
  s.lineOvershoot = 0.75;
  s.hatchAngles = {0.5, -1.0};
  return s;
}

class ViewStyle : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addSection(const KvDbSectionViewStyle::Settings& s = distinctSection()) {
    const auto style = KvDbSectionViewStyle::createInstance();
    style->setSettings(s);
    style->setDisplayName(KvString(u"Seen"));
    style->setFlags(6);
    return database->addObject(style.get());
  }
  static KvSmartPtr<KvDbSectionViewStyle> section(KvDbObjectId id) {
    return KvDbSectionViewStyle::cast(id.openOrThrow().get());
  }
};

TEST_F(ViewStyle, SectionStyleReadsBackFromDwgAndCopies) {
  const KvDbObjectId id = addSection();
  const std::string expected = sectionText(distinctSection());
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const auto back =
        section(readDwg(KvDbSectionViewStyle::staticClass(), writeDwg(id, version), version));
    EXPECT_EQ(sectionText(back->settings()), expected);
    // Display name and flags live in the record from AC1032 on only.
    EXPECT_EQ(ascii(back->displayName()), version > KvDb::kDwgAC1027 ? "Seen" : "");
  }
  // A copy carries the working form, with its closing 16-bit 0.
  const auto copy = section(copyThroughDwg(id, KvDbSectionViewStyle::staticClass()));
  EXPECT_EQ(sectionText(copy->settings()), expected);
  EXPECT_EQ(copy->flags(), 6);
}

TEST_F(ViewStyle, NewerClassVersionInDwgIsKeptAsProxy) {
  const auto newer = KvSmartPtr<KvDbSectionViewStyle>(new NewerSectionStyle(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(newer.get()), KvDb::kDwgAC1032);
  try {
    readDwg(KvDbSectionViewStyle::staticClass(), record, KvDb::kDwgAC1032);
    ADD_FAILURE() << "read a newer class version";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eMakeMeProxy);
  }
}

TEST_F(ViewStyle, SectionDxfListsItsSectionsInOrder) {
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(addSection(), KvDb::kDwgAC1032)), "AcDbSectionViewStyle");
  std::vector<std::string> markers;
  size_t section2 = 0, placementAt = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].first == 71) markers.push_back(groups[i].second);
    if (groups[i] == std::make_pair(71, std::string("2"))) section2 = i;
    if (groups[i] == std::make_pair(40, std::string("3.5"))) placementAt = i;
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  // identifierPlacement, identifierOffset and symbolPlacement close the first section.
  ASSERT_GT(placementAt, 0u);
  EXPECT_EQ(groups[placementAt - 1], std::make_pair(90, std::string("7")));
  EXPECT_EQ(groups[placementAt + 1], std::make_pair(90, std::string("2")));
  EXPECT_EQ(placementAt + 2, section2);
  EXPECT_EQ(groups.back(), std::make_pair(40, std::string("-1.0")));
}

TEST_F(ViewStyle, DxfOutOfOrderReadsAsProxyAndInOrderReadsBack) {
  const Groups groups = dxfGroups(writeDxf(addSection(), KvDb::kDwgAC1032));
  const KvDbObjectId good = addSection(KvDbSectionViewStyle::Settings());
  ASSERT_EQ(readDxfInto(good, dxfText(groups), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(sectionText(section(good)->settings()), sectionText(distinctSection()));
  EXPECT_EQ(ascii(section(good)->displayName()), "Seen");
  // Each change of order or content, found by its position among the groups.
  const auto firstOf = [&](int code, const std::string& value) {
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].first == code && (value.empty() || groups[i].second == value)) return i;
    return groups.size();
  };
  struct Change {
    const char* what;
    size_t at;
    int kind;  // 0 remove, 1 swap with the next, 2 set the value "1"
  };
  const Change changes[] = {
      {"a 290 missing", firstOf(290, "1"), 0},
      {"marker 71 3 as 71 1", firstOf(71, "3"), 2},
      {"class version 1", firstOf(70, ""), 2},
      {"identifier height before its style", firstOf(340, ""), 1},
      {"no subclass marker", firstOf(100, "AcDbSectionViewStyle"), 0},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.at + 1, groups.size());
    Groups changed = groups;
    if (c.kind == 0) changed.erase(changed.begin() + long(c.at));
    if (c.kind == 1) std::swap(changed[c.at], changed[c.at + 1]);
    if (c.kind == 2) changed[c.at].second = "1";
    EXPECT_EQ(readDxfInto(addSection(), dxfText(changed), KvDb::kDwgAC1032), eMakeMeProxy);
  }
}

TEST_F(ViewStyle, DetailStyleRoundTripsThroughDxfAndDwg) {
  KvDbDetailViewStyle::Settings s;
  s.identifierPlacement = 2;
  s.symbolText = u"D";
  s.borderFlag = 1;
  s.labelOffset = 4.5;
  s.connectionLineColor.setIndexColor(1);
  const KvDbObjectId id = [&] {
    const auto style = KvDbDetailViewStyle::createInstance();
    style->setSettings(s);
    return database->addObject(style.get());
  }();
  const auto text = [](const KvDbDetailViewStyle::Settings& d) {
    return std::to_string(d.identifierPlacement) + d.symbolText.toAnsi() +
           std::to_string(d.borderFlag) + std::to_string(d.labelOffset) +
           std::to_string(d.connectionLineColor.packedColor());
  };
  const auto dxf =
      KvDbDetailViewStyle::cast(loadDxf(writeDxf(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032, false,
                                        KvDbDetailViewStyle::staticClass())
                                    .get());
  ASSERT_TRUE(dxf);
  EXPECT_EQ(text(dxf->settings()), text(s));
  const auto dwg = KvDbDetailViewStyle::cast(
      readDwg(KvDbDetailViewStyle::staticClass(), writeDwg(id, KvDb::kDwgAC1018), KvDb::kDwgAC1018)
          .openOrThrow()
          .get());
  EXPECT_EQ(text(dwg->settings()), text(s));
}

// The defaults replace every setting, whatever it held: the imperial values, or for any other
// MEASUREMENT the metric ones; the style is renamed after the system and no longer modified.
TEST_F(ViewStyle, DatabaseDefaultsSetEverySettingByTheMeasurement) {
  const KvDbObjectId continuous = database->continuousLinetypeId();
  ASSERT_FALSE(continuous.isNull());
  // A text style table whose first record is erased, as a file may hold it (the record itself
  // refuses that): the first one left is "Standard".
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
  ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
  KvRxClass* styleClass = KvDbTextStyleTableRecord::staticClass();
  const KvDbObjectId gone =
      KvDbTestDrawing::addRecord(database.get(), ids.textStyleTable, u"Gone", styleClass);
  const KvDbObjectId textStyle =
      KvDbTestDrawing::addRecord(database.get(), ids.textStyleTable, u"Standard", styleClass);
  gone.stub()->setFlags(KvDbStubFlags::kErased);
  struct Case {
    int16_t measurement;
    bool phantom;  // the drawing has a linetype "PHANTOM2"
    const char* name;
  };
  const Case cases[] = {{0, false, "Imperial24"},
                        {0, true, "Imperial24"},
                        {1, true, "Metric50"},
                        {2, false, "Imperial24"}};
  // The packed colour of ByLayer: method byte 0xC0.
  const uint32_t byLayer = 0xC0000000u;
  KvDbObjectId phantom;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "MEASUREMENT " << c.measurement << " phantom " << c.phantom);
    // A file may hold a value that the setter refuses.
    database->databaseImpl()->header_.vars.MEASUREMENT = c.measurement;
    if (c.phantom && phantom.isNull())
      phantom = KvDbTestDrawing::addRecord(database.get(), drawing->linetypeTable, u"PHANTOM2",
                                           KvDbLinetypeTableRecord::staticClass());
    const bool metric = c.measurement != 0;
    // A section style with every setting changed, kept in its dictionary under another name.
    KvDbSectionViewStyle::Settings changed = changedSection();
    changed.identifierColor.setIndexColor(1);
    changed.startSymbolId = changed.endSymbolId = textStyle;
    changed.hatchColor.setIndexColor(2);
    changed.hatchFlag2 = true;
    changed.hatchPattern = u"SOLID";
    changed.labelAlignment = 4;
    const auto style = KvDbSectionViewStyle::createInstance();
    style->setSettings(changed);
    const KvDbObjectId id = style->postToDatabase(database.get(), KvString(u"Mine"));
    style->setDatabaseDefaults();
    EXPECT_EQ(ascii(style->name()), metric && c.measurement == 1 ? "Metric50" : c.name);
    EXPECT_FALSE(style->isModifiedFlag());
    const KvDbSectionViewStyle::Settings s = style->settings();
    EXPECT_EQ(s.viewStyleFlags, metric ? 102 : 76);
    EXPECT_EQ(s.identifierTextStyleId, textStyle);
    EXPECT_EQ(s.labelTextStyleId, textStyle);
    EXPECT_EQ(s.identifierColor.packedColor(), byLayer);
    EXPECT_EQ(s.symbolColor.packedColor(), byLayer);
    EXPECT_EQ(s.hatchColor.packedColor(), byLayer);
    EXPECT_EQ(s.hatchBackgroundColor.packedColor(), 0xC8000000u);
    EXPECT_TRUE(s.startSymbolId.isNull());
    EXPECT_TRUE(s.endSymbolId.isNull());
    EXPECT_EQ(ascii(s.excludedCharacters), "I, O, Q, S, X, Z");
    EXPECT_EQ(s.identifierHeight, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.symbolSize, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.symbolExtension, metric ? 10.0 : 0.48);
    EXPECT_EQ(s.identifierPlacement, metric ? 0 : 3);
    EXPECT_EQ(s.identifierOffset, metric ? 2.5 : 0.18);
    EXPECT_EQ(s.symbolPlacement, metric ? 0 : 1);
    EXPECT_EQ(s.planeLinetypeId, !metric && c.phantom ? phantom : continuous);
    EXPECT_EQ(s.planeLineweight, 25);
    EXPECT_EQ(s.bendLinetypeId, continuous);
    EXPECT_EQ(s.bendLineweight, 50);
    EXPECT_EQ(s.bendLineLength, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.lineOvershoot, metric ? 2.5 : 0.0);
    EXPECT_EQ(s.endLineLength, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.labelHeight, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.labelPlacement, metric ? 0 : 1);
    EXPECT_EQ(s.labelOffset, metric ? 15.0 : 0.75);
    EXPECT_EQ(s.labelAlignment, 1);
    EXPECT_EQ(s.labelText, KvString(metric ? kvdbMetricSectionLabel : kvdbImperialSectionLabel));
    EXPECT_EQ(ascii(s.hatchPattern), "ANSI31");
    EXPECT_EQ(s.hatchScale, 1.0);
    EXPECT_EQ(s.hatchValue, 0u);
    EXPECT_FALSE(s.hatchFlag1);
    EXPECT_FALSE(s.hatchFlag2);
    const std::vector<double> angles(s.hatchAngles.begin(), s.hatchAngles.end());
    EXPECT_EQ(angles, (std::vector<double>{0, 1.570796, 0.261799, 1.308997, -0.261799, 1.832596}));
    // The next style of the drawing cannot take the same name.
    const auto second = KvDbSectionViewStyle::createInstance();
    second->postToDatabase(database.get(), KvString(u"Other"));
    EXPECT_EQ(errorRaisedBy([&] { second->setDatabaseDefaults(); }), eInvalidInput);
    // The next case starts from an empty dictionary.
    const auto styles = KvDbDictionary::cast(
        database->sectionViewStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
    styles->removeId(id);
    styles->removeId(second->id());
  }

  for (int16_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    database->assignMEASUREMENT(measurement);
    const bool metric = measurement != 0;
    KvDbDetailViewStyle::Settings changed;
    changed.viewStyleFlags = 99;
    changed.symbolId = textStyle;
    changed.symbolText = u"X";
    changed.symbolExtension = 4.0;
    changed.boundaryLineweight = 70;
    changed.connectionLineColor.setIndexColor(4);
    changed.borderLineweight = 13;
    changed.borderFlag = 5;
    changed.labelAlignment = 2;
    const auto style = KvDbDetailViewStyle::createInstance();
    style->setSettings(changed);
    database->addObject(style.get());
    style->setDatabaseDefaults(database.get());
    const KvDbDetailViewStyle::Settings s = style->settings();
    EXPECT_EQ(s.viewStyleFlags, 3);
    EXPECT_EQ(s.identifierTextStyleId, textStyle);
    EXPECT_EQ(s.labelTextStyleId, textStyle);
    EXPECT_TRUE(s.symbolId.isNull());
    EXPECT_EQ(ascii(s.symbolText), "");
    EXPECT_EQ(s.symbolExtension, 0.36);
    EXPECT_EQ(s.identifierHeight, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.symbolSize, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.identifierPlacement, metric ? 1 : 3);
    EXPECT_EQ(s.boundaryLinetypeId, continuous);
    EXPECT_EQ(s.connectionLinetypeId, continuous);
    EXPECT_EQ(s.borderLinetypeId, continuous);
    EXPECT_EQ(s.boundaryLineweight, 25);
    EXPECT_EQ(s.connectionLineweight, 25);
    EXPECT_EQ(s.borderLineweight, 25);
    EXPECT_EQ(s.connectionLineColor.packedColor(), byLayer);
    EXPECT_EQ(s.borderFlag, 0);
    EXPECT_EQ(s.labelHeight, metric ? 5.0 : 0.24);
    EXPECT_EQ(s.labelPlacement, metric ? 0 : 1);
    EXPECT_EQ(s.labelOffset, metric ? 15.0 : 0.75);
    EXPECT_EQ(s.labelAlignment, 1);
    EXPECT_EQ(s.labelText, KvString(metric ? kvdbMetricDetailLabel : kvdbImperialDetailLabel));
  }
}

// A style that another object takes along into another drawing goes into that drawing's
// dictionary of its kind under its own key; the source's dictionary is not copied. A primary
// copy is left to the caller's owner.
TEST_F(ViewStyle, AStyleTakenAlongIntoAnotherDrawingJoinsItsDictionary) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->header_.ids.namedObjectsDictionary =
      other->addObject(KvDbDictionary::createInstance().get());
  struct Case {
    const char* what;
    bool section;
    bool destinationHasDictionary;
  };
  const Case cases[] = {{"section, new dictionary", true, false},
                        {"section, dictionary there", true, true},
                        {"detail, new dictionary", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbModelDocViewStyle> style =
        c.section ? KvDbModelDocViewStyle::cast(KvDbSectionViewStyle::createInstance().get())
                  : KvDbModelDocViewStyle::cast(KvDbDetailViewStyle::createInstance().get());
    style->setDescription(KvString(u"carried"));
    const KvDbObjectId source = style->postToDatabase(database.get(), KvString(u"Mine"));
    const auto dictionaryOf = [&](KvDbDatabase* db, bool create) {
      return c.section ? db->sectionViewStyleDictionaryId(create)
                       : db->detailViewStyleDictionaryId(create);
    };
    const KvDbObjectId existing =
        c.destinationHasDictionary ? dictionaryOf(other.get(), true) : KvDbObjectId();
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                            KvDbCloneContext::kCopyToOtherDatabase);
    const KvSmartPtr<KvDbObject> copy = style->copyForOtherDatabase(nullptr, map, false);
    ASSERT_TRUE(copy);
    const KvDbObjectId into = dictionaryOf(other.get(), false);
    ASSERT_FALSE(into.isNull()) << "the destination's dictionary is made";
    if (c.destinationHasDictionary) EXPECT_EQ(into, existing);
    EXPECT_EQ(kvdbCloneIdOf(map, dictionaryOf(database.get(), false)), into);
    // Placed there, the copy keeps its source's key; the owner translation leaves it there.
    KvDbCloneIdPair pair{source, copy->id()};
    {
      const KvDbObjectPtr owner = into.openOrThrow(KvDb::openForWriting);
      copy->id().openOrThrow(KvDb::openForWriting)->placeCopyInOwner(pair, owner.get(), map);
    }
    kvdbTranslateClones(map);
    EXPECT_EQ(copy->id().openOrThrow()->ownerObjectId(), into);
    EXPECT_EQ(KvDbDictionary::cast(into.openOrThrow().get())->idFor(KvString(u"Mine")), copy->id());
    EXPECT_EQ(ascii(KvDbModelDocViewStyle::cast(copy->id().openOrThrow().get())->description()),
              "carried");
    EXPECT_EQ(source.openOrThrow()->ownerObjectId(), dictionaryOf(database.get(), false));
    // Both drawings start the next case without styles.
    KvDbDictionary::cast(into.openOrThrow(KvDb::openForWriting).get())->removeId(copy->id());
    KvDbDictionary::cast(
        dictionaryOf(database.get(), false).openOrThrow(KvDb::openForWriting).get())
        ->removeId(source);
  }
}

// Saving where the classes cannot go: DXF up to AC1014 takes nothing without the round trip,
// nor Release 12 DXF; DWG and newer DXF keep the style. (The proxy that takes the style's place
// in Release 13 and 14 DXF with the round trip on is the I/O module's, not loaded here.)
TEST_F(ViewStyle, SavingWhereTheStyleCannotGoErasesIt) {
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool roundTrip;
    const char* outcome;  // "kept" or "erased"
  };
  const Case cases[] = {
      {kFileTypeAsciiDxf, KvDb::kDwgAC1014, false, "erased"},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1009, true, "erased"},
      {kFileTypeDwg, KvDb::kDwgAC1014, true, "kept"},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015, true, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version
                                    << " round trip " << c.roundTrip);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addSection();
    {
      const KvDbObjectPtr style = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(style.get())->downgradeForSave(style.get(), c.fileType, c.version);
    }
    const std::string outcome = id.objectErased() ? "erased" : "kept";
    EXPECT_EQ(outcome, c.outcome);
  }
  host.assignSAVEROUNDTRIP(true);
}

// Up to AC1027 display name and flags travel in the round-trip record, which a load reads and
// removes; a style that comes without a display name takes its key.
TEST_F(ViewStyle, DisplayNameAndFlagsTravelThroughOlderFiles) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const auto style = KvDbSectionViewStyle::createInstance();
  style->setDisplayName(KvString(u"Shown"));
  style->setFlags(6);
  const KvDbObjectId id = style->postToDatabase(database.get(), KvString(u"Key"));
  const auto recordItems = [&] {
    std::vector<std::pair<int, std::string>> items;
    const KvSmartPtr<KvDbXrecord> record =
        kvdbExtensionRecord(id.openOrThrow().get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
    if (!record) return items;
    for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain())
      items.emplace_back(item->groupCode(), item->groupCode() == 90
                                                ? std::to_string(item->intValue())
                                                : item->stringValue().toAnsi());
    return items;
  };
  const auto convert = [&](bool save, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    if (save)
      KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), kFileTypeDwg, version);
    else
      KvDbObjectImpl::of(object.get())->upgradeAfterLoad(object.get(), kFileTypeDwg, version);
  };
  convert(true, KvDb::kDwgAC1032);
  EXPECT_TRUE(recordItems().empty()) << "AC1032 files hold the fields themselves";
  convert(true, KvDb::kDwgAC1027);
  const std::vector<std::pair<int, std::string>> expected = {
      {102, "DISPLAYNAME"}, {1, "Shown"}, {102, "FLAGS"}, {90, "6"}};
  EXPECT_EQ(recordItems(), expected);
  // As an AC1027 file brings the style back: without the two fields, with the record.
  {
    const auto loaded = KvDbSectionViewStyle::cast(id.openOrThrow(KvDb::openForWriting).get());
    loaded->setDisplayName(KvString());
    loaded->setFlags(0);
  }
  convert(false, KvDb::kDwgAC1027);
  EXPECT_EQ(ascii(section(id)->displayName()), "Shown");
  EXPECT_EQ(section(id)->flags(), 6);
  EXPECT_TRUE(recordItems().empty());
  // Without a record and a display name the key stands in.
  KvDbSectionViewStyle::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->setDisplayName(KvString());
  convert(false, KvDb::kDwgAC1027);
  EXPECT_EQ(ascii(section(id)->displayName()), "Key");
  // A file may give a style an owner of another kind: it has no key, and both conversions pass
  // it by (the save looks for the key of a style without flags, the load for one without a
  // display name).
  const auto stray = KvDbSectionViewStyle::createInstance();
  stray->setFlags(0);
  const KvDbObjectId strayId = database->addObject(stray.get(), drawing->layer0);
  for (bool save : {true, false}) {
    const KvDbObjectPtr object = strayId.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
    if (!save) KvDbSectionViewStyle::cast(object.get())->setDisplayName(KvString());
    EXPECT_EQ(errorRaisedBy([&] {
                if (save)
                  impl->downgradeForSave(object.get(), kFileTypeDwg, KvDb::kDwgAC1027);
                else
                  impl->upgradeAfterLoad(object.get(), kFileTypeDwg, KvDb::kDwgAC1027);
              }),
              eOk);
  }
  // Without a key to stand in, the save kept the display name in the record.
  EXPECT_EQ(ascii(section(strayId)->displayName()), "Imperial24");
}

// Names are the owner dictionary's keys: a style needs a dictionary as owner, and a name must be
// valid and free.
TEST_F(ViewStyle, NamesAreKeysOfTheOwnerDictionary) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  // Defaults come from a drawing: the one given, else the style's own.
  EXPECT_EQ(errorRaisedBy([] { KvDbSectionViewStyle::createInstance()->setDatabaseDefaults(); }),
            eNoDatabase);
  EXPECT_EQ(errorRaisedBy([] { KvDbDetailViewStyle::createInstance()->setDatabaseDefaults(); }),
            eNoDatabase);
  const auto loose = KvDbSectionViewStyle::createInstance();
  database->addObject(loose.get());
  EXPECT_EQ(errorRaisedBy([&] { (void)loose->name(); }), eOwnerNotSet);
  EXPECT_EQ(errorRaisedBy([&] { loose->setName(KvString(u"A")); }), eOwnerNotSet);
  const auto underStyle = KvDbSectionViewStyle::createInstance();
  database->addObject(underStyle.get(), drawing->layer0);
  EXPECT_EQ(errorRaisedBy([&] { (void)underStyle->name(); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { underStyle->setName(KvString(u"A")); }), eInvalidOwnerObject);

  const auto style = KvDbSectionViewStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { style->postToDatabase(database.get(), KvString()); }),
            eInvalidInput);
  const KvDbObjectId id = style->postToDatabase(database.get(), KvString(u"First"));
  EXPECT_EQ(id.openOrThrow()->ownerObjectId(), database->sectionViewStyleDictionaryId(false));
  EXPECT_EQ(style->postToDatabase(database.get(), KvString(u"Again")), id);
  EXPECT_EQ(ascii(style->name()), "First");
  const auto other = KvDbSectionViewStyle::createInstance();
  other->postToDatabase(database.get(), KvString(u"Second"));
  struct Case {
    std::u16string name;
    KvResult result;
  };
  const Case cases[] = {{u"Second", eInvalidInput},
                        {std::u16string(255, u'n'), eInvalidInput},
                        {u"a<b", eInvalidInput},
                        {std::u16string(254, u'n'), eOk},
                        {u"Renamed", eOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const KvString name(c.name.c_str());
    EXPECT_EQ(errorRaisedBy([&] { style->setName(name); }), c.result);
    if (c.result == eOk) EXPECT_EQ(style->name(), name);
  }
  EXPECT_EQ(ascii(other->name()), "Second");
  // Descriptions hold up to 255 characters.
  EXPECT_EQ(
      errorRaisedBy([&] { style->setDescription(KvString(std::u16string(256, u'd').c_str())); }),
      eInvalidInput);
  style->setDescription(KvString(std::u16string(255, u'd').c_str()));
  EXPECT_EQ(style->description().length(), 255);
}

}  // namespace

}  // namespace kvdbmodeldocviewstyletest

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimOverrides.h"
#include "KvDbArcDimension.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimensionDrawing.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFcf.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvdbdimoverridestest {

namespace {

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    reports.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> reports;
};

// One item of extended data written as "code:value".
struct Item {
  int code;
  std::string text;
  double real = 0;
};
Item str(int code, const char* text) { return {code, text}; }
Item i16(int code, int value) { return {code, std::to_string(value)}; }
Item real(int code, double value) { return {code, "", value}; }
Item handle(const std::string& hex) { return {1005, hex}; }

KvResBufPtr makeItem(const Item& item) {
  if (item.code == 1040) return KvResBuf::createWithReal(1040, item.real);
  if (item.code == 1070) return KvResBuf::createWithInt16(1070, int16_t(std::stoi(item.text)));
  if (item.code == 1005) {
    KvResBufPtr made = KvResBuf::create(1005);
    made->storeHandle(KvDbHandle::fromHexText(item.text.c_str()));
    return made;
  }
  const std::u16string text(item.text.begin(), item.text.end());
  return KvResBuf::createWithString(item.code, KvString(text.c_str()));
}

KvResBufPtr chainOf(const std::vector<Item>& items) {
  KvResBufPtr first, last;
  for (const Item& item : items) {
    const KvResBufPtr made = makeItem(item);
    if (last)
      last->linkNext(made.get());
    else
      first = made;
    last = made;
  }
  return first;
}

std::string shown(const KvResBuf* item) {
  char buffer[64];
  switch (item->groupCode()) {
    case 1040:
      std::snprintf(buffer, sizeof buffer, "%g", item->doubleValue());
      return "1040:" + std::string(buffer);
    case 1070:
      return "1070:" + std::to_string(item->int16Value());
    case 1005:
      return "1005:" + std::string(item->handleValue().toHexText().toAnsi());
    default:
      return std::to_string(item->groupCode()) + ":" + item->stringValue().toAnsi();
  }
}

std::string shownChain(const KvResBufPtr& chain) {
  std::string text;
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    text += (text.empty() ? "" : " ") + shown(item.get());
  return text;
}

std::string expectedChain(const std::vector<Item>& items) { return shownChain(chainOf(items)); }

// The items of a list: ACAD, DSTYLE, "{", the pairs given, "}".
std::vector<Item> list(std::vector<Item> pairs, bool closed = true) {
  std::vector<Item> items{str(1001, "ACAD"), str(1000, "DSTYLE"), str(1002, "{")};
  items.insert(items.end(), pairs.begin(), pairs.end());
  if (closed) items.push_back(str(1002, "}"));
  return items;
}

class DimOverridesTest : public KvDbDimensionDrawing {
 protected:
  DimOverridesTest() : KvDbDimensionDrawing(u"MYARROW") {}
  void SetUp() override {
    KvDbDimensionDrawing::SetUp();
    auto d = KvDbRotatedDimension::createInstance();
    dimension = add(d.get());
  }
  KvSmartPtr<KvDbDimension> open(KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbDimension::cast(dimension.openOrThrow(mode).get());
  }
  KvSmartPtr<KvDbDimStyleTableRecord> openStyle() {
    return KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get());
  }
  void setAcad(const std::vector<Item>& items) {
    database->ensureRegApp(KvString(u"ACAD"));
    open()->setXData(chainOf(items).get());
  }
  std::string acad() { return shownChain(open(KvDb::openForReading)->xDataFor(KvString(u"ACAD"))); }

  KvDbObjectId dimension;
};

}  // namespace

TEST_F(DimOverridesTest, SettingDimscaleOnAnObjectWithoutDataWritesTheWholeList) {
  KvDbDimOverrides::setDimscale(*open(), 2.0, true);
  EXPECT_EQ(acad(), "1001:ACAD 1000:DSTYLE 1002:{ 1070:40 1040:2 1002:}");
  EXPECT_TRUE(KvDbDimOverrides::hasDimscale(*open()));
  EXPECT_FALSE(KvDbDimOverrides::hasDimtxt(*open()));
}

TEST_F(DimOverridesTest, WritesKeepOtherItemsAndPutTheNewestPairFirst) {
  setAcad({str(1001, "ACAD"), str(1000, "BEFORE"), i16(1070, 3)});
  KvDbDimOverrides::setDimscale(*open(), 2.0, true);
  EXPECT_EQ(acad(), "1001:ACAD 1000:DSTYLE 1002:{ 1070:40 1040:2 1002:} 1000:BEFORE 1070:3");
  KvDbDimOverrides::setDimtxt(*open(), 0.5, true);
  KvDbDimOverrides::setDimscale(*open(), 3.0, true);
  EXPECT_EQ(acad(),
            "1001:ACAD 1000:DSTYLE 1002:{ 1070:140 1040:0.5 1070:40 1040:3 1002:} "
            "1000:BEFORE 1070:3");
  KvDbDimOverrides::removeOverride(*open(), 140);
  KvDbDimOverrides::removeOverride(*open(), 40);
  KvDbDimOverrides::removeOverride(*open(), 77);
  EXPECT_EQ(acad(), "1001:ACAD 1000:DSTYLE 1002:{ 1002:} 1000:BEFORE 1070:3");
}

TEST_F(DimOverridesTest, APairOfAnotherKindTakesTheNewKindInPlace) {
  setAcad(list({i16(1070, 140), real(1040, 0.5), i16(1070, 40), i16(1070, 7)}));
  KvDbDimOverrides::setDimscale(*open(), 2.5, true);
  EXPECT_EQ(acad(),
            expectedChain(list({i16(1070, 140), real(1040, 0.5), i16(1070, 40), real(1040, 2.5)})));
}

TEST_F(DimOverridesTest, LookupsFollowTheListWalk) {
  struct Case {
    const char* what;
    std::vector<Item> items;  // behind the "{"
    int code;
    const char* found;  // null: no value
  };
  const Case cases[] = {
      {"pair found",
       {i16(1070, 140), real(1040, 0.5), i16(1070, 40), real(1040, 2), str(1002, "}")},
       40,
       "1040:2"},
      {"code absent", {i16(1070, 140), real(1040, 0.5), str(1002, "}")}, 40, nullptr},
      {"first pair wins",
       {i16(1070, 40), real(1040, 1), i16(1070, 40), real(1040, 2), str(1002, "}")},
       40,
       "1040:1"},
      {"no closing item",
       {i16(1070, 77), i16(1070, 1), i16(1070, 40), real(1040, 3)},
       40,
       "1040:3"},
      {"text in a code position",
       {str(1000, "x"), i16(1070, 40), real(1040, 2), str(1002, "}")},
       40,
       nullptr},
      {"pairs behind the closing item",
       {str(1002, "}"), i16(1070, 40), real(1040, 2)},
       40,
       nullptr},
      {"code whose value is the closing item",
       {i16(1070, 40), str(1002, "}"), real(1040, 2)},
       40,
       nullptr},
      {"code item last", {i16(1070, 40)}, 40, nullptr},
      {"negative code sign-extended", {i16(1070, -5), real(1040, 4), str(1002, "}")}, -5, "1040:4"},
  };
  for (const Case& c : cases) {
    std::vector<Item> items{str(1002, "{")};
    items.insert(items.end(), c.items.begin(), c.items.end());
    const KvResBufPtr chain = chainOf(items);
    const KvResBufPtr value = KvDbDimOverrides::findPairValue(chain.get(), c.code);
    EXPECT_EQ(value ? shown(value.get()) : std::string("none"), c.found ? c.found : "none")
        << c.what;
  }
  const KvResBufPtr notABrace = chainOf({str(1002, "}"), i16(1070, 40), real(1040, 1)});
  EXPECT_EQ(KvDbDimOverrides::findPairValue(notABrace.get(), 40).get(), nullptr);
  EXPECT_EQ(KvDbDimOverrides::findPairValue(nullptr, 40).get(), nullptr);
}

TEST_F(DimOverridesTest, OnlyTheBraceBehindTheMarkerOpensTheList) {
  // Another brace group of the application comes first and is not taken for the list.
  setAcad({str(1001, "ACAD"), str(1002, "{"), i16(1070, 40), real(1040, 9), str(1002, "}"),
           str(1000, "DSTYLE"), str(1002, "{"), i16(1070, 40), real(1040, 2), str(1002, "}")});
  const KvResBufPtr item = KvDbDimOverrides::overrideItem(*open(), 40);
  ASSERT_NE(item.get(), nullptr);
  EXPECT_EQ(item->doubleValue(), 2.0);
  KvDbDimOverrides::setDimscale(*open(), 4.0, true);
  EXPECT_EQ(acad(),
            "1001:ACAD 1002:{ 1070:40 1040:9 1002:} 1000:DSTYLE 1002:{ 1070:40 1040:4 "
            "1002:}");
}

// Without a marker the first brace group is the list: it is read, written in place (no second
// list goes in front of it) and read as a whole by the style overrides.
TEST_F(DimOverridesTest, AListWithoutTheMarkerIsReadAndWrittenInPlace) {
  setAcad({str(1001, "ACAD"), str(1002, "{"), i16(1070, 40), real(1040, 9), str(1002, "}"),
           str(1000, "AFTER")});
  const KvResBufPtr item = KvDbDimOverrides::overrideItem(*open(), 40);
  ASSERT_NE(item.get(), nullptr);
  EXPECT_EQ(item->doubleValue(), 9.0);
  EXPECT_EQ(KvDbDimOverrides::dimscale(style, *open(KvDb::openForReading)), 9.0);
  KvDbDimOverrides::setDimtxt(*open(), 0.5, true);
  EXPECT_EQ(acad(),
            "1001:ACAD 1002:{ 1070:140 1040:0.5 1070:40 1040:9 1002:} 1000:AFTER");
  const KvSmartPtr<KvDbDimStyleTableRecord> read = KvDbDimStyleTableRecord::createInstance();
  EXPECT_EQ(kvdbReadDimStyleOverrides(style, *open(KvDb::openForReading), *read), eOk);
  EXPECT_EQ(read->storedDimVars().dimscale, 9.0);
  EXPECT_EQ(read->storedDimVars().dimtxt, 0.5);
}

TEST_F(DimOverridesTest, AStrayItemHidesPairsFromLookupAndRefusesRemoval) {
  setAcad(list({str(1000, "x"), i16(1070, 40), real(1040, 1)}));
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*open(), 40).get(), nullptr);
  try {
    KvDbDimOverrides::removeOverride(*open(), 40);
    FAIL() << "removal went through a stray item";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eBadDxfSequence);
  }
  KvDbDimOverrides::setDimscale(*open(), 2.0, true);
  EXPECT_EQ(acad(), expectedChain(list({i16(1070, 40), real(1040, 2), str(1000, "x"), i16(1070, 40),
                                        real(1040, 1)})));
}

TEST_F(DimOverridesTest, SettersCheckAsTheStyleRecordDoes) {
  using Set = std::function<void(KvDbDimension&)>;
  struct Case {
    const char* what;
    Set set;
    const char* error;  // null: accepted
  };
  using O = KvDbDimOverrides;
  KvCmColor byLayer(KvCmEntityColor::kByLayer);
  const KvDbObjectId layer = drawing->layer0;
  const Case cases[] = {
      {"DIMDEC 0", [](KvDbDimension& d) { O::setDimdec(d, 0, true); }, nullptr},
      {"DIMDEC 8", [](KvDbDimension& d) { O::setDimdec(d, 8, true); }, nullptr},
      {"DIMDEC 9", [](KvDbDimension& d) { O::setDimdec(d, 9, true); },
       "Requires an integer between 0 and 8."},
      {"DIMALTU 1", [](KvDbDimension& d) { O::setDimaltu(d, 1, true); }, nullptr},
      {"DIMALTU 0", [](KvDbDimension& d) { O::setDimaltu(d, 0, true); },
       "Requires an integer between 1 and 8."},
      {"DIMLUNIT 7", [](KvDbDimension& d) { O::setDimlunit(d, 7, true); },
       "Requires an integer between 1 and 6."},
      {"DIMZIN 15", [](KvDbDimension& d) { O::setDimzin(d, 15, true); }, nullptr},
      {"DIMZIN 16", [](KvDbDimension& d) { O::setDimzin(d, 16, true); },
       "Requires an integer between 0 and 15."},
      {"DIMTOLJ 3", [](KvDbDimension& d) { O::setDimtolj(d, 3, true); },
       "Requires an integer between 0 and 2."},
      {"DIMFXLON 2", [](KvDbDimension& d) { O::setDimfxlon(d, 2, true); }, "Requires 0 or 1 only."},
      {"DIMSCALE 0", [](KvDbDimension& d) { O::setDimscale(d, 0.0, true); }, nullptr},
      {"DIMSCALE -1", [](KvDbDimension& d) { O::setDimscale(d, -1.0, true); },
       "Cannot set Dimscale to that value."},
      {"DIMTXT 1e-300", [](KvDbDimension& d) { O::setDimtxt(d, 1e-300, true); }, nullptr},
      {"DIMTXT 0", [](KvDbDimension& d) { O::setDimtxt(d, 0.0, true); },
       "Cannot set Dimtxt to that value."},
      {"DIMTFAC -1", [](KvDbDimension& d) { O::setDimtfac(d, -1.0, true); },
       "Cannot set Dimtfac to that value."},
      {"DIMALTF smallest normal",
       [](KvDbDimension& d) { O::setDimaltf(d, 2.2250738585072014e-308, true); }, nullptr},
      {"DIMALTF 0", [](KvDbDimension& d) { O::setDimaltf(d, 0.0, true); },
       "Requires a real between 2.22507e-308 and 1.79769e+308."},
      {"DIMJOGANG 90 degrees",
       [](KvDbDimension& d) { O::setDimjogang(d, 1.5707963267948966, true); }, nullptr},
      {"DIMJOGANG 4.9 degrees",
       [](KvDbDimension& d) { O::setDimjogang(d, 4.9 * 3.141592653589793 / 180, true); },
       "Requires a real between 0.0872665 and 1.5708."},
      {"DIMLWD -3", [](KvDbDimension& d) { O::setDimlwd(d, -3, true); }, nullptr},
      {"DIMLWD 211", [](KvDbDimension& d) { O::setDimlwd(d, 211, true); }, nullptr},
      {"DIMLWD 7", [](KvDbDimension& d) { O::setDimlwd(d, 7, true); },
       "Cannot set Dimlwd to that value."},
      {"DIMLWD 212", [](KvDbDimension& d) { O::setDimlwd(d, 212, true); },
       "Cannot set Dimlwd to that value."},
      {"DIMBLK a layer", [layer](KvDbDimension& d) { O::setDimblk(d, layer, true); },
       "Cannot set Dimblk to that value."},
      {"DIMCLRD any colour", [byLayer](KvDbDimension& d) { O::setDimclrd(d, byLayer, true); },
       nullptr},
      {"DIMDEC 12 unchecked", [](KvDbDimension& d) { O::setDimdec(d, 12, false); }, nullptr},
      {"DIMSCALE -1 unchecked", [](KvDbDimension& d) { O::setDimscale(d, -1.0, false); }, nullptr},
  };
  for (const Case& c : cases) {
    open()->setXData(chainOf({str(1001, "ACAD")}).get());
    std::string error = "accepted";
    try {
      c.set(*open());
    } catch (const KvError& e) {
      error = e.description().toAnsi();
      EXPECT_EQ(e.resultCode(), eInvalidInput) << c.what;
    }
    EXPECT_EQ(error, c.error ? c.error : "accepted") << c.what;
    // A refused value writes nothing.
    EXPECT_EQ(acad() == "", c.error != nullptr) << c.what;
  }
}

TEST_F(DimOverridesTest, TextStyleNeedsADatabaseAndColoursKeepTheirIndex) {
  auto loose = KvDbRotatedDimension::createInstance();
  try {
    KvDbDimOverrides::setDimtxsty(*loose, KvDbObjectId(), true);
    FAIL() << "a null text style was taken without a database";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.description().toAnsi()), "Cannot set Dimtxsty to that value.");
  }
  KvCmColor red;
  red.setIndexColor(1);
  KvDbDimOverrides::setDimclrd(*open(), KvCmColor(KvCmEntityColor::kByLayer), true);
  KvDbDimOverrides::setDimclre(*open(), KvCmColor(KvCmEntityColor::kByBlock), true);
  KvDbDimOverrides::setDimclrt(*open(), red, true);
  EXPECT_EQ(acad(), expectedChain(list({i16(1070, 178), i16(1070, 1), i16(1070, 177), i16(1070, 0),
                                        i16(1070, 176), i16(1070, 256)})));
}

TEST_F(DimOverridesTest, GettersFallBackFromOverrideToStyleToDefault) {
  openStyle()->putDimscale(2.0);
  openStyle()->putDimtxt(0.3);
  // No override: the style's value, also through the first style when the id is null.
  EXPECT_EQ(KvDbDimOverrides::dimscale(style, *open()), 2.0);
  EXPECT_EQ(KvDbDimOverrides::dimscale(KvDbObjectId(), *open()), 2.0);
  // The override comes first.
  KvDbDimOverrides::setDimscale(*open(), 5.0, true);
  EXPECT_EQ(KvDbDimOverrides::dimscale(style, *open()), 5.0);
  EXPECT_TRUE(host.warnings.empty());
  // An override that cannot be read hides the style: the default, with a warning.
  setAcad(list({i16(1070, 40), i16(1070, 7), i16(1070, 140), str(1000, "x")}));
  EXPECT_EQ(KvDbDimOverrides::dimscale(style, *open()), 1.0);
  ASSERT_EQ(host.warnings.size(), 1u);
  // The code's text, then the object's description.
  const std::string code = KvError(eInvalidDimStyleResBufData).description().toAnsi();
  EXPECT_EQ(host.warnings[0].substr(0, code.size() + 1), code + "\n");
  EXPECT_NE(host.warnings[0].find("Dimension("), std::string::npos) << host.warnings[0];
  EXPECT_EQ(KvDbDimOverrides::dimtxt(style, *open()), 0.18);
  database->databaseImpl()->header_.vars.MEASUREMENT = 1;
  EXPECT_EQ(KvDbDimOverrides::dimtxt(style, *open()), 2.5);
  EXPECT_EQ(host.warnings.size(), 3u);
  // Outside a database, without style: the imperial defaults and no warning.
  auto loose = KvDbRotatedDimension::createInstance();
  EXPECT_EQ(KvDbDimOverrides::dimtxt(KvDbObjectId(), *loose), 0.18);
  EXPECT_EQ(KvDbDimOverrides::dimtih(KvDbObjectId(), *loose), 1);
  EXPECT_EQ(host.warnings.size(), 3u);
}

TEST_F(DimOverridesTest, GettersReadEachKindOfItem) {
  setAcad(list({i16(1070, 176), i16(1070, 300), i16(1070, 177), i16(1070, 256), i16(1070, 78),
                i16(1070, 264), i16(1070, 75), i16(1070, 2), i16(1070, 371), i16(1070, -3),
                i16(1070, 3), str(1000, "mm"), i16(1070, 278), i16(1070, 44)}));
  const auto d = open(KvDb::openForReading);
  EXPECT_TRUE(KvDbDimOverrides::dimclrd(style, *d).followsBlock());
  EXPECT_TRUE(KvDbDimOverrides::dimclre(style, *d).followsLayer());
  EXPECT_EQ(KvDbDimOverrides::dimzin(style, *d), 8);
  EXPECT_EQ(KvDbDimOverrides::dimse1(style, *d), 1);
  EXPECT_EQ(KvDbDimOverrides::dimlwd(style, *d), -3);
  EXPECT_EQ(KvDbDimOverrides::dimpost(style, *d), KvString(u"mm"));
  EXPECT_EQ(KvDbDimOverrides::dimdsep(style, *d), 44);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(DimOverridesTest, ArrowBlocksTakeTheHandleFormBeforeTheLegacyName) {
  setAcad(list({i16(1070, 5), str(1000, "MYARROW"), i16(1070, 6), str(1000, ".")}));
  EXPECT_EQ(KvDbDimOverrides::dimblk(style, *open()), block);
  EXPECT_TRUE(KvDbDimOverrides::dimblk1(style, *open()).isNull());
  // The style's arrow when the object has none.
  openStyle()->putDimblk2(block);
  EXPECT_EQ(KvDbDimOverrides::dimblk2(style, *open()), block);
  // The handle form wins, and setting it drops the legacy pair.
  setAcad(list({i16(1070, 342), handle("0"), i16(1070, 5), str(1000, "MYARROW")}));
  EXPECT_TRUE(KvDbDimOverrides::dimblk(style, *open()).isNull());
  KvDbDimOverrides::setDimblk(*open(), KvDbObjectId(), true);
  EXPECT_EQ(acad(), expectedChain(list({i16(1070, 342), handle("0")})));
}

TEST_F(DimOverridesTest, AuditReportsAndRepairsBrokenLists) {
  const std::string layerHandle = drawing->layer0.handle().toHexText().toAnsi();
  struct Case {
    const char* what;
    std::vector<Item> pairs;
    bool closed;
    std::vector<std::string> reports;
    std::vector<Item> fixedPairs;  // the list after a repair; empty with removed
    bool removed;
  };
  const std::string refused = "|Set to Default";
  const std::string invalid = "Dimension overrides|Invalid|Removed";
  const Case cases[] = {
      {"DIMTAD 7",
       {i16(1070, 77), i16(1070, 7), i16(1070, 140), real(1040, 0)},
       true,
       {"Dimension overrides data with group code 77|Requires an integer between 0 and 4." +
            refused,
        "Dimension overrides data with group code 140|Cannot set Dimtxt to that value." + refused},
       {i16(1070, 77), i16(1070, 0), i16(1070, 140), real(1040, 0.18)},
       false},
      {"DIMTFILL 3",
       {i16(1070, 69), i16(1070, 3)},
       true,
       {"Dimension overrides data with group code 69|Requires an integer between 0 and 2." +
        refused},
       {i16(1070, 69), i16(1070, 0)},
       false},
      {"dangling handle",
       {i16(1070, 340), handle("ABCDE")},
       true,
       {"Dimension overrides data with group code 340|Cannot set Dimtxsty to that value." +
        refused},
       {i16(1070, 340), handle("0")},
       false},
      {"block of a layer",
       {i16(1070, 342), handle(layerHandle)},
       true,
       {"Dimension overrides data with group code 342|Cannot set Dimblk to that value." + refused},
       {i16(1070, 342), handle("0")},
       false},
      {"wrong item kind",
       {i16(1070, 40), i16(1070, 2), i16(1070, 77), i16(1070, 1)},
       true,
       {invalid},
       {},
       true},
      {"missing closing item", {i16(1070, 40), real(1040, 2)}, false, {invalid}, {}, true},
      {"code without value", {i16(1070, 40)}, true, {invalid}, {}, true},
      {"stray item", {i16(1070, 40), real(1040, 2), str(1000, "x")}, true, {invalid}, {}, true},
      {"legacy and unknown pairs",
       {i16(1070, 5), str(1000, "Dot"), i16(1070, 287), i16(1070, 4), i16(1070, 999),
        str(1000, "?"), i16(1070, 290), i16(1070, 5)},
       true,
       {},
       {},
       false},
  };
  for (const bool fixing : {false, true}) {
    for (const Case& c : cases) {
      std::vector<Item> items = list(c.pairs, c.closed);
      items.insert(items.begin() + 1, str(1000, "BEFORE"));
      // Without its "}" the list runs to the end of the data.
      if (c.closed) items.push_back(str(1000, "AFTER"));
      setAcad(items);
      const std::string before = acad();
      RecordingAudit info;
      info.setFixErrors(fixing);
      KvDbDimOverrides::audit(info, *open());
      const std::string what = std::string(c.what) + (fixing ? " fixing" : "");
      EXPECT_EQ(info.reports, c.reports) << what;
      EXPECT_EQ(info.numErrors(), int(c.reports.size())) << what;
      EXPECT_EQ(info.numFixes(), fixing ? int(c.reports.size()) : 0) << what;
      if (!fixing || c.reports.empty()) {
        EXPECT_EQ(acad(), before) << what;
      } else if (c.removed) {
        // Only the list goes; the application's other items stay.
        EXPECT_EQ(acad(), c.closed ? "1001:ACAD 1000:BEFORE 1000:AFTER" : "1001:ACAD 1000:BEFORE")
            << what;
      } else {
        std::vector<Item> fixed = list(c.fixedPairs);
        fixed.insert(fixed.begin() + 1, str(1000, "BEFORE"));
        fixed.push_back(str(1000, "AFTER"));
        EXPECT_EQ(acad(), expectedChain(fixed)) << what;
      }
    }
  }
}

TEST_F(DimOverridesTest, AuditRepairsToMetricDefaultsAndRemovesAListStandingAlone) {
  database->databaseImpl()->header_.vars.MEASUREMENT = 1;
  setAcad(list({i16(1070, 77), i16(1070, 9)}));
  RecordingAudit info;
  info.setFixErrors(true);
  KvDbDimOverrides::audit(info, *open());
  EXPECT_EQ(acad(), expectedChain(list({i16(1070, 77), i16(1070, 1)})));

  // Refused first, unreadable second: both counted, and the list goes with the rewrite.
  setAcad(list({i16(1070, 77), i16(1070, 9), i16(1070, 40), str(1000, "x")}));
  RecordingAudit both;
  both.setFixErrors(true);
  KvDbDimOverrides::audit(both, *open());
  EXPECT_EQ(both.numErrors(), 2);
  EXPECT_EQ(both.numFixes(), 2);
  EXPECT_EQ(acad(), "");
}

TEST_F(DimOverridesTest, FrameAuditChecksItsOverrides) {
  auto frame = KvDbFcf::createInstance();
  const KvDbObjectId id = add(frame.get());
  database->ensureRegApp(KvString(u"ACAD"));
  id.openOrThrow(KvDb::openForWriting)
      ->setXData(chainOf(list({i16(1070, 77), i16(1070, 7)})).get());
  RecordingAudit info;
  info.setFixErrors(true);
  id.openOrThrow(KvDb::openForWriting)->auditObject(info);
  EXPECT_NE(std::find(info.reports.begin(), info.reports.end(),
                      "Dimension overrides data with group code 77|Requires an integer between 0 "
                      "and 4.|Set to Default"),
            info.reports.end());
  const KvResBufPtr tad = KvDbDimOverrides::overrideItem(*id.openOrThrow(), 77);
  ASSERT_NE(tad.get(), nullptr);
  EXPECT_EQ(tad->int16Value(), 0);
}

TEST_F(DimOverridesTest, DimensionAuditChecksItsOverridesLikeTheLeader) {
  using Make = std::function<KvSmartPtr<KvDbDimension>()>;
  struct Case {
    const char* kind;
    Make make;
  };
  const Case cases[] = {
      {"rotated", [] { return KvSmartPtr<KvDbDimension>(KvDbRotatedDimension::createInstance()); }},
      {"aligned", [] { return KvSmartPtr<KvDbDimension>(KvDbAlignedDimension::createInstance()); }},
      {"radial", [] { return KvSmartPtr<KvDbDimension>(KvDbRadialDimension::createInstance()); }},
      {"ordinate",
       [] { return KvSmartPtr<KvDbDimension>(KvDbOrdinateDimension::createInstance()); }},
      {"2-line angular",
       [] { return KvSmartPtr<KvDbDimension>(KvDb2LineAngularDimension::createInstance()); }},
      {"arc", [] { return KvSmartPtr<KvDbDimension>(KvDbArcDimension::createInstance()); }},
      {"large radial",
       [] { return KvSmartPtr<KvDbDimension>(KvDbRadialDimensionLarge::createInstance()); }},
  };
  const std::string tadReport =
      "Dimension overrides data with group code 77|Requires an integer between 0 and 4.|Set to "
      "Default";
  database->ensureRegApp(KvString(u"ACAD"));
  for (const bool fixing : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.kind) + (fixing ? " fixing" : "");
      KvSmartPtr<KvDbDimension> made = c.make();
      const KvDbObjectId id = add(made.get());
      KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->putDimensionStyle(style);
      // DIMTAD 7 is out of range, DIMSCALE 2 is sound and must survive the repair.
      id.openOrThrow(KvDb::openForWriting)
          ->setXData(chainOf(list({i16(1070, 77), i16(1070, 7), i16(1070, 40), real(1040, 2)}))
                         .get());
      RecordingAudit info;
      info.setFixErrors(fixing);
      id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
      EXPECT_EQ(std::count(info.reports.begin(), info.reports.end(), tadReport), 1) << what;
      EXPECT_EQ(info.numFixes(), fixing ? info.numErrors() : 0) << what;
      const KvSmartPtr<KvDbObject> after = id.openOrThrow();
      const KvResBufPtr tad = KvDbDimOverrides::overrideItem(*after, 77);
      ASSERT_NE(tad.get(), nullptr) << what;
      EXPECT_EQ(tad->int16Value(), fixing ? 0 : 7) << what;
      const KvResBufPtr scale = KvDbDimOverrides::overrideItem(*after, 40);
      ASSERT_NE(scale.get(), nullptr) << what;
      EXPECT_EQ(scale->doubleValue(), 2.0) << what;
    }
  }
}

}  // namespace kvdbdimoverridestest

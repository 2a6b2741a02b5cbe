#include "KvDbDimVarSet.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbTestObjects.h"
#include "KvTestSupport.h"

namespace kvdbdimvarsettest {

namespace {

class DimVarSet : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
  }
  void TearDown() override {
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
};

// One variable as its x-data item gives it: the item's code and its value (texts and handles
// are empty in every default, so their value column is 0).
struct DefaultRow {
  const char* name;
  int32_t code;
  int32_t itemCode;
  double imperial;
  double metric;
};

const DefaultRow kDefaults[] = {
    {"DIMADEC", 179, 1070, 0, 0},
    {"DIMALT", 170, 1070, 0, 0},
    {"DIMALTD", 171, 1070, 2, 3},
    {"DIMALTF", 143, 1040, 25.4, 0.03937007874016},
    {"DIMALTRND", 148, 1040, 0.0, 0.0},
    {"DIMALTTD", 274, 1070, 2, 3},
    {"DIMALTTZ", 286, 1070, 0, 0},
    {"DIMALTU", 273, 1070, 2, 2},
    {"DIMALTZ", 285, 1070, 0, 0},
    {"DIMAPOST", 4, 1000, 0, 0},
    {"DIMASZ", 41, 1040, 0.18, 2.5},
    {"DIMATFIT", 289, 1070, 3, 3},
    {"DIMAUNIT", 275, 1070, 0, 0},
    {"DIMAZIN", 79, 1070, 0, 0},
    {"DIMBLK", 342, 1005, 0, 0},
    {"DIMBLK1", 343, 1005, 0, 0},
    {"DIMBLK2", 344, 1005, 0, 0},
    {"DIMCEN", 141, 1040, 0.09, 2.5},
    {"DIMCLRD", 176, 1070, 0, 0},
    {"DIMCLRE", 177, 1070, 0, 0},
    {"DIMCLRT", 178, 1070, 0, 0},
    {"DIMDEC", 271, 1070, 4, 2},
    {"DIMDLE", 46, 1040, 0.0, 0.0},
    {"DIMDLI", 43, 1040, 0.38, 3.75},
    {"DIMDSEP", 278, 1070, 46, 44},
    {"DIMEXE", 44, 1040, 0.18, 1.25},
    {"DIMEXO", 42, 1040, 0.0625, 0.625},
    {"DIMFRAC", 276, 1070, 0, 0},
    {"DIMGAP", 147, 1040, 0.09, 0.625},
    {"DIMJUST", 280, 1070, 0, 0},
    {"DIMLDRBLK", 341, 1005, 0, 0},
    {"DIMLFAC", 144, 1040, 1.0, 1.0},
    {"DIMLIM", 72, 1070, 0, 0},
    {"DIMLUNIT", 277, 1070, 2, 2},
    {"DIMLWD", 371, 1070, -2, -2},
    {"DIMLWE", 372, 1070, -2, -2},
    {"DIMPOST", 3, 1000, 0, 0},
    {"DIMRND", 45, 1040, 0.0, 0.0},
    {"DIMSAH", 173, 1070, 0, 0},
    {"DIMSCALE", 40, 1040, 1.0, 1.0},
    {"DIMSD1", 281, 1070, 0, 0},
    {"DIMSD2", 282, 1070, 0, 0},
    {"DIMSE1", 75, 1070, 0, 0},
    {"DIMSE2", 76, 1070, 0, 0},
    {"DIMSOXD", 175, 1070, 0, 0},
    {"DIMTAD", 77, 1070, 0, 1},
    {"DIMTDEC", 272, 1070, 4, 2},
    {"DIMTFAC", 146, 1040, 1.0, 1.0},
    {"DIMTIH", 73, 1070, 1, 0},
    {"DIMTIX", 174, 1070, 0, 0},
    {"DIMTM", 48, 1040, 0.0, 0.0},
    {"DIMTMOVE", 279, 1070, 0, 0},
    {"DIMTOFL", 172, 1070, 0, 1},
    {"DIMTOH", 74, 1070, 1, 0},
    {"DIMTOL", 71, 1070, 0, 0},
    {"DIMTOLJ", 283, 1070, 1, 0},
    {"DIMTP", 47, 1040, 0.0, 0.0},
    {"DIMTSZ", 142, 1040, 0.0, 0.0},
    {"DIMTVP", 145, 1040, 0.0, 0.0},
    {"DIMTXSTY", 340, 1005, 0, 0},
    {"DIMTXT", 140, 1040, 0.18, 2.5},
    {"DIMTZIN", 284, 1070, 0, 8},
    {"DIMUPT", 288, 1070, 0, 0},
    {"DIMZIN", 78, 1070, 0, 8},
    {"DIMFXL", 49, 1040, 1.0, 1.0},
    {"DIMFXLON", 290, 1070, 0, 0},
    {"DIMJOGANG", 50, 1040, 0.7853981633974483, 0.7853981633974483},
    {"DIMTFILL", 69, 1070, 0, 0},
    {"DIMTFILLCLR", 70, 1070, 0, 0},
    {"DIMARCSYM", 90, 1070, 0, 0},
    {"DIMLTYPE", 345, 1005, 0, 0},
    {"DIMLTEX1", 346, 1005, 0, 0},
    {"DIMLTEX2", 347, 1005, 0, 0},
    {"DIMTXTDIRECTION", 294, 1070, 0, 0},
    {"DIMMZF", 297, 1040, 100.0, 100.0},
    {"DIMMZS", 298, 1000, 0, 0},
    {"DIMALTMZF", 295, 1040, 100.0, 100.0},
    {"DIMALTMZS", 296, 1000, 0, 0},
};

// The value of an item as a number; texts and handles must be empty and count as 0.
double numberOf(const KvResBuf& item) {
  switch (item.groupCode()) {
    case 1040:
      return item.doubleValue();
    case 1070:
      return item.int16Value();
    case 1000:
      return item.stringValue().isEmpty() ? 0.0 : -12345.0;
    default:
      return double(item.handleValue().value());
  }
}

void expectDefaults(const KvDbDimVarSet& set, bool metric) {
  for (const DefaultRow& row : kDefaults) {
    SCOPED_TRACE(row.name);
    const KvResBufPtr item = set.valueByGroupCode(row.code);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->groupCode(), row.itemCode);
    EXPECT_EQ(numberOf(*item), metric ? row.metric : row.imperial);
  }
}

}  // namespace

TEST_F(DimVarSet, DefaultsOfBothSystemsByGroupCode) {
  ASSERT_EQ(std::size(kDefaults), 78u);
  KvDbDimVarSet set;
  expectDefaults(set, false);
  set.setDefaults(1);
  expectDefaults(set, true);
  set.setDefaults(0);
  expectDefaults(set, false);
  set.setDefaults(-1);
  expectDefaults(set, true);
  expectDefaults(kvdbDefaultDimVarSet(), false);
}

TEST_F(DimVarSet, DefaultsKeepTheirExactTypes) {
  KvDbDimVarSet set;
  set.setDefaults(1);
  // The metric factor is the 14-digit decimal, not the exact reciprocal of 25.4.
  EXPECT_EQ(set.dimaltf, 0.03937007874016);
  EXPECT_NE(set.dimaltf, 1.0 / 25.4);
  EXPECT_EQ(set.dimlwd, -2);
  EXPECT_EQ(set.dimlwe, -2);
  for (const KvCmColor* c : {&set.dimclrd, &set.dimclre, &set.dimclrt, &set.dimtfillclr})
    EXPECT_TRUE(c->followsBlock());
  EXPECT_TRUE(set.dimblk.isNull());
  EXPECT_TRUE(set.dimpost.isEmpty());
}

TEST_F(DimVarSet, AssignmentCopiesEveryVariable) {
  KvDbDimVarSet source;
  source.setDefaults(1);
  source.dimpost = KvString(u"<> mm");
  source.dimclrt.setIndexColor(3);
  source.dimlwd = 35;
  KvDbDimVarSet target;
  target = source;
  for (const DefaultRow& row : kDefaults) {
    SCOPED_TRACE(row.name);
    const KvResBufPtr a = source.valueByGroupCode(row.code);
    const KvResBufPtr b = target.valueByGroupCode(row.code);
    EXPECT_EQ(a->groupCode(), b->groupCode());
    if (a->groupCode() == 1000)
      EXPECT_EQ(a->stringValue(), b->stringValue());
    else
      EXPECT_EQ(numberOf(*a), numberOf(*b));
  }
  EXPECT_EQ(target.dimpost, KvString(u"<> mm"));
  EXPECT_EQ(target.dimclrt, source.dimclrt);
}

TEST_F(DimVarSet, DimfitSplitsAndJoins) {
  KvDbDimVarSet set;
  for (int32_t v = 0; v <= 5; ++v) {
    set.setDimfit(v);
    EXPECT_EQ(set.dimfit(), v) << v;
  }
  struct Case {
    int32_t dimfit, atfit, tmove;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0, 0}, {3, 3, 0}, {4, 3, 1}, {5, 3, 2}, {6, 3, 0}, {-1, 3, 0}}) {
    set.setDimfit(c.dimfit);
    EXPECT_EQ(set.dimatfit, c.atfit) << c.dimfit;
    EXPECT_EQ(set.dimtmove, c.tmove) << c.dimfit;
  }
  set.setDimfit(6);
  EXPECT_EQ(set.dimfit(), 3);
  // The joined value over the whole grid and beyond it.
  const int32_t grid[3][4] = {{0, 1, 2, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}};
  for (int32_t tmove = -1; tmove <= 3; ++tmove)
    for (int32_t atfit = -1; atfit <= 4; ++atfit) {
      const bool inside = tmove >= 0 && tmove <= 2 && atfit >= 0 && atfit <= 3;
      EXPECT_EQ(kvdbDimfitFromAtfitTmove(atfit, tmove), inside ? grid[tmove][atfit] : 3)
          << atfit << " " << tmove;
    }
}

TEST_F(DimVarSet, DimunitSplitsAndJoins) {
  KvDbDimVarSet set;
  for (int32_t v = 1; v <= 8; ++v) {
    set.setDimunit(v);
    EXPECT_EQ(set.dimunit(), v) << v;
  }
  for (int32_t v : {0, 9, -1}) {
    set.setDimunit(v);
    EXPECT_EQ(set.dimlunit, 2) << v;
    EXPECT_EQ(set.dimfrac, 2) << v;
    EXPECT_EQ(set.dimunit(), 2) << v;
  }
  const int32_t grid[3][6] = {{1, 2, 3, 4, 5, 8}, {1, 2, 3, 4, 5, 8}, {1, 2, 3, 6, 7, 8}};
  for (int32_t frac = -1; frac <= 3; ++frac)
    for (int32_t lunit = 0; lunit <= 7; ++lunit) {
      const bool inside = frac >= 0 && frac <= 2 && lunit >= 1 && lunit <= 6;
      EXPECT_EQ(kvdbDimunitFromLunitFrac(lunit, frac), inside ? grid[frac][lunit - 1] : 2)
          << lunit << " " << frac;
    }
}

TEST_F(DimVarSet, CodesThatNameNoVariableGiveNothing) {
  const KvDbDimVarSet set;
  for (int32_t code : {5, 6, 7, 287, 270, 0, -1, 999, 1040})
    EXPECT_FALSE(set.valueByGroupCode(code)) << code;
}

TEST_F(DimVarSet, TrueColourTravelsAsItsNearestIndex) {
  KvDbDimVarSet set;
  set.dimclrd.assignRgb(255, 0, 0);
  const KvResBufPtr item = set.valueByGroupCode(176);
  ASSERT_EQ(item->groupCode(), 1070);
  EXPECT_EQ(item->int16Value(), 1);
  set.setByGroupCode(176, item.get(), nullptr);
  EXPECT_TRUE(set.dimclrd.isIndexed());
  EXPECT_EQ(set.dimclrd.indexValue(), 1);
}

TEST_F(DimVarSet, SettingByGroupCodeConvertsWithoutChecks) {
  KvDbDimVarSet set;
  set.setByGroupCode(371, KvResBuf::createWithInt16(1070, -3).get(), nullptr);
  EXPECT_EQ(set.dimlwd, -3);
  set.dimclrd.setIndexColor(5);
  set.setByGroupCode(176, KvResBuf::createWithInt16(1070, 300).get(), nullptr);
  EXPECT_TRUE(set.dimclrd.followsBlock());
  set.setByGroupCode(173, KvResBuf::createWithInt16(1070, 7).get(), nullptr);
  EXPECT_EQ(set.dimsah, 1);
  set.setByGroupCode(283, KvResBuf::createWithInt16(1070, 0x1FF).get(), nullptr);
  EXPECT_EQ(set.dimtolj, 0xFF);
  set.setByGroupCode(40, KvResBuf::createWithReal(1040, -4.5).get(), nullptr);
  EXPECT_EQ(set.dimscale, -4.5);
  set.setByGroupCode(3, KvResBuf::createWithString(1000, u"<>\"").get(), nullptr);
  EXPECT_EQ(set.dimpost, KvString(u"<>\""));

  const KvDbDimVarSet before = set;
  set.setByGroupCode(999, KvResBuf::createWithReal(1040, 2.0).get(), nullptr);
  EXPECT_EQ(set.dimscale, before.dimscale);
}

TEST_F(DimVarSet, RefusedValuesChangeNothing) {
  KvDbDimVarSet set;
  const KvResBufPtr text = KvResBuf::createWithString(1000, u"x");
  const KvResBufPtr handle = KvResBuf::createWithString(1005, u"1F");
  const KvResBufPtr real = KvResBuf::createWithReal(1040, 1.0);
  // The names that need no block lookup still need the database the lookup would use.
  const KvResBufPtr dot = KvResBuf::createWithString(1000, u".");
  const KvResBufPtr empty = KvResBuf::createWithString(1000, u"");
  struct Case {
    int32_t code;
    const KvResBuf* value;
    KvResult expected;
  };
  const Case cases[] = {
      {40, nullptr, eInvalidResBuf},    {999, nullptr, eInvalidResBuf},
      {40, text.get(), eInvalidResBuf}, {176, real.get(), eInvalidResBuf},
      {342, handle.get(), eNoDatabase}, {5, text.get(), eNoDatabase},
      {6, text.get(), eNoDatabase},     {7, text.get(), eNoDatabase},
      {6, dot.get(), eNoDatabase},      {7, empty.get(), eNoDatabase},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorRaisedBy([&] { set.setByGroupCode(c.code, c.value, nullptr); }), c.expected)
        << c.code;
    expectDefaults(set, false);
  }
}

TEST_F(DimVarSet, HandlesResolveInTheGivenDatabase) {
  const KvDbObjectId id = addClosed();
  KvDbDimVarSet set;
  const KvResBufPtr handle = KvResBuf::create(1005);
  handle->storeHandle(id.handle());
  set.setByGroupCode(340, handle.get(), database.get());
  EXPECT_EQ(set.dimtxsty, id);
  const KvResBufPtr back = set.valueByGroupCode(340);
  EXPECT_EQ(back->groupCode(), 1005);
  EXPECT_EQ(back->handleValue(), id.handle());
  // The legacy names that need no block lookup.
  set.setByGroupCode(6, KvResBuf::createWithString(1000, u".").get(), database.get());
  EXPECT_TRUE(set.dimblk1.isNull());
}

TEST_F(DimVarSet, TypedReadersRefuseOtherKinds) {
  double d = 7.0;
  EXPECT_FALSE(kvdbReadDoubleValue(d, KvResBuf::createWithString(1000, u"1.5").get()));
  EXPECT_EQ(d, 7.0);
  EXPECT_FALSE(kvdbReadDoubleValue(d, nullptr));
  EXPECT_TRUE(kvdbReadDoubleValue(d, KvResBuf::createWithReal(1040, 1.5).get()));
  EXPECT_EQ(d, 1.5);

  KvCmColor color;
  color.setIndexColor(4);
  EXPECT_FALSE(kvdbReadColorValue(color, KvResBuf::createWithReal(1040, 1.0).get()));
  EXPECT_EQ(color.indexValue(), 4);
  EXPECT_TRUE(kvdbReadColorValue(color, KvResBuf::createWithInt16(1070, 256).get()));
  EXPECT_TRUE(color.followsLayer());

  int32_t lw = 0;
  EXPECT_TRUE(kvdbReadInt16Value(lw, KvResBuf::createWithInt16(1070, -3).get()));
  EXPECT_EQ(lw, -3);
  uint8_t b = 9;
  EXPECT_FALSE(kvdbReadBoolValue(b, KvResBuf::createWithReal(1040, 1.0).get()));
  EXPECT_EQ(b, 9);
  EXPECT_TRUE(kvdbReadInt8Value(b, KvResBuf::createWithInt16(1070, 0x102).get()));
  EXPECT_EQ(b, 2);

  // A handle without a database is not a refused kind: the error passes out.
  KvDbObjectId id;
  const KvResBufPtr handle = KvResBuf::createWithString(1005, u"1F");
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadObjectIdValue(id, handle.get(), nullptr); }), eNoDatabase);
}

}  // namespace kvdbdimvarsettest

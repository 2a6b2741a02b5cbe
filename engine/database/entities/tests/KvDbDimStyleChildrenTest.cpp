#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvDbArcDimension.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLayerTableRecord.h"

namespace kvdbdimstylechildrentest {

namespace {

constexpr uint16_t kOrdinate = 20, kRotated = 21, kAligned = 22, kThreePointAngular = 23,
                   kTwoLineAngular = 24, kRadial = 25, kDiameter = 26, kLeader = 45,
                   kTolerance = 46, kLine = 19;

class DimStyleChildrenTest : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    standard = recordOf(database->dimStyleTableId(), u"Standard");
    ASSERT_FALSE(standard.isNull());
    ASSERT_EQ(database->fetchDIMSTYLE(), standard);
    // The parent repeats the database's variables exactly.
    openStyle(standard, KvDb::openForWriting)->storeDimVars(database->databaseImpl()->header_.dim);
  }
  static KvDbDimStyleTableRecordPtr openStyle(KvDbObjectId id,
                                              KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDimStyleTableRecord::cast(id.openOrThrow(mode).get());
  }
  // A child of "Standard" whose DIMASZ differs from every other value in play.
  KvDbObjectId addChild(const KvChar* suffix, double dimasz) {
    KvDbDimVarSet vars = database->databaseImpl()->header_.dim;
    vars.dimasz = dimasz;
    const KvDbDimStyleTableRecordPtr child = KvDbDimStyleTableRecord::createInstance();
    child->storeDimVars(vars);
    return addRecord(database->dimStyleTableId(), child.get(),
                     (KvString(u"Standard") + suffix).c_str());
  }
  // The variables a new dimension of the class takes, and the style they come with.
  std::pair<KvDbDimVarSet, KvDbObjectId> varsFor(uint16_t type) {
    const KvDbDimStyleTableRecordPtr target = KvDbDimStyleTableRecord::createInstance();
    KvDbObjectId style;
    EXPECT_EQ(database->dimVarsForDimensionClass(kvdbBuiltinClass(type), target.get(), style), eOk);
    return {target->storedDimVars(), style};
  }
  KvDbObjectId standard;
};

}  // namespace

TEST_F(DimStyleChildrenTest, EachKindFindsTheChildOfItsSuffix) {
  const KvDbObjectId children[] = {addChild(u"$0", 1.0), addChild(u"$2", 2.0),
                                   addChild(u"$3", 3.0), addChild(u"$4", 4.0),
                                   addChild(u"$6", 6.0), addChild(u"$7", 7.0)};
  const struct {
    uint16_t type;
    KvDbObjectId expected;
  } cases[] = {
      {kAligned, children[0]},  {kRotated, children[0]},        {kTwoLineAngular, children[1]},
      {kThreePointAngular, children[1]}, {kDiameter, children[2]}, {kRadial, children[3]},
      {kOrdinate, children[4]}, {kLeader, children[5]},         {kTolerance, children[5]},
      {kLine, KvDbObjectId()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(kvdbBuiltinClass(c.type), nullptr);
    EXPECT_EQ(database->dimStyleChildId(standard, kvdbBuiltinClass(c.type)), c.expected);
  }
  EXPECT_TRUE(database->dimStyleChildId(standard, nullptr).isNull());
  EXPECT_TRUE(database->dimStyleChildId(KvDbObjectId(), kvdbBuiltinClass(kLeader)).isNull());
}

// Two kinds have no built-in number and are found by their class names at the comparison.
TEST_F(DimStyleChildrenTest, ClassesKnownByNameFindTheirChildren) {
  const KvDbObjectId zero = addChild(u"$0", 1.0);
  const KvDbObjectId four = addChild(u"$4", 4.0);
  const struct {
    const KvRxClass* dimensionClass;
    KvDbObjectId expected;
    double dimasz;
  } cases[] = {
      {KvDbArcDimension::staticClass(), zero, 1.0},
      {KvDbRadialDimensionLarge::staticClass(), four, 4.0},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.dimensionClass, nullptr);
    SCOPED_TRACE(c.dimensionClass->className().toAnsi());
    EXPECT_EQ(database->dimStyleChildId(standard, c.dimensionClass), c.expected);
    const KvDbDimStyleTableRecordPtr target = KvDbDimStyleTableRecord::createInstance();
    KvDbObjectId style;
    EXPECT_EQ(database->dimVarsForDimensionClass(c.dimensionClass, target.get(), style), eOk);
    EXPECT_EQ(style, c.expected);
    EXPECT_EQ(target->storedDimVars().dimasz, c.dimasz);
  }
}

// Every kind of value is compared with the parent exactly: a text differing only in letter case,
// a real one step of rounding away, another id or colour each keep the database's own value;
// equal values take the child's.
TEST_F(DimStyleChildrenTest, EachValueKindFollowsTheChildOnlyWhenTheParentRepeatsTheDatabase) {
  KvDbDimVarSet childVars = database->databaseImpl()->header_.dim;
  childVars.dimpost = KvString(u"child<>");
  childVars.dimtxt = 7.25;
  childVars.dimtad = 3;
  childVars.dimtxsty = recordOf(database->textStyleTableId(), KvDimStyleNames::kTextStyle);
  ASSERT_FALSE(childVars.dimtxsty.isNull());
  ASSERT_NE(childVars.dimtxsty, database->fetchDIMTXSTY());
  childVars.dimclrd.setIndexColor(5);
  const KvDbDimStyleTableRecordPtr childRecord = KvDbDimStyleTableRecord::createInstance();
  childRecord->storeDimVars(childVars);
  const KvDbObjectId child =
      addRecord(database->dimStyleTableId(), childRecord.get(), u"Standard$2");

  KvDbDimVarSet parentVars = database->databaseImpl()->header_.dim;
  // The parent disagrees with the database on DIMPOST (letter case only) and DIMTXT (the
  // smallest step), and agrees on DIMTAD, DIMTXSTY and DIMCLRD.
  database->assignDIMPOST(KvString(u"mm"));
  parentVars.dimpost = KvString(u"MM");
  parentVars.dimtxt = std::nextafter(database->fetchDIMTXT(), 1e9);
  openStyle(standard, KvDb::openForWriting)->storeDimVars(parentVars);

  const auto [vars, style] = varsFor(kThreePointAngular);
  EXPECT_EQ(style, child);
  EXPECT_EQ(vars.dimpost, KvString(u"mm"));
  EXPECT_EQ(vars.dimtxt, database->fetchDIMTXT());
  EXPECT_EQ(vars.dimtad, 3);
  EXPECT_EQ(vars.dimtxsty, childVars.dimtxsty);
  EXPECT_EQ(vars.dimclrd.indexValue(), 5);
}

TEST_F(DimStyleChildrenTest, AngularTakesTheChildOnlyWhileTheDatabaseRepeatsTheParent) {
  const KvDbObjectId child = addChild(u"$2", 0.75);
  const double parentValue = openStyle(standard)->storedDimVars().dimasz;
  ASSERT_EQ(database->fetchDIMASZ(), parentValue);
  for (uint16_t type : {kTwoLineAngular, kThreePointAngular}) {
    SCOPED_TRACE(type);
    const auto [vars, style] = varsFor(type);
    EXPECT_EQ(style, child);
    EXPECT_EQ(vars.dimasz, 0.75);
    // Values the child shares with the parent come through unchanged.
    EXPECT_EQ(vars.dimtxt, database->fetchDIMTXT());
  }
  database->assignDIMASZ(0.3);
  const auto [vars, style] = varsFor(kTwoLineAngular);
  EXPECT_EQ(style, child);
  EXPECT_EQ(vars.dimasz, 0.3);
  // A kind without child gets the database's set and the current style.
  const auto [radial, radialStyle] = varsFor(kRadial);
  EXPECT_EQ(radialStyle, standard);
  EXPECT_EQ(radial.dimasz, 0.3);
}

TEST_F(DimStyleChildrenTest, LeadersAndTolerancesUseTheSevenChild) {
  const KvDbObjectId child = addChild(u"$7", 1.5);
  addChild(u"$2", 2.5);
  for (uint16_t type : {kLeader, kTolerance}) {
    SCOPED_TRACE(type);
    const auto [vars, style] = varsFor(type);
    EXPECT_EQ(style, child);
    EXPECT_EQ(vars.dimasz, 1.5);
  }
  // A line is no dimension: the database's variables unchanged, the current style.
  const auto [vars, style] = varsFor(kLine);
  EXPECT_EQ(style, standard);
  EXPECT_EQ(vars.dimasz, database->fetchDIMASZ());
}

TEST_F(DimStyleChildrenTest, AChildBelongsToTheParentsCurrentName) {
  const KvDbObjectId child = addChild(u"$4", 4.5);
  ASSERT_EQ(database->dimStyleChildId(standard, kvdbBuiltinClass(kRadial)), child);
  openStyle(standard, KvDb::openForWriting)->putName(KvString(u"Renamed"));
  EXPECT_TRUE(database->dimStyleChildId(standard, kvdbBuiltinClass(kRadial)).isNull());
}

// A style whose owner link points at another table is refused there, even when that table has
// a record of the child's name; a sound owner finds the child.
TEST_F(DimStyleChildrenTest, OnlyTheDimensionStyleTableHoldsChildren) {
  const KvDbObjectId child = addChild(u"$7", 7.0);
  const KvDbLayerTableRecordPtr layer = KvDbLayerTableRecord::createInstance();
  addRecord(database->layerTableId(), layer.get(), u"Standard$7");
  const struct {
    const char* what;
    KvDbObjectId owner;
    KvResult error;
    KvDbObjectId expected;
  } cases[] = {
      {"dimension style table", database->dimStyleTableId(), eOk, child},
      {"layer table", database->layerTableId(), eNotThatKindOfClass, KvDbObjectId()},
      {"named objects dictionary", database->namedObjectsDictionaryId(), eNotThatKindOfClass,
       KvDbObjectId()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openStyle(standard, KvDb::openForWriting)->assignOwnerId(c.owner);
    KvResult error = eOk;
    KvDbObjectId found;
    try {
      found = database->dimStyleChildId(standard, kvdbBuiltinClass(kLeader));
    } catch (const KvError& e) {
      error = e.resultCode();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(found, c.expected);
  }
  openStyle(standard, KvDb::openForWriting)->assignOwnerId(database->dimStyleTableId());
}

TEST_F(DimStyleChildrenTest, AStyleOfAnotherClassIsRefused) {
  const KvDbObjectId layer = recordOf(database->layerTableId(), u"0");
  try {
    database->dimStyleChildId(layer, kvdbBuiltinClass(kLeader));
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

}  // namespace kvdbdimstylechildrentest

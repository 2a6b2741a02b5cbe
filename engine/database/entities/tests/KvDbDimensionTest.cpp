#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvAnsiString.h"
#include "KvAuditInfo.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbArcDimension.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbConversionScope.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimensionDrawing.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionXData.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbField.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMText.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvFdFieldEngine.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvdbdimensiontest {

namespace {

constexpr double kPi = std::numbers::pi;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

class DimensionTest : public KvDbDimensionDrawing {
 protected:
  DimensionTest() : KvDbDimensionDrawing(u"DIMBLOCK") {}
  KvDbObjectId addRotated(bool withStyle = true) {
    auto d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    d->putDimLinePoint(KvGePoint3d(10, 4, 0));
    d->putTextPosition(KvGePoint3d(5, 4, 0));
    if (withStyle) d->putDimensionStyle(style);
    return add(d.get());
  }
  template <class T>
  KvSmartPtr<T> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return T::cast(id.openOrThrow(mode).get());
  }
  // A DIMENSION record of a DXF file of the version; groups follow the record name.
  KvSmartPtr<KvDbDimension> load(const std::string& groups, KvDb::DwgVersion version) {
    const std::string text = "0\nDIMENSION\n" + groups + "0\nEOF\n";
    return KvDbDimension::cast(loadDxf(database.get(), text, version).get());
  }
};

TEST_F(DimensionTest, NewDimensionHasTheDocumentedDefaults) {
  const auto d = KvDbAlignedDimension::createInstance();
  EXPECT_EQ(d->fetchMeasurement(), -1.0);
  EXPECT_EQ(d->fetchAttachmentPoint(), 5);
  EXPECT_EQ(d->fetchLineSpacingStyle(), 1);
  EXPECT_EQ(d->fetchLineSpacingFactor(), 1.0);
  EXPECT_EQ(d->fetchNormal().z, 1.0);
  const KvGeScale3d scale = d->fetchBlockScale();
  EXPECT_EQ(scale.sx * scale.sy * scale.sz, 1.0);
  EXPECT_TRUE(d->isDimBlockExclusive());
  EXPECT_TRUE(d->fetchDimensionText().isEmpty());
  EXPECT_TRUE(d->fetchBlockTransform().isEqualTo(KvGeMatrix3d()));
  // A rotation beyond 1e10 counts as none.
  d->dimensionImpl()->blockRotation_ = 2e10;
  EXPECT_TRUE(d->fetchBlockTransform().isEqualTo(KvGeMatrix3d()));
}

TEST_F(DimensionTest, TextWithFieldCodesKeepsThemAndGetsItsTextField) {
  struct Case {
    const char16_t* given;
    const char16_t* stored;
    bool field;
  };
  const Case cases[] = {
      {u"plain <>", u"plain <>", false},
      {u"\\U+0041b\\U+0063", u"Abc", false},
      {u"Made %<\\AcVar Filename>%", u"Made %<\\AcVar Filename>%", true},
      {u"%<\\AcVar Date \\f \"M/d/yyyy\">% <>", u"%<\\AcVar Date \\f \"M/d/yyyy\">% <>", true},
      // An unclosed code is no field.
      {u"broken %<\\AcVar Date", u"broken %<\\AcVar Date", false},
  };
  const KvDbObjectId id = addRotated();
  for (const Case& c : cases) {
    const std::string what = KvString(c.given).toAnsi();
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    d->putDimensionText(KvString(c.given));
    EXPECT_EQ(d->fetchDimensionText(), KvString(c.stored)) << what;
    const KvSmartPtr<KvDbObject> field = d->openField(KvString(u"TEXT"), KvDb::openForReading);
    EXPECT_EQ(field != nullptr, c.field) << what;
  }
  // The text that follows a field drops the field it had.
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  d->putDimensionText(KvString(u"Made %<\\AcVar Filename>%"));
  ASSERT_NE(d->openField(KvString(u"TEXT"), KvDb::openForReading), nullptr);
  d->putDimensionText(KvString(u"none"));
  EXPECT_EQ(d->openField(KvString(u"TEXT"), KvDb::openForReading), nullptr);
}

// A dimension not yet in a drawing holds its fields itself; a new text drops all of them, as
// only the text's own field could stand for what the text says.
TEST_F(DimensionTest, NewTextDropsEveryFieldAHeldDimensionKeeps) {
  for (const char16_t* text : {u"plain", u""}) {
    SCOPED_TRACE(KvString(text).toAnsi());
    const auto d = KvDbRotatedDimension::createInstance();
    const KvDbFieldPtr other =
        kvdbCreateFieldFromText(KvString(u"%<\\AcVar Date>%"), database.get());
    ASSERT_TRUE(other);
    d->putField(KvString(u"OTHER"), other.get());
    ASSERT_TRUE(d->hasFields());
    d->putDimensionText(KvString(text));
    EXPECT_EQ(d->openField(KvString(u"OTHER"), KvDb::openForReading), nullptr);
    EXPECT_FALSE(d->hasFields());
  }
}

// A dimension whose style was erased takes the drawing's current style, and overrides keep it
// looking as the drawing's current values made it; a live style stays.
TEST_F(DimensionTest, AnErasedStyleGivesWayToTheCurrentOneWithTheDrawingsValues) {
  database->databaseImpl()->header_.vars.DIMSTYLE = style;
  database->databaseImpl()->header_.dim.dimasz = 0.75;
  for (const bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erased" : "live");
    const KvDbObjectId other =
        addRecord(database->dimStyleTableId(), KvDbDimStyleTableRecord::createInstance().get(),
                  erase ? u"Erased" : u"Live");
    KvDbDimStyleTableRecord::cast(other.openOrThrow(KvDb::openForWriting).get())->putDimasz(2.0);
    const auto made = KvDbRotatedDimension::createInstance();
    made->putDimensionStyle(other);
    const KvDbObjectId id = add(made.get());
    if (erase) ASSERT_EQ(other.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    d->replaceErasedStyle();
    EXPECT_EQ(d->fetchDimensionStyle(), erase ? style : other);
    EXPECT_DOUBLE_EQ(d->fetchDimasz(), erase ? 0.75 : 2.0);
  }
}

TEST_F(DimensionTest, BlockTransformPlacesTheBlockInThePlane) {
  const auto d = KvDbRadialDimension::createInstance();
  d->putNormal(KvGeVector3d(0, 0, -1));
  d->putTextPosition(KvGePoint3d(0, 0, -3));  // elevation 3 in the plane
  d->putBlockInsertionPoint(KvGePoint3d(-2, 1, -3));
  d->dimensionImpl()->blockRotation_ = kPi / 2;
  // Block x axis: rotated to the plane's y, which is world y for the normal (0, 0, -1).
  KvGePoint3d p(1, 0, 0);
  p.applyMatrix(d->fetchBlockTransform());
  expectPoint(p, KvGePoint3d(-2, 2, -3));
}

TEST_F(DimensionTest, PlaneFrameAndCompoundTransformFollowTheNormalAndTheBlockPlacement) {
  const auto d = KvDbRadialDimension::createInstance();
  d->putNormal(KvGeVector3d(0, 0, -1));
  d->dimensionImpl()->definitionPoint_ = KvGePoint3d(1, 2, -3);
  d->putTextPosition(KvGePoint3d(0, 0, -3));
  d->putBlockInsertionPoint(KvGePoint3d(-2, 1, -3));
  d->dimensionImpl()->blockRotation_ = kPi / 2;

  KvGePlane plane;
  int32_t planarity = 0;
  ASSERT_EQ(d->fetchPlane(plane, planarity), eOk);
  EXPECT_EQ(planarity, 1);
  EXPECT_TRUE(plane.isOn(KvGePoint3d(1, 2, -3)));
  EXPECT_TRUE(plane.isOn(KvGePoint3d(-7, 11, -3)));
  EXPECT_FALSE(plane.isOn(KvGePoint3d(1, 2, -2)));

  // The arbitrary-axis frame of (0, 0, -1): x = world y cross normal = (-1, 0, 0), y = world y.
  const KvGeMatrix3d ecs = d->fetchEcsMatrix();
  KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  expectVector(x.applyMatrix(ecs), KvGeVector3d(-1, 0, 0));
  expectVector(y.applyMatrix(ecs), KvGeVector3d(0, 1, 0));
  expectVector(z.applyMatrix(ecs), KvGeVector3d(0, 0, -1));

  // The block's x axis turns to the plane's y; the origin goes to the insertion point, given in
  // world coordinates.
  KvGeMatrix3d compound;
  ASSERT_EQ(d->compoundTransform(compound), eOk);
  KvGePoint3d p(1, 0, 0), o(0, 0, 0);
  expectPoint(p.applyMatrix(compound), KvGePoint3d(-2, 2, -3));
  expectPoint(o.applyMatrix(compound), KvGePoint3d(-2, 1, -3));
}

TEST_F(DimensionTest, EveryKindIsDrawnAsADrawableWhoseBlockDecidesVisibility) {
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> entity;
    bool dimension;
  } cases[] = {
      {"rotated", KvSmartPtr<KvDbEntity>(KvDbRotatedDimension::createInstance().get()), true},
      {"aligned", KvSmartPtr<KvDbEntity>(KvDbAlignedDimension::createInstance().get()), true},
      {"diametric", KvSmartPtr<KvDbEntity>(KvDbDiametricDimension::createInstance().get()), true},
      {"3-point", KvSmartPtr<KvDbEntity>(KvDb3PointAngularDimension::createInstance().get()), true},
      {"arc", KvSmartPtr<KvDbEntity>(KvDbArcDimension::createInstance().get()), true},
      {"large radial", KvSmartPtr<KvDbEntity>(KvDbRadialDimensionLarge::createInstance().get()),
       true},
      {"line", KvSmartPtr<KvDbEntity>(KvDbLine::createInstance().get()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t flags = c.entity->applyTraitsDefault(nullptr);
    EXPECT_EQ((flags & 0x85u) == 0x85u, c.dimension);
    // Still an entity's traits: the entity bit is there either way.
    EXPECT_NE(flags & 0x1u, 0u);
  }
}

TEST_F(DimensionTest, DatabaseDefaultsGiveTheDimensionLayerStyleAndTheCurrentValues) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.CLAYER = drawing->layer0;
  vars.DIMSTYLE = style;
  // The style repeats the drawing's values but for DIMSCALE.
  KvDbDimVarSet& current = database->databaseImpl()->header_.dim;
  current.dimtxsty = textStyle;
  KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())
      ->storeDimVars(current);
  current.dimscale = 3.0;
  // Every dimension starts on layer 0.
  const struct {
    const char16_t* dimlayer;
    bool currentIsWalls;
    const char* expected;
  } cases[] = {
      {u"Walls", false, "Walls"},
      {u"Walls", true, "0"},     // a dimension off the current layer stays
      {u".", false, "0"},        // "." names no layer
      {u"Missing", false, "0"},  // nor does a name the table lacks
      {u"", false, "0"},
      {u"Hidden", false, "0"},   // a hidden layer is refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.dimlayer).toAnsi()) +
                 (c.currentIsWalls ? " current Walls" : " current 0"));
    vars.DIMLAYER = KvString(c.dimlayer);
    vars.CLAYER = c.currentIsWalls ? drawing->walls : drawing->layer0;
    const auto d = KvDbRotatedDimension::createInstance();
    add(d.get());
    ASSERT_EQ(d->putLayerId(drawing->layer0), eOk);
    ASSERT_EQ(d->applyDatabaseDefaults(), eOk);
    const KvSmartPtr<KvDbSymbolTableRecord> layer =
        KvDbSymbolTableRecord::cast(d->layerObjectId().openOrThrow().get());
    EXPECT_EQ(layer->fetchName().toAnsi(), std::string(c.expected));
    EXPECT_EQ(d->fetchDimensionStyle(), style);
    // Only the value in which the drawing differs from the style becomes an override.
    const KvResBufPtr scale = KvDbDimOverrides::overrideItem(*d, 40);
    ASSERT_NE(scale.get(), nullptr);
    EXPECT_EQ(scale->doubleValue(), 3.0);
    EXPECT_EQ(KvDbDimOverrides::overrideItem(*d, 41).get(), nullptr);
    EXPECT_EQ(d->fetchDimscale(), 3.0);
  }
  // A dimension that has a style keeps it.
  const auto other = KvDbDimStyleTableRecord::createInstance();
  other->storeDimVars(current);
  const KvDbObjectId second = addRecord(database->dimStyleTableId(), other.get(), u"Second");
  const auto kept = KvDbRotatedDimension::createInstance();
  add(kept.get());
  kept->putDimensionStyle(second);
  ASSERT_EQ(kept->applyDatabaseDefaults(), eOk);
  EXPECT_EQ(kept->fetchDimensionStyle(), second);
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*kept, 40).get(), nullptr);
}

TEST_F(DimensionTest, ClassesAndTypeNumbersOfTheSevenKinds) {
  const struct {
    KvSmartPtr<KvDbDimension> (*make)();
    const char* className;
    int16_t type;
  } kinds[] = {
      {[] { return KvDbDimensionPtr(KvDbRotatedDimension::createInstance().get()); },
       "AcDbRotatedDimension", 0},
      {[] { return KvDbDimensionPtr(KvDbAlignedDimension::createInstance().get()); },
       "AcDbAlignedDimension", 1},
      {[] { return KvDbDimensionPtr(KvDb2LineAngularDimension::createInstance().get()); },
       "AcDb2LineAngularDimension", 2},
      {[] { return KvDbDimensionPtr(KvDbDiametricDimension::createInstance().get()); },
       "AcDbDiametricDimension", 3},
      {[] { return KvDbDimensionPtr(KvDbRadialDimension::createInstance().get()); },
       "AcDbRadialDimension", 4},
      {[] { return KvDbDimensionPtr(KvDb3PointAngularDimension::createInstance().get()); },
       "AcDb3PointAngularDimension", 5},
      {[] { return KvDbDimensionPtr(KvDbOrdinateDimension::createInstance().get()); },
       "AcDbOrdinateDimension", 6},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.className);
    KvDbObjectId id;
    {
      const KvDbDimensionPtr made = k.make();
      ASSERT_NE(made.get(), nullptr);
      EXPECT_EQ(made->dynamicClass()->className(), KvString(k.className));
      EXPECT_TRUE(made->isKindOf(KvDbDimension::staticClass()));
      EXPECT_EQ(made->dimensionImpl()->dimensionTypeCode(), k.type);
      id = add(made.get());
    }
    const std::string dxf = writeDxf(id, KvDb::kDwgAC1015);
    // Group 70: the type number with the exclusive-block bit of a new dimension.
    EXPECT_EQ(groupValue(dxfGroups(dxf, 100, "AcDbDimension"), 70), std::to_string(32 + k.type));
  }
  // The abstract base creates nothing.
  EXPECT_THROW(KvDbDimension::staticClass()->newInstance(), KvError);
}

TEST_F(DimensionTest, DwgFieldsFollowTheFileVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool textLayout;  // attachment, line spacing, measurement
    bool flips;
  } cases[] = {
      {KvDb::kDwgAC1012, false, false}, {KvDb::kDwgAC1014, false, false},
      {KvDb::kDwgAC1015, true, false},  {KvDb::kDwgAC1018, true, false},
      {KvDb::kDwgAC1021, true, true},   {KvDb::kDwgAC1032, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addRotated();
    {
      const auto d = open<KvDbRotatedDimension>(id, KvDb::openForWriting);
      d->putAttachmentPoint(7);
      d->putLineSpacingStyle(2);
      d->putLineSpacingFactor(1.5);
      d->putMeasurement(10.0);
      d->putArrowSecondFlipped(true);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const auto back =
        open<KvDbRotatedDimension>(readDwg(KvDbRotatedDimension::staticClass(), bytes, c.version));
    EXPECT_EQ(back->fetchAttachmentPoint(), c.textLayout ? 7 : 5);
    EXPECT_EQ(back->fetchLineSpacingStyle(), c.textLayout ? 2 : 1);
    EXPECT_EQ(back->fetchLineSpacingFactor(), c.textLayout ? 1.5 : 1.0);
    EXPECT_EQ(back->fetchMeasurement(), c.textLayout ? 10.0 : -1.0);
    EXPECT_EQ(back->isArrowSecondFlipped(), c.flips);
    EXPECT_FALSE(back->isArrowFirstFlipped());
  }
}

// Before Release 2007 a DWG file holds the text in the code pages of its fonts: a segment of
// the GB2312 character set as GBK bytes. The read of such a file turns it back.
TEST_F(DimensionTest, DwgTextBeforeRelease2007IsInTheCodePagesOfItsFonts) {
  database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
  const KvString text(u"Latin \u00E9 {\\fSimSun|c134;\u4E2D\u6587} <>");
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
  const KvDbObjectId id = addRotated();
  open<KvDbDimension>(id, KvDb::openForWriting)->putDimensionText(text);
  const struct {
    KvDb::DwgVersion version;
    bool narrow;
  } cases[] = {{KvDb::kDwgAC1015, true}, {KvDb::kDwgAC1018, true}, {KvDb::kDwgAC1021, false},
               {KvDb::kDwgAC1032, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const auto back = open<KvDbRotatedDimension>(
        readDwg(KvDbRotatedDimension::staticClass(), bytes, c.version), KvDb::openForWriting);
    if (c.narrow) {
      // As the file holds it: the drawing's code page outside the segment, GBK inside.
      const KvAnsiString stored(back->fetchDimensionText(), kvCodePageAnsi1252);
      EXPECT_EQ(std::string(stored.c_str(), size_t(stored.length())),
                "Latin \xE9 {\\fSimSun|c134;" + gbk + "} <>");
      back->dimensionImpl()->upgradeAfterLoad(back.get(), kFileTypeDwg, c.version);
    }
    EXPECT_EQ(back->fetchDimensionText(), text);
  }
}

TEST_F(DimensionTest, DxfGroupsFollowTheFileVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool textLayout;
    bool flips;
    bool dimVersion;
  } cases[] = {
      {KvDb::kDwgAC1014, false, false, false},
      {KvDb::kDwgAC1018, true, false, false},
      {KvDb::kDwgAC1021, true, true, false},
      {KvDb::kDwgAC1024, true, true, true},
  };
  const KvDbObjectId id = addRotated();
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const Groups groups = dxfGroups(writeDxf(id, c.version), 100, "AcDbDimension");
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[1].first == 280, c.dimVersion);
    EXPECT_EQ(hasGroup(groups, 71), c.textLayout);
    EXPECT_EQ(hasGroup(groups, 42), c.textLayout);
    // Line spacing at its defaults is left out.
    EXPECT_FALSE(hasGroup(groups, 72));
    EXPECT_FALSE(hasGroup(groups, 41));
    EXPECT_EQ(hasGroup(groups, 73), c.flips);
    EXPECT_EQ(hasGroup(groups, 75), c.flips);
    // No block insertion point away from the origin: no group 12.
    EXPECT_FALSE(hasGroup(groups, 12));
  }
}

TEST_F(DimensionTest, DxfBlockNameAndStyleNameTravelByName) {
  const KvDbObjectId id = addRotated();
  ASSERT_EQ(kvdbFirstDimStyleId(database.get()), style);
  open<KvDbDimension>(id, KvDb::openForWriting)->putDimensionStyle(style);
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbDimension");
  EXPECT_FALSE(hasGroup(groups, 2));  // no block
  const std::string styleName = groupValue(groups, 3);
  EXPECT_FALSE(styleName.empty());
  const auto back = load(
      "5\n3A0\n100\nAcDbEntity\n8\n0\n100\nAcDbDimension\n10\n1\n20\n2\n30\n0\n11\n0\n21\n0\n31\n"
      "0\n70\n0\n3\n" +
          styleName + "\n",
      KvDb::kDwgAC1015);
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchDimensionStyle(), style);
  EXPECT_FALSE(back->isDimBlockExclusive());
  EXPECT_EQ(back->fetchBlockInsertionPoint().x, 0.0);
}

TEST_F(DimensionTest, DxfReadInvertsTheSecondFlipAfterGroup73) {
  const char* base =
      "5\n3A1\n100\nAcDbEntity\n8\n0\n100\nAcDbDimension\n10\n0\n20\n0\n30\n0\n11\n0\n21\n0\n31\n"
      "0\n70\n32\n";
  const struct {
    const char* flips;
    bool first;
    bool second;
  } cases[] = {
      {"73\n0\n74\n1\n75\n0\n", true, false},
      {"73\n1\n74\n0\n75\n0\n", false, true},
      {"73\n1\n74\n0\n75\n1\n", false, false},
  };
  for (const auto& c : cases) {
    const auto d = load(std::string(base) + c.flips, KvDb::kDwgAC1021);
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(d->isArrowFirstFlipped(), c.first) << c.flips;
    EXPECT_EQ(d->isArrowSecondFlipped(), c.second) << c.flips;
    EXPECT_TRUE(d->isDimBlockExclusive());
  }
}

TEST_F(DimensionTest, RotatedKindReadsItsGroupsWithoutTheRotatedMarker) {
  const auto d = KvDbRotatedDimension::cast(
      load("5\n3A2\n100\nAcDbEntity\n8\n0\n100\nAcDbDimension\n10\n1\n20\n2\n30\n0\n11\n0\n21\n0\n"
           "31\n0\n70\n32\n52\n30\n100\nAcDbAlignedDimension\n13\n3\n23\n4\n33\n0\n14\n5\n24\n6\n"
           "34\n0\n50\n45\n",
           KvDb::kDwgAC1015)
          .get());
  ASSERT_NE(d.get(), nullptr);
  expectPoint(d->fetchXLine1Point(), KvGePoint3d(3, 4, 0));
  expectPoint(d->fetchXLine2Point(), KvGePoint3d(5, 6, 0));
  EXPECT_NEAR(d->fetchRotation(), kPi / 4, 1e-12);
  EXPECT_NEAR(d->fetchOblique(), kPi / 6, 1e-12);
}

TEST_F(DimensionTest, AlignedKindDropsARotationGroup) {
  const auto d = KvDbAlignedDimension::cast(
      load("5\n3A3\n100\nAcDbEntity\n8\n0\n100\nAcDbDimension\n10\n1\n20\n2\n30\n0\n11\n0\n21\n0\n"
           "31\n0\n70\n33\n100\nAcDbAlignedDimension\n13\n3\n23\n4\n33\n0\n14\n5\n24\n6\n34\n0\n"
           "50\n45\n52\n10\n",
           KvDb::kDwgAC1015)
          .get());
  ASSERT_NE(d.get(), nullptr);
  expectPoint(d->fetchXLine2Point(), KvGePoint3d(5, 6, 0));
  EXPECT_NEAR(d->fetchOblique(), kPi / 18, 1e-12);
}

TEST_F(DimensionTest, R12ElevationStandsInForMissingHeights) {
  const auto d = load(
      "8\n0\n70\n1\n10\n1\n20\n2\n11\n3\n21\n4\n12\n5\n22\n6\n38\n5\n13\n0\n23\n0\n"
      "14\n1\n24\n0\n",
      KvDb::kDwgAC1009);
  ASSERT_NE(d.get(), nullptr);
  ASSERT_NE(KvDbAlignedDimension::cast(d.get()).get(), nullptr);
  expectPoint(d->fetchTextPosition(), KvGePoint3d(3, 4, 5));
  expectPoint(KvDbAlignedDimension::cast(d.get())->fetchDimLinePoint(), KvGePoint3d(1, 2, 5));
  EXPECT_EQ(d->fetchBlockInsertionPoint().x, 5.0);
  // No group 3: the first style of the drawing.
  EXPECT_EQ(d->fetchDimensionStyle(), kvdbFirstDimStyleId(database.get()));
}

// A Release 12 record names its block as shared unless its flags say otherwise; a record
// without group 70 says nothing, so the dimension does not take the block for its own.
TEST_F(DimensionTest, R12RecordOwnsItsBlockOnlyWhenItsFlagsSaySo) {
  const struct {
    const char* record;
    const char* groups;
    bool exclusive;
  } cases[] = {
      {"ARC_DIMENSION", "8\n0\n10\n1\n20\n2\n", false},
      {"ARC_DIMENSION", "8\n0\n70\n32\n10\n1\n20\n2\n", true},
      {"LARGE_RADIAL_DIMENSION", "8\n0\n10\n1\n20\n2\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + (c.exclusive ? " with 70" : " without 70"));
    const std::string text = std::string("0\n") + c.record + "\n" + c.groups + "0\nEOF\n";
    const KvDbDimensionPtr d =
        KvDbDimension::cast(loadDxf(database.get(), text, KvDb::kDwgAC1009).get());
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(d->isDimBlockExclusive(), c.exclusive);
    expectPoint(d->dimensionImpl()->definitionPoint_, KvGePoint3d(1, 2, 0));
  }
}

TEST_F(DimensionTest, R12TwoLineArcPointIsReadInThePlaneOfTheNormal) {
  const auto d = KvDb2LineAngularDimension::cast(
      load("8\n0\n70\n2\n10\n0\n20\n0\n11\n0\n21\n0\n16\n1\n26\n2\n36\n0\n210\n0\n220\n0\n230\n"
           "-1\n",
           KvDb::kDwgAC1009)
          .get());
  ASSERT_NE(d.get(), nullptr);
  expectPoint(d->fetchArcPoint(), KvGePoint3d(-1, 2, 0));
}

TEST_F(DimensionTest, R12FlatPointsBelowRelease10) {
  const KvDbObjectId id = add(KvDbAlignedDimension::createInstance().get());
  const KvDbObjectId rotated = addRotated();
  const Groups aligned = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
  const Groups turned = dxfGroups(writeDxf(rotated, KvDb::kDwgAC1004));
  // 13 and 14 in two groups each for an aligned dimension, in three for a rotated one.
  EXPECT_TRUE(hasGroup(aligned, 13));
  EXPECT_FALSE(hasGroup(aligned, 33));
  EXPECT_TRUE(hasGroup(turned, 33));
  EXPECT_FALSE(hasGroup(aligned, 30));
}

TEST_F(DimensionTest, RotatedTransformTurnsRotationAndKeepsObliqueRules) {
  const KvGeMatrix3d mirrorX = [] {
    KvGeMatrix3d m;
    m.entry[1][1] = -1.0;
    return m;
  }();
  const struct {
    const char* name;
    double rotation;
    double oblique;
    KvGeMatrix3d matrix;
    double rotationAfter;
    double obliqueAfter;
  } cases[] = {
      {"rotate 30", 0.0, 0.0, KvGeMatrix3d::rotationMatrix(kPi / 6, KvGeVector3d(0, 0, 1)), kPi / 6,
       0.0},
      {"mirror at 0", 0.0, 0.0, mirrorX, 0.0, 0.0},
      {"mirror at 3pi/4", 3 * kPi / 4, 0.0, mirrorX, -3 * kPi / 4, 3 * kPi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = KvDbRotatedDimension::createInstance();
    d->putRotation(c.rotation);
    d->putOblique(c.oblique);
    ASSERT_EQ(d->transformBy(c.matrix), eOk);
    EXPECT_NEAR(d->fetchRotation(), c.rotationAfter, 1e-9);
    EXPECT_NEAR(d->fetchOblique(), c.obliqueAfter, 1e-9);
  }
}

TEST_F(DimensionTest, TransformForgetsTheMeasurementOnlyWhenScaling) {
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    double measurement;
  } cases[] = {
      {"scale", KvGeMatrix3d::uniformScaleMatrix(2.0), -1.0},
      {"rotate", KvGeMatrix3d::rotationMatrix(1.0, KvGeVector3d(0, 0, 1)), 7.0},
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)), 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = KvDbAlignedDimension::createInstance();
    d->putMeasurement(7.0);
    ASSERT_EQ(d->transformBy(c.matrix), eOk);
    EXPECT_EQ(d->fetchMeasurement(), c.measurement);
  }
}

// A transformed copy takes the text's horizontal direction along; a transform in place leaves
// it, since the dimension's own text keeps reading the way it was set.
TEST_F(DimensionTest, OnlyATransformedCopyTurnsTheHorizontalDirection) {
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(kPi / 6, KvGeVector3d(0, 0, 1));
  KvGeMatrix3d mirrorY;
  mirrorY.entry[0][0] = -1.0;
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    double before;
    double copied;
  } cases[] = {
      {"rotate 30", turn, 0.25, 0.25 + kPi / 6},
      {"mirror", mirrorY, 0.25, kPi - 0.25},
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(3, 4, 0)), 0.25, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = KvDbAlignedDimension::createInstance();
    d->putHorizontalRotation(c.before);
    KvSmartPtr<KvDbEntity> made;
    ASSERT_EQ(d->copyTransformed(c.matrix, made), eOk);
    const KvDbDimensionPtr copy = KvDbDimension::cast(made.get());
    ASSERT_TRUE(copy);
    EXPECT_NEAR(copy->fetchHorizontalRotation(), c.copied, 1e-9);
    EXPECT_EQ(d->fetchHorizontalRotation(), c.before);
    ASSERT_EQ(d->transformBy(c.matrix), eOk);
    EXPECT_EQ(d->fetchHorizontalRotation(), c.before);
  }
  // A rotated dimension whose text runs along its line keeps no horizontal of its own in the
  // copy: the line's direction says it.
  for (const double horizontal : {0.25, 0.5}) {
    SCOPED_TRACE(horizontal);
    const auto d = KvDbRotatedDimension::createInstance();
    d->putRotation(0.25);
    d->putHorizontalRotation(horizontal);
    KvSmartPtr<KvDbEntity> made;
    ASSERT_EQ(d->copyTransformed(turn, made), eOk);
    const KvSmartPtr<KvDbRotatedDimension> copy = KvDbRotatedDimension::cast(made.get());
    ASSERT_TRUE(copy);
    EXPECT_NEAR(copy->fetchRotation(), 0.25 + kPi / 6, 1e-9);
    EXPECT_NEAR(copy->fetchHorizontalRotation(), horizontal == 0.25 ? 0.0 : 0.5 + kPi / 6, 1e-9);
  }
}

TEST_F(DimensionTest, TransformMovesBlockPlacementOnlyWithoutId) {
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 0));
  const auto loose = KvDbAlignedDimension::createInstance();
  ASSERT_EQ(loose->transformBy(move), eOk);
  EXPECT_EQ(loose->fetchBlockInsertionPoint().x, 1.0);
  const KvDbObjectId id = add(KvDbAlignedDimension::createInstance().get());
  const auto resident = open<KvDbAlignedDimension>(id, KvDb::openForWriting);
  ASSERT_EQ(resident->transformBy(move), eOk);
  EXPECT_EQ(resident->fetchBlockInsertionPoint().x, 0.0);
  expectPoint(resident->fetchTextPosition(), KvGePoint3d(1, 2, 0));
}

TEST_F(DimensionTest, AFlatteningTransformIsRefusedAndChangesNothing) {
  const auto d = KvDbAlignedDimension::createInstance();
  d->putTextPosition(KvGePoint3d(1, 2, 3));
  KvGeMatrix3d flatten;
  flatten.entry[2][2] = 0.0;  // the normal (0, 0, 1) has no image
  EXPECT_NE(d->transformBy(flatten), eOk);
  EXPECT_EQ(d->fetchNormal().z, 1.0);
  expectPoint(d->fetchTextPosition(), KvGePoint3d(1, 2, 3));
}

TEST_F(DimensionTest, RadialTransformKeepsTheLeaderSign) {
  const auto d = KvDbRadialDimension::createInstance();
  d->putCenter(KvGePoint3d(1, 1, 0));
  d->putChordPoint(KvGePoint3d(1, 1, 0));  // on the centre: the direction comes from the text
  d->putLeaderLength(-2.5);
  ASSERT_EQ(d->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  EXPECT_NEAR(d->fetchLeaderLength(), -5.0, 1e-12);
  expectPoint(d->fetchChordPoint(), KvGePoint3d(2, 2, 0));
}

TEST_F(DimensionTest, AuditReportsAndRepairsHugeAngles) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbObjectId id = addRotated();
    open<KvDbDimension>(id, KvDb::openForWriting)->putTextRotation(1e11);
    RecordingAudit audit;
    audit.setFixErrors(fixing);
    id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_EQ(audit.errors[0], "Dimension text rotation (1e+11)|Invalid|Set to 0");
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(open<KvDbDimension>(id)->fetchTextRotation(), fixing ? 0.0 : 1e11);
  }
}

TEST_F(DimensionTest, AuditFindsATextStyleThatIsMissingOrOfAnotherKind) {
  struct Case {
    const char* what;
    // What the dimension's style names as its text style.
    KvDbObjectId styleText;
    std::string finding;
  };
  const Case cases[] = {
      {"a text style", textStyle, ""},
      {"none", KvDbObjectId(), "Dimension TextStyle Id is Null|Invalid|Set to Default"},
      {"a block", block, "Dimension TextStyleTableRecord|Invalid|Set to Default"},
  };
  for (const Case& c : cases)
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? ", fixing" : ""));
      // Stored directly: the setter would refuse a block, as a damaged file need not.
      KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())
          ->dimStyleImpl()
          ->vars_.dimtxsty = c.styleText;
      const KvDbObjectId id = addRotated();
      RecordingAudit audit;
      audit.setFixErrors(fixing);
      id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
      const std::vector<std::string> expected =
          c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding};
      EXPECT_EQ(audit.errors, expected);
      const int32_t found = c.finding.empty() ? 0 : 1;
      EXPECT_EQ(audit.numErrors(), found);
      EXPECT_EQ(audit.numFixes(), fixing ? found : 0);
      // Fixed: the dimension itself now draws with the drawing's first text style; the style
      // record is left as it is.
      EXPECT_EQ(open<KvDbDimension>(id)->fetchDimtxsty(),
                fixing || c.finding.empty() ? textStyle : c.styleText);
      if (fixing) {
        // (This bare drawing has no "ACAD" application record, which the second audit makes
        // for the overrides; that finding is not the dimension's.)
        RecordingAudit again;
        id.openOrThrow(KvDb::openForReading)->auditObject(again);
        for (const std::string& e : again.errors)
          EXPECT_EQ(e.find("Dimension"), std::string::npos) << e;
      }
    }
}

TEST_F(DimensionTest, AuditGivesADimensionWithoutAStyleTheFirstOneAndKeepsItsLooks) {
  // The drawing's current values differ from the style's in one variable.
  database->assignDIMASZ(0.5);
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "checking");
    host.warnings.clear();
    // Only a dimension of the drawing refuses a style of another class; one made outside it
    // takes the id unchecked, as a file could give it.
    auto made = KvDbRotatedDimension::createInstance();
    made->putXLine1Point(KvGePoint3d(0, 0, 0));
    made->putXLine2Point(KvGePoint3d(10, 0, 0));
    made->putDimLinePoint(KvGePoint3d(10, 4, 0));
    made->putDimensionStyle(block);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    ASSERT_EQ(open<KvDbDimension>(id)->fetchDimensionStyle(), block);
    // Closing did not fail over the style; the host heard of it.
    EXPECT_EQ(host.warnings.size(), 1u);
    RecordingAudit audit;
    audit.setFixErrors(fixing);
    id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    ASSERT_FALSE(audit.errors.empty());
    EXPECT_EQ(audit.errors[0],
              "DimensionStyle " + std::string(block.handleText().toAnsi()) + "|Invalid|Standard");
    const auto d = open<KvDbDimension>(id);
    EXPECT_EQ(d->fetchDimensionStyle(), fixing ? style : block);
    // Fixed: under its new style it keeps the drawing's arrow size as its own, and follows it.
    if (fixing) EXPECT_EQ(d->fetchDimasz(), 0.5);
    EXPECT_EQ(style.openOrThrow()->hasPersistentReactor(id), fixing);
  }
}

TEST_F(DimensionTest, AStyleOfAnotherClassIsRefusedAndNothingChanges) {
  const KvDbObjectId id = addRotated();
  ASSERT_TRUE(style.openOrThrow()->hasPersistentReactor(id));
  {
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    try {
      d->putDimensionStyle(block);
      ADD_FAILURE() << "a block record was taken as the dimension's style";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
    EXPECT_EQ(d->fetchDimensionStyle(), style);
  }
  // Still one of its style's followers, and the block gained no reactor.
  EXPECT_TRUE(style.openOrThrow()->hasPersistentReactor(id));
  EXPECT_FALSE(block.openOrThrow()->hasPersistentReactor(id));
}

TEST_F(DimensionTest, ADimensionBuiltOutsideTheDrawingBringsItsBlockIntoTheBlockTable) {
  auto d = KvDbRotatedDimension::createInstance();
  d->putXLine1Point(KvGePoint3d(0, 0, 0));
  d->putXLine2Point(KvGePoint3d(10, 0, 0));
  d->putDimLinePoint(KvGePoint3d(10, 4, 0));
  d->putDimensionStyle(style);
  const KvDbBlockTableRecordPtr own = KvDbBlockTableRecord::createInstance();
  own->putName(KvString(u"*D"));
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(10, 0, 0));
  own->addEntity(line.get());
  d->putInMemoryBlock(own.get());
  const KvDbObjectId id = add(d.get());
  d = KvSmartPtr<KvDbRotatedDimension>();  // closed: it goes into the drawing whole
  // The very block it was built with, now a record of the drawing's block table with its line.
  const KvDbObjectId ownId = own->id();
  ASSERT_FALSE(ownId.isNull());
  EXPECT_EQ(own->ownerObjectId(), database->blockTableId());
  own->downgradeToRead();
  const auto back = open<KvDbDimension>(id);
  EXPECT_EQ(back->fetchInMemoryBlock().get(), nullptr);
  EXPECT_EQ(back->fetchDimBlockId(), ownId);
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecordPtr::fromObject(back->fetchDimBlockId().openOrThrow().get());
  const KvDbObjectId first = block->nextEntityId(KvDbObjectId());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(first.openOrThrow().get()));
}

TEST_F(DimensionTest, TheQuietPairLookupStopsAtAMarkerPositionWithoutANumber) {
  auto chainOf = [](std::vector<KvResBufPtr> items) {
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
    return items.front();
  };
  const KvResBufPtr app = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMJAG_POSITION");
  // (387, 3), (389, point): each marker finds its value, an absent one nothing.
  const KvResBufPtr good = chainOf({app, KvResBuf::createWithInt16(1070, 387),
                                    KvResBuf::createWithInt16(1070, 3),
                                    KvResBuf::createWithInt16(1070, 389),
                                    KvResBuf::createWithString(1000, u"value")});
  ASSERT_NE(kvdbFindDstyleXdataValueQuiet(good.get(), 389).get(), nullptr);
  EXPECT_EQ(std::string(kvdbFindDstyleXdataValueQuiet(good.get(), 389)->stringValue().toAnsi()),
            "value");
  EXPECT_EQ(kvdbFindDstyleXdataValueQuiet(good.get(), 387)->int16Value(), 3);
  EXPECT_EQ(kvdbFindDstyleXdataValueQuiet(good.get(), 388).get(), nullptr);
  // A text where a marker belongs ends the walk: the 389 pair behind it is not taken.
  const KvResBufPtr broken =
      chainOf({KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMJAG_POSITION"),
               KvResBuf::createWithString(1000, u"stray"), KvResBuf::createWithInt16(1070, 389),
               KvResBuf::createWithInt16(1070, 1)});
  EXPECT_EQ(kvdbFindDstyleXdataValueQuiet(broken.get(), 389).get(), nullptr);
  EXPECT_EQ(kvdbFindDstyleXdataValueQuiet(nullptr, 389).get(), nullptr);
}

TEST_F(DimensionTest, ClosingAChangedDimensionWithAZeroScaleGivesItScaleOne) {
  KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())->putDimscale(0.0);
  const KvDbObjectId id = addRotated();
  EXPECT_EQ(open<KvDbDimension>(id)->fetchDimscale(), 1.0);
  // The style keeps its value; only the dimension overrides it.
  EXPECT_EQ(KvDbDimStyleTableRecord::cast(style.openOrThrow().get())->fetchDimscale(), 0.0);
  EXPECT_EQ(KvDbDimOverrides::dimscale(style, *open<KvDbDimension>(id)), 1.0);

  // Opened for read, or for write while undo is off, nothing is mended on closing.
  const KvDbObjectId second = addRotated();
  {
    const auto d = open<KvDbDimension>(second, KvDb::openForWriting);
    d->putDimscale(0.0);
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }
  EXPECT_EQ(open<KvDbDimension>(second)->fetchDimscale(), 0.0);
  // Nor while a save converts the drawing.
  {
    const KvDbConversionScope converting(database.get());
    const auto d = open<KvDbDimension>(second, KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->clearState(KvDbObjectState::kUndoOff);
    d->putTextRotation(0.25);
  }
  EXPECT_EQ(open<KvDbDimension>(second)->fetchDimscale(), 0.0);
  {
    const auto d = open<KvDbDimension>(second, KvDb::openForWriting);
    d->putTextRotation(0.5);
  }
  EXPECT_EQ(open<KvDbDimension>(second)->fetchDimscale(), 1.0);
}

TEST_F(DimensionTest, StrikeThroughCodesRoundTripThroughOlderVersions) {
  EXPECT_EQ(kvdbTextCheckValue(KvString(u"abc")), 590.0);
  const struct {
    const char16_t* text;
    KvDb::DwgVersion version;
    const char16_t* saved;
    bool record;
  } cases[] = {
      {u"a\\Kb\\kc", KvDb::kDwgAC1024, u"abc", true},
      {u"x\\\\Ky", KvDb::kDwgAC1024, u"x\\\\Ky", false},
      {u"a\\Kb\\kc", KvDb::kDwgAC1027, u"a\\Kb\\kc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    const KvDbObjectId id = addRotated();
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    d->dimensionImpl()->dimensionText_ = KvString(c.text);
    d->dimensionImpl()->downgradeForSave(d.get(), 0, c.version);
    EXPECT_EQ(d->fetchDimensionText(), KvString(c.saved));
    EXPECT_EQ(
        kvdbExtensionRecord(d.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get() != nullptr,
        c.record);
    d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, c.version);
    EXPECT_EQ(d->fetchDimensionText(), KvString(c.text));
    EXPECT_EQ(kvdbExtensionRecord(d.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(), nullptr);
  }
}

TEST_F(DimensionTest, TextEditedInTheOlderVersionIsKept) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  d->dimensionImpl()->dimensionText_ = KvString(u"a\\Kb\\kc");
  d->dimensionImpl()->downgradeForSave(d.get(), 0, KvDb::kDwgAC1018);
  d->dimensionImpl()->dimensionText_ = KvString(u"abd");
  d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(d->fetchDimensionText(), KvString(u"abd"));
}

// The (code, value text) pairs of the DSTYLE list of the dimension's "ACAD" extended data.
std::vector<int> overrideCodes(const KvDbDimension& d) {
  std::vector<int> codes;
  bool inList = false;
  KvResBufPtr item = d.xDataFor(KvString(u"ACAD"));
  for (; item; item = item->nextInChain()) {
    if (item->groupCode() == 1002) {
      inList = item->stringValue() == KvString(u"{");
      continue;
    }
    if (inList && item->groupCode() == 1070) {
      codes.push_back(item->int16Value());
      item = item->nextInChain();
      if (!item) break;
    }
  }
  return codes;
}

TEST_F(DimensionTest, OverridesResolveBeforeTheStyle) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  d->putDimensionStyle(style);
  const double styleScale =
      KvDbDimStyleTableRecord::cast(style.openOrThrow().get())->fetchDimscale();
  EXPECT_EQ(d->fetchDimscale(), styleScale);
  EXPECT_TRUE(overrideCodes(*d).empty());
  d->putDimscale(styleScale);
  EXPECT_EQ(overrideCodes(*d), std::vector<int>{40});
  EXPECT_EQ(d->fetchDimscale(), styleScale);
  d->putDimasz(0.5);
  d->putDimasz(0.75);
  EXPECT_EQ(overrideCodes(*d), (std::vector<int>{41, 40}));
  EXPECT_EQ(d->fetchDimasz(), 0.75);
  d->putDimapost(KvString(u"mm"));
  EXPECT_EQ(d->fetchDimapost(), KvString(u"mm"));
  KvCmColor red;
  red.setIndexColor(1);
  d->putDimclrd(red);
  EXPECT_EQ(d->fetchDimclrd().indexValue(), 1);
  // The style is untouched.
  EXPECT_NE(KvDbDimStyleTableRecord::cast(style.openOrThrow().get())->fetchDimasz(), 0.75);
}

TEST_F(DimensionTest, OverrideSetterChecksTheValueAndKeepsOtherData) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  database->ensureRegApp(KvString(u"OTHER"));
  const KvResBufPtr other = KvResBuf::createWithString(1001, u"OTHER");
  other->linkNext(KvResBuf::createWithInt16(1070, 9).get());
  d->setXData(other.get());
  try {
    d->putDimatfit(4);
    FAIL() << "DIMATFIT 4 was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.description().toAnsi()), "Requires an integer between 0 and 3.");
  }
  EXPECT_TRUE(overrideCodes(*d).empty());
  d->putDimatfit(2);
  EXPECT_EQ(d->fetchDimatfit(), 2);
  const KvResBufPtr kept = d->xDataFor(KvString(u"OTHER"));
  ASSERT_NE(kept.get(), nullptr);
  ASSERT_NE(kept->nextInChain().get(), nullptr);
  EXPECT_EQ(kept->nextInChain()->int16Value(), 9);
}

TEST_F(DimensionTest, DimensionWithoutStyleAnswersTheFirstStyle) {
  const KvDbObjectId id = addRotated(false);
  const auto d = open<KvDbDimension>(id);
  ASSERT_TRUE(d->fetchDimensionStyle().isNull());
  const auto first =
      KvDbDimStyleTableRecord::cast(kvdbFirstDimStyleId(database.get()).openOrThrow().get());
  EXPECT_EQ(d->fetchDimtxt(), first->fetchDimtxt());
  EXPECT_EQ(d->fetchDimlunit(), first->fetchDimlunit());
}

TEST_F(DimensionTest, R2004SaveKeepsFlippedArrowsAndNewVariablesInExtendedData) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  d->putDimensionStyle(kvdbFirstDimStyleId(database.get()));
  d->putArrowFirstFlipped(true);
  d->putDimfxlon(d->fetchDimfxlon() ? 0 : 1);
  d->dimensionImpl()->downgradeForSave(d.get(), 0, KvDb::kDwgAC1018);
  const KvResBufPtr which = d->xDataFor(KvString(u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL"));
  ASSERT_NE(which.get(), nullptr);
  EXPECT_EQ(which->nextInChain()->int16Value(), 386);
  EXPECT_EQ(which->nextInChain()->nextInChain()->int16Value(), 1);
  const KvResBufPtr flip = d->xDataFor(KvString(u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL"));
  ASSERT_NE(flip.get(), nullptr);
  EXPECT_EQ(flip->nextInChain()->int16Value(), 385);
  EXPECT_NE(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMEXT_ENABLED")).get(), nullptr);
  // Values equal to the style's travel in no record.
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL")).get(), nullptr);
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIM_LINETYPE")).get(), nullptr);

  // The older file lost the flags and the override; reading brings them back.
  const uint8_t fixedOn = d->fetchDimfxlon();
  d->dimensionImpl()->flipArrow1_ = false;
  KvDbDimOverrides::removeOverride(*d, 290);
  d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1018);
  EXPECT_TRUE(d->isArrowFirstFlipped());
  EXPECT_FALSE(d->isArrowSecondFlipped());
  EXPECT_EQ(d->fetchDimfxlon(), fixedOn);
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL")).get(), nullptr);
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMEXT_ENABLED")).get(), nullptr);
}

// Every value an R2004 file cannot hold goes into its own record as (marker, value) and comes
// back from it when the file's dimension has lost the value; values equal to the style's travel
// in none.
TEST_F(DimensionTest, EachValueR2004CannotHoldTravelsInItsOwnRecordAndComesBack) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
  const KvDbObjectId dashed =
      addRecord(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  // The override list keeps colour indexes.
  KvCmColor fillColor;
  fillColor.setIndexColor(3);
  d->putDimarcsym(int16_t((d->fetchDimarcsym() + 1) % 3));
  d->putDimjogang(d->fetchDimjogang() / 2);
  d->putDimtfill(2);
  d->putDimtfillclr(fillColor);
  d->putDimfxlon(1);
  d->putDimfxl(3.5);
  d->putDimltype(dashed);
  d->putDimltex1(dashed);
  d->putArrowSecondFlipped(true);
  const int16_t arcSymbol = d->fetchDimarcsym();
  const double jogAngle = d->fetchDimjogang();
  d->dimensionImpl()->downgradeForSave(d.get(), 0, KvDb::kDwgAC1018);

  // The pairs of each record, as written.
  auto pairsOf = [&](const KvChar* app) {
    std::vector<std::pair<int16_t, KvResBufPtr>> pairs;
    const KvResBufPtr head = d->xDataFor(KvString(app));
    for (KvResBufPtr item = head ? head->nextInChain() : nullptr; item;) {
      const KvResBufPtr value = item->nextInChain();
      EXPECT_EQ(item->groupCode(), 1070);
      pairs.emplace_back(item->int16Value(), value);
      item = value ? value->nextInChain() : nullptr;
    }
    return pairs;
  };
  struct Record {
    const KvChar* app;
    int16_t marker;
    int32_t code;
  };
  const Record records[] = {
      {u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", 379, 1070},
      {u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", 384, 1040},
      {u"ACAD_DSTYLE_DIMEXT_ENABLED", 383, 1070},
      {u"ACAD_DSTYLE_DIMEXT_LENGTH", 378, 1040},
      {u"ACAD_DSTYLE_DIM_LINETYPE", 380, 1005},
      {u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", 381, 1005},
      {u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL", 385, 1070},
      {u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL", 386, 1070},
  };
  for (const Record& r : records) {
    SCOPED_TRACE(KvString(r.app).toAnsi());
    const auto pairs = pairsOf(r.app);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, r.marker);
    ASSERT_NE(pairs[0].second.get(), nullptr);
    EXPECT_EQ(pairs[0].second->groupCode(), r.code);
  }
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL")[0].second->int16Value(), arcSymbol);
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL")[0].second->doubleValue(), jogAngle);
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIMEXT_LENGTH")[0].second->doubleValue(), 3.5);
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIM_LINETYPE")[0].second->objectIdValue(database.get()), dashed);
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL")[0].second->int16Value(), 0);
  EXPECT_EQ(pairsOf(u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL")[0].second->int16Value(), 2);
  const auto fill = pairsOf(u"ACAD_DSTYLE_DIMTEXT_FILL");
  ASSERT_EQ(fill.size(), 2u);
  EXPECT_EQ(fill[0].first, 376);
  EXPECT_EQ(fill[0].second->int16Value(), 2);
  EXPECT_EQ(fill[1].first, 377);
  const KvBinaryData chunk = fill[1].second->byteArrayValue();
  ASSERT_EQ(chunk.length(), 24u);
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) packed |= uint32_t(chunk[8 + i]) << (8 * i);
  EXPECT_EQ(packed, fillColor.packedColor());
  // The second extension line keeps the style's linetype: no record.
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIM_EXT2_LINETYPE")).get(), nullptr);

  // The older file kept none of the overrides nor the flip.
  for (int32_t code : {90, 50, 69, 70, 290, 49, 345, 346})
    KvDbDimOverrides::removeOverride(*d, code);
  d->dimensionImpl()->flipArrow2_ = false;
  ASSERT_NE(d->fetchDimltype(), dashed);
  d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(d->fetchDimarcsym(), arcSymbol);
  EXPECT_EQ(d->fetchDimjogang(), jogAngle);
  EXPECT_EQ(d->fetchDimtfill(), 2);
  EXPECT_EQ(d->fetchDimtfillclr().packedColor(), fillColor.packedColor());
  EXPECT_EQ(d->fetchDimfxlon(), 1);
  EXPECT_EQ(d->fetchDimfxl(), 3.5);
  EXPECT_EQ(d->fetchDimltype(), dashed);
  EXPECT_EQ(d->fetchDimltex1(), dashed);
  EXPECT_FALSE(d->isArrowFirstFlipped());
  EXPECT_TRUE(d->isArrowSecondFlipped());
  for (const Record& r : records)
    EXPECT_EQ(d->xDataFor(KvString(r.app)).get(), nullptr) << KvString(r.app).toAnsi();
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMTEXT_FILL")).get(), nullptr);
}

// A record whose first pair carries another marker goes without changing the dimension; a
// linetype record naming what is no linetype is refused by the setter and stays for the next
// save, the dimension keeping its own linetype.
TEST_F(DimensionTest, AForeignMarkerRemovesItsRecordAndARefusedLinetypeKeepsIt) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  const int16_t arcSymbol = d->fetchDimarcsym();
  const KvDbObjectId linetype = d->fetchDimltype();
  auto record = [&](const KvChar* app, KvResBufPtr marker, KvResBufPtr value) {
    database->ensureRegApp(KvString(app));
    const KvResBufPtr head = KvResBuf::createWithString(1001, app);
    head->linkNext(marker.get());
    marker->linkNext(value.get());
    d->setXData(head.get());
  };
  record(u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", KvResBuf::createWithInt16(1070, 384),
         KvResBuf::createWithInt16(1070, int16_t((arcSymbol + 1) % 3)));
  KvResBufPtr handle = KvResBuf::create(1005);
  handle->storeObjectId(block);
  record(u"ACAD_DSTYLE_DIM_LINETYPE", KvResBuf::createWithInt16(1070, 380), handle);
  d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(d->fetchDimarcsym(), arcSymbol);
  EXPECT_EQ(d->xDataFor(KvString(u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL")).get(), nullptr);
  EXPECT_EQ(d->fetchDimltype(), linetype);
  const KvResBufPtr kept = d->xDataFor(KvString(u"ACAD_DSTYLE_DIM_LINETYPE"));
  ASSERT_NE(kept.get(), nullptr);
  EXPECT_EQ(kept->nextInChain()->nextInChain()->objectIdValue(database.get()), block);
}

TEST_F(DimensionTest, FillFixedLengthAndLinetypesAnswerWithTheirStylesFallback) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
  const KvDbObjectId dashed =
      addRecord(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
  const KvDbObjectId dotted =
      addRecord(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DOTTED");
  KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())
      ->putDimltex2(dashed);
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  KvCmColor color;
  color.setIndexColor(5);
  d->putDimtfill(2);
  d->putDimtfillclr(color);
  d->putDimfxlon(1);
  d->putDimfxl(0.75);
  d->putDimltype(dotted);
  // An override of the null linetype falls back to the style's own.
  d->putDimltex2(KvDbObjectId());
  KvCmColor out;
  EXPECT_EQ(d->fetchTextFill(out), 2);
  EXPECT_EQ(out.packedColor(), color.packedColor());
  EXPECT_TRUE(d->isFixedExtLineOn());
  EXPECT_EQ(d->fetchFixedExtLineLength(), 0.75);
  EXPECT_EQ(d->fetchEffectiveDimLinetype(), dotted);
  EXPECT_TRUE(d->fetchEffectiveExtLine1Linetype().isNull());
  EXPECT_TRUE(d->fetchDimltex2().isNull());
  EXPECT_EQ(d->fetchEffectiveExtLine2Linetype(), dashed);
  d->putDimfxlon(0);
  EXPECT_FALSE(d->isFixedExtLineOn());
}

// Objects standing for classes of other programs: one of the class given, or a proxy of it.
class NamedObject : public KvDbObject {
 public:
  NamedObject(KvRxClass* c, KvDbObjectImpl* impl) : KvDbObject(impl), class_(c) {}
  KvRxClass* dynamicClass() const override { return class_; }

 private:
  KvRxClass* class_;
};

class ProxyImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return original; }
  void setOriginalClass(KvRxClass* c) override { original = c; }
  KvRxClass* original = nullptr;
};

// A whole drawing for the conversions of a dimension to and from older file versions.
class DimensionConversion : public KvDbAnnotationTest {
 protected:
  KvDbObjectId addDimension(KvDbObjectId layer = KvDbObjectId()) {
    const auto d = KvDbRotatedDimension::createInstance();
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    d->putDimLinePoint(KvGePoint3d(10, 4, 0));
    d->putDimensionStyle(database->fetchDIMSTYLE());
    const KvDbObjectId id = addToModel(d.get());
    // The constraint layer is a hidden one.
    if (!layer.isNull()) EXPECT_EQ(d->putLayerId(layer, false, true), eOk);
    EXPECT_EQ(d->isConstraintDimension(), !layer.isNull());
    return id;
  }
  static void downgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbObjectPtr d = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), 0, version);
  }
  static void upgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbObjectPtr d = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->upgradeAfterLoad(d.get(), 0, version);
  }
};

// Files before R2000 know an arrow block override by its name only: the name without its
// underscore, in capitals, in place of the handle.
TEST_F(DimensionConversion, R14TakesArrowBlockOverridesByName) {
  const KvDbObjectId id = addDimension();
  const KvDbObjectId oblique = kvdbGetArrowBlock(database.get(), KvString(u"_Oblique"));
  ASSERT_FALSE(oblique.isNull());
  KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->putDimblk1(oblique);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(int(version));
    downgrade(id, version);
    const KvDbDimensionPtr d = KvDbDimension::cast(id.openOrThrow().get());
    const KvResBufPtr name = KvDbDimOverrides::overrideItem(*d, 6);
    const KvResBufPtr handle = KvDbDimOverrides::overrideItem(*d, 343);
    if (version == KvDb::kDwgAC1015) {
      EXPECT_EQ(name.get(), nullptr);
      ASSERT_NE(handle.get(), nullptr);
      continue;
    }
    ASSERT_NE(name.get(), nullptr);
    EXPECT_EQ(name->stringValue(), KvString(u"OBLIQUE"));
    EXPECT_EQ(handle.get(), nullptr);
  }
}

// A constraint dimension goes into files up to R2007 hidden, with a record that says so; the
// read of such a file shows it again and drops the record.
TEST_F(DimensionConversion, AConstraintDimensionHidesInOlderFilesAndComesBackVisible) {
  KvDbObjectId layer;
  {
    const KvSmartPtr<KvDbLayerTableRecord> record = KvDbLayerTableRecord::createInstance();
    record->putName(KvString(u"*ADSK_CONSTRAINTS"));
    layer = KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
  }
  const struct {
    KvDb::DwgVersion version;
    bool hidden;
  } cases[] = {{KvDb::kDwgAC1021, true}, {KvDb::kDwgAC1018, true}, {KvDb::kDwgAC1024, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addDimension(layer);
    downgrade(id, c.version);
    {
      const KvDbDimensionPtr d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      EXPECT_EQ(d->fetchVisibility() != 0, c.hidden);
      const KvSmartPtr<KvDbXrecord> record =
          kvdbExtensionRecord(d.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
      ASSERT_EQ(record != nullptr, c.hidden);
      if (record) {
        const KvResBufPtr chain = record->dataChain(database.get());
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->stringValue(), KvString(u"ISDYNAMIC"));
      }
    }
    upgrade(id, c.version);
    const KvDbDimensionPtr d = KvDbDimension::cast(id.openOrThrow().get());
    EXPECT_EQ(d->fetchVisibility(), 0);
    EXPECT_EQ(kvdbExtensionRecord(const_cast<KvDbDimension*>(d.get()),
                                  KvString(u"ACAD_XREC_ROUNDTRIP"), false),
              nullptr);
  }
}

class AssocDependencyTest : public DimensionTest {
 protected:
  void TearDown() override {
    // The objects go with the drawing, before their classes.
    drawing.reset();
    database = nullptr;
    for (KvRxClass* c : classes) kvrxUnregisterClass(c);
    DimensionTest::TearDown();
  }
  KvRxClass* newClass(const KvChar* name) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvDbObject::staticClass();
    classes.push_back(kvrxRegisterClass(d));
    return classes.back();
  }
  std::vector<KvRxClass*> classes;
};

TEST_F(AssocDependencyTest, AReactorOfTheDependencyClassOrItsProxyCountsAndOnlyExactly) {
  KvRxClass* dependency = newClass(u"AcDbAssocDependency");
  KvRxClass* otherCase = newClass(u"AcDbAssocdependency");
  KvRxClass* proxyClass = newClass(u"AcDbTestProxy");
  struct Case {
    const char* name;
    KvRxClass* objectClass;
    KvRxClass* standsFor;  // a proxy when set
    bool expected;
  };
  const Case cases[] = {
      {"the dependency class", dependency, nullptr, true},
      {"a name differing in case", otherCase, nullptr, false},
      {"a proxy of the dependency class", proxyClass, dependency, true},
      {"a proxy of another class", proxyClass, otherCase, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addRotated();
    EXPECT_FALSE(open<KvDbDimension>(id)->hasAssocDependency());
    KvDbObjectImpl* impl = nullptr;
    if (c.standsFor) {
      auto* proxy = new ProxyImpl();
      proxy->setOriginalClass(c.standsFor);
      impl = proxy;
    } else {
      impl = new KvDbObjectImpl();
    }
    const KvSmartPtr<NamedObject> object(new NamedObject(c.objectClass, impl), kvAdopt);
    const KvDbObjectId reactor = database->addObject(object.get());
    open<KvDbDimension>(id, KvDb::openForWriting)->attachPersistentReactor(reactor);
    EXPECT_EQ(open<KvDbDimension>(id)->hasAssocDependency(), c.expected);
  }
}

TEST_F(DimensionTest, R14FitAndUnitOverridesBecomeTheirNewForms) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  d->putDimensionStyle(kvdbFirstDimStyleId(database.get()));
  KvDbDimOverrides::writeOverrideList(*d, 287, KvResBuf::createWithInt16(1070, 4));
  KvDbDimOverrides::writeOverrideList(*d, 270, KvResBuf::createWithInt16(1070, 6));
  d->dimensionImpl()->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1014);
  EXPECT_EQ(d->fetchDimatfit(), 3);
  EXPECT_EQ(d->fetchDimtmove(), 1);
  EXPECT_EQ(d->fetchDimlunit(), 4);
  EXPECT_EQ(d->fetchDimfrac(), 2);
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*d, 287).get(), nullptr);
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*d, 270).get(), nullptr);

  // Saving to R14 writes the old forms next to the new ones.
  d->dimensionImpl()->downgradeForSave(d.get(), 0, KvDb::kDwgAC1014);
  ASSERT_NE(KvDbDimOverrides::overrideItem(*d, 287).get(), nullptr);
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*d, 287)->int16Value(), 4);
  ASSERT_NE(KvDbDimOverrides::overrideItem(*d, 270).get(), nullptr);
  EXPECT_EQ(KvDbDimOverrides::overrideItem(*d, 270)->int16Value(), 6);
  EXPECT_NE(KvDbDimOverrides::overrideItem(*d, 279).get(), nullptr);
}

// Angular dimensions of Release 14 and older DWG files took their decimals from DIMDEC and their
// zero suppression from DIMZIN.
TEST_F(DimensionTest, OldAngularDimensionsTakeTheirDecimalsFromDimdec) {
  struct Case {
    const char* name;
    int kind;  // 0 rotated, 2 two-line angular, 5 three-point angular
    int32_t format;
    KvDb::DwgVersion version;
    int16_t drawingDimdec;
    int16_t ownDimdec, ownDimadec, ownDimzin, ownDimazin;  // -9: no override
    int16_t expectedDimadec;                             // -9: no override written
    int16_t expectedDimazin;                             // -9: no override written
    int16_t expectedDrawingDimdec;
  };
  constexpr int16_t no = -9;
  const Case cases[] = {
      {"2-line, the drawing's", 2, 0, KvDb::kDwgAC1014, 3, no, no, no, no, 3, no, 3},
      {"3-point, its own DIMDEC", 5, 0, KvDb::kDwgAC1014, 3, 5, no, no, no, 5, no, 3},
      {"R13 too", 5, 0, KvDb::kDwgAC1012, 3, 6, no, no, no, 6, no, 3},
      {"its own DIMADEC stays", 2, 0, KvDb::kDwgAC1014, 3, 5, 1, no, no, 1, no, 3},
      {"DIMZIN 12 gives DIMAZIN 3", 2, 0, KvDb::kDwgAC1014, 3, no, no, 12, no, 3, 3, 3},
      {"DIMZIN 7 gives DIMAZIN 1", 5, 0, KvDb::kDwgAC1014, 3, no, no, 7, no, 3, 1, 3},
      {"DIMZIN 3 gives none", 2, 0, KvDb::kDwgAC1014, 3, no, no, 3, no, 3, no, 3},
      {"its own DIMAZIN stays", 2, 0, KvDb::kDwgAC1014, 3, no, no, 12, 2, 3, 2, 3},
      {"a rotated dimension", 0, 0, KvDb::kDwgAC1014, 3, 5, no, 12, no, no, no, 3},
      {"a DXF file", 2, 1, KvDb::kDwgAC1014, 3, 5, no, 12, no, no, no, 3},
      {"Release 2000", 2, 0, KvDb::kDwgAC1015, 3, 5, no, 12, no, no, no, 3},
      {"damaged own DIMDEC", 2, 0, KvDb::kDwgAC1014, 6, 12, no, no, no, 6, no, 6},
      // The middle of DIMADEC's range 0 to 8 replaces the drawing's value.
      {"damaged drawing too", 2, 0, KvDb::kDwgAC1014, 20, 12, no, no, no, 4, no, 4},
  };
  KvDbDimVarSet& current = database->databaseImpl()->header_.dim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current.dimdec = c.drawingDimdec;
    KvSmartPtr<KvDbDimension> made;
    if (c.kind == 2)
      made = KvDbDimensionPtr(KvDb2LineAngularDimension::createInstance().get());
    else if (c.kind == 5)
      made = KvDbDimensionPtr(KvDb3PointAngularDimension::createInstance().get());
    else
      made = KvDbDimensionPtr(KvDbRotatedDimension::createInstance().get());
    made->putDimensionStyle(style);
    const KvDbObjectId id = add(made.get());
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    auto own = [&](int16_t code, int16_t value) {
      if (value != no)
        KvDbDimOverrides::writeOverrideList(*d, code, KvResBuf::createWithInt16(1070, value));
    };
    own(271, c.ownDimdec);
    own(179, c.ownDimadec);
    own(78, c.ownDimzin);
    own(79, c.ownDimazin);
    d->dimensionImpl()->upgradeAfterLoad(d.get(), c.format, c.version);
    const KvResBufPtr adec = KvDbDimOverrides::overrideItem(*d, 179);
    EXPECT_EQ(adec ? adec->int16Value() : no, c.expectedDimadec);
    const KvResBufPtr azin = KvDbDimOverrides::overrideItem(*d, 79);
    EXPECT_EQ(azin ? azin->int16Value() : no, c.expectedDimazin);
    EXPECT_EQ(current.dimdec, c.expectedDrawingDimdec);
  }
}

// The text size is that of the block's last multiline text, measured when asked: a block
// without one has no text, an erased text no longer counts, and a dimension without a block
// answers the size it came with.
TEST_F(DimensionTest, TheTextSizeIsThatOfTheLastTextOfTheBlock) {
  const KvDbObjectId id = addRotated();
  open<KvDbDimension>(id, KvDb::openForWriting)->putDimBlockId(block, true);
  auto addText = [&](const KvChar* contents, double height) {
    const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
    text->putTextStyle(textStyle);
    text->putTextHeight(height);
    text->putContents(KvString(contents));
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(text.get());
  };
  auto sizeOfText = [&](KvDbObjectId text) {
    const auto t = open<KvDbMText>(text);
    return std::make_pair(t->fetchActualWidth(), t->fetchActualHeight());
  };
  auto sizeOfDimension = [&] {
    double width = -1, height = -1;
    open<KvDbDimension>(id)->fetchTextSize(width, height);
    return std::make_pair(width, height);
  };
  EXPECT_EQ(sizeOfDimension(), std::make_pair(0.0, 0.0));
  const KvDbObjectId short_ = addText(u"12.5", 2.5);
  const std::pair<double, double> shortSize = sizeOfText(short_);
  ASSERT_GT(shortSize.first, 0.0);
  ASSERT_GT(shortSize.second, 0.0);
  EXPECT_EQ(sizeOfDimension(), shortSize);
  const KvDbObjectId tall = addText(u"125.75 TYP", 5.0);
  const std::pair<double, double> tallSize = sizeOfText(tall);
  ASSERT_GT(tallSize.first, shortSize.first);
  EXPECT_EQ(sizeOfDimension(), tallSize);
  open<KvDbMText>(tall, KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(sizeOfDimension(), shortSize);
  {
    const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
    d->putDimBlockId(KvDbObjectId(), true);
    d->dimensionImpl()->textWidth_ = 3.5;
    d->dimensionImpl()->textHeight_ = 0.25;
  }
  EXPECT_EQ(sizeOfDimension(), std::make_pair(3.5, 0.25));
}

TEST_F(DimensionTest, CopyBuildsABlockOfItsOwnAndKeepsTheTextSize) {
  const KvDbObjectId source = addRotated();
  KvDbObjectId text;
  {
    const auto d = open<KvDbDimension>(source, KvDb::openForWriting);
    d->putDimBlockId(block, true);
    d->putDimensionText(KvString(u"copied"));
    const KvSmartPtr<KvDbMText> made = KvDbMText::createInstance();
    made->putTextStyle(textStyle);
    made->putTextHeight(2.5);
    made->putContents(KvString(u"copied"));
    text = KvSmartPtr<KvDbBlockTableRecord>::fromObject(block.openOrThrow(KvDb::openForWriting).get())
               ->addEntity(made.get());
  }
  const double width = open<KvDbMText>(text)->fetchActualWidth();
  const double height = open<KvDbMText>(text)->fetchActualHeight();
  ASSERT_GT(width, 0.0);
  const KvDbObjectId target = addRotated();
  const auto copy = open<KvDbDimension>(target, KvDb::openForWriting);
  copy->assignFrom(open<KvDbDimension>(source).get());
  EXPECT_TRUE(copy->fetchDimBlockId().isNull());
  double copiedWidth = 0, copiedHeight = 0;
  copy->fetchTextSize(copiedWidth, copiedHeight);
  EXPECT_EQ(copiedWidth, width);
  EXPECT_EQ(copiedHeight, height);
  EXPECT_EQ(copy->fetchDimensionText(), KvString(u"copied"));
}

TEST_F(DimensionTest, ReleaseTwelveBlockNameResolvesAfterTheLoad) {
  const KvDbObjectId id = addRotated();
  const auto resolver = DxfLoadResolverForDimension::create(id, KvString(u"DIMBLOCK"));
  open<KvDbDimension>(id, KvDb::openForWriting)->putDimBlockId(KvDbObjectId(), false);
  resolver->resolve(database.get());
  const auto d = open<KvDbDimension>(id);
  EXPECT_EQ(d->fetchDimBlockId(), block);
  EXPECT_TRUE(d->isDimBlockExclusive());
  // A dimension erased meanwhile is left alone.
  ASSERT_EQ(open<KvDbDimension>(id, KvDb::openForWriting)->setErased(), eOk);
  EXPECT_NO_THROW(resolver->resolve(database.get()));
}

TEST_F(DimensionTest, ArcAndLargeRadialDimensionsComeBackFromDwgAndDxf) {
  const struct {
    KvTestFormat format;
    KvDb::DwgVersion version;
  } forms[] = {{KvTestFormat::kDwg, KvDb::kDwgAC1015},
               {KvTestFormat::kDwg, KvDb::kDwgAC1032},
               {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1015},
               {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1032},
               {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1018}};
  for (const auto& f : forms) {
    SCOPED_TRACE(int(f.version) * 10 + int(f.format));
    KvDbObjectId arcId, largeId;
    {
      const auto arc = KvDbArcDimension::createInstance();
      arc->putArcPoint(KvGePoint3d(0, 5, 0));
      arc->putXLine1Point(KvGePoint3d(4, 3, 0));
      arc->putXLine2Point(KvGePoint3d(-4, 3, 0));
      arc->putCenter(KvGePoint3d(0, 0, 0));
      arc->putPartial(true);
      arc->putArcStartParam(0.5);
      arc->putArcEndParam(2.5);
      arc->putHasLeader(true);
      arc->putLeader1Point(KvGePoint3d(1, 6, 0));
      arc->putLeader2Point(KvGePoint3d(2, 7, 0));
      arc->putDimensionText(KvString(u"arc"));
      const auto large = KvDbRadialDimensionLarge::createInstance();
      large->putCenter(KvGePoint3d(10, 10, 0));
      large->putChordPoint(KvGePoint3d(13, 14, 0));
      large->putOverrideCenter(KvGePoint3d(12, 11, 0));
      large->putJogPoint(KvGePoint3d(12.5, 12, 0));
      arcId = add(arc.get());
      largeId = add(large.get());
    }
    KvSmartPtr<KvDbArcDimension> arcBack;
    KvSmartPtr<KvDbRadialDimensionLarge> largeBack;
    if (f.format == KvTestFormat::kDwg) {
      arcBack = open<KvDbArcDimension>(
          readDwg(KvDbArcDimension::staticClass(), writeDwg(arcId, f.version), f.version));
      largeBack = open<KvDbRadialDimensionLarge>(readDwg(KvDbRadialDimensionLarge::staticClass(),
                                                         writeDwg(largeId, f.version), f.version));
    } else {
      const bool binary = f.format == KvTestFormat::kBinaryDxf;
      arcBack = KvDbArcDimension::cast(
          loadDxf(database.get(), writeDxf(arcId, f.version, binary), f.version, binary).get());
      largeBack = KvDbRadialDimensionLarge::cast(
          loadDxf(database.get(), writeDxf(largeId, f.version, binary), f.version, binary).get());
    }
    ASSERT_NE(arcBack.get(), nullptr);
    ASSERT_NE(largeBack.get(), nullptr);
    const auto a = open<KvDbArcDimension>(arcId);
    expectPoint(arcBack->fetchArcPoint(), a->fetchArcPoint());
    expectPoint(arcBack->fetchXLine1Point(), a->fetchXLine1Point());
    expectPoint(arcBack->fetchXLine2Point(), a->fetchXLine2Point());
    expectPoint(arcBack->fetchLeader2Point(), a->fetchLeader2Point());
    EXPECT_TRUE(arcBack->isPartial());
    EXPECT_TRUE(arcBack->hasLeader());
    EXPECT_EQ(arcBack->fetchArcEndParam(), 2.5);
    EXPECT_EQ(arcBack->fetchDimensionText(), KvString(u"arc"));
    expectPoint(largeBack->fetchCenter(), KvGePoint3d(10, 10, 0));
    expectPoint(largeBack->fetchChordPoint(), KvGePoint3d(13, 14, 0));
    expectPoint(largeBack->fetchOverrideCenter(), KvGePoint3d(12, 11, 0));
    expectPoint(largeBack->fetchJogPoint(), KvGePoint3d(12.5, 12, 0));
  }
}

// Any nonzero partial flag or leader flag of an arc dimension reads as on and is written as 1;
// its arc point is the definition point of the base part.
TEST_F(DimensionTest, ArcDimensionFlagsReadAsOnAndAreWrittenAsOne) {
  const struct {
    int partial;
    int leader;
  } cases[] = {{5, 0}, {0, -2}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.partial) + " " + std::to_string(c.leader));
    const std::string text =
        "0\nARC_DIMENSION\n100\nAcDbEntity\n8\n0\n100\nAcDbDimension\n10\n1\n20\n2\n30\n0\n"
        "100\nAcDbArcDimension\n15\n0\n25\n0\n35\n0\n70\n" +
        std::to_string(c.partial) + "\n40\n0.25\n41\n1.5\n71\n" + std::to_string(c.leader) +
        "\n0\nEOF\n";
    const KvSmartPtr<KvDbArcDimension> arc =
        KvDbArcDimension::cast(loadDxf(database.get(), text, KvDb::kDwgAC1015).get());
    ASSERT_NE(arc.get(), nullptr);
    EXPECT_EQ(arc->isPartial(), c.partial != 0);
    EXPECT_EQ(arc->hasLeader(), c.leader != 0);
    EXPECT_EQ(arc->fetchArcStartParam(), 0.25);
    EXPECT_EQ(arc->fetchArcEndParam(), 1.5);
    expectPoint(arc->fetchArcPoint(), KvGePoint3d(1, 2, 0));
    const KvDbObjectId id = arc->id().isNull() ? add(arc.get()) : arc->id();
    arc->downgradeToRead();
    const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbArcDimension");
    EXPECT_EQ(std::stoi(groupValue(groups, 70)), c.partial != 0 ? 1 : 0);
    EXPECT_EQ(std::stoi(groupValue(groups, 71)), c.leader != 0 ? 1 : 0);
  }
}

// The jogged radius keeps its jog angle in DIMJOGANG only: its DXF group 40 stays 0.0. Its
// extension arc is that of its radial extension record.
TEST_F(DimensionTest, LargeRadialJogAngleIsDimjogangAndItsArcIsTheRecords) {
  KvDbObjectId id;
  {
    const auto d = KvDbRadialDimensionLarge::createInstance();
    d->putDimensionStyle(style);
    id = add(d.get());
    EXPECT_FALSE(d->isExtArcOn());
    EXPECT_EQ(d->extArcStartAngle(), 0.0);
    d->putDimjogang(0.5);
    database->ensureRegApp(KvString(u"ACAD_DSTYLE_DIMRADIAL_EXTENSION"));
    KvResBufPtr head = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMRADIAL_EXTENSION");
    KvResBufPtr tail = head;
    for (const KvResBufPtr& item :
         {KvResBuf::createWithInt16(1070, 387), KvResBuf::createWithInt16(1070, 0),
          KvResBuf::createWithInt16(1070, 388), KvResBuf::createWithReal(1040, 0.25),
          KvResBuf::createWithInt16(1070, 390), KvResBuf::createWithReal(1040, 1.75)}) {
      tail->linkNext(item.get());
      tail = item;
    }
    d->setXData(head.get());
  }
  {
    const auto d = open<KvDbRadialDimensionLarge>(id);
    EXPECT_EQ(d->jogAngle(), 0.5);
    EXPECT_TRUE(d->isExtArcOn());
    EXPECT_EQ(d->extArcStartAngle(), 0.25);
    EXPECT_EQ(d->extArcEndAngle(), 1.75);
  }
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbRadialDimensionLarge");
  ASSERT_TRUE(hasGroup(groups, 40));
  EXPECT_EQ(std::stod(groupValue(groups, 40)), 0.0);
}

TEST_F(DimensionTest, ArcDimensionIsABlockReferenceInReleaseTwelve) {
  const auto arc = KvDbArcDimension::createInstance();
  arc->putBlockInsertionPoint(KvGePoint3d(3, 4, 0));
  const KvDbObjectId id = add(arc.get());
  KvSmartPtr<KvDbObject> replacement;
  KvDbObjectId replacementId;
  bool keep = true;
  // Without a block there is nothing to stand in.
  open<KvDbArcDimension>(id)->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId,
                                                 keep);
  EXPECT_EQ(replacement.get(), nullptr);
  open<KvDbArcDimension>(id, KvDb::openForWriting)->putDimBlockId(block, true);
  open<KvDbArcDimension>(id)->replacementForSave(KvDb::kDwgAC1015, 0, replacement, replacementId,
                                                 keep);
  EXPECT_EQ(replacement.get(), nullptr);
  open<KvDbArcDimension>(id)->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId,
                                                 keep);
  const KvDbBlockReferencePtr reference = KvDbBlockReference::cast(replacement.get());
  ASSERT_NE(reference.get(), nullptr);
  EXPECT_EQ(reference->blockRecordId(), block);
  expectPoint(reference->fetchPosition(), KvGePoint3d(3, 4, 0));
}

TEST_F(DimensionTest, JogPositionRecordIsMadeOnceAndUpdated) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  EXPECT_FALSE(kvdbDstyleXdataJogSymbolOn(*d));
  kvdbPutDstyleXdataJogPosition(*d, KvGePoint3d(1, 2, 0));
  kvdbPutDstyleXdataJogPosition(*d, KvGePoint3d(3, 4, 0));
  std::vector<int> codes;
  for (KvResBufPtr i = d->xDataFor(KvString(u"ACAD_DSTYLE_DIMJAG_POSITION")); i;
       i = i->nextInChain())
    codes.push_back(i->groupCode());
  EXPECT_EQ(codes, (std::vector<int>{1001, 1070, 1070, 1070, 1010}));
  EXPECT_TRUE(kvdbDstyleXdataJogSymbolOn(*d));
  expectPoint(kvdbDstyleXdataJogPosition(*d), KvGePoint3d(3, 4, 0));
}

TEST_F(DimensionTest, PermanentRecordsAnswerTheirDefaults) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbDimension>(id, KvDb::openForWriting);
  EXPECT_EQ(kvdbDstyleXdataJogHeight(*d), -1.0);
  EXPECT_EQ(kvdbJogSymbolHeight(*d), 1.5);
  EXPECT_FALSE(kvdbDstyleXdataRadialExtensionOn(*d));
  EXPECT_FALSE(d->isInspection());
  EXPECT_FALSE(d->isTextAligned());
  const auto record = [&](const KvChar* app, std::initializer_list<KvResBufPtr> items) {
    database->ensureRegApp(KvString(app));
    KvResBufPtr head = KvResBuf::createWithString(1001, app), tail = head;
    for (const KvResBufPtr& i : items) {
      tail->linkNext(i.get());
      tail = i;
    }
    d->setXData(head.get());
  };
  for (const auto& [stored, read] : {std::pair{-2.0, 0.0}, std::pair{2.5, 2.5}}) {
    record(u"ACAD_DSTYLE_DIMJAG",
           {KvResBuf::createWithInt16(1070, 388), KvResBuf::createWithReal(1040, stored)});
    EXPECT_EQ(kvdbDstyleXdataJogHeight(*d), read);
  }
  record(u"ACAD_DSTYLE_DIMRADIAL_EXTENSION",
         {KvResBuf::createWithInt16(1070, 387), KvResBuf::createWithInt16(1070, 0),
          KvResBuf::createWithInt16(1070, 390), KvResBuf::createWithReal(1040, 1.25)});
  EXPECT_TRUE(kvdbDstyleXdataRadialExtensionOn(*d));
  EXPECT_EQ(kvdbDstyleXdataRadialExtensionEnd(*d), 1.25);
  EXPECT_EQ(kvdbDstyleXdataRadialExtensionStart(*d), 0.0);
  record(u"ACAD_DSTYLE_DIMINSPECT",
         {KvResBuf::createWithInt16(1070, 393), KvResBuf::createWithInt16(1070, 1),
          KvResBuf::createWithInt16(1070, 395), KvResBuf::createWithString(1000, u"A")});
  EXPECT_TRUE(d->isInspection());
  EXPECT_EQ(d->fetchInspectionText1(), KvString(u"A"));
  EXPECT_TRUE(d->fetchInspectionText2().isEmpty());
  // A marker position that holds no 16-bit number ends the walk.
  record(u"ACAD_DSTYLE_DIMTALN",
         {KvResBuf::createWithReal(1040, 1.0), KvResBuf::createWithInt16(1070, 392),
          KvResBuf::createWithInt16(1070, 1)});
  EXPECT_FALSE(d->isTextAligned());
}

TEST_F(DimensionTest, AccessorsNeedTheRightOpenState) {
  const KvDbObjectId id = addRotated();
  const auto d = open<KvDbRotatedDimension>(id);
  EXPECT_THROW(d->putRotation(1.0), KvError);
  EXPECT_THROW(d->putDimensionText(KvString(u"x")), KvError);
  EXPECT_NO_THROW(d->fetchRotation());
}

}  // namespace

}  // namespace kvdbdimensiontest

// The SHAPE entity: its name derived from a shape-file style and back, its DWG, DXF and Release
// 12 DXF fields, the refusal of nameless shapes in DXF files, its transform and its audit. The
// shapes come from the built-in linetype shapes, which stand in for any "ltypeshp" file the host
// cannot find: TRACK1 130, ZIG 131, BOX 132, CIRC1 133, BAT 134, AMZIGZAG 135.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>

#include "KvBagFiler.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbPoint.h"
#include "KvDbRecordingDraw.h"
#include "KvDbRootModule.h"
#include "KvDbShape.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"

namespace kvdbshapetest {

namespace {

constexpr double kPi = std::numbers::pi;

class ShapeTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    // The shape lookups load the styles' fonts through the root module's font table.
    ASSERT_NE(kvDbRootModuleAcquire(), nullptr);
    database->databaseImpl()->header_.ids.textStyleTable =
        database->addObject(KvDbTextStyleTable::createInstance().get());
  }
  void TearDown() override {
    kvDbRootModuleRelease();
    KvDbEntitiesTest::TearDown();
  }

  // A text style record of the database, a shape file or not, named by the file it names.
  static KvDbObjectId addStyle(KvDbDatabase* db, const char16_t* name, const char16_t* file,
                               bool shapeFile = true) {
    const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    if (shapeFile) KvDbSymbolTableRecordImpl::of(record.get())->putFlagBits(0x01);
    const KvDbObjectId id =
        KvDbSymbolTable::cast(db->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    record->putFileName(KvString(file));
    return id;
  }

  KvSmartPtr<KvDbShape> shapeWithValues(KvDbObjectId style, uint16_t number) {
    const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
    s->putStyleId(style);
    s->putShapeNumber(number);
    s->putPosition(KvGePoint3d(1.5, -2.0, 3.25));
    s->putSize(2.5);
    s->putRotation(0.75);
    s->putWidthFactor(-0.8);
    s->putOblique(0.2);
    s->putThickness(0.5);
    s->putNormal(KvGeVector3d(0.0, 0.6, 0.8));
    return s;
  }

  static void expectSame(const KvDbShape& x, const KvDbShape& y) {
    expectPoint(x.fetchPosition(), y.fetchPosition());
    EXPECT_NEAR(x.fetchSize(), y.fetchSize(), 1e-12);
    EXPECT_NEAR(x.fetchRotation(), y.fetchRotation(), 1e-12);
    EXPECT_NEAR(x.fetchWidthFactor(), y.fetchWidthFactor(), 1e-12);
    EXPECT_NEAR(x.fetchOblique(), y.fetchOblique(), 1e-12);
    EXPECT_NEAR(x.fetchThickness(), y.fetchThickness(), 1e-12);
    expectVector(x.fetchNormal(), y.fetchNormal());
    EXPECT_EQ(x.fetchShapeNumber(), y.fetchShapeNumber());
    EXPECT_EQ(x.fetchName(), y.fetchName());
  }

  bool warned(const std::string& text) const {
    return std::any_of(host.warnings.begin(), host.warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
  }
};

}  // namespace

TEST_F(ShapeTest, NameAndNumberAreDerivedFromEachOtherThroughTheStyle) {
  const KvDbObjectId text = addStyle(database.get(), u"Plain", u"txt", false);
  const KvDbObjectId shapes = addStyle(database.get(), u"Shapes", u"ltypeshp.shx");
  const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
  const KvDbObjectId id = add(s.get());
  // No style: the name finds the first shape-file style of the table.
  EXPECT_EQ(s->putName(KvString(u"box")), eOk);
  EXPECT_EQ(s->fetchStyleId(), shapes);
  EXPECT_EQ(s->fetchShapeNumber(), 132);
  EXPECT_EQ(s->fetchName(), KvString(u"BOX"));
  s->putShapeNumber(131);
  EXPECT_EQ(s->fetchName(), KvString(u"ZIG"));
  // A name no shape file knows: number 0, the name kept as given.
  EXPECT_EQ(s->putName(KvString(u"NOSUCH")), eRecordNotInTable);
  EXPECT_EQ(s->fetchShapeNumber(), 0);
  // A text style is no shape file, whatever its file.
  s->putStyleId(text);
  s->putShapeNumber(132);
  EXPECT_EQ(s->fetchName(), KvString());
  (void)id;
}

TEST_F(ShapeTest, ADefaultShapeIsRefusedFromDxfWith752) {
  const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
  EXPECT_EQ(s->fetchSize(), 1.0);
  EXPECT_EQ(s->fetchWidthFactor(), 1.0);
  expectVector(s->fetchNormal(), KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(s->fetchStyleId().isNull());
  const KvDbObjectId id = add(s.get());
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1032}) {
    host.warnings.clear();
    EXPECT_TRUE(dxfGroups(writeDxf(id, version)).empty());
    EXPECT_TRUE(warned("Shape Style (font file) is not set"));
  }
  // A style whose file has no such shape: 754 names the file.
  const KvDbObjectId style = addStyle(database.get(), u"Other", u"missing.shx");
  KvDbShape::cast(id.openOrThrow(KvDb::openForWriting).get())->putStyleId(style);
  host.warnings.clear();
  EXPECT_TRUE(dxfGroups(writeDxf(id, KvDb::kDwgAC1032)).empty());
  EXPECT_TRUE(warned("Can't get Shape name without \"missing.shx\""));
}

TEST_F(ShapeTest, AnUnknownNameInDxfWarns751AndKeepsNumberZero) {
  const KvDbObjectId style = addStyle(database.get(), u"Shapes", u"ltypeshp.shx");
  const KvDbObjectId id = add(shapeWithValues(style, 132).get());
  std::string text = writeDxf(id, KvDb::kDwgAC1015);
  const size_t at = text.find("\nBOX");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "\nNOSUCH");
  host.warnings.clear();
  const KvSmartPtr<KvDbShape> back =
      KvDbShape::cast(loadDxf(database.get(), text, KvDb::kDwgAC1015).get());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchShapeNumber(), 0);
  EXPECT_TRUE(warned("Can't resolve Shape name \"NOSUCH\""));
}

TEST_F(ShapeTest, ComesBackEqualFromDwgAndDxfOfEveryVersion) {
  const struct {
    KvTestFormat format;
    KvDb::DwgVersion version;
  } formats[] = {
      {KvTestFormat::kDwg, KvDb::kDwgAC1014},      {KvTestFormat::kDwg, KvDb::kDwgAC1015},
      {KvTestFormat::kDwg, KvDb::kDwgAC1021},      {KvTestFormat::kDwg, KvDb::kDwgAC1032},
      {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1009}, {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1014},
      {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1015}, {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1032},
      {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1009}, {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1032},
  };
  // The style is not the first shape-file style: the DWG file names it by handle.
  addStyle(database.get(), u"First", u"ltypeshp.shx");
  const KvDbObjectId style = addStyle(database.get(), u"Shapes", u"ltypeshp");
  const KvDbObjectId id = add(shapeWithValues(style, 133).get());
  const KvSmartPtr<KvDbShape> original = KvDbShape::cast(id.openOrThrow().get());
  EXPECT_EQ(original->fetchName(), KvString(u"CIRC1"));
  for (const auto& f : formats) {
    SCOPED_TRACE(std::to_string(int(f.format)) + " version " + std::to_string(int(f.version)));
    KvSmartPtr<KvDbShape> copy;
    if (f.format == KvTestFormat::kDwg) {
      const KvArray<uint8_t> bytes = writeDwg(id, f.version);
      copy = KvDbShape::cast(readDwg(KvDbShape::staticClass(), bytes, f.version).openOrThrow().get());
      EXPECT_EQ(copy->fetchStyleId(), style);
    } else {
      const bool binary = f.format == KvTestFormat::kBinaryDxf;
      const std::string text = writeDxf(id, f.version, binary);
      if (!binary) {
        const Groups groups = dxfGroups(text);
        EXPECT_EQ(groupValue(groups, 2), "CIRC1");
        EXPECT_FALSE(hasGroup(groups, 70));
      }
      copy = KvDbShape::cast(loadDxf(database.get(), text, f.version, binary).get());
      ASSERT_NE(copy.get(), nullptr);
    }
    expectSame(*original, *copy);
  }
}

TEST_F(ShapeTest, ABagFilerCarriesTheNumberOfANamelessShape) {
  const KvDbObjectId style = addStyle(database.get(), u"Other", u"missing.shx");
  const KvDbObjectId id = add(shapeWithValues(style, 77).get());
  const KvSmartPtr<KvDbShape> original = KvDbShape::cast(id.openOrThrow().get());
  const KvResBufPtr chain = kvdbObjectToResBufChain(original.get(), KvString());
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  const KvSmartPtr<KvDbShape> copy = KvDbShape::createInstance();
  ASSERT_EQ(copy->readDxf(*bag), eOk);
  EXPECT_EQ(copy->fetchShapeNumber(), 77);
  EXPECT_NEAR(copy->fetchWidthFactor(), -0.8, 1e-12);
  EXPECT_NEAR(copy->fetchOblique(), 0.2, 1e-12);
}

TEST_F(ShapeTest, Release12GroupsTakeElevationNormalAndTheOldestFormHasNoZ) {
  const KvDbObjectId style = addStyle(database.get(), u"Shapes", u"ltypeshp.shx");
  const std::string head = "  0\nSHAPE\n  8\n0\n";
  const struct {
    const char* groups;
    KvGePoint3d position;
    KvGeVector3d normal;
  } cases[] = {
      {" 10\n1.0\n 20\n2.0\n 38\n5.0\n 40\n1.0\n  2\nBOX\n", {1, 2, 5}, {0, 0, 1}},
      {" 10\n1.0\n 20\n2.0\n 30\n3.0\n 38\n5.0\n  2\nZIG\n", {1, 2, 3}, {0, 0, 1}},
      {" 10\n1.0\n 20\n2.0\n  2\nBOX\n210\n0.0\n220\n0.0\n230\n-1.0\n", {1, 2, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const KvSmartPtr<KvDbShape> s = KvDbShape::cast(
        loadDxf(database.get(), head + c.groups + "  0\nEOF\n", KvDb::kDwgAC1009).get());
    ASSERT_NE(s.get(), nullptr);
    expectPoint(s->fetchPosition(), c.position);
    expectVector(s->fetchNormal(), c.normal);
    EXPECT_EQ(s->fetchStyleId(), style);
    EXPECT_NE(s->fetchShapeNumber(), 0);
  }
  // Release 9 files: a 2D position (its height as the elevation) and no normal.
  const KvDbObjectId id = add(shapeWithValues(style, 132).get());
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
  EXPECT_TRUE(hasGroup(groups, 10));
  EXPECT_FALSE(hasGroup(groups, 30));
  EXPECT_FALSE(hasGroup(groups, 210));
  EXPECT_EQ(std::stod(groupValue(groups, 38)), 3.25);
}

TEST_F(ShapeTest, TransformsKeepTheMirrorAndTakeTheTurnedAxes) {
  // Checked by the axes the values draw, which is what a transform must keep.
  auto axes = [](const KvDbShape& s, KvGeVector3d& u, KvGeVector3d& v) {
    const double r = s.fetchRotation(), o = s.fetchOblique();
    u = KvGeVector3d(std::cos(r), std::sin(r), 0) * (std::fabs(s.fetchWidthFactor()) * s.fetchSize());
    v = KvGeVector3d(std::cos(r - o + kPi / 2), std::sin(r - o + kPi / 2), 0) * s.fetchSize();
  };
  const KvGeMatrix3d matrices[] = {
      KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1)) *
          KvGeMatrix3d::uniformScaleMatrix(2.0),
      KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1)),
      KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 3, 1)),
  };
  for (const KvGeMatrix3d& m : matrices) {
    const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
    s->putPosition(KvGePoint3d(1, 2, 0));
    s->putSize(2.0);
    s->putRotation(0.5);
    s->putOblique(0.25);
    s->putWidthFactor(-0.5);
    KvGeVector3d u0, v0;
    axes(*s, u0, v0);
    ASSERT_EQ(s->transformByMatrix(m), eOk);
    KvGeVector3d u1, v1;
    axes(*s, u1, v1);
    // The mirror of the width factor stays; the drawn axes are the transformed ones.
    EXPECT_LT(s->fetchWidthFactor(), 0.0);
    expectVector(u1, KvGeVector3d(u0).applyMatrix(m));
    expectVector(v1, KvGeVector3d(v0).applyMatrix(m));
    expectPoint(s->fetchPosition(), KvGePoint3d(1, 2, 0).applyMatrix(m));
    expectVector(s->fetchNormal(), KvGeVector3d(0, 0, 1));
  }
}

TEST_F(ShapeTest, TheEntityFrameIsTheArbitraryAxisFrameOfTheNormal) {
  // The arbitrary-axis rule: the X axis is the world Y or Z axis crossed with the normal, by
  // whether the normal lies within 1/64 of the world Z axis in x and y.
  const auto frameOf = [](const KvGeVector3d& n, KvGeVector3d& x, KvGeVector3d& y) {
    const bool nearZ = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64;
    x = (nearZ ? KvGeVector3d(0, 1, 0) : KvGeVector3d(0, 0, 1)).cross(n);
    x = x * (1.0 / x.length());
    y = n.cross(x);
  };
  const KvGeVector3d kNormals[] = {
      {0, 0, 1}, {0, 0.6, 0.8}, {1, 0, 0}, {0, 0, -1}, {0.01, 0, 0.99994999875}};
  for (const KvGeVector3d& n : kNormals) {
    SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
    const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
    s->putNormal(n);
    s->putPosition(KvGePoint3d(2, -3, 4));
    const KvDbEntity& entity = *s;
    const KvGeMatrix3d ecs = entity.fetchEcsMatrix();
    KvGeVector3d x, y;
    frameOf(s->fetchNormal(), x, y);
    expectVector(KvGeMatrix3d::transformVector(ecs, KvGeVector3d(1, 0, 0)), x);
    expectVector(KvGeMatrix3d::transformVector(ecs, KvGeVector3d(0, 1, 0)), y);
    expectVector(KvGeMatrix3d::transformVector(ecs, KvGeVector3d(0, 0, 1)), s->fetchNormal());
    expectPoint(ecs * KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0));
    // The world position is the stored one told in that frame.
    expectPoint(s->fetchPositionWcs(), KvGePoint3d(0, 0, 0) + x * 2.0 - y * 3.0 + n * 4.0);
  }
}

TEST_F(ShapeTest, TheAuditErasesShapesWithoutStyleOrNumber) {
  const KvDbObjectId style = addStyle(database.get(), u"Shapes", u"ltypeshp.shx");
  const struct {
    bool withStyle;
    uint16_t number;
    std::vector<std::string> errors;
  } cases[] = {
      {false, 0,
       {"Shape Style (font file) is not set|Invalid|Removed",
        "Shape number is not set|Invalid|Removed"}},
      {false, 132, {"Shape Style (font file) is not set|Invalid|Removed"}},
      {true, 0, {"Shape number is not set|Invalid|Removed"}},
      {true, 132, {}},
  };
  for (const auto& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.number) + (c.withStyle ? " styled" : "") +
                   (fixing ? " fixing" : ""));
      KvDbObjectId id;
      {
        const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
        if (c.withStyle) s->putStyleId(style);
        s->putShapeNumber(c.number);
        id = add(s.get());
      }
      KvRecordingAudit audit;
      audit.setFixErrors(fixing);
      id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
      EXPECT_EQ(audit.errors, c.errors);
      EXPECT_EQ(audit.numErrors(), int32_t(c.errors.size()));
      EXPECT_EQ(audit.numFixes(), fixing ? int32_t(c.errors.size()) : 0);
      EXPECT_EQ(id.objectErased(), fixing && !c.errors.empty());
    }
  }
}

TEST_F(ShapeTest, DrawsItsGlyphAsTheShapeNumberInItsStyleAtItsPlace) {
  const KvDbObjectId shapes = addStyle(database.get(), u"Shapes", u"ltypeshp.shx");
  const KvDbObjectId text = addStyle(database.get(), u"Plain", u"txt", false);
  const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
  s->putStyleId(shapes);
  s->putShapeNumber(133);
  s->putPosition(KvGePoint3d(1, 2, 3));
  s->putRotation(kPi / 2);
  s->putSize(2.5);
  s->putWidthFactor(-0.5);
  s->putOblique(0.2);
  s->putNormal(KvGeVector3d(0, 0, -1));
  KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
  EXPECT_TRUE(s->drawWorld(&draw));
  ASSERT_EQ(draw.texts().size(), 1u);
  const KvRecordedText& t = draw.texts()[0];
  EXPECT_EQ(t.characters, std::u16string(1, char16_t(133)));
  EXPECT_TRUE(t.raw);
  // The position is in the coordinate system of the normal; the X direction turned a quarter
  // about (0, 0, -1).
  expectPoint(t.position, s->fetchPositionWcs());
  expectVector(t.direction, KvGeVector3d(1, 0, 0).applyMatrix(
                                KvGeMatrix3d::ocsToWcsMatrix(KvGeVector3d(0, 0, -1)) *
                                KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1))));
  expectVector(t.normal, KvGeVector3d(0, 0, -1));
  ASSERT_TRUE(t.style.has_value());
  EXPECT_TRUE(t.style->isShapeFile());
  EXPECT_TRUE(t.style->isBackwards());
  EXPECT_EQ(t.style->textHeight(), 2.5);
  EXPECT_EQ(t.style->widthFactor(), 0.5);
  EXPECT_NEAR(t.style->slantAngle(), 0.2, 1e-12);
  // No glyph without a shape-file style or a number.
  for (const KvDbObjectId style : {text, KvDbObjectId()}) {
    KvRecordingWorldDraw none(KvDbPoint::kStandardDisplay);
    s->putStyleId(style);
    EXPECT_TRUE(s->drawWorld(&none));
    EXPECT_TRUE(none.texts().empty());
  }
  s->putStyleId(shapes);
  s->putShapeNumber(0);
  KvRecordingWorldDraw none(KvDbPoint::kStandardDisplay);
  EXPECT_TRUE(s->drawWorld(&none));
  EXPECT_TRUE(none.texts().empty());
}

}  // namespace kvdbshapetest

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbDimOverrides.h"
#include "KvDbFcf.h"
#include "KvDbFcfImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace kvdbfcftest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

class FcfTest : public KvDbAnnotationTest {
 protected:
  KvDbObjectId addFrame(const KvChar* text) {
    const KvDbFcfPtr frame = KvDbFcf::createInstance();
    frame->setText(KvString(text));
    frame->setLocation(P(1, 2, 0));
    const KvDbObjectId id = addToModel(frame.get());
    frame->applyDatabaseDefaults();
    return id;
  }
  static KvDbFcfPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbFcf::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(FcfTest, IsTheBuiltInClassOfTypeFortySix) {
  ASSERT_NE(KvDbFcf::staticClass(), nullptr);
  EXPECT_EQ(KvDbFcf::staticClass(), kvdbBuiltinClass(46));
  EXPECT_EQ(KvDbFcf::staticClass()->dxfClassName(), KvString(u"TOLERANCE"));
  EXPECT_EQ(KvDbFcf::staticClass()->className(), KvString(u"AcDbFcf"));
}

// Release 14 and older files carry a height nothing else uses; later ones do not.
TEST_F(FcfTest, LegacyHeightTravelsOnlyThroughRelease14Files) {
  const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v0.1");
  open(id, KvDb::openForWriting)->fcfImpl()->legacyHeight_ = 0.18;
  for (const auto& [version, kept] :
       {std::pair{KvDb::kDwgAC1012, true}, std::pair{KvDb::kDwgAC1014, true},
        std::pair{KvDb::kDwgAC1015, false}, std::pair{KvDb::kDwgAC1032, false}}) {
    SCOPED_TRACE(int(version));
    const KvDbFcfPtr back = open(dwgRoundTrip(id, version));
    EXPECT_EQ(back->fcfImpl()->legacyHeight_, kept ? 0.18 : 0.0);
    EXPECT_EQ(back->text(), KvString(u"{\\Fgdt;j}%%v0.1"));
    EXPECT_EQ(back->location(), P(1, 2, 0));
    EXPECT_EQ(kvdbDimStyleNameOf(back->dimensionStyle()), KvString(u"Standard"));
  }
}

// A scaling stores the scaled gap and text height as overrides, even without earlier ones; a
// mirroring flips the normal only while MIRRTEXT is on.
TEST_F(FcfTest, TransformationScalesTheLookAndMirrorsByMirrtext) {
  const KvDbObjectId id = addFrame(u"A");
  const double gap = KvDbDimOverrides::dimgap(open(id)->dimensionStyle(), *open(id));
  const double txt = KvDbDimOverrides::dimtxt(open(id)->dimensionStyle(), *open(id));
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)),
            eOk);
  EXPECT_EQ(open(id)->location(), P(2, 4, 0));
  ASSERT_NE(KvDbDimOverrides::overrideItem(*open(id), 147).get(), nullptr);
  EXPECT_DOUBLE_EQ(KvDbDimOverrides::dimgap(open(id)->dimensionStyle(), *open(id)), 2 * gap);
  EXPECT_DOUBLE_EQ(KvDbDimOverrides::dimtxt(open(id)->dimensionStyle(), *open(id)), 2 * txt);

  EXPECT_EQ(
      open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))),
      eCannotScaleNonUniformly);
  EXPECT_EQ(open(id)->location(), P(2, 4, 0));

  const KvGeMatrix3d mirror = KvGeMatrix3d::mirrorMatrix(KvGePlane(P(0, 0, 0), V(1, 0, 0)));
  for (bool mirrtext : {false, true}) {
    SCOPED_TRACE(mirrtext);
    database->assignMIRRTEXT(mirrtext);
    const KvDbObjectId frame = addFrame(u"B");
    ASSERT_EQ(open(frame, KvDb::openForWriting)->transformBy(mirror), eOk);
    expectVector(open(frame)->normal(), mirrtext ? V(0, 0, -1) : V(0, 0, 1));
    expectVector(open(frame)->direction(), V(-1, 0, 0));
  }
}

// Release 12 has no frame: each is left out and the save says how many.
TEST_F(FcfTest, Release12DxfLeavesFramesOutAndCountsThem) {
  addFrame(u"A");
  addFrame(u"B");
  host.warnings.clear();
  const std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1009, false);
  EXPECT_EQ(dxf.find("TOLERANCE"), std::string::npos);
  const auto said = [&](const std::string& text) {
    return std::count(host.warnings.begin(), host.warnings.end(), text);
  };
  EXPECT_EQ(said("Release 12 DXF has no TOLERANCE: 2 left out"), 1);
  host.warnings.clear();
  KvSmartPtr<KvDbDatabase> back;
  EXPECT_EQ(dxfRoundTrip(KvDbFcf::staticClass(), KvDb::kDwgAC1015, false, back).size(), 2u);
  EXPECT_EQ(said("Release 12 DXF has no TOLERANCE: 2 left out"), 0);
}

TEST_F(FcfTest, DxfWithoutItsSubclassGivesAFrameWithEntityFieldsOnly) {
  const KvDbObjectId id = addFrame(u"{\\Fgdt;n}%%v0.2");
  std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  // The marker's group: its code line before the name, its value line.
  const size_t name = dxf.find("AcDbFcf");
  ASSERT_NE(name, std::string::npos);
  const size_t code = dxf.rfind("100", name);
  dxf.erase(code, dxf.find('\n', name) + 1 - code);
  KvSmartPtr<KvDbDatabase> back = loadDxf(dxf, false);
  std::vector<KvDbFcfPtr> frames;
  for (const KvDbObjectId& e : modelEntities(back.get()))
    if (const KvDbFcfPtr f = kindOf<KvDbFcf>(e.openOrThrow().get())) frames.push_back(f);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0]->text().isEmpty());
  EXPECT_EQ(frames[0]->location(), P(0, 0, 0));
  (void)id;
}

// Drawing and extents need the frame's x axis in its plane: a direction that gives none comes
// back from a file as a perpendicular of the normal; a usable one as it was.
TEST_F(FcfTest, AFileDirectionWithoutAnAxisInThePlaneBecomesAPerpendicularOfTheNormal) {
  const struct {
    V normal, direction;
    bool kept;
  } cases[] = {
      {V(0, 0, 1), V(0, 0, 0), false},
      {V(0, 0, 1), V(0, 0, -3), false},
      {V(0, 0.6, 0.8), V(0, 1.2, 1.6), false},
      {V(0, 0, 1), V(std::nan(""), 1, 0), false},
      {V(0, 0, 1), V(2, 1, 0.5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v0.1");
    open(id, KvDb::openForWriting)->setOrientation(c.normal, c.direction);
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      const KvDbFcfPtr back = open(dwgRoundTrip(id, version));
      const V d = back->direction();
      if (c.kept) {
        EXPECT_TRUE(d.x == c.direction.x && d.y == c.direction.y && d.z == c.direction.z);
        continue;
      }
      EXPECT_NEAR(d.length(), 1.0, 1e-12);
      EXPECT_NEAR(d.dotProduct(back->normal()), 0.0, 1e-12);
    }
  }
}

TEST_F(FcfTest, AuditGivesAFrameWithoutStyleTheFirstStyle) {
  const KvDbObjectId id = addFrame(u"A");
  open(id, KvDb::openForWriting)->fcfImpl()->dimStyleId_ = KvDbObjectId();
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.errors, std::vector<std::string>{"DimensionStyle (0)|Invalid|Standard"});
  EXPECT_EQ(kvdbDimStyleNameOf(open(id)->dimensionStyle()), KvString(u"Standard"));
}

}  // namespace

}  // namespace kvdbfcftest

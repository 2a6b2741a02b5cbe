#include <gtest/gtest.h>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvDwgTestDatabase.h"
#include "KvTestSupport.h"

namespace kvdbviewrecordsdwgtest {

namespace {

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, 0.0); }

class ViewRecordsDwg : public KvDwgDatabaseTest {
 protected:
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  template <class T>
  KvDbObjectId copyThrough(KvDbObjectId id, KvDb::DwgVersion version) {
    KvArray<uint8_t> bytes;
    write(id, version, bytes);
    const KvDbObjectId copy = database->addObject(T::createInstance().get());
    read(copy, bytes);
    return copy;
  }
};

TEST_F(ViewRecordsDwg, ViewportRecordsReadBackWhatTheVersionHolds) {
  const KvDbObjectId ucs = add(0x30);
  const KvDbObjectId style = add(0x31);
  KvSmartPtr<KvDbViewportTableRecord> r = KvDbViewportTableRecord::createInstance();
  r->putName(KvString(u"*Active"));
  r->putLowerLeftCorner(KvGePoint2d(0, 0.5));
  r->putUpperRightCorner(KvGePoint2d(0.5, 1));
  r->putViewHeight(12.5);
  r->putViewWidth(20);
  r->putTarget(KvGePoint3d(1, 2, 3));
  r->putViewDirection(KvGeVector3d(1, 1, 1));
  r->putPerspective(true);
  r->putUcsFollow(true);
  r->putSnapAngle(0.25);
  r->putSnapIncrements(KvGePoint2d(2, 3));
  r->putGridOn(true);
  r->putRenderMode(6);
  r->putUcs(KvGePoint3d(7, 8, 9), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
  KvDbViewportTableRecordImpl::of(r.get())->namedUcsId = ucs;
  r->putVisualStyleId(style);
  r->putGridMajor(12);
  r->putBrightness(33);
  const KvDbObjectId id = database->addObject(r.get());
  r = nullptr;

  const struct {
    KvDb::DwgVersion version;
    bool ucs, lighting, snapAngle;
  } kCases[] = {
      {KvDb::kDwgAC1014, false, false, true},
      {KvDb::kDwgAC1015, true, false, true},
      {KvDb::kDwgAC701a, true, true, false},
      {KvDb::kDwgAC1032, true, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId copy = copyThrough<KvDbViewportTableRecord>(id, c.version);
    const KvDbObjectPtr o = copy.openOrThrow();
    const auto* v = static_cast<const KvDbViewportTableRecord*>(o.get());
    const KvDbViewportTableRecordImpl* i = KvDbViewportTableRecordImpl::of(v);
    EXPECT_EQ(v->fetchName(), KvString(u"*Active"));
    EXPECT_EQ(v->fetchLowerLeftCorner(), KvGePoint2d(0, 0.5));
    EXPECT_EQ(v->fetchUpperRightCorner(), KvGePoint2d(0.5, 1));
    EXPECT_EQ(v->fetchViewHeight(), 12.5);
    EXPECT_EQ(v->fetchViewWidth(), 20.0);
    EXPECT_EQ(v->fetchTarget(), KvGePoint3d(1, 2, 3));
    EXPECT_TRUE(same(v->fetchViewDirection(), KvGeVector3d(1, 1, 1)));
    EXPECT_TRUE(v->fetchPerspective());
    EXPECT_TRUE(v->fetchFrontClipAtEye());
    EXPECT_TRUE(v->fetchUcsFollow());
    EXPECT_TRUE(v->fetchGridOn());
    EXPECT_EQ(v->fetchSnapIncrements(), KvGePoint2d(2, 3));
    EXPECT_EQ(v->fetchSnapAngle(), c.snapAngle ? 0.25 : 0.0);
    EXPECT_EQ(v->fetchRenderMode(), c.version > KvDb::kDwgAC1014 ? 6 : 0);
    EXPECT_EQ(i->ucsOrigin, c.ucs ? KvGePoint3d(7, 8, 9) : KvGePoint3d());
    EXPECT_EQ(i->namedUcsId, c.ucs ? ucs : KvDbObjectId());
    EXPECT_EQ(v->fetchVisualStyleId(), c.lighting ? style : KvDbObjectId());
    EXPECT_EQ(v->fetchGridMajor(), c.lighting ? 12 : 5);
    EXPECT_EQ(v->fetchBrightness(), c.lighting ? 33.0 : 0.0);
  }
}

TEST_F(ViewRecordsDwg, ViewRecordsKeepTheirUcsAndSpace) {
  const KvDbObjectId section = add(0x40);
  KvSmartPtr<KvDbViewTableRecord> r = KvDbViewTableRecord::createInstance();
  r->putName(KvString(u"Plan"));
  r->putPaperSpaceView(true);
  r->putLensLength(35);
  r->putUcs(KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  r->putElevation(3);
  r->putCameraPlottable(true);
  r->putLiveSectionId(section);
  const KvDbObjectId id = database->addObject(r.get());
  r = nullptr;
  const struct {
    KvDb::DwgVersion version;
    bool ucs, camera;
  } kCases[] = {{KvDb::kDwgAC1014, false, false},
                {KvDb::kDwgAC1018, true, false},
                {KvDb::kDwgAC1024, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId copy = copyThrough<KvDbViewTableRecord>(id, c.version);
    const KvDbObjectPtr o = copy.openOrThrow();
    const auto* v = static_cast<const KvDbViewTableRecord*>(o.get());
    EXPECT_EQ(v->fetchName(), KvString(u"Plan"));
    EXPECT_TRUE(v->fetchPaperSpaceView());
    EXPECT_EQ(v->fetchLensLength(), 35.0);
    EXPECT_EQ(v->fetchUcsAssociated(), c.ucs);
    EXPECT_EQ(v->fetchElevation(), c.ucs ? 3.0 : 0.0);
    EXPECT_EQ(v->fetchCameraPlottable(), c.camera);
    EXPECT_EQ(v->fetchLiveSectionId(), c.camera ? section : KvDbObjectId());
  }
}

TEST_F(ViewRecordsDwg, UcsRecordsCarryTheirOrthographicOriginsFromR2000) {
  KvSmartPtr<KvDbUCSTableRecord> r = KvDbUCSTableRecord::createInstance();
  r->putName(KvString(u"Tilted"));
  r->putOrigin(KvGePoint3d(1, 2, 3));
  r->putXAxis(KvGeVector3d(0, 1, 0));
  r->putYAxis(KvGeVector3d(0, 0, 1));
  r->addOrthographicOrigin(3, KvGePoint3d(5, 5, 5));
  r->addOrthographicOrigin(3, KvGePoint3d(6, 6, 6));
  r->addOrthographicOrigin(1, KvGePoint3d(7, 7, 7));
  const KvDbObjectId id = database->addObject(r.get());
  r = nullptr;
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy = copyThrough<KvDbUCSTableRecord>(id, version);
    const KvDbObjectPtr o = copy.openOrThrow();
    const auto* u = static_cast<const KvDbUCSTableRecord*>(o.get());
    const bool full = version > KvDb::kDwgAC1014;
    EXPECT_EQ(u->fetchOrigin(), KvGePoint3d(1, 2, 3));
    EXPECT_TRUE(same(u->fetchXAxis(), KvGeVector3d(0, 1, 0)));
    EXPECT_EQ(u->fetchOrthographicOrigin(3), full ? KvGePoint3d(5, 5, 5) : KvGePoint3d(1, 2, 3));
    EXPECT_EQ(u->fetchOrthographicOrigin(1), full ? KvGePoint3d(7, 7, 7) : KvGePoint3d(1, 2, 3));
    EXPECT_EQ(u->fetchOrthographicOrigin(4), KvGePoint3d(1, 2, 3));
  }
}

TEST_F(ViewRecordsDwg, TruncatedRecordsFailWithAReadError) {
  KvSmartPtr<KvDbViewportTableRecord> r = KvDbViewportTableRecord::createInstance();
  r->putName(KvString(u"*Active"));
  const KvDbObjectId id = database->addObject(r.get());
  r = nullptr;
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1015, bytes);
  KvArray<uint8_t> cut;
  for (int32_t i = 0; i < bytes.length() / 2; ++i)
    cut.pushBack(bytes[i]);
  const KvDbObjectId copy = database->addObject(KvDbViewportTableRecord::createInstance().get());
  const KvResult result = errorRaisedBy([&] { read(copy, cut); });
  EXPECT_NE(result, eOk);
}

}  // namespace

}  // namespace kvdbviewrecordsdwgtest

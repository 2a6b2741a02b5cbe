#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbDictionary.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTestFilers.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableDrawing.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbviewporttablerecordtest {

namespace {

using VportPtr = KvSmartPtr<KvDbViewportTableRecord>;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, 0.0); }

class ViewportRecords : public KvDbViewportTableDrawing {
 protected:
  KvDbObjectId addBlank() {
    VportPtr r = KvDbViewportTableRecord::createInstance();
    r->putName(KvString(u"Copy"));
    return openTable(KvDb::openForWriting)->addRecord(r.get());
  }
  KvDbObjectId add(const KvString& name, KvGePoint2d ll = {0, 0}, KvGePoint2d ur = {1, 1}) {
    VportPtr r = KvDbViewportTableRecord::createInstance();
    r->putName(name);
    r->putLowerLeftCorner(ll);
    r->putUpperRightCorner(ur);
    return openTable(KvDb::openForWriting)->addRecord(r.get());
  }
  static VportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewportTableRecord::query(id.openOrThrow(mode).get());
  }
  static KvDbViewportTableRecordImpl* impl(const VportPtr& r) {
    return KvDbViewportTableRecordImpl::of(r.get());
  }
  void downgrade(KvDbObjectId object, KvDb::DwgVersion version, int32_t format = 0) {
    KvDbObjectPtr o = object.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), format, version);
  }
  void upgrade(KvDbObjectId object, KvDb::DwgVersion version) {
    KvDbObjectPtr o = object.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 0, version);
  }
  // The items of the object's round-trip xrecord as "code" or "code=text" strings.
  std::vector<std::string> roundTrip(KvDbObjectId object) {
    std::vector<std::string> out;
    const KvDbObjectId xdict = object.openOrThrow()->extensionDictionaryId();
    if (xdict.isNull()) return out;
    KvDbObjectPtr x =
        KvDbDictionary::cast(xdict.openOrThrow().get())->openFor(KvString(u"ACAD_XREC_ROUNDTRIP"));
    if (!x) return out;
    for (KvResBufPtr b = KvDbXrecord::cast(x.get())->dataChain(database.get()); b;
         b = b->nextInChain()) {
      std::string item = std::to_string(b->groupCode());
      if (b->groupCode() == 102) item += "=" + std::string(b->stringValue().toAnsi());
      out.push_back(item);
    }
    return out;
  }
  void storeRoundTrip(KvDbObjectId object, const std::vector<KvResBufPtr>& items) {
    KvDbObjectPtr o = object.openOrThrow(KvDb::openForWriting);
    KvSmartPtr<KvDbXrecord> x = o->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    for (size_t i = 1; i < items.size(); ++i)
      items[i - 1]->linkNext(items[i].get());
    x->storeResBufChain(items.front().get(), database.get());
  }
};

TEST_F(ViewportRecords, NewRecordsAndNewDrawingsGetTheirDefaults) {
  VportPtr r = KvDbViewportTableRecord::createInstance();
  EXPECT_DOUBLE_EQ(r->fetchViewHeight(), 9.0);
  EXPECT_NEAR(r->fetchViewWidth(), 17.756756755652958, 1e-12);
  EXPECT_EQ(r->fetchCenterPoint(), KvGePoint2d(10.42990654205607, 4.5));
  EXPECT_TRUE(r->fetchUcsSavedWithViewport());
  EXPECT_EQ(r->fetchCircleSides(), 100);
  EXPECT_TRUE(r->fetchGridWithinLimits() == false && r->fetchGridAdaptive());
  EXPECT_TRUE(r->fetchFrontClipAtEye());
  EXPECT_EQ(r->fetchGridMajor(), 5);

  const struct {
    bool metric;
    KvGePoint2d center;
    double increment;
    double height;
  } kCases[] = {
      {false, {10.42990654205607, 4.5}, 0.5, 9.0},
      {true, {344.1869158878504, 148.5}, 10.0, 297.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.metric);
    VportPtr d = KvDbViewportTableRecord::createInstance();
    d->putSnapIncrements(KvGePoint2d(3, 3));
    d->putLensLength(20);
    KvDbViewportTableRecord::applyNewDrawingDefaults(d.get(), c.metric);
    EXPECT_EQ(d->fetchCenterPoint(), c.center);
    EXPECT_EQ(d->fetchSnapIncrements(), KvGePoint2d(c.increment, c.increment));
    EXPECT_EQ(d->fetchGridIncrements(), KvGePoint2d(c.increment, c.increment));
    EXPECT_DOUBLE_EQ(d->fetchViewHeight(), c.height);
    EXPECT_DOUBLE_EQ(d->fetchViewWidth(), c.height / 0.5068493151);
    EXPECT_DOUBLE_EQ(d->fetchLensLength(), 50.0);
    EXPECT_EQ(d->fetchAmbientColor().indexValue(), 250);
  }
}

TEST_F(ViewportRecords, SettersRefuseBadValuesBeforeChangingAnything) {
  VportPtr r = KvDbViewportTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { r->putLowerLeftCorner(KvGePoint2d(0.5, 1.2)); }), eInvalidInput);
  EXPECT_EQ(r->fetchLowerLeftCorner(), KvGePoint2d(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { r->putViewHeight(-1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { r->putViewWidth(-1); }), eInvalidInput);
  r->putViewHeight(0);
  EXPECT_EQ(r->fetchViewHeight(), 0.0);
  r->putRenderMode(7);
  EXPECT_EQ(r->fetchRenderMode(), 0);
  r->putRenderMode(4);
  EXPECT_EQ(r->fetchRenderMode(), 4);
  r->putGridWithinLimits(true);
  EXPECT_EQ(impl(r)->gridFlags & 1, 0);
}

TEST_F(ViewportRecords, UcsAxesMustBePerpendicularAndAreStoredAsUnits) {
  VportPtr r = KvDbViewportTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy(
                [&] { r->putUcs(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(1, 1, 0)); }),
            eInvalidAxis);
  r->putUcs(KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 3, 0));
  KvGePoint3d o;
  KvGeVector3d x, y;
  r->fetchUcs(o, x, y);
  EXPECT_EQ(o, KvGePoint3d(1, 2, 3));
  EXPECT_TRUE(same(x, KvGeVector3d(1, 0, 0)));
  EXPECT_TRUE(same(y, KvGeVector3d(0, 1, 0)));
}

TEST_F(ViewportRecords, OrthographicUcsFollowsTheBaseOfTheDatabase) {
  const KvDbObjectId id = add(KvString(u"*Active"));
  VportPtr r = open(id, KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { r->putOrthographicUcs(0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { r->putOrthographicUcs(7); }), eInvalidInput);
  r->putOrthographicUcs(5);
  KvGePoint3d o;
  KvGeVector3d x, y;
  r->fetchUcs(o, x, y);
  EXPECT_TRUE(x.equalsComponentwiseByDefault(KvGeVector3d(0, -1, 0)));
  EXPECT_TRUE(y.equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  int32_t type = 0;
  EXPECT_TRUE(r->fetchOrthographicUcsType(type));
  EXPECT_EQ(type, 5);
  // A base UCS that changed since makes the stored type a plain UCS.
  impl(r)->ucsBaseId = table;
  EXPECT_FALSE(r->fetchOrthographicUcsType(type));
  EXPECT_EQ(type, 5);
}

TEST_F(ViewportRecords, BadCornersReadFromAFileBecomeTheWholeScreen) {
  const struct {
    KvGePoint2d ll, ur;
    bool kept;
  } kCases[] = {
      {{0.5, 0.5}, {0.25, 1}, false},
      {{1, 1}, {1, 1}, false},
      {{-0.1, 0}, {1, 1}, false},
      {{0.5, 0}, {1, 0.5}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ll.x);
    const KvDbObjectId id = add(KvString(u"Tile"));
    {
      VportPtr r = open(id, KvDb::openForWriting);
      impl(r)->lowerLeft = c.ll;
      impl(r)->upperRight = c.ur;
    }
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
    open(id)->writeDwgFields(filer);
    open(id, KvDb::openForWriting)->readDwgFields(filer);
    VportPtr r = open(id);
    EXPECT_EQ(r->fetchLowerLeftCorner(), c.kept ? c.ll : KvGePoint2d(0, 0));
    EXPECT_EQ(r->fetchUpperRightCorner(), c.kept ? c.ur : KvGePoint2d(1, 1));
  }
}

TEST_F(ViewportRecords, DwgFieldsRoundTripPerVersion) {
  const KvDbObjectId id = add(KvString(u"Tile"), {0.25, 0}, {1, 0.5});
  {
    VportPtr r = open(id, KvDb::openForWriting);
    r->putSnapAngle(0.5);
    r->putSnapBase(KvGePoint2d(2, 3));
    r->putUcsFollow(true);
    r->putGridMajor(7);
    r->putRenderMode(3);
    r->putUcs(KvGePoint3d(1, 1, 1), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
    r->putBrightness(12);
  }
  const struct {
    KvDb::DwgVersion version;
    bool snap, ucs, grid;
    uint8_t render;
  } kCases[] = {
      {KvDb::kDwgAC1014, true, false, false, 0},
      {KvDb::kDwgAC1018, true, true, false, 3},
      {KvDb::kDwgAC701a, false, true, true, 3},
      {KvDb::kDwgAC1032, true, true, true, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    KvRecordingDwgFiler filer(KvDb::kFileFiler, c.version, database.get());
    open(id)->writeDwgFields(filer);
    const KvDbObjectId copy = addBlank();
    open(copy, KvDb::openForWriting)->readDwgFields(filer);
    EXPECT_EQ(filer.position, filer.values.size());
    VportPtr r = open(copy);
    EXPECT_EQ(r->fetchName(), KvString(u"Tile"));
    EXPECT_EQ(r->fetchLowerLeftCorner(), KvGePoint2d(0.25, 0));
    EXPECT_EQ(r->fetchUpperRightCorner(), KvGePoint2d(1, 0.5));
    EXPECT_TRUE(r->fetchUcsFollow());
    EXPECT_EQ(r->fetchSnapAngle(), c.snap ? 0.5 : 0.0);
    EXPECT_EQ(r->fetchSnapBase(), c.snap ? KvGePoint2d(2, 3) : KvGePoint2d(0, 0));
    EXPECT_EQ(impl(r)->ucsOrigin, c.ucs ? KvGePoint3d(1, 1, 1) : KvGePoint3d());
    EXPECT_EQ(r->fetchGridMajor(), c.grid ? 7 : 5);
    EXPECT_EQ(r->fetchBrightness(), c.grid ? 12.0 : 0.0);
    EXPECT_EQ(r->fetchRenderMode(), c.render);
  }
}

TEST_F(ViewportRecords, UcsAndRenderModeTravelThroughR14AndComeBack) {
  const KvDbObjectId ucs = database->addObject(KvDbUCSTableRecord::createInstance().get());
  // An upper-case name needs no name round trip of its own.
  const KvDbObjectId id = add(KvString(u"*ACTIVE"));
  {
    VportPtr r = open(id, KvDb::openForWriting);
    r->putUcs(KvGePoint3d(5, 6, 7), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
    impl(r)->namedUcsId = ucs;
    r->putUcsPerViewport(true);
    r->putElevation(2.5);
    r->putRenderMode(4);
  }
  downgrade(id, KvDb::kDwgAC1014);
  EXPECT_EQ(roundTrip(id), (std::vector<std::string>{"102=UCS", "74", "71", "10", "10", "10", "146",
                                                     "340", "79", "102=VIEW", "281"}));
  {
    // What an R14 file keeps of the record.
    VportPtr r = open(id, KvDb::openForWriting);
    impl(r)->ucsOrigin = KvGePoint3d();
    impl(r)->ucsXAxis = KvGeVector3d(1, 0, 0);
    impl(r)->ucsYAxis = KvGeVector3d(0, 1, 0);
    impl(r)->namedUcsId = KvDbObjectId();
    impl(r)->ucsPerViewport = false;
    impl(r)->elevation = 0;
    impl(r)->renderMode = 0;
    impl(r)->visualStyleId = KvDbObjectId();
  }
  upgrade(id, KvDb::kDwgAC1014);
  VportPtr r = open(id);
  EXPECT_EQ(impl(r)->ucsOrigin, KvGePoint3d(5, 6, 7));
  EXPECT_TRUE(same(impl(r)->ucsXAxis, KvGeVector3d(0, 1, 0)));
  EXPECT_TRUE(same(impl(r)->ucsYAxis, KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(r->fetchNamedUcsId(), ucs);
  EXPECT_TRUE(r->fetchUcsPerViewport());
  EXPECT_EQ(r->fetchElevation(), 2.5);
  EXPECT_EQ(r->fetchRenderMode(), 4);
  EXPECT_TRUE(r->extensionDictionaryId().isNull());
}

TEST_F(ViewportRecords, NoRoundTripForDxfNewerVersionsOrWithTheSettingOff) {
  const KvDbObjectId id = add(KvString(u"*Active"));
  downgrade(id, KvDb::kDwgAC1015);
  downgrade(id, KvDb::kDwgAC1014, 1);
  EXPECT_TRUE(roundTrip(id).empty());
  host.assignSAVEROUNDTRIP(false);
  downgrade(id, KvDb::kDwgAC1014);
  EXPECT_TRUE(roundTrip(id).empty());
}

TEST_F(ViewportRecords, ABrokenUcsBlockIsCutAndTheLoadGoesOn) {
  const KvDbObjectId id = add(KvString(u"*ACTIVE"));
  storeRoundTrip(id,
                 {KvResBuf::createWithString(1, u"keep"), KvResBuf::createWithString(102, u"UCS"),
                  KvResBuf::createWithInt16(74, 1), KvResBuf::createWithInt16(71, 1),
                  KvResBuf::createWithPoint3d(10, KvGePoint3d(9, 9, 9)),
                  KvResBuf::createWithString(102, u"OTHER"), KvResBuf::createWithInt16(70, 3)});
  EXPECT_EQ(errorRaisedBy([&] { upgrade(id, KvDb::kDwgAC1014); }), eOk);
  EXPECT_EQ(roundTrip(id), (std::vector<std::string>{"1", "102=OTHER", "70"}));
  EXPECT_EQ(impl(open(id))->ucsOrigin, KvGePoint3d());
}

TEST_F(ViewportRecords, ACopyTakesTheDrawingAidsAndTheValuesNoFilerCarries) {
  const KvDbObjectId id = add(KvString(u"Tile"), {0.1, 0.2}, {0.6, 0.9});
  {
    VportPtr r = open(id, KvDb::openForWriting);
    KvDbViewportTableRecordImpl* i = impl(r);
    i->group68 = 3;
    i->group69 = -2;
    r->putSnapAngle(0.25);
    r->putCircleSides(50);
    r->putSnapIsoPair(2);
    r->putFastZoom(false);
    r->putIconAtOrigin(false);
    r->putSnapIncrements(KvGePoint2d(2, 4));
    r->putViewWidth(7.5);
  }
  const KvDbObjectId copy = addBlank();
  open(copy, KvDb::openForWriting)->assignFrom(open(id).get());
  const VportPtr r = open(copy);
  const KvDbViewportTableRecordImpl* i = impl(r);
  EXPECT_EQ(i->group68, 3);
  EXPECT_EQ(i->group69, -2);
  EXPECT_EQ(r->fetchSnapAngle(), 0.25);
  EXPECT_EQ(r->fetchCircleSides(), 50);
  EXPECT_EQ(r->fetchSnapIsoPair(), 2);
  EXPECT_FALSE(r->fetchFastZoom());
  EXPECT_FALSE(r->fetchIconAtOrigin());
  EXPECT_TRUE(r->fetchIconOn());
  EXPECT_EQ(r->fetchSnapIncrements(), KvGePoint2d(2, 4));
  EXPECT_EQ(r->fetchLowerLeftCorner(), KvGePoint2d(0.1, 0.2));
  EXPECT_EQ(r->fetchUpperRightCorner(), KvGePoint2d(0.6, 0.9));
  EXPECT_EQ(r->fetchViewWidth(), 7.5);
}

TEST_F(ViewportRecords, TheAuditRepairsIncrementsAndWidth) {
  database->databaseImpl()->header_.vars.MEASUREMENT = 1;
  const struct {
    double snapX, snapY;
    double expectX, expectY;
  } kCases[] = {{0, 2.5, 2.5, 2.5}, {0, 0, 10, 10}, {1, 0, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.snapY);
    const KvDbObjectId id = add(KvString(u"Tile"));
    {
      VportPtr r = open(id, KvDb::openForWriting);
      r->putSnapIncrements(KvGePoint2d(c.snapX, c.snapY));
      r->putViewWidth(0);
    }
    KvDbRecordingAudit audit;
    audit.setFixErrors(true);
    open(id, KvDb::openForWriting)->auditObject(audit);
    VportPtr r = open(id);
    EXPECT_EQ(r->fetchSnapIncrements(), KvGePoint2d(c.expectX, c.expectY));
    EXPECT_EQ(r->fetchViewWidth(), 1.0);
    EXPECT_EQ(audit.numErrors(), audit.numFixes());
    EXPECT_EQ(audit.numErrors(), 1 + (c.snapX == 0) + (c.snapY == 0));
  }
}

TEST_F(ViewportRecords, TheTableTakesSeveralActiveViewports) {
  const KvDbObjectId first = add(KvString(u"*Active"));
  const KvDbObjectId second = add(KvString(u"*ACTIVE"));
  add(KvString(u"Other"));
  EXPECT_EQ(openTable()->activeViewportId(), first);
  openTable(KvDb::openForWriting)->makeActiveViewport(second);
  EXPECT_EQ(openTable()->activeViewportId(), second);
  EXPECT_EQ(errorRaisedBy([&] { openTable(KvDb::openForWriting)->makeActiveViewport(table); }),
            eKeyNotFound);
  EXPECT_EQ(errorRaisedBy([&] { open(first, KvDb::openForWriting)->putName(KvString(u"*X")); }),
            eInvalidSymbolTableName);
  open(first, KvDb::openForWriting)->putName(KvString(u"Other"));
  EXPECT_EQ(open(first)->fetchName(), KvString(u"Other"));
  VportPtr unnamed = KvDbViewportTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { openTable(KvDb::openForWriting)->addRecord(unnamed.get()); }),
            eEmptyRecordName);
}

TEST_F(ViewportRecords, NewerViewportValuesTravelKeyedByCorners) {
  const KvDbObjectId first = add(KvString(u"*Active"));
  const KvDbObjectId twin = add(KvString(u"*Active"));
  const KvDbObjectId half = add(KvString(u"*Active"), {0, 0}, {0.5, 1});
  const KvDbObjectId style = addDictionary();
  auto set = [&](KvDbObjectId id, int16_t major, double brightness, KvDbObjectId visual) {
    VportPtr r = open(id, KvDb::openForWriting);
    r->putGridMajor(major);
    r->putBrightness(brightness);
    r->putVisualStyleId(visual);
  };
  set(first, 7, 10, style);
  set(twin, 8, 20, KvDbObjectId());
  set(half, 9, 30, KvDbObjectId());
  downgrade(table, KvDb::kDwgAC1013);
  EXPECT_TRUE(roundTrip(table).empty());
  downgrade(table, KvDb::kDwgAC1018);
  const std::vector<std::string> chain = roundTrip(table);
  ASSERT_EQ(chain.size(), 2u * (7 + 6));
  EXPECT_EQ(chain[0], "102=VTR_0.000_0.000_1.000_1.000_VISUALSTYLE");
  EXPECT_EQ(chain[14], "102=VTR_0.000_0.000_0.500_1.000_GRIDDISPLAY");

  set(first, 5, 0, KvDbObjectId());
  set(twin, 1, 1, KvDbObjectId());
  set(half, 5, 0, KvDbObjectId());
  upgrade(table, KvDb::kDwgAC1018);
  EXPECT_EQ(open(first)->fetchGridMajor(), 7);
  EXPECT_EQ(open(first)->fetchBrightness(), 10);
  EXPECT_EQ(open(first)->fetchVisualStyleId(), style);
  EXPECT_EQ(open(twin)->fetchGridMajor(), 1);
  EXPECT_EQ(open(half)->fetchGridMajor(), 9);
  EXPECT_EQ(open(half)->fetchBrightness(), 30);
  EXPECT_TRUE(openTable()->extensionDictionaryId().isNull());
}

// An audit that keeps its notes too.
class NotingAudit : public KvDbRecordingAudit {
 public:
  void printInfo(const KvString& text) override { notes.push_back(text.toAnsi()); }
  std::vector<std::string> notes;
};

TEST_F(ViewportRecords, TheAuditChecksTheSunOnlyWhenItsClassIsKnown) {
  const KvDbObjectId id = add(KvString(u"Tile"));
  const KvDbObjectId oddSun =
      open(id, KvDb::openForWriting)->attachSun(KvDbXrecord::createInstance().get());
  {
    NotingAudit audit;
    audit.setFixErrors(true);
    open(id, KvDb::openForWriting)->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 0);
    EXPECT_EQ(audit.notes,
              std::vector<std::string>{"AcDbSun class is not registered (object type check is "
                                       "skipped)"});
  }
  KvRxClassDescription description;
  description.name = KvString(u"AcDbSun");
  description.parent = KvDbObject::staticClass();
  description.constructor = &KvDbXrecord::newInstance;
  KvRxClass* sunClass = kvrxRegisterClass(description);
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    NotingAudit audit;
    audit.setFixErrors(fixing);
    open(id, KvDb::openForWriting)->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 1);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_NE(audit.errors[0].find("Invalid class type of"), std::string::npos) << audit.errors[0];
    EXPECT_EQ(oddSun.objectErased(), fixing);
    const KvDbObjectId now = open(id)->fetchSunId();
    EXPECT_EQ(now == oddSun, !fixing);
    EXPECT_EQ(now.openOrThrow()->ownerObjectId(), id);
  }
  kvrxUnregisterClass(sunClass);
}

}  // namespace

}  // namespace kvdbviewporttablerecordtest

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbLoadSteps.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTables.h"
#include "KvDbTestFilers.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewCamera.h"
#include "KvDbViewTableRecord.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"
#include "KvViInfo.h"

namespace kvdbviewtablerecordtest {

namespace {

using ViewPtr = KvSmartPtr<KvDbViewTableRecord>;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, 1e-12); }

class ViewRecords : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
    table = database->addObject(KvDbViewTable::createInstance().get());
  }
  KvDbObjectId add(const KvString& name) {
    ViewPtr r = KvDbViewTableRecord::createInstance();
    r->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  static ViewPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewTableRecord::query(id.openOrThrow(mode).get());
  }
  static KvDbAbstractViewTableRecordImpl* impl(const ViewPtr& r) {
    return KvDbAbstractViewTableRecordImpl::of(r.get());
  }
  void convert(KvDbObjectId id, KvDb::DwgVersion version, bool down) {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    if (down)
      KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, version);
    else
      KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 0, version);
  }
  KvResBufPtr roundTripChain(KvDbObjectId id) {
    const KvDbObjectId xdict = open(id)->extensionDictionaryId();
    if (xdict.isNull()) return KvResBufPtr();
    KvDbObjectPtr x =
        KvDbDictionary::cast(xdict.openOrThrow().get())->openFor(KvString(u"ACAD_XREC_ROUNDTRIP"));
    return x ? KvDbXrecord::cast(x.get())->dataChain(database.get()) : KvResBufPtr();
  }
  std::vector<std::string> roundTrip(KvDbObjectId id) {
    std::vector<std::string> out;
    for (KvResBufPtr b = roundTripChain(id); b; b = b->nextInChain())
      out.push_back(b->groupCode() == 102 ? std::string(b->stringValue().toAnsi())
                                          : std::to_string(b->groupCode()));
    return out;
  }

  KvDbRecordingHost host;
  KvDbObjectId table;
};

TEST_F(ViewRecords, AViewCarriesAUcsOnlyWhileAssociated) {
  const KvDbObjectId id = add(KvString(u"Front"));
  ViewPtr v = open(id, KvDb::openForWriting);
  KvGePoint3d o;
  KvGeVector3d x, y;
  EXPECT_EQ(errorRaisedBy([&] { v->fetchUcs(o, x, y); }), eBadUCS);
  v->putUcs(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 2, 0), KvGeVector3d(0, 0, 5));
  EXPECT_TRUE(v->fetchUcsAssociated());
  v->fetchUcs(o, x, y);
  EXPECT_TRUE(same(x, KvGeVector3d(0, 1, 0)));
  v->disassociateUcs();
  EXPECT_EQ(errorRaisedBy([&] { v->fetchUcs(o, x, y); }), eBadUCS);
  int32_t type = 9;
  EXPECT_FALSE(v->fetchOrthographicUcsType(type));
  EXPECT_EQ(type, 0);
}

TEST_F(ViewRecords, NamedUcsComesFromAUcsRecord) {
  KvSmartPtr<KvDbUCSTableRecord> ucs = KvDbUCSTableRecord::createInstance();
  ucs->putOrigin(KvGePoint3d(4, 5, 6));
  ucs->putXAxis(KvGeVector3d(0, 0, 1));
  ucs->putYAxis(KvGeVector3d(1, 0, 0));
  const KvDbObjectId ucsId = database->addObject(ucs.get());
  const KvDbObjectId id = add(KvString(u"Named"));
  open(id, KvDb::openForWriting)->putNamedUcs(ucsId);
  ViewPtr v = open(id);
  EXPECT_EQ(v->fetchNamedUcsId(), ucsId);
  EXPECT_EQ(impl(v)->ucsOrigin, KvGePoint3d(4, 5, 6));
  EXPECT_TRUE(same(impl(v)->ucsXAxis, KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(errorRaisedBy([&] { open(id, KvDb::openForWriting)->putNamedUcs(table); }),
            eNotThatKindOfClass);
}

TEST_F(ViewRecords, PaperSpaceViewsKeepLensLengthFifty) {
  const struct {
    bool paper, fixing;
    int errors;
    double lens;
  } kCases[] = {{true, false, 1, 35}, {true, true, 1, 50}, {false, true, 0, 35}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.paper * 2 + c.fixing);
    const KvDbObjectId id =
        add(KvString(u"V") + KvString(c.paper ? u"p" : u"m") + KvString(c.fixing ? u"f" : u"n"));
    {
      ViewPtr v = open(id, KvDb::openForWriting);
      v->putPaperSpaceView(c.paper);
      v->putLensLength(35);
    }
    KvDbRecordingAudit audit;
    audit.setFixErrors(c.fixing);
    open(id, c.fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), c.errors);
    EXPECT_EQ(open(id)->fetchLensLength(), c.lens);
  }
}

TEST_F(ViewRecords, NewerValuesTravelThroughR2004AndR14) {
  const KvDbObjectId background = addDictionary();
  const KvDbObjectId style = addDictionary();
  const KvDbObjectId id = add(KvString(u"CAM"));
  {
    ViewPtr v = open(id, KvDb::openForWriting);
    v->putBackgroundId(background);
    v->putVisualStyleId(style);
    v->putCameraPlottable(true);
    v->putRenderMode(5);
    v->putUcs(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
    v->putElevation(4);
  }
  convert(id, KvDb::kDwgAC1018, true);
  EXPECT_EQ(roundTrip(id), (std::vector<std::string>{"CAMERAPLOTTABLE", "70", "BACKGROUND", "330",
                                                     "VISUALSTYLE", "340"}));
  convert(id, KvDb::kDwgAC1014, true);
  const std::vector<std::string> both = roundTrip(id);
  ASSERT_EQ(both.size(), 6u + 6 + 9);
  EXPECT_EQ(both[12], "UCS");
  {
    ViewPtr v = open(id, KvDb::openForWriting);
    impl(v)->backgroundId = impl(v)->visualStyleId = KvDbObjectId();
    impl(v)->ucsSaved_ = false;
    impl(v)->ucsOrigin = KvGePoint3d();
    impl(v)->elevation = 0;
    impl(v)->renderMode = 0;
    v->putCameraPlottable(false);
  }
  convert(id, KvDb::kDwgAC1014, false);
  ViewPtr v = open(id);
  EXPECT_EQ(v->fetchBackgroundId(), background);
  EXPECT_EQ(v->fetchVisualStyleId(), style);
  EXPECT_TRUE(v->fetchCameraPlottable());
  EXPECT_TRUE(v->fetchUcsAssociated());
  EXPECT_EQ(impl(v)->ucsOrigin, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(v->fetchElevation(), 4.0);
  EXPECT_EQ(v->fetchRenderMode(), 5);
  EXPECT_TRUE(v->extensionDictionaryId().isNull());
}

TEST_F(ViewRecords, ABrokenUcsBlockIsSkippedAndUnknownMarkersStay) {
  const KvDbObjectId id = add(KvString(u"BROKEN"));
  {
    ViewPtr v = open(id, KvDb::openForWriting);
    KvSmartPtr<KvDbXrecord> x = v->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    std::vector<KvResBufPtr> items = {KvResBuf::createWithString(102, u"UCS"),
                                      KvResBuf::createWithInt16(72, 1),
                                      KvResBuf::createWithPoint3d(10, {}),
                                      KvResBuf::createWithPoint3d(10, {}),
                                      KvResBuf::createWithPoint3d(10, {}),
                                      KvResBuf::createWithInt16(79, 1),
                                      KvResBuf::createWithString(102, u"MINE"),
                                      KvResBuf::createWithInt16(70, 2),
                                      KvResBuf::createWithString(102, u"CAMERAPLOTTABLE"),
                                      KvResBuf::createWithInt16(70, 1)};
    for (size_t i = 1; i < items.size(); ++i)
      items[i - 1]->linkNext(items[i].get());
    x->storeResBufChain(items[0].get(), database.get());
  }
  EXPECT_EQ(errorRaisedBy([&] { convert(id, KvDb::kDwgAC1014, false); }), eOk);
  EXPECT_EQ(roundTrip(id), (std::vector<std::string>{"MINE", "70"}));
  EXPECT_FALSE(open(id)->fetchUcsAssociated());
  EXPECT_TRUE(open(id)->fetchCameraPlottable());
}

TEST_F(ViewRecords, AfterLoadAViewGetsTheStyleOfItsRenderMode) {
  const KvDbObjectId dictionary = database->visualStyleDictionaryId(true);
  const KvDbObjectId gouraud = storeNew(dictionary, KvString(u"Gouraud"));
  const KvDbObjectId wire = storeNew(dictionary, KvString(u"2dWireframe"));
  const struct {
    KvDb::DwgVersion version;
    KvDbObjectId style;
    uint8_t mode;
  } kCases[] = {{KvDb::kDwgAC1018, gouraud, 4}, {KvDb::kDwgAC1021, wire, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id =
        add(KvString(u"R") + KvString(c.version == KvDb::kDwgAC1018 ? u"4" : u"7"));
    open(id, KvDb::openForWriting)->putRenderMode(4);
    convert(id, c.version, false);
    EXPECT_EQ(open(id)->fetchVisualStyleId(), c.style);
    EXPECT_EQ(open(id)->fetchRenderMode(), c.mode);
  }
}

TEST_F(ViewRecords, AfterLoadAnOlderViewTakesTheStyleNamedForItsRenderModeAndKeepsAnOwnStyle) {
  const KvDbObjectId dictionary = database->visualStyleDictionaryId(true);
  const char16_t* names[] = {u"2dWireframe", u"Wireframe", u"Hidden",          u"Flat",
                             u"Gouraud",     u"FlatWithEdges", u"GouraudWithEdges"};
  std::vector<KvDbObjectId> styles;
  for (const char16_t* name : names) styles.push_back(storeNew(dictionary, KvString(name)));
  const struct {
    uint8_t mode;
    size_t style;
  } kCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 0}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.mode));
    const KvDbObjectId id = add(KvString(u"M") + KvString(std::to_string(n++).c_str()));
    impl(open(id, KvDb::openForWriting))->renderMode = c.mode;
    convert(id, KvDb::kDwgAC1018, false);
    EXPECT_EQ(open(id)->fetchVisualStyleId(), styles[c.style]);
    EXPECT_EQ(impl(open(id))->renderMode, c.mode);
  }
  // A view that has a style keeps it, and its render mode, whatever the version.
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId id = add(KvString(u"Own") + KvString(std::to_string(int(version)).c_str()));
    {
      ViewPtr v = open(id, KvDb::openForWriting);
      v->putVisualStyleId(styles[3]);
      v->putRenderMode(4);
    }
    convert(id, version, false);
    EXPECT_EQ(open(id)->fetchVisualStyleId(), styles[3]);
    EXPECT_EQ(open(id)->fetchRenderMode(), 4);
  }
}

TEST_F(ViewRecords, TheViewInfoLinkIsThe330BeforeAny293) {
  const KvDbObjectId target = addDictionary();
  const struct {
    std::vector<int> codes;
    bool found;
  } kCases[] = {{{290, 292, 330, 293, 294}, true}, {{290, 293, 330}, false}};
  int n = 0;
  for (const auto& c : kCases) {
    const KvDbObjectId id = add(KvString(u"Link") + KvString(n++ ? u"B" : u"A"));
    {
      ViewPtr v = open(id, KvDb::openForWriting);
      KvSmartPtr<KvDbXrecord> x = v->openExtensionXrecord(KvString(u"ADSK_XREC_VTRVIEWINFO"), 1);
      std::vector<KvResBufPtr> items;
      for (int code : c.codes)
        items.push_back(code == 330                ? KvResBuf::createWithObjectId(330, target)
                        : code < 293 || code > 299 ? KvResBuf::createWithBool(code, true)
                                                   : KvResBuf::createWithBool(code, false));
      for (size_t i = 1; i < items.size(); ++i)
        items[i - 1]->linkNext(items[i].get());
      x->storeResBufChain(items[0].get(), database.get());
    }
    EXPECT_EQ(open(id)->fetchViewInfoLinkId(), c.found ? target : KvDbObjectId());
  }
}

// --- the view block's audit ---------------------------------------------------------------------

TEST(ViewInfo, ANewBlockHoldsTheDefaultView) {
  const KvViInfo info;
  EXPECT_EQ(info.viewCenter, KvGePoint2d(0, 0));
  EXPECT_TRUE(info.viewDirection.x == 0 && info.viewDirection.y == 0 && info.viewDirection.z == 1);
  EXPECT_EQ(info.target, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(info.viewHeight, 1.0);
  EXPECT_EQ(info.lensLength, 50.0);
  EXPECT_EQ(info.frontClipDistance, 0.0);
  EXPECT_EQ(info.backClipDistance, 0.0);
  EXPECT_EQ(info.twistAngle, 0.0);
  EXPECT_EQ(info.renderMode, 0);
  EXPECT_TRUE(info.backgroundId.isNull());
  EXPECT_TRUE(info.visualStyleId.isNull());
  EXPECT_TRUE(info.shadePlotId.isNull());
  EXPECT_TRUE(info.defaultLightingOn);
  EXPECT_EQ(info.defaultLightingType, 1);
  EXPECT_EQ(info.brightness, 0.0);
  EXPECT_EQ(info.contrast, 0.0);
  EXPECT_TRUE(info.sunId.isNull());
  EXPECT_EQ(info.gridMajor, 5);
  EXPECT_EQ(info.viewModeFlags, KvViewMode::kFrontClipAtEye);
  // The UCS part: the world.
  EXPECT_EQ(info.ucsOrigin, KvGePoint3d(0, 0, 0));
  EXPECT_TRUE(info.ucsXAxis.x == 1 && info.ucsXAxis.y == 0 && info.ucsXAxis.z == 0);
  EXPECT_TRUE(info.ucsYAxis.x == 0 && info.ucsYAxis.y == 1 && info.ucsYAxis.z == 0);
  EXPECT_EQ(info.ucsOrthoType, 0);
  EXPECT_EQ(info.elevation, 0.0);
  EXPECT_TRUE(info.ucsBaseId.isNull());
  EXPECT_TRUE(info.namedUcsId.isNull());
}

TEST(ViewInfo, AuditReportsEachBadFieldAndRepairsOnlyWhenFixing) {
  const struct {
    void (*spoil)(KvViInfo&);
    const char* value;
    bool (*repaired)(const KvViInfo&);
  } kCases[] = {
      {[](KvViInfo& v) { v.viewHeight = 1e-10; }, "View height 1e-10",
       [](const KvViInfo& v) { return v.viewHeight == 1.0; }},
      {[](KvViInfo& v) { v.lensLength = -3; }, "Lens length -3",
       [](const KvViInfo& v) { return v.lensLength == 50.0; }},
      {[](KvViInfo& v) { v.viewDirection = KvGeVector3d(0.0005, -0.0009, 0.0001); },
       "View direction", [](const KvViInfo& v) { return v.viewDirection.z == 1.0; }},
      {[](KvViInfo& v) { v.viewModeFlags = 0x35; }, "View mode 53",
       [](const KvViInfo& v) { return v.viewModeFlags == 0x15; }},
      {[](KvViInfo& v) { v.renderMode = 9; }, "Render mode 9",
       [](const KvViInfo& v) { return v.renderMode == 0; }},
      {[](KvViInfo& v) { v.twistAngle = 1e101; }, "Twist angle 1e+101",
       [](const KvViInfo& v) { return v.twistAngle == 0.0; }},
      // A value that is no number is no positive one either.
      {[](KvViInfo& v) { v.viewHeight = std::nan(""); }, "View height nan",
       [](const KvViInfo& v) { return v.viewHeight == 1.0; }},
      {[](KvViInfo& v) { v.lensLength = std::nan(""); }, "Lens length nan",
       [](const KvViInfo& v) { return v.lensLength == 50.0; }},
      // A direction with a component out of all measure is no direction.
      {[](KvViInfo& v) { v.viewDirection = KvGeVector3d(0, 1e101, 1); }, "View direction",
       [](const KvViInfo& v) { return v.viewDirection.y == 0.0 && v.viewDirection.z == 1.0; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    for (bool fixing : {false, true}) {
      KvViInfo info;
      c.spoil(info);
      KvDbRecordingAudit audit;
      audit.setFixErrors(fixing);
      info.audit(audit, nullptr);
      ASSERT_EQ(audit.errors.size(), 1u);
      EXPECT_NE(audit.errors[0].find(c.value), std::string::npos) << audit.errors[0];
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
      EXPECT_EQ(c.repaired(info), fixing);
    }
  }
  KvViInfo sound;
  sound.viewHeight = 2e-10;
  sound.viewDirection = KvGeVector3d(0.002, 0, 0);
  KvDbRecordingAudit audit;
  sound.audit(audit, nullptr);
  EXPECT_EQ(audit.numErrors(), 0);
}

TEST(ViewInfo, AuditTextsNameTheValueTheRuleAndTheRepairAndCountEveryBadField) {
  const struct {
    void (*spoil)(KvViInfo&);
    const char* texts;
  } kCases[] = {
      {[](KvViInfo& v) { v.viewHeight = 0; }, "View height 0|Not >0|Set to 1"},
      {[](KvViInfo& v) { v.lensLength = 0; }, "Lens length 0|Not >0|Set to 50"},
      {[](KvViInfo& v) { v.viewDirection = KvGeVector3d(0, 0, 0); },
       "View direction|Invalid|Set to (0 0 1)"},
      {[](KvViInfo& v) { v.viewModeFlags = 0x35; }, "View mode 53|Invalid|Set to 0x15"},
      {[](KvViInfo& v) { v.renderMode = 7; }, "Render mode 7|Not 0..6|Set to 0"},
      {[](KvViInfo& v) { v.twistAngle = -1e101; }, "Twist angle -1e+101|Invalid|Set to 0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.texts);
    KvViInfo info;
    c.spoil(info);
    KvDbRecordingAudit audit;
    info.audit(audit, nullptr);
    ASSERT_EQ(audit.errors.size(), 1u);
    const std::string& line = audit.errors[0];
    EXPECT_EQ(line.substr(line.find('|') + 1), c.texts);
  }
  // Three bad fields: three errors found, fixed only when fixing, and nothing changed without.
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvViInfo info;
    info.viewHeight = -1;
    info.renderMode = 8;
    info.twistAngle = 1e200;
    KvDbRecordingAudit audit;
    audit.setFixErrors(fixing);
    info.audit(audit, nullptr);
    EXPECT_EQ(audit.errors.size(), 3u);
    EXPECT_EQ(audit.numErrors(), 3);
    EXPECT_EQ(audit.numFixes(), fixing ? 3 : 0);
    EXPECT_EQ(info.viewHeight, fixing ? 1.0 : -1.0);
    EXPECT_EQ(info.renderMode, fixing ? 0 : 8);
    EXPECT_EQ(info.twistAngle, fixing ? 0.0 : 1e200);
  }
}

TEST(UcsInfo, CheckAxesRepairsLengthsAndPerpendicularity) {
  const struct {
    KvGeVector3d x, y;
    bool ok;
    KvGeVector3d fixedX, fixedY;
  } kCases[] = {
      {{1, 0, 0}, {0, 1, 0}, true, {1, 0, 0}, {0, 1, 0}},
      {{2, 0, 0}, {0, 3, 0}, false, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 5, 0}, false, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0.6, 0.8, 0}, false, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : kCases) {
    KvUCSInfo ucs;
    ucs.ucsXAxis = c.x;
    ucs.ucsYAxis = c.y;
    EXPECT_EQ(ucs.checkAxes(nullptr, nullptr), c.ok);
    EXPECT_TRUE(same(ucs.ucsXAxis, c.fixedX));
    EXPECT_TRUE(same(ucs.ucsYAxis, c.fixedY));
  }
}

// A UCS record read with bad axes: a normal read repairs them with a host warning per problem;
// a recovering read leaves them to the audit that follows it, which prints each one.
TEST_F(ViewRecords, UcsAxesAreRepairedAfterANormalReadAndLeftToTheRecoveryAudit) {
  const KvDbObjectId ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
  int32_t made = 0;
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recovering" : "normal");
    host.warnings.clear();
    KvSmartPtr<KvDbUCSTableRecord> ucs = KvDbUCSTableRecord::createInstance();
    ucs->putName(KvString(u"U") + KvString(made++ ? u"2" : u"1"));
    ucs->putXAxis(KvGeVector3d(2, 0, 0));
    ucs->putYAxis(KvGeVector3d(0, 3, 0));
    const KvDbObjectId id = KvDbSymbolTable::cast(ucsTable.openOrThrow(KvDb::openForWriting).get())
                                ->addRecord(ucs.get());
    ucs = nullptr;
    // As a loader leaves it: not yet converted after the load.
    id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    KvDbRecordingAudit recovery;
    recovery.setFixErrors(true);
    id.openOrThrow()->finishLoading(0, KvDb::kDwgAC1015, recovering ? &recovery : nullptr);
    const auto opened = [&] { return KvDbUCSTableRecord::query(id.openOrThrow().get()); };
    const KvGeVector3d readX = recovering ? KvGeVector3d(2, 0, 0) : KvGeVector3d(1, 0, 0);
    const KvGeVector3d readY = recovering ? KvGeVector3d(0, 3, 0) : KvGeVector3d(0, 1, 0);
    EXPECT_TRUE(same(opened()->fetchXAxis(), readX));
    EXPECT_TRUE(same(opened()->fetchYAxis(), readY));
    ASSERT_EQ(host.warnings.size(), recovering ? 0u : 2u);
    if (!recovering) {
      EXPECT_NE(host.warnings[0].find(": UCS X-Axis non-unit length"), std::string::npos);
      EXPECT_NE(host.warnings[1].find(": UCS Y-Axis non-unit length"), std::string::npos);
    }
    // The audit of the recovery finds what the read left; after a normal read nothing is left.
    id.openOrThrow(KvDb::openForWriting)->auditObject(recovery);
    ASSERT_EQ(recovery.errors.size(), recovering ? 2u : 0u);
    EXPECT_EQ(recovery.numErrors(), recovering ? 2 : 0);
    if (recovering) {
      EXPECT_NE(recovery.errors[0].find("|UCS X-Axis non-unit length|Invalid|Normalized"),
                std::string::npos) << recovery.errors[0];
      EXPECT_NE(recovery.errors[1].find("|UCS Y-Axis non-unit length|Invalid|Normalized"),
                std::string::npos) << recovery.errors[1];
    }
    EXPECT_TRUE(same(opened()->fetchXAxis(), KvGeVector3d(1, 0, 0)));
    EXPECT_TRUE(same(opened()->fetchYAxis(), KvGeVector3d(0, 1, 0)));
  }
}

TEST_F(ViewRecords, ErasingAViewErasesItsCamera) {
  const struct {
    bool eraseView;
    bool cameraErasedBefore;
    bool cameraErasedAfter;
  } kCases[] = {{true, false, true}, {false, false, false}, {true, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.eraseView << " " << c.cameraErasedBefore);
    const KvDbObjectId camera = addDictionary();
    if (c.cameraErasedBefore) camera.openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvChar* name = c.eraseView ? (c.cameraErasedBefore ? u"A" : u"B") : u"C";
    const KvDbObjectId view = add(KvString(name));
    open(view, KvDb::openForWriting)->putCameraId(camera);
    {
      const ViewPtr r = open(view, KvDb::openForWriting);
      r->putViewHeight(3);
      if (c.eraseView) r->setErased(true);
    }
    EXPECT_EQ(camera.objectErased(), c.cameraErasedAfter);
  }
}

// The views the camera service was handed, by name.
std::vector<std::string> gViewsHandedToCameras;

void recordViewHandedToCamera(KvDbObject* object, int32_t) {
  gViewsHandedToCameras.push_back(
      KvDbViewTableRecord::cast(object)->fetchName().toAnsi());
}

TEST_F(ViewRecords, ClosingAChangedViewHandsItToTheCameraServiceOutsideLoadsAndConversions) {
  kvdbProvideObjectStepFunction(kvdbSynchronizeViewCameraStep, &recordViewHandedToCamera);
  gViewsHandedToCameras.clear();
  const KvDbObjectId camera = addDictionary();
  const KvDbObjectId plain = add(u"Plain");
  const KvDbObjectId filmed = add(u"Filmed");
  open(filmed, KvDb::openForWriting)->putCameraId(camera);
  // New records are handed over when first closed; "Filmed" again for its camera.
  EXPECT_EQ(gViewsHandedToCameras, (std::vector<std::string>{"Plain", "Filmed", "Filmed"}));
  const struct {
    const char* label;
    bool converting;
    bool loading;
    std::vector<std::string> handed;
  } kCases[] = {
      {"editing", false, false, {"Filmed"}},
      {"saving for another version", true, false, {}},
      {"loading", false, true, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    gViewsHandedToCameras.clear();
    {
      std::optional<KvDbConversionScope> converting;
      if (c.converting) converting.emplace(database.get());
      if (c.loading) kvdbSetLoading(database.get(), true);
      for (const KvDbObjectId& id : {plain, filmed})
        open(id, KvDb::openForWriting)->putViewHeight(7);
      if (c.loading) kvdbSetLoading(database.get(), false);
    }
    // Only a view with a live camera, or a new one, goes to the service.
    EXPECT_EQ(gViewsHandedToCameras, c.handed);
  }
  kvdbWithdrawLoadStep(kvdbSynchronizeViewCameraStep);
}

}  // namespace

}  // namespace kvdbviewtablerecordtest

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbMotionPath.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbSceneModule.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvTestSupport.h"

namespace kvdbmotionpathtest {

namespace {

class MotionPath : public KvDbObjectsFilingTest {
 protected:
  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry),
              nullptr);
  }

  // Three objects for the references, owned by nothing.
  std::array<KvDbObjectId, 3> targets() {
    std::array<KvDbObjectId, 3> ids;
    for (KvDbObjectId& id : ids)
      id = database->addObject(KvDbPointPath::createInstance().get());
    return ids;
  }
  KvDbObjectId addMotion() {
    const KvSmartPtr<KvDbMotionPath> path = KvDbMotionPath::createInstance();
    const KvDbObjectId id = database->addObject(path.get());
    path->putLinkedIds(targets());
    path->putFirstCount(12);
    path->putSecondCount(-4);
    path->putOptionFlag(true);
    return id;
  }
  static void expectSameMotion(KvDbObjectId a, KvDbObjectId b) {
    const auto x = KvDbMotionPath::cast(a.openOrThrow().get());
    const auto y = KvDbMotionPath::cast(b.openOrThrow().get());
    EXPECT_EQ(x->fetchLinkedIds(), y->fetchLinkedIds());
    EXPECT_EQ(x->fetchFirstCount(), y->fetchFirstCount());
    EXPECT_EQ(x->fetchSecondCount(), y->fetchSecondCount());
    EXPECT_EQ(x->fetchOptionFlag(), y->fetchOptionFlag());
  }
  KvDbObjectId addCurvePath(KvDbObjectId curve) {
    const KvSmartPtr<KvDbCurvePath> path = KvDbCurvePath::createInstance();
    const KvDbObjectId id = database->addObject(path.get());
    path->putPathCurveId(curve);
    return id;
  }
  KvDbObjectId addPointPath(const KvGePoint3d& point) {
    const KvSmartPtr<KvDbPointPath> path = KvDbPointPath::createInstance();
    const KvDbObjectId id = database->addObject(path.get());
    path->putPathPoint(point);
    return id;
  }
  static std::string asText(const Groups& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "=" + value + " ";
    return text;
  }
};

TEST_F(MotionPath, RegistersTheRowsOfTheSceneModule) {
  struct Row {
    KvRxClass* c;
    const char* name;
    KvRxClass* parent;
    const char* dxfName;
    uint16_t version;
  };
  const std::vector<Row> rows = {
      {KvDbNamedPath::staticClass(), "KvDbNamedPath", KvDbObject::staticClass(), "", 0},
      {KvDbCurvePath::staticClass(), "AcDbCurvePath", KvDbNamedPath::staticClass(),
       "ACDBCURVEPATH", 27},
      {KvDbPointPath::staticClass(), "AcDbPointPath", KvDbNamedPath::staticClass(),
       "ACDBPOINTPATH", 27},
      {KvDbMotionPath::staticClass(), "AcDbMotionPath", KvDbObject::staticClass(),
       "ACDBMOTIONPATH", 27},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.c, nullptr);
    EXPECT_EQ(std::string(r.c->className().toAnsi()), r.name);
    EXPECT_EQ(r.c->parentClass(), r.parent);
    EXPECT_EQ(std::string(r.c->dxfClassName().toAnsi()), r.dxfName);
    uint16_t maintenance = 9;
    EXPECT_EQ(r.c->classVersion(&maintenance), r.version);
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(r.c->proxyBits(), 0);
    const bool concrete = r.version != 0;
    EXPECT_EQ(std::string(r.c->applicationName().toAnsi()), concrete ? "SCENEOE" : "");
    EXPECT_EQ(r.c->customBits(), concrete ? 384u : 0u);
  }
  EXPECT_THROW(KvDbNamedPath::staticClass()->newInstance(), KvError);
}

TEST_F(MotionPath, UnloadingLeavesTheClassesAndTheGraphicsModuleAsBefore) {
  auto graphicsReferences = [] { return kvgiModule() ? kvgiModule()->referenceCount() : 0; };
  const int32_t loaded = graphicsReferences();
  kvrxDynamicLinker()->closeModule(KvString(kvdbSceneModuleName));
  EXPECT_EQ(KvDbMotionPath::staticClass(), nullptr);
  EXPECT_EQ(KvDbNamedPath::staticClass(), nullptr);
  EXPECT_EQ(KvDbCurvePath::staticClass(), nullptr);
  EXPECT_EQ(KvDbPointPath::staticClass(), nullptr);
  const int32_t unloaded = graphicsReferences();
  EXPECT_LT(unloaded, loaded);
  ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry), nullptr);
  EXPECT_NE(KvDbMotionPath::staticClass(), nullptr);
  EXPECT_EQ(graphicsReferences(), loaded);
}

// A scene module that was never loaded has nothing to give back.
TEST_F(MotionPath, UnloadingAModuleNeverLoadedIsRefused) {
  KvRxStaticModule<SCENEOEModule> module(KvString(u"SCENEOE-unloaded"));
  EXPECT_EQ(errorRaisedBy([&] { module.onUnload(); }), eNotInitializedYet);
  // The loaded module's classes stay.
  EXPECT_NE(KvDbMotionPath::staticClass(), nullptr);
}

TEST_F(MotionPath, NewMotionPathWritesItsDefaults) {
  const KvDbObjectId id = database->addObject(KvDbMotionPath::createInstance().get());
  const Groups groups = subclassGroups(dxfGroups(writeDxf(id, KvDb::kDwgAC1032)), "AcDbMotionPath");
  EXPECT_EQ(asText(groups), "100=AcDbMotionPath 90=1 340=0 340=0 340=0 90=30 90=30 290=0 ");
}

TEST_F(MotionPath, EveryPathComesBackThroughDwgAndDxf) {
  const KvDbObjectId motion = addMotion();
  const KvDbObjectId curve = addCurvePath(targets()[1]);
  const KvDbObjectId point = addPointPath(KvGePoint3d(1.5, -2.25, 1e-9));
  for (const KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    expectSameMotion(readDwg(KvDbMotionPath::staticClass(), writeDwg(motion, version), version),
                     motion);
    const KvDbObjectId c =
        readDwg(KvDbCurvePath::staticClass(), writeDwg(curve, version), version);
    EXPECT_EQ(KvDbCurvePath::cast(c.openOrThrow().get())->fetchPathCurveId(),
              KvDbCurvePath::cast(curve.openOrThrow().get())->fetchPathCurveId());
    const KvDbObjectId p =
        readDwg(KvDbPointPath::staticClass(), writeDwg(point, version), version);
    EXPECT_EQ(KvDbPointPath::cast(p.openOrThrow().get())->fetchPathPoint(),
              KvGePoint3d(1.5, -2.25, 1e-9));
    EXPECT_TRUE(KvDbPointPath::cast(p.openOrThrow().get())->isPointPath());
    EXPECT_FALSE(KvDbCurvePath::cast(c.openOrThrow().get())->isPointPath());
    const KvDbObjectId m = database->addObject(KvDbMotionPath::createInstance().get());
    ASSERT_EQ(readDxfInto(m, writeDxf(motion, version), version), eOk);
    expectSameMotion(m, motion);
    const KvDbObjectId cc = database->addObject(KvDbCurvePath::createInstance().get());
    ASSERT_EQ(readDxfInto(cc, writeDxf(curve, version), version), eOk);
    EXPECT_EQ(KvDbCurvePath::cast(cc.openOrThrow().get())->fetchPathCurveId(),
              KvDbCurvePath::cast(curve.openOrThrow().get())->fetchPathCurveId());
    // The binary form through a loader of its own drawing.
    const KvDbObjectPtr loaded =
        loadDxf(writeDxf(point, version, true), version, true, KvDbPointPath::staticClass());
    const KvSmartPtr<KvDbPointPath> pp = KvDbPointPath::query(loaded.get());
    ASSERT_NE(pp.get(), nullptr);
    EXPECT_EQ(pp->fetchPathPoint(), KvGePoint3d(1.5, -2.25, 1e-9));
  }
}

// Records of other programs: extra groups are skipped, missing ones keep their values, a record
// without the subclass marker keeps every default, a wrong version or a missing one is refused.
TEST_F(MotionPath, ReadsDxfRecordsOfEveryShape) {
  const std::array<KvDbObjectId, 3> ids = targets();
  auto handle = [](KvDbObjectId id) { return std::string(id.handleValue().toHexText().toAnsi()); };
  struct Case {
    const char* name;
    Groups groups;
    KvResult result;
    int first, second;
    bool flag;
    int linked;
  };
  const Groups head = {{5, "FF0"}, {100, "AcDbMotionPath"}};
  auto with = [&](Groups tail) {
    Groups g = head;
    g.insert(g.end(), tail.begin(), tail.end());
    return g;
  };
  const std::vector<Case> cases = {
      {"four references keep the first three",
       with({{90, "1"}, {340, handle(ids[0])}, {340, handle(ids[1])}, {340, handle(ids[2])},
             {340, handle(ids[0])}, {90, "5"}, {90, "6"}, {290, "1"}}),
       eOk, 5, 6, true, 3},
      {"one count sets only the first",
       with({{90, "1"}, {90, "7"}, {290, "1"}, {290, "0"}}), eOk, 7, 30, true, 0},
      {"groups in any order, unknown ones skipped",
       with({{90, "1"}, {290, "1"}, {1, "x"}, {90, "8"}, {340, handle(ids[0])}, {90, "9"},
             {90, "10"}}),
       eOk, 8, 9, true, 1},
      {"no subclass marker keeps the defaults", {{5, "FF0"}, {100, "AcDbOther"}, {90, "1"}}, eOk,
       30, 30, false, 0},
      {"another version", with({{90, "2"}, {90, "5"}}), eMakeMeProxy, 30, 30, false, 0},
      {"no version", with({{340, handle(ids[0])}, {90, "5"}}), eInvalidGroupCode, 30, 30, false,
       0},
      {"nothing after the marker", with({}), eInvalidGroupCode, 30, 30, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = database->addObject(KvDbMotionPath::createInstance().get());
    Groups record = {{0, "ACDBMOTIONPATH"}};
    record.insert(record.end(), c.groups.begin(), c.groups.end());
    EXPECT_EQ(readDxfInto(id, dxfText(record), KvDb::kDwgAC1032), c.result);
    const auto path = KvDbMotionPath::cast(id.openOrThrow().get());
    EXPECT_EQ(path->fetchFirstCount(), c.first);
    EXPECT_EQ(path->fetchSecondCount(), c.second);
    EXPECT_EQ(path->fetchOptionFlag(), c.flag);
    const std::array<KvDbObjectId, 3> linked = path->fetchLinkedIds();
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(linked[size_t(k)], k < c.linked ? ids[size_t(k)] : KvDbObjectId()) << k;
  }
}

// The curve and point paths' records: the last 340 or 10 wins, other groups are skipped, a record
// without the class's own marker keeps the field, a wrong or missing version is refused.
TEST_F(MotionPath, ReadsNamedPathDxfRecordsOfEveryShape) {
  const std::array<KvDbObjectId, 3> ids = targets();
  const std::string first(ids[0].handleValue().toHexText().toAnsi());
  const std::string last(ids[1].handleValue().toHexText().toAnsi());
  const KvGePoint3d preset(7, 8, 9);
  struct Case {
    const char* name;
    bool curve;
    Groups groups;
    KvResult result;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"curve: the last reference wins",
       true, {{100, "AcDbCurvePath"}, {90, "1"}, {340, first}, {1, "x"}, {340, last}}, eOk, true},
      {"point: the last point wins",
       false,
       {{100, "AcDbPointPath"}, {90, "1"}, {10, "9"}, {20, "9"}, {30, "9"}, {90, "4"},
        {10, "1.5"}, {20, "2"}, {30, "-3"}},
       eOk, true},
      {"curve: another class's marker", true, {{100, "AcDbPointPath"}, {90, "1"}, {340, last}},
       eOk, false},
      {"point: another class's marker", false,
       {{100, "AcDbCurvePath"}, {90, "1"}, {10, "1.5"}, {20, "2"}, {30, "-3"}}, eOk, false},
      {"curve: another version", true, {{100, "AcDbCurvePath"}, {90, "2"}, {340, last}},
       eMakeMeProxy, false},
      {"point: another version", false,
       {{100, "AcDbPointPath"}, {90, "0"}, {10, "1.5"}, {20, "2"}, {30, "-3"}}, eMakeMeProxy,
       false},
      {"curve: no version", true, {{100, "AcDbCurvePath"}, {340, last}}, eInvalidGroupCode,
       false},
      {"point: nothing after the marker", false, {{100, "AcDbPointPath"}}, eInvalidGroupCode,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = c.curve ? addCurvePath(ids[2]) : addPointPath(preset);
    Groups record = {{0, c.curve ? "ACDBCURVEPATH" : "ACDBPOINTPATH"}, {5, "FF0"}};
    record.insert(record.end(), c.groups.begin(), c.groups.end());
    EXPECT_EQ(readDxfInto(id, dxfText(record), KvDb::kDwgAC1032), c.result);
    if (c.curve)
      EXPECT_EQ(KvDbCurvePath::cast(id.openOrThrow().get())->fetchPathCurveId(),
                c.changed ? ids[1] : ids[2]);
    else
      EXPECT_EQ(KvDbPointPath::cast(id.openOrThrow().get())->fetchPathPoint(),
                c.changed ? KvGePoint3d(1.5, 2, -3) : preset);
  }
}

// A DWG record whose class version is not 1 is refused before any field changes.
TEST_F(MotionPath, RefusesAnotherDwgClassVersion) {
  // A motion path's record with the object fields and a version of 2.
  class OtherVersion : public KvDbMotionPath {
   public:
    void writeDwgFields(KvDbDwgFiler& filer) const override {
      KvDbObject::writeDwgFields(filer);
      filer.writeInt32(2);
      filer.writeInt32(99);
    }
  };
  KvSmartPtr<KvDbObject> hand(new OtherVersion(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1032);
  for (KvRxClass* c : {KvDbMotionPath::staticClass(), KvDbCurvePath::staticClass(),
                       KvDbPointPath::staticClass()}) {
    SCOPED_TRACE(std::string(c->className().toAnsi()));
    const KvDbObjectId id = database->addObject(KvDbObject::cast(c->newInstance().get()).get());
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, KvDb::kDwgAC1032); }), eMakeMeProxy);
  }
  const KvDbObjectId point = addPointPath(KvGePoint3d(4, 5, 6));
  EXPECT_EQ(errorRaisedBy([&] { readDwgInto(point, record, KvDb::kDwgAC1032); }), eMakeMeProxy);
  EXPECT_EQ(KvDbPointPath::cast(point.openOrThrow().get())->fetchPathPoint(),
            KvGePoint3d(4, 5, 6));
}

}  // namespace

}  // namespace kvdbmotionpathtest

// The 3D solid and the solid-history service a plug-in may attach to its class: who draws the
// solid by SHOWHIST, whether a moved or changed solid keeps its history link, the history's
// flags, the binding of a history made before the solid had an id, and what a save for an older
// file does with the history object. The service here is a recording fake; the program has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbRecordingDraw.h"
#include "KvDbShModelerHistory.h"
#include "KvDbXrecord.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiContextForDbDatabase.h"

namespace kvdbsolidhistoryservicetest {

namespace {

using Calls = std::vector<std::string>;

// Keeps every call; its history objects are xrecords of the solid's drawing.
class RecordingHistoryService : public KvDbShModelerHistory {
 public:
  Calls calls;
  bool shown = false;
  bool recording = false;
  KvResult transformAnswer = eOk;
  // The solid's draw flags while the service drew it.
  uint32_t flagsWhileDrawing = 0;
  KvDbObjectId attachedTo;

  KvResult createHistory(KvDbObjectId& id, KvDb3dSolid*, KvDbObjectPtr& cached) override {
    calls.push_back("create");
    cached = KvDbXrecord::createInstance();
    id = KvDbObjectId();
    return eOk;
  }
  KvResult historyFlags(KvDbObject* history, bool& s, bool& r) override {
    calls.push_back(history ? "flags" : "flags of nothing");
    s = shown;
    r = recording;
    return eOk;
  }
  KvResult setShown(KvDbObject*, bool value) override {
    calls.push_back(std::string("shown ") + (value ? "1" : "0"));
    shown = value;
    return eOk;
  }
  KvResult setRecording(KvDbObject*, bool value) override {
    calls.push_back(std::string("recording ") + (value ? "1" : "0"));
    recording = value;
    return eOk;
  }
  void noteDirectChange(KvDbObject*) override { calls.push_back("note"); }
  void attach(const KvDbObjectId& solid) override {
    calls.push_back("attach");
    attachedTo = solid;
  }
  KvResult transform(KvDb3dSolid*, const KvGeMatrix3d&) override {
    calls.push_back("transform");
    return transformAnswer;
  }
  bool draw(KvGiWorldDraw* worldDraw, const KvDb3dSolid*) override {
    calls.push_back("draw");
    flagsWhileDrawing = worldDraw->traits().getDrawFlags();
    return true;
  }
};

// Moves when asked to (or refuses), and draws nothing.
class MovableModeler : public KvDummyModelerGeometry {
 public:
  bool moves = true;
  bool transform(const KvGeMatrix3d&) override { return moves; }
  bool drawWithRenderer(KvGiCommonDraw*, int32_t, const int32_t*) override { return true; }
};

// A history kept as a proxy of a file of dataVersion (0: no proxy), noting each conversion for
// a save.
class HistoryStandInImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return nullptr; }
  void setOriginalClass(KvRxClass*) override {}
  KvDb::DwgVersion dataVersion() const override { return version; }
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion target) override {
    converted.push_back(int(target));
    KvDbObjectImpl::downgradeForSave(self, format, target);
  }
  KvDb::DwgVersion version = KvDb::DwgVersion(0);
  std::vector<int> converted;
};

class HistoryStandIn : public KvDbObject {
 public:
  HistoryStandIn() : KvDbObject(new HistoryStandInImpl()) {}
  HistoryStandInImpl& standIn() { return *static_cast<HistoryStandInImpl*>(impl()); }
};

class PlainHistoryImpl : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion target) override {
    converted.push_back(int(target));
    KvDbObjectImpl::downgradeForSave(self, format, target);
  }
  std::vector<int> converted;
};

class PlainHistory : public KvDbObject {
 public:
  PlainHistory() : KvDbObject(new PlainHistoryImpl()) {}
  PlainHistoryImpl& plain() { return *static_cast<PlainHistoryImpl*>(impl()); }
};

class SolidHistoryWorldDraw : public KvRecordingWorldDraw {
 public:
  SolidHistoryWorldDraw(KvDbDatabase* database, int32_t kind) : KvRecordingWorldDraw(kind) {
    context_.attachDatabase(database, false);
    context = &context_;
  }

 private:
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

class SolidHistoryService : public KvDbEntitiesTest {
 protected:
  void TearDown() override {
    detach();
    KvDbEntitiesTest::TearDown();
  }
  void attachService() {
    KvDb3dSolid::staticClass()->addExtension(KvDbShModelerHistory::staticClass(), &service);
  }
  void detach() {
    if (KvDb3dSolid::staticClass())
      KvDb3dSolid::staticClass()->removeExtension(KvDbShModelerHistory::staticClass());
  }
  // A solid of the drawing with a modeller that moves it and a history object of the drawing.
  KvSmartPtr<KvDb3dSolid> solidWithHistory(KvSmartPtr<MovableModeler>* modelerOut = nullptr) {
    const auto solid = KvDb3dSolid::createInstance();
    const KvSmartPtr<MovableModeler> modeler = KvRxObjectImpl<MovableModeler>::createObject();
    KvDbModelerGeometryImpl::of(solid.get())->attachModeler(modeler);
    const KvDbObjectId id = add(solid.get());
    const KvDbObjectId history = database->addObject(KvDbXrecord::createInstance().get(), id);
    solid->setHistoryId(history);
    if (modelerOut) *modelerOut = modeler;
    return solid;
  }

  KvStaticRxObject<RecordingHistoryService> service;
};

}  // namespace

// The service draws the solid with SHOWHIST 2, and with 1 when the history is shown; in every
// other case, and always without a service, the solid's own drawing runs. Either way draw flag
// 0x4 is on while it draws and off again afterwards.
TEST_F(SolidHistoryService, ShowHistDecidesWhetherTheServiceDrawsTheSolid) {
  const struct {
    bool service;
    int8_t showHist;
    bool shown;
    bool serviceDraws;
  } cases[] = {
      {false, 2, true, false}, {true, 0, true, false}, {true, 1, false, false},
      {true, 1, true, true},   {true, 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "service " << c.service << " SHOWHIST " << int(c.showHist)
                                    << " shown " << c.shown);
    detach();
    if (c.service) attachService();
    service.calls.clear();
    service.shown = c.shown;
    service.flagsWhileDrawing = 0;
    database->assignSHOWHIST(c.showHist);
    const KvSmartPtr<KvDb3dSolid> solid = solidWithHistory();
    SolidHistoryWorldDraw draw(database.get(), 2);
    const bool answer = solid->drawWorld(&draw);
    const bool drawn = !service.calls.empty() && service.calls.back() == "draw";
    EXPECT_EQ(drawn, c.serviceDraws);
    // The service answers true; the solid's own world drawing false, so its viewport follows.
    EXPECT_EQ(answer, c.serviceDraws);
    if (c.serviceDraws) EXPECT_EQ(service.flagsWhileDrawing & 0x4u, 0x4u);
    EXPECT_EQ(draw.recordedTraits().drawFlagsSeen & 0x4u, 0x4u);
    EXPECT_EQ(draw.recordedTraits().drawFlags, 0u) << "the flags are put back";
  }
}

// A moved solid keeps its history link only through a service that records the history, whose
// answer is then the result; a move that fails leaves the link alone.
TEST_F(SolidHistoryService, AMovedSolidKeepsItsHistoryOnlyThroughARecordingService) {
  const struct {
    const char* name;
    bool service;
    bool recording;
    bool moves;
    KvResult serviceAnswer;
    KvResult expected;
    bool linkKept;
    bool serviceMoves;
  } cases[] = {
      {"no service", false, false, true, eOk, eOk, false, false},
      {"recording", true, true, true, eOk, eOk, true, true},
      {"recording, refused", true, true, true, eGeneralModelingFailure, eGeneralModelingFailure,
       true, true},
      {"not recording", true, false, true, eOk, eOk, false, false},
      {"no move", true, true, false, eOk, eNotImplementedYet, true, false},
      {"no move, no service", false, false, false, eOk, eNotImplementedYet, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    detach();
    if (c.service) attachService();
    service.calls.clear();
    service.recording = c.recording;
    service.transformAnswer = c.serviceAnswer;
    KvSmartPtr<MovableModeler> modeler;
    const KvSmartPtr<KvDb3dSolid> solid = solidWithHistory(&modeler);
    modeler->moves = c.moves;
    const KvDbObjectId history = solid->historyId();
    EXPECT_EQ(solid->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3))),
              c.expected);
    EXPECT_EQ(solid->historyId(), c.linkKept ? history : KvDbObjectId());
    const bool moved =
        std::find(service.calls.begin(), service.calls.end(), "transform") != service.calls.end();
    EXPECT_EQ(moved, c.serviceMoves);
  }
}

// A modelling change drops the link while nothing records the history; with a service the
// service keeps the history in step.
TEST_F(SolidHistoryService, AChangeKeepsTheLinkWhileAServiceIsAttached) {
  for (const bool withService : {false, true}) {
    SCOPED_TRACE(withService ? "service" : "none");
    detach();
    if (withService) attachService();
    const KvSmartPtr<KvDb3dSolid> solid = solidWithHistory();
    const KvDbObjectId history = solid->historyId();
    KvDbModelerGeometryImpl::of(solid.get())->invalidateCachedData();
    EXPECT_EQ(solid->historyId(), withService ? history : KvDbObjectId());
  }
}

// The flags live in the history: without a service they read false and cannot be set; with
// one, setting a flag on a solid without history makes one, which the drawing then owns
// through the solid.
TEST_F(SolidHistoryService, TheHistoryFlagsNeedAServiceAndAreKeptInTheHistory) {
  {
    const auto solid = KvDb3dSolid::createInstance();
    add(solid.get());
    EXPECT_FALSE(solid->historyRecording());
    EXPECT_FALSE(solid->historyShown());
    EXPECT_EQ(solid->setHistoryRecording(true), eNotInitializedYet);
    EXPECT_EQ(solid->setHistoryShown(true), eNotInitializedYet);
    EXPECT_TRUE(solid->historyId().isNull());
  }
  attachService();
  const auto solid = KvDb3dSolid::createInstance();
  const KvDbObjectId id = add(solid.get());
  EXPECT_FALSE(solid->historyShown());
  EXPECT_TRUE(service.calls.empty()) << "no history, nothing to ask";
  EXPECT_EQ(solid->setHistoryShown(true), eOk);
  EXPECT_EQ(service.calls, (Calls{"create", "shown 1"}));
  const KvDbObjectId history = solid->historyId();
  ASSERT_FALSE(history.isNull()) << "the new history joins the drawing";
  EXPECT_EQ(history.openOrThrow()->ownerObjectId(), id);
  service.calls.clear();
  EXPECT_TRUE(solid->historyShown());
  EXPECT_FALSE(solid->historyRecording());
  EXPECT_EQ(solid->setHistoryRecording(true), eOk);
  EXPECT_TRUE(solid->historyRecording());
  EXPECT_EQ(service.calls, (Calls{"flags", "flags", "recording 1", "flags"}));
  EXPECT_EQ(solid->historyId(), history);
}

// A history made for a solid outside any drawing is bound by the service at the solid's first
// close in one, when it records; the solid lets go of the history at every close.
TEST_F(SolidHistoryService, TheFirstCloseBindsAHistoryMadeBeforeTheSolidHadAnId) {
  attachService();
  KvDbObjectId id;
  {
    const auto solid = KvDb3dSolid::createInstance();
    ASSERT_EQ(solid->setHistoryRecording(true), eOk);
    EXPECT_TRUE(solid->historyId().isNull()) << "no drawing to hold it yet";
    id = add(solid.get());
  }
  EXPECT_EQ(service.attachedTo, id);
  service.calls.clear();
  { const KvDbObjectPtr again = id.openOrThrow(KvDb::openForWriting); }
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "attach"), 0)
      << "the history was let go at the first close";
}

// Before a save for an older file the history goes with the solid and is converted with it;
// a history kept as a proxy of the 2010 format or later is dropped for files before it. Release
// 12 files take neither; the round-trip record is written for files before the 2007 format.
TEST_F(SolidHistoryService, ASaveConvertsTheHistoryOrDropsAProxyNewerThanTheFile) {
  const struct {
    int target;
    int proxyVersion;  // 0: no proxy
    bool linkKept;
    bool roundTrip;
    bool converted;
  } cases[] = {
      {16, 33, true, false, false},  {25, 29, false, false, false}, {25, 27, true, true, true},
      {25, 0, true, true, true},     {27, 29, false, false, false}, {27, 27, true, false, true},
      {28, 33, false, false, false}, {29, 33, true, false, true},   {33, 33, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.target << " from " << c.proxyVersion);
    const auto solid = KvDb3dSolid::createInstance();
    const KvDbObjectId id = add(solid.get());
    std::vector<int>* converted = nullptr;
    KvDbObjectId history;
    if (c.proxyVersion) {
      const KvSmartPtr<HistoryStandIn> standIn(new HistoryStandIn(), kvAdopt);
      standIn->standIn().version = KvDb::DwgVersion(c.proxyVersion);
      converted = &standIn->standIn().converted;
      history = database->addObject(standIn.get(), id);
    } else {
      const KvSmartPtr<PlainHistory> plain(new PlainHistory(), kvAdopt);
      converted = &plain->plain().converted;
      history = database->addObject(plain.get(), id);
    }
    solid->setHistoryId(history);
    KvDbObjectImpl::of(solid.get())->downgradeForSave(solid.get(), 0, KvDb::DwgVersion(c.target));
    EXPECT_EQ(solid->historyId(), c.linkKept ? history : KvDbObjectId());
    EXPECT_EQ(bool(kvdbExtensionRecord(solid.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false)),
              c.roundTrip);
    EXPECT_EQ(*converted, c.converted ? std::vector<int>{c.target} : std::vector<int>{});
  }
}

// An object of another class attached in the service's place is refused where it is looked up.
TEST_F(SolidHistoryService, AnAttachedObjectOfAnotherClassIsRefused) {
  const KvSmartPtr<KvDbXrecord> stranger = KvDbXrecord::createInstance();
  KvDb3dSolid::staticClass()->addExtension(KvDbShModelerHistory::staticClass(), stranger.get());
  KvResult raised = eOk;
  try {
    kvdbSolidHistoryService();
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eNotThatKindOfClass);
  detach();
  EXPECT_FALSE(kvdbSolidHistoryService());
}

}  // namespace kvdbsolidhistoryservicetest

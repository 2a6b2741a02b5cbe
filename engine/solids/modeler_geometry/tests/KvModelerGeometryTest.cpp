#include "KvGiModule.h"
#include "KvModelerGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvAuditInfo.h"
#include "KvBrBrep.h"
#include "KvCmColor.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbHatch.h"
#include "KvDbObjectsModule.h"
#include "KvDbRegion.h"
#include "KvDbSectionSettings.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvIBrEntity.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvmodelergeometrytest {

constexpr int32_t kSat = KvModelerGeometry::kSatText;
constexpr int32_t kSab = KvModelerGeometry::kSabBinary;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The ACIS modeller without its drawing half, whose silhouettes and booleans only the drawing
// modeller supplies.
class ModelerWithoutDrawing : public KvModelerGeometryNRImpl {
 public:
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const override {
    return eNotImplementedYet;
  }
  KvResult booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t, int32_t,
                       KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) override {
    return eNotImplementedYet;
  }
  KvResult booleanOperInPlace(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                              int32_t) override {
    return eNotImplementedYet;
  }
};

// The same data as SAB of version 21800.
std::vector<uint8_t> kvSampleSabOf(const std::vector<uint8_t>& sat) {
  ACIS::File file;
  EXPECT_TRUE(file.readFromBytes(sat.data(), sat.size(), nullptr, 1, nullptr, false));
  std::string sab;
  file.writeToBytes(sab, ACIS::kWordBinary | 21800, 1, nullptr);
  return {sab.begin(), sab.end()};
}

// The modeller's units scale; NaN when it cannot tell.
double unitsScaleOf(const KvModelerGeometry& modeler) {
  double scale = 0.0;
  return modeler.getUnitsScale(scale) ? scale : std::nan("");
}

const std::vector<uint8_t>& boxSat() {
  static const std::vector<uint8_t> bytes = bytesOf(kvacisfixtures::boxesSat(1, true));
  return bytes;
}

// The runtime with the entities module, which registers the modeller's interfaces, and the module
// "ModelerGeometry" in the static module table, as the program has them.
const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class WithModeller : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    if (loadModeller_)
      ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  bool loadModeller_ = true;

 private:
  KvFakeSystemServices services_;
};

// Before the entities module has registered their classes, the entities the modeller makes
// cannot be created: the built-in ones say which class is not loaded, the surface and the
// section settings answer that nothing is initialised yet.
TEST(KvModelerGeometry, EntitiesOfUnregisteredClassesAreRefusedByName) {
  KvFakeSystemServices services;
  kvrxSetStaticModuleTable(kModules);
  ASSERT_TRUE(kvrxStartRuntime(&services));
  auto raised = [](const std::function<void()>& create) {
    try {
      create();
    } catch (const KvError& e) {
      return e.resultCode() == eNotInitializedYet ? std::string("255") : e.fullText().toAnsi();
    }
    return std::string("created");
  };
  const struct {
    const char* what;
    std::function<void()> create;
    std::string said;
  } cases[] = {
      {"region", [] { KvDbRegion::createInstance(); }, "KvDbKvDbRegionis not loaded"},
      {"3D solid", [] { KvDb3dSolid::createInstance(); }, "KvDbKvDb3dSolidis not loaded"},
      {"body", [] { KvDbBody::createInstance(); }, "KvDbKvDbBodyis not loaded"},
      {"spline", [] { KvDbSpline::createInstance(); }, "KvDbKvDbSplineis not loaded"},
      {"hatch", [] { KvDbHatch::createInstance(); }, "KvDbKvDbHatchis not loaded"},
      {"surface", [] { KvDbSurface::createInstance(); }, "255"},
      {"section settings", [] { KvDbSectionSettings::createInstance(); }, "255"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(raised(c.create), c.said) << c.what;
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}

TEST(KvModelerGeometry, PlaceholderKeepsTheBytesAndRefusesAnotherForm) {
  KvStaticRxObject<KvDummyModelerGeometry> tiny;
  int32_t word = -5;
  const std::vector<uint8_t> ten(10, '7');
  EXPECT_EQ(tiny.readAcis(ten.data(), ten.size(), &word, 1), eOk);
  EXPECT_EQ(word, 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(tiny.writeAcis(out, 0, 1), eOk);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(tiny.writeAcis(out, kSat, 1), eInvalidFileVersion);
  EXPECT_EQ(tiny.writeAcis(out, 700, 1), eInvalidFileVersion);

  KvStaticRxObject<KvDummyModelerGeometry> kept;
  EXPECT_EQ(kept.readAcis(boxSat().data(), boxSat().size(), &word, 1), eOk);
  EXPECT_EQ(word, kSat | 700);
  struct Case {
    int32_t word;
    KvResult result;
  } cases[] = {{0, eOk},
               {kSat | 700, eOk},
               {kSat, eOk},
               {700, eOk},
               {kSab | 700, eInvalidFileVersion},
               {kSat | 400, eInvalidFileVersion}};
  for (const Case& c : cases) {
    out.clear();
    EXPECT_EQ(kept.writeAcis(out, c.word, 1), c.result) << c.word;
    EXPECT_EQ(out, c.result == eOk ? boxSat() : std::vector<uint8_t>{}) << c.word;
  }
  EXPECT_EQ(kept.hasMaterials(), 0);
  EXPECT_EQ(kept.getBodyKind(), 0);
}

// Counts how often it is asked, and builds what the real creator builds, or a given number of
// modellers.
class CountingCreator : public KvModelerGeometryCreatorABImpl {
 public:
  int32_t createFromStream(std::vector<KvModelerGeometryPtr>& out, const uint8_t* data, size_t size,
                           KvAuditInfo* audit, bool readOption, bool auditSetting,
                           int32_t flags) override {
    ++calls;
    if (forced < 0)
      return KvModelerGeometryCreatorABImpl::createFromStream(out, data, size, audit, readOption,
                                                              auditSetting, flags);
    for (int i = 0; i < forced; ++i)
      KvModelerGeometryCreatorABImpl::createFromStream(out, data, size, audit, readOption,
                                                       auditSetting, flags);
    return forced;
  }
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  int calls = 0;
  int forced = -1;
};

// Gets no memory for a new document while starved.
class StarvedModeller : public KvModelerGeometryImpl {
 public:
  bool starved = false;

 protected:
  std::unique_ptr<ACIS::File> newDocument() const override {
    return starved ? nullptr : KvModelerGeometryImpl::newDocument();
  }
};

TEST_F(WithModeller, OnDemandLoadsTheModellerOnlyForAnotherForm) {
  CountingCreator creator;
  struct Case {
    int32_t word;
    int32_t option;  // the writer option; the bytes were read with 1
    int forced;      // modellers the creator builds (-1: as the module does)
    KvResult result;
    int calls;
  } cases[] = {
      {0, 1, -1, eOk, 0},
      {kSat | 700, 1, -1, eOk, 0},
      {kSat, 1, -1, eOk, 0},
      {kSab | 700, 1, -1, eOk, 1},
      {kSat | 400, 1, -1, eOk, 1},
      // Another writer option than the read one is the modeller's to answer, the form alike.
      {kSat | 700, 0, -1, eOk, 1},
      // Without a modeller the placeholder answers: the same form, then, is still written.
      {kSat | 700, 0, 0, eOk, 1},
      // A creator that does not build exactly one modeller leaves the bytes to the placeholder.
      {kSab | 700, 1, 0, eInvalidFileVersion, 1},
      {kSab | 700, 1, 2, eInvalidFileVersion, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.word << " " << c.option << " " << c.forced);
    // Each case its own object: one keeps the modeller it built for the next request.
    KvStaticRxObject<KvModelerGeometryOnDemand> onDemand;
    onDemand.creator = &creator;
    onDemand.read(boxSat().data(), boxSat().size());
    creator.calls = 0;
    creator.forced = c.forced;
    std::vector<uint8_t> out;
    EXPECT_EQ(onDemand.writeAcis(out, c.word, c.option), c.result);
    EXPECT_EQ(creator.calls, c.calls);
    if (c.result != eOk) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    // Data the modeller wrote for another option are read with it: that option gives some
    // records an integer more, so the bytes read with option 1 cannot serve. The placeholder
    // can only give the bytes as they were read.
    const bool modellerWrote = c.forced != 0;
    const int32_t readBack = modellerWrote ? c.option : 1;
    KvStaticRxObject<KvModelerGeometryImpl> back;
    int32_t word = 0;
    ASSERT_EQ(back.readAcis(out.data(), out.size(), &word, readBack), eOk) << back.lastFailure();
    EXPECT_EQ(word, (c.word & kSab ? kSab : kSat) | (c.word & 0xFFFFFF ? c.word & 0xFFFFFF : 700));
    EXPECT_EQ(back.getBodyKind(), 2);
    if (c.calls == 0) EXPECT_EQ(out, boxSat());
    if (modellerWrote && c.option != 1) EXPECT_NE(out, boxSat());
  }
  // Read with option 0, the bytes go out as they are for that option only; the modeller built
  // before from the bytes read with option 1 is not used again.
  KvStaticRxObject<KvModelerGeometryOnDemand> onDemand;
  onDemand.creator = &creator;
  onDemand.read(boxSat().data(), boxSat().size());
  creator.calls = 0;
  creator.forced = -1;
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> sab;
    EXPECT_EQ(onDemand.writeAcis(sab, kSab | 700, 1), eOk);
  }
  EXPECT_EQ(creator.calls, 1) << "built once";
  int32_t word = 0;
  ASSERT_EQ(onDemand.readAcis(boxSat().data(), boxSat().size(), &word, 0), eOk);
  EXPECT_EQ(word, kSat | 700);
  creator.calls = 0;
  std::vector<uint8_t> out;
  EXPECT_EQ(onDemand.writeAcis(out, kSat | 700, 0), eOk);
  EXPECT_EQ(out, boxSat());
  EXPECT_EQ(creator.calls, 0);
  std::vector<uint8_t> sab;
  onDemand.writeAcis(sab, kSab | 700, 0);
  EXPECT_EQ(creator.calls, 1) << "built anew from the bytes read since";
}

// The member that holds an on-demand modeller receives the real one the first time another form
// is asked for; from then on the member answers without building again. Creators that build no
// or several modellers leave the bytes where they are; so does a member given other data since.
TEST_F(WithModeller, OnDemandHandsItsSlotTheRealModeller) {
  struct Case {
    int forced;             // modellers the creator builds (-1: as the module does)
    bool slotChangedSince;  // the member took other data before the write
    bool replaced;          // the member then holds the real modeller
  } cases[] = {{-1, false, true}, {0, false, false}, {2, false, false}, {-1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.forced << " " << c.slotChangedSince);
    CountingCreator creator;
    creator.forced = c.forced;
    KvModelerGeometryPtr slot;
    kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
    auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(slot.get());
    ASSERT_NE(onDemand, nullptr);
    EXPECT_EQ(onDemand->ownerSlot, &slot);
    onDemand->creator = &creator;
    // Answered from the bytes: nothing is built.
    std::vector<uint8_t> out;
    EXPECT_EQ(slot->writeAcis(out, kSat | 700, 1), eOk);
    EXPECT_EQ(out, boxSat());
    EXPECT_EQ(slot->hasMaterials(), 0);
    EXPECT_EQ(slot->heldWord(), kSat | 700);
    EXPECT_EQ(creator.calls, 0);

    // The caller's own reference keeps the on-demand object alive through the write.
    const KvModelerGeometryPtr held = slot;
    KvModelerGeometryPtr other;
    if (c.slotChangedSince) {
      kvdbKeepModelerData(other, boxSat().data(), boxSat().size());
      slot = other;
    }
    out.clear();
    const KvResult result = held->writeAcis(out, kSab | 700, 1);
    EXPECT_EQ(creator.calls, 1);
    auto* real = dynamic_cast<KvModelerGeometryImpl*>(slot.get());
    EXPECT_EQ(real != nullptr, c.replaced);
    if (c.slotChangedSince) EXPECT_EQ(slot, other);
    if (c.forced < 0) {
      ASSERT_EQ(result, eOk);
      KvStaticRxObject<KvModelerGeometryImpl> back;
      int32_t word = 0;
      ASSERT_EQ(back.readAcis(out.data(), out.size(), &word, 1), eOk);
      EXPECT_EQ(word, kSab | 700);
    } else {
      EXPECT_EQ(result, eInvalidFileVersion);
      EXPECT_TRUE(out.empty());
    }
    if (!real) continue;
    // The real modeller gives the bytes it read back as they came, in their form, and converts
    // for others; nothing more is built.
    EXPECT_EQ(slot->heldWord(), kSat | 700);
    EXPECT_EQ(slot->heldBytes(), boxSat());
    EXPECT_EQ(slot->getBodyKind(), 2);
    std::vector<uint8_t> sab;
    EXPECT_EQ(slot->writeAcis(sab, kSab | 700, 1), eOk);
    EXPECT_EQ(sab.size(), out.size());
    EXPECT_EQ(creator.calls, 1);
  }
}

// SAB without its end marker is no placeholder's: the on-demand modeller hands the bytes to the
// real modeller, and when it cannot read them either the read fails and nothing is kept.
TEST_F(WithModeller, OnDemandRefusesSabWithoutItsMarkerThatTheModellerCannotRead) {
  const std::vector<uint8_t> sab = kvSampleSabOf(boxSat());
  const std::string end = "End";
  const auto marker = std::find_end(sab.begin(), sab.end(), end.begin(), end.end());
  ASSERT_NE(marker, sab.end());
  // The marker's first piece stands after its tag and length byte.
  const std::vector<uint8_t> source(sab.begin(), marker - 2);
  CountingCreator creator;
  KvModelerGeometryPtr slot;
  const KvSmartPtr<KvModelerGeometryOnDemand> onDemand =
      kvdbCreateOnDemandModeler(&slot, nullptr, true, false);
  onDemand->creator = &creator;
  slot = onDemand;
  KvResult code = eOk;
  try {
    onDemand->readAcis(source.data(), source.size(), nullptr, 1);
  } catch (const KvError& e) {
    code = e.resultCode();
  }
  EXPECT_EQ(code, eDwgObjectImproperlyRead);
  EXPECT_EQ(creator.calls, 1) << "the modeller was asked";
  EXPECT_TRUE(onDemand->empty());
  EXPECT_EQ(slot.get(), onDemand.get());
}

// Queries the bytes cannot answer load the modeller; hasMaterials and clear never do.
TEST_F(WithModeller, OnDemandQueriesLoadOnlyWhenTheBytesCannotAnswer) {
  CountingCreator creator;
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
  const KvModelerGeometryPtr held = slot;
  auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(held.get());
  onDemand->creator = &creator;
  EXPECT_EQ(held->hasMaterials(), 0);
  EXPECT_EQ(creator.calls, 0);
  EXPECT_EQ(held->getBodyKind(), 2);
  EXPECT_EQ(creator.calls, 1);
  EXPECT_NE(dynamic_cast<KvModelerGeometryImpl*>(slot.get()), nullptr);
  EXPECT_EQ(held->clear(), eOk);
  EXPECT_EQ(creator.calls, 1);
  EXPECT_TRUE(onDemand->empty());
  // Emptied bytes build a modeller without document, which answers as the placeholder would;
  // it is built once, not the one built from the bytes before they were emptied.
  EXPECT_EQ(held->getBodyKind(), 0);
  double scale = 7.0;
  EXPECT_FALSE(held->getUnitsScale(scale));
  EXPECT_EQ(scale, 7.0) << "untouched";
  EXPECT_EQ(creator.calls, 2);
}

// Solid history, the draw cache and the first unprovided operation are the on-demand object's
// own answers: none of them builds the modeller.
TEST_F(WithModeller, OnDemandNeverLoadsForHistoryOrTheDrawCache) {
  CountingCreator creator;
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
  const KvModelerGeometryPtr held = slot;
  dynamic_cast<KvModelerGeometryOnDemand&>(*held).creator = &creator;
  KvStaticRxObject<KvDummyModelerGeometry> other;
  KvArray<int32_t> ids;
  EXPECT_EQ(held->updateSolidHistory({1, 5, 20}, 0), eNotImplementedYet);
  EXPECT_EQ(held->rebuildWithHistoryOf(&other), eNotImplementedYet);
  EXPECT_EQ(held->getSubentityHistoryIds(1, 0, 1, 1, ids), eNotImplementedYet);
  EXPECT_EQ(held->invalidateDrawCache(), eNotImplementedYet);
  EXPECT_EQ(held->unprovidedOperationA(), eNotImplementedYet);
  EXPECT_EQ(creator.calls, 0);
  EXPECT_EQ(slot.get(), held.get()) << "still the on-demand object";
}

// A real modeller that read data writes them back byte for byte in their own form, header date
// included, and writes every other form anew; after clear it holds nothing.
TEST(KvModelerGeometry, AcisModellerGivesBackTheBytesItReadInTheirForm) {
  KvStaticRxObject<KvModelerGeometryImpl> modeler;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  std::vector<uint8_t> sab;
  ASSERT_EQ(modeler.writeAcis(sab, kSab | 21800, 1), eOk);
  KvStaticRxObject<KvModelerGeometryImpl> fromSab;
  ASSERT_EQ(fromSab.readAcis(sab.data(), sab.size(), nullptr, 1), eOk);
  struct Case {
    int32_t word;
    bool same;  // the bytes read, unchanged
  } cases[] = {{kSab | 21800, true},  {kSab, true},   {kSab | 700, false},
               {kSat | 21800, false}, {21800, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<uint8_t> out;
    ASSERT_EQ(fromSab.writeAcis(out, c.word, 1), eOk);
    EXPECT_EQ(out == sab, c.same);
    KvStaticRxObject<KvModelerGeometryImpl> back;
    int32_t word = 0;
    ASSERT_EQ(back.readAcis(out.data(), out.size(), &word, 1), eOk);
    EXPECT_EQ(word & kSab, c.word & kSab);
    // No version asked for is the document's own.
    EXPECT_EQ(word & 0xFFFFFF, (c.word & 0xFFFFFF) != 0 ? c.word & 0xFFFFFF : 21800);
  }
  EXPECT_EQ(fromSab.heldWord(), kSab | 21800);
  EXPECT_EQ(fromSab.heldBytes(), sab);
  EXPECT_EQ(fromSab.clear(), eOk);
  EXPECT_EQ(fromSab.heldWord(), -1);
  EXPECT_TRUE(fromSab.heldBytes().empty());
}

// A drawing modeller whose renderer keeps a cache: counts how often it is dropped.
class CacheWatchingModeller : public KvModelerGeometryImpl {
 public:
  void enableRendererCache() override {
    ++enables;
    enabled = true;
  }
  void disableRendererCache(bool deleteData) override {
    ++drops;
    deletedData = deleteData;
    enabled = false;
  }
  bool isRendererCacheEnabled() const override { return enabled; }
  void resetCounts() {
    drops = enables = 0;
    deletedData = false;
  }
  bool enabled = true;
  bool deletedData = false;
  int drops = 0;
  int enables = 0;
};

// What replaces the data drops the drawing cache before it, its data deleted and the cache on
// again; what edits the data in place, or only reads them, leaves it.
TEST(KvModelerGeometry, ChangesThatReplaceTheDataDropTheDrawCacheFirst) {
  using Op = std::function<void(CacheWatchingModeller&)>;
  const std::string damaged = "700 0 1 0 and then nothing that reads";
  KvModelerMaterialMap map;
  map.entries[5] = 6;
  struct Case {
    const char* what;
    Op op;
    bool drops;
  } cases[] = {
      {"a read",
       [](CacheWatchingModeller& m) { m.readAcis(boxSat().data(), boxSat().size(), nullptr, 1); },
       true},
      {"a question for the word",
       [](CacheWatchingModeller& m) {
         int32_t w = 0;
         m.readAcis(nullptr, 0, &w, 1);
       },
       true},
      {"a read that fails",
       [&](CacheWatchingModeller& m) {
         EXPECT_NE(m.readAcis(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(),
                              nullptr, 1),
                   eOk);
       },
       true},
      {"clear", [](CacheWatchingModeller& m) { m.clear(); }, true},
      {"a box", [](CacheWatchingModeller& m) { m.makeBox(1, 2, 3); }, true},
      {"a sphere", [](CacheWatchingModeller& m) { m.makeSphere(2); }, true},
      {"a pyramid out of range", [](CacheWatchingModeller& m) { m.makePyramid(1, 2, 1, 0); }, true},
      {"a box where there was nothing",
       [](CacheWatchingModeller& m) {
         m.clear();
         m.resetCounts();
         m.makeBox(1, 2, 3);
       },
       true},
      {"a pyramid where there was nothing",
       [](CacheWatchingModeller& m) {
         m.clear();
         m.resetCounts();
         EXPECT_EQ(m.makePyramid(1, 4, 1, 0), eOk);
       },
       true},
      {"another document",
       [](CacheWatchingModeller& m) { m.setDocument(std::make_unique<ACIS::File>()); }, true},
      {"a frustum", [](CacheWatchingModeller& m) { m.makeFrustum(2, 1, 1, 0.5); }, true},
      {"a torus", [](CacheWatchingModeller& m) { m.makeTorus(3, 1); }, true},
      {"a wedge", [](CacheWatchingModeller& m) { m.makeWedge(1, 2, 3); }, true},
      {"a body from no entity",
       [](CacheWatchingModeller& m) { EXPECT_NE(m.createFromEntity(nullptr), eOk); }, true},
      {"a NURBS surface that does not agree",
       [](CacheWatchingModeller& m) {
         KvArray<KvGePoint3d> points;
         KvArray<double> weights;
         KvGeKnotSequence ku, kv;
         EXPECT_NE(m.setNurbSurfaceData(1, 1, 0, 2, 2, points, weights, ku, kv), eOk);
       },
       true},
      {"a transform",
       [](CacheWatchingModeller& m) {
         EXPECT_TRUE(m.transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0))));
       },
       false},
      {"double sides", [](CacheWatchingModeller& m) { EXPECT_EQ(m.setDoubleSided(true), eOk); },
       false},
      {"a units scale", [](CacheWatchingModeller& m) { EXPECT_TRUE(m.setUnitsScale(2.0)); }, false},
      {"a write",
       [](CacheWatchingModeller& m) {
         std::vector<uint8_t> out;
         m.writeAcis(out, kSab | 21800, 1);
       },
       false},
      {"a material map", [&](CacheWatchingModeller& m) { m.setMaterialMap(&map); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvStaticRxObject<CacheWatchingModeller> modeler;
    ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    modeler.resetCounts();
    c.op(modeler);
    EXPECT_EQ(modeler.drops > 0, c.drops);
    EXPECT_EQ(modeler.enables, modeler.drops) << "on again after each drop";
    EXPECT_EQ(modeler.deletedData, c.drops);
    EXPECT_TRUE(modeler.enabled);
  }
  // With the cache off there is nothing to drop.
  KvStaticRxObject<CacheWatchingModeller> off;
  ASSERT_EQ(off.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  off.enabled = false;
  off.resetCounts();
  EXPECT_EQ(off.clear(), eOk);
  EXPECT_EQ(off.drops + off.enables, 0);
  // A document moved to another modeller leaves its cache behind, dropped.
  KvStaticRxObject<CacheWatchingModeller> source, target;
  ASSERT_EQ(source.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  source.resetCounts();
  ASSERT_EQ(target.takeDocumentOf(&source), eOk);
  EXPECT_GT(source.drops, 0);
  // The placeholder holds nothing drawn.
  KvStaticRxObject<KvDummyModelerGeometry> kept;
  EXPECT_EQ(kept.invalidateDrawCache(), eNotImplementedYet);
}

// The modeller keeps a copy of the material map it is given; null empties it; its own map
// changes nothing. The placeholder keeps none; the on-demand modeller hands it to the modeller
// its slot receives.
TEST_F(WithModeller, TheModellerKeepsACopyOfTheMaterialMap) {
  int defaultEntry = 0;
  KvModelerMaterialMap map;
  map.defaultEntry = &defaultEntry;
  map.entries = {{0x100000002ull, 0x2Aull}, {7, 9}};
  const KvModelerMaterialMap given = map;
  KvStaticRxObject<KvModelerGeometryImpl> modeler;
  EXPECT_EQ(modeler.setMaterialMap(&map), eOk);
  map.entries.clear();
  EXPECT_EQ(modeler.materialMap(), given) << "a copy";
  EXPECT_EQ(modeler.setMaterialMap(&modeler.materialMap()), eOk);
  EXPECT_EQ(modeler.materialMap(), given);
  EXPECT_EQ(modeler.setMaterialMap(nullptr), eOk);
  EXPECT_EQ(modeler.materialMap(), KvModelerMaterialMap());

  KvStaticRxObject<KvDummyModelerGeometry> kept;
  EXPECT_EQ(kept.setMaterialMap(&given), eNotImplementedYet);

  CountingCreator creator;
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
  auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(slot.get());
  ASSERT_NE(onDemand, nullptr);
  onDemand->creator = &creator;
  EXPECT_EQ(slot->invalidateDrawCache(), eNotImplementedYet);
  EXPECT_EQ(creator.calls, 0) << "nothing drawn to drop: not loaded for it";
  const KvModelerGeometryPtr held = slot;
  EXPECT_EQ(held->setMaterialMap(&given), eOk);
  EXPECT_EQ(creator.calls, 1);
  auto* real = dynamic_cast<KvModelerGeometryNRImpl*>(slot.get());
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->materialMap(), given);
}

// The units scale takes positive values and -1 only, and goes out in the header; the bytes read
// then no longer stand for the document.
TEST(KvModelerGeometry, UnitsScaleTakesPositiveValuesAndMinusOne) {
  KvStaticRxObject<KvModelerGeometryImpl> empty;
  EXPECT_FALSE(empty.setUnitsScale(2.0));
  double none = 7.0;
  EXPECT_FALSE(empty.getUnitsScale(none));
  EXPECT_EQ(none, 7.0) << "untouched without a document";
  KvStaticRxObject<KvModelerGeometryImpl> modeler;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  struct Case {
    double scale;
    bool taken;
    double held;
  } cases[] = {{0.0, false, 1.0},
               {-0.5, false, 1.0},
               {-1.0, true, -1.0},
               {25.4, true, 25.4},
               {-2.0, false, 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(modeler.setUnitsScale(c.scale), c.taken);
    EXPECT_EQ(unitsScaleOf(modeler), c.held);
    std::vector<uint8_t> out;
    ASSERT_EQ(modeler.writeAcis(out, kSat | 700, 1), eOk);
    KvStaticRxObject<KvModelerGeometryImpl> back;
    ASSERT_EQ(back.readAcis(out.data(), out.size(), nullptr, 1), eOk);
    EXPECT_EQ(unitsScaleOf(back), c.held);
  }
}

// A placed shape is written anew (not the bytes read) with its placement; documents compare by
// their records; the first body is the body record.
TEST(KvModelerGeometry, AcisModellerPlacesComparesAndFindsItsBody) {
  KvStaticRxObject<KvModelerGeometryImpl> none;
  EXPECT_EQ(none.firstBody(), nullptr);
  EXPECT_EQ(none.hasNoBody(), 1);
  EXPECT_FALSE(none.transform(KvGeMatrix3d()));
  EXPECT_TRUE(none.isEqualTo(&none));
  KvStaticRxObject<KvModelerGeometryImpl> a, b, moved;
  for (KvModelerGeometryImpl* m : {&a, &b, &moved})
    ASSERT_EQ(m->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  ASSERT_NE(a.firstBody(), nullptr);
  EXPECT_EQ(a.firstBody()->recordClass(), ACIS::RecordClass::Body);
  EXPECT_EQ(a.hasNoBody(), 0);
  EXPECT_FALSE(none.isEqualTo(&a));
  EXPECT_TRUE(a.isEqualTo(&b));
  ASSERT_TRUE(moved.transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5))));
  EXPECT_FALSE(a.isEqualTo(&moved));
  KvStaticRxObject<KvDummyModelerGeometry> kept;
  kept.read(boxSat().data(), boxSat().size());
  EXPECT_FALSE(a.isEqualTo(&kept));
  std::vector<uint8_t> out;
  ASSERT_EQ(moved.writeAcis(out, kSat | 700, 1), eOk);
  EXPECT_NE(out, boxSat());
  KvStaticRxObject<KvModelerGeometryImpl> back;
  ASSERT_EQ(back.readAcis(out.data(), out.size(), nullptr, 1), eOk);
  EXPECT_TRUE(back.isEqualTo(&moved));
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("transform $-1 -1 1 0 0 0 1 0 0 0 1 0 0 5 1 no_rotate no_reflect no_shear #"),
            std::string::npos)
      << text;
}

// A write the document refuses (a version it cannot write) is a modelling failure that writes
// nothing, tells the reporter nothing and leaves the document as it was.
TEST(KvModelerGeometry, AWriteOfAVersionTheDocumentCannotWriteFailsAndChangesNothing) {
  KvStaticRxObject<KvModelerGeometryImpl> modeler, twin;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  ASSERT_EQ(twin.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  KvAuditInfo reporter;
  KvAuditLastInfo before;
  before.name = KvString(u"earlier");
  reporter.setLastInfo(before);
  modeler.setAuditReporter(&reporter);
  for (const int32_t word : {kSat | 1101, kSab | 1101}) {
    SCOPED_TRACE(word);
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_EQ(modeler.writeAcis(out, word, 1), eGeneralModelingFailure);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(reporter.lastInfo().name, KvString(u"earlier"));
    EXPECT_TRUE(modeler.isEqualTo(&twin));
  }
  std::vector<uint8_t> again;
  ASSERT_EQ(modeler.writeAcis(again, kSat | 700, 1), eOk);
  EXPECT_EQ(again, boxSat()) << "the data read, unchanged";
}

// A read that fails leaves the modeller with the document it had, and its bytes; a modeller
// that had none still has none.
TEST(KvModelerGeometry, AFailedReadKeepsThePreviousDocument) {
  const std::string damaged = "700 0 1 0 and then nothing that reads";
  const auto* bytes = reinterpret_cast<const uint8_t*>(damaged.data());
  KvStaticRxObject<KvModelerGeometryImpl> modeler, twin;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  ASSERT_EQ(twin.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  EXPECT_NE(modeler.readAcis(bytes, damaged.size(), nullptr, 1), eOk);
  EXPECT_NE(modeler.firstBody(), nullptr);
  EXPECT_TRUE(modeler.isEqualTo(&twin));
  EXPECT_EQ(modeler.heldBytes(), boxSat());
  std::vector<uint8_t> written;
  ASSERT_EQ(modeler.writeAcis(written, kSat | 700, 1), eOk);
  EXPECT_EQ(written, boxSat()) << "the old data, unchanged";
  KvStaticRxObject<KvModelerGeometryImpl> none;
  EXPECT_NE(none.readAcis(bytes, damaged.size(), nullptr, 1), eOk);
  EXPECT_EQ(none.document(), nullptr);
}

// Without a document every query answers its failure and writes nothing through its outputs:
// eInvalidInput for the codes, false for the yes-or-no queries, 0 for the body kind and 2 for
// the material question; the plane and the edge length set their outputs as they always do.
TEST(KvModelerGeometry, QueriesWithoutDocumentAnswerTheirFailureAndLeaveTheOutputs) {
  KvStaticRxObject<KvModelerGeometryImpl> none;
  struct Case {
    const char* what;
    std::function<bool()> answersItsFailureUntouched;
  };
  const Case cases[] = {
      // The two measurements answer as for a body without geometry: a default plane of a
      // degenerate body, and no length at all.
      {"plane",
       [&] {
         KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0));
         return none.getPlane(plane) == eDegenerateGeometry &&
                plane.originPoint() == KvGePlane().originPoint() &&
                plane.unitNormal().z == KvGePlane().unitNormal().z;
       }},
      {"edge length",
       [&] {
         double length = -1.0;
         return none.getTotalEdgeLength(length) == eOk && length == 0.0;
       }},
      {"body kind", [&] { return none.getBodyKind() == 0; }},
      {"materials", [&] { return none.hasMaterials() == 2; }},
      {"true colours", [&] { return !none.hasTrueColors(); }},
      // Attaching succeeds: the handle is pointed at nothing.
      {"B-rep",
       [&] {
         KvBrBrep brep;
         return none.attachBrep(brep) && brep.isEmptyHandle();
       }},
      {"units scale",
       [&] {
         double scale = 7.0;
         return !none.getUnitsScale(scale) && scale == 7.0;
       }},
      {"NURBS degree",
       [&] {
         int32_t degree = -1;
         return none.degreeInU(degree) == eInvalidInput && degree == -1;
       }},
      {"NURBS control points",
       [&] {
         int32_t u = -1, v = -1;
         KvArray<KvGePoint3d> points;
         return none.getControlPoints(u, v, points) == eInvalidInput && u == -1 && v == -1 &&
                points.isEmpty();
       }},
      {"face colour",
       [&] {
         KvCmColor color;
         color.setIndexColor(4);
         return none.getSubentityColor({1, 1}, color) == eInvalidInput && color.indexValue() == 4;
       }},
      {"face material",
       [&] {
         uint64_t handle = 9;
         return none.getSubentityMaterial({1, 1}, handle) == eInvalidInput && handle == 9;
       }},
      {"subentity copy",
       [&] {
         KvDbEntityPtr entity;
         return none.copySubentity({1, 1}, entity) == eInvalidInput && !entity;
       }},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(c.answersItsFailureUntouched()) << c.what;
  // Clearing nothing succeeds; a document set to none leaves the modeller without one.
  EXPECT_EQ(none.clear(), eOk);
  EXPECT_EQ(none.document(), nullptr);
  KvStaticRxObject<KvModelerGeometryImpl> emptied;
  ASSERT_EQ(emptied.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  emptied.setDocument(nullptr);
  EXPECT_EQ(emptied.document(), nullptr);
  EXPECT_EQ(emptied.hasNoBody(), 1);
  EXPECT_EQ(emptied.takeDocumentOf(nullptr), eInvalidInput);
}

// Every face becomes double-sided and single-sided again; the data are written anew each time.
TEST(KvModelerGeometry, AcisModellerSetsEveryFaceDoubleSided) {
  KvStaticRxObject<KvModelerGeometryImpl> none;
  EXPECT_EQ(none.setDoubleSided(true), eGeneralModelingFailure);
  KvStaticRxObject<KvModelerGeometryImpl> modeler;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  auto count = [](const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++n;
    return n;
  };
  for (const bool doubleSided : {true, false, true}) {
    SCOPED_TRACE(doubleSided);
    ASSERT_EQ(modeler.setDoubleSided(doubleSided), eOk);
    std::vector<uint8_t> out;
    ASSERT_EQ(modeler.writeAcis(out, kSat | 700, 1), eOk);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(count(text, " double out "), doubleSided ? 6u : 0u) << text;
    EXPECT_EQ(count(text, " single "), doubleSided ? 0u : 6u);
    // Through SAB too.
    std::vector<uint8_t> sab;
    ASSERT_EQ(modeler.writeAcis(sab, kSab | 21800, 1), eOk);
    KvStaticRxObject<KvModelerGeometryImpl> back;
    ASSERT_EQ(back.readAcis(sab.data(), sab.size(), nullptr, 1), eOk);
    EXPECT_TRUE(back.isEqualTo(&modeler));
  }
}

// Through the on-demand modeller the placement reaches the real modeller only when the owner slot
// keeps it; otherwise nothing is placed.
TEST_F(WithModeller, OnDemandPlacesThroughTheModellerItsSlotKeeps) {
  const KvGeMatrix3d up = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
  for (const bool withSlot : {true, false}) {
    SCOPED_TRACE(withSlot);
    CountingCreator creator;
    KvModelerGeometryPtr slot;
    kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
    const KvModelerGeometryPtr held = slot;
    auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(held.get());
    onDemand->creator = &creator;
    if (!withSlot) onDemand->ownerSlot = nullptr;
    EXPECT_EQ(held->transform(up), withSlot);
    if (!withSlot) {
      EXPECT_FALSE(held->setUnitsScale(2.0));
      EXPECT_EQ(held->firstBody(), nullptr);
      EXPECT_EQ(slot, held);
      continue;
    }
    EXPECT_EQ(creator.calls, 1);
    ASSERT_NE(slot, held);
    // The on-demand object no longer stands in the slot, but what it is asked now still reaches
    // the modeller the slot keeps, built once.
    EXPECT_TRUE(held->setUnitsScale(2.0));
    EXPECT_EQ(unitsScaleOf(*slot), 2.0);
    EXPECT_EQ(creator.calls, 1);
    EXPECT_NE(slot->firstBody(), nullptr);
    KvStaticRxObject<KvModelerGeometryImpl> moved;
    ASSERT_EQ(moved.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    ASSERT_TRUE(moved.transform(up));
    EXPECT_TRUE(slot->isEqualTo(&moved));
  }
}

TEST(KvModelerGeometry, AcisModellerReadsAndWritesEveryForm) {
  KvStaticRxObject<KvModelerGeometryImpl> modeler;
  int32_t word = 0;
  EXPECT_EQ(modeler.hasMaterials(), 2) << "no document";
  EXPECT_EQ(modeler.readAcis(nullptr, 0, &word, 1), eGeneralModelingFailure);
  EXPECT_EQ(modeler.readAcis(nullptr, 0, nullptr, 1), eOk);
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), &word, 1), eOk);
  EXPECT_EQ(word, kSat | 700);
  EXPECT_EQ(modeler.readAcis(nullptr, 0, &word, 1), eOk);
  EXPECT_EQ(word, kSat | 700);
  EXPECT_EQ(unitsScaleOf(modeler), 1.0);
  EXPECT_EQ(modeler.hasMaterials(), 0);
  std::vector<uint8_t> sab, text;
  ASSERT_EQ(modeler.writeAcis(sab, kSab | 21800, 1), eOk);
  KvStaticRxObject<KvModelerGeometryImpl> fromSab;
  ASSERT_EQ(fromSab.readAcis(sab.data(), sab.size(), &word, 1), eOk);
  EXPECT_EQ(word, kSab | 21800);
  ASSERT_EQ(fromSab.writeAcis(text, 700, 1), eOk);
  std::vector<uint8_t> direct;
  ASSERT_EQ(modeler.writeAcis(direct, 700, 1), eOk);
  // The date line differs only by the clock; the records are the same.
  const std::string a(text.begin(), text.end()), b(direct.begin(), direct.end());
  EXPECT_EQ(a.substr(a.find("\r\n1 ")), b.substr(b.find("\r\n1 ")));
}

// The placeholder answers every request it cannot serve from its bytes neutrally, changing
// nothing: no body, no view, no primitive, no copy; equal only to itself.
TEST(KvModelerGeometry, PlaceholderAnswersWhatItCannotDoNeutrally) {
  KvStaticRxObject<KvDummyModelerGeometry> kept;
  kept.read(boxSat().data(), boxSat().size());
  KvStaticRxObject<KvDummyModelerGeometry> twin;
  twin.read(boxSat().data(), boxSat().size());
  EXPECT_EQ(kept.firstBody(), nullptr);
  EXPECT_EQ(kept.getBodyKind(), 0);
  EXPECT_FALSE(kept.transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0))));
  EXPECT_FALSE(kept.setUnitsScale(2.0));
  double scale = 7.0;
  EXPECT_FALSE(kept.getUnitsScale(scale));
  EXPECT_EQ(scale, 7.0);
  EXPECT_EQ(kept.setDoubleSided(true), eNotImplementedYet);
  EXPECT_EQ(kept.rebuildWithHistoryOf(&twin), eNotImplementedYet);
  EXPECT_EQ(kept.updateSolidHistory({1, 5, 20}, 0), eNotImplementedYet);
  kept.makeBox(1, 2, 3);
  kept.makeSphere(2);
  kept.makeTorus(5, 1);
  kept.makeWedge(1, 2, 3);
  kept.makeFrustum(1, 2, 2, 1);
  EXPECT_EQ(kept.makePyramid(1, 4, 1, 0), eNotImplementedYet);
  KvBrBrep brep;
  EXPECT_FALSE(kept.attachBrep(brep));
  EXPECT_TRUE(brep.isEmptyHandle());
  EXPECT_TRUE(kept.duplicate().isNull());
  EXPECT_TRUE(kept.isEqualTo(&kept));
  EXPECT_FALSE(kept.isEqualTo(&twin));
  EXPECT_EQ(kept.heldBytes(), boxSat()) << "nothing changed the bytes";
  EXPECT_EQ(kept.heldWord(), kSat | 700);
  // "material" anywhere in the bytes counts, as the placeholder cannot tell where.
  std::string withMaterial(boxSat().begin(), boxSat().end());
  withMaterial += "material";
  kept.read(reinterpret_cast<const uint8_t*>(withMaterial.data()), withMaterial.size());
  EXPECT_EQ(kept.hasMaterials(), 1);
  EXPECT_EQ(kept.clear(), eOk);
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(kept.word(), kSat | 700) << "the word stays";
  EXPECT_EQ(kept.hasMaterials(), 0);
}

// Each way a read fails has its code and keeps the document the modeller held; only a document
// the consistency check rejects is told to the reporter.
TEST(KvModelerGeometry, EachReadFailureHasItsCodeAndOnlyTheCheckTellsTheReporter) {
  std::string inconsistent = kvacisfixtures::boxesSat();
  inconsistent.replace(inconsistent.find("shell $-1 -1 $-1 $-1 $-1 $3 $-1 "), 32,
                       "shell $-1 -1 $-1 $-1 $-1 $3 $0 ");
  const std::string unreadable = "700 0 1 0 \r\n@1 a @1 b @1 c 1 1e-7 1e-10 body $-1 -1 $-1 ";
  const std::string unsupported = "1101 0 1 0 and more bytes than fifteen";
  struct Case {
    const char* name;
    const std::string* data;  // null: the word of the held document is asked for
    bool starved;             // no memory for a new document
    bool withDocument;        // the modeller held the box before
    KvResult result;
    bool told;  // the reporter received the failure
  } cases[] = {
      {"no memory", &unreadable, true, true, eOutOfMemory, false},
      {"unreadable", &unreadable, false, true, eInvalidInput, false},
      {"unsupported version", &unsupported, false, true, eInvalidInput, false},
      {"word without document", nullptr, false, false, eGeneralModelingFailure, false},
      {"inconsistent", &inconsistent, false, true, eCannotRestoreFromAcisFile, true},
      {"inconsistent, nothing held", &inconsistent, false, false, eCannotRestoreFromAcisFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<StarvedModeller> modeler;
    if (c.withDocument)
      ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    KvAuditInfo reporter;
    KvAuditLastInfo before;
    before.name = KvString(u"earlier");
    before.flag = true;
    reporter.setLastInfo(before);
    modeler.setAuditReporter(&reporter);
    modeler.starved = c.starved;
    int32_t word = 0;
    const KvResult result = c.data
                                ? modeler.readAcis(reinterpret_cast<const uint8_t*>(c.data->data()),
                                                   c.data->size(), &word, 1)
                                : modeler.readAcis(nullptr, 0, &word, 1);
    EXPECT_EQ(result, c.result);
    if (c.told) EXPECT_NE(modeler.lastFailure().find("Shell has face and wire"), std::string::npos);
    EXPECT_EQ(modeler.heldBytes(), c.withDocument ? boxSat() : std::vector<uint8_t>());
    const KvAuditLastInfo& told = reporter.lastInfo();
    EXPECT_TRUE(told.flag);
    if (!c.told) {
      EXPECT_EQ(told.name, KvString(u"earlier"));
      continue;
    }
    EXPECT_EQ(told.name, KvString(u"Modeling Operation Error: cannot restore from acis file"));
    // The description of the checker's first message, without the record it names.
    const std::string description = told.value.toAnsi();
    EXPECT_EQ(description.rfind("Shell has face and wire", 0), 0u) << description;
    EXPECT_EQ(told.validation, KvString(u"Invalid"));
    EXPECT_EQ(told.defaultValue, KvString(u"Remove"));
  }
  // Without a reporter the rejected document still answers 206.
  KvStaticRxObject<KvModelerGeometryImpl> unreported;
  EXPECT_EQ(unreported.readAcis(reinterpret_cast<const uint8_t*>(inconsistent.data()),
                                inconsistent.size(), nullptr, 1),
            eCannotRestoreFromAcisFile);
  EXPECT_EQ(unreported.document(), nullptr);
  // Nothing held, nothing written, and no failure.
  KvStaticRxObject<KvModelerGeometryImpl> empty;
  std::vector<uint8_t> out;
  EXPECT_EQ(empty.writeAcis(out, kSab | 700, 1), eOk);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(empty.readAcis(nullptr, 0, nullptr, 1), eOk);
  // Fifteen bytes or fewer read as an empty document, and replace the one held.
  const std::string short15 = "700 0 1 0 abcde";
  ASSERT_EQ(short15.size(), 15u);
  ASSERT_EQ(empty.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  EXPECT_EQ(
      empty.readAcis(reinterpret_cast<const uint8_t*>(short15.data()), short15.size(), nullptr, 1),
      eOk);
  ASSERT_NE(empty.document(), nullptr);
  EXPECT_EQ(empty.document()->recordCount(), 0);
  EXPECT_EQ(empty.firstBody(), nullptr);
  EXPECT_EQ(empty.getBodyKind(), 0);
}

// The draw settings start at their table values, copy in and out whole, and ignore a null
// record; the options record starts at 1e-12 and zeros.
TEST(KvModelerGeometry, ModuleDrawSettingsAndOptionsRecord) {
  KvModelerGeometryDrawSettings held;
  KvModelerGeometryModule::getDrawSettings(held);
  EXPECT_EQ(held.countLimit, 10000);
  EXPECT_EQ(held.maxEdgeLength, 100000.0);
  EXPECT_EQ(held.maxAngle, 360.0);
  EXPECT_EQ(held.deviation, 0.0);
  EXPECT_EQ(held.reservedValue, 0.0);
  EXPECT_EQ(held.splineSubdivisions, 0);
  EXPECT_EQ(held.useFacetRes, 1);
  EXPECT_EQ(held.exactParams, 0);
  EXPECT_EQ(held.viewDependent, 1);
  EXPECT_EQ(held.edgeSegmentCount, 0);
  KvModelerGeometryDrawSettings changed = held;
  changed.countLimit = 7;
  changed.maxAngle = 15.0;
  changed.useFacetRes = 0;
  EXPECT_EQ(KvModelerGeometryModule::setDrawSettings(&changed), 0);
  EXPECT_EQ(KvModelerGeometryModule::setDrawSettings(nullptr), 0);
  KvModelerGeometryDrawSettings back;
  KvModelerGeometryModule::getDrawSettings(back);
  EXPECT_EQ(back.countLimit, 7);
  EXPECT_EQ(back.maxAngle, 15.0);
  EXPECT_EQ(back.useFacetRes, 0);
  EXPECT_EQ(back.maxEdgeLength, 100000.0);
  KvModelerGeometryModule::setDrawSettings(&held);

  const std::unique_ptr<KvModelerGeometryOptions> options =
      KvModelerGeometryModule::createOptionsRecord();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->tolerance, 1e-12);
  EXPECT_EQ(options->first, 0u);
  EXPECT_EQ(options->second, 0u);
  EXPECT_EQ(options->flags, 0);
}

// The points of the data's point records, from their SAT text.
std::vector<KvGePoint3d> pointsOf(const KvModelerGeometry& modeler) {
  std::vector<uint8_t> out;
  EXPECT_EQ(modeler.writeAcis(out, kSat | 700, 1), eOk);
  std::istringstream text(std::string(out.begin(), out.end()));
  std::vector<KvGePoint3d> points;
  for (std::string line; std::getline(text, line);) {
    const size_t at = line.find("point $-1 -1 $-1 ");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 17));
    KvGePoint3d p;
    fields >> p.x >> p.y >> p.z;
    points.push_back(p);
  }
  return points;
}

bool holdsPoint(const std::vector<KvGePoint3d>& points, double x, double y, double z) {
  for (const KvGePoint3d& p : points)
    if (std::fabs(p.x - x) < 1e-12 && std::fabs(p.y - y) < 1e-12 && std::fabs(p.z - z) < 1e-12)
      return true;
  return false;
}

// Each primitive replaces whatever the modeller held by a solid centred on the origin: its
// faces, edges and vertices counted by the document, its vertices where the dimensions put them,
// and data that pass the consistency check when read back in either encoding.
TEST_F(WithModeller, PrimitivesReplaceTheDataBySolidsCentredOnTheOrigin) {
  struct Case {
    const char* name;
    std::function<void(KvModelerGeometry&)> make;
    size_t faces, edges, vertices;
    std::vector<std::array<double, 3>> corners;
  } cases[] = {
      {"box",
       [](KvModelerGeometry& m) { m.makeBox(2, 4, 6); },
       6,
       12,
       8,
       {{1, 2, 3}, {-1, -2, -3}, {1, -2, 3}, {-1, 2, -3}}},
      {"box of a negative length",
       [](KvModelerGeometry& m) { m.makeBox(-2, 4, 6); },
       6,
       12,
       8,
       {{1, 2, 3}, {-1, -2, -3}, {1, -2, 3}, {-1, 2, -3}}},
      {"wedge",
       [](KvModelerGeometry& m) { m.makeWedge(2, 4, 6); },
       5,
       9,
       6,
       {{1, 2, -3}, {-1, -2, -3}, {-1, 2, 3}, {-1, -2, 3}}},
      {"sphere", [](KvModelerGeometry& m) { m.makeSphere(2.5); }, 1, 0, 0, {}},
      {"frustum",
       [](KvModelerGeometry& m) { m.makeFrustum(4, 2, 2, 1); },
       3,
       2,
       2,
       {{2, 0, -2}, {1, 0, 2}}},
      {"elliptic frustum",
       [](KvModelerGeometry& m) { m.makeFrustum(4, 2, 1, 1); },
       3,
       2,
       2,
       {{2, 0, -2}, {1, 0, 2}}},
      {"cone",
       [](KvModelerGeometry& m) { m.makeFrustum(4, 2, 2, 0); },
       2,
       2,
       2,
       {{2, 0, -2}, {0, 0, 2}}},
      {"torus", [](KvModelerGeometry& m) { m.makeTorus(5, 1); }, 1, 0, 0, {}},
      {"torus touching its axis",
       [](KvModelerGeometry& m) { m.makeTorus(1, 1); },
       1,
       2,
       2,
       {{0, 0, 1e-6}, {0, 0, -1e-6}}},
      {"torus of a smaller major radius",
       [](KvModelerGeometry& m) { m.makeTorus(3, 5); },
       1,
       2,
       2,
       {{0, 0, 4}, {0, 0, -4}}},
      {"torus of a negative major radius",
       [](KvModelerGeometry& m) { m.makeTorus(-3, 5); },
       1,
       2,
       2,
       {{0, 0, 4}, {0, 0, -4}}},
  };
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr modeler = creator->createGeometry();
    ASSERT_EQ(modeler->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    c.make(*modeler);
    const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(modeler.get());
    ASSERT_NE(acis->document(), nullptr);
    EXPECT_EQ(acis->document()->faceIds().size(), c.faces);
    EXPECT_EQ(acis->document()->edgeIds().size(), c.edges);
    EXPECT_EQ(acis->document()->vertexIds().size(), c.vertices);
    EXPECT_EQ(modeler->getBodyKind(), 2);
    const std::vector<KvGePoint3d> points = pointsOf(*modeler);
    EXPECT_EQ(points.size(), c.vertices);
    for (const auto& p : c.corners)
      EXPECT_TRUE(holdsPoint(points, p[0], p[1], p[2])) << p[0] << " " << p[1] << " " << p[2];
    // Not the bytes first read: the primitive's own data, which read back strictly.
    for (const int32_t word : {kSat | 700, kSab | 21800, kSat | 400}) {
      std::vector<uint8_t> out;
      ASSERT_EQ(modeler->writeAcis(out, word, 1), eOk) << word;
      KvStaticRxObject<KvModelerGeometryImpl> back;
      ASSERT_EQ(back.readAcis(out.data(), out.size(), nullptr, 1), eOk) << word;
      EXPECT_EQ(back.document()->faceIds().size(), c.faces) << word;
      EXPECT_EQ(back.document()->edgeIds().size(), c.edges) << word;
      // Version 400 has fewer fields than the data's own 700: equal only when nothing is lost.
      if ((word & 0xFFFFFF) != 400) EXPECT_TRUE(back.isEqualTo(modeler.get())) << word;
    }
  }
  // A torus that cannot be leaves no body.
  for (const std::pair<double, double>& radii :
       {std::pair<double, double>{-5, 1}, {3, -1}, {-1, 1}}) {
    const KvModelerGeometryPtr modeler = creator->createGeometry();
    ASSERT_EQ(modeler->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    modeler->makeTorus(radii.first, radii.second);
    EXPECT_EQ(modeler->firstBody(), nullptr) << radii.first << " " << radii.second;
    EXPECT_EQ(modeler->getBodyKind(), 0);
  }
}

// Pyramids of 3 to 32 sides, with a top polygon or an apex: every edge shared by two faces
// (the consistency check passes on reading back), the base polygon on its circle from the angle
// the side count gives. Parameters out of range leave an empty document.
TEST_F(WithModeller, PyramidsAreBuiltFaceByFaceWithinTheirRange) {
  struct Case {
    double height;
    int32_t sides;
    double radius, top;
    KvResult result;
    size_t faces, edges, vertices;
  } cases[] = {{2, 4, 1, 0.5, eOk, 6, 12, 8},
               {2, 4, 1, 0, eOk, 5, 8, 5},
               {3, 3, 2, 0, eOk, 4, 6, 4},
               {3, 5, 2, 1, eOk, 7, 15, 10},
               {1, 32, 1, 1, eOk, 34, 96, 64},
               {1, 2, 1, 0, eOutOfRange, 0, 0, 0},
               {1, 33, 1, 0, eOutOfRange, 0, 0, 0},
               {1e-6, 4, 1, 0, eOutOfRange, 0, 0, 0},
               {-1, 4, 1, 0, eOutOfRange, 0, 0, 0},
               {1, 4, 1e-6, 0, eOutOfRange, 0, 0, 0},
               {1, 4, 1, -0.5, eOutOfRange, 0, 0, 0},
               {NAN, 4, 1, 0, eOutOfRange, 0, 0, 0},
               {1, 4, 1, NAN, eOutOfRange, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.height << " " << c.sides << " " << c.radius << " " << c.top);
    KvStaticRxObject<KvModelerGeometryImpl> modeler;
    ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    EXPECT_EQ(modeler.makePyramid(c.height, c.sides, c.radius, c.top), c.result);
    ASSERT_NE(modeler.document(), nullptr);
    if (c.result != eOk) {
      EXPECT_EQ(modeler.document()->recordCount(), 0);
      continue;
    }
    EXPECT_EQ(modeler.getBodyKind(), 2);
    for (const int32_t word : {kSat | 700, kSab | 21800}) {
      std::vector<uint8_t> out;
      ASSERT_EQ(modeler.writeAcis(out, word, 1), eOk);
      KvStaticRxObject<KvModelerGeometryImpl> back;
      ASSERT_EQ(back.readAcis(out.data(), out.size(), nullptr, 1), eOk) << back.lastFailure();
      EXPECT_EQ(back.document()->faceIds().size(), c.faces);
      EXPECT_EQ(back.document()->edgeIds().size(), c.edges);
      EXPECT_EQ(back.document()->vertexIds().size(), c.vertices);
      EXPECT_TRUE(back.isEqualTo(&modeler));
    }
    const std::vector<KvGePoint3d> points = pointsOf(modeler);
    EXPECT_EQ(points.size(), c.vertices);
    const double step = 2 * M_PI / c.sides;
    const double first = c.sides % 2 ? M_PI : M_PI + step / 2;
    for (int32_t i = 0; i < c.sides; ++i) {
      const double a = first + i * step;
      EXPECT_TRUE(holdsPoint(points, c.radius * std::cos(a), c.radius * std::sin(a), -c.height / 2))
          << i;
      if (c.top > 0)
        EXPECT_TRUE(holdsPoint(points, c.top * std::cos(a), c.top * std::sin(a), c.height / 2));
    }
    if (c.top == 0) EXPECT_TRUE(holdsPoint(points, 0, 0, c.height / 2));
  }
}

// A modeller that gets no memory for a new document: reading answers 9 and keeps the document
// it had; primitives leave it without one, the pyramid with 144.
TEST(KvModelerGeometry, NoMemoryForADocumentIsReportedAndKeepsWhatWasThere) {
  KvStaticRxObject<StarvedModeller> modeler;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  modeler.starved = true;
  const std::vector<uint8_t> sab = kvSampleSabOf(boxSat());
  EXPECT_EQ(modeler.readAcis(sab.data(), sab.size(), nullptr, 1), eOutOfMemory);
  EXPECT_EQ(modeler.heldBytes(), boxSat());
  EXPECT_EQ(modeler.makePyramid(1, 4, 1, 0), eGeneralModelingFailure);
  EXPECT_EQ(modeler.document(), nullptr);
  modeler.starved = false;
  ASSERT_EQ(modeler.readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  modeler.starved = true;
  modeler.makeBox(1, 1, 1);
  EXPECT_EQ(modeler.document(), nullptr);
  EXPECT_EQ(modeler.getBodyKind(), 0);
}

// Re-reading with another body's history: the other's records are offered to the read and let go
// on every path; neither document changes. The solid-history update needs a document.
TEST_F(WithModeller, HistorySourceIsOfferedToTheReadAndLetGo) {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  const KvModelerGeometryPtr made = creator->createGeometry();
  const KvModelerGeometryPtr other = creator->createGeometry();
  auto* modeler = dynamic_cast<KvModelerGeometryImpl*>(made.get());
  ASSERT_NE(modeler, nullptr);
  EXPECT_EQ(modeler->updateSolidHistory({1, 5, 20}, 0), eInvalidInput);
  // Without document on the other side nothing happens.
  EXPECT_EQ(modeler->rebuildWithHistoryOf(other.get()), eOk);
  EXPECT_EQ(modeler->document(), nullptr);
  ASSERT_EQ(other->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  KvStaticRxObject<ModelerWithoutDrawing> notDrawing;
  EXPECT_EQ(modeler->rebuildWithHistoryOf(&notDrawing), eInvalidInput);

  ASSERT_EQ(modeler->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  const ACIS::File* before = modeler->document();
  const int32_t sourceRecords =
      dynamic_cast<KvModelerGeometryImpl*>(other.get())->document()->recordCount();
  EXPECT_EQ(modeler->rebuildWithHistoryOf(other.get()), eOk);
  EXPECT_EQ(modeler->historySource(), nullptr);
  ASSERT_NE(modeler->document(), nullptr);
  EXPECT_NE(modeler->document(), before) << "the data were read again";
  EXPECT_TRUE(modeler->document()->referenceRecords.empty());
  EXPECT_TRUE(modeler->isEqualTo(other.get()));
  EXPECT_EQ(dynamic_cast<KvModelerGeometryImpl*>(other.get())->document()->recordCount(),
            sourceRecords);
  EXPECT_EQ(modeler->updateSolidHistory({1, 5, 20}, 0), eNotImplementedYet);

  // A read that fails with a source set keeps the document, and the source stays the caller's.
  const ACIS::File* kept = modeler->document();
  modeler->setHistorySource(dynamic_cast<KvModelerGeometryImpl*>(other.get())->document());
  const std::string damaged = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\nbody $7 #\r\n";
  EXPECT_NE(modeler->readAcis(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(),
                              nullptr, 1),
            eOk);
  EXPECT_EQ(modeler->document(), kept);
  EXPECT_TRUE(kept->referenceRecords.empty());
  modeler->setHistorySource(nullptr);
}

// The B-rep handle reaches the document's view, which follows the document: the body's
// placement once it has one; a modeller without document gives an empty handle, and the
// placeholder none at all.
TEST_F(WithModeller, AttachBrepGivesTheViewOfTheDocument) {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  const KvModelerGeometryPtr modeler = creator->createGeometry();
  KvBrBrep brep;
  EXPECT_TRUE(modeler->attachBrep(brep));
  EXPECT_TRUE(brep.isEmptyHandle());
  KvGeMatrix3d matrix;
  // An empty handle throws the access layer's exception, a KvError of eInvalidInput.
  EXPECT_EQ(errorRaisedBy([&] { brep.getTransformation(matrix); }), eInvalidInput);
  ASSERT_EQ(modeler->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  EXPECT_TRUE(modeler->attachBrep(brep));
  ASSERT_FALSE(brep.isEmptyHandle());
  EXPECT_FALSE(brep.getTransformation(matrix));
  EXPECT_TRUE(matrix.isEqualTo(KvGeMatrix3d()));
  const KvGeMatrix3d placed = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 5)) *
                              KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)) *
                              KvGeMatrix3d::uniformScaleMatrix(2.0);
  ASSERT_TRUE(modeler->transform(placed));
  ASSERT_TRUE(brep.getTransformation(matrix));
  EXPECT_TRUE(matrix.isEqualTo(placed)) << "a handle attached before the move sees it";
  // Through SAB and back the placement stays.
  std::vector<uint8_t> sab;
  ASSERT_EQ(modeler->writeAcis(sab, kSab | 21800, 1), eOk);
  const KvModelerGeometryPtr back = creator->createGeometry();
  ASSERT_EQ(back->readAcis(sab.data(), sab.size(), nullptr, 1), eOk);
  KvBrBrep other;
  ASSERT_TRUE(back->attachBrep(other));
  KvGeMatrix3d read;
  ASSERT_TRUE(other.getTransformation(read));
  EXPECT_TRUE(read.isEqualTo(placed));
  // From the handle's body the whole document is walked: the box's six faces in id order.
  KvIBrFile* file = dynamic_cast<KvIBrFile*>(other.implementation());
  ASSERT_NE(file, nullptr);
  KvIBrBrep* bodyCursor = nullptr;
  KvIBrBrep* body = file->stepBrep(nullptr, bodyCursor);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->ownerFile(), file);
  KvIBrFace* cursor = nullptr;
  KvIBrFace* first = file->stepFace(nullptr, cursor);
  int32_t faces = 0;
  for (KvIBrFace* f = first; f && faces < 100;) {
    int32_t kind = 0, id = 0;
    ASSERT_EQ(f->getSubentId(kind, id), eOk);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(id, ++faces);
    f = file->stepFace(first, cursor);
    if (f == first) break;
  }
  EXPECT_EQ(faces, 6);
  EXPECT_EQ(modeler->clear(), eOk);
  EXPECT_TRUE(modeler->attachBrep(brep));
  EXPECT_TRUE(brep.isEmptyHandle());

  KvStaticRxObject<KvDummyModelerGeometry> kept;
  kept.read(boxSat().data(), boxSat().size());
  EXPECT_TRUE(other.implementation() != nullptr);
  EXPECT_FALSE(kept.attachBrep(other));
  EXPECT_FALSE(other.isEmptyHandle()) << "the placeholder leaves the handle as it was";
}

// Through the on-demand modeller, a handle or a primitive reaches the real modeller its slot
// keeps; without a slot to keep it nothing changes. Once the slot holds the real modeller, the
// on-demand object goes on reaching that one, not copies that nothing would keep.
TEST_F(WithModeller, OnDemandHandsHandlesAndPrimitivesToTheModellerItsSlotKeeps) {
  struct Case {
    const char* name;
    std::function<bool(KvModelerGeometry&)> use;  // true when it reached a modeller
    size_t faces;                                 // of the slot's modeller afterwards
  } cases[] = {
      {"handle",
       [](KvModelerGeometry& m) {
         KvBrBrep brep;
         const bool attached = m.attachBrep(brep);
         EXPECT_EQ(brep.isEmptyHandle(), !attached);
         return attached;
       },
       6},
      {"sphere",
       [](KvModelerGeometry& m) {
         m.makeSphere(3);
         return true;
       },
       1},
      {"pyramid", [](KvModelerGeometry& m) { return m.makePyramid(1, 5, 1, 0) == eOk; }, 6},
  };
  for (const Case& c : cases) {
    for (const bool withSlot : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << " " << withSlot);
      CountingCreator creator;
      KvModelerGeometryPtr slot;
      kvdbKeepModelerData(slot, boxSat().data(), boxSat().size());
      const KvModelerGeometryPtr held = slot;
      auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(held.get());
      onDemand->creator = &creator;
      if (!withSlot) onDemand->ownerSlot = nullptr;
      const bool reached = c.use(*held);
      EXPECT_EQ(creator.calls, 1);
      if (!withSlot) {
        EXPECT_FALSE(c.name == std::string("handle") && reached);
        EXPECT_EQ(slot, held);
        EXPECT_EQ(onDemand->bytes(), boxSat()) << "the bytes stay";
        continue;
      }
      EXPECT_TRUE(reached);
      ASSERT_NE(slot, held);
      const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(slot.get());
      ASSERT_NE(acis, nullptr);
      EXPECT_EQ(acis->document()->faceIds().size(), c.faces);
      // The on-demand object no longer stands in the slot.
      held->makeWedge(1, 2, 3);
      EXPECT_EQ(acis->document()->faceIds().size(), 5u) << "a wedge";
      EXPECT_EQ(held->makePyramid(1, 3, 1, 0), eOk);
      EXPECT_EQ(acis->document()->faceIds().size(), 4u) << "a pyramid of three sides";
      EXPECT_EQ(slot.get(), acis);
      EXPECT_EQ(creator.calls, 1);
    }
  }
}

// A drawing modeller takes over the document of another drawing modeller, which is left without
// one; anything else it refuses, and the modeller without drawing takes nothing.
TEST_F(WithModeller, ADrawingModellerAdoptsTheDocumentOfAnotherOne) {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  auto boxed = [&] {
    KvModelerGeometryPtr m = creator->createGeometry();
    m->makeBox(1, 2, 3);
    return m;
  };
  const KvModelerGeometryPtr placeholder =
      KvModelerGeometry::cast(KvDummyModelerGeometry::staticClass()->newInstance().get());
  ASSERT_FALSE(placeholder.isNull());
  struct Case {
    const char* name;
    KvModelerGeometryPtr built;
    KvResult result;
  } cases[] = {{"drawing modeller", boxed(), eOk},
               {"drawing modeller without document", creator->createGeometry(), eInvalidInput},
               {"placeholder", placeholder, eBadObjType},
               {"nothing", nullptr, eBadObjType}};
  const KvModelerGeometryPtr expected = boxed();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr target = creator->createGeometry();
    ASSERT_EQ(target->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
    auto* acis = static_cast<KvModelerGeometryNRImpl*>(target.get());
    const KvModelerGeometryPtr source = c.built;
    EXPECT_EQ(acis->adoptBuiltBody(c.built), c.result);
    if (c.result != eOk) {
      EXPECT_EQ(target->heldBytes(), boxSat()) << "kept its own";
      continue;
    }
    EXPECT_TRUE(target->isEqualTo(expected.get()));
    EXPECT_EQ(source->firstBody(), nullptr);
    EXPECT_EQ(source->heldWord(), -1);
  }
  KvStaticRxObject<ModelerWithoutDrawing> withoutDrawing;
  EXPECT_EQ(withoutDrawing.adoptBuiltBody(boxed()), eNotImplementedYet);
  EXPECT_EQ(withoutDrawing.document(), nullptr);
}

// On-demand modellers are made through their registered class, with the settings they hand to
// the creator; loading at once hands the owner slot the real modeller.
TEST(KvModelerGeometry, OnDemandModellersNeedTheirRegisteredClass) {
  KvModelerGeometryPtr slot;
  EXPECT_EQ(errorRaisedBy([&] { kvdbCreateOnDemandModeler(&slot, nullptr, true, true); }),
            eNotInitializedYet);
}

TEST_F(WithModeller, OnDemandModellersAreMadeThroughTheirClassAndLoadAtOnceWhenAsked) {
  KvAuditInfo audit;
  KvModelerGeometryPtr slot;
  const KvSmartPtr<KvModelerGeometryOnDemand> made =
      kvdbCreateOnDemandModeler(&slot, &audit, false, false);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->dynamicClass(), KvModelerGeometryOnDemand::staticClass());
  EXPECT_EQ(made->ownerSlot, &slot);
  EXPECT_EQ(made->auditInfo, &audit);
  EXPECT_FALSE(made->readOption);
  EXPECT_FALSE(made->auditSetting);
  EXPECT_EQ(made->word(), -1) << "nothing kept yet";

  CountingCreator creator;
  made->creator = &creator;
  // As the entities read: the reader option the database side uses.
  ASSERT_EQ(made->readAcis(boxSat().data(), boxSat().size(), nullptr, 1), eOk);
  EXPECT_TRUE(made->readOption);
  slot = made;
  made->loadNow();
  EXPECT_EQ(creator.calls, 1);
  ASSERT_NE(dynamic_cast<KvModelerGeometryImpl*>(slot.get()), nullptr);
  EXPECT_EQ(slot->getBodyKind(), 2);
  EXPECT_EQ(made->referenceCount(), 1) << "the slot let the on-demand modeller go";
}

// With workers running, the module is loaded on the main thread through its executor; without
// one the load fails rather than run where it may not. Once loaded, nothing is loaded again.
class CountingExecutor : public KvMainThreadExecutor {
 public:
  void execute(KvMainThreadFunction function, void* argument) override {
    ++calls;
    function(argument);
  }
  int calls = 0;
};

class MainThreadLoad : public WithModeller {
 protected:
  MainThreadLoad() { loadModeller_ = false; }
  void TearDown() override {
    kvrxActiveThreads().activeCount.store(1);
    kvrxActiveThreads().mainThreadExecutor.store(nullptr);
    WithModeller::TearDown();
  }
};

TEST_F(MainThreadLoad, WithWorkersTheModuleLoadsOnTheMainThreadOrNotAtAll) {
  EXPECT_EQ(kvdbLookupModelerGeometryCreator(), nullptr);
  EXPECT_EQ(kvdbLookupModelerTools(), nullptr);
  kvrxActiveThreads().activeCount.store(2);
  EXPECT_EQ(errorRaisedBy([] { kvdbGetModelerGeometryCreatorClass(); }), eLoadFailed);
  EXPECT_EQ(kvdbLookupModelerGeometryCreator(), nullptr);
  CountingExecutor executor;
  kvrxActiveThreads().mainThreadExecutor.store(&executor);
  KvRxClass* creatorClass = kvdbGetModelerGeometryCreatorClass();
  ASSERT_NE(creatorClass, nullptr);
  EXPECT_EQ(executor.calls, 1);
  EXPECT_EQ(creatorClass->className(), KvString(u"KvModelerGeometryCreatorABImpl"));
  EXPECT_EQ(kvdbLookupModelerGeometryCreator(), creatorClass);
  ASSERT_NE(kvdbLookupModelerTools(), nullptr);
  EXPECT_EQ(kvdbLookupModelerTools()->className(), KvString(u"KvDummyModelerTools"));
  EXPECT_EQ(kvdbGetModelerGeometryCreatorClass(), creatorClass);
  EXPECT_FALSE(kvdbGetModelerGeometryCreator().isNull());
  EXPECT_EQ(executor.calls, 1) << "loaded once";
}

// Loading registers the modeller's, the creator's and the tools' classes under their parents and
// publishes the creator and the tools; the creator builds the modeller through its class.
// Unloading takes all of it away, and a creator left over raises rather than build. Twice either
// way raises.
class ModuleOnly : public WithModeller {
 protected:
  ModuleOnly() { loadModeller_ = false; }
};

TEST_F(ModuleOnly, LoadRegistersTheClassesAndServicesAndUnloadTakesThemAway) {
  struct Row {
    const char16_t* className;
    const char16_t* parent;
    const KvChar* service;  // published under, or null
  } rows[] = {
      {u"KvModelerGeometryImpl", u"KvModelerGeometry", nullptr},
      {u"KvModelerGeometryCreatorABImpl", u"KvModelerGeometryCreator",
       kvModelerGeometryCreatorService},
      {u"KvDummyModelerTools", u"KvModelerTools", kvModelerToolsService},
  };
  auto classNamed = [](const char16_t* name) {
    return dynamic_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
  };
  for (const Row& r : rows) {
    EXPECT_EQ(classNamed(r.className), nullptr);
    if (r.service) EXPECT_TRUE(kvrxServiceDictionary()->lookup(KvString(r.service)).isNull());
  }
  // The modeller module below it comes and goes with it, with the attribute classes it registers.
  const char16_t* const attributeClasses[] = {u"KvMdAttrib",
                                              u"KvMdUnknownAttrib",
                                              u"KvMdBxAttrib",
                                              u"KvMdBxAttribBodyBoolean",
                                              u"KvMdAcisColorAttrib",
                                              u"KvMdAcisMaterialAttrib",
                                              u"KvMdAuxillarySeamEdgeAttrib"};
  auto modelerLoaded = [] {
    return !kvrxDynamicLinker()->findModule(KvString(kvmdBrepModelerModuleName)).isNull();
  };
  EXPECT_FALSE(modelerLoaded());
  for (const char16_t* name : attributeClasses)
    EXPECT_EQ(classNamed(name), nullptr);
  KvRxStaticModule<KvModelerGeometryModule> module{KvString(kvModelerGeometryModuleName)};
  module.onLoad();
  EXPECT_TRUE(modelerLoaded());
  // A refused second load gives back the reference it took on the modeller.
  EXPECT_EQ(errorRaisedBy([&] { module.onLoad(); }), eExtendedError);
  EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(kvmdBrepModelerModuleName))->referenceCount(),
            2);
  for (const char16_t* name : attributeClasses) {
    ASSERT_NE(classNamed(name), nullptr) << KvString(name).toAnsi();
    EXPECT_EQ(classNamed(name)->owningModule()->loadName(), KvString(kvmdBrepModelerModuleName));
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(KvString(r.className).toAnsi());
    KvRxClass* c = classNamed(r.className);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->parentClass(), nullptr);
    EXPECT_EQ(c->parentClass()->className(), KvString(r.parent));
    if (r.service) EXPECT_EQ(kvrxServiceDictionary()->lookup(KvString(r.service)).get(), c);
    // Each class makes objects of its own class.
    const KvRxObjectPtr made = c->newInstance();
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->dynamicClass(), c);
  }
  const KvSmartPtr<KvModelerTools> tools =
      KvModelerTools::cast(classNamed(u"KvDummyModelerTools")->newInstance().get());
  EXPECT_FALSE(tools->isInitializedForThread());
  EXPECT_FALSE(tools->initializeForThread());

  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull());
  const KvModelerGeometryPtr empty = creator->createGeometry();
  ASSERT_FALSE(empty.isNull());
  EXPECT_EQ(empty->dynamicClass()->className(), KvString(u"KvModelerGeometryImpl"));
  EXPECT_NE(dynamic_cast<KvModelerGeometryNRImpl*>(empty.get()), nullptr);
  EXPECT_FALSE(KvModelerGeometry::query(empty.get()).isNull());
  EXPECT_EQ(empty->referenceCount(), 1);
  std::vector<KvModelerGeometryPtr> built;
  EXPECT_EQ(
      creator->createFromStream(built, boxSat().data(), boxSat().size(), nullptr, true, true, 0),
      1);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built.front()->dynamicClass()->className(), KvString(u"KvModelerGeometryImpl"));
  EXPECT_EQ(built.front()->getBodyKind(), 2);
  // Damaged data build nothing.
  const std::string damaged = "700 0 1 0 and then nothing that reads";
  EXPECT_EQ(creator->createFromStream(built, reinterpret_cast<const uint8_t*>(damaged.data()),
                                      damaged.size(), nullptr, true, true, 0),
            0);
  EXPECT_EQ(built.size(), 1u);
  // Data that read but hold no body build one modeller all the same: only it converts them.
  const std::string bodiless =
      "700 0 1 0 \n@4 Test @8 ACIS 7.0 @24 Wed May 05 14:46:44 2004 \n"
      "1 9.9999999999999995e-007 1e-010 \nEnd-of-ACIS-data \n";
  std::vector<KvModelerGeometryPtr> empties;
  EXPECT_EQ(creator->createFromStream(empties, reinterpret_cast<const uint8_t*>(bodiless.data()),
                                      bodiless.size(), nullptr, true, true, 0),
            1);
  ASSERT_EQ(empties.size(), 1u);
  EXPECT_EQ(empties.front()->getBodyKind(), 0);
  std::vector<uint8_t> sab;
  EXPECT_EQ(empties.front()->writeAcis(sab, KvModelerGeometry::kSabBinary | 700, 1), eOk);
  EXPECT_EQ(std::string(sab.begin(), sab.begin() + std::min<size_t>(sab.size(), 15)),
            "ACIS BinaryFile");

  module.onUnload();
  EXPECT_FALSE(modelerLoaded());
  for (const char16_t* name : attributeClasses)
    EXPECT_EQ(classNamed(name), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { module.onUnload(); }), eNotInitializedYet);
  for (const Row& r : rows) {
    EXPECT_EQ(classNamed(r.className), nullptr);
    if (r.service) EXPECT_TRUE(kvrxServiceDictionary()->lookup(KvString(r.service)).isNull());
  }
  EXPECT_EQ(errorRaisedBy([&] { creator->createGeometry(); }), eNotInitializedYet);
  // Modellers made while it was loaded live on.
  EXPECT_EQ(built.front()->getBodyKind(), 2);
}

// The creator makes its modeller through the registered class and refuses what that class makes
// when it is no drawing modeller, or nothing at all.
TEST_F(ModuleOnly, TheCreatorRefusesAnObjectOfAnotherKindFromTheModellersClass) {
  KvRxStaticModule<KvModelerGeometryModule> module{KvString(kvModelerGeometryModuleName)};
  module.onLoad();
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull());
  KvRxClass* modelerClass = KvModelerGeometryImpl::staticClass();
  ASSERT_NE(modelerClass, nullptr);
  modelerClass->assignConstructor(
      []() -> KvRxObjectPtr { return KvRxObjectImpl<KvDummyModelerGeometry>::createObject(); });
  EXPECT_EQ(errorRaisedBy([&] { creator->createGeometry(); }), eNotThatKindOfClass);
  modelerClass->assignConstructor(nullptr);
  EXPECT_EQ(errorRaisedBy([&] { creator->createGeometry(); }), eNotThatKindOfClass);
  module.onUnload();
}

// The published tools have no function of their own: each of their nineteen operations gives its
// fixed answer, 0, false or eNotImplementedYet, and the three without a result take their call.
TEST_F(ModuleOnly, ThePublishedToolsAnswerEachOperationWithItsFixedValue) {
  KvRxStaticModule<KvModelerGeometryModule> module{KvString(kvModelerGeometryModuleName)};
  module.onLoad();
  const KvSmartPtr<KvModelerTools> tools =
      KvModelerTools::cast(KvDummyModelerTools::staticClass()->newInstance().get());
  ASSERT_FALSE(tools.isNull());
  KvModelerTools& t = *tools;
  // Each answer as an integer: the count or code, false as 0, a call without result as -1.
  const std::pair<int, std::function<int()>> rows[] = {
      {0, [&] { return int(t.unprovidedOperationA()); }},
      {-1,
       [&] {
         t.threadsStarted(0, nullptr);
         return -1;
       }},
      {-1,
       [&] {
         t.threadsStopped(0, nullptr);
         return -1;
       }},
      {0, [&] { return int(t.threadRunBegins()); }},
      {0, [&] { return int(t.threadRunEnds()); }},
      {0, [&] { return int(t.unprovidedOperationB()); }},
      {eNotImplementedYet, [&] { return int(t.runTask(nullptr, nullptr)); }},
      {-1,
       [&] {
         t.unprovidedOperationC();
         return -1;
       }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationD()); }},
      {0, [&] { return int(t.isInitializedForThread()); }},
      {0, [&] { return int(t.initializeForThread()); }},
      {0, [&] { return int(t.unprovidedOperationE()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationF()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationG()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationH()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationI()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationJ()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationK()); }},
      {eNotImplementedYet, [&] { return int(t.unprovidedOperationL()); }},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(rows[i].second(), rows[i].first) << "operation " << i + 1;
  module.onUnload();
}

// A class object of the module outlives the objects made of it: the modeller, the creator and
// the tools still name their class after the module has gone.
TEST_F(ModuleOnly, ObjectsOfTheModuleKeepTheirClassAliveAfterUnload) {
  KvRxStaticModule<KvModelerGeometryModule> module{KvString(kvModelerGeometryModuleName)};
  module.onLoad();
  const char16_t* const names[] = {u"KvModelerGeometryImpl", u"KvModelerGeometryCreatorABImpl",
                                   u"KvDummyModelerTools"};
  std::vector<KvRxObjectPtr> made;
  std::vector<KvRxClass*> classes;
  for (const char16_t* name : names) {
    KvRxClass* c = dynamic_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
    ASSERT_NE(c, nullptr);
    classes.push_back(c);
    made.push_back(c->newInstance());
    ASSERT_FALSE(made.back().isNull());
  }
  module.onUnload();
  for (size_t i = 0; i < classes.size(); ++i)
    EXPECT_EQ(classes[i]->className(), KvString(names[i]));
  made.clear();
}

// Without the module the interface classes stay, and a creator is found by loading the module
// by name from the program's table.
TEST_F(ModuleOnly, TheCreatorIsFoundByLoadingTheModuleByName) {
  for (const char16_t* name :
       {u"KvModelerGeometry", u"KvModelerGeometryCreator", u"KvModelerTools",
        u"KvDummyModelerGeometry", u"KvModelerGeometryOnDemand", u"KvDbShModelerHistory"})
    EXPECT_FALSE(kvrxClassDictionary()->lookup(KvString(name)).isNull()) << KvString(name).toAnsi();
  EXPECT_TRUE(kvrxServiceDictionary()->lookup(KvString(kvModelerGeometryCreatorService)).isNull());
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull());
  EXPECT_FALSE(kvrxServiceDictionary()->lookup(KvString(kvModelerToolsService)).isNull());
  EXPECT_FALSE(creator->createGeometry().isNull());
}

}  // namespace kvmodelergeometrytest

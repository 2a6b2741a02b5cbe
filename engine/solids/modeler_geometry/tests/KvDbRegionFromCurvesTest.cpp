#include "KvDbRegion.h"

#include <gtest/gtest.h>

#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDummyModelerGeometry.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbregionfromcurvestest {

// What the creator was asked and what it gives.
struct CreatorScript {
  int32_t curvesSeen = -1;
  KvResult result = eOk;
  int built = 0;
  std::vector<KvModelerGeometry*> made;
};
CreatorScript gScript;

// A creator that builds placeholder modellers for regions, as many as the script says.
class ScriptedRegionCreator : public KvModelerGeometryCreatorImpl {
  KV_RX_DECLARE_MEMBERS(ScriptedRegionCreator)
 public:
  KvResult createRegionsFromCurves(const KvArray<KvDbEntity*>& curves,
                                   std::vector<KvModelerGeometryPtr>& out) override {
    gScript.curvesSeen = curves.length();
    for (int i = 0; i < gScript.built; ++i) {
      const KvSmartPtr<KvDummyModelerGeometry> modeler =
          KvRxObjectImpl<KvDummyModelerGeometry>::createObject();
      gScript.made.push_back(modeler.get());
      out.push_back(KvModelerGeometryPtr(modeler.get()));
    }
    return gScript.result;
  }
};
KV_RX_DEFINE_MEMBERS(ScriptedRegionCreator, KvModelerGeometryCreatorImpl,
                     kvrxConstructPlain<ScriptedRegionCreator>)

const KvRxStaticModuleRecord kWithoutModeller[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

const KvRxStaticModuleRecord kWithModeller[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class RegionsFromCurves : public testing::Test {
 protected:
  void start(const KvRxStaticModuleRecord* modules) {
    gScript = CreatorScript();
    kvrxSetStaticModuleTable(modules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    for (int i = 0; i < 3; ++i)
      lines_.push_back(KvDbLine::createInstance());
    for (const auto& line : lines_)
      curves_.pushBack(line.get());
  }
  void TearDown() override {
    lines_.clear();
    if (kvrxServiceDictionary() && ScriptedRegionCreator::staticClass()) {
      kvrxServiceDictionary()->removeByKey(KvString(kvModelerGeometryCreatorService));
      ScriptedRegionCreator::unregisterClass();
    }
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  void publishScriptedCreator() {
    ScriptedRegionCreator::registerClass();
    kvrxServiceDictionary()->store(KvString(kvModelerGeometryCreatorService),
                                   ScriptedRegionCreator::staticClass());
  }

  std::vector<KvSmartPtr<KvDbLine>> lines_;
  KvArray<KvDbEntity*> curves_;

 private:
  KvFakeSystemServices services_;
};

// Each modeller the creator builds becomes a region holding it, in order; a creator's failure
// comes back as it is with nothing appended; without a creator there is no interface.
TEST_F(RegionsFromCurves, EachBodyTheCreatorBuildsBecomesARegion) {
  start(kWithoutModeller);
  KvArray<KvDbObjectPtr> regions;
  EXPECT_EQ(KvDbRegion::createFromCurves(curves_, regions), eNoInterface);
  EXPECT_TRUE(regions.isEmpty());

  publishScriptedCreator();
  struct Case {
    const char* what;
    KvResult result;
    int built;
    KvResult answer;
    int regions;
  } cases[] = {{"two regions", eOk, 2, eOk, 2},
               {"none", eOk, 0, eOk, 0},
               {"a failure", eGeneralModelingFailure, 1, eGeneralModelingFailure, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gScript = CreatorScript();
    gScript.result = c.result;
    gScript.built = c.built;
    KvArray<KvDbObjectPtr> made;
    EXPECT_EQ(KvDbRegion::createFromCurves(curves_, made), c.answer);
    EXPECT_EQ(gScript.curvesSeen, 3);
    ASSERT_EQ(made.length(), c.regions);
    for (int32_t i = 0; i < made.length(); ++i) {
      auto* region = dynamic_cast<KvDbRegion*>(made[i].get());
      ASSERT_NE(region, nullptr);
      EXPECT_EQ(KvDbModelerGeometryImpl::of(region)->modeler().get(), gScript.made[size_t(i)]);
    }
  }

  // Nothing to build from: the creator is not asked.
  gScript = CreatorScript();
  KvArray<KvDbObjectPtr> made;
  EXPECT_EQ(KvDbRegion::createFromCurves({}, made), eInvalidInput);
  KvArray<KvDbEntity*> withNull = curves_;
  withNull.pushBack(nullptr);
  EXPECT_EQ(KvDbRegion::createFromCurves(withNull, made), eInvalidInput);
  EXPECT_EQ(gScript.curvesSeen, -1);
  EXPECT_TRUE(made.isEmpty());
}

}  // namespace kvdbregionfromcurvestest

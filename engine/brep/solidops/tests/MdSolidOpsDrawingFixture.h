// The runtime, the database and modeller-geometry modules and a drawing, as the tests of the
// solid operations that touch drawing objects (materials, curve and point entities) need them.
#ifndef MD_SOLID_OPS_DRAWING_FIXTURE_H
#define MD_SOLID_OPS_DRAWING_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KvBrBrep.h"

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMdBodyProcessor.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "MdSolidOps.h"

namespace mdsolidopsdrawingfixture {

// The modules every test of the solid operations that starts the runtime loads.
inline constexpr KvRxStaticModuleRecord kDrawingModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class DrawingTest : public testing::Test {
 protected:
  // Materials are opened as drawables, which needs the graphics classes.
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kDrawingModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName,
                               kvModelerGeometryModuleName}) {
      kept_.push_back(kvrxLoadModuleByName(KvString(name)));
      ASSERT_NE(kept_.back().get(), nullptr);
    }
  }
  void TearDown() override {
    releaseHeldObjects();
    drawing_ = nullptr;
    kept_.clear();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // What a derived fixture holds of the modules goes before they are unloaded.
  virtual void releaseHeldObjects() {}

  KvDbDatabase* drawing() {
    if (!drawing_) {
      drawing_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
      drawing_->databaseImpl()->hostServices_ = &host_;
      drawing_->createDefaultObjects(0);
    }
    return drawing_.get();
  }
  // The geometry's solid-model data read back as a modeller body with its missing parameter
  // curves restored, as the operations' results are checked; null when the data do not convert.
  static std::unique_ptr<KvMdBody> bodyOf(const KvModelerGeometry& geometry) {
    KvBrBrep brep;
    geometry.attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    KvMdBody* made = nullptr;
    EXPECT_EQ(MdSolidOps::convertAcisToMdBody(params, made), eOk);
    std::unique_ptr<KvMdBody> body(made);
    if (!body) return body;
    KvMdBodyProcessorSettings repair;
    repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
    EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
    return body;
  }
  // A new material of the drawing.
  KvDbObjectId addMaterial(const KvString& name) {
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
        drawing()->materialDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    return dictionary->store(name, material.get());
  }

 private:
  std::vector<KvSmartPtr<KvRxModule>> kept_;
  KvSmartPtr<KvDbDatabase> drawing_;
  KvTestHostAppServices host_;
  KvFakeSystemServices services_;
};

}  // namespace mdsolidopsdrawingfixture

#endif  // MD_SOLID_OPS_DRAWING_FIXTURE_H

// The two sweep slots of the drawing modeller: what each refuses before it sweeps, and the solid
// it takes in place of its data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRegion.h"
#include "KvDbSweepOptions.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "MdSolidOps.h"

namespace kvmodelergeometrysweepstest {
namespace {

const KvRxStaticModuleRecord kSweepModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class ModelerSweeps : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kSweepModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void TearDown() override {
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbCircle> circle(double radius) {
    KvSmartPtr<KvDbCircle> made = KvDbCircle::createInstance();
    made->putRadius(radius);
    return made;
  }
  KvSmartPtr<KvDbLine> line(const KvGePoint3d& from, const KvGePoint3d& to) {
    KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
    made->putStartPoint(from);
    made->putEndPoint(to);
    return made;
  }
  KvSmartPtr<KvDbRegion> region(const KvDbEntity* curve) {
    const KvModelerGeometryPtr geometry = creator_->createGeometry();
    EXPECT_EQ(geometry->createFromEntity(curve), eOk);
    KvSmartPtr<KvDbRegion> made = KvDbRegion::createInstance();
    EXPECT_EQ(kvdbModelerSetGeometry(*made, geometry), eOk);
    return made;
  }
  static double volumeOf(const KvModelerGeometry& geometry) {
    KvBrBrep brep;
    geometry.attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    KvMdBody* made = nullptr;
    EXPECT_EQ(MdSolidOps::convertAcisToMdBody(params, made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    if (!body) return -1;
    KvMdBodyProcessorSettings repair;
    repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
    EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
    return kvmdtest::bodyVolume(*body);
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

 private:
  KvFakeSystemServices services_;
};

}  // namespace

TEST_F(ModelerSweeps, PlainSweepTakesTheCylinderInPlaceOfItsData) {
  const KvSmartPtr<KvDbRegion> disc = region(circle(0.5).get());
  const KvSmartPtr<KvDbLine> path = line({0, 0, 2}, {0, 0, 0});
  const KvModelerGeometryPtr geometry = creator_->createGeometry();
  ASSERT_EQ(geometry->sweepAlongPath(disc.get(), path.get(), 0, true), eOk);
  EXPECT_EQ(geometry->getBodyKind(), 2);
  EXPECT_NEAR(volumeOf(*geometry), M_PI * 0.25 * 2, 1e-9 * M_PI * 0.5);
}

TEST_F(ModelerSweeps, SlotsRefuseMissingInput) {
  const KvSmartPtr<KvDbRegion> disc = region(circle(0.5).get());
  const KvSmartPtr<KvDbRegion> empty = KvDbRegion::createInstance();
  const KvSmartPtr<KvDbCircle> round = circle(0.5);
  const KvSmartPtr<KvDbLine> path = line({0, 0, 0}, {0, 0, 2});
  KvDbSweepOptions options;
  options.setAlign(KvDbSweepOptions::kAlignSweepEntityToPath);
  const KvModelerGeometryPtr geometry = creator_->createGeometry();
  const struct {
    const char* what;
    KvResult got, expected;
  } cases[] = {
      {"plain, no path", geometry->sweepAlongPath(disc.get(), nullptr, 0, true), eInvalidInput},
      {"plain, no profile", geometry->sweepAlongPath(nullptr, path.get(), 0, true), eInvalidInput},
      {"plain, region without data", geometry->sweepAlongPath(empty.get(), path.get(), 0, true),
       eInvalidInput},
      {"plain, a curve", geometry->sweepAlongPath(round.get(), path.get(), 0, true), eInvalidInput},
      {"options, reserved set",
       geometry->sweepWithOptions(round.get(), path.get(), options, true, true),
       eNotImplementedYet},
      {"options, no path", geometry->sweepWithOptions(round.get(), nullptr, options, true, false),
       eInvalidInput},
      {"options, no profile", geometry->sweepWithOptions(nullptr, path.get(), options, true, false),
       eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
  EXPECT_EQ(geometry->getBodyKind(), 0);
}

// The options sweep works on copies: the drawing's circle stays where it was.
TEST_F(ModelerSweeps, OptionsSweepLeavesTheEntitiesAsTheyWere) {
  const KvSmartPtr<KvDbCircle> round = circle(0.5);
  const KvSmartPtr<KvDbLine> path = line({3, 0, 0}, {3, 4, 0});
  KvDbSweepOptions options;
  options.setAlign(KvDbSweepOptions::kAlignSweepEntityToPath);
  const KvModelerGeometryPtr geometry = creator_->createGeometry();
  ASSERT_EQ(geometry->sweepWithOptions(round.get(), path.get(), options, true, false), eOk);
  EXPECT_EQ(geometry->getBodyKind(), 2);
  EXPECT_NEAR(volumeOf(*geometry), M_PI * 0.25 * 4, 1e-9 * M_PI);
  EXPECT_TRUE(round->fetchCenter().isEqualTo({0, 0, 0}));
  EXPECT_TRUE(round->fetchNormal().equalsComponentwise({0, 0, 1}, 1e-12));
}

}  // namespace kvmodelergeometrysweepstest

// The mesh converter's own build: through the ACIS builder the rest of the system creates, into
// a new modeller geometry made by the creator service, walked through the access handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZReplay.h"
#include "KvBrBrep.h"
#include "KvBrepAccessWalk.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvJsonData.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvReplayManager.h"
#include "KvRxDynamicLinker.h"
#include "KvRxClass.h"
#include "KvRxRuntime.h"
#include "KvRxServices.h"
#include "MdSolidOpsDrawingFixture.h"
#include "MeshBrepConverter.h"

namespace {

class MeshIntoModeller : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(mdsolidopsdrawingfixture::kDrawingModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

 private:
  KvFakeSystemServices services_;
};

// A square pyramid: four triangles and the base, all counter-clockwise from outside.
void meshModellerPyramid(KvArray<KvGePoint3d>& vertices, KvArray<int32_t>& faces) {
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                               KvGePoint3d(0, 2, 0), KvGePoint3d(1, 1, 3)})
    vertices.pushBack(p);
  for (int32_t v : {4, 0, 3, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3, 0, 4})
    faces.pushBack(v);
}

}  // namespace

TEST_F(MeshIntoModeller, ClosedMeshBecomesASolidGeometryAndOpenMeshASheet) {
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  meshModellerPyramid(vertices, faces);
  MeshBrepConverter converter(vertices, {}, faces, nullptr, {}, {});
  KvRxObjectPtr made;
  ASSERT_EQ(converter.convert(made, true), eOk);
  auto* geometry = dynamic_cast<KvModelerGeometry*>(made.get());
  ASSERT_NE(geometry, nullptr);
  KvBrBrep brep;
  ASSERT_TRUE(geometry->attachBrep(brep));
  const kvbrepwalk::Counts solid = kvbrepwalk::walkHandles(brep, 1000);
  EXPECT_EQ(solid.complexes, 1) << kvbrepwalk::describe(solid);
  EXPECT_EQ(solid.shells, 1);
  EXPECT_EQ(solid.faces, 5);
  EXPECT_EQ(solid.loops, 5);
  EXPECT_EQ(solid.coedges, 16);
  EXPECT_EQ(solid.edges, 8);
  EXPECT_EQ(solid.vertices, 5);
  EXPECT_EQ(solid.edgeCoedges, 16) << "two coedges on every edge";

  // Without its base the pyramid is open: no solid, but a sheet of four faces.
  KvArray<int32_t> sides;
  for (int32_t i = 5; i < faces.length(); ++i)
    sides.pushBack(faces[i]);
  MeshBrepConverter notSolid(vertices, {}, sides, nullptr, {}, {});
  KvRxObjectPtr none;
  EXPECT_EQ(notSolid.convert(none, true), eInvalidContext);
  EXPECT_TRUE(none.isNull());
  MeshBrepConverter sheet(vertices, {}, sides, nullptr, {}, {});
  KvRxObjectPtr open;
  ASSERT_EQ(sheet.convert(open, false), eOk);
  auto* sheetGeometry = dynamic_cast<KvModelerGeometry*>(open.get());
  ASSERT_NE(sheetGeometry, nullptr);
  KvBrBrep sheetBrep;
  ASSERT_TRUE(sheetGeometry->attachBrep(sheetBrep));
  const kvbrepwalk::Counts surface = kvbrepwalk::walkHandles(sheetBrep, 1000);
  EXPECT_EQ(surface.faces, 4) << kvbrepwalk::describe(surface);
  EXPECT_EQ(surface.edges, 8);
  EXPECT_EQ(surface.edgeCoedges, 12) << "the four base edges have one coedge each";
}

namespace {

// Keeps the sections of the builds' replay records in one document (only the builder's
// operator is on the white list).
class MeshReplayListener : public ReplayManager::Listener {
 public:
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (withOutput)
      outputs.push_back(op.writeOutput(file, false));
    else
      inputs.push_back(op.writeInput(file));
  }
  KvJsonData::JFile file;
  std::vector<KvJsonData::JNode*> inputs, outputs;
};

}  // namespace

TEST_F(MeshIntoModeller, RecordedBuildReadsBackAsTheSameBodyAndRunsAgain) {
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  MeshReplayListener listener;
  ReplayManager::instance().setListener(&listener);
  ReplayManager::Settings on;
  on.enabled = true;
  on.whiteList = {"AcisBrepBuilderVZ"};
  ReplayManager::instance().configure(on);

  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  meshModellerPyramid(vertices, faces);
  MeshBrepConverter converter(vertices, {}, faces, nullptr, {}, {});
  KvRxObjectPtr made;
  const KvResult code = converter.convert(made, true);
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  ASSERT_EQ(code, eOk);
  ASSERT_EQ(listener.inputs.size(), 1u) << "one operator for the one build";
  ASSERT_EQ(listener.outputs.size(), 1u);

  AcisBrepBuilderVZReplay replay(nullptr, KvString());
  KvJsonData::JFile copy(false);
  replay.readInput(copy.duplicate(listener.inputs[0], true));
  // The modeller recorded is the name of the creator service's class.
  const KvSmartPtr<KvRxClass> creatorClass =
      kvrxFindService<KvRxClass>(kvModelerGeometryCreatorService);
  ASSERT_FALSE(creatorClass.isNull());
  EXPECT_FALSE(replay.modeler().isEmpty());
  EXPECT_EQ(replay.modeler(), creatorClass->className());
  replay.readOutput(copy.duplicate(listener.outputs[0], true));
  EXPECT_TRUE(replay.errors().isEmpty());
  // The recorded body, read from the start of its stream, is the built one.
  auto* recorded = dynamic_cast<KvModelerGeometry*>(replay.result().get());
  ASSERT_NE(recorded, nullptr);
  KvBrBrep recordedBrep, builtBrep;
  ASSERT_TRUE(recorded->attachBrep(recordedBrep));
  ASSERT_TRUE(dynamic_cast<KvModelerGeometry*>(made.get())->attachBrep(builtBrep));
  const kvbrepwalk::Counts built = kvbrepwalk::walkHandles(builtBrep, 1000);
  EXPECT_EQ(kvbrepwalk::walkHandles(recordedBrep, 1000), built);

  // Run again from the file: a new build of the same body.
  ASSERT_TRUE(replay.runRecorded());
  auto* rerun = dynamic_cast<KvModelerGeometry*>(replay.result().get());
  ASSERT_NE(rerun, nullptr);
  KvBrBrep rerunBrep;
  ASSERT_TRUE(rerun->attachBrep(rerunBrep));
  EXPECT_EQ(kvbrepwalk::walkHandles(rerunBrep, 1000), built);
}

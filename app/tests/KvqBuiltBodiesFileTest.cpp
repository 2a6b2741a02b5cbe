// Bodies built through the neutral builder by the creator's ACIS builder, kept as 3D solids and
// a region of a drawing, saved as DWG and DXF of every format from 2000 to 2018 and read back:
// each walks through the B-rep handles as it did before the save, and the independent reader
// audits the DXF files clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvAppTestSupport.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepAccessWalk.h"
#include "KvBrepBuilderShapes.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvGeEntityKind.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvSolidModelSnapshot.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqbuiltbodiesfiletest {

namespace {

using kvbrepshapes::AcisBuilderBox;
using kvbrepshapes::AcisBuilderShapes;

// Counts, surface kinds in face order and vertex positions in vertex order, through the handles.
struct BuiltBodyWalk {
  kvbrepwalk::Counts counts;
  std::vector<KvGeEntityKind> surfaces;
  std::vector<KvGePoint3d> points;
};

BuiltBodyWalk builtBodyWalk(const KvModelerGeometry& geometry) {
  BuiltBodyWalk walk;
  KvBrBrep brep;
  EXPECT_TRUE(geometry.attachBrep(brep));
  walk.counts = kvbrepwalk::walkHandles(brep, 100000);
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) == kBrOk)
    for (int n = 0; !faces.isDone() && n < 100000; faces.advance(), ++n) {
      KvGeEntityKind kind = KvGeEntityKind(0);
      EXPECT_EQ(faces.currentFace().surfaceKind(kind), kBrOk);
      walk.surfaces.push_back(kind);
    }
  KvBrBrepVertexTraverser vertices;
  if (vertices.startOnBrep(brep) == kBrOk)
    for (int n = 0; !vertices.isDone() && n < 100000; vertices.advance(), ++n)
      walk.points.push_back(vertices.currentVertex().position());
  return walk;
}

void expectSameWalk(const BuiltBodyWalk& back, const BuiltBodyWalk& original) {
  EXPECT_EQ(back.counts, original.counts)
      << kvbrepwalk::describe(back.counts) << " / " << kvbrepwalk::describe(original.counts);
  EXPECT_EQ(back.surfaces, original.surfaces);
  ASSERT_EQ(back.points.size(), original.points.size());
  for (size_t i = 0; i < back.points.size(); ++i)
    EXPECT_LE(back.points[i].distanceTo(original.points[i]), 1e-9) << i;
}

// The audit's findings, then the number of 3D solids and of regions in model space.
const char* const kCountBodies = R"PY(
import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for e in auditor.errors:
    print("problem: audit error %s" % e.message)
msp = doc.modelspace()
print("3DSOLID %d" % len(msp.query("3DSOLID")))
print("REGION %d" % len(msp.query("REGION")))
)PY";

}  // namespace

TEST(KvqBuiltBodiesFile, BuiltSolidsAndRegionsComeBackFromEveryFormat) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  ASSERT_FALSE(creator.isNull()) << "the program lists the modeller module";

  AcisBuilderShapes shapes;
  AcisBuilderBox box(2, 3, 4);
  const struct {
    const char* name;
    int32_t flag;
    std::function<void(KvIBrepBuilder&)> describe;
  } bodies[] = {
      {"box", 1, [&](KvIBrepBuilder& b) { box.describe(b); }},
      {"capped cylinder", 1, [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }},
      {"cone with apex", 1, [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); }},
      {"sphere", 1, [&](KvIBrepBuilder& b) { shapes.sphere(b); }},
      {"torus", 1, [&](KvIBrepBuilder& b) { shapes.torus(b); }},
      {"region with hole", 0, [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); }},
  };
  const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
  std::map<uint64_t, BuiltBodyWalk> originals;
  std::map<uint64_t, std::string> classes;
  {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (const auto& body : bodies) {
      SCOPED_TRACE(body.name);
      AcisBrepBuilderVZ* made = nullptr;
      ASSERT_EQ(creator->createBrepBuilder(made, body.flag), eOk);
      std::unique_ptr<AcisBrepBuilderVZ> builder(made);
      body.describe(*builder);
      const KvRxObjectPtr result = builder->build();
      const KvModelerGeometryPtr geometry(dynamic_cast<KvModelerGeometry*>(result.get()));
      ASSERT_FALSE(geometry.isNull());
      KvSmartPtr<KvDbEntity> entity;
      if (body.flag == 1)
        entity = KvDb3dSolid::createInstance();
      else
        entity = KvDbRegion::createInstance();
      KvDbModelerGeometryImpl::of(entity.get())->attachModeler(geometry);
      space->addEntity(entity.get());
      const uint64_t handle = uint64_t(entity->id().handleValue());
      originals[handle] = builtBodyWalk(*geometry);
      classes[handle] = entity->dynamicClass()->className().toAnsi();
    }
  }
  writeText(temp.path("bodies.py"), kCountBodies);
  const struct {
    const char* name;
    KvDb::DwgVersion version;
  } versions[] = {{"2000", KvDb::kDwgAC1015},
                  {"2004", KvDb::kDwgAC1018},
                  {"2010", KvDb::kDwgAC1024},
                  {"2013", KvDb::kDwgAC1027},
                  {"2018", KvDb::kDwgAC1032}};
  for (const auto& v : versions) {
    for (int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
      const std::string path =
          temp.path(std::string("bodies-") + v.name + (fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
      SCOPED_TRACE(path);
      saveDrawingFile(database.get(), path, fileType, v.version);
      const KvSolidModelSnapshot s = kvSolidModelSnapshotOf(engine.readDrawing(path).get());
      ASSERT_EQ(s.solids.size(), originals.size());
      for (const auto& [handle, entry] : s.solids) {
        SCOPED_TRACE(handle);
        ASSERT_EQ(originals.count(handle), 1u);
        EXPECT_EQ(entry.className, classes[handle]);
        const KvModelerGeometryPtr back = creator->createGeometry();
        ASSERT_EQ(back->readAcis(entry.data.data(), entry.data.size(), nullptr, 1), eOk);
        expectSameWalk(builtBodyWalk(*back), originals[handle]);
      }
      if (fileType != kFileTypeAsciiDxf || !kvHaveIndependentReader()) continue;
      const ProgramRun counted = runPythonScript(temp, {temp.path("bodies.py"), path});
      ASSERT_EQ(counted.status, 0) << counted.err;
      EXPECT_EQ(counted.out, "3DSOLID 5\nREGION 1\n");
    }
  }
}

}  // namespace kvqbuiltbodiesfiletest

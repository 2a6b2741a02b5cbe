// The drawings of the development corpus read into databases with the modeller geometry module
// loaded, for the suites that take the drawings' solids to the modeller and back.
#ifndef MD_SOLID_OPS_CORPUS_FIXTURE_H
#define MD_SOLID_OPS_CORPUS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiModule.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"
#include "MdSolidOps.h"

namespace mdsolidopscorpus {

inline const KvRxStaticModuleRecord kCorpusModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

// Beside the project, found from the probe script CTest names; a missing folder skips the suites.
inline std::filesystem::path corpusRoot() {
  return std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" /
         "corpus-dev";
}

// The drawings of its dwg/ and dxf/ folders up to 20 MB, each folder in name order.
inline std::vector<std::filesystem::path> corpusDrawings(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> drawings;
  for (const char* folder : {"dwg", "dxf"}) {
    if (!std::filesystem::is_directory(root / folder)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder))
      if (entry.file_size() <= 20'000'000) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    drawings.insert(drawings.end(), files.begin(), files.end());
  }
  return drawings;
}

// The entity's solid-model data as a modeller body; null when the entity keeps none, its B-rep
// cannot be attached, the conversion fails or the body has no face: the conversion suites judge
// those, not the suites that take the bodies further.
inline std::unique_ptr<KvMdBody> modellerBodyOf(KvDbEntity* entity, bool solid) {
  const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entity)->modeler();
  if (!kept) return nullptr;
  KvBrBrep brep;
  if (!kept->attachBrep(brep)) return nullptr;
  MdSolidOps::AcisToMdParams toModeller;
  toModeller.brep = &brep;
  toModeller.solid = solid;
  KvMdBody* made = nullptr;
  if (MdSolidOps::convertAcisToMdBody(toModeller, made) != eOk || !made) {
    delete made;
    return nullptr;
  }
  std::unique_ptr<KvMdBody> body(made);
  if (body->collectFaces().isEmpty()) return nullptr;
  return body;
}

// The parameter curves the conversion left out, restored as the modeller's operations expect
// them; false when the repair raises (what it could not restore stays as it was).
inline bool restoreMissingParameterCurves(KvMdBody& body) {
  KvMdBodyProcessorSettings repair;
  repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves)
      .addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurvesByProjection);
  try {
    KvMdBodyProcessor(&body, repair).run();
    return true;
  } catch (const KvError&) {
    return false;
  }
}

// The repair sequence of bodies from solid-model files: missing parameter curves, poles, vertex
// loops, inaccurate vertices and the seamless marks of band faces; false when it answers a
// failure or raises.
inline bool repairImportedBody(KvMdBody& body, const KvGeTolerance& tol) {
  KvMdBodyProcessorSettings repair;
  repair.setTolerance(tol);
  repair.addOption(KvMdBodyProcessorSettings::fixImportedBody);
  try {
    return KvMdBodyProcessor(&body, repair).run() == eOk;
  } catch (const KvError&) {
    return false;
  }
}

// The box from the centre of the body's bounding box to beyond its far corner: it cuts every
// solid through its middle.
inline std::unique_ptr<KvMdBody> boxThroughCentreOf(const KvMdBody& body) {
  const KvGeExtents3d extents = body.getExtents();
  const KvGePoint3d centre = extents.minPoint + (extents.maxPoint - extents.minPoint) * 0.5;
  const KvGeVector3d half = extents.maxPoint - centre;
  const double largest = std::max({half.x, half.y, half.z, 1e-3});
  const auto side = [&](double h) { return 1.5 * std::max(h, 0.5 * largest); };
  auto box = kvmdtest::makeBox(side(half.x), side(half.y), side(half.z));
  box->transformBy(KvGeMatrix3d::translationMatrix(centre - KvGePoint3d(0, 0, 0)));
  return box;
}

class CorpusFixture : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kCorpusModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    // The modeller geometry module loads the modeller module, whose attribute classes the
    // drawing setter makes.
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpaceOf(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  // The drawing and its model space's entities; false when the reader refuses the drawing,
  // which is the reader suites' finding, not these suites'.
  bool readModelSpace(const std::filesystem::path& path, KvSmartPtr<KvDbDatabase>& db,
                      std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    try {
      db = read(path);
      entities = modelSpaceOf(db.get());
      return true;
    } catch (...) {
      return false;
    }
  }

  // Each entity of the model space of every development drawing the reader takes, with the
  // drawing's file name and the entity's place in its model space.
  template <class Visit>
  void forEachModelSpaceEntity(const std::filesystem::path& root, Visit&& visit) {
    for (const std::filesystem::path& path : corpusDrawings(root)) {
      const std::string name = path.filename().string();
      SCOPED_TRACE(name);
      KvSmartPtr<KvDbDatabase> db;
      std::vector<KvSmartPtr<KvDbEntity>> entities;
      if (!readModelSpace(path, db, entities)) continue;
      for (size_t n = 0; n < entities.size(); ++n)
        visit(name, n, entities[n].get());
    }
  }

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// Whether a point inside the solid (inSolid) and the box (inBox) lies inside the result of the
// boolean of the two under operation 0 union, 1 subtraction or 2 intersection.
inline bool expectedInside(int32_t operation, bool inSolid, bool inBox) {
  switch (operation) {
    case 0:
      return inSolid || inBox;
    case 1:
      return inSolid && !inBox;
    default:
      return inSolid && inBox;
  }
}

}  // namespace mdsolidopscorpus

#endif  // MD_SOLID_OPS_CORPUS_FIXTURE_H

// How a 3D solid built through the neutral builder is drawn once it has been through files: the
// wires a 2010 file keeps with it are shown without the modeller drawing anything, and a
// Release 12 file gets the solid's explosion in its place (a mesh of its faces with the host's
// "AcisSaveAsMode" 0, its wires and face outlines with 1) on the solid's layer and in its colour,
// which the independent reader audits clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvAppTestSupport.h"
#include "KvBrepBuilderShapes.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvModelerGeometry.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqsoliddrawingfiletest {

namespace {

using kvbrepshapes::AcisBuilderBox;

// The box spans (0,0,0)-(2,3,4); its stored wire runs well outside it, so that what is drawn
// from the wire is told apart from what the modeller draws of the body.
const KvGePoint3d kWireStart(0, 0, 0);
const KvGePoint3d kWireEnd(10, 20, 30);

// A drawing holding one box solid on layer "SOLIDS" in colour 5, with one cached polyline wire
// recorded at the drawing's isoline count, as a display would have left it.
struct SolidDrawing {
  KvSmartPtr<KvDbDatabase> database;
  uint64_t handle = 0;
};

SolidDrawing makeSolidDrawing(KvqServices& engine) {
  SolidDrawing made;
  made.database = engine.newDatabase(true, 1);
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  EXPECT_FALSE(creator.isNull()) << "the program lists the modeller module";
  if (creator.isNull()) return made;
  AcisBrepBuilderVZ* raw = nullptr;
  EXPECT_EQ(creator->createBrepBuilder(raw, 1), eOk);
  std::unique_ptr<AcisBrepBuilderVZ> builder(raw);
  AcisBuilderBox box(2, 3, 4);
  box.describe(*builder);
  const KvRxObjectPtr result = builder->build();
  const KvModelerGeometryPtr geometry(dynamic_cast<KvModelerGeometry*>(result.get()));
  EXPECT_FALSE(geometry.isNull());

  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"SOLIDS"));
  KvSmartPtr<KvDbSymbolTable>::fromObject(
      made.database->layerTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(layer.get());
  const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
      made.database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(solid.get());
  impl->attachModeler(geometry);
  space->addEntity(solid.get());
  solid->setLayerByName(KvString(u"SOLIDS"));
  solid->putColorIndex(5);
  wrWire wire;
  wire.kind = 1;
  wire.color = 5;
  wire.points = {kWireStart, kWireEnd};
  impl->wires_ = {wire};
  impl->isolineCount_ = int32_t(made.database->fetchISOLINES());
  made.handle = uint64_t(solid->id().handleValue());
  return made;
}

// Model space's live entities, bounded by the drawing's objects.
std::vector<KvDbObjectId> modelSpaceIds(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> ids;
  const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      drawing->modelSpaceBlockId().openOrThrow().get());
  const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
  KvDbObjectId id = space->nextEntityId(KvDbObjectId());
  for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = space->nextEntityId(id))
    if (!id.objectErased()) ids.push_back(id);
  return ids;
}

bool contains(const KvGeExtents3d& box, const KvGePoint3d& p) {
  const double t = 1e-6;
  return p.x >= box.minPoint.x - t && p.y >= box.minPoint.y - t && p.z >= box.minPoint.z - t &&
         p.x <= box.maxPoint.x + t && p.y <= box.maxPoint.y + t && p.z <= box.maxPoint.z + t;
}

// The audit's findings; then per model-space entity its type, layer and colour; then the points
// of every line, polyline vertex and 3D face, in model space and in the blocks it inserts, each
// as "point x y z".
const char* const kListPieces = R"PY(
import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for e in auditor.errors:
    print("problem: audit error %s" % e.message)
def points(entity, out):
    t = entity.dxftype()
    if t == "LINE":
        out += [entity.dxf.start, entity.dxf.end]
    elif t == "POLYLINE":
        out += [v.dxf.location for v in entity.vertices if not v.is_face_record]
    elif t == "3DFACE":
        out += [entity.dxf.vtx0, entity.dxf.vtx1, entity.dxf.vtx2, entity.dxf.vtx3]
    elif t == "INSERT":
        for inner in doc.blocks[entity.dxf.name]:
            points(inner, out)
for e in doc.modelspace():
    print("entity %s %s %d" % (e.dxftype(), e.dxf.layer, e.dxf.color))
    found = []
    points(e, found)
    for p in found:
        print("point %.9g %.9g %.9g" % (p[0], p[1], p[2]))
)PY";

struct Listing {
  std::vector<std::string> problems;
  std::vector<std::string> entities;
  std::vector<KvGePoint3d> points;
};

Listing parseListing(const std::string& text) {
  Listing listing;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "problem:") {
      listing.problems.push_back(line);
    } else if (word == "entity") {
      listing.entities.push_back(line.substr(7));
    } else if (word == "point") {
      KvGePoint3d p;
      words >> p.x >> p.y >> p.z;
      listing.points.push_back(p);
    }
  }
  return listing;
}

bool hasPoint(const std::vector<KvGePoint3d>& points, const KvGePoint3d& wanted) {
  for (const KvGePoint3d& p : points)
    if (p.distanceTo(wanted) < 1e-6) return true;
  return false;
}

// On one of the box's six faces, within the deviation of a mesh of planar faces.
bool onBoxFace(const KvGePoint3d& p) {
  const double t = 1e-6;
  const bool inside = p.x > -t && p.x < 2 + t && p.y > -t && p.y < 3 + t && p.z > -t && p.z < 4 + t;
  const bool onFace = std::abs(p.x) < t || std::abs(p.x - 2) < t || std::abs(p.y) < t ||
                      std::abs(p.y - 3) < t || std::abs(p.z) < t || std::abs(p.z - 4) < t;
  return inside && onFace;
}

}  // namespace

// A solid read from a 2010 file shows the wire the file stored with it, whatever the modeller
// draws of its body (its extents cover the wire, which lies outside the box).
TEST(KvqSolidDrawingFile, SolidFromA2010FileDrawsItsStoredWires) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  SolidDrawing made = makeSolidDrawing(engine);
  ASSERT_NE(made.handle, 0u);
  const std::string path = temp.path("wires-2010.dwg");
  saveDrawingFile(made.database.get(), path, kFileTypeDwg, KvDb::kDwgAC1024);
  const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(path);
  const std::vector<KvDbObjectId> ids = modelSpaceIds(back.get());
  ASSERT_EQ(ids.size(), 1u);
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::query(ids[0].openOrThrow().get());
  ASSERT_TRUE(solid);
  const KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(solid.get());
  ASSERT_EQ(impl->wires_.size(), 1u);
  KvGeExtents3d extents;
  ASSERT_EQ(solid->geometricExtents(extents), eOk);
  EXPECT_TRUE(contains(extents, kWireStart));
  EXPECT_TRUE(contains(extents, kWireEnd));
  EXPECT_LT(extents.maxPoint.distanceTo(kWireEnd), 1e-9);
}

// Release 12 DWG and DXF: the solid is replaced by its explosion on its layer and in its colour.
// With "AcisSaveAsMode" 1 the explosion holds the stored wire (and the face outlines the modeller
// draws); with 0 it is a mesh whose vertices lie on the box's faces, which needs a modeller that
// draws meshes.
// False when the explosion was empty (no modeller that draws meshes).
bool checkRelease12Explosion(int16_t mode) {
  bool meshDrawnResult = true;
  [&] {
    KvqServices engine;
    engine.initializeKit();
    KvTempFolder temp;
    writeText(temp.path("pieces.py"), kListPieces);
    bool meshDrawn = true;
    {
      for (int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
        SolidDrawing made = makeSolidDrawing(engine);
        ASSERT_NE(made.handle, 0u);
        made.database->hostServices()->assignAcisSaveAsMode(mode);
        const std::string path = temp.path("solid-r12-" + std::to_string(mode) +
                                           (fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
        SCOPED_TRACE(path);
        try {
          saveDrawingFile(made.database.get(), path, fileType, KvDb::kDwgAC1009);
        } catch (const KvError& e) {
          FAIL() << "save raised " << int(e.resultCode());
        }
        made.database->hostServices()->assignAcisSaveAsMode(0);

        const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(path);
        const std::vector<KvDbObjectId> ids = modelSpaceIds(back.get());
        if (mode == 0 && ids.empty()) {
          meshDrawn = false;
          continue;
        }
        ASSERT_EQ(ids.size(), 1u);
        const KvDbObjectPtr object = ids[0].openOrThrow();
        const KvSmartPtr<KvDbEntity> piece = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
        ASSERT_TRUE(piece);
        EXPECT_FALSE(KvSmartPtr<KvDb3dSolid>::queryFrom(object.get()));
        EXPECT_EQ(std::string(piece->fetchLayerName().toAnsi()), "SOLIDS");
        EXPECT_EQ(piece->fetchColorIndex(), 5);
        KvGeExtents3d extents;
        ASSERT_EQ(piece->geometricExtents(extents), eOk);
        if (mode == 1) {
          EXPECT_TRUE(contains(extents, kWireEnd));
        } else {
          EXPECT_TRUE(onBoxFace(extents.minPoint));
          EXPECT_TRUE(onBoxFace(extents.maxPoint));
        }

        if (fileType != kFileTypeAsciiDxf || !kvHaveIndependentReader()) continue;
        const ProgramRun run = runPythonScript(temp, {temp.path("pieces.py"), path});
        ASSERT_EQ(run.status, 0) << run.err;
        const Listing listing = parseListing(run.out);
        EXPECT_TRUE(listing.problems.empty()) << run.out;
        ASSERT_EQ(listing.entities.size(), 1u) << run.out;
        EXPECT_EQ(listing.entities[0].find("3DSOLID"), std::string::npos);
        EXPECT_NE(listing.entities[0].find(" SOLIDS 5"), std::string::npos) << listing.entities[0];
        if (mode == 1) {
          EXPECT_TRUE(hasPoint(listing.points, kWireStart)) << run.out;
          EXPECT_TRUE(hasPoint(listing.points, kWireEnd)) << run.out;
        } else {
          ASSERT_FALSE(listing.points.empty()) << run.out;
          for (const KvGePoint3d& p : listing.points)
            EXPECT_TRUE(onBoxFace(p)) << p.x << " " << p.y << " " << p.z;
        }
      }
    }
    meshDrawnResult = meshDrawn;
  }();
  return meshDrawnResult;
}

TEST(KvqSolidDrawingFile, Release12FilesGetTheSolidsWiresAndOutlinesWithMode1) {
  EXPECT_TRUE(checkRelease12Explosion(1));
}

// With AcisSaveAsMode 0 the explosion is the mesh of the body's faces, drawn by the modeller.
TEST(KvqSolidDrawingFile, Release12FilesGetTheSolidsMeshWithMode0) {
  EXPECT_TRUE(checkRelease12Explosion(0)) << "the solid has an empty explosion and is left out";
}

}  // namespace kvqsoliddrawingfiletest

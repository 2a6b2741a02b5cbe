// How a 3D solid built through the neutral builder is drawn once it has been through files: the
// wires a 2010 file keeps with it are shown without the modeller drawing anything, and a
// Release 12 file gets the solid's explosion in its place (a mesh of its faces with the host's
// "AcisSaveAsMode" 0, its wires and face outlines with 1) on the solid's layer and in its colour,
// which the independent reader audits clean. A table of builder bodies (box, bored box, capped
// cylinder, sphere, torus as 3DSOLID and BODY; a square with a hole as REGION and BODY) shows
// the explosions lying on the bodies they replace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvAppTestSupport.h"
#include "KvBrepBuilderShapes.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"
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

bool contains(const KvGeExtents3d& box, const KvGePoint3d& p) {
  const double t = 1e-6;
  return p.x >= box.minPoint.x - t && p.y >= box.minPoint.y - t && p.z >= box.minPoint.z - t &&
         p.x <= box.maxPoint.x + t && p.y <= box.maxPoint.y + t && p.z <= box.maxPoint.z + t;
}

// The audit's findings; then per model-space entity its type, layer and colour; then the points
// of every line, polyline vertex and 3D face and points along every circle and arc, in model
// space and in the blocks it inserts, each as "point x y z".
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
    elif t == "CIRCLE":
        out += list(entity.vertices([15.0 * k for k in range(24)]))
    elif t == "ARC":
        a, b = entity.dxf.start_angle, entity.dxf.end_angle
        span = (b - a) % 360.0 or 360.0
        out += list(entity.vertices([a + span * k / 16.0 for k in range(17)]))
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
  const std::vector<KvDbObjectId> ids = modelSpaceEntityIds(back.get());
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
        const std::vector<KvDbObjectId> ids = modelSpaceEntityIds(back.get());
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


namespace {

using kvbrepshapes::AcisBuilderBoxWithHole;
using kvbrepshapes::AcisBuilderShapes;

// Distances to the analytic pieces the shapes are built from.
double clampTo(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

double toSegment(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeVector3d d = b - a;
  const double t = clampTo((p - a).dotProduct(d) / d.dotProduct(d), 0, 1);
  return p.distanceTo(a + d * t);
}

// To the circle of radius r about (cx, cy, z) in a horizontal plane.
double toCircle(const KvGePoint3d& p, double cx, double cy, double z, double r) {
  const double rho = std::hypot(p.x - cx, p.y - cy);
  return std::hypot(rho - r, p.z - z);
}

// To the horizontal rectangle [x0, x1] x [y0, y1] at height z less the disc of radius r about
// (cx, cy) (r 0: no hole).
double toPlate(const KvGePoint3d& p, double x0, double x1, double y0, double y1, double z,
               double cx = 0, double cy = 0, double r = 0) {
  const double dz = p.z - z;
  if (r > 0 && std::hypot(p.x - cx, p.y - cy) < r)
    return std::hypot(dz, r - std::hypot(p.x - cx, p.y - cy));
  return std::hypot(std::hypot(p.x - clampTo(p.x, x0, x1), p.y - clampTo(p.y, y0, y1)), dz);
}

// To the six faces of the box [0, a] x [0, b] x [0, c].
double toBoxFaces(const KvGePoint3d& p, double a, double b, double c) {
  const double ext[3] = {a, b, c};
  const double q[3] = {p.x, p.y, p.z};
  double best = std::numeric_limits<double>::infinity();
  for (int32_t axis = 0; axis < 3; ++axis)
    for (double side : {0.0, ext[axis]}) {
      double sum = (q[axis] - side) * (q[axis] - side);
      for (int32_t other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const double d = q[other] - clampTo(q[other], 0, ext[other]);
        sum += d * d;
      }
      best = std::min(best, std::sqrt(sum));
    }
  return best;
}

std::vector<std::pair<KvGePoint3d, KvGePoint3d>> boxEdges(double a, double b, double c) {
  std::vector<std::pair<KvGePoint3d, KvGePoint3d>> edges;
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t bit : {1, 2, 4}) {
      const int32_t j = i | bit;
      if (j == i) continue;
      auto corner = [&](int32_t k) {
        return KvGePoint3d((k & 1) ? a : 0, (k & 2) ? b : 0, (k & 4) ? c : 0);
      };
      edges.emplace_back(corner(i), corner(j));
    }
  return edges;
}

using Distance = std::function<double(const KvGePoint3d&)>;

// A shape of the table: how it is described, and the distance of a point to its faces and to
// each of its edges (no edges for the sphere and the torus).
struct ExplodedShape {
  const char* name;
  std::function<void(KvIBrepBuilder&, std::vector<std::shared_ptr<void>>&)> describe;
  Distance toFaces;
  std::vector<Distance> edges;
  // An open sheet rather than a closed solid.
  bool sheet = false;
  // The length of the diagonal of its bounding box.
  double diagonal = 0;
};

std::vector<Distance> segmentDistances(const std::vector<std::pair<KvGePoint3d, KvGePoint3d>>& s) {
  std::vector<Distance> out;
  for (const auto& [a, b] : s)
    out.push_back([a = a, b = b](const KvGePoint3d& p) { return toSegment(p, a, b); });
  return out;
}

std::vector<ExplodedShape> explodedShapes() {
  std::vector<ExplodedShape> shapes;
  shapes.push_back({"box",
                    [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
                      auto box = std::make_shared<AcisBuilderBox>(2, 3, 4);
                      box->describe(b);
                      keep.push_back(box);
                    },
                    [](const KvGePoint3d& p) { return toBoxFaces(p, 2, 3, 4); },
                    segmentDistances(boxEdges(2, 3, 4)), false, std::sqrt(29.0)});
  {
    // A 4 x 4 x 2 block bored through at (2, 2) with radius 1.
    std::vector<Distance> edges = segmentDistances(boxEdges(4, 4, 2));
    for (double z : {0.0, 2.0})
      edges.push_back([z](const KvGePoint3d& p) { return toCircle(p, 2, 2, z, 1); });
    shapes.push_back({"box with hole",
                      [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
                        auto shape = std::make_shared<AcisBuilderBoxWithHole>(4, 4, 2, 2, 2, 1);
                        shape->describe(b);
                        keep.push_back(shape);
                      },
                      [](const KvGePoint3d& p) {
                        double d = std::min(toPlate(p, 0, 4, 0, 4, 0, 2, 2, 1),
                                            toPlate(p, 0, 4, 0, 4, 2, 2, 2, 1));
                        for (double x : {0.0, 4.0})  // the side walls as plates turned upright
                          d = std::min(d, toPlate(KvGePoint3d(p.y, p.z, p.x), 0, 4, 0, 2, x));
                        for (double y : {0.0, 4.0})
                          d = std::min(d, toPlate(KvGePoint3d(p.x, p.z, p.y), 0, 4, 0, 2, y));
                        const double bore =
                            std::hypot(std::hypot(p.x - 2, p.y - 2) - 1, p.z - clampTo(p.z, 0, 2));
                        return std::min(d, bore);
                      },
                      edges, false, 6.0});
  }
  shapes.push_back({"capped cylinder",
                    [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
                      auto shapes = std::make_shared<AcisBuilderShapes>();
                      shapes->cappedCylinder(b);
                      keep.push_back(shapes);
                    },
                    [](const KvGePoint3d& p) {
                      const double side =
                          std::hypot(std::hypot(p.x, p.y) - 1, p.z - clampTo(p.z, 0, 2));
                      auto cap = [&](double z) {
                        const double rho = std::hypot(p.x, p.y);
                        return std::hypot(p.z - z, rho > 1 ? rho - 1 : 0.0);
                      };
                      return std::min({side, cap(0), cap(2)});
                    },
                    {[](const KvGePoint3d& p) { return toCircle(p, 0, 0, 0, 1); },
                     [](const KvGePoint3d& p) { return toCircle(p, 0, 0, 2, 1); }},
                    false,
                    std::sqrt(12.0)});
  shapes.push_back(
      {"sphere",
       [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
         auto shapes = std::make_shared<AcisBuilderShapes>();
         shapes->sphere(b);
         keep.push_back(shapes);
       },
       [](const KvGePoint3d& p) { return std::abs(p.distanceTo(KvGePoint3d(1, 2, 3)) - 1.5); },
       {},
       false,
       std::sqrt(27.0)});
  shapes.push_back(
      {"torus",
       [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
         auto shapes = std::make_shared<AcisBuilderShapes>();
         shapes->torus(b);
         keep.push_back(shapes);
       },
       [](const KvGePoint3d& p) { return std::abs(std::hypot(std::hypot(p.x, p.y) - 3, p.z) - 1); },
       {},
       false,
       std::sqrt(132.0)});
  return shapes;
}

// The planar region of the table: a 4 x 4 square with a round hole of radius 1 at its middle.
ExplodedShape squareWithHole() {
  std::vector<Distance> edges = segmentDistances({{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)},
                                                  {KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0)},
                                                  {KvGePoint3d(4, 4, 0), KvGePoint3d(0, 4, 0)},
                                                  {KvGePoint3d(0, 4, 0), KvGePoint3d(0, 0, 0)}});
  edges.push_back([](const KvGePoint3d& p) { return toCircle(p, 2, 2, 0, 1); });
  return {"square with hole",
          [](KvIBrepBuilder& b, std::vector<std::shared_ptr<void>>& keep) {
            auto shapes = std::make_shared<AcisBuilderShapes>();
            shapes->regionWithHole(b);
            keep.push_back(shapes);
          },
          [](const KvGePoint3d& p) { return toPlate(p, 0, 4, 0, 4, 0, 2, 2, 1); },
          edges,
          true,
          std::sqrt(32.0)};
}

enum class Holder { solid, region, body };

struct ExplosionCase {
  ExplodedShape shape;
  Holder holder;
  std::string layer;
  int16_t color;
};

std::vector<ExplosionCase> explosionCases() {
  std::vector<ExplosionCase> cases;
  int16_t color = 1;
  for (const ExplodedShape& shape : explodedShapes())
    for (Holder holder : {Holder::solid, Holder::body})
      cases.push_back({shape, holder, "CASE" + std::to_string(color), color}), ++color;
  for (Holder holder : {Holder::region, Holder::body})
    cases.push_back({squareWithHole(), holder, "CASE" + std::to_string(color), color}), ++color;
  return cases;
}

const char* holderName(Holder holder) {
  return holder == Holder::solid ? "3DSOLID" : (holder == Holder::region ? "REGION" : "BODY");
}

// One drawing holding every case on its own layer in its own colour.
KvSmartPtr<KvDbDatabase> makeExplosionDrawing(KvqServices& engine,
                                              const std::vector<ExplosionCase>& cases) {
  KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  EXPECT_FALSE(creator.isNull()) << "the program lists the modeller module";
  if (creator.isNull()) return database;
  const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
      database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  for (const ExplosionCase& c : cases) {
    AcisBrepBuilderVZ* raw = nullptr;
    EXPECT_EQ(creator->createBrepBuilder(raw, c.shape.sheet ? 0 : 1), eOk);
    std::unique_ptr<AcisBrepBuilderVZ> builder(raw);
    if (!builder) continue;
    std::vector<std::shared_ptr<void>> keep;
    c.shape.describe(*builder, keep);
    const KvRxObjectPtr result = builder->build();
    const KvModelerGeometryPtr geometry(dynamic_cast<KvModelerGeometry*>(result.get()));
    EXPECT_FALSE(geometry.isNull()) << c.shape.name;
    if (geometry.isNull()) continue;
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(std::u16string(c.layer.begin(), c.layer.end())));
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
    KvSmartPtr<KvDbEntity> entity;
    if (c.holder == Holder::solid)
      entity = KvDb3dSolid::createInstance();
    else if (c.holder == Holder::region)
      entity = KvDbRegion::createInstance();
    else
      entity = KvDbBody::createInstance();
    KvDbModelerGeometryImpl::of(entity.get())->attachModeler(geometry);
    space->addEntity(entity.get());
    entity->setLayerByName(KvString(std::u16string(c.layer.begin(), c.layer.end())));
    entity->putColorIndex(c.color);
  }
  return database;
}

// Per model-space entity: its type, layer and colour, then its points (as kListPieces).
struct ListedEntity {
  std::string type, layer;
  int32_t color = 0;
  std::vector<KvGePoint3d> points;
};

std::vector<ListedEntity> listedEntities(const std::string& text) {
  std::vector<ListedEntity> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "entity") {
      out.emplace_back();
      words >> out.back().type >> out.back().layer >> out.back().color;
    } else if (word == "point" && !out.empty()) {
      KvGePoint3d p;
      words >> p.x >> p.y >> p.z;
      out.back().points.push_back(p);
    }
  }
  return out;
}

// The explosion pieces of every case in a Release 12 DXF listed by the independent reader:
// each case is present, none is left as a solid-model entity, each piece on its layer in its
// colour; mesh vertices (mode 0) and edge and isoline points (mode 1) on the body's faces, and
// with mode 1 each edge of the body traced.
void checkListedExplosion(const std::string& out, const std::vector<ExplosionCase>& cases,
                          int16_t mode) {
  // Edges and isolines go out as exact lines, circles and arcs: their points lie on the body to
  // the digits the listing keeps. A mesh keeps within the deviation the renderer takes when the
  // drawing names none, a fortieth of the body's diagonal: its refinement points lie on the
  // chords of the boundary it was cut along.
  const double exact = 1e-6;
  const std::vector<ListedEntity> listed = listedEntities(out);
  for (const ListedEntity& e : listed) {
    EXPECT_NE(e.type, "3DSOLID") << e.layer;
    EXPECT_NE(e.type, "REGION") << e.layer;
    EXPECT_NE(e.type, "BODY") << e.layer;
  }
  for (const ExplosionCase& c : cases) {
    SCOPED_TRACE(std::string(c.shape.name) + " as " + holderName(c.holder));
    std::vector<KvGePoint3d> points;
    bool seen = false;
    for (const ListedEntity& e : listed) {
      if (e.layer != c.layer) continue;
      seen = true;
      EXPECT_EQ(e.color, c.color) << e.type;
      points.insert(points.end(), e.points.begin(), e.points.end());
    }
    EXPECT_TRUE(seen) << "left out of the file";
    EXPECT_FALSE(points.empty());
    const double onFaces = mode == 0 ? 0.025 * c.shape.diagonal : exact;
    for (const KvGePoint3d& p : points)
      EXPECT_LT(c.shape.toFaces(p), onFaces) << p.x << " " << p.y << " " << p.z;
    if (mode != 1) continue;
    for (size_t k = 0; k < c.shape.edges.size(); ++k) {
      std::vector<KvGePoint3d> onEdge;
      for (const KvGePoint3d& p : points)
        if (c.shape.edges[k](p) < exact && !hasPoint(onEdge, p)) onEdge.push_back(p);
      EXPECT_GE(onEdge.size(), 2u) << "edge " << k << " is not drawn";
    }
  }
}

}  // namespace

// Five solids, each as 3DSOLID and BODY, and a planar region as REGION and BODY, saved as
// Release 12 DWG and DXF with "AcisSaveAsMode" 0 and 1: each is replaced by its explosion, which
// the independent reader audits clean (the DWG through a DXF of what was read back from it).
TEST(KvqSolidDrawingFile, Release12ExplosionsOfSolidsRegionsAndBodiesLieOnTheirBodies) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  writeText(temp.path("pieces.py"), kListPieces);
  const std::vector<ExplosionCase> cases = explosionCases();
  for (int16_t mode : {int16_t(0), int16_t(1)}) {
    for (int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
      const KvSmartPtr<KvDbDatabase> made = makeExplosionDrawing(engine, cases);
      const std::string stem = "shapes-r12-" + std::to_string(mode);
      const std::string path = temp.path(stem + (fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
      SCOPED_TRACE(path);
      made->hostServices()->assignAcisSaveAsMode(mode);
      try {
        saveDrawingFile(made.get(), path, fileType, KvDb::kDwgAC1009);
      } catch (const KvError& e) {
        made->hostServices()->assignAcisSaveAsMode(0);
        FAIL() << "save raised " << int(e.resultCode());
      }
      made->hostServices()->assignAcisSaveAsMode(0);
      std::string listedPath = path;
      if (fileType == kFileTypeDwg) {
        // What the DWG held, written again as a Release 12 DXF: nothing of a solid is left to
        // explode, so the pieces pass through unchanged.
        const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(path);
        listedPath = temp.path(stem + "-from-dwg.dxf");
        saveDrawingFile(back.get(), listedPath, kFileTypeAsciiDxf, KvDb::kDwgAC1009);
      }
      const ProgramRun run = runPythonScript(temp, {temp.path("pieces.py"), listedPath});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.find("problem:"), std::string::npos) << run.out;
      checkListedExplosion(run.out, cases, mode);
    }
  }
}

}  // namespace kvqsoliddrawingfiletest

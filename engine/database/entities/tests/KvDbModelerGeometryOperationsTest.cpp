// The modelling requests of the solid-model entities against a modeller that records every call:
// what each request answers without a modeller, which arguments reach the modeller, which
// requests drop the cached drawing data and count a change, the change GUID, colours and
// materials, booleans, interference and explode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDb3dSolid.h"
#include "KvDbAuditController.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvArray.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbRecordingDraw.h"
#include "KvDbRegion.h"
#include "KvDbSubentPath.h"
#include "KvDbSurface.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiBrep.h"
#include "KvGrDataSaver.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvDbHostAppServices.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvBrBrep.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeVector2d.h"
#include "KvGiMapper.h"
#include "KvGiViewportIdSource.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvResBuf.h"
#include "wrSilhouetteCache.h"

namespace kvdbmodeleroperationstest {

namespace {

using Log = std::vector<std::string>;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Writes each call with its arguments into the log it is given and answers `answer`.
class RecordingModeler : public KvModelerGeometry {
 public:
  Log* log = nullptr;
  std::string name;
  KvResult answer = eOk;
  int32_t bodyKind = 2;
  bool explodes = true;
  bool transforms = true;
  // Pieces of an explode: lines by default, this many bodies when above 0.
  int32_t explodedBodies = 0;
  KvGeVector3d planeNormal{0, 0, 1};

  void note(const std::string& call) const {
    if (log) log->push_back(name + "." + call);
  }

  // Drawing. Each renderer pass is noted with its flags (and the isoline counts handed); the
  // isoline passes (1, 16) draw a circle with marker 5 and a two-point polyline, the edge passes
  // (2, 8) one polyline, the mesh pass (4) a one-triangle shell.
  bool trueColors = false;
  std::optional<KvGeMatrix3d> transformation;
  bool setDrawDeviation(double facetResolution) override {
    note(format("setDrawDeviation %g", facetResolution));
    return true;
  }
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* pair) override {
    note(pair ? format("drawWithRenderer %d %d %d", mode, pair[0], pair[1])
              : format("drawWithRenderer %d", mode));
    if (!draw) return true;
    KvGiGeometry& geometry = draw->anyGeometry();
    if (mode == 1 || mode == 16) {
      draw->traits().assignSelectionMarker(5);
      geometry.emitCircle(KvGePoint3d(1, 2, 0), 2.0, KvGeVector3d(0, 0, 1));
      draw->traits().assignSelectionMarker(0);
      const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0)};
      geometry.emitPolyline(2, line, nullptr, -1);
    } else if (mode == 2 || mode == 8) {
      const KvGePoint3d edge[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0)};
      geometry.emitPolyline(2, edge, nullptr, -1);
    } else if (mode == 4) {
      const KvGePoint3d corners[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                      KvGePoint3d(0, 1, 0)};
      const int32_t faces[4] = {3, 0, 1, 2};
      geometry.emitShell(3, corners, 4, faces, nullptr, nullptr, nullptr);
    }
    return true;
  }
  // Silhouettes: a polyline on edge 1 (marker 6), then silhouetteNurbs straight NURBS curves.
  bool drawSilhouettes(KvGiViewportDraw* draw) override {
    note("drawSilhouettes");
    if (!draw) return true;
    draw->traits().assignSelectionMarker(6);
    const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 7)};
    draw->anyGeometry().emitPolyline(2, line, nullptr, -1);
    for (int i = 0; i < silhouetteNurbs; ++i)
      draw->anyGeometry().emitNurbs(*straightNurbs(KvGePoint3d(i, 0, 0), KvGePoint3d(i, 1, 0)));
    return true;
  }
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override {
    note("copySilhouetteCurves");
    for (const auto& curve : silhouetteCurves)
      curves.append(curve);
    return silhouetteCurvesAnswer;
  }
  bool getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override {
    note("getEdgeCurves");
    if (!edgeCurvesAnswer) return false;
    for (const auto& curve : edgeCurves)
      curves.append(curve);
    return true;
  }
  // The error the B-rep attach raises when not eOk.
  KvResult attachRaises = eOk;
  bool attachBrep(KvBrBrep&) const override {
    note("attachBrep");
    if (attachRaises != eOk) throw KvError(attachRaises);
    return true;
  }
  KvResult unprovidedOperationBN(int32_t value) override {
    note(format("BN %d", value));
    return answer;
  }
  // A degree-1 NURBS curve from a to b.
  static std::shared_ptr<KvGeNurbCurve3d> straightNurbs(const KvGePoint3d& a,
                                                        const KvGePoint3d& b) {
    const double knots[4] = {0, 0, 1, 1};
    const KvGePoint3d points[2] = {a, b};
    return std::make_shared<KvGeNurbCurve3d>(1, 4, knots, 2, points, nullptr);
  }
  KvArray<std::shared_ptr<KvGeCurve3d>> edgeCurves;
  bool edgeCurvesAnswer = true;
  KvArray<std::shared_ptr<KvGeCurve3d>> silhouetteCurves;
  KvResult silhouetteCurvesAnswer = eOk;
  int32_t silhouetteNurbs = 0;
  bool hasTrueColors() const override { return trueColors; }
  bool getTransformation(KvGeMatrix3d& matrix) const override {
    if (!transformation) return false;
    matrix = *transformation;
    return true;
  }

  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override {
    note(format("writeAcis %d %d", word, option));
    const std::vector<uint8_t> sat = kvSampleSat(700);
    out.insert(out.end(), sat.begin(), sat.end());
    return eOk;
  }
  void makeBox(double x, double y, double z) override { note(format("makeBox %g %g %g", x, y, z)); }
  void makeTorus(double major, double minor) override {
    note(format("makeTorus %g %g", major, minor));
  }
  KvResult extrude(const KvDbEntity* profile, double height, double taper, bool solid) override {
    note(format("extrude %s %g %g %d", profile ? "region" : "null", height, taper, solid));
    return answer;
  }
  KvResult revolve(const KvDbEntity*, const KvGePoint3d& point, const KvGeVector3d& direction,
                   double angle, bool solid) override {
    note(format("revolve (%g,%g,%g) (%g,%g,%g) %g %d", point.x, point.y, point.z, direction.x,
                direction.y, direction.z, angle, solid));
    return answer;
  }
  KvResult sweepAlongPath(const KvDbEntity*, const KvDbEntity* path, double draft,
                          bool solid) override {
    note(format("sweepAlongPath %s %g %d", path ? "path" : "null", draft, solid));
    return answer;
  }
  KvResult createFromEntity(const KvDbEntity* entity) override {
    note(format("createFromEntity %s", entity ? "entity" : "null"));
    return answer;
  }
  KvResult getPlane(KvGePlane& plane) const override {
    note("getPlane");
    plane = KvGePlane(KvGePoint3d(0, 0, double(bodyKind)), planeNormal);
    return answer;
  }
  KvResult getRegionArea(double& area) const override {
    note("getRegionArea");
    area = 2.5;
    return answer;
  }
  KvResult getTotalEdgeLength(double& length) const override {
    note("getTotalEdgeLength");
    length = 12.0;
    return answer;
  }
  KvResult unprovidedOperationW(int32_t value) override {
    note(format("W %d", value));
    return answer;
  }
  KvResult unprovidedOperationJ(double value) override {
    note(format("J %g", value));
    return answer;
  }
  KvResult unprovidedOperationBJ(void*, void*, double value, void*, void*) override {
    note(format("BJ %g", value));
    return answer;
  }
  KvResult unprovidedOperationBM(int32_t value) override {
    note(format("BM %d", value));
    return answer;
  }
  KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d&, uint8_t p,
                                      uint8_t t, uint8_t a) override {
    note(format("setSubentityMaterialMapper %d/%d %d %d %d", id.type, int(id.index), p, t, a));
    return answer;
  }
  void removeColors() override { note("removeColors"); }
  void removeMaterials(const std::vector<KvDbSubentId>* ids) override {
    note(ids ? "removeMaterials some" : "removeMaterials all");
  }
  void removeMaterialMappers() override { note("removeMaterialMappers"); }
  KvResult setColor(const KvCmColor& color) override {
    note(format("setColor %d", color.indexValue()));
    return eOk;
  }
  KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color) override {
    note(format("setSubentityColor %d/%d %d", id.type, int(id.index), color.indexValue()));
    return answer;
  }
  KvResult getSubentityMaterial(const KvDbSubentId&, uint64_t& handle) const override {
    handle = 0x700000042ull;
    return answer;
  }
  const void* mapDefault = nullptr;
  KvResult setMaterialMap(const KvModelerMaterialMap* map) override {
    mapDefault = map ? map->defaultEntry : nullptr;
    std::string entries;
    for (const auto& [face, material] : map ? map->entries : std::map<uint64_t, uint64_t>())
      entries += format(" %llx>%llx", (unsigned long long)face, (unsigned long long)material);
    note("setMaterialMap" + entries);
    return eOk;
  }
  KvResult generateMesh(const KvModelerMeshParameters* parameters, KvArray<KvGePoint3d>& vertices,
                        KvArray<int32_t>&, KvGiFaceData*& faceData) override {
    note(format("generateMesh %g", parameters ? parameters->p1 : -1.0));
    vertices.append(KvGePoint3d(1, 2, 3));
    faceData = nullptr;
    return answer;
  }
  int32_t getBodyKind() const override { return bodyKind; }
  KvResult booleanOperInPlace(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                              int32_t kind, int32_t otherKind) override {
    const auto* recorder = dynamic_cast<const RecordingModeler*>(other);
    note(format("booleanOperInPlace %s %d %s %d %d", database ? "db" : "none", operation,
                recorder ? recorder->name.c_str() : "?", kind, otherKind));
    return answer;
  }
  KvResult booleanOper(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                       int32_t kind, int32_t otherKind, KvModelerGeometryPtr& result,
                       KvArray<KvDbEntity*>* pieces) override {
    const auto* recorder = dynamic_cast<const RecordingModeler*>(other);
    note(format("booleanOper %s %d %s %d %d %s", database ? "db" : "none", operation,
                recorder ? recorder->name.c_str() : "?", kind, otherKind,
                pieces ? "pieces" : "no pieces"));
    if (answer == eOk) result = KvModelerGeometryPtr(this);
    return answer;
  }
  KvResult checkInterference(KvDbDatabase* database, KvModelerGeometry* other, bool createSolid,
                             bool& interferes, KvDbEntityPtr& common) override {
    const auto* recorder = dynamic_cast<const RecordingModeler*>(other);
    note(format("checkInterference %s %s %d", database ? "db" : "none",
                recorder ? recorder->name.c_str() : "?", createSolid));
    interferes = true;
    if (createSolid) common = KvDb3dSolid::createInstance();
    return answer;
  }
  bool explodeToEntities(KvArray<KvDbEntityPtr>& entities) const override {
    note("explodeToEntities");
    if (!explodes) return false;
    if (explodedBodies > 0) {
      for (int i = 0; i < explodedBodies; ++i)
        entities.append(KvDbEntityPtr(KvDbBody::createInstance().get()));
      return true;
    }
    for (int i = 0; i < 2; ++i)
      entities.append(KvDbEntityPtr(KvDbLine::createInstance().get()));
    return true;
  }
  bool transform(const KvGeMatrix3d&) override {
    note("transform");
    return transforms;
  }
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override {
    note(format("readAcis %zu %d", size, option));
    if (word) *word = 0x1000000 | 21800;
    (void)data;
    return answer;
  }
  KvResult subentPathsAtMarker(int32_t type, int32_t marker, const void*, const void*,
                               KvModelerSubentPathArray& paths,
                               const KvModelerObjectIdArray& ids) const override {
    note(format("subentPathsAtMarker %d %d %d", type, marker, int(ids.length())));
    KvDbFullSubentPath path;
    path.objectIds.append(ids.isEmpty() ? KvDbObjectId() : ids[0]);
    // Markers are index * 4 + type.
    path.subentId = {type, marker / 4};
    paths.append(path);
    return answer;
  }
  KvResult getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                  KvArray<int32_t>& markers) const override {
    note(format("getMarkersAtSubentPath %d/%d", path.subentId.type, int(path.subentId.index)));
    markers.append(int32_t(path.subentId.index) * 4 + path.subentId.type);
    return answer;
  }
  KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const override {
    note(format("copySubentity %d/%d", id.type, int(id.index)));
    if (answer == eOk) entity = KvDbEntityPtr(KvDbLine::createInstance().get());
    return answer;
  }
  KvModelerTwoWords unprovidedOperationAA(int32_t value) const override {
    note(format("AA %d", value));
    KvModelerTwoWords words;
    words.first = value;
    words.second = value + 1;
    return words;
  }
  int32_t unprovidedOperationAB(int32_t value) const override {
    note(format("AB %d", value));
    return value * 2;
  }
  KvResult unprovidedOperationC(const void* origin, const void*, const void*, void*, void* area,
                                void*, void*, void*, void*, void*, void*, void*, void*) override {
    const auto* o = static_cast<const KvGePoint3d*>(origin);
    note(format("C (%g,%g,%g)", o->x, o->y, o->z));
    *static_cast<double*>(area) = 4.5;
    return answer;
  }
  KvResult unprovidedOperationT(void* other, void* type, void*, void*, void*, void*) override {
    note(format("T %s %d", other ? "entity" : "null", *static_cast<int32_t*>(type)));
    return answer;
  }
  KvResult unprovidedOperationU(void* other, void* type, void*, void*, void*) override {
    note(format("U %s %d", other ? "entity" : "null", *static_cast<int32_t*>(type)));
    return answer;
  }
  KvResult unprovidedOperationR(int32_t value) override {
    note(format("R %d", value));
    return answer;
  }
  KvResult unprovidedOperationS(double value, void*, void*) override {
    note(format("S %g", value));
    return answer;
  }
  KvResult unprovidedOperationAF(void*, void*) override {
    note("AF");
    return answer;
  }
  KvResult unprovidedOperationAG(void*, void*, void*, void* special) override {
    note(format("AG %d", *static_cast<int32_t*>(special)));
    return answer;
  }
  KvResult unprovidedOperationAH(KvRxObjectPtr object, void*, void*, void* special) override {
    note(format("AH %s %d", object ? "entity" : "null", *static_cast<int32_t*>(special)));
    return answer;
  }
  KvResult unprovidedOperationD(const KvDbEntity* entity) override {
    note(std::string("D ") +
         (!entity ? "null" : entity->isKindOf(KvDbLine::staticClass()) ? "line" : "entity"));
    return answer;
  }
  KvResult unprovidedOperationAK(int32_t value) override {
    note(format("AK %d", value));
    return answer;
  }
  KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const override {
    note(format("getSubentityColor %d/%d", id.type, int(id.index)));
    color.setIndexColor(3);
    return answer;
  }
  KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId&) override {
    note(format("setSubentityMaterial %d/%d", id.type, int(id.index)));
    return answer;
  }
  KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                      uint8_t& projection, uint8_t& tiling,
                                      uint8_t& autoTransform) const override {
    note(format("getSubentityMaterialMapper %d/%d", id.type, int(id.index)));
    transform = KvGeMatrix3d::kIdentity;
    projection = 2;
    tiling = 3;
    autoTransform = 4;
    return answer;
  }
};

KvSmartPtr<RecordingModeler> recorder(Log& log, const std::string& name) {
  KvSmartPtr<RecordingModeler> m(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
  m->log = &log;
  m->name = name;
  return m;
}

KvDbModelerGeometryImpl& implOf(const KvDbEntity& entity) {
  auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&entity));
  if (!impl) throw KvError(eNotThatKindOfClass);
  return *impl;
}

// A cached wire on the subentity, so that an invalidation shows.
void cacheWire(KvDbModelerGeometryImpl& impl, int32_t subentity, int32_t color = 7) {
  KvDbModelerGeometryImpl::Wire wire;
  wire.subentity = subentity;
  wire.color = color;
  wire.points = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
  impl.wires_.push_back(wire);
  impl.isolineCount_ = 4;
}

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool sameVector(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x == b.x && a.y == b.y; }

// The error an operation raises; eOk when it raises none.
KvResult codeOfCopy(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& error) {
    return error.resultCode();
  }
  return eOk;
}

class ModelerRequests : public KvDbEntitiesTest {
 protected:
  Log log;
};

// Without data nothing is called and nothing is counted; each request has its own answer.
TEST_F(ModelerRequests, WithoutAModellerEachRequestGivesItsOwnAnswer) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  KvGePlane plane;
  KvDbEntityPtr piece;
  KvCmColor color;
  double value = -1.0;
  KvArray<KvDbEntityPtr> pieces;
  struct Case {
    const char* name;
    std::function<KvResult()> call;
    KvResult expected;
  };
  const Case cases[] = {
      {"getPlane", [&] { return impl.getPlane(plane); }, eInvalidInput},
      {"copySubentity",
       [&] {
         return impl.copySubentity({1, 1}, piece);
       },
       eInvalidInput},
      {"getSubentityColor",
       [&] {
         return impl.getSubentityColor({1, 1}, color);
       },
       eInvalidInput},
      {"setSubentityColor",
       [&] {
         return impl.setSubentityColor({1, 1}, color);
       },
       eInvalidInput},
      {"setSubentityMaterialMapper",
       [&] {
         return impl.setSubentityMaterialMapper({1, 1}, KvGeMatrix3d(), 1, 1, 1);
       },
       eInvalidInput},
      {"unprovidedOperationW", [&] { return impl.unprovidedOperationW(3); }, eOk},
      {"unprovidedOperationJ", [&] { return impl.unprovidedOperationJ(0.5); }, eOk},
      {"unprovidedOperationBJ",
       [&] { return impl.unprovidedOperationBJ(nullptr, nullptr, 1.0, nullptr, nullptr); },
       eGeneralModelingFailure},
      {"unprovidedOperationBM", [&] { return impl.unprovidedOperationBM(1); }, eInvalidInput},
      {"pushEntityAttributes", [&] { return impl.pushEntityAttributes(); }, eInvalidInput},
      {"explodeToEntities", [&] { return impl.explodeToEntities(pieces); }, eNotApplicable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.call(), c.expected) << c.name;
  EXPECT_EQ(impl.getRegionArea(value), eOk);
  EXPECT_EQ(value, 0.0);
  value = -1.0;
  EXPECT_EQ(impl.getTotalEdgeLength(value), eOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(impl.unprovidedOperationAA(1), KvModelerTwoWords());
  EXPECT_EQ(impl.unprovidedOperationAB(1), 0);
  EXPECT_EQ(impl.modificationCount(), 0);
  EXPECT_FALSE(impl.modeler_) << "a query makes no modeller";
}

// Each request reaches the modeller with its arguments; the bracket columns decide whether the
// cached wires go first and whether a success counts. A failure passes through uncounted.
TEST_F(ModelerRequests, ForwardedRequestsReachTheModellerInsideTheirBrackets) {
  const auto region = KvDbRegion::createInstance();
  kvdbSetModelerData(*region, kvSampleSat(700));
  const auto path = KvDbLine::createInstance();
  struct Case {
    const char* call;
    std::function<KvResult(KvDbModelerGeometryImpl&)> run;
    bool dropsCache;
    bool counts;
  };
  const Case cases[] = {
      {"extrude region 5 0.25 1",
       [&](KvDbModelerGeometryImpl& i) { return i.extrudeProfile(region.get(), 5, 0.25, true); },
       true, true},
      {"revolve (1,2,3) (0,0,1) 1.5 0",
       [&](KvDbModelerGeometryImpl& i) {
         return i.revolveProfile(region.get(), {1, 2, 3}, {0, 0, 1}, 1.5, false);
       },
       true, true},
      {"sweepAlongPath path 0.1 1",
       [&](KvDbModelerGeometryImpl& i) {
         return i.extrudeProfileAlongPath(region.get(), path.get(), 0.1, true);
       },
       true, true},
      {"createFromEntity entity",
       [&](KvDbModelerGeometryImpl& i) { return i.createFromEntity(path.get()); }, true, true},
      {"getPlane",
       [&](KvDbModelerGeometryImpl& i) {
         KvGePlane plane;
         return i.getPlane(plane);
       },
       false, false},
      {"getRegionArea",
       [&](KvDbModelerGeometryImpl& i) {
         double area = 0;
         return i.getRegionArea(area);
       },
       false, false},
      {"W 9", [&](KvDbModelerGeometryImpl& i) { return i.unprovidedOperationW(9); }, true, true},
      {"J 0.75", [&](KvDbModelerGeometryImpl& i) { return i.unprovidedOperationJ(0.75); }, true,
       true},
      {"BJ 2",
       [&](KvDbModelerGeometryImpl& i) {
         return i.unprovidedOperationBJ(nullptr, nullptr, 2.0, nullptr, nullptr);
       },
       false, false},
      {"BM 4", [&](KvDbModelerGeometryImpl& i) { return i.unprovidedOperationBM(4); }, false,
       false},
      {"setSubentityMaterialMapper 1/3 2 3 1",
       [&](KvDbModelerGeometryImpl& i) {
         return i.setSubentityMaterialMapper({1, 3}, KvGeMatrix3d(), 2, 3, 1);
       },
       false, true},
  };
  for (const KvResult answer : {eOk, eGeneralModelingFailure}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.call) + " answering " + std::to_string(int(answer)));
      const auto solid = KvDb3dSolid::createInstance();
      KvDbModelerGeometryImpl& impl = implOf(*solid);
      const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
      m->answer = answer;
      impl.attachModeler(KvModelerGeometryPtr(m.get()));
      const int32_t before = impl.modificationCount();
      cacheWire(impl, -1);
      log.clear();
      EXPECT_EQ(c.run(impl), answer);
      EXPECT_EQ(log, Log{std::string("m.") + c.call});
      EXPECT_EQ(impl.wires_.empty(), c.dropsCache);
      EXPECT_EQ(impl.modificationCount() - before, c.counts && answer == eOk ? 1 : 0);
    }
  }
}

// The profile requests check their arguments before anything is made or dropped.
TEST_F(ModelerRequests, ProfileRequestsRefuseTheirArgumentsBeforeAnythingChanges) {
  const auto region = KvDbRegion::createInstance();
  kvdbSetModelerData(*region, kvSampleSat(700));
  const auto empty = KvDbRegion::createInstance();
  const auto path = KvDbLine::createInstance();
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  impl.attachModeler(KvModelerGeometryPtr(recorder(log, "m").get()));
  const int32_t count = impl.modificationCount();
  cacheWire(impl, -1);
  log.clear();
  struct Case {
    const char* name;
    std::function<KvResult()> run;
    KvResult expected;
  };
  const Case cases[] = {
      {"null region", [&] { return impl.extrudeProfile(nullptr, 5, 0, true); }, eInvalidInput},
      {"region without data", [&] { return impl.extrudeProfile(empty.get(), 5, 0, true); },
       eInvalidInput},
      {"height 1e-6", [&] { return impl.extrudeProfile(region.get(), 1e-6, 0, true); },
       eOutOfRange},
      {"height -1e-6", [&] { return impl.extrudeProfile(region.get(), -1e-6, 0, true); },
       eOutOfRange},
      {"taper a right angle less 1e-6",
       [&] { return impl.extrudeProfile(region.get(), 2e-6, 1.5707953267948966, true); },
       eOutOfRange},
      {"revolve a null region",
       [&] {
         return impl.revolveProfile(nullptr, {0, 0, 0}, {0, 0, 1}, 1, true);
       },
       eInvalidInput},
      {"sweep without a path",
       [&] { return impl.extrudeProfileAlongPath(region.get(), nullptr, 0, true); }, eInvalidInput},
      {"sweep a region without data",
       [&] { return impl.extrudeProfileAlongPath(empty.get(), path.get(), 0, true); },
       eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(impl.wires_.size(), 1u);
  EXPECT_EQ(impl.modificationCount(), count);
  // Just inside both limits the request goes through.
  EXPECT_EQ(impl.extrudeProfile(region.get(), 2e-6, 1.57079, true), eOk);
  EXPECT_EQ(log, Log{"m.extrude region 2e-06 1.57079 1"});
}

// A primitive on an entity without data makes an on-demand modeller for it first.
TEST_F(ModelerRequests, APrimitiveOnAnEmptyEntityMakesItsModellerFirst) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  impl.makeBox(1, 2, 3);
  ASSERT_TRUE(impl.modeler_);
  EXPECT_TRUE(dynamic_cast<KvModelerGeometryOnDemand*>(impl.modeler_.get()));
  EXPECT_EQ(impl.modificationCount(), 1);
  // A modeller already there is the one that builds.
  impl.attachModeler(KvModelerGeometryPtr(recorder(log, "m").get()));
  impl.makeTorus(4, 1);
  EXPECT_EQ(log, Log{"m.makeTorus 4 1"});
  EXPECT_EQ(impl.modificationCount(), 3);
  EXPECT_EQ(impl.getModeler().get(), impl.modeler_.get());
  // The same modeller again still counts as a change and drops the caches.
  cacheWire(impl, -1);
  impl.attachModeler(impl.modeler_);
  EXPECT_TRUE(impl.wires_.empty());
  EXPECT_EQ(impl.modificationCount(), 4);
}

TEST_F(ModelerRequests, TheModellerOfAnyModelerEntityIsReachedByOneAccessor) {
  const auto region = KvDbRegion::createInstance();
  const auto line = KvDbLine::createInstance();
  const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
  EXPECT_FALSE(kvdbModelerGeometryOf(region.get()));
  EXPECT_EQ(kvdbSetModelerGeometryOf(region.get(), KvModelerGeometryPtr(m.get())), eOk);
  EXPECT_EQ(kvdbModelerGeometryOf(region.get()).get(), m.get());
  EXPECT_EQ(implOf(*region).modificationCount(), 1);
  EXPECT_FALSE(kvdbModelerGeometryOf(line.get()));
  EXPECT_FALSE(kvdbModelerGeometryOf(nullptr));
  EXPECT_EQ(kvdbSetModelerGeometryOf(line.get(), KvModelerGeometryPtr(m.get())), eInvalidInput);
  EXPECT_EQ(kvdbSetModelerGeometryOf(region.get(), nullptr), eNullPtr);
  EXPECT_EQ(kvdbSetModelerGeometryOf(nullptr, KvModelerGeometryPtr(m.get())), eNullPtr);
  EXPECT_TRUE(kvdbStringEquals(u"AcDbRegion", KvString(u"AcDbRegion")));
  EXPECT_FALSE(kvdbStringEquals(u"AcDbRegion", KvString(u"ACDBREGION")));
}

// Each kind of modeller entity is reached by the two accessors: solid, region, body, surface.
TEST_F(ModelerRequests, EveryKindOfModelerEntityIsReachedByTheAccessors) {
  const KvSmartPtr<KvDbEntity> entities[] = {
      KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbExtrudedSurface::createInstance().get()),
  };
  for (const KvSmartPtr<KvDbEntity>& entity : entities) {
    SCOPED_TRACE(entity->dynamicClass()->className().toAnsi());
    const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
    EXPECT_FALSE(kvdbModelerGeometryOf(entity.get()));
    EXPECT_EQ(kvdbSetModelerGeometryOf(entity.get(), KvModelerGeometryPtr(m.get())), eOk);
    EXPECT_EQ(implOf(*entity).modeler_.get(), m.get());
    EXPECT_EQ(kvdbModelerGeometryOf(entity.get()).get(), m.get());
  }
}

// Dropping the cached drawing data resets every part of it.
TEST_F(ModelerRequests, DroppingTheCachedDataResetsEveryPart) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  cacheWire(impl, -1);
  impl.wireTransform_ = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  impl.wiresVerified_ = true;
  wrSilhouette record;
  record.up = KvGeVector3d(0, 1, 0);
  impl.silhouettes_.append(record);
  const KvSmartPtr<RecordingModeler> source = recorder(log, "c");
  impl.wireCurveSource_ = KvModelerGeometryPtr(source.get());
  impl.wireCurves_.append(std::shared_ptr<KvGeCurve3d>());
  impl.hasWirePoint_ = true;
  impl.invalidateCachedData();
  EXPECT_EQ(impl.isolineCount_, -1);
  EXPECT_TRUE(impl.wires_.empty());
  EXPECT_TRUE(impl.wireTransform_.isEqualTo(KvGeMatrix3d(), 0.0));
  EXPECT_FALSE(impl.wiresVerified_);
  EXPECT_EQ(impl.silhouettes_.size(), 0u);
  EXPECT_EQ(impl.wireCurveSource_.get(), nullptr);
  EXPECT_TRUE(impl.wireCurves_.isEmpty());
  EXPECT_FALSE(impl.hasWirePoint_);
}

// Data read from a stream take the entity's data's place and count as a change; a null stream
// only asks.
TEST_F(ModelerRequests, DataReadFromAStreamReplaceTheEntitysData) {
  const auto body = KvDbBody::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*body);
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  stream->writeBytes(sat.data(), uint32_t(sat.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  cacheWire(impl, -1);
  EXPECT_EQ(impl.readAcisFromStream(stream.get(), 1), eOk);
  EXPECT_EQ(kvdbModelerDataOf(*body), sat);
  EXPECT_TRUE(impl.wires_.empty());
  EXPECT_EQ(impl.modificationCount(), 1);
  // Without a stream the modeller only answers: no change is counted, the caches still go.
  cacheWire(impl, -1);
  EXPECT_EQ(impl.readAcisFromStream(nullptr, 1), eOk);
  EXPECT_EQ(impl.modificationCount(), 1);
  EXPECT_EQ(kvdbModelerDataOf(*body), sat);
  EXPECT_TRUE(impl.wires_.empty());
}

TEST_F(ModelerRequests, FinishModificationCountsOnlySuccess) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  EXPECT_EQ(impl.finishModification(eGeneralModelingFailure), eGeneralModelingFailure);
  EXPECT_EQ(impl.modificationCount(), 0);
  // Outside a drawing a change is counted but has no GUID to renew.
  EXPECT_EQ(impl.finishModification(eOk), eOk);
  EXPECT_EQ(impl.modificationCount(), 1);
  EXPECT_FALSE(impl.changeGuidSet_);
  EXPECT_TRUE(impl.changeGuid_.isNull());
}

// The registry text of a GUID, read field by field: the bytes come out in their memory order,
// the first three fields little-endian.
TEST_F(ModelerRequests, ChangeGuidTextIsReadOnlyInItsRegistryForm) {
  KvGuid guid;
  ASSERT_TRUE(kvdbParseRegistryGuid(KvString(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), guid));
  const uint8_t expected[16] = {0x3D, 0x2C, 0x1B, 0x0A, 0x5F, 0x4E, 0x71, 0x60,
                                0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
  EXPECT_EQ(std::vector<uint8_t>(guid.bytes(), guid.bytes() + 16),
            std::vector<uint8_t>(expected, expected + 16));
  const KvChar* refused[] = {
      u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",    // no braces
      u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",   // 37 characters
      u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 ",  // no closing brace
      u"{0A1B2C3D4-E5F-6071-8293-A4B5C6D7E8F9}",  // hyphen out of place
      u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8G9}",  // no hexadecimal digit
      u"(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)",  // parentheses
  };
  for (const KvChar* text : refused) {
    KvGuid untouched;
    EXPECT_FALSE(kvdbParseRegistryGuid(KvString(text), untouched)) << KvString(text).toAnsi();
  }
  const KvString fresh = kvdbNewGuidText();
  EXPECT_EQ(fresh.length(), 38);
  ASSERT_TRUE(kvdbParseRegistryGuid(fresh, guid)) << fresh.toAnsi();
  EXPECT_EQ(guid.data3() >> 12, 4) << "random, version 4";
  EXPECT_EQ(guid.data4()[0] & 0xC0, 0x80) << "variant 1";
}

// DXF files carry the change GUID as braced lower-case text: the first three fields as numbers,
// the last eight bytes in their order.
TEST_F(ModelerRequests, ChangeGuidGoesIntoDxfAsBracedLowerCaseText) {
  KvGuid guid;
  ASSERT_TRUE(kvdbParseRegistryGuid(KvString(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), guid));
  EXPECT_EQ(std::string(kvGuidBracedText(guid).toAnsi()), "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  EXPECT_EQ(std::string(kvGuidBracedText(KvGuid()).toAnsi()), "{00000000-0000-0000-0000-000000000000}");
}

// A change of an entity of the drawing that is marked changed renews its GUID each time.
TEST_F(ModelerRequests, EachChangeOfAChangedDrawingEntityGetsANewGuid) {
  const auto solid = KvDb3dSolid::createInstance();
  const KvDbObjectId id = add(solid.get());
  const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
  KvDbModelerGeometryImpl& impl = implOf(*KvDbEntity::cast(open.get()));
  impl.attachModeler(KvModelerGeometryPtr(recorder(log, "m").get()));
  impl.clearState(KvDbObjectState::kGraphicsModified);
  impl.unprovidedOperationW(1);
  EXPECT_FALSE(impl.changeGuidSet_) << "not marked changed";
  impl.setState(KvDbObjectState::kGraphicsModified);
  std::vector<KvGuid> seen;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(impl.unprovidedOperationW(1), eOk);
    EXPECT_TRUE(impl.changeGuidSet_);
    EXPECT_FALSE(impl.changeGuid_.isNull());
    seen.push_back(impl.changeGuid_);
  }
  EXPECT_FALSE(seen[0] == seen[1]);
  // A failed change keeps the GUID.
  const KvSmartPtr<RecordingModeler> failing = recorder(log, "f");
  failing->answer = eGeneralModelingFailure;
  impl.modeler_ = KvModelerGeometryPtr(failing.get());
  EXPECT_EQ(impl.unprovidedOperationW(1), eGeneralModelingFailure);
  EXPECT_TRUE(impl.changeGuid_ == seen[1]);
}

// The entity's colour and material setters reach the faces with the sub-entity flag and recolour
// the cached wires; a face's colour recolours only that face's wires.
TEST_F(ModelerRequests, ColourAndMaterialSettersReachTheFacesAndTheWires) {
  const auto solid = KvDb3dSolid::createInstance();
  const KvDbObjectId id = add(solid.get());
  const KvSmartPtr<KvDbEntity> entity =
      KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
  KvDbModelerGeometryImpl& impl = implOf(*entity);
  impl.attachModeler(KvModelerGeometryPtr(recorder(log, "m").get()));
  struct Case {
    const char* name;
    std::function<void()> set;
    Log calls;
    int32_t wireColor;
    bool clearsMaterialMap;
  };
  KvCmColor red;
  red.assignRgb(250, 2, 3);  // nearest palette entry: 1
  const Case cases[] = {
      {"index 3 to the faces",
       [&] { entity->putColorIndex(3, true); },
       {"m.removeColors"},
       3,
       false},
      {"index 5 to the entity only", [&] { entity->putColorIndex(5, false); }, {}, 5, false},
      {"a true colour", [&] { entity->setColorValue(red, false); }, {}, 1, false},
      {"a material to the faces",
       [&] { entity->putMaterialId(database->byLayerMaterialId(), true); },
       {"m.removeMaterials all"},
       7,
       true},
      {"a material to the entity only",
       [&] { entity->putMaterialId(database->byLayerMaterialId(), false); },
       {},
       7,
       true},
      {"no mapper",
       [&] { entity->putMaterialMapper(nullptr, false); },
       {"m.removeMaterialMappers"},
       7,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    impl.wires_.clear();
    cacheWire(impl, -1, 7);
    impl.materialMap_.assign(1, {1, 0, KvDbObjectId()});
    log.clear();
    const int32_t count = impl.modificationCount();
    c.set();
    EXPECT_EQ(log, c.calls);
    ASSERT_EQ(impl.wires_.size(), 1u);
    EXPECT_EQ(impl.wires_[0].color, c.wireColor);
    EXPECT_EQ(impl.modificationCount(), count + 1);
    EXPECT_EQ(impl.materialMap_.empty(), c.clearsMaterialMap);
  }

  impl.wires_.clear();
  cacheWire(impl, -2, 7);
  cacheWire(impl, -3, 7);
  KvCmColor blue;
  blue.setIndexColor(5);
  log.clear();
  EXPECT_EQ(impl.setSubentityColor({1, 2}, blue), eOk);
  EXPECT_EQ(log, Log{"m.setSubentityColor 1/2 5"});
  EXPECT_EQ(impl.wires_[0].color, 5);
  EXPECT_EQ(impl.wires_[1].color, 7);
}

// The face's material handle becomes the drawing's material the map names for it.
TEST_F(ModelerRequests, SubentityMaterialIsAnsweredThroughTheMaterialMap) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  impl.attachModeler(KvModelerGeometryPtr(recorder(log, "m").get()));
  uint64_t handle = 0;
  EXPECT_EQ(impl.getSubentityMaterial({1, 1}, handle), eOk);
  EXPECT_EQ(handle, 0x700000042ull) << "unmapped: the face's own";
  const KvDbObjectId material = database->byLayerMaterialId();
  impl.materialMap_.push_back({0x42, 0x7, material});
  EXPECT_EQ(impl.getSubentityMaterial({1, 1}, handle), eOk);
  EXPECT_EQ(handle, uint64_t(material.handleValue()));
  KvArray<uint64_t> references;
  impl.collectMaterialReferences(references);
  ASSERT_EQ(references.length(), 2);
  EXPECT_EQ(references[0], 0x700000042ull);
  EXPECT_EQ(references[1], uint64_t(material.handleValue()));
}

// The mesh is made with the materials the drawing resolves for the faces.
TEST_F(ModelerRequests, FaceMeshesAreMadeWithTheDrawingsMaterials) {
  const auto solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*solid);
  KvModelerMeshParameters parameters;
  parameters.p1 = 15.0;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* faceData = nullptr;
  EXPECT_EQ(impl.generateFaceMeshes(&parameters, vertices, faces, faceData), eInvalidInput);
  const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
  impl.attachModeler(KvModelerGeometryPtr(m.get()));
  log.clear();
  EXPECT_EQ(impl.generateFaceMeshes(&parameters, vertices, faces, faceData), eOk);
  EXPECT_EQ(log, Log{"m.generateMesh 15"}) << "outside a drawing no materials resolve";
  const KvDbObjectId material = database->byLayerMaterialId();
  add(solid.get());
  impl.materialMap_.push_back({0x42, 0x7, material});
  log.clear();
  EXPECT_EQ(impl.generateFaceMeshes(&parameters, vertices, faces, faceData), eOk);
  char expected[64];
  std::snprintf(expected, sizeof expected, "m.setMaterialMap 700000042>%llx",
                (unsigned long long)material.handleValue().value());
  EXPECT_EQ(log, (Log{expected, "m.generateMesh 15"}));
  EXPECT_EQ(vertices.length(), 2);
  const KvDbEntity* self = solid.get();
  EXPECT_EQ(m->mapDefault, static_cast<const void*>(self))
      << "the entity, opened through its id, is what faces without a material take";
}

// Booleans in place: the rows where one side is empty move or drop data without the modeller;
// the others reach it with both kinds and translate its answer.
TEST_F(ModelerRequests, BooleansInPlaceMoveDataOrReachTheModeller) {
  struct Case {
    const char* name;
    bool mine, theirs, same;
    int32_t operation;
    KvResult answer;
    KvResult expected;
    const char* keeps;  // the modeller this entity keeps: "a", "b" or ""
    bool otherEmptied;
    Log calls;
  };
  const Case cases[] = {
      {"intersect with nothing", true, false, false, 1, eOk, eOk, "", false, {}},
      {"unite with nothing", true, false, false, 0, eOk, eOk, "a", false, {}},
      {"unite nothing with b", false, true, false, 0, eOk, eOk, "b", true, {}},
      {"subtract b from nothing", false, true, false, 2, eOk, eOk, "", true, {}},
      {"subtract itself", true, true, true, 2, eOk, eOk, "", false, {}},
      {"unite itself", true, true, true, 0, eOk, eOk, "a", false, {}},
      {"subtract b",
       true,
       true,
       false,
       2,
       eOk,
       eOk,
       "a",
       false,
       {"a.setColor 1", "b.setColor 4", "a.booleanOperInPlace db 2 b 2 2"}},
      {"no intersection",
       true,
       true,
       false,
       1,
       eNoIntersections,
       eOk,
       "",
       false,
       {"a.setColor 1", "b.setColor 4", "a.booleanOperInPlace db 1 b 2 2"}},
      {"refused",
       true,
       true,
       false,
       0,
       eInvalidInput,
       eGeneralModelingFailure,
       "a",
       false,
       {"a.setColor 1", "b.setColor 4", "a.booleanOperInPlace db 0 b 2 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto one = KvDb3dSolid::createInstance();
    const auto two = KvDb3dSolid::createInstance();
    add(one.get());
    add(two.get());
    one->putColorIndex(1, false);
    two->putColorIndex(4, false);
    KvDbModelerGeometryImpl& a = implOf(*one);
    KvDbModelerGeometryImpl& b = c.same ? a : implOf(*two);
    const KvSmartPtr<RecordingModeler> ma = recorder(log, "a");
    const KvSmartPtr<RecordingModeler> mb = recorder(log, "b");
    ma->answer = c.answer;
    if (c.mine) a.attachModeler(KvModelerGeometryPtr(ma.get()));
    if (c.theirs && !c.same) b.attachModeler(KvModelerGeometryPtr(mb.get()));
    log.clear();
    EXPECT_EQ(a.combineWith(one.get(), c.operation, &b, 2, 2), c.expected);
    EXPECT_EQ(log, c.calls);
    const KvModelerGeometry* expected = std::string(c.keeps) == "a"   ? ma.get()
                                        : std::string(c.keeps) == "b" ? mb.get()
                                                                      : nullptr;
    EXPECT_EQ(a.modeler_.get(), expected);
    if (!c.same) EXPECT_EQ(!b.modeler_, c.otherEmptied || !c.theirs);
    if (!c.calls.empty()) {
      EXPECT_EQ(one->fetchColorIndex(), KvCmEntityColor::kIndexByLayer)
          << "the colour went into the faces";
    }
  }
  // Kinds other than solid and region, or another operation, are refused.
  const auto one = KvDb3dSolid::createInstance();
  const auto two = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl& a = implOf(*one);
  KvDbModelerGeometryImpl& b = implOf(*two);
  a.attachModeler(KvModelerGeometryPtr(recorder(log, "a").get()));
  b.attachModeler(KvModelerGeometryPtr(recorder(log, "b").get()));
  log.clear();
  EXPECT_EQ(a.combineWith(one.get(), 0, &b, 4, 2), eInvalidInput);
  EXPECT_EQ(a.combineWith(one.get(), 3, &b, 2, 2), eInvalidInput);
  EXPECT_TRUE(log.empty());
}

TEST_F(ModelerRequests, RegionsCombineOnlyInOnePlane) {
  const auto one = KvDbRegion::createInstance();
  const auto two = KvDbRegion::createInstance();
  KvDbModelerGeometryImpl& a = implOf(*one);
  KvDbModelerGeometryImpl& b = implOf(*two);
  const KvSmartPtr<RecordingModeler> ma = recorder(log, "a");
  const KvSmartPtr<RecordingModeler> mb = recorder(log, "b");
  // The recorder's plane lies at the height of its body kind.
  ma->bodyKind = mb->bodyKind = 3;
  a.attachModeler(KvModelerGeometryPtr(ma.get()));
  b.attachModeler(KvModelerGeometryPtr(mb.get()));
  log.clear();
  EXPECT_EQ(a.combineRegionWith(one.get(), 0, &b), eOk);
  EXPECT_EQ(log.back(), "a.booleanOperInPlace none 0 b 3 3");
  mb->bodyKind = 2;
  log.clear();
  EXPECT_EQ(a.combineRegionWith(one.get(), 0, &b), eNonCoplanarGeometry);
  EXPECT_EQ(log, (Log{"a.getPlane", "b.getPlane"}));
}

// A boolean into a new body leaves both entities as they are; a side without data gives a copy
// of the other's data or nothing.
TEST_F(ModelerRequests, BooleansIntoANewBodyLeaveBothEntities) {
  const auto one = KvDbBody::createInstance();
  const auto two = KvDbBody::createInstance();
  KvDbModelerGeometryImpl& a = implOf(*one);
  KvDbModelerGeometryImpl& b = implOf(*two);
  const KvSmartPtr<RecordingModeler> ma = recorder(log, "a");
  const KvSmartPtr<RecordingModeler> mb = recorder(log, "b");
  ma->bodyKind = 4;
  a.attachModeler(KvModelerGeometryPtr(ma.get()));
  b.attachModeler(KvModelerGeometryPtr(mb.get()));
  KvModelerGeometryPtr result;
  KvArray<KvDbEntity*> pieces;
  log.clear();
  EXPECT_EQ(a.combineIntoNew(1, &b, 4, 2, result, &pieces), eOk);
  EXPECT_EQ(log.back(), "a.booleanOper none 1 b 4 2 pieces");
  EXPECT_EQ(result.get(), ma.get());
  EXPECT_EQ(a.modeler_.get(), ma.get());
  EXPECT_EQ(b.modeler_.get(), mb.get());
  EXPECT_EQ(a.combineIntoNew(0, &b, 2, 2, result, nullptr), eInvalidInput) << "this is no sheet";
  EXPECT_FALSE(result);
  EXPECT_EQ(a.combineIntoNew(2, &a, 4, 4, result, nullptr), eNoIntersections);
  EXPECT_EQ(a.combineIntoNew(0, &a, 4, 4, result, nullptr), eOk);
  EXPECT_EQ(result.get(), ma.get());

  // Only the other has data: uniting copies them.
  const auto empty = KvDbBody::createInstance();
  KvDbModelerGeometryImpl& e = implOf(*empty);
  log.clear();
  EXPECT_EQ(e.combineIntoNew(0, &b, 4, 2, result, nullptr), eOk);
  EXPECT_EQ(log, Log{"b.writeAcis 0 1"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->heldBytes(), kvSampleSat(700));
  EXPECT_NE(result.get(), mb.get());
  EXPECT_EQ(e.combineIntoNew(1, &b, 4, 2, result, nullptr), eNoIntersections);
  EXPECT_EQ(a.combineIntoNew(1, &e, 4, 4, result, nullptr), eNoIntersections);
  EXPECT_EQ(a.combineIntoNew(2, &e, 4, 4, result, nullptr), eOk);
  EXPECT_EQ(result->heldBytes(), kvSampleSat(700));
}

// A boolean into a new body: neither side with data gives no intersection, and a modeller that
// refuses the input is a modelling failure.
TEST_F(ModelerRequests, BooleansIntoANewBodyWithoutDataOrRefusedGiveTheirAnswers) {
  const auto one = KvDbBody::createInstance();
  const auto two = KvDbBody::createInstance();
  KvModelerGeometryPtr result;
  for (const int32_t operation : {0, 1, 2})
    EXPECT_EQ(implOf(*one).combineIntoNew(operation, &implOf(*two), 4, 4, result, nullptr),
              eNoIntersections)
        << operation;
  const KvSmartPtr<RecordingModeler> ma = recorder(log, "a");
  ma->bodyKind = 4;
  ma->answer = eInvalidInput;
  implOf(*one).attachModeler(KvModelerGeometryPtr(ma.get()));
  implOf(*two).attachModeler(KvModelerGeometryPtr(recorder(log, "b").get()));
  EXPECT_EQ(implOf(*one).combineIntoNew(0, &implOf(*two), 4, 2, result, nullptr),
            eGeneralModelingFailure);
  EXPECT_FALSE(result);
}

// The B-rep attach passes on a modeller not yet set up, and leaves the handle unattached for any
// other error.
TEST_F(ModelerRequests, TheBrepAttachPassesOnOnlyAModellerNotSetUp) {
  const auto body = KvDbBody::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*body);
  KvBrBrep brep;
  EXPECT_FALSE(impl.attachBrep(brep)) << "no modeller";
  const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
  impl.attachModeler(KvModelerGeometryPtr(m.get()));
  EXPECT_TRUE(impl.attachBrep(brep));
  m->attachRaises = eInvalidInput;
  EXPECT_FALSE(impl.attachBrep(brep));
  m->attachRaises = eNotInitializedYet;
  EXPECT_EQ(codeOfCopy([&] { impl.attachBrep(brep); }), eNotInitializedYet);
}

TEST_F(ModelerRequests, InterferenceReachesTheModellerWithBothBodies) {
  const auto one = KvDb3dSolid::createInstance();
  const auto two = KvDb3dSolid::createInstance();
  add(one.get());
  KvDbModelerGeometryImpl& a = implOf(*one);
  KvDbModelerGeometryImpl& b = implOf(*two);
  bool interferes = true;
  KvDbEntityPtr common;
  EXPECT_EQ(a.checkInterference(&b, true, interferes, common), eOk);
  EXPECT_FALSE(interferes) << "no data, no interference";
  EXPECT_EQ(a.checkInterference(nullptr, false, interferes, common), eInvalidInput);
  a.attachModeler(KvModelerGeometryPtr(recorder(log, "a").get()));
  b.attachModeler(KvModelerGeometryPtr(recorder(log, "b").get()));
  one->putColorIndex(2, false);
  log.clear();
  EXPECT_EQ(a.checkInterference(&b, true, interferes, common), eOk);
  EXPECT_EQ(log, (Log{"a.setColor 2", "a.checkInterference db b 1"}));
  EXPECT_TRUE(interferes);
  EXPECT_TRUE(common);
  log.clear();
  EXPECT_EQ(a.checkInterference(&b, false, interferes, common), eOk);
  EXPECT_EQ(log, Log{"a.checkInterference db b 0"});
  EXPECT_FALSE(common);
}

// The pieces of an explode take the entity's common properties and follow what the array held.
TEST_F(ModelerRequests, ExplodedPiecesTakeTheEntitysProperties) {
  const auto body = KvDbBody::createInstance();
  body->putColorIndex(6, false);
  KvDbModelerGeometryImpl& impl = implOf(*body);
  const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
  impl.attachModeler(KvModelerGeometryPtr(m.get()));
  KvArray<KvDbEntityPtr> entities;
  entities.append(KvDbEntityPtr(KvDbLine::createInstance().get()));
  EXPECT_EQ(impl.explodeToEntities(entities), eOk);
  ASSERT_EQ(entities.length(), 3);
  EXPECT_NE(entities[0]->fetchColorIndex(), 6);
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(entities[i]->fetchColorIndex(), 6) << i;
  m->explodes = false;
  EXPECT_EQ(impl.explodeToEntities(entities), eCannotExplodeEntity);
  EXPECT_EQ(entities.length(), 3);
}

// --- the public operations of the modeller entities ----------------------------------------------

class ModelerEntityOperations : public KvDbEntitiesTest {
 protected:
  Log log;

  KvSmartPtr<RecordingModeler> attach(KvDbEntity& entity, const std::string& name = "m") {
    const KvSmartPtr<RecordingModeler> m = recorder(log, name);
    implOf(entity).attachModeler(KvModelerGeometryPtr(m.get()));
    return m;
  }
};

// Every public operation reaches the modeller with its own arguments and passes on what the
// modeller answered.
TEST_F(ModelerEntityOperations, PublicOperationsReachTheModellerWithTheirArguments) {
  const auto region = KvDbRegion::createInstance();
  const auto solid = KvDb3dSolid::createInstance();
  const auto body = KvDbBody::createInstance();
  const auto surface = KvDbSurface::createInstance();
  const auto otherRegion = KvDbRegion::createInstance();
  const KvDbObjectId solidId = add(solid.get());
  std::vector<KvSmartPtr<RecordingModeler>> modelers;
  const KvDbEntity* all[] = {region.get(), solid.get(), body.get(), surface.get()};
  for (const KvDbEntity* e : all)
    modelers.push_back(attach(*const_cast<KvDbEntity*>(e)));
  modelers[0]->planeNormal = KvGeVector3d(0, 1, 0);
  KvArray<KvGePoint3d> points;
  KvArray<KvDbFullSubentPath> paths;
  KvArray<intptr_t> markers;
  double value = 0;
  KvGeVector3d normal;
  struct Case {
    const char* call;
    std::function<bool()> run;  // whether the answer is what the modeller's answer makes it
  };
  const Case cases[] = {
      {"m.getPlane",
       [&] { return region->normal(normal) == eOk && sameVector(normal, KvGeVector3d(0, 1, 0)); }},
      {"m.getTotalEdgeLength", [&] { return region->perimeter(value) == eOk && value == 12.0; }},
      {"m.getRegionArea", [&] { return region->fetchArea(value) == eOk && value == 2.5; }},
      {"m.getRegionArea", [&] { return solid->fetchArea(value) == eOk && value == 2.5; }},
      {"m.C (1,2,3)",
       [&] {
         double perimeter = 0, area = 0, moments[2], product = 0, principal[2], radii[2];
         KvGePoint2d centroid, low, high;
         KvGeVector2d axes[2];
         return region->areaProperties({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, perimeter, area, centroid,
                                       moments, product, principal, axes, radii, low,
                                       high) == eOk &&
                area == 4.5;
       }},
      {"m.U entity 7", [&] { return region->intersectWith(otherRegion.get(), 7, points) == eOk; }},
      {"m.T entity 6",
       [&] {
         return region->intersectWithProjected(otherRegion.get(), 6, KvGePlane(), points) == eOk;
       }},
      {"m.subentPathsAtMarker 2 14 1",
       [&] {
         paths.clear();
         return solid->subentPathsAtMarker(2, 14, {}, KvGeMatrix3d(), paths) == eOk &&
                paths.length() == 1 && paths[0].objectIds.length() == 1 &&
                paths[0].objectIds[0] == solidId && paths[0].subentId == KvDbSubentId{2, 3};
       }},
      {"m.getMarkersAtSubentPath 1/5",
       [&] {
         KvDbFullSubentPath path;
         path.subentId = {1, 5};
         markers.clear();
         return body->markersAtSubentPath(path, markers) == eOk && markers.length() == 1 &&
                markers[0] == 21;
       }},
      {"m.copySubentity 3/2",
       [&] {
         KvDbFullSubentPath path;
         path.subentId = {3, 2};
         const KvDbEntityPtr made = surface->subentObject(path);
         return made && made->isKindOf(KvDbLine::staticClass());
       }},
      {"m.AA 4",
       [&] {
         return body->subentQueryA(4) == KvModelerTwoWords{4, 5};
       }},
      {"m.AB 4", [&] { return surface->subentQueryB(4) == 8; }},
      {"m.R 7", [&] { return surface->surfaceQueryA(7) == eOk; }},
      {"m.S 0.5", [&] { return surface->surfaceQueryB(0.5, nullptr, nullptr) == eOk; }},
      {"m.AF", [&] { return surface->surfaceQueryC(nullptr, nullptr) == eOk; }},
      {"m.AG 0", [&] { return surface->surfaceEditB(nullptr, nullptr, nullptr) == eOk; }},
      {"m.AH entity 0",
       [&] { return surface->surfaceEditC(KvDbEntityPtr(region.get()), nullptr, nullptr) == eOk; }},
      {"m.AK 9", [&] { return surface->surfaceEditF(9) == eOk; }},
      {"m.setSubentityColor 2/4 5",
       [&] {
         KvCmColor blue;
         blue.setIndexColor(5);
         return surface->setSubentColor({2, 4}, blue) == eOk;
       }},
      {"m.getSubentityColor 1/4",
       [&] {
         KvCmColor color;
         return surface->subentColor({1, 4}, color) == eOk && color.indexValue() == 3;
       }},
      {"m.setSubentityMaterial 1/2",
       [&] {
         return surface->setSubentMaterial({1, 2}, KvDbObjectId()) == eOk;
       }},
      {"m.setSubentityMaterialMapper 1/3 2 3 1",
       [&] {
         KvGiMapper mapper;
         mapper.projection = 2;
         mapper.uTiling = 3;
         mapper.autoTransform = 1;
         return surface->setSubentMaterialMapper({1, 3}, mapper) == eOk;
       }},
      {"m.getSubentityMaterialMapper 1/6",
       [&] {
         KvGiMapper mapper;
         return surface->subentMaterialMapper({1, 6}, mapper) == eOk && mapper.projection == 2 &&
                mapper.uTiling == 3 && mapper.autoTransform == 4;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    log.clear();
    EXPECT_TRUE(c.run());
    EXPECT_EQ(log, Log{c.call});
  }
  // A failure of the modeller comes back unchanged and fills no mapper.
  for (const KvSmartPtr<RecordingModeler>& m : modelers)
    m->answer = eGeneralModelingFailure;
  KvGiMapper untouched;
  untouched.projection = 1;
  EXPECT_EQ(surface->subentMaterialMapper({1, 6}, untouched), eGeneralModelingFailure);
  EXPECT_EQ(untouched.projection, 1);
  EXPECT_EQ(region->normal(normal), eGeneralModelingFailure);
  EXPECT_TRUE(sameVector(normal, KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(surface->surfaceEditF(1), eGeneralModelingFailure);
}

// The edits count a success and drop the cached wires; the queries do neither.
TEST_F(ModelerEntityOperations, SurfaceEditsRunInsideTheChangeBracket) {
  const auto surface = KvDbSurface::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*surface);
  EXPECT_EQ(surface->surfaceEditB(nullptr, nullptr, nullptr), eInvalidInput) << "no modeller";
  EXPECT_EQ(surface->surfaceQueryA(1), eInvalidInput);
  const KvSmartPtr<RecordingModeler> m = attach(*surface);
  struct Case {
    const char* name;
    std::function<KvResult()> run;
    bool edits;
  };
  const Case cases[] = {
      {"A", [&] { return surface->surfaceEditA(KvDbLine::createInstance()); }, true},
      {"B", [&] { return surface->surfaceEditB(nullptr, nullptr, nullptr); }, true},
      {"C", [&] { return surface->surfaceEditC(nullptr, nullptr, nullptr); }, true},
      {"F", [&] { return surface->surfaceEditF(2); }, true},
      {"query A", [&] { return surface->surfaceQueryA(2); }, false},
      {"U isolines",
       [&] {
         surface->putUIsolines(3);
         return eOk;
       },
       true},
      {"V isolines",
       [&] {
         surface->putVIsolines(8);
         return eOk;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cacheWire(impl, -1);
    const int32_t before = surface->changeCount();
    EXPECT_EQ(c.run(), eOk);
    EXPECT_EQ(impl.wires_.empty(), c.edits);
    EXPECT_EQ(surface->changeCount() - before, c.edits ? 1 : 0);
    impl.wires_.clear();
  }
  // Another surface class tells the modeller through the fourth value.
  const auto extruded = KvDbExtrudedSurface::createInstance();
  attach(*extruded, "x");
  log.clear();
  EXPECT_EQ(extruded->surfaceEditB(nullptr, nullptr, nullptr), eOk);
  EXPECT_EQ(extruded->surfaceEditC(nullptr, nullptr, nullptr), eOk);
  EXPECT_EQ(extruded->surfaceEditA(KvDbLine::createInstance()), eOk);
  EXPECT_EQ(log, (Log{"x.AG 1", "x.AH null 1", "x.D line"}));
}

// Wrong arguments are refused before the modeller is asked or anything changes.
TEST_F(ModelerEntityOperations, ArgumentChecksComeBeforeAnythingChanges) {
  const auto region = KvDbRegion::createInstance();
  const auto solid = KvDb3dSolid::createInstance();
  const auto surface = KvDbSurface::createInstance();
  const auto line = KvDbLine::createInstance();
  attach(*region);
  attach(*solid);
  attach(*surface);
  for (KvDbEntity* e :
       {static_cast<KvDbEntity*>(region.get()), static_cast<KvDbEntity*>(solid.get()),
        static_cast<KvDbEntity*>(surface.get())})
    cacheWire(implOf(*e), -1);
  KvSmartPtr<KvDbSurface> made;
  KvArray<KvDbEntityPtr> pieces;
  KvArray<KvGePoint3d> points;
  KvCmColor color;
  KvDbObjectId material;
  bool interferes = false;
  KvDbEntityPtr common;
  KvGiMapper mapper;
  struct Case {
    const char* name;
    std::function<KvResult()> run;
    KvResult expected;
  };
  const Case cases[] = {
      {"region boolean with null", [&] { return region->applyBoolean(0, nullptr); }, eInvalidInput},
      {"solid boolean with null", [&] { return solid->applyBoolean(2, nullptr); }, eInvalidInput},
      {"interference with null",
       [&] { return solid->checkInterference(nullptr, true, interferes, common); }, eInvalidInput},
      {"unite with null", [&] { return surface->uniteWith(nullptr, made); }, eInvalidInput},
      {"subtract null", [&] { return surface->subtract(nullptr, made); }, eInvalidInput},
      {"intersect with null", [&] { return surface->intersectWith(nullptr, pieces); },
       eInvalidInput},
      {"intersect with no entity", [&] { return surface->intersectWithEntity(nullptr, pieces); },
       eInvalidInput},
      {"edit with no entity", [&] { return surface->surfaceEditA(nullptr); }, eInvalidInput},
      {"intersect with a line", [&] { return surface->intersectWithEntity(line.get(), pieces); },
       eNotApplicable},
      {"region with a solid", [&] { return region->intersectWith(solid.get(), 1, points); },
       eNotImplementedYet},
      {"vertex colour",
       [&] {
         return surface->setSubentColor({3, 1}, color);
       },
       eInvalidInput},
      {"vertex colour query",
       [&] {
         return surface->subentColor({3, 1}, color);
       },
       eInvalidInput},
      {"edge material",
       [&] {
         return surface->setSubentMaterial({2, 1}, material);
       },
       eInvalidInput},
      {"edge material query",
       [&] {
         return surface->subentMaterial({2, 1}, material);
       },
       eInvalidInput},
      {"face material outside a drawing",
       [&] {
         return surface->subentMaterial({1, 1}, material);
       },
       eInvalidInput},
      {"edge mapper",
       [&] {
         return surface->setSubentMaterialMapper({2, 1}, mapper);
       },
       eInvalidInput},
      {"edge mapper query",
       [&] {
         return surface->subentMaterialMapper({2, 1}, mapper);
       },
       eInvalidInput},
      {"a marker beyond 32 bits",
       [&] {
         KvArray<KvDbFullSubentPath> paths;
         return solid->subentPathsAtMarker(1, intptr_t(1) << 40, {}, KvGeMatrix3d(), paths);
       },
       eInvalidInput},
  };
  log.clear();
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(pieces.isEmpty());
  EXPECT_FALSE(made);
  for (KvDbEntity* e :
       {static_cast<KvDbEntity*>(region.get()), static_cast<KvDbEntity*>(solid.get()),
        static_cast<KvDbEntity*>(surface.get())}) {
    EXPECT_EQ(implOf(*e).wires_.size(), 1u);
    EXPECT_EQ(implOf(*e).modificationCount(), 1) << "only the attach counted";
  }
}

// Without data a region answers the fixed values: the plane query refuses, the measurements
// are zeros.
TEST_F(ModelerEntityOperations, AnEmptyRegionAnswersItsFixedValues) {
  const auto region = KvDbRegion::createInstance();
  KvGeVector3d normal(5, 5, 5);
  EXPECT_EQ(region->normal(normal), eInvalidInput);
  EXPECT_TRUE(sameVector(normal, KvGeVector3d(0, 0, 1)));
  double perimeter = -1, area = -1, moments[2] = {-1, -1}, product = -1, principal[2] = {-1, -1},
         radii[2] = {-1, -1};
  KvGePoint2d centroid(7, 7), low(7, 7), high(7, 7);
  KvGeVector2d axes[2] = {KvGeVector2d(7, 7), KvGeVector2d(7, 7)};
  EXPECT_EQ(region->perimeter(perimeter), eOk);
  EXPECT_EQ(perimeter, 0.0);
  EXPECT_EQ(region->areaProperties({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, perimeter, area, centroid,
                                   moments, product, principal, axes, radii, low, high),
            eOk);
  const double zeros[] = {perimeter,    area,         moments[0], moments[1], product,
                          principal[0], principal[1], radii[0],   radii[1]};
  for (const double z : zeros)
    EXPECT_EQ(z, 0.0);
  EXPECT_EQ(centroid, KvGePoint2d(0, 0));
  EXPECT_EQ(low, KvGePoint2d(0, 0));
  EXPECT_EQ(high, KvGePoint2d(0, 0));
  EXPECT_TRUE(sameVector(axes[0], KvGeVector2d(1, 0)));
  EXPECT_TRUE(sameVector(axes[1], KvGeVector2d(0, 1)));
  EXPECT_EQ(region->fetchArea(area), eOk);
  EXPECT_EQ(area, 0.0);
  KvArray<KvGePoint3d> points;
  const auto other = KvDbRegion::createInstance();
  EXPECT_EQ(region->intersectWith(other.get(), 1, points), eOk) << "nothing to intersect";
  KvGePlane plane;
  int32_t planarity = 0;
  EXPECT_EQ(region->fetchPlane(plane, planarity), eInvalidInput);
  EXPECT_EQ(planarity, 1);
  EXPECT_TRUE(region->isEmpty());
}

// A region boolean empties the other region on success; regions in two planes stay as they are.
TEST_F(ModelerEntityOperations, RegionBooleansEmptyTheOtherRegionOnSuccess) {
  struct Case {
    const char* name;
    int32_t operation;
    bool samePlane;
    bool withItself;
    KvResult expected;
    bool keepsOwn;
    bool otherKept;
  };
  const Case cases[] = {
      {"union", 0, true, false, eOk, true, false},
      {"subtraction", 2, true, false, eOk, true, false},
      {"two planes", 0, false, false, eNonCoplanarGeometry, true, true},
      {"intersection with itself", 1, true, true, eOk, true, true},
      {"subtraction of itself", 2, true, true, eOk, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto one = KvDbRegion::createInstance();
    const auto two = KvDbRegion::createInstance();
    const KvSmartPtr<RecordingModeler> a = attach(*one, "a");
    const KvSmartPtr<RecordingModeler> b = attach(*two, "b");
    a->bodyKind = 3;
    b->bodyKind = c.samePlane ? 3 : 2;
    KvDbRegion* other = c.withItself ? one.get() : two.get();
    EXPECT_EQ(one->applyBoolean(c.operation, other), c.expected);
    EXPECT_EQ(implOf(*one).modeler_.get() == a.get(), c.keepsOwn);
    if (!c.withItself) EXPECT_EQ(implOf(*two).modeler_.get() == b.get(), c.otherKept);
  }
}

// Bodies and solids explode through the modeller; a body that yields one body only cannot.
TEST_F(ModelerEntityOperations, ATwoBodySolidExplodesIntoTwoBodies) {
  const auto solid = KvDb3dSolid::createInstance();
  solid->putColorIndex(4, false);
  KvArray<KvDbObjectPtr> pieces;
  EXPECT_EQ(solid->explodeEntity(pieces), eNotApplicable) << "no data";
  attach(*solid)->explodedBodies = 2;
  EXPECT_EQ(solid->explodeEntity(pieces), eOk);
  ASSERT_EQ(pieces.length(), 2);
  for (const KvDbObjectPtr& piece : pieces) {
    ASSERT_TRUE(piece->isKindOf(KvDbBody::staticClass()));
    EXPECT_EQ(KvDbEntity::cast(piece.get())->fetchColorIndex(), 4);
  }
  struct Case {
    int32_t bodies;
    KvResult expected;
    int32_t added;
  };
  const Case cases[] = {{1, eNotApplicable, 0}, {2, eOk, 2}, {0, eOk, 2}};  // 0: two lines
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bodies);
    const auto body = KvDbBody::createInstance();
    attach(*body)->explodedBodies = c.bodies;
    KvArray<KvDbObjectPtr> parts;
    parts.append(KvDbObjectPtr(KvDbLine::createInstance().get()));
    EXPECT_EQ(body->explodeEntity(parts), c.expected);
    EXPECT_EQ(parts.length(), 1 + c.added);
  }
}

// Solid booleans and interference reach the modeller with solid kinds on both sides.
// No history service records the change, so a modelling operation drops the solid's link to a
// history that no longer describes it.
TEST_F(ModelerEntityOperations, AModellingChangeDropsTheSolidsHistoryLink) {
  const auto solid = KvDb3dSolid::createInstance();
  const auto history = KvDbBody::createInstance();
  const KvDbObjectId historyId = add(history.get());
  attach(*solid);
  solid->setHistoryId(historyId);
  KvGePlane plane;
  EXPECT_EQ(implOf(*solid).getPlane(plane), eOk);
  EXPECT_EQ(solid->historyId(), historyId) << "a query changes nothing";
  EXPECT_EQ(implOf(*solid).unprovidedOperationW(1), eOk);
  EXPECT_TRUE(solid->historyId().isNull());

  // A transform that fails keeps the link; one that succeeds drops it.
  const KvSmartPtr<RecordingModeler> m = attach(*solid, "t");
  m->transforms = false;
  solid->setHistoryId(historyId);
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0));
  EXPECT_EQ(solid->transformBy(move), eNotImplementedYet);
  EXPECT_EQ(solid->historyId(), historyId);
  m->transforms = true;
  EXPECT_EQ(solid->transformBy(move), eOk);
  EXPECT_TRUE(solid->historyId().isNull());
}

// A transform moves the extended data's world positions with the body, and only when the body
// moved.
TEST_F(ModelerEntityOperations, ATransformMovesTheExtendedDataOnlyWithTheBody) {
  database->ensureRegApp(KvString(u"MINE"));
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  const KvSmartPtr<KvDbEntity> entities[] = {
      KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get()),
  };
  for (const KvSmartPtr<KvDbEntity>& entity : entities) {
    SCOPED_TRACE(entity->dynamicClass()->className().toAnsi());
    add(entity.get());
    const KvSmartPtr<RecordingModeler> m = attach(*entity);
    const KvResBufPtr head = KvResBuf::createWithString(1001, u"MINE");
    const KvResBufPtr at = KvResBuf::create(1011);
    at->storePoint3d(KvGePoint3d(0, 0, 0));
    head->linkNext(at.get());
    entity->setXData(head.get());
    const auto position = [&] {
      const KvResBufPtr xdata = entity->xDataFor(KvString(u"MINE"));
      return xdata && xdata->nextInChain() ? xdata->nextInChain()->point3dValue() : KvGePoint3d();
    };
    m->transforms = false;
    EXPECT_NE(entity->transformEntity(move), eOk);
    EXPECT_TRUE(position() == KvGePoint3d(0, 0, 0));
    m->transforms = true;
    EXPECT_EQ(entity->transformEntity(move), eOk);
    EXPECT_TRUE(position() == KvGePoint3d(1, 2, 3));
  }
}

TEST_F(ModelerEntityOperations, SolidBooleansAndInterferenceReachTheModeller) {
  const auto one = KvDb3dSolid::createInstance();
  const auto two = KvDb3dSolid::createInstance();
  attach(*one, "a");
  const KvSmartPtr<RecordingModeler> b = attach(*two, "b");
  log.clear();
  EXPECT_EQ(one->applyBoolean(1, two.get()), eOk);
  EXPECT_EQ(log.back(), "a.booleanOperInPlace none 1 b 2 2");
  EXPECT_FALSE(implOf(*two).modeler_) << "the other solid's volume went into this one";
  attach(*two, "c");
  bool interferes = false;
  KvDbEntityPtr common;
  log.clear();
  EXPECT_EQ(one->checkInterference(two.get(), true, interferes, common), eOk);
  EXPECT_EQ(log.back(), "a.checkInterference none c 1");
  EXPECT_TRUE(interferes);
  EXPECT_TRUE(common);
}

// A plain surface takes a boolean's result; any other surface class gets a new plain surface.
TEST_F(ModelerEntityOperations, SurfaceBooleansReplaceAPlainSurfaceOrMakeANewOne) {
  const auto plain = KvDbSurface::createInstance();
  const auto other = KvDbSurface::createInstance();
  const KvSmartPtr<RecordingModeler> a = attach(*plain, "a");
  a->bodyKind = 4;
  attach(*other, "b");
  KvSmartPtr<KvDbSurface> made;
  log.clear();
  EXPECT_EQ(plain->uniteWith(other.get(), made), eOk);
  EXPECT_EQ(log.back(), "a.booleanOper none 0 b 4 4 no pieces");
  EXPECT_FALSE(made) << "in place";
  EXPECT_EQ(implOf(*plain).modeler_.get(), a.get());
  // Taking the result in place gives the entity's own colour back to the layer.
  plain->putColorIndex(1, false);
  KvArray<KvDbEntityPtr> intersected;
  log.clear();
  EXPECT_EQ(plain->intersectWith(other.get(), intersected), eOk);
  EXPECT_EQ(log.back(), "a.booleanOper none 1 b 4 4 no pieces");
  EXPECT_TRUE(intersected.isEmpty()) << "in place";
  EXPECT_EQ(plain->fetchColorIndex(), KvCmEntityColor::kIndexByLayer);

  const auto extruded = KvDbExtrudedSurface::createInstance();
  const KvSmartPtr<RecordingModeler> x = attach(*extruded, "x");
  x->bodyKind = 4;
  const int32_t count = extruded->changeCount();
  log.clear();
  EXPECT_EQ(extruded->subtract(other.get(), made), eOk);
  EXPECT_EQ(log.back(), "x.booleanOper none 2 b 4 4 no pieces");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->dynamicClass(), KvDbSurface::staticClass());
  EXPECT_EQ(implOf(*made).modeler_.get(), x.get());
  EXPECT_EQ(extruded->changeCount(), count) << "the extruded surface keeps its shape";
  extruded->putColorIndex(3, false);
  const int32_t before = extruded->changeCount();
  log.clear();
  EXPECT_EQ(extruded->intersectWith(other.get(), intersected), eOk);
  EXPECT_EQ(log.back(), "x.booleanOper none 1 b 4 4 no pieces");
  ASSERT_EQ(intersected.length(), 1);
  EXPECT_EQ(intersected[0]->dynamicClass(), KvDbSurface::staticClass());
  EXPECT_EQ(implOf(*intersected[0]).modeler_.get(), x.get());
  EXPECT_EQ(extruded->changeCount(), before);
  EXPECT_EQ(extruded->fetchColorIndex(), 3) << "a new surface leaves the colour alone";

  KvArray<KvDbEntityPtr> pieces;
  const auto solid = KvDb3dSolid::createInstance();
  attach(*solid, "s");
  log.clear();
  EXPECT_EQ(plain->intersectWithEntity(solid.get(), pieces), eOk);
  EXPECT_EQ(log.back(), "a.booleanOper none 1 s 4 2 no pieces");
  ASSERT_EQ(pieces.length(), 1);
  EXPECT_EQ(pieces[0]->dynamicClass(), KvDbSurface::staticClass());

  // A region is refused by the boolean; a body goes with the kind its modeller reports.
  const auto region = KvDbRegion::createInstance();
  attach(*region, "r");
  log.clear();
  EXPECT_EQ(plain->intersectWithEntity(region.get(), pieces), eInvalidInput);
  EXPECT_TRUE(log.empty());
  const auto body = KvDbBody::createInstance();
  attach(*body, "y")->bodyKind = 4;
  EXPECT_EQ(plain->intersectWithEntity(body.get(), pieces), eOk);
  EXPECT_EQ(log.back(), "a.booleanOper none 1 y 4 4 no pieces");
  EXPECT_EQ(pieces.length(), 2);
}

// A plane surface takes a union's result itself only from another plane surface in its own
// plane; with any other surface, or out of its plane, the result comes as a new plain surface.
TEST_F(ModelerEntityOperations, PlaneSurfacesUniteInPlaceOnlyWhenCoplanar) {
  const struct Case {
    const char* what;
    bool selfPlane, otherPlane;
    KvGeVector3d otherNormal;
    int32_t otherOffset;  // the recorder's plane lies at this height
    bool inPlace;
  } cases[] = {
      {"two plane surfaces in one plane", true, true, {0, 0, -1}, 4, true},
      {"two parallel plane surfaces", true, true, {0, 0, 1}, 5, false},
      {"two crossing plane surfaces", true, true, {0, 1, 0}, 4, false},
      {"a plane surface with a plain one", true, false, {0, 0, 1}, 4, false},
      {"a plain surface with a plane one", false, true, {0, 1, 0}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSurface> self =
        c.selfPlane ? KvSmartPtr<KvDbSurface>(KvDbPlaneSurface::createInstance())
                    : KvDbSurface::createInstance();
    const KvSmartPtr<KvDbSurface> other =
        c.otherPlane ? KvSmartPtr<KvDbSurface>(KvDbPlaneSurface::createInstance())
                     : KvDbSurface::createInstance();
    const KvSmartPtr<RecordingModeler> a = attach(*self, "a");
    a->bodyKind = 4;
    const KvSmartPtr<RecordingModeler> b = attach(*other, "b");
    b->bodyKind = c.otherOffset;
    b->planeNormal = c.otherNormal;
    const int32_t count = self->changeCount();
    KvSmartPtr<KvDbSurface> made;
    log.clear();
    EXPECT_EQ(self->uniteWith(other.get(), made), eOk);
    EXPECT_EQ(log.back(), "a.booleanOper none 0 b 4 4 no pieces");
    EXPECT_EQ(!made, c.inPlace);
    if (made) {
      EXPECT_EQ(made->dynamicClass(), KvDbSurface::staticClass());
      EXPECT_EQ(implOf(*made).modeler_.get(), a.get());
      EXPECT_EQ(self->changeCount(), count) << "the surface keeps its shape";
    }
  }
}

// A face's material is answered as the id of the drawing's material the modeller names; a drawing
// whose material dictionary entry names something else than a dictionary has none to answer.
TEST_F(ModelerEntityOperations, ASurfaceFacesMaterialIsAMaterialOfItsDrawing) {
  KvDbObjectId& named = database->databaseImpl()->header_.ids.namedObjectsDictionary;
  named = database->addObject(KvDbDictionary::createInstance().get());
  const auto surface = KvDbSurface::createInstance();
  add(surface.get());
  attach(*surface);
  // The material classes belong to the objects module; any object of the drawing stands in.
  const KvDbObjectId byLayer = add(KvDbLine::createInstance().get());
  implOf(*surface).materialMap_.push_back({0x42, 0x7, byLayer});
  KvDbObjectId material;
  EXPECT_EQ(surface->subentMaterial({1, 1}, material), eOk);
  EXPECT_EQ(material, byLayer);

  const KvDbObjectId materials = database->materialDictionaryId(true);
  ASSERT_FALSE(materials.isNull());
  materials.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(u"ACAD_MATERIAL"), KvDbXrecord::createInstance().get());
  material = KvDbObjectId();
  EXPECT_EQ(codeOfCopy([&] { surface->subentMaterial({1, 1}, material); }), eNotThatKindOfClass);
  EXPECT_TRUE(material.isNull());
}

// The modeller as held, its replacement, the change count and the data read from a stream.
TEST_F(ModelerEntityOperations, TheDataAreReplacedThroughTheEntity) {
  const auto body = KvDbBody::createInstance();
  EXPECT_TRUE(body->isEmpty());
  EXPECT_EQ(body->modelerGeometry(), nullptr);
  {
    // Without data nothing is written, and the body stays empty.
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(2048);
    EXPECT_EQ(body->writeAcisData(out.get(), 0), eOk);
    EXPECT_EQ(out->size(), 0u);
    EXPECT_TRUE(body->isEmpty());
  }
  const KvSmartPtr<RecordingModeler> m = recorder(log, "m");
  EXPECT_EQ(body->setModelerGeometry(KvModelerGeometryPtr(m.get())), eOk);
  EXPECT_EQ(body->modelerGeometry(), m.get());
  EXPECT_FALSE(body->isEmpty());
  EXPECT_EQ(body->changeCount(), 1);
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  stream->writeBytes(sat.data(), uint32_t(sat.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  int32_t word = 0;
  log.clear();
  EXPECT_EQ(body->readAcisData(stream.get(), &word), eOk);
  EXPECT_EQ(log, Log{format("m.readAcis %zu 1", sat.size())});
  EXPECT_EQ(word, 0x1000000 | 21800);
  EXPECT_EQ(body->changeCount(), 2);
  EXPECT_EQ(body->readAcisData(nullptr, nullptr), eOk);
  EXPECT_EQ(body->changeCount(), 2) << "a null stream only asks";
  EXPECT_EQ(body->setModelerGeometry(nullptr), eOk);
  EXPECT_TRUE(body->isEmpty());
}

// A modeller entity of a drawing gets its change GUID at the first close after it was added;
// a later close keeps it, and an entity outside a drawing never gets one.
TEST_F(ModelerEntityOperations, TheFirstCloseGivesANewEntityItsChangeGuid) {
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const auto loose = KvDbRegion::createInstance();
  kvdbSetModelerData(*loose, sat);
  loose->beforeClose();
  EXPECT_FALSE(implOf(*loose).changeGuidSet_);
  struct Case {
    const char* name;
    std::function<KvSmartPtr<KvDbEntity>()> make;
  };
  const Case cases[] = {
      {"solid", [] { return KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()); }},
      {"region", [] { return KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()); }},
      {"body", [] { return KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()); }},
      {"surface", [] { return KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbEntity> entity = c.make();
      kvdbSetModelerData(*entity, sat);
      id = add(entity.get());
      EXPECT_FALSE(implOf(*entity).changeGuidSet_);
    }
    KvGuid first;
    {
      const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
      KvDbModelerGeometryImpl& impl = implOf(*KvDbEntity::cast(open.get()));
      ASSERT_TRUE(impl.changeGuidSet_);
      first = impl.changeGuid_;
      EXPECT_FALSE(first.isNull());
    }
    const KvSmartPtr<KvDbObject> again = id.openOrThrow(KvDb::openForReading);
    EXPECT_TRUE(implOf(*KvDbEntity::cast(again.get())).changeGuid_ == first);
  }
}

// A copy takes the other entity's data and keeps the entity's own extended data; an entity of
// another class is refused.
TEST_F(ModelerEntityOperations, ACopyTakesTheDataAndKeepsItsOwnExtendedData) {
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const auto source = KvDb3dSolid::createInstance();
  const auto target = KvDb3dSolid::createInstance();
  add(source.get());
  add(target.get());
  kvdbSetModelerData(*source, sat);
  database->ensureRegApp(KvString(u"MINE"));
  database->ensureRegApp(KvString(u"THEIRS"));
  const auto xdata = [](const KvChar* app, const KvChar* text) {
    const KvResBufPtr head = KvResBuf::createWithString(1001, app);
    head->linkNext(KvResBuf::createWithString(1000, text).get());
    return head;
  };
  source->setXData(xdata(u"THEIRS", u"source").get());
  target->setXData(xdata(u"MINE", u"target").get());
  target->assignFrom(source.get());
  EXPECT_EQ(kvdbModelerDataOf(*target), sat);
  EXPECT_TRUE(target->xDataFor(KvString(u"MINE")));
  EXPECT_FALSE(target->xDataFor(KvString(u"THEIRS")));
  const auto region = KvDbRegion::createInstance();
  EXPECT_EQ(codeOfCopy([&] { region->assignFrom(source.get()); }), eWrongObjectType);
  EXPECT_TRUE(region->isEmpty());
  // Between surface classes only the surface's part travels.
  const auto extruded = KvDbExtrudedSurface::createInstance();
  kvdbSetModelerData(*extruded, sat);
  extruded->putUIsolines(3);
  extruded->putVIsolines(9);
  extruded->setXData(xdata(u"THEIRS", u"extruded").get());
  const auto plain = KvDbSurface::createInstance();
  plain->assignFrom(extruded.get());
  EXPECT_TRUE(plain->xDataFor(KvString(u"THEIRS"))) << "with the other's extended data";
  EXPECT_EQ(plain->dynamicClass(), KvDbSurface::staticClass());
  EXPECT_EQ(kvdbModelerDataOf(*plain), sat);
  EXPECT_EQ(plain->fetchUIsolines(), 3);
  EXPECT_EQ(plain->fetchVIsolines(), 9);
  EXPECT_EQ(codeOfCopy([&] { plain->assignFrom(source.get()); }), eWrongObjectType);
}

class CopiedReactor : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onCopied(const KvDbObject* object, const KvDbObject* copy) override {
    pairs.push_back({object, copy});
  }
  std::vector<std::pair<const KvDbObject*, const KvDbObject*>> pairs;
};

// A copy between surface classes joins the other's drawing, refuses one of another drawing,
// keeps its own persistent reactors and tells the other's reactors of the copy.
TEST_F(ModelerEntityOperations, ACopyBetweenSurfaceClassesStaysInOneDrawing) {
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const auto extruded = KvDbExtrudedSurface::createInstance();
  kvdbSetModelerData(*extruded, sat);
  add(extruded.get());
  const KvSmartPtr<CopiedReactor> reactor(new CopiedReactor(), kvAdopt);
  extruded->addTransientReactor(reactor.get());
  const KvDbObjectId watcher = add(KvDbLine::createInstance().get());
  const auto loose = KvDbSurface::createInstance();
  loose->attachPersistentReactor(watcher);
  loose->assignFrom(extruded.get());
  EXPECT_EQ(KvDbObjectImpl::of(loose.get())->database_, database.get());
  EXPECT_EQ(kvdbModelerDataOf(*loose), sat);
  const KvArray<KvDbObjectId> kept = loose->persistentReactorIds();
  ASSERT_EQ(kept.length(), 1);
  EXPECT_EQ(kept[0], watcher);
  ASSERT_EQ(reactor->pairs.size(), 1u);
  EXPECT_EQ(reactor->pairs[0].first, extruded.get());
  EXPECT_EQ(reactor->pairs[0].second, loose.get());
  extruded->removeTransientReactor(reactor.get());

  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const auto elsewhere = KvDbSurface::createInstance();
  other->addObject(elsewhere.get());
  EXPECT_EQ(codeOfCopy([&] { elsewhere->assignFrom(extruded.get()); }), eWrongDatabase);
  EXPECT_TRUE(elsewhere->isEmpty());
}

// A failed read of the common fields raises its error at once: nothing of the modeller part
// is read, and the entity keeps the data it had.
TEST_F(ModelerEntityOperations, ADwgReadStopsAtAFailingCommonField) {
  const std::vector<uint8_t> sat = kvSampleSat(700);
  const struct {
    const char* name;
    std::function<KvSmartPtr<KvDbEntity>()> make;
  } cases[] = {
      {"solid", [] { return KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()); }},
      {"region", [] { return KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()); }},
      {"body", [] { return KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbEntity> entity = c.make();
    kvdbSetModelerData(*entity, sat);
    // A copy record that ends before the common fields do.
    KvStaticRxObject<KvDbRefilingFiler> filer;
    filer.writeInt8(0);
    filer.seek(0, KvDb::kSeekFromStart);
    EXPECT_EQ(codeOfCopy([&] { entity->readDwgFields(filer); }), eEndOfFile);
    EXPECT_EQ(kvdbModelerDataOf(*entity), sat);
  }
}

// The sub-entity traits that tell whether the drawable asked to be sectionable.
class SectionableTraits : public KvRecordingTraits {
 public:
  void assignSectionable(bool on) override { sectionable = on; }
  bool sectionable = false;
};

// Every modeller entity asks to be sectionable and marks its attribute flags; a line does not.
TEST_F(ModelerEntityOperations, ModelerEntitiesAreSectionableDrawables) {
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> entity;
    bool modeller;
  } cases[] = {
      {"solid", KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()), true},
      {"region", KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()), true},
      {"body", KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()), true},
      {"surface", KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get()), true},
      {"line", KvSmartPtr<KvDbEntity>(KvDbLine::createInstance().get()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionableTraits traits;
    const uint32_t flags = c.entity->applyTraitsDefault(&traits);
    EXPECT_EQ((flags & 0x40u) != 0, c.modeller);
    EXPECT_EQ(traits.sectionable, c.modeller);
    // Other traits get the flag alone.
    EXPECT_EQ((c.entity->applyTraitsDefault(nullptr) & 0x40u) != 0, c.modeller);
  }
}

// An entity without solid-model data covers nothing: its extents are null.
TEST_F(ModelerEntityOperations, AnEntityWithoutDataHasNullExtents) {
  const KvSmartPtr<KvDbEntity> entities[] = {
      KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get()),
      KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get()),
  };
  for (const KvSmartPtr<KvDbEntity>& entity : entities) {
    add(entity.get());
    KvGeExtents3d extents;
    EXPECT_EQ(entity->geometricExtents(extents), eNullExtents)
        << entity->dynamicClass()->className().toAnsi();
    KvDbFullSubentPath path;
    path.subentId = {1, 1};
    EXPECT_FALSE(entity->subentObject(path)) << "no modeller, no piece";
  }
}

// --- drawing -------------------------------------------------------------------------------

// A world drawing in the context of the fixture's drawing, recording circles and arcs through
// points as well.
class ModelerWorldDraw : public KvRecordingWorldDraw {
 public:
  ModelerWorldDraw(KvDbDatabase* database, int32_t kind) : KvRecordingWorldDraw(kind) {
    context_.attachDatabase(database, false);
    context = &context_;
    geometry_.recordThroughPoints = true;
  }

 private:
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

std::vector<std::string> primitiveKinds(const std::vector<KvRecordedPrimitive>& primitives) {
  std::vector<std::string> kinds;
  for (const KvRecordedPrimitive& p : primitives)
    kinds.push_back(p.kind);
  return kinds;
}

class ModelerDrawing : public ModelerRequests {
 protected:
  KvSmartPtr<RecordingModeler> attach(KvDbEntity& entity) {
    KvSmartPtr<RecordingModeler> m = recorder(log, "m");
    implOf(entity).attachModeler(KvModelerGeometryPtr(m.get()));
    log.clear();
    return m;
  }
};

// Each regeneration kind draws what it stands for; explode and proxy graphics follow the host's
// settings, and extents leave the cache alone.
TEST_F(ModelerDrawing, WorldDrawDispatchesOnTheRegenerationKind) {
  struct Case {
    int32_t kind;
    int16_t saveAsMode;
    int8_t proxyMode;
    Log calls;
    std::vector<std::string> primitives;
    bool cached;
  };
  const Case cases[] = {
      {2, 0, 1, {"m.drawWithRenderer 1", "m.drawWithRenderer 2"},
       {"circle", "polyline", "polyline"}, true},
      {3, 0, 1, {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"}, {"shell"}, false},
      {4, 0, 1, {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"}, {"shell"}, false},
      {5, 0, 1, {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"}, {"shell"}, false},
      {5, 1, 1, {"m.drawWithRenderer 1", "m.drawWithRenderer 8"},
       {"circle", "polyline", "polyline"}, true},
      {6, 0, 1, {"m.drawWithRenderer 1", "m.drawWithRenderer 8"},
       {"circle", "polyline", "polyline"}, true},
      {6, 0, 0, {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"}, {"shell"}, false},
      {7, 0, 1, {"m.drawWithRenderer 1", "m.drawWithRenderer 2"},
       {"circle", "polyline", "polyline"}, false},
      {9, 0, 1, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " save " << c.saveAsMode
                                    << " proxy " << int(c.proxyMode));
    database->hostServices()->assignAcisSaveAsMode(c.saveAsMode);
    database->hostServices()->assignAcisProxyMode(c.proxyMode);
    const auto solid = KvDb3dSolid::createInstance();
    attach(*solid);
    ModelerWorldDraw draw(database.get(), c.kind);
    EXPECT_FALSE(solid->drawWorld(&draw));
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(primitiveKinds(draw.primitives()), c.primitives);
    const KvDbModelerGeometryImpl& impl = implOf(*solid);
    EXPECT_EQ(impl.isolineCount_, c.cached ? 4 : -1);
    EXPECT_EQ(impl.wires_.size(), c.cached ? 2u : 0u);
    log.clear();
  }
  database->hostServices()->assignAcisSaveAsMode(0);
  database->hostServices()->assignAcisProxyMode(1);
}

// The circle becomes a wire of its points at -pi, -pi/3 and pi/3, keyed by the subentity of the
// marker; a polyline keeps its points.
TEST_F(ModelerDrawing, GrabberRecordsCirclesByThreePointsAndPolylinesAsDrawn) {
  const auto solid = KvDb3dSolid::createInstance();
  attach(*solid);
  ModelerWorldDraw draw(database.get(), 2);
  solid->drawWorld(&draw);
  const KvDbModelerGeometryImpl& impl = implOf(*solid);
  ASSERT_EQ(impl.wires_.size(), 2u);
  const wrWire& circle = impl.wires_[0];
  EXPECT_EQ(circle.kind, 2);
  EXPECT_EQ(circle.subentity, -1);  // marker 5 names subentity 1
  ASSERT_EQ(circle.points.size(), 3u);
  // The circle of radius 2 about (1, 2, 0) in the plane z = 0: the point at -pi is (-1, 2), the
  // one at -pi/3 is (1 + 1, 2 - sqrt 3), the one at pi/3 is (2, 2 + sqrt 3).
  const double root3 = std::sqrt(3.0);
  const KvGePoint3d expected[3] = {KvGePoint3d(-1, 2, 0), KvGePoint3d(2, 2 - root3, 0),
                                   KvGePoint3d(2, 2 + root3, 0)};
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(circle.points[i].distanceTo(expected[i]), 1e-12) << i;
  const wrWire& line = impl.wires_[1];
  EXPECT_EQ(line.kind, 1);
  EXPECT_EQ(line.subentity, 0);
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_EQ(line.points[1], KvGePoint3d(3, 0, 0));
}

// Draws its isolines as the other circle and arc primitives and a NURBS curve, with colour 5 set
// on the traits.
class ArcsModeler : public RecordingModeler {
 public:
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* pair) override {
    if (!draw || (mode != 1 && mode != 16))
      return RecordingModeler::drawWithRenderer(draw, mode, pair);
    KvGiGeometry& geometry = draw->anyGeometry();
    KvCmEntityColor blue;
    blue.assignColorIndex(5);
    draw->traits().assignTrueColor(blue);
    draw->traits().assignSelectionMarker(9);
    geometry.emitCircleThroughPoints({0, 0, 0}, {2, 0, 0}, {1, 1, 0});
    geometry.emitArcThroughPoints({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 0);
    // A quarter of the unit circle about (5, 0, 0), from (6, 0, 0) to (5, 1, 0).
    geometry.emitArc({5, 0, 0}, 1.0, {0, 0, 1}, {1, 0, 0}, std::numbers::pi / 2, 0);
    geometry.emitNurbs(*straightNurbs(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0)));
    return true;
  }
};

// The grabber records circles and arcs through three points as they are, an arc by its centre as
// its start, middle and end, a NURBS curve as a curve wire, each with the marker's subentity and
// the traits' colour.
TEST_F(ModelerDrawing, GrabberRecordsArcsByThreePointsAndNurbsCurvesAsCurveWires) {
  const auto solid = KvDb3dSolid::createInstance();
  const KvSmartPtr<ArcsModeler> m(new KvRxObjectImpl<ArcsModeler>(), kvAdopt);
  m->log = &log;
  m->name = "m";
  implOf(*solid).attachModeler(KvModelerGeometryPtr(m.get()));
  ModelerWorldDraw draw(database.get(), 2);
  solid->drawWorld(&draw);
  const std::vector<wrWire>& wires = implOf(*solid).wires_;
  ASSERT_EQ(wires.size(), 4u);
  const int32_t kinds[] = {2, 3, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(wires[i].kind, kinds[i]);
    EXPECT_EQ(wires[i].subentity, -2) << "marker 9 names subentity 2";
    EXPECT_EQ(wires[i].color, 5);
  }
  ASSERT_EQ(wires[0].points.size(), 3u);
  EXPECT_EQ(wires[0].points[2], KvGePoint3d(1, 1, 0));
  ASSERT_EQ(wires[1].points.size(), 3u);
  EXPECT_EQ(wires[1].points[1], KvGePoint3d(1, 1, 0));
  ASSERT_EQ(wires[2].points.size(), 3u);
  const double half = std::sqrt(0.5);
  const KvGePoint3d arc[3] = {{6, 0, 0}, {5 + half, half, 0}, {5, 1, 0}};
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(wires[2].points[i].distanceTo(arc[i]), 1e-12) << i;
}

// A second standard display with the same isoline count replays the cache (circles through
// their three points), a changed count rebuilds it, and faces or an entity with true colours
// never use it.
TEST_F(ModelerDrawing, StandardDisplayReplaysTheCacheWhileItCanServe) {
  struct Case {
    const char* name;
    uint32_t secondIsolines;
    bool faceColours;
    bool entityTrueColour;
    Log secondCalls;
  };
  const Case cases[] = {
      {"same count", 4, false, false, {"m.drawWithRenderer 2"}},
      {"other count", 7, false, false, {"m.drawWithRenderer 1", "m.drawWithRenderer 2"}},
      {"face colours", 4, true, false, {"m.drawWithRenderer 1", "m.drawWithRenderer 2"}},
      {"true colour", 4, false, true, {"m.drawWithRenderer 1", "m.drawWithRenderer 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto solid = KvDb3dSolid::createInstance();
    const KvSmartPtr<RecordingModeler> m = attach(*solid);
    m->trueColors = c.faceColours;
    if (c.entityTrueColour) {
      KvCmColor red;
      red.assignRgb(250, 2, 3);
      solid->setColorValue(red, false);
    }
    ModelerWorldDraw first(database.get(), 2);
    solid->drawWorld(&first);
    log.clear();
    ModelerWorldDraw second(database.get(), 2);
    second.isolines = c.secondIsolines;
    solid->drawWorld(&second);
    EXPECT_EQ(log, c.secondCalls);
    if (c.secondCalls.size() == 1) {
      EXPECT_EQ(primitiveKinds(second.primitives()),
                (std::vector<std::string>{"circle3", "polyline", "polyline"}));
      const wrWire& circle = implOf(*solid).wires_[0];
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second.primitives()[0].points[i], circle.points[i]);
      // Replayed with the selection marker of the subentity it was recorded for.
      EXPECT_EQ(second.primitives()[0].marker, 5);
    } else {
      EXPECT_EQ(primitiveKinds(second.primitives()),
                (std::vector<std::string>{"circle", "polyline", "polyline"}));
    }
    EXPECT_EQ(implOf(*solid).isolineCount_, int32_t(c.secondIsolines));
    log.clear();
  }
}

// Wires kept with data that no modeller can draw (as a file leaves them) are shown as they are,
// in the modeller's transformation; another isoline count empties the cache and shows nothing.
TEST_F(ModelerDrawing, StoredWiresAreDrawnWhenNothingCanDrawTheBody) {
  const std::vector<uint8_t> sat = kvSampleSat(300);
  struct Case {
    uint32_t isolines;
    size_t polylines;
  };
  for (const Case& c : {Case{4, 1}, Case{6, 0}}) {
    SCOPED_TRACE(c.isolines);
    const auto solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl& impl = implOf(*solid);
    impl.attachModelerData(sat.data(), sat.size());
    cacheWire(impl, -2, 3);
    impl.wires_.back().kind = 1;
    impl.wireTransform_ = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 10));
    ModelerWorldDraw draw(database.get(), 2);
    draw.isolines = c.isolines;
    solid->drawWorld(&draw);
    ASSERT_EQ(draw.primitives().size(), c.polylines);
    if (c.polylines) {
      const KvRecordedPrimitive& p = draw.primitives()[0];
      EXPECT_EQ(p.points[0], KvGePoint3d(0, 0, 10));
      EXPECT_EQ(p.points[1], KvGePoint3d(1, 0, 10));
      EXPECT_EQ(p.marker, 9);  // 1 - 4 * -2
      EXPECT_EQ(p.color.indexValue(), 3);
    } else {
      EXPECT_TRUE(impl.wires_.empty());
    }
  }
}

// A surface draws its isolines with its U and V counts (16), and its proxy graphics, recorded for
// an older file, replay the wires its display cached.
TEST_F(ModelerDrawing, SurfaceProxyGraphicsReplayTheWiresOfItsDisplay) {
  const auto surface = KvDbSurface::createInstance();
  surface->putUIsolines(3);
  surface->putVIsolines(5);
  attach(*surface);
  ModelerWorldDraw display(database.get(), 2);
  EXPECT_FALSE(surface->drawWorld(&display));
  EXPECT_EQ(log, (Log{"m.drawWithRenderer 16 3 5", "m.drawWithRenderer 2 3 5"}));
  EXPECT_EQ(implOf(*surface).isolineCount_, 8);
  log.clear();
  ModelerWorldDraw proxy(database.get(), 6);
  surface->drawWorld(&proxy);
  EXPECT_EQ(log, (Log{"m.drawWithRenderer 8 3 5"}));
  ASSERT_EQ(proxy.primitives().size(), 3u);
  const std::vector<wrWire>& wires = implOf(*surface).wires_;
  for (size_t i = 0; i < wires.size(); ++i)
    for (size_t k = 0; k < wires[i].points.size(); ++k)
      EXPECT_EQ(proxy.primitives()[i].points[k], wires[i].points[k]);
  // The drawing ran with draw flag 0x1 and put the flags back.
  EXPECT_EQ(proxy.recordedTraits().drawFlagsSeen & 1u, 1u);
  EXPECT_EQ(proxy.recordedTraits().drawFlags, 0u);
  KvRecordingViewportDraw viewport(2);
  surface->drawViewport(&viewport);
  EXPECT_EQ(viewport.recordedTraits().drawFlagsSeen & 1u, 1u);
  EXPECT_EQ(viewport.recordedTraits().drawFlags, 0u);
  // Extents are measured with at least four isolines each way and leave the cache as it was.
  log.clear();
  ModelerWorldDraw extents(database.get(), 7);
  surface->drawWorld(&extents);
  EXPECT_EQ(log, (Log{"m.drawWithRenderer 16 4 5", "m.drawWithRenderer 2 3 5"}));
  EXPECT_EQ(implOf(*surface).isolineCount_, 8);
}

// Colour "none" and the index colour 257 leave the traits' colour as it was; any other colour
// of the entity becomes the traits' colour.
TEST_F(ModelerDrawing, OnlyAColourOfItsOwnSetsTheTraitsColour) {
  const KvCmEntityColor before(0xC2010203);
  KvCmColor none;
  none.changeMethod(KvCmEntityColor::kNone);
  // The colour classes keep the index 257 as "none".
  KvCmColor index257;
  index257.setPackedColor(0xC3000101u);
  KvCmColor red;
  red.setIndexColor(1);
  const struct {
    const char* name;
    KvCmColor color;
    bool kept;
  } rows[] = {{"none", none, true}, {"index 257", index257, true}, {"red", red, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto solid = KvDb3dSolid::createInstance();
    attach(*solid);
    solid->setColorValue(row.color, false);
    ModelerWorldDraw draw(database.get(), 3);
    draw.recordedTraits().sink->color = before;
    solid->drawWorld(&draw);
    ASSERT_FALSE(draw.primitives().empty());
    if (row.kept) {
      EXPECT_EQ(draw.primitives()[0].color, before);
    } else {
      EXPECT_EQ(draw.primitives()[0].color, row.color.entityColor());
    }
    log.clear();
  }
}

// A colour "none" sets no traits colour; solids draw with flag 0x4; regions show their face
// outlines in standard display and answer true.
TEST_F(ModelerDrawing, EntityClassesSetTheirFlagsAndColours) {
  const auto solid = KvDb3dSolid::createInstance();
  attach(*solid);
  KvCmColor none;
  none.changeMethod(KvCmEntityColor::kNone);
  solid->setColorValue(none, false);
  ModelerWorldDraw draw(database.get(), 3);
  draw.recordedTraits().sink->color = KvCmEntityColor(0xC2010203);
  EXPECT_FALSE(solid->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].color, KvCmEntityColor(0xC2010203));
  EXPECT_EQ(draw.recordedTraits().drawFlagsSeen & 4u, 4u);

  const auto region = KvDbRegion::createInstance();
  attach(*region);
  ModelerWorldDraw regionDraw(database.get(), 2);
  EXPECT_TRUE(region->drawWorld(&regionDraw));
  EXPECT_EQ(log, (Log{"m.drawWithRenderer 8"}));
  EXPECT_TRUE(implOf(*region).wires_.empty());
  EXPECT_EQ(regionDraw.recordedTraits().drawFlagsSeen & 1u, 0u) << "outlines go out as they are";
  // Shaded, the faces are drawn with flag 0x1, put back afterwards; the answer stays true, and a
  // region draws nothing per viewport.
  log.clear();
  ModelerWorldDraw shaded(database.get(), 3);
  EXPECT_TRUE(region->drawWorld(&shaded));
  EXPECT_EQ(shaded.recordedTraits().drawFlagsSeen & 1u, 1u);
  EXPECT_EQ(shaded.recordedTraits().drawFlags, 0u);
  EXPECT_FALSE(log.empty()) << "the modeller drew the faces";
  log.clear();
  KvRecordingViewportDraw viewport(2);
  viewport.silhouettes = true;
  region->drawViewport(&viewport);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(viewport.primitives().empty());
}

// A region's proxy graphics are drawn with draw flag 0x1; a body changes no draw flag and leaves
// the viewport drawing to follow.
TEST_F(ModelerDrawing, RegionsMarkTheirProxyGraphicsAndBodiesNoDrawing) {
  const auto region = KvDbRegion::createInstance();
  attach(*region);
  ModelerWorldDraw proxy(database.get(), 6);
  region->drawForProxyGraphics(&proxy, KvDb::kDwgAC1018);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(proxy.recordedTraits().drawFlagsSeen & 1u, 1u);
  EXPECT_EQ(proxy.recordedTraits().drawFlags, 0u);
  const auto body = KvDbBody::createInstance();
  attach(*body);
  for (const int32_t kind : {3, 6}) {
    SCOPED_TRACE(kind);
    ModelerWorldDraw draw(database.get(), kind);
    if (kind == 3)
      EXPECT_FALSE(body->drawWorld(&draw));
    else
      body->drawForProxyGraphics(&draw, KvDb::kDwgAC1018);
    EXPECT_EQ(draw.recordedTraits().drawFlagsSeen, 0u);
  }
}

// Regions and bodies file no subclass of their own: the modeller data's subclass is their last.
TEST_F(ModelerRequests, RegionAndBodyRecordsEndWithTheModellerDataSubclass) {
  const std::vector<uint8_t> sat = kvSampleSat(700);
  for (const bool region : {true, false}) {
    SCOPED_TRACE(region ? "region" : "body");
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbEntity> made =
          region ? KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get())
                 : KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get());
      kvdbSetModelerData(*made, sat);
      id = add(made.get());
    }  // closes it, as writers need
    std::vector<std::string> subclasses;
    for (const auto& group : dxfGroups(writeDxf(id, KvDb::kDwgAC1015)))
      if (group.first == 100) subclasses.push_back(group.second);
    EXPECT_EQ(subclasses, (std::vector<std::string>{"AcDbEntity", "AcDbModelerGeometry"}));
  }
}

// Viewports that show silhouettes replay the record of a matching view, and let the modeller
// draw them in any other view.
TEST_F(ModelerDrawing, ViewportSilhouettesReplayAMatchingRecord) {
  const auto body = KvDbBody::createInstance();
  attach(*body);
  KvDbModelerGeometryImpl& impl = implOf(*body);
  wrSilhouette record;
  record.first = KvGePoint3d(0, 0, 1);
  record.second = KvGePoint3d(0, 0, 0);
  record.up = KvGeVector3d(0, 1, 0);
  wrWire wire;
  wire.kind = 1;
  wire.color = 2;
  wire.points = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 4, 0)};
  record.wires = std::vector<wrWire>{wire};
  impl.silhouettes_.append(record);
  KvRecordingViewportDraw hidden(2);
  body->drawViewport(&hidden);
  EXPECT_TRUE(log.empty());
  KvRecordingViewportDraw shown(2);
  shown.silhouettes = true;
  shown.setViewDirection(KvGeVector3d(0, 0, 1));
  body->drawViewport(&shown);
  EXPECT_TRUE(log.empty()) << log.front();
  ASSERT_EQ(shown.primitives().size(), 1u);
  EXPECT_EQ(shown.primitives()[0].points[1], KvGePoint3d(4, 4, 0));
  KvRecordingViewportDraw other(2);
  other.silhouettes = true;
  other.setViewDirection(KvGeVector3d(1, 0, 0));
  body->drawViewport(&other);
  EXPECT_EQ(log, (Log{"m.drawSilhouettes", "m.copySilhouetteCurves"}));
}

// Proxy graphics are the drawing for a file that cannot hold the entity: a mesh with the host's
// "AcisSaveAsMode" 0, else isolines and face outlines, the cached isolines serving only files
// above Release 12. The proxy recorder draws the entity so.
TEST_F(ModelerDrawing, ProxyGraphicsAreTheDrawingForAnOlderFile) {
  struct Case {
    int16_t saveAsMode;
    KvDb::DwgVersion version;
    Log first;
    Log second;
  };
  const Log mesh = {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"};
  const Log wires = {"m.drawWithRenderer 1", "m.drawWithRenderer 8"};
  const Case cases[] = {
      {0, KvDb::kDwgAC1018, mesh, mesh},
      {1, KvDb::kDwgAC1018, wires, {"m.drawWithRenderer 8"}},
      {1, KvDb::kDwgAC1009, wires, wires},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.saveAsMode << " version " << c.version);
    database->hostServices()->assignAcisSaveAsMode(c.saveAsMode);
    const auto solid = KvDb3dSolid::createInstance();
    attach(*solid);
    ModelerWorldDraw first(database.get(), 6);
    EXPECT_TRUE(solid->drawForProxyGraphics(&first, c.version));
    EXPECT_EQ(log, c.first);
    EXPECT_EQ(first.recordedTraits().drawFlagsSeen & 4u, 4u);
    log.clear();
    ModelerWorldDraw second(database.get(), 6);
    solid->drawForProxyGraphics(&second, c.version);
    EXPECT_EQ(log, c.second);
    log.clear();
  }
  database->hostServices()->assignAcisSaveAsMode(0);

  // The recorder of proxy graphics goes through it: a mesh, where the proxy kind alone would
  // have drawn the wires ("AcisProxyMode" 1).
  const auto solid = KvDb3dSolid::createInstance();
  const KvDbObjectId id = add(solid.get());
  attach(*solid);
  {
    const KvSmartPtr<KvDbObject> open = id.openOrThrow();
    KvArray<uint8_t> graphics;
    kvdbRecordProxyGraphics(KvDbEntity::cast(open.get()).get(), KvDb::kDwgAC1018, graphics);
    EXPECT_FALSE(graphics.isEmpty());
  }
  EXPECT_EQ(log, mesh);
  log.clear();

}

// A surface's proxy graphics leave the body out only where a context over a drawing with
// PROXYGRAPHICS 1 draws for a version that holds the surface's own class (26 for SURFACE, 29
// for NURBSURFACE); outside a drawing, with PROXYGRAPHICS 0 or for an older version they draw it.
TEST_F(ModelerDrawing, SurfaceProxyGraphicsLeaveTheBodyOutOnlyForAVersionThatHoldsTheClass) {
  const Log mesh = {"m.setDrawDeviation 0.5", "m.drawWithRenderer 4"};
  const struct Case {
    const char* what;
    bool nurbs, inContext;
    int16_t proxyGraphics;
    KvDb::DwgVersion version;
    bool drawn;
  } cases[] = {
      {"proxy graphics 1, older version", false, true, 1, KvDb::kDwgAC1018, true},
      {"proxy graphics 1, the class's version", false, true, 1, KvDb::DwgVersion(26), false},
      {"proxy graphics 1, a later version", false, true, 1, KvDb::kDwgAC1024, false},
      {"proxy graphics 0, a later version", false, true, 0, KvDb::kDwgAC1024, true},
      {"proxy graphics 0, older version", false, true, 0, KvDb::kDwgAC1018, true},
      {"no drawing in the context", false, false, 1, KvDb::kDwgAC1024, true},
      {"NURBS surface below its class's version", true, true, 1, KvDb::kDwgAC1021, true},
      {"NURBS surface at its class's version", true, true, 1, KvDb::kDwgAC1024, false},
  };
  database->hostServices()->assignAcisSaveAsMode(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSurface> surface =
        c.nurbs ? KvSmartPtr<KvDbSurface>(KvDbNurbSurface::createInstance())
                : KvDbSurface::createInstance();
    add(surface.get());
    attach(*surface);
    database->assignPROXYGRAPHICS(c.proxyGraphics);
    log.clear();
    ModelerWorldDraw draw(c.inContext ? database.get() : nullptr, 6);
    EXPECT_TRUE(surface->drawForProxyGraphics(&draw, c.version));
    // Without a drawing the host's save mode is not reached and the body comes as wires.
    if (c.inContext)
      EXPECT_EQ(log, c.drawn ? mesh : Log());
    else
      EXPECT_EQ(!log.empty(), c.drawn);
    if (!c.drawn) EXPECT_TRUE(draw.primitives().empty());
  }
  log.clear();
}

// What an entity shows while only the data a file gave are there, which no modeller reads: the
// wires the file stored, as long as the draw's isoline count is theirs and the entity's colour
// is no true colour; nothing in the shaded kinds; the silhouettes of a matching view, none in
// another view, whose drawing leaves the file's record as it was.
TEST_F(ModelerDrawing, WithOnlyTheFilesDataTheEntityShowsWhatTheFileStored) {
  const std::vector<uint8_t> sat = kvSampleSat(300);
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t isolines;
    bool trueColour;
    size_t shown;
    bool cacheKept;
  };
  const Case cases[] = {
      {"display", 2, 4, false, 1, true},
      {"display, other isoline count", 2, 6, false, 0, false},
      {"display, entity true colour", 2, 4, true, 0, false},
      {"shaded", 3, 4, false, 0, true},
      {"shaded kind 4", 4, 4, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl& impl = implOf(*solid);
    impl.attachModelerData(sat.data(), sat.size());
    cacheWire(impl, -2, 3);
    impl.wires_.back().kind = 1;
    if (c.trueColour) {
      KvCmColor red;
      red.assignRgb(250, 2, 3);
      solid->setColorValue(red, false);
    }
    ModelerWorldDraw draw(database.get(), c.kind);
    draw.isolines = c.isolines;
    solid->drawWorld(&draw);
    EXPECT_EQ(draw.primitives().size(), c.shown);
    EXPECT_EQ(impl.wires_.size(), c.cacheKept ? 1u : 0u);
  }

  const auto body = KvDbBody::createInstance();
  KvDbModelerGeometryImpl& impl = implOf(*body);
  impl.attachModelerData(sat.data(), sat.size());
  wrSilhouette record;
  record.first = KvGePoint3d(0, 0, 1);
  record.up = KvGeVector3d(0, 1, 0);
  wrWire wire;
  wire.kind = 1;
  wire.points = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 0)};
  record.wires = std::vector<wrWire>{wire};
  impl.silhouettes_.append(record);
  for (const bool matching : {true, false}) {
    SCOPED_TRACE(matching ? "matching view" : "other view");
    KvRecordingViewportDraw draw(2);
    draw.silhouettes = true;
    draw.setViewDirection(matching ? KvGeVector3d(0, 0, 1) : KvGeVector3d(1, 0, 0));
    body->drawViewport(&draw);
    EXPECT_EQ(draw.primitives().size(), matching ? 1u : 0u);
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    ASSERT_TRUE(impl.silhouettes_[0].wires);
    EXPECT_EQ(impl.silhouettes_[0].wires->size(), 1u);
    EXPECT_TRUE(impl.silhouettes_.unchanged);
  }
}

// A world geometry that may take the body whole: it asks for the handle and may draw the body
// through the offer.
class BrepTakingGeometry : public KvRecordingWorldGeometry {
 public:
  using KvRecordingWorldGeometry::KvRecordingWorldGeometry;
  bool emitBrep(const KvGiBrep& brep) override {
    ++offers;
    KvBrBrep handle;
    attached = brep.attachBrep(handle);
    offeredDatabase = brep.database();
    if (drawThrough) drewThrough = brep.draw(drawThrough);
    return takes;
  }
  bool takes = false;
  KvGiWorldDraw* drawThrough = nullptr;
  int offers = 0;
  bool attached = false;
  bool drewThrough = true;
  KvDbDatabase* offeredDatabase = nullptr;
};

class BrepTakingDraw : public ModelerWorldDraw {
 public:
  BrepTakingDraw(KvDbDatabase* database, int32_t kind)
      : ModelerWorldDraw(database, kind), brep(geometry_) {}
  KvGiWorldGeometry& worldGeometry() const override { return brep; }
  mutable BrepTakingGeometry brep;
};

// A device that takes the body ends the drawing; one that does not leaves it to the entity's
// own drawing. Drawing through the offer is the drawing by regeneration kind and answers false.
TEST_F(ModelerDrawing, TheBrepOfferEndsTheDrawingOnlyWhenTheDeviceTakesIt) {
  struct Case {
    const char* name;
    bool takes;
    bool drawThrough;
    Log calls;
    size_t primitives;
  };
  const Case cases[] = {
      {"taken", true, false, {"m.attachBrep"}, 0},
      {"refused", false, false, {"m.attachBrep", "m.drawWithRenderer 1", "m.drawWithRenderer 2"},
       3},
      {"taken, drawn through the offer", true, true,
       {"m.attachBrep", "m.drawWithRenderer 1", "m.drawWithRenderer 2"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto solid = KvDb3dSolid::createInstance();
    attach(*solid);
    BrepTakingDraw draw(database.get(), 2);
    ModelerWorldDraw through(database.get(), 2);
    draw.brep.takes = c.takes;
    if (c.drawThrough) draw.brep.drawThrough = &through;
    EXPECT_FALSE(solid->drawWorld(&draw));
    EXPECT_EQ(draw.brep.offers, 1);
    EXPECT_TRUE(draw.brep.attached);
    EXPECT_EQ(draw.brep.offeredDatabase, nullptr) << "the solid is in no drawing";
    if (c.drawThrough) {
      EXPECT_FALSE(draw.brep.drewThrough);
      EXPECT_EQ(primitiveKinds(through.primitives()),
                (std::vector<std::string>{"circle", "polyline", "polyline"}));
    }
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(draw.primitives().size(), c.primitives);
    log.clear();
  }
  // A solid of a drawing names it.
  const auto solid = KvDb3dSolid::createInstance();
  const KvDbObjectId id = add(solid.get());
  attach(*solid);
  const KvSmartPtr<KvDbObject> open = id.openOrThrow();
  BrepTakingDraw draw(database.get(), 2);
  draw.brep.takes = true;
  KvDbEntity::cast(open.get())->drawWorld(&draw);
  EXPECT_EQ(draw.brep.offeredDatabase, database.get());
}

// A solid of a drawing hands the modeller its material map, with itself as the default entry,
// before anything is drawn; one outside a drawing hands none.
TEST_F(ModelerDrawing, ASolidOfADrawingHandsTheModellerItsMaterialMapFirst) {
  const KvDbObjectId lineId = add(KvDbLine::createInstance().get());
  const uint64_t lineHandle = lineId.handleValue().value();
  for (const bool resident : {true, false}) {
    SCOPED_TRACE(resident ? "in a drawing" : "loose");
    const auto solid = KvDb3dSolid::createInstance();
    KvSmartPtr<KvDbObject> open;
    if (resident) {
      const KvDbObjectId id = add(solid.get());
      open = id.openOrThrow();
    }
    const KvSmartPtr<RecordingModeler> m = attach(*solid);
    implOf(*solid).materialMap_ = {{0x42, 0x7, lineId}};
    ModelerWorldDraw draw(database.get(), 3);
    solid->drawWorld(&draw);
    Log expected;
    if (resident)
      expected.push_back(format("m.setMaterialMap 700000042>%llx", (unsigned long long)lineHandle));
    expected.push_back("m.setDrawDeviation 0.5");
    expected.push_back("m.drawWithRenderer 4");
    EXPECT_EQ(log, expected);
    const KvDbEntity* self = solid.get();
    EXPECT_EQ(m->mapDefault, resident ? static_cast<const void*>(self) : nullptr);
    log.clear();
  }
}

// Kind-4 wires draw the curve they index among the wire-curve modeller's edge curves, asked for
// once: NURBS and elliptical arcs through their primitives, in the wire's axes without its
// origin; an index outside the list or of a missing curve draws nothing. A source that cannot
// give curves is not asked again.
TEST_F(ModelerDrawing, CurveWiresDrawTheirCurvesFromTheWireCurveModeller) {
  const std::shared_ptr<KvGeNurbCurve3d> nurbs =
      RecordingModeler::straightNurbs(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 3, 0));
  // Centre (1, 0, 0), major radius 2 along x, minor 1, a quarter turn: from (3, 0, 0) to (1, 1, 0).
  const auto arc = std::make_shared<KvGeEllipArc3d>(KvGePoint3d(1, 0, 0), KvGeVector3d(1, 0, 0),
                                                    KvGeVector3d(0, 1, 0), 2.0, 1.0, 0.0,
                                                    std::acos(-1.0) / 2.0);
  struct Case {
    const char* name;
    bool sourceAnswers;
    std::vector<std::string> primitives;
    size_t curvesKept;
  };
  const Case cases[] = {
      {"source gives curves", true, {"nurbs", "ellipse", "polyline"}, 3},
      {"source fails", false, {"polyline"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto solid = KvDb3dSolid::createInstance();
    attach(*solid);
    KvDbModelerGeometryImpl& impl = implOf(*solid);
    const KvSmartPtr<RecordingModeler> source = recorder(log, "src");
    source->edgeCurvesAnswer = c.sourceAnswers;
    source->edgeCurves.append(nurbs);
    source->edgeCurves.append(arc);
    source->edgeCurves.append(nullptr);
    impl.wireCurveSource_ = KvModelerGeometryPtr(source.get());
    auto curveWire = [](int32_t index) {
      wrWire wire;
      wire.kind = 4;
      wire.curveIndex = index;
      return wire;
    };
    wrWire placed = curveWire(1);
    // Axes turned a quarter about z; the origin far away must not move the curve.
    placed.placement = wrWirePlacement{KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0),
                                       KvGeVector3d(0, 0, 1), KvGePoint3d(100, 100, 100)};
    impl.wires_ = {curveWire(0), placed, curveWire(2), curveWire(3), curveWire(-1)};
    impl.isolineCount_ = 4;
    impl.wiresVerified_ = true;
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      ModelerWorldDraw draw(database.get(), 2);
      solid->drawWorld(&draw);
      EXPECT_EQ(primitiveKinds(draw.primitives()), c.primitives);
      if (c.sourceAnswers) {
        const std::vector<KvRecordedPrimitive>& p = draw.primitives();
        ASSERT_EQ(p[0].points.size(), 2u);
        EXPECT_EQ(p[0].points[0], KvGePoint3d(1, 1, 0));
        EXPECT_EQ(p[0].points[1], KvGePoint3d(2, 3, 0));
        // (3, 0, 0) and (1, 1, 0) turned a quarter about z: (0, 3, 0) and (-1, 1, 0).
        EXPECT_LT(p[1].points[0].distanceTo(KvGePoint3d(0, 3, 0)), 1e-12);
        EXPECT_LT(p[1].points[1].distanceTo(KvGePoint3d(-1, 1, 0)), 1e-12);
      }
    }
    EXPECT_EQ(log, (Log{"src.getEdgeCurves", "m.drawWithRenderer 2", "m.drawWithRenderer 2"}));
    ASSERT_EQ(size_t(impl.wireCurves_.length()), c.curvesKept);
    if (!c.sourceAnswers) EXPECT_EQ(impl.wireCurves_[0], nullptr);
    // A change of the data drops the curves with the wires.
    impl.invalidateCachedData();
    EXPECT_TRUE(impl.wireCurves_.isEmpty());
    EXPECT_EQ(impl.wireCurveSource_.get(), nullptr);
    log.clear();
  }
}

// The isoline grabber records a NURBS curve as a kind-4 wire of the subentity, without points.
TEST_F(ModelerDrawing, GrabberRecordsNurbsCurvesAsCurveWires) {
  struct NurbsIsolines : RecordingModeler {
    bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* pair) override {
      if (draw && mode == 1) {
        draw->traits().assignSelectionMarker(13);
        draw->anyGeometry().emitNurbs(*straightNurbs(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
        return true;
      }
      return RecordingModeler::drawWithRenderer(draw, mode, pair);
    }
  };
  const auto solid = KvDb3dSolid::createInstance();
  KvSmartPtr<NurbsIsolines> m(new KvRxObjectImpl<NurbsIsolines>(), kvAdopt);
  implOf(*solid).attachModeler(KvModelerGeometryPtr(m.get()));
  ModelerWorldDraw draw(database.get(), 2);
  solid->drawWorld(&draw);
  const std::vector<wrWire>& wires = implOf(*solid).wires_;
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0].kind, 4);
  EXPECT_EQ(wires[0].subentity, -3);  // marker 13 is face 3
  EXPECT_TRUE(wires[0].points.empty());
  // Drawn as it was recorded.
  EXPECT_EQ(primitiveKinds(draw.primitives()), (std::vector<std::string>{"nurbs", "polyline"}));
}

// A viewport of the drawing with a settable view: direction, up vector, model-to-eye transform
// and the viewport object it stands for.
class SilhouetteView : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  SilhouetteView() : KvRecordingViewport(100.0) {}
  KvGeMatrix3d modelToEyeTransform() const override { return modelToEye; }
  KvGeVector3d upVector() const override { return up; }
  KvGiObjectId viewportObjectId() const override { return id.stub(); }
  KvGeMatrix3d modelToEye;
  KvGeVector3d up{0, 1, 0};
  KvDbObjectId id;
};

class SilhouetteDraw : public KvRecordingViewportDraw {
 public:
  SilhouetteDraw(int32_t kind, KvGiContext* drawContext) : KvRecordingViewportDraw(kind) {
    silhouettes = true;
    context = drawContext;
  }
  KvGiViewport& viewportInfo() const override { return view; }
  mutable SilhouetteView view;
};

class ModelerSilhouettes : public ModelerDrawing {
 protected:
  void SetUp() override {
    ModelerDrawing::SetUp();
    context_.attachDatabase(database.get(), false);
  }
  void TearDown() override {
    context_.attachDatabase(nullptr, false);
    ModelerDrawing::TearDown();
  }
  static bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b) {
    return (a - b).length() < 1e-12;
  }
  KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

// Which draws show silhouettes: standard display, and the first shaded kind unless the context's
// flag 0x1 (plot generation) is set; then a view whose model-to-eye transform turns the model
// is drawn by the modeller alone, and the others are recorded into the viewport's record
// (saved only for the identity transform) and replayed while the view stays.
TEST_F(ModelerSilhouettes, ViewportsRecordTheirSilhouettesAndReplayThemWhileTheViewStays) {
  struct Case {
    const char* name;
    int32_t kind;
    bool plotting;
    KvGeMatrix3d modelToEye;
    Log first;
    bool recorded;
    bool markedForSaving;
  };
  const Log recording = {"m.setDrawDeviation 0.5", "m.drawSilhouettes",
                         "m.copySilhouetteCurves"};
  const Case cases[] = {
      {"standard display", 2, false, KvGeMatrix3d(), recording, true, true},
      {"standard display while plotting", 2, true, KvGeMatrix3d(), recording, true, true},
      {"shaded", 3, false, KvGeMatrix3d(), recording, true, true},
      {"shaded while plotting", 3, true, KvGeMatrix3d(), {}, false, false},
      {"shaded kind 4", 4, false, KvGeMatrix3d(), {}, false, false},
      {"scaled view", 2, false, KvGeMatrix3d().makeScale(2.0), recording, true, false},
      {"turned view", 2, false, KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(1, 0, 0)),
       {"m.setDrawDeviation 0.5", "m.drawSilhouettes"}, false, false},
  };
  database->assignDISPSILH(true);
  const KvDbObjectId viewportId = add(KvDbLine::createInstance().get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.setPlotGenerationMode(c.plotting);
    const auto body = KvDbBody::createInstance();
    attach(*body);
    KvDbModelerGeometryImpl& impl = implOf(*body);
    impl.silhouettes_.keysPending = false;
    SilhouetteDraw first(c.kind, &context_);
    first.view.modelToEye = c.modelToEye;
    first.view.id = viewportId;
    body->drawViewport(&first);
    EXPECT_EQ(log, c.first);
    const bool drawn = !c.first.empty();
    EXPECT_EQ(first.primitives().size(), drawn ? 1u : 0u);
    ASSERT_EQ(impl.silhouettes_.size(), c.recorded ? 1u : 0u);
    EXPECT_EQ(impl.silhouettes_.unchanged, !c.recorded);
    if (!c.recorded) {
      log.clear();
      continue;
    }
    const wrSilhouette& record = impl.silhouettes_[0];
    EXPECT_EQ(record.viewId, viewportId);
    EXPECT_TRUE(sameDirection(record.first - record.second, KvGeVector3d(0, 0, 1)));
    EXPECT_TRUE(sameDirection(record.up, KvGeVector3d(0, 1, 0)));
    EXPECT_TRUE(record.verified);
    EXPECT_EQ(record.markedForSaving, c.markedForSaving);
    ASSERT_TRUE(record.wires);
    ASSERT_EQ(record.wires->size(), 1u);
    EXPECT_EQ((*record.wires)[0].kind, 1);
    EXPECT_EQ((*record.wires)[0].subentity, -1);
    EXPECT_EQ((*record.wires)[0].points, first.primitives()[0].points);
    // The same view again: replayed, with the marker of its edge.
    log.clear();
    SilhouetteDraw again(c.kind, &context_);
    again.view.modelToEye = c.modelToEye;
    again.view.id = viewportId;
    body->drawViewport(&again);
    EXPECT_EQ(log, (Log{"m.setDrawDeviation 0.5"}));
    ASSERT_EQ(again.primitives().size(), 1u);
    EXPECT_EQ(again.primitives()[0].points, first.primitives()[0].points);
    EXPECT_EQ(again.primitives()[0].marker, 5);  // 1 - 4 * -1
    // Another view of the viewport replaces its record; a turned view leaves it alone.
    log.clear();
    SilhouetteDraw turned(c.kind, &context_);
    turned.view.id = viewportId;
    turned.view.modelToEye = KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 1, 0));
    body->drawViewport(&turned);
    EXPECT_EQ(log, (Log{"m.setDrawDeviation 0.5", "m.drawSilhouettes"}));
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    EXPECT_TRUE(sameDirection(impl.silhouettes_[0].first - impl.silhouettes_[0].second,
                              KvGeVector3d(0, 0, 1)));
    log.clear();
    SilhouetteDraw side(c.kind, &context_);
    side.view.id = viewportId;
    side.view.direction = KvGeVector3d(0, -3, 0);
    side.view.up = KvGeVector3d(0, 0, 1);
    body->drawViewport(&side);
    EXPECT_EQ(log, recording);
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    EXPECT_TRUE(sameDirection(impl.silhouettes_[0].first - impl.silhouettes_[0].second,
                              KvGeVector3d(0, -1, 0)));
    EXPECT_TRUE(sameDirection(impl.silhouettes_[0].up, KvGeVector3d(0, 0, 1)));
    log.clear();
  }
}

// The silhouette's NURBS curves become kind-4 wires numbered in order over the modeller's
// silhouette curves, which the record keeps and replays; the record is saved only when a
// wire-curve modeller took the curves, since a file would give its wires another list.
TEST_F(ModelerSilhouettes, SilhouetteCurvesAreNumberedAndKeptWithTheRecord) {
  struct Case {
    const char* name;
    bool source;
    KvResult sourceAnswer;
    Log calls;
    bool markedForSaving;
  };
  const Log drawn = {"m.setDrawDeviation 0.5", "m.drawSilhouettes", "m.copySilhouetteCurves"};
  Log handed = drawn;
  handed.push_back("src.BN 2");
  const Case cases[] = {
      {"no wire-curve modeller", false, eOk, drawn, false},
      {"wire-curve modeller refuses", true, eNotImplementedYet, handed, false},
      {"wire-curve modeller takes them", true, eOk, handed, true},
  };
  database->assignDISPSILH(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = KvDbBody::createInstance();
    const KvSmartPtr<RecordingModeler> m = attach(*body);
    m->silhouetteNurbs = 2;
    m->silhouetteCurves.append(RecordingModeler::straightNurbs(KvGePoint3d(5, 0, 0),
                                                               KvGePoint3d(5, 1, 0)));
    m->silhouetteCurves.append(RecordingModeler::straightNurbs(KvGePoint3d(6, 0, 0),
                                                               KvGePoint3d(6, 1, 0)));
    KvDbModelerGeometryImpl& impl = implOf(*body);
    KvSmartPtr<RecordingModeler> source;
    if (c.source) {
      source = recorder(log, "src");
      source->answer = c.sourceAnswer;
      source->edgeCurves.append(RecordingModeler::straightNurbs(KvGePoint3d(9, 9, 9),
                                                                KvGePoint3d(9, 9, 8)));
      impl.wireCurveSource_ = KvModelerGeometryPtr(source.get());
    }
    SilhouetteDraw first(2, &context_);
    body->drawViewport(&first);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(primitiveKinds(first.primitives()),
              (std::vector<std::string>{"polyline", "nurbs", "nurbs"}));
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    const wrSilhouette& record = impl.silhouettes_[0];
    ASSERT_TRUE(record.wires);
    ASSERT_EQ(record.wires->size(), 3u);
    EXPECT_EQ((*record.wires)[1].kind, 4);
    EXPECT_EQ((*record.wires)[1].curveIndex, 0);
    EXPECT_EQ((*record.wires)[2].curveIndex, 1);
    EXPECT_EQ(record.markedForSaving, c.markedForSaving);
    // Replayed from the record's own curves, not from the wire-curve modeller's.
    log.clear();
    SilhouetteDraw again(2, &context_);
    body->drawViewport(&again);
    EXPECT_EQ(log, (Log{"m.setDrawDeviation 0.5"}));
    ASSERT_EQ(primitiveKinds(again.primitives()),
              (std::vector<std::string>{"polyline", "nurbs", "nurbs"}));
    EXPECT_EQ(again.primitives()[1].points[0], KvGePoint3d(5, 0, 0));
    EXPECT_EQ(again.primitives()[2].points[0], KvGePoint3d(6, 0, 0));
    log.clear();
  }
}

// A replayed silhouette takes the host's silhouette lineweight when it is -3 or more, and the
// traits get their own back afterwards; an unverified record is replayed only when neither the
// entity nor the faces carry true colours.
TEST_F(ModelerSilhouettes, ReplayedSilhouettesTakeTheHostsLineweightAndTheColourTest) {
  struct Case {
    const char* name;
    int16_t hostLineweight;
    bool entityTrueColour;
    bool faceColours;
    bool replayed;
    int32_t drawnWith;
  };
  const Case cases[] = {
      {"default lineweight", -4, false, false, true, 50},
      {"by layer", -3, false, false, true, -3},
      {"0.35 mm", 35, false, false, true, 35},
      {"entity true colour", 35, true, false, false, 50},
      {"face colours", 35, false, true, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.setSilhouetteLineweight(c.hostLineweight);
    const auto body = KvDbBody::createInstance();
    const KvSmartPtr<RecordingModeler> m = attach(*body);
    m->trueColors = c.faceColours;
    if (c.entityTrueColour) {
      KvCmColor red;
      red.assignRgb(250, 2, 3);
      body->setColorValue(red, false);
    }
    KvDbModelerGeometryImpl& impl = implOf(*body);
    wrSilhouette record;
    record.first = KvGePoint3d(0, 0, 5);
    record.up = KvGeVector3d(0, 2, 0);
    wrWire wire;
    wire.kind = 3;
    wire.points = {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(-1, 0, 0)};
    record.wires = std::vector<wrWire>{wire};
    impl.silhouettes_.append(record);
    SilhouetteDraw draw(2, &context_);
    draw.recordedTraits().assignLineWeight(50);
    draw.recordedTraits().sink->recordThroughPoints = true;
    body->drawViewport(&draw);
    EXPECT_EQ(impl.silhouettes_[0].verified, true);
    ASSERT_EQ(draw.primitives().size(), 1u);
    EXPECT_EQ(draw.primitives()[0].kind, c.replayed ? "arc3" : "polyline");
    EXPECT_EQ(draw.primitives()[0].lineWeight, c.drawnWith);
    EXPECT_EQ(draw.recordedTraits().getLineWeight(), 50);
    log.clear();
  }
  host.setSilhouetteLineweight(-4);
}

}  // namespace

}  // namespace kvdbmodeleroperationstest

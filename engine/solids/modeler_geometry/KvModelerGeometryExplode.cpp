// Solid-model data turned into database entities and back: a body exploded into regions,
// surfaces, bodies, curves and points, one face, edge or vertex copied out, a body made from a
// 3D solid, a 2D solid or a closed curve, and the interference of two solids.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCurve.h"
#include "KvDbModelerGeometry.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSubentPath.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"
#include "ModelerGeometryUtilsVZ.h"

namespace {

// A new object of a built-in entity class; a class that is not registered is a user error
// naming it.
KvDbEntityPtr newBuiltinEntity(uint16_t type, const char* className) {
  KvRxClass* entityClass = kvdbBuiltinClass(type);
  if (!entityClass)
    throw KvError(
        KvString((std::string("KvDb") + className + "is not loaded").c_str(), kvCodePageUtf8));
  return KvDbEntity::cast(entityClass->newInstance().get());
}

KvDbEntityPtr newSurfaceEntity() {
  if (!KvDbSurface::staticClass()) kvThrowError(eNotInitializedYet);
  return KvDbEntityPtr(KvDbSurface::createInstance().get());
}

// The document written as the entities keep such data: SAT of its own version.
std::vector<uint8_t> bytesOfDocument(ACIS::File& document) {
  std::string text;
  document.writeToBytes(text, 0, 1, nullptr);
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool isIdentity(const KvGeMatrix3d& matrix) {
  const KvGeTolerance tolerance;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(matrix.entry[r][c] - (r == c ? 1.0 : 0.0)) > tolerance.equalPoint) return false;
  return true;
}

KvDbEntityPtr pointEntityAt(const KvGePoint3d& position) {
  const KvDbEntityPtr made = newBuiltinEntity(KvDbBuiltinType::kPoint, "KvDbPoint");
  KvDbPoint::cast(made.get())->putPosition(position);
  return made;
}

bool isOfBuiltinType(const KvDbEntity* entity, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->dynamicClass() == c;
}

bool isKindOfBuiltinType(const KvDbEntity* entity, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->isKindOf(c);
}

}  // namespace

KvDbEntityPtr kvmdEntityFromDocument(const KvModelerGeometryNRImpl& owner, ACIS::File& detached) {
  const KvSmartPtr<KvModelerGeometryCreator> service = kvdbGetModelerGeometryCreator();
  if (!service) return nullptr;
  auto* creator = dynamic_cast<KvModelerGeometryCreatorImpl*>(service.get());
  if (!creator)
    kvrxThrowNotThatKindOfClass(service->dynamicClass(), KvModelerGeometryCreator::staticClass());
  const std::vector<uint8_t> bytes = bytesOfDocument(detached);
  std::vector<KvModelerGeometryPtr> read;
  if (creator->createFromStream(read, bytes.data(), bytes.size(), owner.auditReporter(), true,
                                false, 0) <= 0 ||
      read.empty() || !read.front())
    return nullptr;
  KvDbEntityPtr made;
  const int32_t kind = read.front()->getBodyKind();
  if (kind == 3) {
    made = newBuiltinEntity(KvDbBuiltinType::kRegion, "KvDbRegion");
  } else if (kind == 4) {
    // A sheet cut from a sphere or torus stays a body: no surface entity holds those.
    bool roundSheet = false;
    if (owner.getBodyKind() == 4) {
      KvBrBrep brep;
      owner.attachBrep(brep);
      KvBrBrepFaceTraverser faces;
      KvGeEntityKind surfaceKind = KvGeEntityKind(0);
      if (faces.startOnBrep(brep) == kBrOk && !faces.isDone() &&
          faces.currentFace().surfaceKind(surfaceKind) == kBrOk)
        roundSheet = surfaceKind == kSphere || surfaceKind == kTorus;
    }
    made = roundSheet ? newBuiltinEntity(KvDbBuiltinType::kBody, "KvDbBody") : newSurfaceEntity();
  } else {
    made = newBuiltinEntity(KvDbBuiltinType::kBody, "KvDbBody");
  }
  if (made) kvdbSetModelerData(*made, bytes);
  return made;
}

KvDbEntityPtr kvmdCurveEntityFromGeCurve(const KvGeCurve3d* curve) {
  if (!curve) return nullptr;
  try {
    KvDbCurvePtr made;
    if (KvDbCurve::createFromGeCurve(*curve, made, nullptr, KvGeTolerance()) != eOk && !made)
      return nullptr;
    return KvDbEntityPtr(made.get());
  } catch (...) {
    return nullptr;
  }
}

bool KvModelerGeometryNRImpl::explodeToEntities(KvArray<KvDbEntityPtr>& entities) const {
  if (!document_) return false;
  try {
    // The document's own split works on a copy: this object's data stay as they are.
    std::vector<uint8_t> bytes = bytesOfDocument(*document_);
    ACIS::File copy;
    if (!copy.readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false)) return false;
    std::vector<std::unique_ptr<ACIS::File>> documents;
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    std::vector<KvGePoint3d> points;
    // Several bodies come apart as bodies, each with its own placement; one body comes apart
    // into its faces, or a face into its edges.
    const bool severalBodies = copy.hasSeveralBodies();
    if (severalBodies) {
      if (!copy.splitIntoBodies(documents)) return false;
    } else if (!copy.explode(documents, curves, points)) {
      return false;
    }
    KvGeMatrix3d placement;
    const bool placed = !severalBodies && getTransformation(placement) && !isIdentity(placement);
    entities.setCapacity(entities.length() +
                         int32_t(documents.size() + curves.size() + points.size()));
    // A detached face keeps the body it came from, placement included: only the curves and
    // points come out in the body's own coordinates.
    for (auto& document : documents) {
      const KvDbEntityPtr made = kvmdEntityFromDocument(*this, *document);
      if (made) entities.pushBack(made);
      document.reset();
    }
    for (auto& curve : curves) {
      if (placed) curve->transformBy(placement);
      const KvDbEntityPtr made = kvmdCurveEntityFromGeCurve(curve.get());
      if (made) entities.pushBack(made);
      curve.reset();
    }
    for (KvGePoint3d point : points) {
      if (placed) point = placement * point;
      entities.pushBack(pointEntityAt(point));
    }
    return true;
  } catch (...) {
    return false;
  }
}

KvResult KvModelerGeometryNRImpl::copySubentity(const KvDbSubentId& id,
                                                KvDbEntityPtr& entity) const {
  if (!document_) return eInvalidInput;
  if (id.index < 1 || id.index > INT32_MAX) return eInvalidInput;
  const int32_t index = int32_t(id.index);
  KvBrBrep brep;
  attachBrep(brep);
  KvGeMatrix3d placement;
  const bool placed = getTransformation(placement) && !isIdentity(placement);
  KvDbEntityPtr made;
  if (id.type == 1) {
    const ACIS::ENTITY* face = document_->entityOfSubentId(1, index);
    if (!face) return eInvalidInput;
    std::unique_ptr<ACIS::File> detached = document_->extractFace(face);
    if (!detached) return eInvalidInput;
    // Not placed again: the detached face keeps the body's placement record.
    made = kvmdEntityFromDocument(*this, *detached);
  } else if (id.type == 2) {
    KvBrEdge edge;
    if (edge.attachSubentity(brep, 2, index) != kBrOk || edge.isEmptyHandle()) return eInvalidIndex;
    std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
    if (curve && placed) curve->transformBy(placement);
    made = kvmdCurveEntityFromGeCurve(curve.get());
  } else if (id.type == 3) {
    KvBrVertex vertex;
    if (vertex.attachSubentity(brep, 3, index) != kBrOk || vertex.isEmptyHandle())
      return eInvalidIndex;
    KvGePoint3d at = vertex.position();
    if (placed) at = placement * at;
    made = pointEntityAt(at);
  }
  // Another type copies nothing: eInvalidInput even when the caller's pointer held an entity,
  // which is neither moved nor reported as a copy.
  if (!made) return eInvalidInput;
  entity = made;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::checkInterference(KvDbDatabase* database,
                                                    KvModelerGeometry* other, bool createSolid,
                                                    bool& interferes, KvDbEntityPtr& common) {
  if (!other || getBodyKind() != 2 || other->getBodyKind() != 2) return eInvalidInput;
  KvModelerGeometryPtr result;
  const KvResult combined = booleanOper(database, 1, other, 2, 2, result, nullptr);
  if (combined == eNoIntersections) return eOk;
  if (combined != eOk) return combined;
  interferes = true;
  if (createSolid) {
    const KvDbEntityPtr solid = newBuiltinEntity(KvDbBuiltinType::k3dSolid, "KvDb3dSolid");
    std::vector<uint8_t> bytes;
    if (result) result->writeAcis(bytes, 0, 1);
    kvdbSetModelerData(*solid, bytes);
    common = solid;
  }
  return eOk;
}

KvResult KvModelerGeometryNRImpl::assignBuiltBodyToEntity(const void* input1, const void* input2,
                                                          const void* input3, const void* options,
                                                          const void* input5, const void* input6,
                                                          KvDbEntity* target) {
  invalidateDrawCache();
  if (!target) return eInvalidInput;
  auto* solid = dynamic_cast<KvDb3dSolid*>(target);
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return eNotInitializedYet;
  KvModelerGeometryPtr built;
  const KvResult result = creator->buildBody(
      static_cast<const std::vector<const KvGeSurface*>*>(input1),
      static_cast<const std::vector<const KvGeCurve3d*>*>(input2),
      static_cast<const std::vector<const KvGeCurve2d*>*>(input3),
      static_cast<const KvModelerBuildOptions*>(options),
      static_cast<const std::vector<KvModelerBuiltFace>*>(input5),
      static_cast<const std::vector<KvModelerBuiltLoop>*>(input6), solid != nullptr, built);
  if (!built) return result;
  if (solid) {
    const KvResult taken = solid->setModelerGeometry(built);
    return taken != eOk ? taken : result;
  }
  if (auto* surface = dynamic_cast<KvDbSurface*>(target)) {
    const KvResult taken = surface->setModelerGeometry(built);
    return taken != eOk ? taken : result;
  }
  clear();
  return eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::createFromEntity(const KvDbEntity* entity) {
  invalidateDrawCache();
  resetDocument(newDocument());
  if (!document_) return eOutOfMemory;
  if (!entity) return eInvalidInput;
  try {
    if (isOfBuiltinType(entity, KvDbBuiltinType::k3dSolid)) return copyFrom3dSolid(entity, true);
    if (isOfBuiltinType(entity, KvDbBuiltinType::kSolid)) return makeFaceFromSolidCorners(entity);
    const bool spline = isOfBuiltinType(entity, KvDbBuiltinType::kSpline);
    const bool polyline3d = isOfBuiltinType(entity, KvDbBuiltinType::k3dPolyline);
    if (spline || polyline3d || isOfBuiltinType(entity, KvDbBuiltinType::kEllipse) ||
        isOfBuiltinType(entity, KvDbBuiltinType::kCircle) ||
        isOfBuiltinType(entity, KvDbBuiltinType::k2dPolyline) ||
        isKindOfBuiltinType(entity, KvDbBuiltinType::kPolyline)) {
      KvArray<const KvDbEntity*> entities;
      entities.pushBack(entity);
      return makeFaceFromCurve(entities, spline || polyline3d);
    }
  } catch (const KvError& e) {
    resetDocument(newDocument());
    return e.resultCode() == eOk ? eInvalidInput : e.resultCode();
  } catch (...) {
    resetDocument(newDocument());
    return eInvalidInput;
  }
  return eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::copyFrom3dSolid(const KvDbEntity* solid, bool doubleSided) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  if (!stream) return eOutOfMemory;
  const KvResult written = KvDb3dSolid::cast(solid)->writeAcisData(stream.get(), 0);
  if (written != eOk) return written;
  std::vector<uint8_t> bytes(size_t(stream->size()));
  stream->toStart();
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  const KvResult read = readAcis(bytes.data(), bytes.size(), nullptr, 1);
  if (read != eOk) return read;
  if (doubleSided && document_) {
    document_->setDoubleSided(true);
    readBytes_.clear();
  }
  return eOk;
}

namespace {

// The outline's four sides are straight, so their crossing is solved directly rather than
// through a polyline's loop store and the geometry library's self-intersection test.
// Where the segments ab and cd cross inside both (in x and y; z is 0 for every corner here);
// false for parallel segments or a crossing outside either.
bool segmentsCross(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                   const KvGePoint3d& d, KvGePoint3d& at) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double denominator = rx * sy - ry * sx;
  if (std::fabs(denominator) <= 1e-20) return false;
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denominator;
  const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / denominator;
  constexpr double kInside = 1e-12;
  if (t <= kInside || t >= 1 - kInside || u <= kInside || u >= 1 - kInside) return false;
  at = KvGePoint3d(a.x + t * rx, a.y + t * ry, 0.0);
  return true;
}

}  // namespace

KvModelerGeometryPtr kvmdBuildPlanarFaceBody(const KvGePlane& plane,
                                             const std::vector<KvGePoint3d>& corners) {
  if (corners.size() < 4) kvThrowError(eInvalidIndex);
  KvGePoint3d c[4];
  for (int32_t i = 0; i < 4; ++i)
    c[i] = KvGePoint3d(corners[size_t(i)].x, corners[size_t(i)].y, 0);
  // Each face is a closed cycle of corners; its segments run from each to the next.
  std::vector<std::vector<KvGePoint3d>> faces;
  KvGePoint3d crossing;
  if (c[3].isEqualTo(c[2]))
    faces.push_back({c[0], c[3], c[1]});
  else if (segmentsCross(c[1], c[3], c[2], c[0], crossing))
    faces = {{c[0], crossing, c[1]}, {crossing, c[3], c[2]}};
  // The outline may cross on its other pair of sides: the triangles then stand on the second
  // and third corner's sides, not on the first's.
  else if (segmentsCross(c[0], c[1], c[3], c[2], crossing))
    faces = {{crossing, c[1], c[3]}, {crossing, c[2], c[0]}};
  else
    faces.push_back({c[0], c[2], c[3], c[1]});

  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return nullptr;
  AcisBrepBuilderVZ* made = nullptr;
  if (creator->createBrepBuilder(made, 0) != eOk || !made) return nullptr;
  std::unique_ptr<AcisBrepBuilderVZ> builder(made);
  std::vector<std::unique_ptr<KvGeLineSeg3d>> segments;
  std::vector<KvGePoint3d> points;
  std::vector<KvBrepBuilderId> vertices;
  auto vertexAt = [&](const KvGePoint3d& p) {
    for (size_t k = 0; k < points.size(); ++k)
      if (points[k].isEqualTo(p)) return vertices[k];
    points.push_back(p);
    vertices.push_back(builder->addVertex(p));
    return vertices.back();
  };
  const KvBrepBuilderId complex = builder->addComplex();
  const KvBrepBuilderId shell = builder->addShell(complex);
  for (const std::vector<KvGePoint3d>& cycle : faces) {
    const KvBrepBuilderId face = builder->addFace(&plane, false, shell);
    const KvBrepBuilderId loop = builder->addLoop(face);
    for (size_t k = 0; k < cycle.size(); ++k) {
      const KvGePoint3d& from = cycle[k];
      const KvGePoint3d& to = cycle[(k + 1) % cycle.size()];
      segments.push_back(std::make_unique<KvGeLineSeg3d>(from, to));
      builder->addCoedge(loop,
                         builder->addEdge(segments.back().get(), vertexAt(from), vertexAt(to)),
                         false, nullptr);
    }
    builder->endLoop(loop);
    builder->endFace(face);
  }
  builder->endShell(shell);
  builder->endComplex(complex);
  const KvRxObjectPtr built = builder->build();
  return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(built.get()));
}

KvResult KvModelerGeometryNRImpl::makeFaceFromSolidCorners(const KvDbEntity* entity) {
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::cast(entity);
  std::vector<KvGePoint3d> corners;
  for (int32_t i = 0; i < 4; ++i)
    corners.push_back(solid->pointAt(i));
  KvGePoint3d origin = corners[0];
  origin.z = 0.0;
  const KvGePlane plane(origin, solid->fetchNormal());
  const KvModelerGeometryPtr built = kvmdBuildPlanarFaceBody(plane, corners);
  if (!built) return eInvalidInput;
  // Through the body's own bytes, as any data come in.
  std::vector<uint8_t> bytes;
  const KvResult written = built->writeAcis(bytes, 0, 1);
  if (written != eOk) return written;
  return readAcis(bytes.data(), bytes.size(), nullptr, 1);
}

KvResult KvModelerGeometryNRImpl::makeFaceFromCurve(const KvArray<const KvDbEntity*>& entities,
                                                    bool flag) {
  if (entities.length() != 1) return eInvalidInput;
  ModelerGeometryUtilsVZ::LoopStore loops;
  if (loops.addCurve(entities[0]) != eOk || loops.empty()) return eInvalidInput;
  std::vector<const KvGeCurve3d*> chain;
  for (const KvGeCurve3d* curve : loops.front().curves)
    chain.push_back(curve);
  if (chain.empty() || !document_) return eInvalidInput;
  // The loop store does not see whether the pieces join up: an open curve would bound a face
  // whose outline has a gap, which no reader can make sense of. Pieces join within the
  // modeller's resolution, 1e-6, and far from the origin wherever the region built from them
  // takes their ends for one point: there the doubles themselves lie further apart.
  const KvGeTolerance joined{1e-10, std::max(1e-6, ACIS::File::regionPointTolerance(chain))};
  KvGeParamInterval range;
  KvGePoint3d start, end, nextStart, ignored;
  for (size_t k = 0; k < chain.size(); ++k) {
    chain[k]->getInterval(range, start, end);
    chain[(k + 1) % chain.size()]->getInterval(range, nextStart, ignored);
    if (!end.isEqualTo(nextStart, joined)) return eInvalidInput;
  }
  return document_->buildPlanarRegion(chain, flag) ? eOk : eInvalidInput;
}

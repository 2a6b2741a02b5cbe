// Solid-model data turned into database entities and back: a body exploded into regions,
// surfaces, bodies, curves and points, one face, edge or vertex copied out, a body made from a
// 3D solid, a 2D solid or a closed curve, and the interference of two solids.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
  const int32_t first = entities.length();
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
    (void)first;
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

KvResult KvModelerGeometryNRImpl::makeFaceFromSolidCorners(const KvDbEntity* entity) {
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::cast(entity);
  KvGePoint3d corners[4];
  for (int32_t i = 0; i < 4; ++i) {
    corners[i] = solid->pointAt(i);
    corners[i].z = 0.0;
  }
  // The outline runs first, third, fourth, second corner; equal third and fourth corners make
  // a triangle.
  std::vector<KvGePoint3d> outline;
  if (corners[3].isEqualTo(corners[2]))
    outline = {corners[0], corners[3], corners[1]};
  else
    outline = {corners[0], corners[2], corners[3], corners[1]};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> segments;
  std::vector<const KvGeCurve3d*> chain;
  for (size_t k = 0; k < outline.size(); ++k) {
    segments.push_back(
        std::make_unique<KvGeLineSeg3d>(outline[k], outline[(k + 1) % outline.size()]));
    chain.push_back(segments.back().get());
  }
  std::unique_ptr<ACIS::File> next = newDocument();
  if (!next) return eOutOfMemory;
  if (!next->buildPlanarRegion(chain, false)) return eInvalidInput;
  resetDocument(std::move(next));
  return eOk;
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
  // whose outline has a gap, which no reader can make sense of.
  const KvGeTolerance joined{1e-10, 1e-6};
  KvGeParamInterval range;
  KvGePoint3d start, end, nextStart, ignored;
  for (size_t k = 0; k < chain.size(); ++k) {
    chain[k]->getInterval(range, start, end);
    chain[(k + 1) % chain.size()]->getInterval(range, nextStart, ignored);
    if (!end.isEqualTo(nextStart, joined)) return eInvalidInput;
  }
  return document_->buildPlanarRegion(chain, flag) ? eOk : eInvalidInput;
}

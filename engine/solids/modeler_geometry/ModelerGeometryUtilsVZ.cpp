#include "ModelerGeometryUtilsVZ.h"

#include <memory>
#include <utility>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCircle.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEllipse.h"
#include "KvDbEntityToGeCurve.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"

namespace ModelerGeometryUtilsVZ {

namespace {

bool isOf(const KvDbEntity* entity, uint16_t type) {
  if (!entity) return false;
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->isKindOf(c);
}

// The one conversion of a single curve entity into a geometry curve; the pieces an explode
// makes go through it too.
KvGeCurve3d* toGe(const KvDbEntity* entity) {
  std::unique_ptr<KvGeCurve3d> made;
  if (kvdbEntityToGeCurve(entity, made) != eOk) return nullptr;
  return made.release();
}

// Turns the curve around when it ends, rather than starts, at the point.
void startAt(KvGeCurve3d& curve, const KvGePoint3d& point) {
  KvGePoint3d from, to;
  if (!curve.hasStartPoint(from) || !curve.hasEndPoint(to)) return;
  if (!from.isEqualTo(point) && to.isEqualTo(point)) curve.reverseParam();
}

// Appends the converted line and arc pieces of the entity's explode; the indices of the pieces
// taken, in explode order, go to taken when given.
void appendExplodedPieces(const KvDbEntity* entity, bool arcsToo, KvArray<KvGeCurve3d*>& curves,
                          KvArray<int32_t>* taken) {
  KvArray<KvDbObjectPtr> pieces;
  if (entity->explodeEntity(pieces) != eOk) return;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    const KvDbEntity* piece = KvSmartPtr<KvDbEntity>::queryFrom(pieces[i].get()).get();
    if (!isOf(piece, KvDbBuiltinType::kLine) && !(arcsToo && isOf(piece, KvDbBuiltinType::kArc)))
      continue;
    if (KvGeCurve3d* curve = toGe(piece)) {
      curves.pushBack(curve);
      if (taken) taken->pushBack(i);
    }
  }
}

bool pointsOnPlane(const KvArray<KvGePoint3d>& points, const KvGePlane& plane,
                   const KvGeTolerance& tol) {
  for (int32_t i = 0; i < points.length(); ++i)
    if (!plane.isOn(points[i], tol)) return false;
  return true;
}

bool entityPlane(const KvDbEntity* entity, KvGePlane& plane) {
  int32_t planarity = 0;
  if (isOf(entity, KvDbBuiltinType::kPolyline)) {
    static_cast<const KvDbPolyline*>(entity)->planeOf(plane, planarity);
  } else if (isOf(entity, KvDbBuiltinType::k2dPolyline)) {
    static_cast<const KvDb2dPolyline*>(entity)->fetchPlane(plane, planarity);
  } else if (isOf(entity, KvDbBuiltinType::kCircle)) {
    static_cast<const KvDbCircle*>(entity)->planeOf(plane, planarity);
  } else if (isOf(entity, KvDbBuiltinType::kEllipse)) {
    const auto* ellipse = static_cast<const KvDbEllipse*>(entity);
    plane.set(ellipse->fetchCenter(), ellipse->fetchNormal());
  } else if (isOf(entity, KvDbBuiltinType::kArc)) {
    static_cast<const KvDbArc*>(entity)->planeOf(plane, planarity);
  } else {
    return false;
  }
  return true;
}

void deleteCurves(KvArray<KvGeCurve3d*>& curves) {
  for (int32_t i = 0; i < curves.length(); ++i)
    delete curves[i];
  curves.clear();
}

}  // namespace

KvResult convertCurveToGe(KvArray<KvGeCurve3d*>& curves, const KvDbCurvePtr& curve,
                          KvGePoint3d* start, KvGePoint3d* end) {
  const KvDbCurve* entity = curve.get();
  auto writeEnds = [&] {
    if (start) entity->pointOfStart(*start);
    if (end) entity->pointOfEnd(*end);
  };
  if (isOf(entity, KvDbBuiltinType::k2dPolyline)) {
    const auto* polyline = static_cast<const KvDb2dPolyline*>(entity);
    if (polyline->vertexIterator()->done()) return eDegenerateGeometry;
    writeEnds();
    convert2dPolylineToGe(curves, polyline);
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::k3dPolyline)) {
    const auto* polyline = static_cast<const KvDb3dPolyline*>(entity);
    if (polyline->vertexIterator()->done()) return eDegenerateGeometry;
    writeEnds();
    convert3dPolylineToGe(curves, polyline);
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kPolyline)) {
    const auto* polyline = static_cast<const KvDbPolyline*>(entity);
    if (polyline->vertexCount() == 0) return eDegenerateGeometry;
    writeEnds();
    convertLwPolylineToGe(polyline, curves);
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kSpline) || isOf(entity, KvDbBuiltinType::kEllipse) ||
      isOf(entity, KvDbBuiltinType::kCircle) || isOf(entity, KvDbBuiltinType::kLine) ||
      isOf(entity, KvDbBuiltinType::kArc)) {
    std::unique_ptr<KvGeCurve3d> made;
    // A spline whose data cannot be read has no curve to give; nothing is written for it.
    if (kvdbEntityToGeCurve(entity, made) != eOk) return eInvalidInput;
    writeEnds();
    curves.pushBack(made.release());
    return eOk;
  }
  return eInvalidInput;
}

void convert2dPolylineToGe(KvArray<KvGeCurve3d*>& curves, const KvDb2dPolyline* polyline) {
  const int32_t first = curves.length();
  appendExplodedPieces(polyline, true, curves, nullptr);
  // The explode runs every arc counter-clockwise, so an arc of a clockwise bulge ends at its
  // own vertex; turning those around lets the segments chain in vertex order. Positions are
  // compared in world coordinates, as the pieces are.
  int32_t i = first;
  for (const KvDbObjectIteratorPtr it = polyline->vertexIterator();
       !it->done() && i < curves.length(); it->step(), ++i) {
    const KvDbObjectPtr object = it->entity();
    const KvSmartPtr<KvDb2dVertex> vertex = KvSmartPtr<KvDb2dVertex>::queryFrom(object.get());
    if (!vertex)
      throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                       KvDb2dVertex::staticClass());
    startAt(*curves[i], polyline->vertexPosition(*vertex));
  }
}

void convert3dPolylineToGe(KvArray<KvGeCurve3d*>& curves, const KvDb3dPolyline* polyline) {
  appendExplodedPieces(polyline, false, curves, nullptr);
}

void convertLwPolylineToGe(const KvDbPolyline* polyline, KvArray<KvGeCurve3d*>& curves) {
  const uint32_t count = polyline->vertexCount();
  bool closed = false;
  polyline->curveIsClosed(closed);
  curves.reserve(curves.length() + static_cast<int32_t>(count) + (closed ? 1 : 0));
  // The explode gives one piece per segment in vertex order; only line and arc segments are
  // kept, each turned to run from its own vertex.
  KvArray<KvGeCurve3d*> pieces;
  KvArray<int32_t> taken;
  appendExplodedPieces(polyline, true, pieces, &taken);
  for (int32_t k = 0; k < pieces.length(); ++k) {
    const uint32_t i = static_cast<uint32_t>(taken[k]);
    const KvDbPolyline::SegmentKind kind =
        i < count ? polyline->segmentKindAt(i) : KvDbPolyline::noSegment;
    if (kind != KvDbPolyline::lineSegment && kind != KvDbPolyline::arcSegment) {
      delete pieces[k];
      continue;
    }
    startAt(*pieces[k], polyline->fetchPoint3dAt(i));
    curves.pushBack(pieces[k]);
  }
}

bool isCurveInPlane(const KvDbEntity* entity, const KvGePlane& plane, const KvGeTolerance& tol) {
  if (!entity) return false;
  if (isOf(entity, KvDbBuiltinType::k2dPolyline) || isOf(entity, KvDbBuiltinType::kCircle) ||
      isOf(entity, KvDbBuiltinType::kEllipse) || isOf(entity, KvDbBuiltinType::kArc)) {
    KvGePlane own;
    entityPlane(entity, own);
    return own.isCoplanarTo(plane, tol);
  }
  if (isOf(entity, KvDbBuiltinType::k3dPolyline)) {
    const auto* polyline = static_cast<const KvDb3dPolyline*>(entity);
    for (const KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr object = it->entity();
      const KvSmartPtr<KvDb3dPolylineVertex> vertex =
          KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(object.get());
      if (!vertex)
        throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                         KvDb3dPolylineVertex::staticClass());
      if (!plane.isOn(vertex->fetchPosition(), tol)) return false;
    }
    return true;
  }
  if (isOf(entity, KvDbBuiltinType::kPolyline)) {
    const auto* polyline = static_cast<const KvDbPolyline*>(entity);
    const KvGeVector3d normal = polyline->fetchNormal();
    if (!normal.equalsComponentwise(plane.unitNormal(), tol.equalVector)) return false;
    KvGePoint3d origin(0.0, 0.0, polyline->fetchElevation());
    origin.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal));
    return plane.isOn(origin, tol);
  }
  if (isOf(entity, KvDbBuiltinType::kSpline)) {
    const auto* spline = static_cast<const KvDbSpline*>(entity);
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < spline->numControlPoints(); ++i)
      points.pushBack(spline->controlPointAt(i));
    return pointsOnPlane(points, plane, tol);
  }
  if (isOf(entity, KvDbBuiltinType::kLine)) {
    const auto* line = static_cast<const KvDbLine*>(entity);
    return plane.isOn(line->fetchStartPoint(), tol) && plane.isOn(line->fetchEndPoint(), tol);
  }
  return false;
}

bool getPlanarCurvePlane(const KvDbEntity* entity, KvGePlane& plane) {
  return entityPlane(entity, plane);
}

CurveStore::CurveStore(CurveStore&& other) noexcept { std::swap(curves, other.curves); }

CurveStore& CurveStore::operator=(CurveStore&& other) noexcept {
  if (this != &other) {
    clear();
    std::swap(curves, other.curves);
  }
  return *this;
}

CurveStore::~CurveStore() { clear(); }

void CurveStore::clear() { deleteCurves(curves); }

LoopStore::~LoopStore() = default;

KvResult LoopStore::addCurve(const KvDbEntity* entity) {
  const KvDbCurvePtr curve = KvSmartPtr<KvDbCurve>::queryFrom(entity);
  if (entity && !curve)
    throw KvError_NotThatKindOfClass(entity->dynamicClass(), KvDbCurve::staticClass());
  CurveStore local;
  KvGePoint3d start, end;
  if (convertCurveToGe(local.curves, curve, &start, &end) != eOk) return eInvalidInput;
  push_back(std::move(local));
  return eOk;
}

KvResult LoopStore::addLoops(const KvArray<KvDbEntity*>& entities, const KvGeTolerance& tol) {
  CurveStore chain;
  KvGePoint3d chainStart, previousEnd;
  bool firstInChain = true;
  bool planeKnown = false;
  KvGePlane plane;
  int32_t chainFirst = 0;
  for (int32_t k = 0; k < entities.length(); ++k) {
    const KvDbEntity* entity = entities[k];
    KvGePoint3d a, b;
    if (convertCurveToGe(chain.curves, KvSmartPtr<KvDbCurve>::queryFrom(entity), &a, &b) != eOk)
      continue;

    if (!planeKnown) {
      if (getPlanarCurvePlane(entity, plane)) {
        planeKnown = true;
        for (int32_t j = chainFirst; j < k; ++j)
          if (!isCurveInPlane(KvSmartPtr<KvDbCurve>::queryFrom(entities[j]).get(), plane,
                              kvgeDefaultTolerance))
            return eInvalidInput;
      }
    } else if (!isCurveInPlane(entity, plane, kvgeDefaultTolerance)) {
      return eInvalidInput;
    }

    if (firstInChain) {
      chainStart = a;
      previousEnd = a;
    }
    if (b.isEqualTo(chainStart, tol)) {
      if (!previousEnd.isEqualTo(a, tol)) return eOk;
      if (!planeKnown) {
        KvGePlane fitted;
        if (kvgePlaneOfCurves(chain.curves.isEmpty() ? nullptr : &chain.curves[0],
                              chain.curves.length(), fitted, kvgeDefaultTolerance,
                              true) != KvGe::kOk)
          return eInvalidInput;
      }
      push_back(std::move(chain));
      chain = CurveStore();
      firstInChain = true;
      planeKnown = false;
      chainFirst = k + 1;
    } else if (firstInChain) {
      firstInChain = false;
    } else if (!previousEnd.isEqualTo(a, tol)) {
      return eOk;
    }
    previousEnd = b;
  }
  return eOk;
}

}  // namespace ModelerGeometryUtilsVZ

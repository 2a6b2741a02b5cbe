// The parts of a multileader addressed by the selection markers its drawing emits them under:
// paths to them, stand-alone entities of the leader lines and landings, and removing leaders.
#include <cmath>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockReference.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbSpline.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlanarity.h"

namespace {

constexpr int32_t kMultileaderPart = 5;
constexpr intptr_t kFirstLineMarker = 5001;
constexpr intptr_t kFirstLandingMarker = 10001;
constexpr intptr_t kTextMarker = 15001;
constexpr intptr_t kFrameMarker = 15002;
constexpr intptr_t kOtherContentMarker = 15003;
constexpr intptr_t kBlockMarker = 15004;
constexpr intptr_t kFirstAttributeMarker = 15005;

bool landingCounts(const KvDbMLeaderImpl& impl, const MLeaderRoot& root) {
  return impl.doglegEnabled && root.attachmentDirection != 1 && root.doglegLength >= 1e-8 &&
         impl.leaderType != 2;
}

bool isValidMarker(const KvDbMLeaderImpl& impl, const KvDbMLeaderAnnotContextImpl& c,
                   intptr_t marker) {
  if (marker < 1) return false;
  if (marker < kTextMarker) {
    for (const MLeaderRoot& root : c.leaderRoots) {
      for (const MLeaderLine& line : root.lines)
        if (marker == line.lineIndex + 1 || marker == line.lineIndex + kFirstLineMarker)
          return true;
      if (marker == root.rootIndex + kFirstLandingMarker && landingCounts(impl, root)) return true;
    }
    return false;
  }
  if (c.contentType == 1 && c.blockContent())
    return marker == kBlockMarker ||
           (marker >= kFirstAttributeMarker &&
            marker < kFirstAttributeMarker + impl.blockAttributes.length());
  if (c.contentType == 2 && c.textContent()) return marker == kTextMarker || marker == kFrameMarker;
  if (c.contentType == 3) return marker == kOtherContentMarker;
  return false;
}

// The normal of the plane the points lie in (Newell's sum, so any point order works); false when
// they leave it. Points on one line lie in every plane through it: the fallback's.
bool planeOfPoints(const KvArray<KvGePoint3d>& points, const KvGeVector3d& fallback,
                   KvGeVector3d& normal) {
  const KvGeVector3d sum = kvgeNewellSum(points.data(), points.length());
  normal = sum.isNotLongerThan(1e-20) ? fallback : sum.unitCopy();
  for (const KvGePoint3d& p : points)
    if (std::fabs((p - points[0]).dotProduct(normal)) > kvgeDefaultTolerance.equalPoint) return false;
  return true;
}

// A straight leader of more than two points: a 2D polyline in its plane, or a 3D polyline.
KvSmartPtr<KvDbEntity> leaderPolyline(KvArray<KvGePoint3d> points, const KvGeVector3d& fallback) {
  const bool closed = points.first().isEqualTo(points.last());
  if (closed) points.removeAt(points.length() - 1);
  KvGeVector3d normal;
  if (!planeOfPoints(points, fallback, normal)) {
    const KvSmartPtr<KvDb3dPolyline> poly = KvDb3dPolyline::createInstance();
    for (const KvGePoint3d& p : points) {
      const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(p);
      poly->appendVertex(v.get());
    }
    if (closed) poly->makeClosed();
    return KvSmartPtr<KvDbEntity>(poly.get());
  }
  KvGe::ErrorCondition status;
  if (normal.parallelWithin(KvGeVector3d(0.0, 0.0, 1.0), kvgeDefaultTolerance, status))
    normal = KvGeVector3d(0.0, 0.0, 1.0);
  const KvSmartPtr<KvDb2dPolyline> poly = KvDb2dPolyline::createInstance();
  poly->putNormal(normal);
  const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(normal);
  poly->putElevation((toPlane * points.first()).z);
  for (const KvGePoint3d& p : points) {
    const KvGePoint3d q = toPlane * p;
    const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
    v->putPosition(KvGePoint3d(q.x, q.y, 0.0));
    poly->appendVertex(v.get());
  }
  if (closed) poly->makeClosed();
  return KvSmartPtr<KvDbEntity>(poly.get());
}

}  // namespace

KvResult KvDbMLeader::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                 const KvGePoint3d&, const KvGeMatrix3d&,
                                                 KvArray<KvDbFullSubentPath>& paths,
                                                 const KvArray<KvDbObjectId>* insertStack) const {
  requireOpenForRead();
  paths.clear();
  if (marker == 0) return eOk;
  if (type != kMultileaderPart) return eWrongSubentityType;
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (!isValidMarker(*impl, impl->contextInUse(), marker)) return eInvalidInput;
  KvDbFullSubentPath path;
  if (insertStack) path.objectIds = *insertStack;
  if (path.objectIds.isEmpty() || path.objectIds.last() != id()) path.objectIds.pushBack(id());
  path.subentId = {kMultileaderPart, marker};
  paths.pushBack(path);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbMLeader::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& c = impl->contextInUse();
  const intptr_t marker = path.subentId.index;
  // The style as drawing reads it: the entity's own, else the substitute made from the
  // drawing's current style and the entity's overrides.
  KvDbMLeaderStylePtr style;
  KvDbObjectPtr styleObject;
  if (!impl->styleId.isNull() &&
      impl->styleId.openCore(styleObject, KvDb::openForReading) == eOk) {
    style = KvDbMLeaderStyle::query(styleObject.get());
    if (!style)
      throw KvError_NotThatKindOfClass(styleObject->dynamicClass(),
                                       KvDbMLeaderStyle::staticClass());
  }
  if (!style) style = impl->buildSubstituteStyle(this);
  const KvDbMLeaderStyleImpl* s = style ? style->styleImpl() : nullptr;
  // The leader properties: the entity's where it overrides the style.
  const auto leaderProperties = [&](KvDbEntity& e) {
    e.putLayerId(layerObjectId(), true, true);
    const KvDbObjectId linetype =
        (impl->overrideFlags & KvDbMLeaderImpl::kLeaderLinetypeOverride) || !s ? impl->leaderLinetypeId
                                                                              : s->leaderLinetypeId;
    if (!linetype.isNull()) e.putLinetypeId(linetype);
    e.putLineWeight((impl->overrideFlags & KvDbMLeaderImpl::kLeaderLineweightOverride) || !s
                        ? impl->leaderLineweight
                        : s->leaderLineweight);
    e.setColorValue((impl->overrideFlags & KvDbMLeaderImpl::kLeaderColorOverride) || !s
                        ? impl->leaderColor
                        : s->leaderColor);
  };
  const auto line = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(a);
    l->putEndPoint(b);
    l->putNormal(c.plane.unitNormal());
    leaderProperties(*l);
    return KvSmartPtr<KvDbEntity>(l.get());
  };

  if (marker >= kFirstLandingMarker && marker < kTextMarker) {
    if (!impl->doglegEnabled) return {};
    for (const MLeaderRoot& root : c.leaderRoots) {
      if (!landingCounts(*impl, root)) continue;
      if (root.rootIndex + kFirstLandingMarker == marker)
        return line(root.connectionPoint,
                    root.connectionPoint + root.doglegDirection * root.doglegLength);
    }
    return {};
  }
  if (marker >= kFirstLineMarker && marker < kFirstLandingMarker) {
    for (const MLeaderRoot& root : c.leaderRoots) {
      for (const MLeaderLine& l : root.lines) {
        if (l.lineIndex + kFirstLineMarker != marker) continue;
        KvArray<KvGePoint3d> points = l.vertices;
        points.pushBack(landingCounts(*impl, root)
                            ? root.connectionPoint
                            : root.connectionPoint + root.doglegDirection * root.doglegLength);
        if (impl->leaderType == 1 && points.length() == 2) return line(points.first(), points.last());
        if (impl->leaderType == 1 && points.length() > 2) {
          const KvSmartPtr<KvDbEntity> poly = leaderPolyline(points, c.plane.unitNormal());
          leaderProperties(*poly);
          // The vertices wear the polyline's look.
          KvDbObjectIteratorPtr it;
          if (const KvSmartPtr<KvDb2dPolyline> p2 = KvDb2dPolyline::query(poly.get()))
            it = p2->vertexIterator();
          else if (const KvSmartPtr<KvDb3dPolyline> p3 = KvDb3dPolyline::query(poly.get()))
            it = p3->vertexIterator();
          for (; it && !it->done(); it->step())
            if (const KvDbObjectPtr v = it->entity())
              if (const KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(v.get())) {
                e->putLayerId(layerObjectId(), true, true);
                e->setColorValue(poly->colorValue());
                if (!poly->fetchLinetypeId().isNull()) e->putLinetypeId(poly->fetchLinetypeId());
                e->putLinetypeScale(poly->fetchLinetypeScale());
                e->putLineWeight(poly->fetchLineWeight());
              }
          return poly;
        }
        if (impl->leaderType == 2 && KvDbMLeaderImpl::removeDuplicateVertices(points) &&
            points.length() >= 2) {
          const KvGeVector3d start = points[1] - points[0];
          const KvGeVector3d end = root.attachmentDirection != 0
                                       ? points.last() - points[points.length() - 2]
                                       : root.doglegDirection;
          KvGeNurbCurve3d curve;
          curve.setFitData(points, start.unitCopy(), end.unitCopy(), kvgeDefaultTolerance);
          KvGeTolerance tol;
          curve.getFitTolerance(tol);
          const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
          if (spline->setFitData(points, curve.degree(), tol.equalPoint, start.unitCopy(),
                                 end.unitCopy()) != eOk)
            return {};
          leaderProperties(*spline);
          return KvSmartPtr<KvDbEntity>(spline.get());
        }
      }
    }
    return {};
  }
  if (marker == kTextMarker && c.contentType == 2 && c.textContent()) {
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(this, c, true);
    if (!mtext) return {};
    mtext->setColorValue((impl->overrideFlags & KvDbMLeaderImpl::kTextColorOverride) || !s
                             ? c.textContent()->color
                             : s->textColor);
    return KvSmartPtr<KvDbEntity>(mtext.get());
  }
  if (marker == kBlockMarker && c.contentType == 1 && c.blockContent()) {
    const KvSmartPtr<KvDbBlockReference> reference = impl->blockContentReference(c, style.get());
    if (reference) impl->appendBlockAttributes(this, *reference, false, true);
    return KvSmartPtr<KvDbEntity>(reference.get());
  }
  return {};
}

KvResult KvDbMLeader::deleteSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths) {
  requireOpenForWrite();
  KvDbMLeaderAnnotContextImpl& c = mleaderImpl()->contextInUse();
  for (const KvDbFullSubentPath& path : paths) {
    if (path.objectIds.isEmpty() || path.objectIds.last() != id()) continue;
    const intptr_t marker = path.subentId.index;
    if (marker < kFirstLineMarker || marker >= kFirstLandingMarker) continue;
    for (int32_t r = 0; r < c.leaderRoots.length(); ++r) {
      bool found = false;
      for (const MLeaderLine& l : c.leaderRoots.checkedAt(r).lines)
        found = found || l.lineIndex + kFirstLineMarker == marker;
      if (!found) continue;
      // The whole leader goes: its lines meet the content through the one landing.
      c.leaderRoots.removeAt(r);
      break;
    }
  }
  return eOk;
}

#include "KvDbBaseHatchPEImpl.h"

#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvRaise.h"

namespace {

// Null for a null object; raises for an object of another class.
const KvDbHatch* hatchOf(const KvDbObject* object) {
  if (!object) return nullptr;
  const auto* hatch = dynamic_cast<const KvDbHatch*>(object);
  if (!hatch) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbHatch::staticClass());
  return hatch;
}

// The edge's curve with the hatch's orientation: a clockwise circular arc counts its angles
// clockwise, and an elliptic arc's minor axis turns the way the arc runs.
std::unique_ptr<KvGeCurve2d> curveOf(const KvDbHatchEdge& e) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      return std::make_unique<KvGeLineSeg2d>(e.start, e.end);
    case KvDbHatchEdge::kCircArc:
      return std::make_unique<KvGeCircArc2d>(e.center, e.radius, e.startAngle, e.endAngle,
                                             KvGeVector2d::kXAxis, !e.counterClockwise);
    case KvDbHatchEdge::kEllipArc: {
      const double major = e.majorAxis.length();
      if (!(major > 0.0)) return nullptr;
      const KvGeVector2d along = e.majorAxis * (1.0 / major);
      const KvGeVector2d across =
          KvGeVector2d(-along.y, along.x) * (e.counterClockwise ? 1.0 : -1.0);
      return std::make_unique<KvGeEllipArc2d>(e.center, along, across, major, major * e.ratio,
                                              e.startAngle, e.endAngle);
    }
    case KvDbHatchEdge::kSpline:
      if (std::optional<KvGeNurbCurve2d> spline = kvdbHatchSplineCurve(e))
        return std::make_unique<KvGeNurbCurve2d>(*spline);
      return nullptr;
  }
  return nullptr;
}

KvStaticRxObject<KvDbBaseHatchPEImpl>& sharedExtension() {
  static KvStaticRxObject<KvDbBaseHatchPEImpl> extension;
  return extension;
}

}  // namespace

int32_t KvDbBaseHatchPEImpl::loopCount(const KvDbObject* object) const {
  const KvDbHatch* hatch = hatchOf(object);
  return hatch ? hatch->numLoops() : 0;
}

int32_t KvDbBaseHatchPEImpl::loopTypeAt(const KvDbObject* object, int32_t index) const {
  const KvDbHatch* hatch = hatchOf(object);
  return hatch ? hatch->loopTypeAt(index) : 0;
}

void KvDbBaseHatchPEImpl::polylineLoopAt(const KvDbObject* object, int32_t index,
                                         KvArray<KvGePoint2d>& vertices,
                                         KvArray<double>& bulges) const {
  const KvDbHatch* hatch = hatchOf(object);
  if (!hatch) return;
  const KvDbHatchLoop& loop = hatch->loopAt(index);
  if (!loop.isPolyline()) throw KvError(eNotApplicable);
  vertices = loop.vertices;
  bulges = loop.bulges;
}

void KvDbBaseHatchPEImpl::edgeLoopAt(const KvDbObject* object, int32_t index,
                                     std::vector<std::unique_ptr<KvGeCurve2d>>& edges) const {
  const KvDbHatch* hatch = hatchOf(object);
  if (!hatch) return;
  const KvDbHatchLoop& loop = hatch->loopAt(index);
  if (loop.isPolyline()) throw KvError(eNotApplicable);
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  for (const KvDbHatchEdge& e : loop.edges)
    if (std::unique_ptr<KvGeCurve2d> curve = curveOf(e)) curves.push_back(std::move(curve));
  edges = std::move(curves);
}

int32_t KvDbBaseHatchPEImpl::hatchStyle(const KvDbObject* object) const {
  const KvDbHatch* hatch = hatchOf(object);
  return hatch ? int32_t(hatch->fetchHatchStyle()) : 0;
}

bool KvDbBaseHatchPEImpl::isGradient(const KvDbObject* object) const {
  const KvDbHatch* hatch = hatchOf(object);
  return hatch && hatch->isGradient();
}

bool KvDbBaseHatchPEImpl::isSolidFill(const KvDbObject* object) const {
  const KvDbHatch* hatch = hatchOf(object);
  return hatch && hatch->isSolidFill();
}

bool KvDbBaseHatchPEImpl::isHatch(const KvDbObject* object) const {
  return hatchOf(object) != nullptr;
}

void kvdbAttachBaseHatchPE() {
  if (KvDbBaseHatchPE::staticClass() && KvDbHatch::staticClass())
    KvDbHatch::staticClass()->addExtension(KvDbBaseHatchPE::staticClass(), &sharedExtension());
}

void kvdbDetachBaseHatchPE() {
  if (KvDbBaseHatchPE::staticClass() && KvDbHatch::staticClass())
    KvDbHatch::staticClass()->removeExtension(KvDbBaseHatchPE::staticClass());
}

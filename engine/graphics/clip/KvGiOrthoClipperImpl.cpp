#include "KvGiOrthoClipperImpl.h"

#include <algorithm>
#include <string_view>

#include "KvError.h"
#include "KvGiConveyorContext.h"
#include "KvGeVector2d.h"

namespace {

// Primitives that go to the prism intersector whole; the rest are sorted by the spatial filter.
// NURBS curves go to the filter only when the drawing asks for them to be tessellated (the
// filter then decides most of them by their control points).
constexpr bool toPrism(std::string_view name) {
  return name == "polylineProc" || name == "xlineProc" || name == "rayProc" ||
         name == "shellProc" || name == "rasterImageProc" || name == "metafileProc" ||
         name == "xlineProc2" || name == "rayProc2" || name == "ttfPolyDrawProc";
}

bool alongAxis(const KvGeVector2d& v, bool xAxis) {
  if (v.x == 0 && v.y == 0) return false;
  return xAxis ? std::fabs(v.y) <= 1e-10 * std::fabs(v.x)
               : std::fabs(v.x) <= 1e-10 * std::fabs(v.y);
}

}  // namespace

// Both sub-nodes are made here directly rather than through their registered classes: the
// clipper drives these implementations, which live in this library, so no lookup can fail.
KvGiOrthoClipperImpl::KvGiOrthoClipperImpl()
    : prism_(KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject()),
      filter_(KvRxObjectImpl<KvGiSpatialFilterImpl>::createObject()) {}

KvGiOrthoClipperImpl::~KvGiOrthoClipperImpl() = default;

bool KvGiOrthoClipperImpl::isActive() const {
  return !points_.isEmpty() || clipLower_ || clipUpper_;
}

KvGiConveyorGeometry& KvGiOrthoClipperImpl::target() {
  return isActive() ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
}

void KvGiOrthoClipperImpl::setBoundary(uint32_t count, const KvGePoint2d* points, bool clipLower,
                                       double lower, bool clipUpper, double upper) {
  KvArray<KvGePoint2d> list;
  // A count without points is no boundary, as the prism intersector takes it, not a read of null.
  for (uint32_t i = 0; points && i < count; ++i)
    list.pushBack(points[i]);
  setBoundary(list, clipLower, lower, clipUpper, upper);
}

void KvGiOrthoClipperImpl::setBoundary(const KvArray<KvGePoint2d>& points, bool clipLower,
                                       double lower, bool clipUpper, double upper) {
  if (points.length() == 1) throw KvError(eInvalidInput);
  KvArray<KvGePoint2d> held = points;
  if (held.length() == 2) {
    // Corners given in any order stand for the same rectangle (and read back ordered); nothing is
    // remembered from an earlier boundary, so no corner order counts as an empty boundary that
    // would drop every primitive from then on.
    const KvGePoint2d a = held[0], b = held[1];
    held = KvArray<KvGePoint2d>{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }
  points_ = held;
  clipLower_ = clipLower;
  lower_ = lower;
  clipUpper_ = clipUpper;
  upper_ = upper;
  prism_->setBoundary(held);
  prism_->setLimits(clipLower ? lower : KvGiOrthoPrismIntersectorImpl::kNoLower,
                    clipUpper ? upper : KvGiOrthoPrismIntersectorImpl::kNoUpper);
  rectangular_ = false;
  if (held.length() == 2) {
    rectangular_ = true;
  } else if (held.length() == 4) {
    const KvGeVector2d e0 = held[0] - held[1], e1 = held[1] - held[2];
    const KvGeVector2d e2 = held[2] - held[3], e3 = held[3] - held[0];
    rectangular_ = (alongAxis(e0, true) && alongAxis(e2, true) && alongAxis(e1, false) &&
                    alongAxis(e3, false)) ||
                   (alongAxis(e0, false) && alongAxis(e2, false) && alongAxis(e1, true) &&
                    alongAxis(e3, true));
  }
  KvGeExtents2d box;
  for (const KvGePoint2d& p : held) {
    box.minPoint = KvGePoint2d(std::min(box.minPoint.x, p.x), std::min(box.minPoint.y, p.y));
    box.maxPoint = KvGePoint2d(std::max(box.maxPoint.x, p.x), std::max(box.maxPoint.y, p.y));
  }
  filter_->setBox(box, clipLower, lower, clipUpper, upper);
  relink();
}

void KvGiOrthoClipperImpl::boundary(KvArray<KvGePoint2d>& points, bool& clipLower, double& lower,
                                    bool& clipUpper, double& upper) const {
  points = points_;
  clipLower = clipLower_;
  lower = lower_;
  clipUpper = clipUpper_;
  upper = upper_;
}

void KvGiOrthoClipperImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiOrthoClipper>::setDrawContext(context);
  prism_->setDrawContext(context);
  filter_->setDrawContext(context);
}

void KvGiOrthoClipperImpl::setDeviation(const KvGiDeviation* deviation) {
  prism_->setDeviationSource(deviation);
  filter_->setDeviation(deviation);
}

void KvGiOrthoClipperImpl::setDeviation(const KvArray<double>& values) {
  prism_->setDeviationValues(values);
  filter_->setDeviation(values);
}

void KvGiOrthoClipperImpl::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  prism_->outputSide().attachDestination(destination);
  relink();
}

void KvGiOrthoClipperImpl::storeDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  prism_->outputSide().attachDestination(destination);
  wireFilter();
}

void KvGiOrthoClipperImpl::relink() {
  wireFilter();
  updateSources();
}

void KvGiOrthoClipperImpl::wireFilter() {
  filter_->outsideOutput().attachDestination(kvgiEmptyGeometry());
  filter_->intersectingOutput().attachDestination(*prism_);
  if (rectangular_)
    filter_->insideOutput().attachDestination(*destination_);
  else
    filter_->insideOutput().attachDestination(*prism_);
}

bool KvGiOrthoClipperImpl::curvesToFilter() const {
  const KvGiConveyorContext* context = drawContextOf();
  return context && (context->drawContextFlags() & 0x2) != 0;
}

#define KVGI_ORTHO_CLIPPER_ROUTE(name, params, args)                                      \
  void KvGiOrthoClipperImpl::name params {                                                \
    if (toPrism(#name) || (std::string_view(#name) == "nurbsProc" && !curvesToFilter())) \
      static_cast<KvGiConveyorGeometry&>(*prism_).name args;  \
    else                                                      \
      static_cast<KvGiConveyorGeometry&>(*filter_).name args; \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_ORTHO_CLIPPER_ROUTE)
#undef KVGI_ORTHO_CLIPPER_ROUTE

void KvGiOrthoClipperImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  static_cast<KvGiConveyorGeometry&>(*prism_).boundaryBlockProc(block, flags);
}

void KvGiOrthoClipperImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  destination_->extentsProc(corners, transformable);
}

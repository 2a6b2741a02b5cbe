#include "KvDbPolyline.h"

#include <algorithm>
#include <cmath>

#include "KvDbBuiltinClassTable.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbPolylineImpl.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kBulgeStraight = 1e-10;

KvDbPolylineImpl* polylineOf(const KvDbPolyline* polyline) {
  return KvDbPolylineImpl::of(polyline);
}

// Out-of-range indexes of the public accessors.
int32_t checkedIndex(const KvDbPolylineImpl* impl, uint32_t index) {
  if (index >= uint32_t(impl->vertexCount())) throw KvError_InvalidIndex();
  return int32_t(index);
}

// The end vertex of the segment that starts at index, for the segment getters.
int32_t checkedSegmentEnd(const KvDbPolylineImpl* impl, uint32_t index) {
  const uint32_t count = uint32_t(impl->vertexCount());
  if (index < count && index + 1 < count) return int32_t(index + 1);
  if (impl->closed_ && count > 0 && index + 1 == count) return 0;
  throw KvError_InvalidIndex();
}

KvGePoint3d ocsPointToWorld(const KvDbPolylineImpl* impl, const KvGePoint2d& p) {
  return kvdbOcsToWcs(KvGePoint3d(p.x, p.y, impl->elevation_), impl->normal_);
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

void KvDbPolylineImpl::fetchWidthsAt(int32_t i, double& start, double& end) const {
  if (i >= 0 && i < widths_.length()) {
    start = widths_[i].start;
    end = widths_[i].end;
  } else {
    start = end = constantWidth_;
  }
}

bool KvDbPolylineImpl::hasBulges() const {
  return std::any_of(bulges_.begin(), bulges_.end(), [](double b) { return b != 0.0; });
}

bool KvDbPolylineImpl::hasWidths() const {
  return std::any_of(widths_.begin(), widths_.end(),
                     [](const KvDbPolylineWidths& w) { return w.start != 0.0 || w.end != 0.0; });
}

bool KvDbPolylineImpl::hasVertexIds() const {
  return std::any_of(ids_.begin(), ids_.end(), [](int32_t id) { return id != 0; });
}

void KvDbPolylineImpl::addVertexAt(int32_t index, const KvGePoint2d& point, double bulge,
                                   double startWidth, double endWidth, int32_t vertexId) {
  if (index < 0 || index > points_.length()) throw KvError_InvalidIndex();
  points_.insertAtIndex(index, point);
  if (index < bulges_.length()) {
    bulges_.insertAtIndex(index, bulge);
  } else if (std::fabs(bulge) > kBulgeStraight) {
    bulges_.resize(index, 0.0);
    bulges_.insertAtIndex(index, bulge);
  }
  if (index < ids_.length() || vertexId != 0) {
    if (ids_.length() < index) ids_.resize(index, 0);
    ids_.insertAtIndex(index, vertexId);
  }
  if (index >= widths_.length() && !(startWidth > 0.0) && !(endWidth > 0.0)) return;
  if (widths_.length() < index) widths_.resize(index, {constantWidth_, constantWidth_});
  widths_.insertAtIndex(index, {std::max(startWidth, 0.0), std::max(endWidth, 0.0)});
}

void KvDbPolylineImpl::putBulgeAt(int32_t i, double bulge) {
  if (i >= bulges_.length()) bulges_.resize(i + 1, 0.0);
  bulges_.writableAt(i) = bulge;
}

void KvDbPolylineImpl::putWidthsAt(int32_t i, double start, double end) {
  if (i >= widths_.length()) widths_.resize(i + 1, {constantWidth_, constantWidth_});
  widths_.writableAt(i) = {start, end};
}

void KvDbPolylineImpl::putVertexIdAt(int32_t i, int32_t vertexId) {
  if (i >= ids_.length()) ids_.resize(i + 1, 0);
  ids_.writableAt(i) = vertexId;
}

void KvDbPolylineImpl::ensureTwoVertices() {
  if (points_.length() >= 2) return;
  if (points_.isEmpty()) addVertexAt(0, KvGePoint2d(0.0, 0.0), 0.0, 0.0, 0.0, 0);
  addVertexAt(points_.length(), points_[0], 0.0, 0.0, 0.0, 0);
}

// --- class --------------------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbPolyline, KvDbBuiltinType::kPolyline, KvDbCurve)

KvDbPolyline::KvDbPolyline() : KvDbCurve(new KvDbPolylineImpl()) {}

uint32_t KvDbPolyline::vertexCount() const {
  requireOpenForRead();
  return uint32_t(polylineOf(this)->vertexCount());
}

KvGePoint2d KvDbPolyline::fetchPoint2dAt(uint32_t index) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  return impl->points_[checkedIndex(impl, index)];
}

KvGePoint3d KvDbPolyline::fetchPoint3dAt(uint32_t index) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const KvGePoint2d p = impl->points_[checkedIndex(impl, index)];
  return kvdbOcsToWcs(KvGePoint3d(p.x, p.y, impl->elevation_), impl->normal_);
}

double KvDbPolyline::fetchBulgeAt(uint32_t index) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  return impl->bulgeAt(checkedIndex(impl, index));
}

void KvDbPolyline::fetchWidthsAt(uint32_t index, double& startWidth, double& endWidth) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  impl->fetchWidthsAt(checkedIndex(impl, index), startWidth, endWidth);
}

int32_t KvDbPolyline::fetchVertexIdAt(uint32_t index) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  return impl->vertexIdAt(checkedIndex(impl, index));
}

KvDbPolyline::SegmentKind KvDbPolyline::segmentKindAt(uint32_t index) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const uint32_t count = uint32_t(impl->vertexCount());
  if (index >= count) return noSegment;
  uint32_t end = index + 1;
  if (end == count) {
    if (!impl->closed_ || index == 0) return singlePoint;
    end = 0;
  }
  if (impl->points_[int32_t(index)].isEqualTo(impl->points_[int32_t(end)]))
    return coincidentVertices;
  if (int32_t(index) >= impl->bulges_.length()) return lineSegment;
  return std::fabs(impl->bulges_[int32_t(index)]) > kBulgeStraight ? arcSegment : lineSegment;
}

void KvDbPolyline::fetchLineSegment2dAt(uint32_t index, KvGeLineSeg2d& segment) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t end = checkedSegmentEnd(impl, index);
  segment = KvGeLineSeg2d(impl->points_[int32_t(index)], impl->points_[end]);
}

void KvDbPolyline::fetchLineSegment3dAt(uint32_t index, KvGeLineSeg3d& segment) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t end = checkedSegmentEnd(impl, index);
  segment = KvGeLineSeg3d(ocsPointToWorld(impl, impl->points_[int32_t(index)]),
                          ocsPointToWorld(impl, impl->points_[end]));
}

void KvDbPolyline::fetchArcSegment2dAt(uint32_t index, KvGeCircArc2d& arc) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t end = checkedSegmentEnd(impl, index);
  if (int32_t(index) >= impl->bulges_.length()) throw KvError(eInvalidInput);
  const double bulge = impl->bulges_[int32_t(index)];
  if (!(std::fabs(bulge) > kBulgeStraight)) throw KvError(eInvalidInput);
  const KvGePoint2d& start = impl->points_[int32_t(index)];
  const KvGePoint2d& finish = impl->points_[end];
  // Equal ends span no circle: the arc would come out of a division by a zero chord.
  if (start.isEqualTo(finish)) throw KvError(eInvalidInput);
  arc = KvGeCircArc2d(start, finish, bulge);
}

void KvDbPolyline::fetchArcSegment3dAt(uint32_t index, KvGeCircArc3d& arc) const {
  KvGeCircArc2d flat;
  fetchArcSegment2dAt(index, flat);
  const KvDbPolylineImpl* impl = polylineOf(this);
  const KvGePoint2d c = flat.center();
  const KvGeVector2d r = flat.refVec();
  const KvGePoint3d center = ocsPointToWorld(impl, c);
  KvGeVector3d refVec(r.x, r.y, 0.0);
  KvGeVector3d normal = impl->normal_;
  if (!kvdbIsWorldNormal(impl->normal_))
    refVec = KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(impl->normal_), refVec);
  // A clockwise arc seen from the normal is counter-clockwise seen from the other side, where
  // the 3D arc measures its angles.
  if (flat.isClockwise()) normal = -normal;
  arc = KvGeCircArc3d(center, normal, refVec, flat.radius(), flat.startAngle(), flat.endAngle());
}

bool KvDbPolyline::fetchPlinegen() const {
  requireOpenForRead();
  return polylineOf(this)->plinegen_;
}

double KvDbPolyline::fetchElevation() const {
  requireOpenForRead();
  return polylineOf(this)->elevation_;
}

double KvDbPolyline::fetchConstantWidth() const {
  requireOpenForRead();
  return polylineOf(this)->constantWidth_;
}

double KvDbPolyline::fetchThickness() const {
  requireOpenForRead();
  return polylineOf(this)->thickness_;
}

KvGeVector3d KvDbPolyline::fetchNormal() const {
  requireOpenForRead();
  return polylineOf(this)->normal_;
}

void KvDbPolyline::putClosed(bool closed) {
  requireOpenForWrite();
  polylineOf(this)->closed_ = closed;
}

void KvDbPolyline::putPlinegen(bool plinegen) {
  requireOpenForWrite();
  polylineOf(this)->plinegen_ = plinegen;
}

void KvDbPolyline::putElevation(double elevation) {
  requireOpenForWrite();
  polylineOf(this)->elevation_ = elevation;
}

void KvDbPolyline::putConstantWidth(double width) {
  if (!(width >= 0.0)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbPolylineImpl* impl = polylineOf(this);
  impl->constantWidth_ = width;
  impl->widths_.clear();
}

void KvDbPolyline::putThickness(double thickness) {
  requireOpenForWrite();
  polylineOf(this)->thickness_ = thickness;
}

void KvDbPolyline::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  polylineOf(this)->setNormalChecked(normal);
}

void KvDbPolyline::insertVertex(uint32_t index, const KvGePoint2d& point, double bulge,
                                double startWidth, double endWidth, int32_t vertexId) {
  requireOpenForWrite();
  KvDbPolylineImpl* impl = polylineOf(this);
  if (index > uint32_t(impl->vertexCount())) throw KvError_InvalidIndex();
  impl->addVertexAt(int32_t(index), point, bulge, startWidth, endWidth, vertexId);
}

void KvDbPolyline::clearVertices(bool keep, uint32_t count) {
  requireOpenForWrite();
  KvDbPolylineImpl* impl = polylineOf(this);
  // The arrays count in 32-bit signed lengths.
  const int32_t n = keep ? int32_t(std::min<uint32_t>(count, INT32_MAX)) : 0;
  impl->closed_ = false;
  impl->plinegen_ = false;
  impl->points_.resize(n, KvGePoint2d(0.0, 0.0));
  if (impl->bulges_.length() > n) impl->bulges_.resize(n);
  if (impl->ids_.length() > n) impl->ids_.resize(n);
  if (impl->widths_.length() > n) impl->widths_.resize(n);
}

KvGeMatrix3d KvDbPolyline::fetchEcs() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(polylineOf(this)->normal_);
}

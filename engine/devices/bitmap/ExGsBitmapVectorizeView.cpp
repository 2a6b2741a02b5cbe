#include "ExGsBitmapVectorizeView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GDI_BMP.h"
#include "KvError.h"
#include "KvGeTolerance.h"
#include "KvGiConveyorGeometry.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsModule.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(ExGsBitmapVectorizeView, KvGsBitmapVectorizeView, nullptr)

namespace {

// The corners of R count with this margin on every side.
constexpr double kCornerMargin = 1e-10;

// Length of the x-y part.
double planarLength(const KvGeVector3d& w) { return std::hypot(w.x, w.y); }

struct Bounds {
  double smin = 1, smax = 0, tmin = 1, tmax = 0;
  void widenS(double s) {
    smin = std::min(smin, s);
    smax = std::max(smax, s);
  }
  void widenT(double t) {
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
  }
};

bool parallelToAxis(const KvGeVector3d& w, const KvGeVector3d& axis) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return w.parallelWithin(axis, kvgeDefaultTolerance, status) && status == KvGe::kOk;
}

}  // namespace

int32_t kvgsRoundToInt32(double value) {
  const double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
  if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX)))
    kvThrowError(eArithmeticOverflow);
  return int32_t(rounded);
}

bool kvgsOwnerDrawVisiblePart(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                              bool aligned, const double fieldMin[2], const double fieldMax[2],
                              const double deviceMin[2], const double deviceMax[2],
                              KvGsOwnerDrawPart& part) {
  const KvGePoint3d corners[4] = {o, o + u, o + v, o + u + v};
  KvGePoint3d bMin = corners[0], bMax = corners[0];
  for (const KvGePoint3d& c : corners) {
    bMin = KvGePoint3d(std::min(bMin.x, c.x), std::min(bMin.y, c.y), std::min(bMin.z, c.z));
    bMax = KvGePoint3d(std::max(bMax.x, c.x), std::max(bMax.y, c.y), std::max(bMax.z, c.z));
  }
  for (int i = 0; i < 2; ++i) {
    if (bMax[i] < fieldMin[i] || bMin[i] > fieldMax[i]) return false;
    if (bMax[i] < deviceMin[i] || bMin[i] > deviceMax[i]) return false;
  }
  double rMin[2], rMax[2];
  for (int i = 0; i < 2; ++i) {
    rMin[i] = std::max(std::max(bMin[i], fieldMin[i]), deviceMin[i]);
    rMax[i] = std::min(std::min(bMax[i], fieldMax[i]), deviceMax[i]);
  }
  if (aligned) {
    part.origin = KvGePoint3d(rMin[0], rMin[1], bMin.z);
    part.u = KvGeVector3d(rMax[0] - rMin[0], 0, 0);
    part.v = KvGeVector3d(0, rMax[1] - rMin[1], 0);
    for (int i = 0; i < 2; ++i) {
      part.rMin[i] = rMin[i];
      part.rMax[i] = rMax[i];
    }
    part.pMin = bMin;
    part.pMax = bMax;
    return true;
  }

  // The part of the parallelogram in R, as ranges of its parameters, from the corners of that
  // convex part: the parallelogram's corners inside R, the crossings of its edges with R's sides,
  // and R's corners inside the parallelogram. Crossings with a side's line beyond the side would
  // widen the ranges over parts that are not visible, and paint them outside the view.
  Bounds b;
  const double tol = kvgeDefaultTolerance.equalVector;
  const auto at = [&](double s, double t) { return o + u * s + v * t; };
  const auto visitCorner = [&](double s, double t) {
    const KvGePoint3d p = at(s, t);
    if (p.x >= rMin[0] - kCornerMargin && p.x <= rMax[0] + kCornerMargin &&
        p.y >= rMin[1] - kCornerMargin && p.y <= rMax[1] + kCornerMargin) {
      b.widenS(s);
      b.widenT(t);
    }
  };
  // R's corners counter-clockwise from the lower left: the sides bottom, right, top, left.
  const double rx[4] = {rMin[0], rMax[0], rMax[0], rMin[0]};
  const double ry[4] = {rMin[1], rMin[1], rMax[1], rMax[1]};
  const auto visitEdge = [&](double sA, double tA, double sC, double tC) {
    const KvGePoint3d a = at(sA, tA), c = at(sC, tC);
    const double dx = c.x - a.x, dy = c.y - a.y;
    for (int side = 0; side < 4; ++side) {
      const int j = (side + 1) % 4;
      const double ex = rx[side] - rx[j], ey = ry[side] - ry[j];
      const double f = ex * dy - ey * dx;
      if (std::fabs(f) <= tol) continue;
      const double g = ex * (ry[side] - a.y) - ey * (rx[side] - a.x);
      const double param = g / f;
      if (!(param > -tol && param < 1 + tol)) continue;
      // Where along the side, from its first corner to the next.
      const double cx = a.x + dx * param - rx[side], cy = a.y + dy * param - ry[side];
      const double sideLength2 = ex * ex + ey * ey;
      const double along = sideLength2 > 0 ? -(cx * ex + cy * ey) / sideLength2 : 0.0;
      if (!(along > -tol && along < 1 + tol)) continue;
      // A vertex of the visible part: both its parameters count.
      b.widenS(std::clamp(sA + (sC - sA) * param, 0.0, 1.0));
      b.widenT(std::clamp(tA + (tC - tA) * param, 0.0, 1.0));
    }
  };
  visitCorner(0, 0);
  visitEdge(0, 0, 1, 0);
  visitCorner(1, 0);
  visitEdge(1, 0, 1, 1);
  visitCorner(1, 1);
  visitEdge(1, 1, 0, 1);
  visitCorner(0, 1);
  visitEdge(0, 1, 0, 0);
  const double det = u.x * v.y - u.y * v.x;
  if (std::fabs(det) > tol)
    for (int i = 0; i < 4; ++i) {
      const double px = rx[i] - o.x, py = ry[i] - o.y;
      const double s = (px * v.y - py * v.x) / det, t = (u.x * py - u.y * px) / det;
      if (s > -tol && s < 1 + tol && t > -tol && t < 1 + tol) {
        b.widenS(std::clamp(s, 0.0, 1.0));
        b.widenT(std::clamp(t, 0.0, 1.0));
      }
    }
  if (b.smin + 1e-10 >= b.smax || b.tmin + 1e-10 >= b.tmax) return false;

  part.origin = at(b.smin, b.tmin);
  part.u = u * (b.smax - b.smin);
  part.v = v * (b.tmax - b.tmin);
  part.rMin[0] = rMin[0];
  part.rMin[1] = rMin[1];
  part.rMax[0] = rMin[0] + planarLength(part.u);
  part.rMax[1] = rMin[1] + planarLength(part.v);
  part.pMin =
      KvGePoint3d(rMin[0] - planarLength(u * b.smin), rMin[1] - planarLength(v * b.tmin), bMin.z);
  part.pMax = KvGePoint3d(rMin[0] + planarLength(u * (1 - b.smin)),
                          rMin[1] + planarLength(v * (1 - b.tmin)), bMax.z);
  return true;
}

KvSmartPtr<ExGsBitmapVectorizeView> ExGsBitmapVectorizeView::createNew() {
  return KvRxObjectImpl<ExGsBitmapVectorizeView>::createObject();
}

void ExGsBitmapVectorizeView::emitOwnerDraw(const KvGePoint3d& origin, const KvGeVector3d& u,
                                            const KvGeVector3d& v, const KvGiDrawable* drawable,
                                            bool deviceAligned, bool /*allowClipping*/) {
  // Pending trait changes are already flushed: the viewport-geometry entry that calls this
  // flushes them first, as it does for every primitive.
  const auto* self = dynamic_cast<const KvGiSelfGdiDrawable*>(drawable);
  const KvGsDevice* device = KvGsViewImpl::device();
  if (!self || !device) return;
  const bool aligned = deviceAligned && KvGsViewImpl::mode() == 0;

  const KvGeMatrix3d worldToEye = worldToEyeMatrix();
  const KvGeMatrix3d modelToEye = worldToEye * modelToWorldMatrix();
  const KvGeMatrix3d eyeToDevice = worldToDeviceMatrix() * worldToEye.inverted();
  const KvGeVector3d ue = KvGeVector3d(u).applyMatrix(modelToEye);
  const KvGeVector3d ve = KvGeVector3d(v).applyMatrix(modelToEye);
  const KvGeVector3d xAxis(1, 0, 0), yAxis(0, 1, 0);
  if (aligned && !(parallelToAxis(ue, xAxis) && parallelToAxis(ve, yAxis)) &&
      !(parallelToAxis(ue, yAxis) && parallelToAxis(ve, xAxis)))
    return;
  const KvGePoint3d oe = modelToEye * origin;

  const double hw = viewFieldWidth() / 2, hh = viewFieldHeight() / 2;
  const double fieldMin[2] = {-hw, -hh}, fieldMax[2] = {hw, hh};
  const KvGsDCRect out = device->deviceRect();
  const KvGeMatrix3d deviceToEye = eyeToDevice.inverted();
  const KvGePoint3d k = deviceToEye * KvGePoint3d(out.xMin, out.yMin, 0);
  const KvGePoint3d m = deviceToEye * KvGePoint3d(out.xMax, out.yMax, 0);
  // Ordered: a device rectangle given with its corners swapped covers the same pixels.
  const double deviceMin[2] = {std::min(k.x, m.x), std::min(k.y, m.y)};
  const double deviceMax[2] = {std::max(k.x, m.x), std::max(k.y, m.y)};

  KvGsOwnerDrawPart part;
  if (!kvgsOwnerDrawVisiblePart(oe, ue, ve, aligned, fieldMin, fieldMax, deviceMin, deviceMax,
                                part))
    return;

  const KvGeMatrix3d eyeToModel = modelToEye.inverted();
  const KvGePoint3d newOrigin = eyeToModel * part.origin;
  const KvGeVector3d newU = KvGeVector3d(part.u).applyMatrix(eyeToModel);
  const KvGeVector3d newV = KvGeVector3d(part.v).applyMatrix(eyeToModel);
  double pMin[2] = {1e300, 1e300}, pMax[2] = {-1e300, -1e300};
  for (const double x : {part.pMin.x, part.pMax.x})
    for (const double y : {part.pMin.y, part.pMax.y}) {
      const KvGePoint3d d = eyeToDevice * KvGePoint3d(x, y, part.pMin.z);
      pMin[0] = std::min(pMin[0], d.x);
      pMin[1] = std::min(pMin[1], d.y);
      pMax[0] = std::max(pMax[0], d.x);
      pMax[1] = std::max(pMax[1], d.y);
    }
  const KvGePoint3d e = eyeToDevice * KvGePoint3d(part.rMin[0], part.rMin[1], 0);
  const KvGePoint3d g = eyeToDevice * KvGePoint3d(part.rMax[0], part.rMax[1], 0);

  KvGiDcRect rect;
  rect.left = kvgsRoundToInt32(pMin[0]);
  rect.top = kvgsRoundToInt32(pMax[1]);
  rect.right = kvgsRoundToInt32(pMax[0]);
  rect.bottom = kvgsRoundToInt32(pMin[1]);

  if (KvGiSelfGiDrawablePE::staticClass()) {
    const KvRxObjectPtr found = kvgsFindExtension(self, KvGiSelfGiDrawablePE::staticClass());
    if (auto* pe = dynamic_cast<KvGiSelfGiDrawablePE*>(found.get()))
      if (pe->drawToGeometry(self, modelInput(), newOrigin, newU, newV, rect, false)) return;
  }

  const int32_t width = kvgsRoundToInt32(std::fabs(g.x - e.x));
  const int32_t height = kvgsRoundToInt32(std::fabs(g.y - e.y));
  // A part thinner than half a pixel has no pixel to paint, and its pixel vectors would divide
  // by zero.
  if (width <= 0 || height <= 0) return;
  const int32_t windowX = kvgsRoundToInt32(e.x - out.xMin);
  const int32_t windowY = kvgsRoundToInt32(g.y - out.yMax);
  const KvSmartPtr<GDI_BMP> bitmap = GDI_BMP::createObject();
  if (!bitmap->create(width, height) || !bitmap->memoryContext()) return;
  bitmap->memoryContext()->setWindowOrigin(windowX, windowY);
  if (!self->drawToDc(viewportDraw(), bitmap->memoryContext(), rect)) return;
  modelInput().rasterImageProc(newOrigin, newU * (1.0 / width), newV * (1.0 / height), bitmap.get(),
                               0, nullptr, false, 50.0, 50.0, 0.0);
}

KvSmartPtr<KvGsView> kvgsMakeExBitmapView(KvGiContext* userContext,
                                          const std::shared_ptr<KvGsDevice*>& deviceCell,
                                          const KvGsClientViewInfo* info) {
  const KvSmartPtr<ExGsBitmapVectorizeView> view = ExGsBitmapVectorizeView::createNew();
  if (info) view->assignClientViewInfo(*info);
  view->assignUserContext(userContext);
  view->assignDevice(deviceCell);
  return KvSmartPtr<KvGsView>(static_cast<KvGsViewImpl*>(view.get()));
}

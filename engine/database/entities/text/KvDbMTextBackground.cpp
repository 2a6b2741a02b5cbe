#include "KvDbMTextBackground.h"

#include <algorithm>
#include <cmath>

#include "KvDbMTextImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr double kTol = 1e-10;

bool aboutZero(double v) { return std::fabs(v) <= kTol; }

// Where segments a0-a1 and b0-b1 meet in the xy plane; false when they do not.
bool segmentsMeet(const KvGePoint3d& a0, const KvGePoint3d& a1, const KvGePoint3d& b0,
                  const KvGePoint3d& b1, KvGePoint3d& at) {
  const double rx = a1.x - a0.x, ry = a1.y - a0.y;
  const double sx = b1.x - b0.x, sy = b1.y - b0.y;
  const double denominator = rx * sy - ry * sx;
  const double qx = b0.x - a0.x, qy = b0.y - a0.y;
  if (std::fabs(denominator) <= kTol * kTol) {
    // Parallel: they meet only when collinear and touching; take the first shared end.
    if (std::fabs(qx * ry - qy * rx) > kTol) return false;
    for (const KvGePoint3d* p : {&b0, &b1, &a0, &a1}) {
      const bool onA = std::min(a0.x, a1.x) - kTol <= p->x && p->x <= std::max(a0.x, a1.x) + kTol &&
                       std::min(a0.y, a1.y) - kTol <= p->y && p->y <= std::max(a0.y, a1.y) + kTol;
      const bool onB = std::min(b0.x, b1.x) - kTol <= p->x && p->x <= std::max(b0.x, b1.x) + kTol &&
                       std::min(b0.y, b1.y) - kTol <= p->y && p->y <= std::max(b0.y, b1.y) + kTol;
      if (onA && onB) {
        at = *p;
        return true;
      }
    }
    return false;
  }
  const double t = (qx * sy - qy * sx) / denominator;
  const double u = (qx * ry - qy * rx) / denominator;
  const double slackT = kTol / std::max(std::hypot(rx, ry), kTol);
  const double slackU = kTol / std::max(std::hypot(sx, sy), kTol);
  if (t < -slackT || t > 1 + slackT || u < -slackU || u > 1 + slackU) return false;
  at = KvGePoint3d(a0.x + t * rx, a0.y + t * ry, a0.z);
  return true;
}

}  // namespace

KvGeMatrix3d kvdbMTextRotation(const KvMTextRendererData& data) {
  const KvGeVector3d x = data.xDirection;
  const KvGeVector3d n = data.normal;
  KvGeVector3d y = n.cross(x);
  if (y.length() > kTol) y = y * (1.0 / y.length());
  KvGeMatrix3d a;
  for (int i = 0; i < 3; ++i) {
    a.entry[i][0] = x[i];
    a.entry[i][1] = y[i];
    a.entry[i][2] = n[i];
  }
  const KvGeVector3d to = data.location - KvGePoint3d::kOrigin;
  return KvGeMatrix3d::translationMatrix(to) * a * KvGeMatrix3d::translationMatrix(-to);
}

void kvdbBoxCornersByAttachment(double w, double h, const KvMTextRendererData& data,
                                std::vector<KvGePoint3d>& corners) {
  if (corners.size() < 4) kvrxThrowInvalidIndex();
  const double x = data.location.x, y = data.location.y, z = data.location.z;
  double left = x, top = y;
  switch (data.attachment) {
    case 2:
      left = x - w / 2;
      break;
    case 3:
      left = x - w;
      break;
    case 4:
      top = y + h / 2;
      break;
    case 5:
      left = x - w / 2;
      top = y + h / 2;
      break;
    case 6:
      left = x - w;
      top = y + h / 2;
      break;
    case 7:
      top = y + h;
      break;
    case 8:
      left = x - w / 2;
      top = y + h;
      break;
    case 9:
      left = x - w;
      top = y + h;
      break;
    default:
      break;
  }
  corners[0] = KvGePoint3d(left, top, z);
  corners[1] = KvGePoint3d(left + w, top, z);
  corners[2] = KvGePoint3d(left, top - h, z);
  corners[3] = KvGePoint3d(left + w, top - h, z);
}

bool kvdbExtentsFitBox(const std::vector<KvGePoint3d>& p, const KvMTextRendererData& data) {
  if (p.size() < 4) kvrxThrowInvalidIndex();
  const double q = data.textHeight / 2;
  const double minX = data.textExtents[0].x, maxX = data.textExtents[1].x;
  switch (data.attachment) {
    case 2:
    case 5:
    case 8:
      if (minX + q < p[0].x) return false;
      return !(maxX - q > p[1].x);
    case 3:
    case 6:
    case 9:
      return !(maxX - q > p[1].x);
    case 1:
    case 4:
    case 7:
      return !(minX + q < p[0].x);
    default:
      return false;
  }
}

bool kvdbColumnsOutline(const std::vector<KvGePoint3d>& b, std::vector<KvGePoint3d>& o) {
  o.clear();
  const size_t n = b.size() / 5;
  if (n == 0) return false;
  auto at = [&](size_t box, size_t corner) -> const KvGePoint3d& { return b[box * 5 + corner]; };
  enum Corner { kTopLeft = 0, kBottomLeft = 1, kBottomRight = 2, kTopRight = 3 };
  o.push_back(at(0, kTopLeft));
  o.push_back(at(0, kBottomLeft));
  size_t last = 0;
  bool lastStepFirstKind = false;
  bool stepped = false;
  for (size_t k = 0; k + 1 < n; ++k) {
    const double leftK = at(k, kTopLeft).distanceTo(at(k, kBottomLeft));
    const double leftNext = at(k + 1, kTopLeft).distanceTo(at(k + 1, kBottomLeft));
    KvGePoint3d meet;
    if (leftNext > leftK) {
      if (!segmentsMeet(at(k, kBottomLeft), at(k, kBottomRight), at(k + 1, kTopLeft),
                        at(k + 1, kBottomLeft), meet))
        break;
      o.push_back(meet);
      o.push_back(at(k + 1, kBottomLeft));
      lastStepFirstKind = true;
    } else {
      if (!segmentsMeet(at(k, kBottomRight), at(k, kTopRight), at(k + 1, kBottomLeft),
                        at(k + 1, kBottomRight), meet))
        break;
      o.push_back(at(k, kBottomRight));
      o.push_back(meet);
      lastStepFirstKind = false;
    }
    stepped = true;
    last = k + 1;
  }
  if (o.size() == 2) {
    o.clear();
    return false;
  }
  if (lastStepFirstKind || !stepped) o.push_back(at(last, kBottomLeft));
  o.push_back(at(last, kBottomRight));
  o.push_back(at(last, kTopRight));
  o.push_back(at(0, kTopLeft));
  return true;
}

void kvdbReferenceBoxCorners(const KvMTextRendererData& d, double ownTextHeight,
                             std::vector<KvGePoint3d>& corners) {
  corners.resize(4);
  double a = 0.0, b = 0.0;
  if (d.isVertical) {
    if (!aboutZero(d.referenceWidth)) {
      a = d.referenceWidth;
      b = d.definedHeight;
      if (aboutZero(b)) b = d.actualWidth;
    } else {
      a = d.actualHeight;
      b = std::max(d.definedHeight, d.actualWidth);
    }
  } else {
    double c = d.definedHeight;
    if (aboutZero(c)) c = d.actualHeight;
    if (aboutZero(c)) c = ownTextHeight;
    if (aboutZero(d.referenceWidth)) {
      c = std::max(d.definedHeight, d.actualHeight);
      if (aboutZero(c)) c = ownTextHeight;
    }
    b = !aboutZero(d.referenceWidth) && d.lastColumnIndex < 2 ? d.referenceWidth : d.actualWidth;
    a = c;
  }
  kvdbBoxCornersByAttachment(b, a, d, corners);
}

void kvdbComputeBackgroundBoxes(const KvMTextBackgroundSettings& s, const KvMTextRendererData& d,
                                const MTextColumnData& c, std::vector<KvGePoint3d>& boxes,
                                std::vector<KvGePoint3d>& outline) {
  boxes.clear();
  outline.clear();
  const KvGeMatrix3d rotation = kvdbMTextRotation(d);
  double scale = s.scaleFactor;
  if (c.columnType == 0 || d.isVertical) {
    bool leftExtension = false, topExtension = false;
    if (scale < 0) {
      const bool eleven = aboutZero(scale + 1.1), twentyTwo = aboutZero(scale + 2.2);
      if (eleven || aboutZero(scale + 1.25))
        leftExtension = true;
      else if (twentyTwo || aboutZero(scale + 2.5))
        topExtension = true;
      scale = eleven || twentyTwo ? 1.1 : 1.25;
    }
    const double m = (scale - 1) * d.textHeight;
    double width = 0.0, height = 0.0;
    if (d.isVertical) {
      width = d.actualWidth;
      if (!s.heldByAttribute) width = std::max(width, d.definedHeight);
      height = std::max(d.referenceWidth, d.actualHeight);
    } else {
      width = std::max(d.referenceWidth, d.actualWidth);
      height = d.actualHeight;
      if (!s.heldByAttribute) height = std::max(height, d.definedHeight);
    }
    std::vector<KvGePoint3d> p(4);
    kvdbBoxCornersByAttachment(width, height, d, p);
    if (!d.isVertical && d.referenceWidth * 10 <= d.textHeight &&
        d.definedHeight < d.actualHeight && !kvdbExtentsFitBox(p, d)) {
      const double z = d.location.z;
      const KvGePoint3d& lo = d.textExtents[0];
      const KvGePoint3d& hi = d.textExtents[1];
      p = {KvGePoint3d(lo.x, hi.y, z), KvGePoint3d(hi.x, hi.y, z), KvGePoint3d(lo.x, lo.y, z),
           KvGePoint3d(hi.x, lo.y, z)};
    }
    p[0].x -= m, p[0].y += m;
    p[1].x += m, p[1].y += m;
    p[2].x -= m, p[2].y -= m;
    p[3].x += m, p[3].y -= m;
    if (leftExtension) p[0].x -= 1.8 * d.textHeight, p[2].x -= 1.8 * d.textHeight;
    if (topExtension) p[0].y += 0.8 * d.textHeight, p[1].y += 0.8 * d.textHeight;
    for (KvGePoint3d& point : p)
      point.applyMatrix(rotation);
    boxes = {p[0], p[1], p[3], p[2], p[0]};
    return;
  }
  const double m = (scale - 1) * d.textHeight;
  const double w = aboutZero(c.columnWidth) ? d.actualWidth : c.columnWidth;
  const double total = c.gutter * (c.columnCount - 1) + w * c.columnCount;
  const int32_t a = d.attachment;
  const bool centre = a == 2 || a == 5 || a == 8;
  const bool right = a == 3 || a == 6 || a == 9;
  double left = d.location.x - (centre ? total / 2 : right ? total : 0.0);
  double tallest = std::max(d.definedHeight, d.actualHeight);
  const int32_t lastColumn = std::max(d.lastColumnIndex, 0);
  // The column count bounds the boxes whatever the layout output says.
  const int32_t columns = std::min(lastColumn + 1, std::max(c.columnCount, 1));
  const double z = d.location.z;
  for (int32_t i = 0; i < columns; ++i) {
    double e = tallest;
    if (c.columnType == 2 && !c.autoHeight) {
      e = i < c.columnHeights.length() ? c.columnHeights[i] : 0.0;
      if (i == lastColumn && std::fabs(e) <= 0.01 * d.textHeight) e = c.lastColumnHeight;
    }
    if (i < c.columnActualHeights.length() && c.columnActualHeights[i] > e)
      e = c.columnActualHeights[i];
    tallest = e;
    double width = w;
    double boxLeft = left;
    if (i < c.columnActualWidths.length() && c.columnActualWidths[i] > w) {
      const double v = c.columnActualWidths[i];
      width = v;
      if (centre) boxLeft -= (v - w) / 2;
      if (right) boxLeft -= v - w;
    }
    double top = d.location.y;
    if (a >= 4 && a <= 6) top += e / 2;
    if (a >= 7 && a <= 9) top += e;
    const KvGePoint3d tl(boxLeft - m, top + m, z);
    boxes.push_back(tl);
    boxes.push_back(KvGePoint3d(boxLeft - m, top - e - m, z));
    boxes.push_back(KvGePoint3d(boxLeft + width + m, top - e - m, z));
    boxes.push_back(KvGePoint3d(boxLeft + width + m, top + m, z));
    boxes.push_back(tl);
    left += w + c.gutter;
  }
  if (s.flags & KvMTextBackground::kTextFrame) kvdbColumnsOutline(boxes, outline);
  for (KvGePoint3d& point : boxes)
    point.applyMatrix(rotation);
  for (KvGePoint3d& point : outline)
    point.applyMatrix(rotation);
}

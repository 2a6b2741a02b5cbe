#include "KvAngularRecomputorEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbMText.h"
#include "KvGeCircArc2d.h"
#include "KvGeLine2d.h"
#include "KvDimRecomputeUtils.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
const KvGeVector3d kZ(0.0, 0.0, 1.0);

bool isNull(const KvGeVector3d& v) { return v.length() <= 1e-10; }

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

double reduce(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

KvGeVector3d cross(const KvGeVector3d& a, const KvGeVector3d& b) { return a.cross(b); }

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) <= 1e-10; }

}  // namespace

// --- plane helpers ---------------------------------------------------------------------------------

double kvAngleBetween(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  if (la <= 1e-10 || lb <= 1e-10) return 0.0;
  double c = a.dotProduct(b) / (la * lb);
  c = std::clamp(c, -1.0, 1.0);
  return std::acos(c);
}

double kvCcwAngle(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double u = kvAngleBetween(a, b);
  const double z = a.x * b.y - a.y * b.x;
  if (z >= -1e-10) return u;
  const double r = kTwoPi - u;
  return r >= kTwoPi ? 0.0 : r;
}

KvGePoint3d kvTurnedAbout(const KvGePoint3d& p, const KvGePoint3d& c, double angle) {
  const KvGeVector3d r = kvTurned(KvGeVector3d(p.x - c.x, p.y - c.y, 0.0), angle);
  return KvGePoint3d(c.x + r.x, c.y + r.y, 0.0);
}

bool kvAngleInSweep(double a, double start, double end) {
  const double sweep = reduce(end - start);
  const double at = reduce(a - start);
  return at <= sweep + 1e-10 || at >= kTwoPi - 1e-10;
}

void kvSegmentArcCrossings(const KvGePoint3d& a, const KvGePoint3d& b, const KvDimPlaneArc& arc,
                           std::vector<KvGePoint3d>& out) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double fx = a.x - arc.centre.x, fy = a.y - arc.centre.y;
  const double qa = dx * dx + dy * dy;
  if (qa <= 1e-20) return;
  const double qb = 2.0 * (fx * dx + fy * dy);
  const double qc = fx * fx + fy * fy - arc.radius * arc.radius;
  double disc = qb * qb - 4.0 * qa * qc;
  if (disc < -1e-12) return;
  disc = std::max(disc, 0.0);
  const double root = std::sqrt(disc);
  const double ts[2] = {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)};
  const int count = root <= 1e-12 ? 1 : 2;
  const double tol = 1e-10 / std::sqrt(qa);
  for (int i = 0; i < count; ++i) {
    const double t = ts[i];
    if (t < -tol || t > 1.0 + tol) continue;
    const KvGePoint3d p(a.x + dx * t, a.y + dy * t, 0.0);
    const double angle = kvDirectionAngle(KvGeVector3d(p.x - arc.centre.x, p.y - arc.centre.y, 0));
    if (kvAngleInSweep(angle, arc.start, arc.end)) out.push_back(p);
  }
}

bool kvSegmentsCross(const KvGePoint3d& a1, const KvGePoint3d& a2, const KvGePoint3d& b1,
                     const KvGePoint3d& b2, KvGePoint3d* at) {
  const double rx = a2.x - a1.x, ry = a2.y - a1.y;
  const double sx = b2.x - b1.x, sy = b2.y - b1.y;
  const double den = rx * sy - ry * sx;
  const double lr = std::hypot(rx, ry), ls = std::hypot(sx, sy);
  if (lr <= 1e-10 || ls <= 1e-10 || std::fabs(den) <= 1e-10 * lr * ls) return false;
  const double qx = b1.x - a1.x, qy = b1.y - a1.y;
  const double t = (qx * sy - qy * sx) / den;
  const double u = (qx * ry - qy * rx) / den;
  const double tt = 1e-10 / lr, tu = 1e-10 / ls;
  if (t < -tt || t > 1.0 + tt || u < -tu || u > 1.0 + tu) return false;
  if (at) *at = KvGePoint3d(a1.x + rx * t, a1.y + ry * t, 0.0);
  return true;
}

void kvFrameEdges(double minX, double minY, double maxX, double maxY, const KvGePoint3d& pivot,
                  double angle, KvGePoint3d (&edges)[4][2]) {
  const KvGePoint3d c[4] = {kvTurnedAbout(KvGePoint3d(minX, minY, 0), pivot, angle),
                            kvTurnedAbout(KvGePoint3d(maxX, minY, 0), pivot, angle),
                            kvTurnedAbout(KvGePoint3d(maxX, maxY, 0), pivot, angle),
                            kvTurnedAbout(KvGePoint3d(minX, maxY, 0), pivot, angle)};
  // left, top, right, bottom
  edges[0][0] = c[0];
  edges[0][1] = c[3];
  edges[1][0] = c[3];
  edges[1][1] = c[2];
  edges[2][0] = c[2];
  edges[2][1] = c[1];
  edges[3][0] = c[1];
  edges[3][1] = c[0];
}

// --- the angular engine ----------------------------------------------------------------------------

KvAngularRecomputorEngine::KvAngularRecomputorEngine() = default;

void KvAngularRecomputorEngine::transformToPlane(const KvGeMatrix3d& matrix) {
  KvRecomputorEngine::transformToPlane(matrix);
  centre.applyMatrix(matrix);
  centre.z = 0.0;
  arcPoint.applyMatrix(matrix);
  arcPoint.z = 0.0;
}

void KvAngularRecomputorEngine::setArrowParams(double trim1, double trim2, double length,
                                               bool flipped1, bool flipped2) {
  KvRecomputorEngine::setArrowParams(trim1, trim2, length, flipped1, flipped2);
  arrowAngle1 = chordAngle(trim1, radius);
  arrowAngle2 = chordAngle(trim2, radius);
}

void KvAngularRecomputorEngine::frameEdges(KvGePoint3d (&edges)[4][2]) const {
  kvFrameEdges(textFrame.minPoint.x, textFrame.minPoint.y, textFrame.maxPoint.x,
               textFrame.maxPoint.y, textMiddle, textRotation, edges);
}

void KvAngularRecomputorEngine::textRectangleEdges(KvGePoint3d (&edges)[4][2], bool turn) const {
  const double hw = textWidth(true) / 2.0, hh = textHeight(true) / 2.0;
  kvFrameEdges(textMiddle.x - hw, textMiddle.y - hh, textMiddle.x + hw, textMiddle.y + hh,
               textMiddle, turn ? textRotation : 0.0, edges);
}

void KvAngularRecomputorEngine::orientExtensionLines() {
  computeExtensionDirections();
  const KvGeVector3d a = arcPoint - centre;
  const double d12 = kvCcwAngle(extLineDir1, extLineDir2);
  const double d1a = kvCcwAngle(extLineDir1, a), da2 = kvCcwAngle(a, extLineDir2);
  if (std::fabs(d1a + da2 - d12) > 1e-10) {
    std::swap(extOrigin1, extOrigin2);
    std::swap(extLineDir1, extLineDir2);
  }
  extLineDir1 = kvUnit(extLineDir1);
  extLineDir2 = kvUnit(extLineDir2);
  originDistance = centre.distanceTo(extOrigin1);
  radius = centre.distanceTo(arcPoint);
}

void KvAngularRecomputorEngine::computeArcAngles() {
  startAngle = kvDirectionAngle(dimLineEnd1 - arcCentre);
  endAngle = kvDirectionAngle(dimLineEnd2 - arcCentre);
  middleDirection = samePoint(arcMiddle, arcCentre) ? -(extLineDir1 + extLineDir2)
                                                     : KvGeVector3d(arcMiddle - arcCentre);
  middleDirection = kvUnit(middleDirection);
}

void KvAngularRecomputorEngine::arcPointFromMovedText() {
  orientExtensionLines();
  radius = textMiddle.distanceTo(centre);
  const double a = kvCcwAngle(extLineDir1, extLineDir2);
  const KvGeVector3d d1 = kvTurned(extLineDir1, a / 3.0), d2 = kvTurned(extLineDir2, -a / 3.0);
  const KvGeVector3d t = textMiddle - centre;
  arcPoint = kvAngleBetween(t, d2) > kvAngleBetween(t, d1) ? centre + kvUnit(d2) * radius
                                                            : centre + kvUnit(d1) * radius;
  arcPoint.z = 0.0;
}

void KvAngularRecomputorEngine::resolveArrowInward() {
  arrowInward1 = arrowFlipped1 ? !arrowsInside : arrowsInside;
  arrowInward2 = arrowFlipped2 ? !arrowsInside : arrowsInside;
}

void KvAngularRecomputorEngine::computeArrowDirections() {
  const double s1 = arrowInward1 ? 1.0 : -1.0;
  const double s2 = arrowInward2 ? -1.0 : 1.0;
  arrowDir1 = kvTurned(kvPerp(extLineDir1) * s1, s1 * arrowAngle1 / 2.0);
  arrowDir2 = kvTurned(kvPerp(extLineDir2) * s2, s2 * arrowAngle2 / 2.0);
  if (arrowFlipped1 && kvgeZero(arrowTrim1)) arrowDir1 = kvPerp(arrowDir1);
  if (arrowFlipped2 && kvgeZero(arrowTrim2)) arrowDir2 = kvPerp(arrowDir2);
}

void KvAngularRecomputorEngine::computeDrawnArcAngles() {
  drawnStart = startAngle + (arrowInward1 ? arrowAngle1 : 0.0);
  drawnEnd = endAngle - (arrowInward2 ? arrowAngle2 : 0.0);
}

void KvAngularRecomputorEngine::computeFit(bool testText, bool testArrows, bool withGap) {
  arrowsFit = bothFit = textFits = false;
  gapAngle = chordAngle(gap, radius);
  const double g = withGap ? gapAngle : 0.0;
  computeTextFrame(true);
  if (testArrows) {
    if (testText && arrowAngle1 + arrowAngle2 + 2.0 * g < totalAngle) {
      const KvGePoint3d p1 = kvTurnedAbout(dimLineEnd1, arcCentre, arrowAngle1 + g);
      const KvGePoint3d p2 = kvTurnedAbout(dimLineEnd2, arcCentre, -(arrowAngle2 + g));
      if (textFitsBetween(p1, p2)) {
        arrowsFit = bothFit = textFits = true;
        return;
      }
    }
    arrowsFit = arrowAngle1 + arrowAngle2 < totalAngle;
  }
  if (testText) {
    const KvGePoint3d p1 = kvTurnedAbout(dimLineEnd1, arcCentre, g);
    const KvGePoint3d p2 = kvTurnedAbout(dimLineEnd2, arcCentre, -g);
    textFits = textFitsBetween(p1, p2);
    preferTextInside = true;
  }
}

bool KvAngularRecomputorEngine::textFitsBetween(const KvGePoint3d& point1,
                                                const KvGePoint3d& point2) const {
  const KvGeVector3d chord = dimLineEnd1 - dimLineEnd2;
  if (chord.length() <= 1e-10) return false;
  const KvGeVector3d n = kvUnit(kvPerp(chord)) * (2.0 * radius);
  KvGePoint3d r[4][2];
  textRectangleEdges(r, !textInsideHorizontal);
  // The diagonals of the rectangle: corner 0 of the left edge to corner 0 of the right edge.
  const KvGePoint3d diag[2][2] = {{r[0][0], r[2][0]}, {r[0][1], r[2][1]}};
  const KvGePoint3d seg[2][2] = {{point1 - n, point1 + n}, {point2 - n, point2 + n}};
  for (const auto& d : diag)
    for (const auto& s : seg)
      if (kvSegmentsCross(d[0], d[1], s[0], s[1])) return false;
  return true;
}

void KvAngularRecomputorEngine::decideFit(int32_t atfit, bool textInsideForced) {
  textMiddle = arcMiddle;
  if (justification == 3 || justification == 4) {
    computeFit(false, true, true);
    if (!arrowsFit) arrowsInside = false;
    return;
  }
  computeFit(true, true, verticalPosition == 0);
  if (textInsideForced) {
    textInside = true;
    arrowsInside = arrowsFit;
  } else {
    applyFitRule(atfit);
  }
  if (!textRotated) {
    if ((textInside && textInsideHorizontal) || (!textInside && textOutsideHorizontal))
      textHorizontal = true;
  }
  if (textHorizontal) {
    textRotation = 0.0;
    textDirection = horizontalAxis;
  }
}

void KvAngularRecomputorEngine::computeOutsideArcs(double arrowLen, bool suppressOutside) {
  const double c = chordAngle(arrowLen, radius);
  const double a1 = arrowAngle1, a2 = arrowAngle2;
  auto set1 = [&](double from, double to) {
    outsideArc1 = {arcCentre, radius, from, to};
    outsideArc1Valid = true;
  };
  auto set2 = [&](double from, double to) {
    outsideArc2 = {arcCentre, radius, from, to};
    outsideArc2Valid = true;
  };
  const bool atDefault = !textInside && !userPositioned;
  if (arrowsInside) {
    if (atDefault) {
      if (justification == 0 || justification == 2) set1(startAngle - c, startAngle);
      if (justification == 1) set2(endAngle, endAngle + c);
    }
  } else if (suppressOutside) {
    if (atDefault) {
      if ((justification == 0 || justification == 2) && !arrowInward1)
        set1(startAngle - 2.0 * c, startAngle);
      if (justification == 1 && !arrowInward2) set2(endAngle, endAngle + 2.0 * c);
    }
  } else {
    if (kvgeZero(arrowTrim1) && kvgeZero(arrowTrim2)) return;
    if (!arrowInward1) set1(startAngle - a1 - c, startAngle - a1);
    if (!arrowInward2) set2(endAngle + a2, endAngle + a2 + c);
  }
  if (arrowFlipped1 && !arrowInward1 && kvgeOutsideTol(a1))
    set1(startAngle - a1 - c, startAngle - a1);
  if (arrowFlipped2 && !arrowInward2 && kvgeOutsideTol(a2))
    set2(endAngle + a2, endAngle + a2 + c);
}

void KvAngularRecomputorEngine::computeTextGap(bool includeSymbol) {
  auto none = [&] {
    textGapStart = endAngle;
    textGapEnd = startAngle;
    dimLineLayout = 1;
  };
  if (!textOnLine) {
    none();
    return;
  }
  computeTextFrame(includeSymbol);
  if (!textFrame.isValidExtents()) {
    none();
    return;
  }
  KvGePoint3d edges[4][2];
  frameEdges(edges);
  const KvDimPlaneArc arc{arcCentre, radius, startAngle, endAngle};
  std::vector<KvGePoint3d> points;
  for (const auto& e : edges) kvSegmentArcCrossings(e[0], e[1], arc, points);
  if (points.size() != 2) {
    none();
    return;
  }
  const KvGePoint3d p0 = points[0], p1 = points[1];
  const KvGeVector3d d0 = kvUnit(p0 - arcCentre), d1 = kvUnit(p1 - arcCentre);
  double k;
  KvGePoint3d l;
  if (cross(d0, d1).z < 0) {
    textGapStart = kvDirectionAngle(d1);
    textGapEnd = kvDirectionAngle(d0);
    k = dimLineEnd1.distanceTo(p1);
    l = p0;
  } else {
    textGapStart = kvDirectionAngle(d0);
    textGapEnd = kvDirectionAngle(d1);
    k = dimLineEnd1.distanceTo(p0);
    l = p1;
  }
  if (arrowTrim1 > k || dimLineEnd2.distanceTo(l) < arrowTrim2) arrowsInside = false;
}

void KvAngularRecomputorEngine::computeTextGapAngles() {
  if (dimLineLayout == 2) {
    textBreakEnd = textGapEnd;
    textBreakStart = textGapStart;
    return;
  }
  const double a = kvDirectionAngle(textMiddle - arcCentre);
  const double h = chordAngle(textWidth(false) / 2.0, radius);
  const double g = chordAngle(gap, radius);
  gapAngle = g;
  textBreakEnd = g + a + h;
  textBreakStart = a - g - h;
}

void KvAngularRecomputorEngine::intersectTextWithOuterArc(std::vector<KvGePoint3d>& points) {
  computeTextFrame(true);
  if (!textFrame.isValidExtents()) return;
  KvGePoint3d edges[4][2];
  frameEdges(edges);
  const KvDimPlaneArc outer{arcCentre, radius, endAngle, startAngle};
  for (const auto& e : edges) kvSegmentArcCrossings(e[0], e[1], outer, points);
}

bool KvAngularRecomputorEngine::extendArcToMovedText(int16_t mode) {
  if (!userPositioned || hasLeader) return false;
  const KvGeVector3d toText = textMiddle - arcCentre;
  if (toText.length() <= 1e-10) return false;
  const KvGePoint3d p = flat(arcCentre + kvUnit(toText) * radius);
  const double pAngle = kvDirectionAngle(p - arcCentre);
  const bool onArc = kvAngleInSweep(pAngle, startAngle, endAngle);
  const double g1 = p.distanceTo(arrowTip1), g2 = p.distanceTo(arrowTip2);
  double nearEnd, s;
  KvGePoint3d arrow;
  if (g2 > g1) {
    nearEnd = startAngle;
    s = -1.0;
    arrow = arrowTip1;
  } else {
    nearEnd = endAngle;
    s = 1.0;
    arrow = arrowTip2;
  }
  if (mode != 0) {
    if (std::fabs(radius - toText.length()) > textHeight(true) / 2.0 || onArc) return false;
    const double g = std::min(g1, g2);
    movedTextArcStart = nearEnd;
    movedTextArcEnd = nearEnd + s * chordAngle(g, radius) - s * chordAngle(textHeight(true) / 2.0, radius);
  } else {
    if (onArc) return false;
    const double e = p.distanceTo(arrow);
    const double w = textWidth(true) / 2.0;
    movedTextArcStart = nearEnd;
    movedTextArcEnd = nearEnd + s * chordAngle(e, radius) - s * chordAngle(w, radius);
    if (verticalPosition != 0 && !textRotated && w < e) {
      if (movedTextArcStart > movedTextArcEnd) std::swap(movedTextArcStart, movedTextArcEnd);
      return true;
    }
  }
  std::vector<KvGePoint3d> points;
  intersectTextWithOuterArc(points);
  if (points.size() < 2) return false;
  double g = std::min(arrow.distanceTo(points[0]), arrow.distanceTo(points[1]));
  if (points.size() > 2) g = std::min(g, arrow.distanceTo(points[2]));
  movedTextArcEnd = nearEnd + s * chordAngle(g, radius);
  movedTextArcStart = nearEnd;
  if (movedTextArcStart > movedTextArcEnd) std::swap(movedTextArcStart, movedTextArcEnd);
  return true;
}

void KvAngularRecomputorEngine::storeArcPointAwayFromText() {
  const KvGePoint3d p1 = kvTurnedAbout(arrowTip1, arcCentre, totalAngle / 3.0);
  const KvGePoint3d p2 = kvTurnedAbout(arrowTip2, arcCentre, -totalAngle / 3.0);
  arcPoint = textMiddle.distanceTo(p2) - textMiddle.distanceTo(p1) > 1e-10 ? p2 : p1;
}

bool KvAngularRecomputorEngine::arrowChordCrossesText() const {
  KvGePoint3d r[4][2];
  textRectangleEdges(r, true);
  for (const auto& e : r)
    if (kvSegmentsCross(arrowTip1, arrowTip2, e[0], e[1])) return true;
  if (kvSegmentsCross(arrowTip1, arrowTip2, r[0][0], r[2][0])) return true;
  return kvSegmentsCross(arrowTip1, arrowTip2, r[0][1], r[2][1]);
}

void KvAngularRecomputorEngine::flipArrowsOverText() {
  if (totalAngle < kPi / 2.0) {
    const double c = chordAngle(arrowTip1.distanceTo(arrowTip2), radius);
    if (c > arrowAngle1 + arrowAngle2) return;
  } else if (arrowAngle1 + arrowAngle2 < totalAngle) {
    return;
  }
  if (arrowChordCrossesText()) arrowsInside = !arrowsInside;
}

// --- text placement -------------------------------------------------------------------------------

void KvAngularRecomputorEngine::placeDefaultText(int16_t mode, double extension) {
  if (textInside) {
    placeTextAtDefault(extension);
    if (!textRotated && !textHorizontal) {
      applyVerticalPlacement();
    } else if (justification > 2 || (textHorizontal && verticalPosition >= 2) ||
               (textHorizontal && verticalPosition == 1 &&
                kvParallel(extOrigin1 - extOrigin2, horizontalAxis))) {
      applyVerticalPlacement();
    }
    if (justification > 2) textInside = false;
  } else {
    textOnLine = false;
    if (justification <= 2 && (mode == 1 || mode == 2)) {
      placeTextOutsideArc(mode);
      textInside = true;
    } else if (arrowsInside) {
      placeTextBesideArrows();
    } else {
      placeTextBesideOutsideArrows();
    }
  }
  if (textHorizontal) textDirection = horizontalAxis;
}

void KvAngularRecomputorEngine::placeTextAtDefault(double extension) {
  const double c = textWidth(true) / 2.0;
  const bool turned = textRotated || textHorizontal;
  if (justification == 0) {
    textMiddle = arcMiddle;
    offsetDirection = arcMiddle - arcCentre;
    textDirection = cross(arcMiddle - arcCentre, kZ);
  } else if (justification == 1 || justification == 2) {
    double v = turned ? chordAngle(rotatedFrameWidth() / 2.0, radius) : chordAngle(c, radius);
    v += (radius > 1e-10 ? 2.0 * gap / radius : 0.0) + arrowAngle2;
    if (verticalPosition != 0 && !turned) v -= chordAngle(2.0 * gap, radius);
    const KvGePoint3d from = justification == 1 ? dimLineEnd2 : dimLineEnd1;
    if (justification == 1) v = -v;
    textMiddle = kvTurnedAbout(from, arcCentre, v);
    offsetDirection = textMiddle - arcCentre;
    textDirection = cross(textMiddle - arcCentre, kZ);
  } else if (justification == 3 || justification == 4) {
    const KvGePoint3d p = justification == 3 ? dimLineEnd1 : dimLineEnd2;
    const KvGePoint3d d = justification == 3 ? extOrigin1 : extOrigin2;
    KvGeVector3d a = kvUnit(p - arcCentre) * (c + extension);
    offsetDirection = kvUnit(cross(a, kZ));
    if (d.distanceTo(arcCentre) > radius) a = -a;
    textMiddle = p + a;
    dimLineLayout = 1;
    textDirection = a;
  }
  offsetDirection = kvUnit(offsetDirection);
  textDirection = kvUnit(textDirection);
  orientTextForReading();
}

void KvAngularRecomputorEngine::applyVerticalPlacement() {
  const int16_t tad = verticalPosition;
  const double h = textHeight(false);
  const double f = framed ? gap : 0.0;
  if (tad == 0) {
    textOnLine = true;
    return;
  }
  if (tad > 4) return;
  if (textRotated && !textHorizontal && justification > 2) return;
  if (tad == 2) {
    const bool reverse = justification < 3 ? originDistance >= radius : originDistance < radius;
    if (reverse) offsetDirection = -offsetDirection;
    offsetDirection = kvUnit(offsetDirection);
    double off = h / 2.0 + gap + f;
    if (justification < 3 && textHorizontal) {
      if (kvSameDirection(offsetDirection, KvGeVector3d(1, 0, 0)))
        offsetDirection = -offsetDirection;
      KvGeVector3d v = offsetDirection;
      if (v.y <= 1e-10) v = -v;
      const double t = kvAngleBetween(v, KvGeVector3d(0, 1, 0));
      off = std::cos(t) * textHeight(true) / 2.0 + std::sin(t) * textWidth(true) / 2.0 + f;
    }
    textMiddle = textMiddle + offsetDirection * off;
  } else {
    double off = h / 2.0 + gap + f;
    if (justification < 3) offsetDirection = kvPerp(textDirection);
    offsetDirection = kvUnit(offsetDirection);
    if (justification > 2 && (arcMiddle - arcCentre).y > 0) offsetDirection = -offsetDirection;
    if (justification < 3 && textHorizontal) {
      if (tad == 3) {
        const KvGeVector3d m = arcMiddle - arcCentre;
        if (m.y < -1e-10 || (std::fabs(m.y) <= 1e-10 && m.x > 0))
          offsetDirection = -offsetDirection;
      }
      // Upright text off the arc's normal: its box reaches along the offset by both its height
      // and its width, whichever side of the arc it goes to. The reach of the height counts
      // the same below the arc's centre, where the offset points downwards (cos < 0 there would
      // pull the text back across the arc). Text above rises straight up by that reach.
      const double t = kvAngleBetween(offsetDirection, KvGeVector3d(0, 1, 0));
      off = std::fabs(std::cos(t)) * textHeight(true) / 2.0 +
            std::sin(t) * textWidth(true) / 2.0 + f;
      if (tad == 1) offsetDirection = verticalAxis;
    }
    if (!textSplit) {
      if (tad == 4) offsetDirection = -offsetDirection;
      textMiddle = textMiddle + offsetDirection * off;
    }
  }
  textOnLine = false;
  if (!textRotated || textHorizontal) lengthenForAlignedText();
}

void KvAngularRecomputorEngine::lengthenForAlignedText() {
  if (justification != 3 && justification != 4) return;
  KvGePoint3d& end = justification == 3 ? dimLineEnd1 : dimLineEnd2;
  const KvGePoint3d origin = justification == 3 ? extOrigin1 : extOrigin2;
  KvGeVector3d u = kvUnit(end - arcCentre);
  const KvGeVector3d v = end - origin;
  if (!kvSameDirection(u, v)) {
    u = -u;
    if (!kvSameDirection(u, v)) return;
  }
  end = end + u * (textWidth(false) + gap);
}

void KvAngularRecomputorEngine::placeTextBesideArrows() {
  if (justification > 2) return;
  placeTextBeyondExtensionLine(std::max(arrowTrim1, arrowTrim2), chordAngle(arrowLength, radius));
}

void KvAngularRecomputorEngine::placeTextBesideOutsideArrows() {
  if (justification > 2) return;
  placeTextBeyondExtensionLine(std::max(arrowTrim1, arrowTrim2),
                               2.0 * chordAngle(arrowLength, radius));
}

void KvAngularRecomputorEngine::placeTextBeyondExtensionLine(double offset, double extraAngle) {
  const double w = textWidth(false), h = textHeight(false);
  KvGeVector3d d, t;
  if (justification == 1) {
    d = kvTurned(middleDirection, extraAngle + totalAngle / 2.0);
    t = cross(kZ, d);
  } else {
    d = kvTurned(middleDirection, -(extraAngle + totalAngle / 2.0));
    t = cross(d, kZ);
  }
  d = kvUnit(d);
  t = kvUnit(t);
  const KvGePoint3d p = flat(arcCentre + d * radius);
  textMiddle = p + t * (w / 2.0 + gap);
  textDirection = kvUnit(cross(d, kZ));
  offsetDirection = d;
  orientTextForReading();
  if (!textRotated && !textHorizontal) {
    if (verticalPosition == 0) return;
    applyVerticalPlacement();
    outsideLineStart = p;
    outsideLineEnd = p + t * (w + 2.0 * gap);
    hasOutsideLine = true;
    return;
  }
  outsideLineStart = p;
  hasOutsideLine = true;
  KvGeVector3d hAxis = horizontalAxis;
  const double my = midDirection().y;
  if ((justification == 1 && my > 0) || ((justification == 0 || justification == 2) && my < 0))
    hAxis = -hAxis;
  textMiddle = p + hAxis * (w / 2.0 + gap + offset);
  outsideLineEnd = p + hAxis * offset;
  if (textHorizontal && verticalPosition != 0) {
    textMiddle = textMiddle + verticalAxis * (h / 2.0 + gap + (framed ? gap : 0.0));
    outsideLineEnd = outsideLineEnd + hAxis * (w + 2.0 * gap);
  }
}

void KvAngularRecomputorEngine::placeTextOutsideArc(int16_t mode) {
  const double w = textWidth(false), h = textHeight(false);
  if (mode == 1) {
    textMiddle = flat(centre + middleDirection * (2.0 * arrowLength + radius));
    if (textHorizontal) {
      leaderElbow = textMiddle;
      hasLeader = true;
      KvGeVector3d hAxis = horizontalAxis;
      if (middleDirection.x < 0) hAxis = -hAxis;
      if (verticalPosition != 0) {
        leaderTextEnd = textMiddle + hAxis * (gap + w);
        textMiddle = textMiddle + hAxis * (gap + w / 2.0);
        const double g = gap + h / 2.0;
        if (framed) gap *= 2.0;
        if (verticalPosition == 2 && originDistance >= radius)
          textMiddle = textMiddle - verticalAxis * g;
        else
          textMiddle = textMiddle + verticalAxis * g;
      } else {
        textMiddle = textMiddle + hAxis * arrowLength;
        leaderTextEnd = textMiddle;
        textMiddle = textMiddle + hAxis * (w / 2.0 + gap);
      }
    } else {
      outsideLineStart = arcMiddle;
      hasOutsideLine = true;
      double r = 0.0;
      for (const KvGePoint3d& p : {extOrigin1, extOrigin2, dimLineEnd1, dimLineEnd2})
        r = std::max(r, centre.distanceTo(p));
      if (r > radius) textMiddle = textMiddle + middleDirection * (r - radius);
      outsideLineEnd = textMiddle;
      if (!textRotated) {
        textDirection = kvUnit(cross(middleDirection, kZ));
        orientTextForReading();
      }
      textMiddle = textMiddle + middleDirection * (h / 2.0 + gap);
    }
  } else if (mode == 2) {
    textMiddle = flat(arcMiddle + middleDirection * (2.0 * arrowLength));
    if (!textRotated && !textHorizontal) {
      textDirection = kvUnit(cross(middleDirection, kZ));
      orientTextForReading();
    }
  }
}

void KvAngularRecomputorEngine::orientTextForReading() {
  if (justification <= 2 && (textRotated || textHorizontal)) return;
  if (justification >= 3) {
    const double a = kvCcwAngle(textDirection, horizontalAxis);
    if (a > kPi / 2.0 && a < 3.0 * kPi / 2.0) textDirection = -textDirection;
    return;
  }
  const double a = kvCcwAngle(arcMiddle - arcCentre, horizontalAxis);
  if (a < kPi) textDirection = -textDirection;
}

void KvAngularRecomputorEngine::moveTextWithDimLine(double) {
  computeTextFrame(true);
  textDirection = textInsideHorizontal ? horizontalAxis
                                       : kvUnit(cross(textMiddle - arcCentre, kZ));
  if (verticalPosition == 2) {
    offsetDirection = kvPerp(textDirection);
    if (textDirection.x < 0) textDirection = -textDirection;
  } else {
    KvGeVector3d v = textDirection;
    if ((horizontalAxis - KvGeVector3d(1, 0, 0)).length() > 1e-10)
      v = KvGeVector3d(v.dotProduct(horizontalAxis), v.dotProduct(verticalAxis), 0.0);
    if (v.x < 0) textDirection = -textDirection;
    offsetDirection = kvPerp(textDirection);
    if (verticalPosition == 4) offsetDirection = -offsetDirection;
  }
  if (verticalPosition != 0 && !textRotated && !textHorizontal) {
    textOnLine = false;
    if (!textSplit)
      textMiddle = textMiddle + offsetDirection * (textHeight(true) / 2.0 + (framed ? gap : 0.0));
  }
  const double a = kvDirectionAngle(textMiddle - arcCentre);
  if (kvAngleInSweep(a, startAngle, endAngle) && std::fabs(reduce(a - startAngle)) > 1e-10 &&
      std::fabs(reduce(endAngle - a)) > 1e-10)
    textInside = true;
}

void KvAngularRecomputorEngine::moveTextWithLeader(double arrowLen, double) {
  const bool measured = textExtents.isValidExtents();
  if (measured) computeTextFrame(true);
  textOnLine = false;
  textDirection = KvGeVector3d(1, 0, 0);
  hasLeader = true;
  if (textHeight(true) > std::fabs(radius - textMiddle.distanceTo(arcCentre))) {
    hasLeader = false;
    return;
  }
  // The leader ends at the text frame as measured (with the arc symbol of an arc length), or
  // at the text's middle when there is no text to measure.
  const bool framedBox = measured && textFrame.isValidExtents();
  const double minX = framedBox ? textFrame.minPoint.x : textMiddle.x;
  const double maxX = framedBox ? textFrame.maxPoint.x : textMiddle.x;
  const double minY = framedBox ? textFrame.minPoint.y : textMiddle.y;
  if (verticalPosition < 2 || textRotated || textHorizontal) {
    if (arcMiddle.x > textMiddle.x) {
      leaderTextEnd = KvGePoint3d(maxX, textMiddle.y, 0);
      leaderElbow = KvGePoint3d(maxX + arrowLen, textMiddle.y, 0);
    } else {
      leaderTextEnd = KvGePoint3d(minX, textMiddle.y, 0);
      leaderElbow = KvGePoint3d(minX - arrowLen, textMiddle.y, 0);
    }
  } else {
    leaderTextEnd = KvGePoint3d(maxX - gap, minY, 0);
    leaderElbow = KvGePoint3d(minX, minY, 0);
  }
  leaderAnchor = arcMiddle;
}

void KvAngularRecomputorEngine::moveTextFree(double) {
  computeTextFrame(true);
  if (textInsideHorizontal || samePoint(textMiddle, arcCentre)) {
    textDirection = horizontalAxis;
    textHorizontal = true;
  } else {
    textDirection = kvUnit(cross(textMiddle - arcCentre, kZ));
  }
  if (!textRotated && !textHorizontal && textDirection.x < 0) textDirection = -textDirection;
}

// --- three points ---------------------------------------------------------------------------------

void Kv3PointAngularRecomputorEngine::computeExtensionDirections() {
  extLineDir1 = extOrigin1 - centre;
  extLineDir2 = extOrigin2 - centre;
  const KvGeVector3d a = arcPoint - centre;
  // The smaller of the two turns from `from` to a, with its sign (+1 about +Z, -1 about -Z).
  auto smaller = [&](const KvGeVector3d& from, double& sign) {
    const double up = kvCcwAngle(from, a);
    const double down = kvCcwAngle(a, from);
    sign = up <= down ? 1.0 : -1.0;
    return up <= down ? up : down;
  };
  bool fallback = false;
  if (isNull(extLineDir1)) {
    if (!isNull(extLineDir2) && !isNull(a)) {
      double sign;
      const double c = smaller(extLineDir2, sign);
      extLineDir1 = kvTurned(extLineDir2, sign * 3.0 * c);
    } else {
      fallback = true;
    }
  } else if (isNull(extLineDir2)) {
    if (!isNull(a)) {
      double sign;
      const double c = smaller(extLineDir1, sign);
      extLineDir2 = kvTurned(extLineDir1, sign * 1.5 * c);
    } else {
      fallback = true;
    }
  }
  if (fallback) extLineDir1 = extLineDir2 = KvGeVector3d(0, 1, 0);
  extLineDir1 = kvUnit(extLineDir1);
  extLineDir2 = kvUnit(extLineDir2);
}

double Kv3PointAngularRecomputorEngine::computeMeasurement() {
  orientExtensionLines();
  totalAngle = kvCcwAngle(extLineDir1, extLineDir2);
  return totalAngle;
}

void Kv3PointAngularRecomputorEngine::computeDimensionArc() {
  orientExtensionLines();
  totalAngle = kvCcwAngle(extLineDir1, extLineDir2);
  arcCentre = centre;
  const KvGeVector3d u = kvUnit(extLineDir1), v = kvUnit(extLineDir2);
  KvGeVector3d m = u + v;
  if (m.length() <= 1e-10) m = kvPerp(extOrigin1 - extOrigin2);
  dimLineEnd1 = flat(arcCentre + u * radius);
  dimLineEnd2 = flat(arcCentre + v * radius);
  m = kvUnit(m);
  if (totalAngle > kPi) m = -m;
  arcMiddle = flat(arcCentre + m * radius);
  arrowTip1 = dimLineEnd1;
  arrowTip2 = dimLineEnd2;
}

void Kv3PointAngularRecomputorEngine::placeTextAtDefault(double extension) {
  computeTextFrame(true);
  KvAngularRecomputorEngine::placeTextAtDefault(extension);
}

// --- two lines --------------------------------------------------------------------------------------

void Kv2LineAngularRecomputorEngine::computeExtensionDirections() {
  arcCentre = centre;
  const KvGeVector3d a = arcPoint - centre;
  KvGeVector3d d1 = extOrigin1 - centre;
  if (d1.length() <= 1e-6) d1 = dimLineEnd1 - centre;
  KvGeVector3d d2 = extOrigin2 - centre;
  if (d2.length() <= 1e-6) d2 = dimLineEnd2 - centre;
  if (std::fabs(kvCcwAngle(d1, a) + kvCcwAngle(a, d2) - kvCcwAngle(d1, d2)) > 1e-6) {
    std::swap(extOrigin1, extOrigin2);
    std::swap(dimLineEnd1, dimLineEnd2);
    std::swap(d1, d2);
    std::swap(startAngle, endAngle);
    std::swap(drawExtLine1, drawExtLine2);
    linesExchanged = true;
  }
  totalAngle = kvCcwAngle(d1, d2);
  const KvGeVector3d u = kvUnit(d1), v = kvUnit(d2);
  KvGeVector3d m = u + v;
  if (m.length() <= 1e-10) {
    m = extOrigin1 - extOrigin2;
    if (m.length() <= 1e-10) m = dimLineEnd1 - dimLineEnd2;
    m = kvPerp(m);
  }
  m = kvUnit(m);
  arcMiddle = flat(arcCentre + m * radius);
  arrowTip1 = dimLineEnd1;
  arrowTip2 = dimLineEnd2;
  originDistance = radius / 2.0;
  extLineDir1 = u;
  extLineDir2 = v;
  middleDirection = samePoint(arcMiddle, arcCentre) ? kvUnit(-(u + v))
                                                     : kvUnit(arcMiddle - arcCentre);
}

void Kv2LineAngularRecomputorEngine::placeTextAtDefault(double extension) {
  computeTextFrame(true);
  const double c = textWidth(true) / 2.0;
  if (justification != 3 && justification != 4) {
    computeTextFrame(true);
    KvAngularRecomputorEngine::placeTextAtDefault(extension);
    return;
  }
  const KvGePoint3d p = justification == 3 ? dimLineEnd1 : dimLineEnd2;
  KvGeVector3d a = kvUnit(p - arcCentre) * (extension + c);
  offsetDirection = kvUnit(cross(a, kZ));
  if (justification == 3 && extOrigin2.distanceTo(arcCentre) > radius) a = -a;
  textMiddle = p + a;
  dimLineLayout = 1;
  textDirection = kvUnit(a);
  orientTextForReading();
}

// --- arc length -----------------------------------------------------------------------------------

void KvArcLenRecomputorEngine::measureInspectionTexts(KvDbMText* label, KvDbMText* rate,
                                                      bool force) {
  KvRecomputorEngine::measureInspectionTexts(label, rate, force);
  buildArcSymbol();
}

void KvArcLenRecomputorEngine::measureTextWithSymbol(KvDbMText* text, bool force) {
  measureText(text, force, true);
  buildArcSymbol();
}

void KvArcLenRecomputorEngine::computeTextFrame(bool includeSymbol) {
  if (inspectionLabel || inspectionRate) {
    KvRecomputorEngine::computeTextFrame(includeSymbol);
    return;
  }
  KvGeExtents3d e = textExtents;
  if (e.isValidExtents() && includeSymbol && symbolArcValid) {
    if (arcSymbolKind == 0) {
      e.minPoint.x = symbolArc.centre.x + symbolArc.radius * std::cos(symbolArc.end);
    } else if (arcSymbolKind == 1) {
      e.maxPoint.y = symbolArc.centre.y + symbolArc.radius * std::sin(symbolArc.start);
    }
  }
  textFrame = e;
  if (!textFrame.isValidExtents()) return;
  textFrame.minPoint.x -= gap;
  textFrame.minPoint.y -= gap;
  textFrame.maxPoint.x += gap;
  textFrame.maxPoint.y += gap;
}

KvGeVector3d KvArcLenRecomputorEngine::midDirection() const {
  if (totalAngle >= kPi / 2.0) return middleDirection;
  const KvGeVector3d v = dimLineEnd1 - extOrigin1;
  double a = kvCcwAngle(v, middleDirection);
  if (a > kPi) a = kTwoPi - a;
  return a > kPi / 2.0 ? -v : v;
}

void KvArcLenRecomputorEngine::computeExtensionDirections() {
  extLineDir1 = extOrigin1 - centre;
  extLineDir2 = extOrigin2 - centre;
  const KvGeVector3d a = arcPoint - centre;
  auto smaller = [&](const KvGeVector3d& from, double& sign) {
    const double up = kvCcwAngle(from, a);
    const double down = kvCcwAngle(a, from);
    sign = up <= down ? 1.0 : -1.0;
    return up <= down ? up : down;
  };
  bool fallback = false;
  if (isNull(extLineDir1)) {
    if (!isNull(extLineDir2) && !isNull(a)) {
      double sign;
      const double c = smaller(extLineDir2, sign);
      extLineDir1 = kvTurned(extLineDir2, sign * 3.0 * c);
    } else {
      fallback = true;
    }
  } else if (isNull(extLineDir2)) {
    if (!isNull(a)) {
      double sign;
      const double c = smaller(extLineDir1, sign);
      extLineDir2 = kvTurned(extLineDir1, sign * 3.0 * c);
    } else {
      fallback = true;
    }
  }
  if (fallback) extLineDir1 = extLineDir2 = KvGeVector3d(0, 1, 0);
  extLineDir1 = kvUnit(extLineDir1);
  extLineDir2 = kvUnit(extLineDir2);
}

double KvArcLenRecomputorEngine::computeMeasurement() {
  orientExtensionLines();
  totalAngle = kvCcwAngle(extLineDir1, extLineDir2);
  return totalAngle * originDistance;
}

KvGeTolerance kvArcLenIntersectionTolerance(const KvGePoint3d& centre) {
  // Coordinates beyond a million leave crossings computed there a few 1e-10 off both the line
  // and the circle, so the default tolerance would reject them. Rounding does not depend on the
  // sign, so the wider tolerance holds on both sides of the origin.
  constexpr double kFar = 1e6;
  if (std::fabs(centre.x) > kFar || std::fabs(centre.y) > kFar) return KvGeTolerance{1e-8, 1e-8};
  return kvgeDefaultTolerance;
}

bool kvLineCircleNearest(const KvGePoint3d& p, const KvGeVector3d& d, const KvGePoint3d& c,
                         double r, const KvGePoint3d& near, const KvGeTolerance& tol,
                         KvGePoint3d& out) {
  if (!(KvGeVector2d(d.x, d.y).length() > 0.0) || !(r > 0.0)) return false;
  const KvGeCircArc2d circle(KvGePoint2d(c.x, c.y), r);
  const KvGeLine2d line(KvGePoint2d(p.x, p.y), KvGeVector2d(d.x, d.y));
  int32_t count = 0;
  KvGePoint2d q1, q2;
  if (!circle.intersectWith(line, count, q1, q2, tol) || count < 1) return false;
  const KvGePoint3d a(q1.x, q1.y, 0.0);
  const KvGePoint3d b(q2.x, q2.y, 0.0);
  out = count < 2 || a.distanceTo(near) <= b.distanceTo(near) ? a : b;
  return true;
}

void KvArcLenRecomputorEngine::computeDimensionArc() {
  orientExtensionLines();
  const KvGeVector3d u = extLineDir1, v = extLineDir2;
  totalAngle = kvCcwAngle(u, v);
  arcCentre = centre;
  double k = radius - originDistance;
  KvGeVector3d m = u + v;
  if (m.length() <= 1e-10) m = kvPerp(extOrigin1 - extOrigin2);
  m = kvUnit(m);
  const KvGeTolerance tol = kvArcLenIntersectionTolerance(centre);
  if (totalAngle >= kPi / 2.0) {
    dimLineEnd1 = flat(arcCentre + u * radius);
    dimLineEnd2 = flat(arcCentre + v * radius);
    if (totalAngle > kPi) m = -m;
    arcMiddle = flat(arcCentre + m * radius);
  } else {
    if (k < 0) {
      KvGePoint3d found;
      if (kvLineCircleNearest(centre, m, arcPoint, originDistance, centre, tol, found))
        arcCentre = found;
      radius = originDistance;
      k = arcCentre.distanceTo(centre);
    }
    dimLineEnd1 = flat(extOrigin1 + m * k);
    dimLineEnd2 = flat(extOrigin2 + m * k);
    KvGePoint3d on;
    if (kvLineCircleNearest(extOrigin1, dimLineEnd1 - extOrigin1, arcCentre, radius, dimLineEnd1,
                            tol, on))
      dimLineEnd1 = on;
    if (kvLineCircleNearest(extOrigin2, dimLineEnd2 - extOrigin2, arcCentre, radius, dimLineEnd2,
                            tol, on))
      dimLineEnd2 = on;
    extLineDir1 = dimLineEnd1 - arcCentre;
    extLineDir2 = dimLineEnd2 - arcCentre;
    totalAngle = kvCcwAngle(extLineDir1, extLineDir2);
    arcMiddle = kvTurnedAbout(dimLineEnd1, arcCentre, totalAngle / 2.0);
  }
  arrowTip1 = dimLineEnd1;
  arrowTip2 = dimLineEnd2;
  extLineDir1 = kvUnit(extLineDir1);
  extLineDir2 = kvUnit(extLineDir2);
}

void KvArcLenRecomputorEngine::buildArcSymbol() {
  symbolArcValid = false;
  if (arcSymbolKind != 0 && arcSymbolKind != 1) return;
  const double h = textHeight(false), w = textWidth(false);
  const bool inspection = inspectionLabel || inspectionRate;
  if (arcSymbolKind == 0) {
    const double r = 0.8 * h;
    symbolArc.radius = r;
    symbolArc.centre = KvGePoint3d(
        textMiddle.x - (inspection ? w - h : w) / 2.0 - (inspection ? 0.7 * h : 0.2 * h) - r,
        textMiddle.y - h / 2.0 + (h - r) / 2.0, 0.0);
    symbolArc.start = 0.0;
    symbolArc.end = kPi;
  } else {
    symbolArc.radius = 1.0875 * h;
    symbolArc.centre = KvGePoint3d(textMiddle.x, textMiddle.y + h / 80.0, 0.0);
    symbolArc.start = 0.809784;
    symbolArc.end = 2.33181;
  }
  symbolArcValid = h > 1e-10;
}

void KvArcLenRecomputorEngine::placeArcSymbol(const KvDbMText* text) {
  buildArcSymbol();
  if (!symbolArcValid || !text) return;
  const double r = text->fetchRotation();
  symbolArc.centre = kvTurnedAbout(symbolArc.centre, textMiddle, r);
  symbolArc.start += r;
  symbolArc.end += r;
}

void KvArcLenRecomputorEngine::placeTextAtDefault(double extension) {
  computeTextFrame(justification != 3 && justification != 4);
  double c = textWidth(true) / 2.0;
  if (arcSymbolKind == 0 && (inspectionLabel || inspectionRate)) c = 0.9 * textHeight(false) + c;
  if (justification != 1 && justification != 2) {
    KvAngularRecomputorEngine::placeTextAtDefault(extension);
    return;
  }
  const bool turned = textRotated || textHorizontal;
  if (turned) c = rotatedFrameWidth() / 2.0;
  double v = chordAngle(c, radius) + (radius > 1e-10 ? 2.0 * gap / radius : 0.0) + arrowAngle2;
  if (verticalPosition != 0 && !turned) v -= chordAngle(2.0 * gap, radius);
  const KvGePoint3d from = justification == 1 ? dimLineEnd2 : dimLineEnd1;
  if (justification == 1) v = -v;
  textMiddle = kvTurnedAbout(from, arcCentre, v);
  offsetDirection = kvUnit(textMiddle - arcCentre);
  textDirection = kvUnit(cross(textMiddle - arcCentre, kZ));
  orientTextForReading();
}

#include "KvRadialRecomputorEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvAngularRecomputorEngine.h"
#include "KvDimRecomputeUtils.h"

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeVector3d kX(1, 0, 0);
const KvGeVector3d kZ(0, 0, 1);

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

// The crossings of the infinite line through a along d with the rectangle's edges.
void lineRectangleCrossings(const KvGePoint3d& a, const KvGeVector3d& d,
                            const KvGePoint3d (&edges)[4][2], std::vector<KvGePoint3d>& out) {
  const KvGeVector3d u = kvUnit(d);
  if (u.length() == 0.0) return;
  // A segment long enough to pass every edge.
  double reach = 1.0;
  for (const auto& e : edges) reach = std::max(reach, 2.0 * (a.distanceTo(e[0]) + 1.0));
  const KvGePoint3d from = a - u * reach, to = a + u * reach;
  for (const auto& e : edges) {
    KvGePoint3d at;
    if (kvSegmentsCross(from, to, e[0], e[1], &at)) out.push_back(flat(at));
  }
}

// The foot of the perpendicular from p on the line through a and b.
bool footOnLine(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                KvGePoint3d& out) {
  const KvGeVector3d d = b - a;
  const double l2 = d.x * d.x + d.y * d.y;
  if (l2 <= 1e-20) return false;
  const double t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / l2;
  out = KvGePoint3d(a.x + d.x * t, a.y + d.y * t, 0.0);
  return true;
}

bool between(const KvGePoint3d& q, const KvGePoint3d& p1, const KvGePoint3d& p2) {
  return std::fabs(p1.distanceTo(p2) - (q.distanceTo(p1) + q.distanceTo(p2))) <= 1e-10;
}

}  // namespace

// --- shared operations ------------------------------------------------------------------------------

void KvRadialRecomputorEngine::computeCenter() {
  centre = isRadial ? extOrigin1 : flat(extOrigin1 + (extOrigin2 - extOrigin1) * 0.5);
  radius = centre.distanceTo(extOrigin2);
}

KvGeVector3d KvRadialRecomputorEngine::chordInAxes() const {
  return horizontalAxis * chordDirection.x + verticalAxis * chordDirection.y +
         kZ * chordDirection.z;
}

double KvRadialRecomputorEngine::sideSign() const {
  const KvGeVector3d v = chordInAxes();
  return v.x < -1e-10 || (std::fabs(v.x) <= 1e-10 && v.y < 0) ? -1.0 : 1.0;
}

void KvRadialRecomputorEngine::layFirstPieceTo(const KvGePoint3d& q) {
  ++dimLineLayout;
  dimLineEnd1 = extOrigin1;
  extOrigin1 = flat(q);
}

void KvRadialRecomputorEngine::layPieceA(const KvGePoint3d& from, double length) {
  flipLineAStart = flat(from);
  flipLineAEnd = flat(from + chordDirection * length);
  hasFlipLineA = true;
}

void KvRadialRecomputorEngine::computeTextDirection() {
  if (textHorizontal) {
    textDirection = horizontalAxis;
  } else if (textRotated) {
    textDirection = kvTurned(horizontalAxis, textRotation);
  } else {
    KvGeVector3d d = chordDirection;
    if (d.x < 0) d = -d;
    textDirection = kvUnit(d);
    textRotation = kvCcwAngle(horizontalAxis, textDirection);
  }
}

bool KvRadialRecomputorEngine::isFlatterThan(double limit) const {
  double a = kvAngleBetween(chordDirection, kX);
  if (a > kPi / 2.0) a = kPi - a;
  return limit > a;
}

void KvRadialRecomputorEngine::computeArrowDirections() {
  arrowDir1 = chordDirection.length() > 1e-10 ? kvUnit(chordDirection) : chordDirection;
  if (arrowsInside) arrowDir1 = -arrowDir1;
  arrowDir2 = -arrowDir1;
  if (arrowFlipped1) {
    arrowDir1 = -arrowDir1;
    if (kvgeZero(arrowTrim2)) arrowDir1 = kvPerp(arrowDir1);
  }
  if (arrowFlipped2) {
    arrowDir2 = -arrowDir2;
    if (kvgeZero(arrowTrim1)) arrowDir2 = kvPerp(arrowDir2);
  }
}

void KvRadialRecomputorEngine::decideFit(int16_t mode, int16_t atfit, bool textInsideForced,
                                         bool textOutsideForced) {
  if (atfit == 3) {
    textInside = arrowsInside = false;
    if (textOutsideHorizontal) textHorizontal = true;
  } else if (mode == 1) {
    textInside = arrowsInside = leaderLength < 0;
    if (!textRotated &&
        ((!textInsideForced && textOutsideHorizontal) || (textInsideForced && textInsideHorizontal)))
      textHorizontal = true;
  } else {
    const double h = textHeight(true), w = textWidth(true);
    const double g = kvAngleBetween(chordDirection, kX);
    const bool horizontalChord = g <= 1e-5 || std::fabs(kPi - g) <= 1e-5;
    const bool turned = !horizontalChord && (textInsideHorizontal || textRotated);
    const double l = turned ? std::fabs(std::sin(g) * h + std::cos(g) * w) : w;
    if (textInsideForced) {
      textInside = true;
      arrowsInside = !(l > radius || (turned && radius < l + arrowLength));
    } else if (!isRadial) {
      textInside = arrowsInside = !(w + 2.0 * gap + 2.0 * arrowLength > 2.0 * radius);
    } else if (atfit >= 0 && atfit <= 2) {
      if (l < radius) {
        textInside = arrowsInside = true;
        if (turned && radius < l + arrowLength) arrowsInside = false;
      } else {
        textInside = arrowsInside = false;
        if (atfit == 2 && radius > arrowLength) arrowsInside = true;
      }
    }
    if (std::fabs(textRotation) <= 1e-10 &&
        ((textInside && textInsideHorizontal) || (!textInside && textOutsideHorizontal)))
      textHorizontal = true;
  }
  if (!isRadial && ((textInside && arrowsInside) || textOutsideForced)) drawSecondArrow = true;
}

void KvRadialRecomputorEngine::placeTextByLeaderLength() {
  if (kvgeZero(leaderLength) || noText()) return;
  landingPoint = textPosition = flat(extOrigin2 + chordDirection * std::fabs(leaderLength));
  if (!isFlatterThan(kPi / 12.0)) {
    KvGeVector3d along = horizontalAxis;
    if (!(kvAngleBetween(chordDirection, horizontalAxis) < kPi / 2.0 - 1e-10)) along = -along;
    textPosition = textPosition + along * (textWidth(true) / 2.0);
  }
  leaderLength = 0.0;
  textMiddle = landingPoint = textPosition;
}

void KvRadialRecomputorEngine::placeDefaultText(int16_t, double) {
  computeTextDirection();
  arrowTip1 = extOrigin2;
  arrowTip2 = extOrigin1;
  dimLineLayout = 0;
  const KvGeVector3d v = chordInAxes();
  if (textInside) {
    const double d = extOrigin2.distanceTo(extOrigin1);
    const double second = drawSecondArrow ? arrowTrim2 : 0.0;
    double f;
    if (textHorizontal || (textRotated && !arrowsInside)) {
      f = arrowTrim1 + (d - arrowTrim1 - second) / 2.0;
    } else {
      const double t = arrowsInside ? arrowTrim1 : 0.0;
      f = t + (d - t - second) / 2.0;
    }
    textMiddle = flat(extOrigin2 - chordDirection * f);
  } else {
    double e = leaderLength;
    if (2.0 * arrowLength > e) {
      const double len = arrowsInside ? arrowLength : 2.0 * arrowLength;
      e = e < 0 ? -len : len;
    }
    if (textHorizontal || textRotated) {
      if (verticalPosition != 0 && v.y < -1e-10) e += textHeight(false);
      landingPoint = textMiddle = flat(extOrigin2 + chordDirection * e);
      double f = textWidth(false) / 2.0 + gap;
      if (!needsVerticalMove()) f += arrowLength;
      textMiddle = textMiddle + horizontalAxis * (sideSign() * f);
    } else {
      landingPoint = e > 0 ? flat(extOrigin2 + chordDirection * (e + textWidth(false) / 2.0 + gap))
                           : flat(extOrigin2 + chordDirection * (e - 2.0 * arrowLength - 4.0 * gap));
      textMiddle = landingPoint;
    }
  }
  applyVerticalMove();
  if (textInside && verticalPosition == 0) {
    const bool saved = arrowsInside;
    if (decideArrowsByTextCrossing()) arrowsInside = saved;
  }
  computeArrowDirections();
  textPosition = textMiddle;
}

bool KvRadialRecomputorEngine::needsVerticalMove() const {
  if (textSplit && !hasLowerText) return false;
  if (textSplit && verticalPosition == 0 && textHorizontal) return true;
  if (forceTextInside && !textInside && textHorizontal && verticalPosition == 1 &&
      textInsideHorizontal && !userPositioned)
    return false;
  if (verticalPosition == 0 && std::fabs(textVerticalOffset) <= 1e-5) return false;
  if (textRotated) return false;
  if (userPositioned && moveModeInput == 2) return false;
  if (textHorizontal && !textInside && verticalPosition != 0) return true;
  if (!textHorizontal && verticalPosition != 0) return true;
  if (textHorizontal) {
    if (moveModeInput != 2 && verticalPosition < 2 && fitMode == 3) return false;
    if (verticalPosition > 1 && fitMode > 1) return true;
    if (verticalPosition == 1) {
      const double g = kvAngleBetween(chordDirection, kX);
      return g <= 1e-5 || std::fabs(kPi - g) <= 1e-5;
    }
  }
  return verticalPosition > 1 ||
         (verticalPosition == 0 && std::fabs(textVerticalOffset) > 1e-5);
}

double KvRadialRecomputorEngine::horizontalTextOffset() {
  offsetDirection = kvPerp(extOrigin2 - extOrigin1);
  if (offsetDirection.y < 0 || std::fabs(offsetDirection.y) <= 1e-10)
    offsetDirection = -offsetDirection;
  double a = kvAngleBetween(offsetDirection, horizontalAxis);
  if (a > kPi / 2.0) a = kPi - a;
  const double h2 = textHeight(true) / 2.0, w2 = textWidth(true) / 2.0;
  const double base = w2 > 0 ? std::atan(h2 / w2) : kPi / 2.0;
  double r = std::cos(a - base) * std::sqrt(w2 * w2 + h2 * h2);
  if (framed) r += gap;
  return r;
}

void KvRadialRecomputorEngine::applyVerticalMove() {
  if (!needsVerticalMove()) return;
  KvGeVector3d d;
  double c;
  if (textHorizontal && textInside && fitMode != 3) {
    d = kvPerp(chordDirection);
    if (d.y < 0) d = -d;
    if (verticalPosition == 4) d = -d;
    c = horizontalTextOffset();
  } else {
    d = kvPerp(textDirection);
    if (std::fabs(textVerticalOffset) > 1e-10 && verticalPosition == 0)
      c = textHeight(false) * textVerticalOffset;
    else
      c = textHeight(false) / 2.0 + gap + (framed ? gap : 0.0);
    if (verticalPosition == 4) d = -d;
  }
  textMiddle = flat(textMiddle + kvUnit(d) * c);
  textMovedOffLine = true;
}

int KvRadialRecomputorEngine::textFrameCrossings(KvGePoint3d& p1, KvGePoint3d& p2,
                                                 bool useArrowTips, bool withGap) const {
  const double hw = textWidth(withGap) / 2.0, hh = textHeight(withGap) / 2.0;
  KvGePoint3d edges[4][2];
  kvFrameEdges(textMiddle.x - hw, textMiddle.y - hh, textMiddle.x + hw, textMiddle.y + hh,
               textMiddle, textRotation, edges);
  std::vector<KvGePoint3d> points;
  if (useArrowTips)
    lineRectangleCrossings(arrowTip1, arrowTip2 - arrowTip1, edges, points);
  else
    lineRectangleCrossings(textMiddle, extOrigin1 - extOrigin2, edges, points);
  if (points.size() == 2) {
    p1 = points[0];
    p2 = points[1];
    return 2;
  }
  if (points.size() == 4) {
    p1 = points[0];
    p2 = points[0].distanceTo(points[1]) <= 1e-10 ? points[2] : points[1];
    return 2;
  }
  if (points.size() == 3) {
    // A corner met by two edges and one more crossing: taken as the two crossings they are,
    // where counting none would leave the line drawn through the text.
    p1 = points[0];
    p2 = points[0].distanceTo(points[1]) <= 1e-10 ? points[2] : points[1];
    return 2;
  }
  if (points.size() == 1) {
    p1 = points[0];
    return 1;
  }
  return 0;
}

double KvRadialRecomputorEngine::textLengthAlongChord() {
  computeTextFrame(true);
  if (!textHorizontal && !textRotated) return textWidth(true);
  KvGePoint3d p1, p2;
  return textFrameCrossings(p1, p2, false, true) == 2 ? p1.distanceTo(p2) : 0.0;
}

bool KvRadialRecomputorEngine::decideArrowsByTextCrossing() {
  arrowsInside = true;
  KvGePoint3d p1, p2;
  if (textFrameCrossings(p1, p2, true, false) != 2) return true;
  const bool o1 = between(extOrigin1, p1, p2), o2 = between(extOrigin2, p1, p2);
  if (o1) {
    if (o2) return true;
    arrowsInside = false;
    return false;
  }
  if (o2) {
    arrowsInside = false;
    return false;
  }
  if (textInside) {
    const double near1 = std::min(p1.distanceTo(extOrigin1), p2.distanceTo(extOrigin1));
    const double near2 = std::min(p1.distanceTo(extOrigin2), p2.distanceTo(extOrigin2));
    if (arrowLength > near1 || (!isRadial && arrowLength > near2)) arrowsInside = false;
  }
  if (isRadial && kvSameDirection(p1 - extOrigin1, p1 - extOrigin2)) textInside = false;
  return false;
}

void KvRadialRecomputorEngine::computeDimLineSegments() {
  auto whole = [&] {
    dimLineEnd1 = flat(extOrigin2 + arrowDir1 * arrowTrim2);
    if (drawSecondArrow) extOrigin1 = flat(extOrigin1 - arrowDir1 * arrowTrim1);
    ++dimLineLayout;
  };
  if (!textOnLine) {
    if (outerPieceAllowed) whole();
    return;
  }
  KvGePoint3d p1, p2;
  const int n = textFrameCrossings(p1, p2, true, true);
  // One crossing (the line touches a corner of the frame) cuts nothing.
  if (n != 2) {
    whole();
    return;
  }
  const bool p1Nearer = p1.distanceTo(extOrigin1) < p2.distanceTo(extOrigin1);
  const KvGePoint3d nearPt = p1Nearer ? p1 : p2, farPt = p1Nearer ? p2 : p1;
  if (isRadial || nearPt.distanceTo(extOrigin1) > arrowLength) {
    dimLineEnd1 = nearPt;
    if (drawSecondArrow) extOrigin1 = flat(extOrigin1 + chordDirection * arrowTrim1);
    ++dimLineLayout;
  }
  if (!(arrowsInside && farPt.distanceTo(extOrigin2) <= arrowLength)) {
    dimLineEnd2 = farPt;
    if (arrowsInside) extOrigin2 = flat(extOrigin2 - chordDirection * arrowTrim2);
    ++dimLineLayout;
    if (dimLineLayout == 1) {
      dimLineEnd1 = dimLineEnd2;
      extOrigin1 = extOrigin2;
    }
  }
}

void KvRadialRecomputorEngine::completeDefaultLayout(bool textOutsideForced) {
  computeTextFrame(true);
  const KvGeVector3d v = chordInAxes();
  if (textInside) {
    if ((!arrowsInside || !textMovedOffLine) && std::fabs(textWidth(true)) > 1e-10) {
      textOnLine = true;
      if (arrowsInside || textOutsideForced) computeDimLineSegments();
    } else {
      layFirstPieceTo(arrowsInside ? extOrigin2 - chordDirection * arrowTrim2 : arrowTip1);
    }
    if (!arrowsInside) layPieceA(arrowTip1 + chordDirection * arrowTrim1, arrowLength);
  } else {
    double e = arrowLength;
    if (verticalPosition != 0 && v.y < -1e-10) e += textHeight(false);
    if (textRotated || !textMovedOffLine) {
      layPieceA(arrowTip1 + chordDirection * arrowTrim1, e);
      if (textHorizontal || textRotated) {
        outsideLineStart = flipLineAEnd;
        outsideLineEnd = outsideLineStart + horizontalAxis * (sideSign() * arrowLength);
        hasOutsideLine = true;
      }
    } else if (textHorizontal && std::fabs(v.y) <= 1e-10) {
      if (arrowsInside) {
        outsideLineStart = arrowTip1;
        layFirstPieceTo(extOrigin2 - chordDirection * arrowTrim1);
      } else {
        outsideLineStart = flat(arrowTip1 + chordDirection * arrowTrim1);
      }
      const KvGeVector3d step = horizontalAxis * (textWidth(false) + 2.0 * gap + arrowLength);
      outsideLineEnd = v.x < 0 ? outsideLineStart - step : outsideLineStart + step;
      hasOutsideLine = true;
    } else if (textHorizontal) {
      KvGePoint3d p;
      if (arrowsInside) {
        p = arrowTip1;
        layFirstPieceTo(extOrigin2 - chordDirection * arrowTrim1);
      } else {
        p = flat(arrowTip1 + chordDirection * arrowTrim1);
      }
      layPieceA(p, e);
      outsideLineStart = flipLineAEnd;
      const double w = textWidth(false) + gap + (framed ? gap : 0.0);
      outsideLineEnd = outsideLineStart + horizontalAxis * (sideSign() * w);
      hasOutsideLine = true;
    } else {
      double l;
      if (kvgeOutsideTol(arrowTrim2) && !arrowFlipped1) {
        outsideLineStart = flat(arrowTip1 + chordDirection * arrowLength);
        l = textWidth(true) + arrowLength;
      } else {
        outsideLineStart = arrowTip1;
        l = textWidth(true) + 2.0 * arrowLength;
      }
      outsideLineEnd = flat(outsideLineStart + chordDirection * l);
      hasOutsideLine = true;
      if (verticalPosition == 0 && std::fabs(textVerticalOffset) > 1e-10 &&
          0.7 - textVerticalOffset > 1e-10) {
        hasOutsideLine = false;
        layPieceA(arrowTip1 + chordDirection * arrowTrim1, arrowLength);
      }
    }
  }
  if (std::fabs(textWidth(false)) <= 1e-10) {
    if (hasOutsideLine && !hasFlipLineA)
      layPieceA(arrowTip1 + chordDirection * arrowTrim1, arrowLength);
    hasOutsideLine = false;
  }
  if (drawSecondArrow && !arrowsInside && kvgeOutsideTol(arrowTrim1)) {
    flipLineBStart = flat(arrowTip2 - chordDirection * arrowTrim2);
    flipLineBEnd = flat(flipLineBStart - chordDirection * arrowLength);
    hasFlipLineB = true;
  }
}

void KvRadialRecomputorEngine::addFlippedArrowLines() {
  if (!arrowFlipped1 && !(drawSecondArrow && arrowFlipped2)) return;
  if (arrowFlipped1 && arrowsInside == textInside && kvgeOutsideTol(arrowTrim1)) {
    flipLineCStart = flat(arrowTip1 + arrowDir1 * arrowTrim1);
    flipLineCEnd = flat(flipLineCStart + arrowDir1 * arrowLength);
    hasFlipLineC = true;
  }
  if (drawSecondArrow && arrowFlipped2 && arrowsInside == textInside &&
      kvgeOutsideTol(arrowTrim1)) {
    flipLineCStart = arrowTip2;
    flipLineCEnd = flat(arrowTip2 - arrowDir2 * (2.0 * arrowLength));
    hasFlipLineC = true;
  }
}

bool KvRadialRecomputorEngine::computeExtensionArc(double start, double end, double extension,
                                                   double offset) {
  if (std::fabs(end - start) <= 1e-10) return false;
  const double a = kvDirectionAngle(arrowTip1 - centre);
  if (kvAngleInSweep(a, start, end) && std::fabs(arrowTip1.distanceTo(centre) - radius) <= 1e-10)
    return false;
  const KvGePoint3d s = flat(centre + kvTurned(kX, start) * radius);
  const KvGePoint3d e = flat(centre + kvTurned(kX, end) * radius);
  const KvGePoint3d p = arrowTip1;
  double nearAngle, sign, d;
  if (p.distanceTo(e) > p.distanceTo(s)) {
    nearAngle = start;
    sign = -1.0;
    d = p.distanceTo(s);
  } else {
    nearAngle = end;
    sign = 1.0;
    d = p.distanceTo(e);
  }
  extArcStart = nearAngle;
  extArcEnd = extArcStart + sign * chordAngle(d, radius) + sign * chordAngle(extension, radius);
  if (offset < d) extArcStart += sign * chordAngle(offset, radius);
  if (extArcEnd < extArcStart) std::swap(extArcStart, extArcEnd);
  return true;
}

// --- text placed by the user ------------------------------------------------------------------------

void KvRadialRecomputorEngine::classifyUserText(int16_t mode) {
  textHorizontal = false;
  KvGePoint3d foot;
  textInside = footOnLine(textPosition, extOrigin1, extOrigin2, foot) &&
               between(foot, extOrigin1, extOrigin2);
  if (!textRotated)
    textHorizontal = mode != 2 && !textInside ? textOutsideHorizontal : textInsideHorizontal;
}

void KvRadialRecomputorEngine::placeUserText(int16_t mode) {
  classifyUserText(mode);
  if (mode == 2 || (textInside && fitMode < 3 && mode != 1)) {
    finishUserLayout();
    return;
  }
  if (noText()) return;
  const double lim = moveModeInput == 0 && fitMode == 2 && !textInside ? arrowLength
                                                                       : 2.0 * arrowLength;
  const KvGeVector3d c = textInside ? -chordDirection : chordDirection;
  if (!textHorizontal && !textRotated) {
    KvGePoint3d p;
    if (!footOnLine(textPosition, extOrigin1, extOrigin2, p)) return;
    const double limit = textWidth(false) / 2.0 + gap + lim;
    if (p.distanceTo(extOrigin2) < limit && p.distanceTo(extOrigin1) > p.distanceTo(extOrigin2))
      textPosition = flat(extOrigin2 + c * limit);
    else
      textPosition = KvGePoint3d(p.x, p.y, textPosition.z);
    landingPoint = textPosition;
    return;
  }
  if (isFlatterThan(kPi / 32.0)) {
    landingPoint = textPosition;
    return;
  }
  const int16_t m = mode == 0 && isFlatterThan(kPi / 12.0) ? int16_t(1) : mode;
  KvGePoint3d q;
  if (kvIntersectLines2d(textPosition, horizontalAxis, extOrigin1, extOrigin2 - extOrigin1, q)) {
    landingPoint = KvGePoint3d(q.x, q.y, landingPoint.z);
    if (std::fabs(extOrigin1.distanceTo(extOrigin2) - q.distanceTo(extOrigin1) -
                  q.distanceTo(extOrigin2)) <= 1e-10)
      chordCrossed = true;
    double w = textWidth(false) / 2.0 + gap;
    if (verticalPosition == 0 || (verticalPosition == 1 && chordCrossed)) w += arrowLength;
    double s = kvAngleBetween(c, horizontalAxis) < kPi / 2.0 - 1e-10 ? 1.0 : -1.0;
    if (!textInside && textPosition.distanceTo(extOrigin2) > textPosition.distanceTo(extOrigin1))
      s = -s;
    if (m == 0 && textPosition.distanceTo(q) < w)
      textPosition = flat(q) + horizontalAxis * (s * w);
    if (q.distanceTo(extOrigin2) < lim) {
      const double k = lim - q.distanceTo(extOrigin2);
      textPosition = textPosition + c * k;
      landingPoint = landingPoint + c * k;
    }
    return;
  }
  KvGePoint3d foot;
  if (footOnLine(textPosition, extOrigin1, extOrigin2, foot)) {
    landingPoint = foot;
    textPosition = landingPoint;
    const double shift = textWidth(false) / 2.0 + gap;
    landingPoint = landingPoint + chordDirection * (textInside ? shift : -shift);
  }
}

void KvRadialRecomputorEngine::finishUserLayout() {
  arrowTip1 = extOrigin2;
  arrowTip2 = extOrigin1;
  computeTextDirection();
  if (!noText()) {
    computeTextFrame(true);
    textMiddle = textPosition;
    applyVerticalMove();
    const bool e = needsVerticalMove() ? true : decideArrowsByTextCrossing();
    textOnLine = true;
    if (radius < arrowLength) arrowsInside = false;
    if (arrowsInside) {
      if (!textInside || e) {
        outerPieceAllowed = true;
        textOnLine = false;
      }
    } else {
      hasFlipLineA = true;
      textOnLine = false;
    }
    if (!isRadial) {
      hasFlipLineB = hasFlipLineA;
      drawSecondArrow = true;
    }
  } else {
    arrowsInside = textInside && !(radius < arrowLength);
    if (!isRadial) drawSecondArrow = true;
    if (arrowsInside) {
      outerPieceAllowed = true;
    } else {
      hasFlipLineA = true;
      if (drawSecondArrow) hasFlipLineB = true;
      outerPieceAllowed = false;
    }
    textOnLine = false;
  }
  computeArrowDirections();
  dimLineLayout = 0;
  computeDimLineSegments();
  extendLinesForFlippedArrows();
}

void KvRadialRecomputorEngine::extendLinesForFlippedArrows() {
  if (hasFlipLineA) {
    if (kvgeOutsideTol(arrowTrim2)) {
      flipLineAStart = flat(extOrigin2 + arrowDir1 * arrowTrim2);
      flipLineAEnd = flat(flipLineAStart + arrowDir1 * arrowTrim2);
    } else {
      hasFlipLineA = false;
    }
  }
  if (hasFlipLineB) {
    if (kvgeZero(arrowTrim1)) {
      hasFlipLineB = false;
    } else {
      flipLineBStart = flat(arrowTip2 - chordDirection * arrowTrim1);
      flipLineBEnd = flat(flipLineBStart - chordDirection * arrowTrim1);
    }
  }
}

void KvRadialRecomputorEngine::placeMovedText(int16_t mode, double arrowLen, double) {
  if (fitMode < 3 && textInside && mode != 1) return;
  computeTextDirection();
  textMiddle = textPosition;
  arrowTip1 = extOrigin2;
  arrowTip2 = extOrigin1;
  if (noText()) {
    const KvGePoint3d old = textMiddle;
    landingPoint = textPosition;
    arrowsInside = textInside;
    computeArrowDirections();
    moveTextWithDimLine(0.0);
    textPosition = old;
    return;
  }
  if (!isRadial && !textInside) drawSecondArrow = true;
  int16_t m = mode;
  bool steep = false;
  if (textHorizontal || textRotated) {
    if (mode == 1) textPosition = landingPoint;
    double a = kvAngleBetween(chordDirection, kX);
    if (a > kPi / 2.0) a = kPi - a;
    if (a < kPi / 12.0)
      m = 1;
    else
      steep = true;
  }
  const KvGeVector3d c = textInside ? -chordDirection : chordDirection;
  double s = kvAngleBetween(c, horizontalAxis) < kPi / 2.0 - 1e-10 ? 1.0 : -1.0;
  textNearOrigin1 = false;
  if (!textInside && textPosition.distanceTo(extOrigin2) > textPosition.distanceTo(extOrigin1)) {
    s = -s;
    textNearOrigin1 = true;
  }
  if (m == 1 && (textHorizontal || textRotated)) {
    double w = textWidth(false) / 2.0 + gap;
    if (steep && (verticalPosition == 0 || textRotated || (verticalPosition == 1 && textInside)))
      w += arrowLength;
    textMiddle = flat(landingPoint + horizontalAxis * (s * w));
  }
  bool moved = false;
  if (needsVerticalMove() || (textSplit && !hasLowerText && textHorizontal && !textInside)) {
    applyVerticalMove();
    textMovedOffLine = true;
    moved = textHorizontal && verticalPosition != 0;
  }
  if (moved) {
    outsideLineStart = landingPoint;
    hasOutsideLine = true;
    double l = m == 0 ? textWidth(false) / 2.0 : textWidth(false) + gap;
    if (framed) l += gap;
    outsideLineEnd = flat(textPosition + horizontalAxis * (s * l));
  } else if (steep && m == 1) {
    outsideLineStart = landingPoint;
    hasOutsideLine = true;
    outsideLineEnd = flat(textPosition + horizontalAxis * (s * arrowLength));
  } else if (steep) {
    outsideLineStart = landingPoint;
    hasOutsideLine = true;
    const double h = textWidth(false) / 2.0 + gap;
    outsideLineEnd = kvSameDirection(textPosition - landingPoint, horizontalAxis)
                         ? flat(textPosition - horizontalAxis * h)
                         : flat(textPosition + horizontalAxis * h);
  }
  if (fitMode == 2 && mode == 0)
    arrowsInside = radius > arrowLen;
  else
    arrowsInside = textInside || textNearOrigin1 || chordCrossed;
  computeArrowDirections();
  moveTextWithDimLine(0.0);
}

void KvRadialRecomputorEngine::moveTextWithDimLine(double) {
  arrowTip1 = extOrigin2;
  arrowTip2 = extOrigin1;
  dimLineLayout = 0;
  if (noText()) {
    outsideLineStart = flat(extOrigin2 + chordDirection * arrowTrim2);
    outsideLineEnd = flat(textPosition);
    hasOutsideLine = true;
    return;
  }
  if (drawSecondArrow && !arrowsInside) {
    flipLineBStart = flat(arrowTip2 + arrowDir2 * arrowTrim1);
    flipLineBEnd = flat(flipLineBStart + arrowDir2 * arrowTrim1);
    hasFlipLineB = true;
  }
  if (hasOutsideLine) {
    flipLineAStart = outsideLineStart;
    hasFlipLineA = true;
    if (textInside != arrowsInside && !textNearOrigin1 && !chordCrossed) {
      flipLineAEnd = extOrigin2;
      layFirstPieceTo(extOrigin2 + arrowDir1 * arrowTrim2);
    } else {
      flipLineAEnd = flat(extOrigin2 + arrowDir1 * arrowTrim2);
    }
    return;
  }
  const KvGeVector3d c = textInside || textNearOrigin1 ? -chordDirection : chordDirection;
  bool nearChord = false;
  if (textInside == arrowsInside) {
    flipLineAStart = arrowFlipped1 ? extOrigin2 : flat(extOrigin2 + c * arrowTrim2);
  } else if (arrowsInside && textNearOrigin1 && !arrowFlipped1) {
    // The arrowhead points out from inside the circle and the line runs inward from the chord
    // point, under the arrowhead's body: it starts at the arrowhead's base instead.
    flipLineAStart = flat(extOrigin2 + c * arrowTrim2);
  } else {
    flipLineAStart = extOrigin2;
    nearChord = textPosition.distanceTo(extOrigin1) > textPosition.distanceTo(extOrigin2);
  }
  hasFlipLineA = true;
  const double h = textLengthAlongChord() / 2.0;
  if (!textMovedOffLine && (!textSplit || hasLowerText))
    flipLineAEnd = textHorizontal ? landingPoint : flat(landingPoint - c * h);
  else if (isFlatterThan(kPi / 12.0) &&
           (verticalPosition == 0 || (verticalPosition == 1 && textInside && textHorizontal)))
    flipLineAEnd = flat(textPosition);
  else if (verticalPosition == 0 && std::fabs(textVerticalOffset) > 1e-10 &&
           0.7 - textVerticalOffset > 1e-10)
    flipLineAEnd = flat(textPosition - c * h);
  else
    flipLineAEnd = flat(textPosition + c * h);
  if (nearChord) layFirstPieceTo(extOrigin2 + arrowDir1 * arrowTrim2);
}

void KvRadialRecomputorEngine::moveTextFree(double) {
  const double h = textLengthAlongChord() / 2.0;
  const double d1 = textMiddle.distanceTo(extOrigin1), d2 = textMiddle.distanceTo(extOrigin2);
  arrowTip1 = extOrigin2;
  arrowTip2 = extOrigin1;
  dimLineLayout = 0;
  if (noText()) {
    if (!arrowsInside) {
      flipLineAStart = flat(arrowTip1 + chordDirection * arrowTrim2);
      flipLineAEnd = flat(flipLineAStart + chordDirection * arrowTrim2);
      hasFlipLineA = true;
      if (drawSecondArrow) {
        flipLineBStart = flat(arrowTip2 - chordDirection * arrowTrim1);
        flipLineBEnd = flat(flipLineBStart - chordDirection * arrowTrim1);
        hasFlipLineB = true;
      }
    } else {
      dimLineEnd1 = flat(extOrigin2 - chordDirection * arrowTrim2);
      if (drawSecondArrow) extOrigin1 = flat(extOrigin1 + chordDirection * arrowTrim1);
      dimLineLayout = 1;
    }
    return;
  }
  arrowsInside = true;
  if (textInside) {
    KvGePoint3d p1, p2;
    const int n = textFrameCrossings(p1, p2, true, true);
    if (n == 0 || (d2 >= h && d1 >= h + arrowLength)) {
      textOnLine = true;
    } else {
      textOnLine = false;
      arrowsInside = d1 < h && d2 < h;
    }
  } else {
    textOnLine = false;
    if ((d1 < h) != (d2 < h)) arrowsInside = false;
  }
  computeArrowDirections();
  if (arrowsInside) {
    computeDimLineSegments();
  } else {
    flipLineAStart = flat(extOrigin2 + arrowDir1 * arrowTrim2);
    flipLineAEnd = flat(flipLineAStart + arrowDir1 * arrowTrim2);
    hasFlipLineA = true;
  }
}

void KvRadialRecomputorEngine::fitExtensionArc(bool textOutsideForced, bool arcSuppressed,
                                               double start, double end) {
  if (!isRadial) {
    if (!arrowsInside) {
      drawSecondArrow = textOutsideForced;
      if (!drawSecondArrow) hasFlipLineB = false;
    } else if ((textInside && fitMode == 3) || textNearOrigin1) {
      drawSecondArrow = false;
    }
    return;
  }
  drawSecondArrow = false;
  if (!arcSuppressed || !hasFlipLineA) return;
  const KvGeVector3d toCentre = centre - arrowTip1;
  if (toCentre.length() <= 1e-10) return;
  const KvDimPlaneArc arc{centre, radius, start, end};
  std::vector<KvGePoint3d> points;
  kvSegmentArcCrossings(arrowTip1, flat(arrowTip1 + toCentre * 2.0), arc, points);
  std::vector<KvGePoint3d> others;
  for (const KvGePoint3d& p : points)
    if (p.distanceTo(arrowTip1) > 1e-10) others.push_back(p);
  if (others.size() != 1) return;
  const KvGeVector3d shift = kvUnit(toCentre) * (2.0 * radius);
  arrowTip1 = flat(arrowTip1 + shift);
  if (hasOutsideLine)
    flipLineAEnd = flat(flipLineAEnd + shift);
  else
    flipLineAStart = flat(flipLineAStart + shift);
  arrowsInside = true;
}

// --- the jogged radius --------------------------------------------------------------------------

void KvRadialLargeRecomputorEngine::transformToPlane(const KvGeMatrix3d& matrix) {
  for (KvGePoint3d* p : {&centre, &chordPoint, &overrideCentre, &jogPoint}) {
    p->applyMatrix(matrix);
    p->z = 0.0;
  }
}

void KvRadialLargeRecomputorEngine::computeJog() {
  const KvGePoint3d& c = centre;
  const KvGePoint3d& p = chordPoint;
  const KvGePoint3d& o = overrideCentre;
  KvGeVector3d d = c - p;
  if (c.distanceTo(p) < c.distanceTo(o)) {
    KvGePoint3d x;
    if (kvIntersectLines2d(c, kvPerp(d), o, d, x)) {
      if (c.distanceTo(p) < x.distanceTo(o) && x.distanceTo(o) > 1e-10 &&
          kvSameDirection(x - o, d))
        d = -d;
    }
  }
  lineDirection = kvUnit(d);
  double j = jogAngle;
  if (kvCcwAngle(lineDirection, c - o) > kPi) j = -j;
  const KvGeVector3d jogDir = kvTurned(lineDirection, j);
  KvGePoint3d q;
  if (kvIntersectLines2d(jogPoint, jogDir, p, lineDirection, q)) jogEndOnChordLine = q;
  if (kvIntersectLines2d(jogPoint, jogDir, o, lineDirection, q)) jogEndOnOverrideLine = q;
  arrowSideStart = flat(p + lineDirection * arrowTrim1);
  KvGePoint3d foot;
  const KvGeVector3d toText = textMiddle - p;
  const double along = toText.dotProduct(lineDirection);
  foot = flat(p + lineDirection * along);
  if (foot.distanceTo(flat(textMiddle)) <= 1e-10 || textRotated || textHorizontal)
    textOnLine = true;
}

void KvRadialLargeRecomputorEngine::orientTextAlongLine() {
  if (textRotated || textHorizontal) return;
  const KvGeVector3d v = centre - chordPoint;
  const double a = kvCcwAngle(horizontalAxis, v);
  textDirection = a > kPi / 2.0 && a < 3.0 * kPi / 2.0 ? -v : v;
  textDirection = kvUnit(textDirection);
}

void KvRadialLargeRecomputorEngine::offsetTextForDimtad(int16_t mode) {
  KvGeVector3d n;
  double offset;
  if (!textRotated && !textHorizontal) {
    if (verticalPosition == 0) return;
    n = kvUnit(KvGeVector3d(0, 0, 1).cross(textDirection));
    offset = textHeight(false) / 2.0 + gap + (framed ? gap : 0.0);
  } else {
    if (mode > 1 || verticalPosition == 0 || !textHorizontal) return;
    const KvGeVector3d v = centre - chordPoint;
    n = kvUnit(KvGeVector3d(0, 0, 1).cross(v));
    const double f = kvAngleBetween(v, KvGeVector3d(1, 0, 0));
    offset = std::cos(f) * textHeight(true) / 2.0 + std::sin(f) * textWidth(true) / 2.0;
  }
  if (verticalPosition == 4) n = -n;
  if (!textSplit) textMiddle = flat(textMiddle + n * offset);
  textOnLine = false;
}

void KvRadialLargeRecomputorEngine::placeDefaultText(int16_t mode) {
  const double l = jogEndOnChordLine.distanceTo(chordPoint);
  const double t = arrowTrim1;
  textMiddle = flat(chordPoint + lineDirection * (t + (l - t) / 2.0));
  offsetTextForDimtad(mode);
  if (verticalPosition == 0 || textRotated || textHorizontal) textOnLine = true;
}

void KvRadialLargeRecomputorEngine::cutLineAtText() {
  if (!textOnLine) {
    cut = false;
    return;
  }
  const double w = textWidth(true), h = textHeight(true);
  KvGePoint3d edges[4][2];
  kvFrameEdges(textMiddle.x - w / 2.0, textMiddle.y - h / 2.0, textMiddle.x + w / 2.0,
               textMiddle.y + h / 2.0, textMiddle, textRotation, edges);
  std::vector<KvGePoint3d> points;
  for (const auto& e : edges) {
    KvGePoint3d at;
    if (kvSegmentsCross(chordPoint, jogEndOnChordLine, e[0], e[1], &at)) points.push_back(at);
  }
  if (points.size() == 2) {
    const bool secondFarther =
        points[1].distanceTo(chordPoint) >= points[0].distanceTo(chordPoint);
    farCut = secondFarther ? points[1] : points[0];
    nearCut = secondFarther ? points[0] : points[1];
    cut = true;
    cutCount = 2;
  } else if (points.size() == 1) {
    nearCut = points[0];
    farCut = points[0].distanceTo(jogEndOnChordLine) <= points[0].distanceTo(chordPoint)
                 ? arrowSideStart
                 : jogEndOnChordLine;
    cut = true;
    cutCount = 1;
  } else {
    cut = false;
  }
}

bool KvRadialLargeRecomputorEngine::computeExtensionArc(double start, double end,
                                                        double extension, double offset) {
  if (std::fabs(end - start) <= 1e-10) return false;
  const double r = chordPoint.distanceTo(centre);
  const double a = kvDirectionAngle(chordPoint - centre);
  if (kvAngleInSweep(a, start, end)) return false;
  const KvGePoint3d s = flat(centre + kvTurned(KvGeVector3d(1, 0, 0), start) * r);
  const KvGePoint3d e = flat(centre + kvTurned(KvGeVector3d(1, 0, 0), end) * r);
  double angle, sign, u;
  if (chordPoint.distanceTo(e) <= chordPoint.distanceTo(s)) {
    angle = end;
    sign = 1.0;
    u = e.distanceTo(chordPoint);
  } else {
    angle = start;
    sign = -1.0;
    u = s.distanceTo(chordPoint);
  }
  const double p = angle + sign * chordAngle(u, r);
  extArcEnd = p + sign * chordAngle(extension, r);
  extArcStart = offset < u ? angle + sign * chordAngle(offset, r) : angle;
  if (extArcEnd < extArcStart) std::swap(extArcStart, extArcEnd);
  return true;
}

#include "KvAlignedRecomputorEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDimRecomputeUtils.h"

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeVector3d kX(1.0, 0.0, 0.0);
const KvGeVector3d kY(0.0, 1.0, 0.0);

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

}  // namespace

void KvAlignedRecomputorEngine::transformToPlane(const KvGeMatrix3d& matrix) {
  extOrigin1.applyMatrix(matrix);
  extOrigin2.applyMatrix(matrix);
  dimLinePoint.applyMatrix(matrix);
  elevation = extOrigin1.z;
  extOrigin1.z = extOrigin2.z = dimLinePoint.z = 0.0;
}

double KvAlignedRecomputorEngine::localX(const KvGePoint3d& p) const {
  return (p - dimLineMiddle).dotProduct(kvUnit(dimLineDir));
}

double KvAlignedRecomputorEngine::localY(const KvGePoint3d& p) const {
  return (p - dimLineMiddle).dotProduct(kvPerp(kvUnit(dimLineDir)));
}

void KvAlignedRecomputorEngine::arrowFitRule() {
  computeTextFrame();
  if (arrowTrim1 + arrowTrim2 + 2.0 * gap - dimLineEnd1.distanceTo(dimLineEnd2) < -1e-10)
    arrowsFit = true;
}

// --- dimension line ---------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::computeDimLineGeometry(double oblique, bool isRotated,
                                                       double rotation) {
  const bool slanted = kvgeOutsideTol(oblique);
  if (!isRotated) {
    if (extOrigin1 != extOrigin2) {
      dimLineDir = extOrigin2 - extOrigin1;
      extLineDir = kvPerp(dimLineDir);
      if (slanted) extLineDir = kvTurned(extLineDir, oblique - kPi / 2.0);
      KvGePoint3d moved;
      if (kvIntersectLines2d(dimLinePoint, dimLineDir, extOrigin2, extLineDir, moved))
        dimLinePoint = flat(moved);
    } else {
      dimLineDir = kX;
      extLineDir = slanted ? kvTurned(kY, oblique - kPi / 2.0) : kY;
    }
    dimLineEnd2 = dimLinePoint;
    dimLineEnd1 = extOrigin1 + (dimLineEnd2 - extOrigin2);
    if (dimLineEnd1 != extOrigin1) extLineDir = dimLineEnd1 - extOrigin1;
  } else {
    extLineDir = kvTurned(kY, slanted ? rotation - (kPi / 2.0 - oblique) : rotation);
    dimLineDir = kvTurned(kX, rotation);
    KvGePoint3d moved;
    if (kvIntersectLines2d(dimLinePoint, dimLineDir, extOrigin2, extLineDir, moved))
      dimLinePoint = flat(moved);
    KvGePoint3d end1 = extOrigin1;
    if (kvIntersectLines2d(dimLinePoint, dimLineDir, extOrigin1, extLineDir, end1))
      dimLineEnd1 = flat(end1);
    else
      dimLineEnd1 = dimLinePoint;
    dimLineEnd2 = dimLinePoint;
    if (dimLineEnd1 != dimLineEnd2) dimLineDir = dimLineEnd2 - dimLineEnd1;
    if (dimLineEnd1 != extOrigin1) extLineDir = dimLineEnd1 - extOrigin1;
  }
  arrowTip1 = dimLineEnd1;
  arrowTip2 = dimLineEnd2;
  dimLineMiddle.x = (dimLineEnd1.x + dimLineEnd2.x) / 2.0;
  dimLineMiddle.y = (dimLineEnd1.y + dimLineEnd2.y) / 2.0;
  dimLineDir = kvUnit(dimLineDir);
  extLineDir = kvUnit(extLineDir);
  dimLineHorizontal = kvParallel(dimLineDir, horizontalAxis);
}

// --- fit ------------------------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::computeFit(bool withText, bool withArrows, bool withGap) {
  computeTextFrame();
  const double g = withGap ? gap : 0.0;
  const double w = textWidth(true);
  const double l = dimLineEnd1.distanceTo(dimLineEnd2);
  if (withArrows) {
    if (withText) {
      const double w1 = textRotated ? frameChordAlongDimLine() : w;
      if (arrowTrim1 + arrowTrim2 + w1 + 2.0 * g < l)
        bothFit = true;
      else
        justifiedTextFits = false;
    }
    if (arrowTrim1 + arrowTrim2 + 2.0 * gap - l < -1e-10) arrowsFit = true;
  }
  if (withText) {
    const double w2 = textRotated ? rotatedFrameWidth() : w;
    if (w2 < l) {
      textFits = true;
      preferTextInside = 2.0 * arrowLength + 2.0 * gap <= w2;
    }
  }
}

void KvAlignedRecomputorEngine::decideFit(int32_t mode, bool textInsideForced) {
  if (textInsideHorizontal && !dimLineHorizontal && justification < 3) textRotated = true;
  if (justification == 3 || justification == 4) {
    computeTextFrame();
    arrowFitRule();
    if (!arrowsFit) arrowsInside = false;
    return;
  }
  const int16_t tad = verticalPosition;
  const double tvp = textVerticalOffset;
  bool inLine = true;
  if (tad == 0 && std::fabs(tvp) > 1e-5 && tvp - 0.7 >= -1e-10) inLine = false;
  if (tad == 2 || tad == 3) inLine = false;
  if ((tad == 1 || tad == 4) && !textRotated) inLine = false;
  const bool turned = kvgeOutsideTol(textRotation) ||
                      (tad < 2 && textInsideHorizontal && !dimLineHorizontal);
  if ((turned && tvp <= 0.7) || inLine) {
    computeFit(true, true, true);
  } else {
    computeFit(true, true, false);
    bothFit = arrowsFit && textFits;
  }
  if (textInsideForced) {
    textInside = true;
    arrowsInside = bothFit;
  } else {
    applyFitRule(mode);
  }
  if (kvgeZero(textRotation)) {
    if (textInside) {
      if (textInsideHorizontal)
        textHorizontal = true;
      else
        textRotated = false;
    } else {
      if (textOutsideHorizontal)
        textHorizontal = true;
      else
        textRotated = false;
    }
  }
}

// --- default placement ----------------------------------------------------------------------------

void KvAlignedRecomputorEngine::placeDefaultText(int16_t mode, double extension) {
  frameChordAlongDimLine();
  placeTextAtDefault(extension);
  const int16_t tad = verticalPosition;
  const double tvp = textVerticalOffset;
  if (textInside) {
    bool call;
    if (tad == 0)
      call = !(std::fabs(tvp) <= 1e-5 || (!dimLineHorizontal && textRotated));
    else
      call = !((textRotated && !textHorizontal) ||
               (textRotated && textHorizontal && (tad == 1 || tad == 4)));
    if (call) applyVerticalPlacement();
    if (justification > 2) {
      textInside = false;
    } else if (tad == 0) {
      textOnLine = tvp <= 0.7;
    } else {
      textOnLine = textRotated && !call;
    }
    textPosition = textMiddle;
    return;
  }
  textOnLine = false;
  if (justification < 3 && (mode == 1 || mode == 2)) {
    placeTextOverDimLine(mode, extension);
    if (textHorizontal) textDirection = horizontalAxis;
  } else {
    placeTextBeyondExtLine();
    textPosition = textMiddle;
  }
}

void KvAlignedRecomputorEngine::placeTextAtDefault(double extension) {
  double h = textWidth(true) / 2.0;
  int16_t just = justification;
  if ((just == 1 || just == 2) && !justifiedTextFits) just = 0;
  switch (just) {
    case 0:
      if (std::fabs(arrowTrim1 - arrowTrim2) > 1e-10)
        textMiddle = dimLineMiddle + dimLineDir * (kvgeZero(arrowTrim1) ? -arrowLength / 2.0
                                                                        : arrowLength / 2.0);
      else
        textMiddle = dimLineMiddle;
      textDirection = dimLineDir;
      break;
    case 1:
    case 2: {
      if (textRotated) h = frameChordAlongDimLine() / 2.0;
      double distance = arrowLength + h;
      if (!(oneHalfSuppressed && verticalPosition != 0)) distance += gap;
      textMiddle = just == 1 ? dimLineEnd1 + dimLineDir * distance
                             : dimLineEnd2 - dimLineDir * distance;
      textDirection = dimLineDir;
      break;
    }
    case 3:
    case 4: {
      const KvGePoint3d& end = just == 3 ? dimLineEnd1 : dimLineEnd2;
      const KvGePoint3d& origin = just == 3 ? extOrigin1 : extOrigin2;
      KvGeVector3d v = end - origin;
      if (v.length() <= 1e-10) v = kvPerp(dimLineDir);
      v = kvUnit(v);
      textMiddle = end + v * (h + extension);
      dimLineLayout = 1;
      textDirection = v * (h + extension);
      break;
    }
    default:
      break;
  }
  if (textHorizontal)
    textDirection = horizontalAxis;
  else
    makeTextReadable();
  textDirection = kvUnit(textDirection);
}

void KvAlignedRecomputorEngine::makeTextReadable() {
  const double x = textDirection.dotProduct(horizontalAxis);
  const double y = textDirection.dotProduct(verticalAxis);
  if (std::fabs(x) > 1e-5) {
    if (x < 0) textDirection = -textDirection;
  } else if (y < 0) {
    textDirection = -textDirection;
  }
}

void KvAlignedRecomputorEngine::applyVerticalPlacement() {
  const int16_t tad = verticalPosition;
  const double tvp = textVerticalOffset;
  const bool rotationGiven = kvgeOutsideTol(textRotation);
  if (textRotated && !rotationGiven && tad == 1 && !kvParallel(textDirection, dimLineDir)) {
    textOnLine = true;
    return;
  }
  if (tad == 0) {
    textOnLine = true;
    if (std::fabs(tvp) <= 1e-5) return;
    computeOffsetDirection();
    textMiddle += offsetDirection * verticalOffset();
    extendExtLineForText();
    if (tvp > 0.7 || justification >= 3) textOnLine = false;
    return;
  }
  if (textRotated && rotationGiven && justification > 2) return;
  computeOffsetDirection();
  if (tad == 4)
    textMiddle += -(offsetDirection * verticalOffset());
  else
    textMiddle += offsetDirection * verticalOffset();
  textOnLine = false;
  if (!(textRotated && rotationGiven)) extendExtLineForText();
}

void KvAlignedRecomputorEngine::computeOffsetDirection() {
  KvGeVector3d d = dimLineDir;
  if (d.equalsComponentwiseByDefault(kY)) d = -d;
  const int16_t tad = verticalPosition;
  auto local = [&](const KvGeVector3d& v, double& x, double& y) {
    x = v.dotProduct(horizontalAxis);
    y = v.dotProduct(verticalAxis);
  };
  if (tad == 0 && std::fabs(textVerticalOffset) > 1e-5) {
    if (justification >= 3) {
      offsetDirection = kvPerp(textDirection);
      if (textDirection.y <= 0) offsetDirection = -offsetDirection;
      return;
    }
    offsetDirection = kvPerp(d);
    double x, y;
    local(d, x, y);
    if ((y < -1e-12 && x > 1e-12) || (y >= -1e-12 && x < -1e-12)) offsetDirection = -offsetDirection;
    if (offsetDirection.y < 0 || kvgeZero(offsetDirection.y)) offsetDirection = -offsetDirection;
    return;
  }
  if (tad == 1 || tad == 3 || tad == 4) {
    if (justification >= 3 && !userPositioned) {
      offsetDirection = kvPerp(textDirection);
      double x, y;
      local(textDirection, x, y);
      if ((y <= 1e-12 && x > 1e-12) || (y > 1e-12 && x < -1e-12)) offsetDirection = -offsetDirection;
      return;
    }
    if (!textHorizontal) {
      offsetDirection = kvPerp(textDirection);
    } else if (!textInside) {
      offsetDirection = verticalAxis;
    } else {
      offsetDirection = kvPerp(d);
      if (kvgeZero(offsetDirection.y)) offsetDirection = -horizontalAxis;
      if (offsetDirection.y < 0) offsetDirection = -offsetDirection;
    }
    return;
  }
  if (tad == 2) {
    offsetDirection = kvPerp(d);
    if (offsetDirection.dotProduct(extLineDir) < 0) offsetDirection = -offsetDirection;
    if (textHorizontal && !textInside)
      offsetDirection = offsetDirection.dotProduct(verticalAxis) > 0 ? verticalAxis : -verticalAxis;
    if (justification >= 3 && !userPositioned) offsetDirection = kvPerp(offsetDirection);
    return;
  }
  offsetDirection = kvPerp(d);
}

double KvAlignedRecomputorEngine::verticalOffset() const {
  const int16_t tad = verticalPosition;
  if (tad == 0)
    return std::fabs(textVerticalOffset) <= 1e-5 ? 0.0 : textHeight(false) * textVerticalOffset;
  if (kvgeOutsideTol(textRotation)) return 0.0;
  const double half = textHeight(true) / 2.0 + (framed ? gap : 0.0);
  if (userPositioned) {
    if (textHorizontal && textInside) {
      if (tad == 2 || tad == 3 || tad == 4 || (tad == 1 && dimLineHorizontal))
        return frameExtentAlongOffset();
      if (tad == 1) return 0.0;
    }
    return half;
  }
  if (textHorizontal && justification < 3) return frameExtentAlongOffset();
  return half;
}

double KvAlignedRecomputorEngine::frameExtentAlongOffset() const {
  double a = std::acos(std::clamp(kvUnit(offsetDirection).dotProduct(kvUnit(horizontalAxis)),
                                  -1.0, 1.0));
  if (a > kPi / 2.0) a = kPi - a;
  const double h = textHeight(true) / 2.0, w = textWidth(true) / 2.0;
  const double t = w > 0.0 ? std::atan(h / w) : kPi / 2.0;
  const double r = std::sqrt(w * w + h * h);
  return std::cos(a - t) * r + (framed ? gap : 0.0);
}

void KvAlignedRecomputorEngine::extendExtLineForText() {
  if (textRotated) return;
  if (justification == 3 || justification == 4) {
    KvGePoint3d& end = justification == 3 ? dimLineEnd1 : dimLineEnd2;
    const KvGePoint3d& origin = justification == 3 ? extOrigin1 : extOrigin2;
    KvGeVector3d v = end - origin;
    if (v.length() <= 1e-10) v = kvPerp(dimLineDir);
    end += kvUnit(v) * textWidth(true);
  }
}

// --- outside placements ---------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::placeTextBeyondExtLine() {
  if (justification > 2) return;
  if (textOutsideHorizontal && !dimLineHorizontal) {
    placeTextOutsideHorizontal();
    return;
  }
  placeTextOutside(arrowTrim1 > arrowTrim2 ? arrowTrim1 : arrowTrim2);
}

void KvAlignedRecomputorEngine::placeTextOutside(double trim) {
  const double o = arrowsInside ? 0.0 : arrowLength;
  const double w = textRotated ? frameChordAlongDimLine() : textWidth(true);
  const bool atEnd2 = (justification == 0 || justification == 2) && !textOnFirstSide;
  const KvGePoint3d base = atEnd2 ? arrowTip2 : arrowTip1;
  const KvGeVector3d v = atEnd2 ? dimLineDir : -dimLineDir;
  textMiddle = base + v * (w / 2.0 + arrowLength + o);
  textDirection = v;
  makeTextReadable();
  const double baseTrim = atEnd2 ? arrowTrim2 : arrowTrim1;
  const bool baseFlipped = atEnd2 ? arrowFlipped2 : arrowFlipped1;
  const double s = !kvgeZero(baseTrim) && !baseFlipped ? o : 0.0;
  const double e = baseFlipped ? o : 0.0;
  if (!textRotated && verticalPosition != 0) {
    computeOffsetDirection();
    applyVerticalPlacement();
    outsideLineStart = base + v * s;
    outsideLineEnd = outsideLineStart + v * (textWidth(true) + arrowLength + e);
  } else {
    outsideLineStart = arrowsInside ? base : base + v * trim;
    outsideLineEnd = outsideLineStart + v * arrowLength;
  }
  hasOutsideLine = true;
}

void KvAlignedRecomputorEngine::placeTextOutsideHorizontal() {
  double a = std::acos(std::clamp(dimLineDir.dotProduct(kvUnit(horizontalAxis)), -1.0, 1.0));
  KvGeVector3d d = dimLineDir;
  if ((kvgeZero(kPi / 2.0 - a) && d.y < 0) || kPi / 2.0 - a < -1e-10) {
    a = kPi - a;
    d = -d;
  }
  const bool needLine = a > kPi / 12.0 && !textOnFirstSide;
  double x = 0.0;
  if (needLine && verticalPosition == 0) x = gap;
  const bool rotationGiven = kvgeOutsideTol(textRotation);
  double half;
  if (rotationGiven && needLine) {
    frameChordValid = false;
    half = frameChordHorizontal() / 2.0;
    x = gap;
  } else if (rotationGiven) {
    half = frameChordAlongDimLine() / 2.0;
  } else {
    half = textWidth(true) / 2.0;
  }
  const double o = arrowsInside ? 0.0 : arrowLength;
  KvGePoint3d stubEnd;
  if ((justification == 0 || justification == 2) && !textOnFirstSide) {
    textMiddle = arrowTip2 + dimLineDir * (o + arrowLength) + d * (x + half);
    outsideStub2Start = arrowsInside ? arrowTip2 : arrowTip2 + dimLineDir * arrowTrim2;
    outsideStub2End = outsideStub2Start + dimLineDir * arrowLength;
    hasOutsideStub2 = true;
    stubEnd = outsideStub2End;
  } else {
    textMiddle = arrowTip1 - dimLineDir * (o + arrowLength) - d * (x + half);
    outsideStub1Start = arrowsInside ? arrowTip1 : arrowTip1 - dimLineDir * arrowTrim1;
    outsideStub1End = outsideStub1Start - dimLineDir * arrowLength;
    hasOutsideStub1 = true;
    stubEnd = outsideStub1End;
    d = -d;
  }
  if (needLine) {
    outsideLineStart = stubEnd;
    outsideLineEnd = outsideLineStart +
                     d * ((verticalPosition == 0 || rotationGiven) ? gap : textWidth(false) + gap);
    hasOutsideLine = true;
  }
  if (verticalPosition != 0 && !rotationGiven)
    textMiddle += verticalAxis * (verticalPosition == 4 ? -verticalOffset() : verticalOffset());
}

void KvAlignedRecomputorEngine::placeTextOverDimLine(int16_t mode, double extension) {
  const double hText = textHeight(false);
  if (mode == 1) {
    const bool savedRotated = textRotated;
    const int16_t savedVertical = verticalPosition;
    if (kvgeOutsideTol(textRotation)) verticalPosition = 0;
    KvGeVector3d up = extLineDir, landing = dimLineDir;
    const bool plain = !textRotated && !textHorizontal;
    if (plain) {
      textDirection = dimLineDir;
      if (textDirection.x > 0) landing = -landing;
      makeTextReadable();
    } else {
      landing = textDirection = horizontalAxis;
      const KvGeVector3d v = dimLineEnd2 - extOrigin2;
      if (v.length() > 1e-10) up = kvUnit(v);
      if (up.x >= -1e-10) landing = -horizontalAxis;
    }
    double d;
    if (!textSplit) {
      if (plain) {
        d = 1.5 * gap + extension + hText / 2.0;
      } else if (kvSameDirection(landing, -up)) {
        d = 0.5 * gap + extension + 2.0 * hText;
        detachedText = true;
      } else {
        d = 0.5 * gap + extension + hText;
      }
    } else {
      d = 2.5 * gap + extension + lowerTextHeight / 2.0 + hText / 2.0;
    }
    const double h2 = hText + (textSplit ? 2.0 * gap + lowerTextHeight : 0.0);
    if (plain ? up.y <= 0 : up.y < 0) d += h2;
    double s = verticalPosition == 0 ? 3.0 * gap : gap;
    if (plain) s += std::tan(0.291457) * d;
    const KvGePoint3d p = dimLineMiddle + up * d - landing * s;
    double w = 0.0;
    const bool leader = !(textInside || d - gap < arrowLength);
    if (leader) {
      if (kvgeZero(textRotation)) textRotated = false;
      attachLeader(p, -landing, false);
      hasLeader = true;
      w = textWidth(false) / 2.0;
    }
    const double v = verticalPosition == 0 ? 0.0 : gap + hText / 2.0 + (framed ? gap : 0.0);
    textMiddle = textPosition = p - landing * w + kvUnit(kvPerp(-landing)) * v;
    if (leader) textPosition += landing * (textWidth(false) / 2.0);
    textRotated = savedRotated;
    verticalPosition = savedVertical;
  } else {
    const double d = 1.5 * gap + extension + hText / 2.0;
    KvGePoint3d p = dimLineMiddle + extLineDir * d;
    if (extLineDir.y < 0) p += extLineDir * hText;
    textMiddle = textPosition = p;
    textDirection = dimLineDir;
    makeTextReadable();
  }
  textInside = true;
  textOnLine = false;
  dimLineLayout = 1;
}

// --- chords through the frame -----------------------------------------------------------------------

int KvAlignedRecomputorEngine::intersectTextFrame(KvGePoint3d& first, KvGePoint3d& second,
                                                  bool alongDimLine) const {
  const double hw = textWidth(true) / 2.0, hh = textHeight(true) / 2.0;
  const double angle = horizontalAxis.equalsComponentwiseByDefault(kX) ? 0.0 : textRotation;
  // The frame lies along the text as drawn: by the text rotation when one is given, else along
  // the text direction. Turning by the rotation alone, and not at all on a +X horizontal axis,
  // would leave a rotated or a horizontal text's frame upright, and the chord would not be the
  // one the text takes of the line.
  const double turn = kvgeOutsideTol(angle) ? angle : kvDirectionAngle(textDirection);
  const KvGeVector3d ax = kvTurned(kX, turn), ay = kvTurned(kY, turn);
  const KvGePoint3d c = flat(textMiddle);
  const KvGePoint3d corners[4] = {c - ax * hw + ay * hh, c + ax * hw + ay * hh,
                                  c + ax * hw - ay * hh, c - ax * hw - ay * hh};
  // left, top, right, bottom
  const std::pair<KvGePoint3d, KvGePoint3d> sides[4] = {
      {corners[3], corners[0]}, {corners[0], corners[1]}, {corners[1], corners[2]},
      {corners[2], corners[3]}};
  KvGePoint3d a, b;
  if (alongDimLine) {
    a = flat(arrowTip1);
    b = flat(arrowTip2);
  } else {
    // Farther than one frame width to each side: a tall frame turned across the line reaches
    // beyond its width, and a shorter segment would end inside it and count one point.
    const double reach = 2.0 * (hw + hh) + 1.0;
    a = c - dimLineDir * reach;
    b = c + dimLineDir * reach;
  }
  std::vector<KvGePoint3d> hits;
  for (const auto& [p, q] : sides) {
    const KvGeVector3d r = b - a, s = q - p;
    const double den = r.x * s.y - r.y * s.x;
    if (std::fabs(den) <= 1e-12) continue;
    const double t = ((p.x - a.x) * s.y - (p.y - a.y) * s.x) / den;
    const double u = ((p.x - a.x) * r.y - (p.y - a.y) * r.x) / den;
    if (t < -1e-10 || t > 1.0 + 1e-10 || u < -1e-10 || u > 1.0 + 1e-10) continue;
    hits.push_back(a + r * t);
  }
  if (hits.empty()) return 0;
  first = hits[0];
  if (hits.size() >= 2) {
    second = hits[1];
    if (hits.size() == 4 && hits[1] == hits[0]) second = hits[2];
  }
  return int(hits.size());
}

double KvAlignedRecomputorEngine::frameChordAlongDimLine() {
  if (frameChordValid) return frameChord;
  computeTextFrame();
  KvGePoint3d a, b;
  frameChord = intersectTextFrame(a, b, false) == 2 ? a.distanceTo(b) : 0.0;
  frameChordValid = true;
  return frameChord;
}

double KvAlignedRecomputorEngine::frameChordHorizontal() {
  const KvGeVector3d saved = dimLineDir;
  dimLineDir = kX;
  const double chord = frameChordAlongDimLine();
  dimLineDir = saved;
  return chord;
}

// --- moved text: mode 0 ---------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::moveTextWithDimLine(double a) {
  computeTextFrame();
  KvGePoint3d t = textMiddle;
  textPosition = t;
  textDirection = dimLineDir;
  classifyMovedText();
  if (textHorizontal)
    textDirection = horizontalAxis;
  else
    makeTextReadable();
  textDirection = kvUnit(textDirection);
  const int16_t tad = verticalPosition;
  const bool offsetGiven = tad == 0 && std::fabs(textVerticalOffset) > 1e-5;
  bool f = !(textRotated || (textInside && textHorizontal && !dimLineHorizontal) || tad == 0 ||
             textSplit);
  if (offsetGiven) f = true;
  moveDimLineThroughText(t);
  t = textPosition;
  if (f) {
    computeOffsetDirection();
    if (tad == 4)
      textMiddle += -(offsetDirection * verticalOffset());
    else
      textMiddle += offsetDirection * verticalOffset();
    textOnLine = offsetGiven;
    dimLineLayout = 1;
  }
  if (textInside) return;
  const double hw = textRotated ? frameChordHorizontal() / 2.0 : textWidth(true) / 2.0;
  const bool nearer2 = t.distanceTo(arrowTip2) <= t.distanceTo(arrowTip1);
  const KvGePoint3d anchor = nearer2 ? arrowTip2 : arrowTip1;
  const bool landed = (!kvParallel(textDirection, dimLineDir) && textHorizontal) ||
                      (!dimLineHorizontal && textRotated && textOutsideHorizontal);
  if (landed) {
    hasLeader = true;
    if (tad == 0 || textRotated) {
      if (anchor.x - t.x <= 0) {
        leaderTextEnd = t - horizontalAxis * hw;
        leaderElbow = leaderTextEnd - horizontalAxis * a;
      } else {
        leaderTextEnd = t + horizontalAxis * hw;
        leaderElbow = leaderTextEnd + horizontalAxis * a;
      }
    } else if (t.x - anchor.x > 0) {
      leaderTextEnd = t + horizontalAxis * (hw - gap);
      leaderElbow = t - horizontalAxis * hw;
    } else {
      leaderTextEnd = t - horizontalAxis * (hw - gap);
      leaderElbow = t + horizontalAxis * hw;
    }
    leaderAnchor = anchor;
    return;
  }
  KvGeVector3d u = nearer2 ? dimLineDir : -dimLineDir;
  if (tad != 0 && !textRotated) {
    outsideLineEnd = t + u * hw;
  } else {
    if (!textOutsideHorizontal && std::fabs(textVerticalOffset) <= 1e-5) return;
    u = -u;
    if (!textRotated && std::fabs(textVerticalOffset) > 1e-5) u = -u;
    outsideLineEnd = t + u * hw;
  }
  hasOutsideLine = true;
  outsideLineStart = anchor;
}

void KvAlignedRecomputorEngine::classifyMovedText() {
  const double xm = localX(textMiddle), x1 = localX(arrowTip1), x2 = localX(arrowTip2);
  const bool between = x1 < xm && xm < x2;
  textInside = between;
  if (!textRotated) {
    if (textInside && textInsideHorizontal) textHorizontal = true;
    if (!textInside && textOutsideHorizontal) textHorizontal = true;
  }
  dimLineHorizontal = kvParallel(dimLineDir, horizontalAxis);
  const int16_t tad = verticalPosition;
  if (!textInside ||
      (!textRotated && tad != 0 && (!textHorizontal || tad > 1 || dimLineHorizontal))) {
    if (fitMode < 2) {
      arrowsInside = between;
    } else {
      arrowFitRule();
      arrowsInside = arrowsFit;
    }
    textOnLine = false;
    dimLineLayout = 1;
    return;
  }
  const double hw = (textHorizontal || textRotated) ? frameChordAlongDimLine() / 2.0
                                                    : textWidth(true) / 2.0;
  if (x1 + arrowTrim1 + hw <= xm && xm <= x2 - arrowTrim2 - hw) {
    if (x1 + hw <= xm && xm <= x2 - hw) {
      textOnLine = true;
      dimLineLayout = 2;
    } else {
      textOnLine = false;
      dimLineLayout = 1;
    }
  } else {
    arrowsInside = xm - hw < x1 && x2 < xm + hw && 2.0 * gap + arrowTrim1 + arrowTrim2 < x2 - x1;
  }
}

void KvAlignedRecomputorEngine::moveDimLineThroughText(const KvGePoint3d& t) {
  auto layThrough = [&](const KvGePoint3d& p) {
    KvGePoint3d e1 = dimLineEnd1, e2 = dimLineEnd2;
    kvIntersectLines2d(p, dimLineDir, extOrigin1, extLineDir, e1);
    kvIntersectLines2d(p, dimLineDir, extOrigin2, extLineDir, e2);
    arrowTip1 = dimLineEnd1 = flat(e1);
    arrowTip2 = dimLineEnd2 = flat(e2);
    // The middle moves with the line as well: the later local coordinates and the anchor
    // tests are those of the line the text now lies on.
    dimLineMiddle = KvGePoint3d((e1.x + e2.x) / 2.0, (e1.y + e2.y) / 2.0, 0.0);
  };
  if (textInside || (!textHorizontal && !textRotated)) {
    layThrough(t);
    textPosition = t;
    if (textInside) return;
  }
  const double hw = textRotated ? frameChordHorizontal() / 2.0 : textWidth(true) / 2.0;
  const double e = verticalPosition == 0 && !dimLineHorizontal ? arrowLength : 0.0;
  double m = arrowsInside ? arrowLength : 2.0 * arrowLength;
  if (!textHorizontal && !textRotated) {
    const bool use2 = t.distanceTo(arrowTip2) <= t.distanceTo(arrowTip1);
    const KvGePoint3d n = use2 ? arrowTip2 : arrowTip1;
    const double sigma = use2 ? 1.0 : -1.0;
    m += hw;
    if (t.distanceTo(n) < m) {
      const KvGeVector3d u = (t - n).length() > 1e-10 ? kvUnit(t - n) : dimLineDir * sigma;
      textMiddle = textPosition = n + u * m;
    }
    return;
  }
  KvGePoint3d q = t;
  kvIntersectLines2d(t, dimLineDir, extOrigin1, extLineDir, q);
  KvGeVector3d w = horizontalAxis;
  if (t.x - q.x > 1e-10 || (std::fabs(t.x - q.x) <= 1e-10 && t.y > q.y)) w = -w;
  double delta = 0.0;
  bool shift = false;
  if (textHorizontal) {
    delta = e + hw;
    shift = true;
  } else if (textRotated && textOutsideHorizontal) {
    delta = e + hw + arrowLength;
    shift = true;
  }
  if (!shift) return;
  const KvGePoint3d p = t + w * delta;
  layThrough(p);
  const bool use2 = p.distanceTo(arrowTip2) <= p.distanceTo(arrowTip1);
  const KvGePoint3d n = use2 ? arrowTip2 : arrowTip1;
  const double sigma = use2 ? 1.0 : -1.0;
  if (p.distanceTo(n) < m && p != n) {
    textPosition = n + dimLineDir * (m * sigma) +
                   (t.x - n.x <= 0 ? -horizontalAxis : horizontalAxis) * (e + hw);
    textMiddle = textPosition;
  }
}

// --- moved text: mode 1 ---------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::moveTextWithLeader(double, double) {
  const KvGePoint3d t = textMiddle;
  textPosition = t;
  textDirection = kvUnit(dimLineDir);
  textOnLine = false;
  dimLineLayout = 1;
  const bool fitted = classifyLeaderText();
  if (textSplit && hasLeader)
    leaderTextEnd += kvUnit(leaderTextEnd - leaderElbow) * textWidth(true);
  const bool c = verticalPosition == 0 && std::fabs(textVerticalOffset) > 1e-5;
  if (!c && (fitted || hasOutsideLine)) {
    makeTextReadable();
    return;
  }
  if (!textHorizontal) {
    if (!textRotated || c) {
      makeTextReadable();
      const double d0 = verticalOffset();
      computeOffsetDirection();
      if (hasLeader) textMiddle += landingDirection * (textWidth(false) / 2.0);
      if (!textSplit) textMiddle += offsetDirection * verticalOffset();
      if (textInside && verticalPosition == 0 && kvgeZero(d0) && dimLineLayout != 0) {
        textOnLine = true;
        dimLineLayout = 2;
      } else if (verticalPosition == 1 && dimLineLayout != 0) {
        textOnLine = false;
        dimLineLayout = 1;
      }
      if (c && !textInside && !textRotated) hasLeader = true;
    } else {
      textMiddle = textPosition + kvTurned(kX, textRotation) * (textWidth(false) / 2.0);
    }
  } else {
    textDirection = horizontalAxis;
    const int16_t saved = verticalPosition;
    if (hasLeader && verticalPosition == 2) verticalPosition = 1;
    computeOffsetDirection();
    if (hasLeader) textMiddle += landingDirection * (textWidth(false) / 2.0);
    textMiddle += offsetDirection * verticalOffset();
    verticalPosition = saved;
    if (textInside && verticalPosition <= 1 && kvgeZero(verticalOffset())) {
      textOnLine = true;
      dimLineLayout = 2;
    }
  }
  if (hasLeader) attachLeader(t, landingDirection, c);
}

bool KvAlignedRecomputorEngine::classifyLeaderText() {
  const double hh = textHeight(true) / 2.0, hw = textWidth(true) / 2.0;
  const KvGePoint3d t = textMiddle;
  const double xm = localX(t), ym = localY(t), x1 = localX(arrowTip1), x2 = localX(arrowTip2);
  const bool between = x1 < xm && xm < x2;
  landingDirection = textDirection;
  textAwayFromLine = std::fabs(ym) - arrowLength - gap >= -1e-10;
  detachedText = false;
  if (!between) {
    const double ref = (xm >= 0) == (x1 >= 0) ? x1 : x2;
    if (std::fabs(xm - ref) > 2.0 * arrowLength + hw) detachedText = true;
  }
  textInside = between && !textAwayFromLine;
  if (!textRotated) {
    if (textInside && textInsideHorizontal) textHorizontal = true;
    if (!textInside && textOutsideHorizontal) textHorizontal = true;
  }
  if (textHorizontal) {
    textDirection = horizontalAxis;
    landingDirection = dimLineMiddle.x <= t.x ? horizontalAxis : -horizontalAxis;
  }
  if (textInside) {
    if (std::fabs(ym) < hh - 1e-10) {
      textOnLine = true;
      dimLineLayout = 2;
      if (x2 - x1 < 2.0 * gap + arrowTrim1 + arrowTrim2) {
        arrowsInside = false;
        textOnLine = false;
        dimLineLayout = 1;
      } else if (verticalPosition == 0 &&
                 (xm - hw - arrowLength < x1 || x2 < xm + hw + arrowLength)) {
        textOnLine = false;
        arrowsInside = false;
        dimLineLayout = 0;
      }
    } else {
      textOnLine = false;
      dimLineLayout = 1;
      if (textHorizontal || textRotated) {
        if (x1 + arrowTrim1 + hw <= xm && xm <= x2 - arrowTrim2 - hw) {
          arrowsInside = true;
          textOnLine = true;
          dimLineLayout = 2;
        } else {
          arrowsInside = false;
        }
      }
    }
    return false;
  }
  bool fitted = false;
  if (textHorizontal || textRotated) {
    if (between) {
      hasLeader = true;
      arrowFitRule();
      arrowsInside = arrowsFit;
      return false;
    }
    KvGePoint3d p;
    const bool meets = kvIntersectLines2d(dimLineMiddle, dimLineDir, t, horizontalAxis, p, 1e-8);
    const double px = meets ? localX(p) : 0.0;
    if (!meets || (kvParallel(dimLineDir, horizontalAxis, 1e-8) &&
                   dimLineDir.dotProduct(horizontalAxis) >= 0)) {
      if (textAwayFromLine) {
        hasLeader = true;
      } else if (x1 > xm + hw + arrowLength) {
        textMiddle = t - kvPerp(dimLineDir) * ym;
        drawOutsideLineToText(arrowTip1, -(localX(arrowTip1) - localX(textMiddle)));
      } else if (x2 < xm - hw - arrowLength) {
        textMiddle = t - kvPerp(dimLineDir) * ym;
        drawOutsideLineToText(arrowTip2, localX(textMiddle) - localX(arrowTip2));
      }
    } else if (x1 < px && px < x2) {
      hasLeader = true;
      landingDirection = dimLineMiddle.x <= t.x ? horizontalAxis : -horizontalAxis;
    } else if ((xm > 0 && 0 > px) || (xm < 0 && 0 < px)) {
      hasLeader = true;
    } else {
      const double at = px <= x1 ? 2.0 * x2 / 3.0 : 2.0 * x1 / 3.0;
      const KvGePoint3d foot = dimLineMiddle + dimLineDir * at;
      KvGePoint3d m;
      const bool hasM = (t - dimLineMiddle).length() > 1e-10 &&
                        kvIntersectLines2d(dimLineMiddle, t - dimLineMiddle, foot,
                                           kvPerp(dimLineDir), m);
      if (hasM && std::fabs(ym) > arrowLength + gap && std::fabs(ym) > std::fabs(localY(m)) + std::fabs(x1)) {
        hasLeader = true;
      } else {
        landingDirection = t.isEqualTo(p) ? -horizontalAxis : kvUnit(t - p);
        const bool at1 = px <= x1;
        const KvGePoint3d anchor = at1 ? arrowTip1 : arrowTip2;
        const KvGePoint3d elbow = p.distanceTo(anchor) >= 2.0 * arrowLength
                                      ? p
                                      : anchor + (at1 ? -dimLineDir : dimLineDir) * (2.0 * arrowLength);
        attachLeaderHorizontal(anchor, elbow);
        fitted = true;
      }
    }
    computeFit(false, true, true);
    arrowsInside = arrowsFit;
    if (fitMode < 2 && arrowsFit) arrowsInside = false;
    return fitted;
  }
  if (textAwayFromLine) {
    hasLeader = true;
    landingDirection = xm < 0 ? -dimLineDir : dimLineDir;
    arrowFitRule();
  } else {
    if (x1 > xm + hw + arrowLength) {
      textMiddle = t - kvPerp(dimLineDir) * ym;
      drawOutsideLineToText(arrowTip1, -(x1 - localX(textMiddle)));
    } else if (x2 < xm - hw - arrowLength) {
      textMiddle = t - kvPerp(dimLineDir) * ym;
      drawOutsideLineToText(arrowTip2, localX(textMiddle) - x2);
    }
    computeFit(false, true, true);
  }
  arrowsInside = arrowsFit;
  if (fitMode < 2 && arrowsFit) arrowsInside = between;
  return fitted;
}

void KvAlignedRecomputorEngine::attachLeader(const KvGePoint3d& p, const KvGeVector3d& v,
                                             bool centred) {
  if (!centred) {
    if (verticalPosition != 0 && !textRotated) {
      leaderTextEnd = p + v * (textWidth(false) + gap);
      leaderElbow = p - v * gap;
    } else {
      leaderTextEnd = p - v * gap;
      leaderElbow = leaderTextEnd - v * (2.0 * gap);
    }
  } else {
    leaderTextEnd = leaderElbow = p;
    if (textAwayFromLine) {
      leaderTextEnd += v * (textWidth(false) + gap);
    } else {
      leaderTextEnd += v * (textWidth(false) / 2.0 + gap);
      leaderElbow += -(v * (textWidth(false) / 2.0 + gap));
    }
  }
  leaderAnchor = dimLineMiddle;
}

void KvAlignedRecomputorEngine::attachLeaderHorizontal(const KvGePoint3d& anchor,
                                                       const KvGePoint3d& elbow) {
  leaderAnchor = anchor;
  leaderElbow = leaderTextEnd = elbow;
  hasLeader = true;
  const double hh = textHeight(true) / 2.0, hw = textWidth(true) / 2.0;
  const double d = elbow.distanceTo(textMiddle);
  const bool plain = verticalPosition == 0 || textRotated;
  if (hw + gap <= d) {
    if (plain) {
      leaderTextEnd += landingDirection * (d - hw);
      return;
    }
    leaderTextEnd += landingDirection * (hw + d);
  } else {
    textMiddle = elbow + landingDirection * (hw + gap);
    if (plain) {
      leaderTextEnd += landingDirection * gap;
      return;
    }
    leaderTextEnd += landingDirection * (2.0 * hw + gap);
  }
  textMiddle += verticalAxis * (hh + (framed ? gap : 0.0));
}

void KvAlignedRecomputorEngine::drawOutsideLineToText(const KvGePoint3d& start, double length) {
  hasOutsideLine = true;
  outsideLineStart = start;
  outsideLineEnd = start + dimLineDir * length;
  makeTextReadable();
  if (verticalPosition == 0) return;
  KvGeVector3d u = kvPerp(kvUnit(textDirection));
  if (verticalPosition == 1) {
    const double full = kvDirectionAngle(u) - kvDirectionAngle(kY);
    const double angle = full < 0 ? full + 2.0 * kPi : full;
    if (angle > kPi / 2.0 && angle < 3.0 * kPi / 2.0) u = -u;
  }
  textMiddle += u * (textHeight(true) / 2.0 + (framed ? gap : 0.0));
  outsideLineEnd += (length < 0 ? -dimLineDir : dimLineDir) * textWidth(true);
}

// --- moved text: mode 2 ---------------------------------------------------------------------------------

void KvAlignedRecomputorEngine::moveTextFree(double) {
  computeTextFrame();
  classifyFreeText();
  textDirection = textHorizontal ? horizontalAxis : dimLineDir;
  if (!textRotated) makeTextReadable();
}

void KvAlignedRecomputorEngine::classifyFreeText() {
  const double h = textHeight(true);
  const double xm = localX(textMiddle), ym = localY(textMiddle);
  const double x1 = localX(arrowTip1), x2 = localX(arrowTip2);
  const bool between = x1 < xm && xm < x2;
  if (std::fabs(ym) - arrowLength - gap >= -1e-10) {
    textInside = false;
    if (textOutsideHorizontal) textHorizontal = true;
    dimLineLayout = 1;
    textOnLine = false;
    if (fitMode < 2) {
      arrowsInside = between;
    } else {
      arrowFitRule();
      arrowsInside = arrowsFit;
    }
    return;
  }
  if (!between) {
    textInside = false;
    if (textOutsideHorizontal) textHorizontal = true;
    arrowFitRule();
    arrowsInside = fitMode < 2 ? false : arrowsFit;
    textOnLine = false;
    dimLineLayout = 1;
    return;
  }
  textInside = true;
  if (textInsideHorizontal) textHorizontal = true;
  const double hw = (textHorizontal || textRotated) ? frameChordAlongDimLine() / 2.0
                                                    : textWidth(true) / 2.0;
  if (std::fabs(ym) - h / 2.0 < -1e-10) {
    textOnLine = true;
    dimLineLayout = 2;
    if (x2 - x1 < 2.0 * gap + arrowTrim1 + arrowTrim2) {
      arrowsInside = false;
      textOnLine = false;
      dimLineLayout = 1;
    } else if (xm - hw - arrowLength < x1 || x2 < hw + xm + arrowLength) {
      arrowsInside = false;
      textOnLine = false;
      dimLineLayout = 0;
    }
  } else {
    textOnLine = false;
    dimLineLayout = 1;
    if ((textHorizontal || textRotated) && x1 + arrowTrim1 + hw <= xm &&
        xm <= x2 - arrowTrim2 - hw) {
      textOnLine = true;
      dimLineLayout = 2;
    }
  }
  arrowFitRule();
  if (dimLineLayout != 0) arrowsInside = fitMode >= 2 ? arrowsFit : between;
}

// --- the pieces of the dimension line --------------------------------------------------------------

void KvAlignedRecomputorEngine::breakDimLineAtText() {
  if (!textOnLine) {
    dimLineLayout = 1;
    return;
  }
  const KvGePoint3d saved = textMiddle;
  if (userPositioned && moveMode != 2 && std::fabs(textVerticalOffset) > 1e-10 && textRotated &&
      verticalPosition == 0 && textInside)
    textMiddle = textPosition;
  computeTextFrame();
  KvGePoint3d a, b;
  if (intersectTextFrame(a, b, true) == 2) {
    const bool aFirst = a.distanceTo(arrowTip1) <= b.distanceTo(arrowTip1);
    breakStart = aFirst ? a : b;
    breakEnd = aFirst ? b : a;
    dimLineLayout = 2;
  } else {
    dimLineLayout = 1;
  }
  textMiddle = saved;
}

void KvAlignedRecomputorEngine::computeArrowDirections() {
  arrowInward1 = arrowFlipped1 ? !arrowsInside : arrowsInside;
  arrowInward2 = arrowFlipped2 ? !arrowsInside : arrowsInside;
  arrowDir1 = arrowInward1 ? dimLineDir : -dimLineDir;
  arrowDir2 = arrowInward2 ? -dimLineDir : dimLineDir;
  if (arrowFlipped1 && kvgeZero(arrowTrim1)) arrowDir1 = kvTurned(arrowDir1, kPi / 2.0);
  if (arrowFlipped2 && kvgeZero(arrowTrim2)) arrowDir2 = kvTurned(arrowDir2, kPi / 2.0);
}

void KvAlignedRecomputorEngine::computeDimLineSegments() {
  KvGePoint3d s = arrowTip1, e = arrowTip2;
  if (arrowInward1 && arrowTrim1 > 0) s += dimLineDir * arrowLength;
  if (arrowInward2 && arrowTrim2 > 0) e += -(dimLineDir * arrowLength);
  if (dimLineLayout == 2) {
    dimLineStart = s;
    dimLineEnd = e;
  } else if (dimLineLayout == 1) {
    dimLineStart = s;
    breakStart = e;
    dimLineEnd = e;
    breakEnd = s;
  }
}

void KvAlignedRecomputorEngine::cutDimLineAtText() {
  if (dimLineLayout != 1) return;
  const double xm = localX(textMiddle), hw = textWidth(true) / 2.0;
  breakStart += dimLineDir * (xm - hw - localX(breakStart));
  breakEnd += dimLineDir * (xm + hw - localX(breakEnd));
}

void KvAlignedRecomputorEngine::computeOutsideStubs(bool suppressOutsideLines,
                                                     double lineExtension) {
  bool tick1 = kvgeZero(arrowTrim1) || arrowFlipped1;
  bool tick2 = kvgeZero(arrowTrim2) || arrowFlipped2;
  auto stub1 = [&](const KvGePoint3d& p, double length) {
    outsideStub1Start = p;
    outsideStub1End = p - dimLineDir * length;
    hasOutsideStub1 = true;
  };
  auto stub2 = [&](const KvGePoint3d& p) {
    outsideStub2Start = p;
    outsideStub2End = p + dimLineDir * arrowLength;
    hasOutsideStub2 = true;
  };
  if (!arrowsInside) {
    if (!textInside && !userPositioned) {
      if (justification == 0 || justification == 2) {
        stub1(tick1 ? arrowTip1 : arrowTip1 - dimLineDir * arrowLength,
              arrowFlipped1 ? 2.0 * arrowLength : arrowLength);
        tick1 = false;
      } else if (justification == 1) {
        stub2(tick2 ? arrowTip2 : arrowTip2 + dimLineDir * arrowLength);
        tick1 = tick2 = false;
      } else {
        if (!kvgeZero(arrowTrim1)) stub1(arrowTip1 - dimLineDir * arrowLength, arrowLength);
        if (!kvgeZero(arrowTrim2)) stub2(arrowTip2 + dimLineDir * arrowLength);
      }
    } else if (dimLineLayout == 0 && !hasLeader && !suppressOutsideLines) {
      stub1(tick1 ? arrowTip1 : arrowTip1 - dimLineDir * arrowLength, arrowLength);
      stub2(tick2 ? arrowTip2 : arrowTip2 + dimLineDir * arrowLength);
    } else if (!(textInside && suppressOutsideLines && !userPositioned)) {
      bool excluded = false;
      if (userPositioned && hasLeader && leaderAnchor != dimLineMiddle && !(tick1 && tick2))
        excluded = textMiddle.distanceTo(arrowTip2) < textMiddle.distanceTo(arrowTip1);
      if (!tick1) stub1(arrowTip1 - dimLineDir * arrowLength, arrowLength);
      if (!tick2 && !excluded) stub2(arrowTip2 + dimLineDir * arrowLength);
    }
  }
  if (!kvgeZero(lineExtension) && dimLineLayout != 0) {
    if (!textInside && justification < 3 && !userPositioned) {
      if ((justification == 0 || justification == 2) && tick1)
        dimLineStart += -(dimLineDir * lineExtension);
    } else {
      if (tick1) dimLineStart += -(dimLineDir * lineExtension);
      if (tick2) dimLineEnd += dimLineDir * lineExtension;
    }
  }
  if (arrowFlipped1 && !arrowInward1 && arrowTrim1 > 0)
    stub1(arrowTip1 - dimLineDir * arrowLength, arrowLength);
  if (arrowFlipped2 && !arrowInward2 && arrowTrim2 > 0) stub2(arrowTip2 + dimLineDir * arrowLength);
}

bool KvAlignedRecomputorEngine::computeJogSymbol(KvGePoint3d& j, double k,
                                                 std::vector<KvGePoint3d>& points,
                                                 const KvDbMText*, bool suppressed1,
                                                 bool suppressed2) {
  const double h = mainTextHeight * k;
  KvGePoint3d p = j;
  kvIntersectLines2d(j, kvPerp(dimLineDir), dimLinePoint, dimLineDir, p);
  p = flat(p);
  const double l = dimLineEnd1.distanceTo(dimLineEnd2);
  double d1 = p.distanceTo(dimLineEnd1), d2 = p.distanceTo(dimLineEnd2);
  if (std::fabs(l - d1 - d2) > 1e-10 || h > l - 2.0 * arrowLength ||
      h / 2.0 + arrowLength > std::min(d1, d2))
    return false;
  if (!(suppressed1 && suppressed2)) {
    if (p.distanceTo(breakStart) <= p.distanceTo(breakEnd)) {
      if (suppressed1) return false;
    } else if (suppressed2) {
      return false;
    }
  }
  const KvGeVector3d u = dimLineDir, n = kvPerp(dimLineDir);
  KvGePoint3d e = p + u * (h / 2.0), s = p - u * (h / 2.0);
  if (dimLineLayout == 1) {
    if (!suppressed1) {
      jogPieceStart = breakEnd;
      jogPieceEnd = e;
      breakEnd = s;
      hasJogPiece = true;
    } else if (!suppressed2) {
      jogPieceStart = breakStart;
      jogPieceEnd = s;
      breakStart = e;
      hasJogPiece = true;
    } else {
      breakStart = s;
      breakEnd = e;
    }
  } else if (dimLineLayout == 2) {
    const double w = breakEnd.distanceTo(breakStart);
    const double dt = p.distanceTo(flat(textMiddle));
    bool moved = false;
    if (dt < w / 2.0 + h / 2.0) {
      p = (dt <= w / 2.0 || d1 <= d2) ? breakStart - u * (h / 2.0) : breakEnd + u * (h / 2.0);
      moved = true;
      if (p.distanceTo(dimLineEnd1) < h / 2.0 + arrowLength ||
          p.distanceTo(dimLineEnd2) < h / 2.0 + arrowLength)
        return false;
      e = p + u * (h / 2.0);
      s = p - u * (h / 2.0);
    }
    if (p.distanceTo(breakEnd) <= p.distanceTo(breakStart)) {
      jogPieceStart = breakEnd;
      jogPieceEnd = s;
      breakEnd = e;
    } else {
      jogPieceStart = breakStart;
      jogPieceEnd = e;
      breakStart = s;
    }
    hasJogPiece = !moved;
  }
  j = p;
  points.push_back(e);
  points.push_back(e - u * (h / 3.0) - n * (h / 2.0));
  points.push_back(s + u * (h / 3.0) + n * (h / 2.0));
  points.push_back(s);
  return true;
}

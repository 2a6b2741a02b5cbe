#include "KvRecomputorEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbMText.h"
#include "KvDimRecomputeUtils.h"

namespace {

double widthOf(const KvGeExtents3d& e) { return e.maxPoint.x - e.minPoint.x; }
double heightOf(const KvGeExtents3d& e) { return e.maxPoint.y - e.minPoint.y; }

// The text's extents upright (direction +X) at its current location.
KvGeExtents3d uprightExtents(KvDbMText* text) {
  const KvGeVector3d saved = text->fetchDirection();
  text->putDirection(KvGeVector3d(1.0, 0.0, 0.0));
  KvGeExtents3d extents;
  if (text->geometricExtents(extents) != eOk) extents = kvEmptyExtents();
  text->putDirection(saved);
  return extents;
}

void measureInto(KvGeExtents3d& extents, KvDbMText* text, const KvGePoint3d& middle, bool force) {
  if (!force && extents.isValidExtents()) return;
  if (text)
    extents = uprightExtents(text);
  else
    extents = KvGeExtents3d(middle, middle);
}

}  // namespace

KvGeVector3d kvTurned(const KvGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

double kvDirectionAngle(const KvGeVector3d& v) {
  double a = std::atan2(v.y, v.x);
  if (a < 0) a += 2.0 * std::numbers::pi;
  if (a >= 2.0 * std::numbers::pi) a = 0.0;
  return a;
}

KvGeVector3d kvUnit(const KvGeVector3d& v) {
  const double len = v.length();
  return len > 0.0 ? v * (1.0 / len) : v;
}

bool kvParallel(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  const KvGeVector3d ua = kvUnit(a), ub = kvUnit(b);
  if (ua.length() == 0.0 || ub.length() == 0.0) return false;
  return (ua - ub).length() <= tol || (ua + ub).length() <= tol;
}

bool kvSameDirection(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  const KvGeVector3d ua = kvUnit(a), ub = kvUnit(b);
  if (ua.length() == 0.0 || ub.length() == 0.0) return false;
  return (ua - ub).length() <= tol;
}

bool kvIntersectLines2d(const KvGePoint3d& a, const KvGeVector3d& u, const KvGePoint3d& b,
                        const KvGeVector3d& v, KvGePoint3d& out, double tol) {
  const KvGeVector3d uu = kvUnit(u), vv = kvUnit(v);
  const double den = uu.x * vv.y - uu.y * vv.x;
  if (std::fabs(den) <= tol) return false;
  const double t = ((b.x - a.x) * vv.y - (b.y - a.y) * vv.x) / den;
  out = KvGePoint3d(a.x + uu.x * t, a.y + uu.y * t, a.z + uu.z * t);
  return true;
}

KvGePoint3d kvIntersectPlaneLines(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeVector3d& u,
                                  const KvGeVector3d& v) {
  const double k = (b.y - a.y) * v.x - (b.x - a.x) * v.y;
  const double m = v.x * u.y - v.y * u.x;
  // Parallel lines (an oblique angle at a multiple of pi) have no meeting point: the point
  // stays where it is rather than going to infinity.
  if (std::fabs(m) <= 1e-10) return a;
  return a + u * (k / m);
}

void KvRecomputorEngine::transformToPlane(const KvGeMatrix3d& matrix) {
  extOrigin1.applyMatrix(matrix);
  extOrigin2.applyMatrix(matrix);
  extOrigin1.z = 0.0;
  extOrigin2.z = 0.0;
}

void KvRecomputorEngine::setArrowParams(double trim1, double trim2, double length, bool flipped1,
                                        bool flipped2) {
  arrowTrim1 = trim1;
  arrowTrim2 = trim2;
  arrowLength = length;
  arrowFlipped1 = flipped1;
  arrowFlipped2 = flipped2;
}

void KvRecomputorEngine::measureText(KvDbMText* text, bool force, bool keepSplitSize) {
  if (!force && textExtents.isValidExtents()) return;
  measureInto(textExtents, text, textMiddle, true);
  if (text && textSplit && keepSplitSize) {
    mainTextHeight = heightOf(textExtents);
    mainTextWidth = widthOf(textExtents);
  }
}

void KvRecomputorEngine::measureInspectionTexts(KvDbMText* label, KvDbMText* rate, bool force) {
  measureInto(labelExtents, label, textMiddle, force);
  measureInto(rateExtents, rate, textMiddle, force);
}

double KvRecomputorEngine::totalTextWidth() const {
  double w = 0.0;
  for (const KvGeExtents3d* e : {&textExtents, &labelExtents, &rateExtents})
    if (e->isValidExtents()) w += widthOf(*e);
  if (inspectionLabel) w += 2.0 * gap;
  if (inspectionRate) w += 2.0 * gap;
  return w;
}

double KvRecomputorEngine::maxTextHeight() const {
  return std::max({heightOf(textExtents), heightOf(labelExtents), heightOf(rateExtents)});
}

void KvRecomputorEngine::computeTextFrame(bool) {
  if (!inspectionLabel && !inspectionRate) {
    textFrame = textExtents;
    if (!textFrame.isValidExtents()) return;
    textFrame.minPoint.x -= gap;
    textFrame.minPoint.y -= gap;
    textFrame.maxPoint.x += gap;
    textFrame.maxPoint.y += gap;
    return;
  }
  double halfWidth = totalTextWidth() / 2.0 + gap;
  if (inspectionShaped) halfWidth += maxTextHeight() / 2.0;
  const double halfHeight = maxTextHeight() / 2.0 + gap;
  textFrame = KvGeExtents3d(
      KvGePoint3d(textMiddle.x - halfWidth, textMiddle.y - halfHeight, textMiddle.z),
      KvGePoint3d(textMiddle.x + halfWidth, textMiddle.y + halfHeight, textMiddle.z));
}

double KvRecomputorEngine::rotatedFrameWidth() const {
  const double angle = textRotation - kvDirectionAngle(dimLineEnd1 - dimLineEnd2);
  const KvGePoint3d corners[] = {
      {textFrame.minPoint.x, textFrame.minPoint.y, 0.0},
      {textFrame.maxPoint.x, textFrame.minPoint.y, 0.0},
      {textFrame.maxPoint.x, textFrame.maxPoint.y, 0.0},
      {textFrame.minPoint.x, textFrame.maxPoint.y, 0.0}};
  double lo = 1e300, hi = -1e300;
  for (const KvGePoint3d& c : corners) {
    const KvGeVector3d turned = kvTurned(c - KvGePoint3d(textMiddle.x, textMiddle.y, 0.0), angle);
    lo = std::min(lo, turned.x);
    hi = std::max(hi, turned.x);
  }
  return hi - lo;
}

double KvRecomputorEngine::textHeight(bool withGap) const {
  double h;
  if (textSplit) {
    h = mainTextHeight;
  } else if (inspectionLabel || inspectionRate || inspectionShaped) {
    h = maxTextHeight();
  } else {
    if (!textExtents.isValidExtents()) return 0.0;
    h = heightOf(textExtents);
  }
  return withGap ? h + 2.0 * gap : h;
}

double KvRecomputorEngine::textWidth(bool withGap) const {
  const double g = withGap ? 2.0 * gap : 0.0;
  if (textSplit) return mainTextWidth + g;
  if (inspectionShaped) return maxTextHeight() + totalTextWidth() + g;
  if (inspectionLabel || inspectionRate) return totalTextWidth() + g;
  if (!textExtents.isValidExtents()) return 0.0;
  if (!withGap) return widthOf(textExtents);
  if (textFrame.isValidExtents()) return widthOf(textFrame);
  return widthOf(textExtents) + 2.0 * gap;
}

void KvRecomputorEngine::placeMovedText(int16_t mode, double length, double extension) {
  moveMode = mode;
  if (mode == 0)
    moveTextWithDimLine(length);
  else if (mode == 1)
    moveTextWithLeader(length, extension);
  else if (mode == 2)
    moveTextFree(extension);
}

void KvRecomputorEngine::setTextParams(int16_t justify, int16_t vertical, double gapValue) {
  justification = justify;
  verticalPosition = vertical;
  gap = std::fabs(gapValue);
  framed = gapValue < 0.0;
}

void KvRecomputorEngine::setInspectionParams(bool label, bool rate, bool shaped) {
  inspectionLabel = label;
  inspectionRate = rate;
  inspectionShaped = shaped;
  framed = shaped || framed;
}

void KvRecomputorEngine::applyFitRule(int32_t fitMode) {
  arrowsInside = true;
  textInside = true;
  if (!bothFit) {
    switch (fitMode) {
      case 0:
        arrowsInside = textInside = false;
        break;
      case 1:
        arrowsInside = false;
        textInside = textFits;
        break;
      case 2:
        arrowsInside = arrowsFit;
        textInside = false;
        break;
      case 3:
        if (arrowsFit && textFits) {
          arrowsInside = !preferTextInside;
          textInside = preferTextInside;
        } else if (arrowsFit) {
          arrowsInside = true;
          textInside = false;
        } else if (textFits) {
          arrowsInside = false;
          textInside = true;
        } else {
          arrowsInside = textInside = false;
        }
        break;
      default:
        break;
    }
  }
  if (!textInside) dimLineLayout = 1;
}

KvDbMTextRef KvRecomputorEngine::splitTextAtX(KvDbMText* text, int16_t mode, bool user,
                                              double rotation, bool forceLineBreak) {
  if (!text) return KvDbMTextRef();
  std::u16string s(text->fetchContents().view());
  const size_t p = s.rfind(u"\\X");
  if (p == std::u16string::npos) return KvDbMTextRef();
  const bool semicolon = p + 2 < s.size() && s[p + 2] == u';';
  auto removeMarkers = [](std::u16string& t) {
    for (size_t q; (q = t.find(u"\\X")) != std::u16string::npos;) t.erase(q, 2);
  };
  if (!user && kvgeZero(rotation) && !forceLineBreak) {
    std::u16string upper = semicolon ? s.substr(0, p) + u";" : s.substr(0, p);
    std::u16string lower = s.substr(semicolon ? p + 3 : p + 2);
    const size_t first = lower.find_first_not_of(u" \t\r\n");
    lower = first == std::u16string::npos ? std::u16string() : lower.substr(first);
    removeMarkers(upper);
    text->putContents(KvString(upper));
    if (lower.empty()) return KvDbMTextRef();
    KvDbMTextRef second = KvDbMText::createInstance();
    second->assignFrom(text);
    second->putContents(KvString(lower));
    textSplit = true;
    hasLowerText = true;
    return second;
  }
  std::u16string joined = semicolon ? s.substr(0, p) + u";\\P" + s.substr(p + 3)
                                    : s.substr(0, p) + u"\\P" + s.substr(p + 2);
  removeMarkers(joined);
  text->putContents(KvString(joined));
  if (forceLineBreak || (user && mode < 2)) textSplit = true;
  return KvDbMTextRef();
}

void KvRecomputorEngine::placeLowerText(KvDbMText* lower, std::vector<KvGePoint3d>& corners) {
  if (!lower) return;
  const KvGeVector3d dir = kvUnit(textDirection);
  const KvGeVector3d down = -kvPerp(dir);
  const double hm = textHeight(false) / 2.0;
  const KvGeExtents3d extents = uprightExtents(lower);
  const double hl = extents.isValidExtents() ? heightOf(extents) / 2.0 : 0.0;
  const double wl = extents.isValidExtents() ? widthOf(extents) : 0.0;
  KvGePoint3d location = textMiddle + down * (hl + hm + 2.0 * gap);
  if (hasLeader && wl < mainTextWidth) location += dir * ((wl - mainTextWidth) / 2.0);
  lower->putLocation(location);
  lower->putDirection(dir);
  if (!framed) return;
  const double w = textWidth(true);
  corners.resize(4);
  corners[0] = location + down * (hl + gap) - dir * (w / 2.0);
  corners[1] = corners[0] - down * (2.0 * (hl + hm + 2.0 * gap));
  corners[2] = corners[1] + dir * w;
  corners[3] = corners[0] + dir * w;
}

double KvRecomputorEngine::chordAngle(double chord, double radius) {
  if (kvgeZero(radius)) return std::numbers::pi;
  double c = 1.0 - chord * chord / (2.0 * radius * radius);
  if (c > 1.0) c = 0.9999999999;
  if (c < -1.0) c = -0.9999999999;
  return std::acos(c);
}

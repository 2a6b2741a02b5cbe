#include "wrParamTests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"
#include "wrDrawContext.h"

namespace {

// One edge's share in the crossing count of wrPointInPolygon: flips inside for a crossing of the
// ray, true when the point lies on the edge.
inline bool pointInPolygonEdge(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& point,
                               double t, bool& inside) {
  // Lo is the end with the smaller v, the second one on a tie; both relative to the point.
  const KvGePoint2d& lower = a.y < b.y ? a : b;
  const KvGePoint2d& upper = a.y < b.y ? b : a;
  const double loU = lower.x - point.x, loV = lower.y - point.y;
  const double hiU = upper.x - point.x, hiV = upper.y - point.y;
  bool boundary = false;
  if (std::fabs(loV) < t) {
    if (std::fabs(hiV) > t && (std::hypot(loU, loV) <= t || loU > 0.0)) inside = !inside;
    // An edge along the ray's line holds the point when the point lies between its ends; at
    // one of its ends the crossings of the other edges decide, as at any vertex.
    boundary = std::fabs(hiV) < t && std::fmin(loU, hiU) < -t && std::fmax(loU, hiU) > t;
  } else if (loV <= -t && hiV >= t) {
    const double du = hiU - loU, dv = hiV - loV;
    const double distance = std::fabs(loU * dv - loV * du) / std::hypot(du, dv);
    boundary = distance <= t && loU * hiU + loV * hiV <= 0.0;
    const double s = -loV / dv;
    if (!boundary && s > 0.0 && s < 1.0 && loU + s * du > 0.0) inside = !inside;
  }
  return boundary;
}

}  // namespace

bool wrPointInPolygon(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& point,
                      double tolerance, bool* onBoundary) {
  if (onBoundary) *onBoundary = false;
  const int32_t n = polygon.length();
  if (n == 0) return false;
  bool inside = false;
  for (int32_t c = 0; c < n; ++c) {
    if (pointInPolygonEdge(polygon[c], polygon[c + 1 == n ? 0 : c + 1], point, tolerance,
                           inside)) {
      if (onBoundary) *onBoundary = true;
      return true;
    }
  }
  return inside;
}

namespace {

// Adds the loop's share to the sum of wrPointInLoopSet.
void countLoop(int64_t& sum, bool inLoop, bool onBoundary, double area) {
  if (!inLoop) return;
  if (area >= 0.0)
    ++sum;
  else if (!onBoundary)
    --sum;
}

}  // namespace

bool wrPointInLoopSet(const KvArray<KvArray<KvGePoint2d>>& loops, const KvGePoint2d& point,
                      double tolerance, const KvArray<double>& areas) {
  int64_t sum = 0;
  for (int32_t i = 0; i < loops.length(); ++i) {
    bool onBoundary = false;
    const bool inLoop = wrPointInPolygon(loops[i], point, tolerance, &onBoundary);
    countLoop(sum, inLoop, onBoundary, i < areas.length() ? areas[i] : 0.0);
  }
  return sum > 0;
}

namespace {

// Bands per loop: about one for every four edges, so that a band holds a few edges of a loop
// that winds evenly through its v range.
constexpr int32_t kEdgesPerBand = 4;
constexpr int32_t kMostBands = 4096;

}  // namespace

wrLoopSetClassifier::wrLoopSetClassifier(const KvArray<KvArray<KvGePoint2d>>& loops,
                                         double tolerance, const KvArray<double>& areas)
    : loops_(loops), areas_(areas), tolerance_(tolerance) {
  // With a tolerance that is no finite non-negative number other edges count too.
  if (!(tolerance >= 0.0 && std::isfinite(tolerance))) return;
  bands_.resize(size_t(loops.length()));
  for (int32_t i = 0; i < loops.length(); ++i) {
    const KvArray<KvGePoint2d>& loop = loops[i];
    const int32_t n = loop.length();
    LoopBands& bands = bands_[size_t(i)];
    double low = std::numeric_limits<double>::infinity(), high = -low;
    bool finite = true;
    for (int32_t c = 0; c < n && finite; ++c) {
      finite = std::isfinite(loop[c].x) && std::isfinite(loop[c].y);
      low = std::fmin(low, loop[c].y);
      high = std::fmax(high, loop[c].y);
    }
    if (!finite || n == 0) continue;
    bands.count = std::clamp(n / kEdgesPerBand, 1, kMostBands);
    bands.low = low;
    bands.height = (high - low) / bands.count;
    if (!(bands.height > 0.0 && std::isfinite(bands.height))) bands.count = 1;
    bands.first.assign(size_t(bands.count) + 1, 0);
    // An edge can count only for points whose v lies within the tolerance of its v range (see
    // pointInPolygonEdge): it goes into every band from the one of its lower v less the
    // tolerance to the one of its upper v plus the tolerance, in the order of the loop.
    const auto span = [&](int32_t c, int32_t& from, int32_t& to) {
      const double a = loop[c].y, b = loop[c + 1 == n ? 0 : c + 1].y;
      from = bands.bandOf(std::fmin(a, b) - tolerance);
      to = bands.bandOf(std::fmax(a, b) + tolerance);
    };
    for (int32_t c = 0; c < n; ++c) {
      int32_t from = 0, to = 0;
      span(c, from, to);
      for (int32_t k = from; k <= to; ++k)
        ++bands.first[size_t(k) + 1];
    }
    for (int32_t k = 0; k < bands.count; ++k)
      bands.first[size_t(k) + 1] += bands.first[size_t(k)];
    bands.edges.resize(size_t(bands.first[size_t(bands.count)]));
    std::vector<int32_t> filled(bands.first.begin(), bands.first.end() - 1);
    for (int32_t c = 0; c < n; ++c) {
      int32_t from = 0, to = 0;
      span(c, from, to);
      for (int32_t k = from; k <= to; ++k)
        bands.edges[size_t(filled[size_t(k)]++)] = c;
    }
    bands.indexed = true;
  }
}

int32_t wrLoopSetClassifier::LoopBands::bandOf(double v) const {
  if (count <= 1) return 0;
  const double at = std::floor((v - low) / height);
  if (!(at > 0.0)) return 0;
  if (!(at < double(count - 1))) return count - 1;
  return int32_t(at);
}

bool wrLoopSetClassifier::contains(const KvGePoint2d& point) const {
  if (bands_.empty() || !std::isfinite(point.x) || !std::isfinite(point.y))
    return wrPointInLoopSet(loops_, point, tolerance_, areas_);
  int64_t sum = 0;
  for (int32_t i = 0; i < loops_.length(); ++i) {
    const KvArray<KvGePoint2d>& loop = loops_[i];
    const LoopBands& bands = bands_[size_t(i)];
    bool onBoundary = false, inLoop = false;
    if (!bands.indexed) {
      inLoop = wrPointInPolygon(loop, point, tolerance_, &onBoundary);
    } else {
      const int32_t n = loop.length();
      const int32_t band = bands.bandOf(point.y);
      for (int32_t k = bands.first[size_t(band)]; k < bands.first[size_t(band) + 1]; ++k) {
        const int32_t c = bands.edges[size_t(k)];
        if (pointInPolygonEdge(loop[c], loop[c + 1 == n ? 0 : c + 1], point, tolerance_,
                               inLoop)) {
          onBoundary = inLoop = true;
          break;
        }
      }
    }
    countLoop(sum, inLoop, onBoundary, i < areas_.length() ? areas_[i] : 0.0);
  }
  return sum > 0;
}

double wrLoopVertexArea(const KvArray<wrLoopVertex>& loop) {
  const int32_t n = loop.length();
  double twice = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const wrLoopVertex& a = loop[i];
    const wrLoopVertex& b = loop[i + 1 == n ? 0 : i + 1];
    twice += a.u * b.v - a.v * b.u;
  }
  return 0.5 * twice;
}

KvGePoint3d wrLoopVertexPoint3d(const wrLoopVertex& vertex, const KvGeSurface* surface) {
  if (vertex.hasPoint3d || !surface) return vertex.point3d;
  return surface->evalPoint(KvGePoint2d(vertex.u, vertex.v));
}

int32_t wrBoxSideCode(const wrCellBox& box, double u, double v) {
  constexpr double kTol = 1e-10;
  int32_t code = 0;
  if (std::fabs(u - box.uMin) <= kTol)
    code = 1;
  else if (std::fabs(u - box.uMax) <= kTol)
    code = 2;
  if (std::fabs(v - box.vMin) <= kTol)
    code += 4;
  else if (std::fabs(v - box.vMax) <= kTol)
    code += 8;
  return code;
}

namespace {

// Fractions along a chord at which the surface is compared with it: the middle and two points
// placed symmetrically about it.
constexpr double kChordFractions[] = {0.3102637180713, 0.5, 0.6897362819287};

double squaredDistance(const KvGePoint3d& a, const KvGePoint3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The stand-off of a flat point from the surface, measured along the surface normal at the
// parameters it was made from. The surface point at the same combination of parameters can lie
// beside the flat point along the surface, and that offset is no distance from it: a chord across
// a cell runs askew to the parameter lines, and a chord of a latitude circle near a sphere's pole
// stands off the circle towards the axis, along the sphere. Where the normal is not defined the
// whole distance counts.
double standOff(const KvGeSurface& surface, const KvGePoint2d& at, const KvGeVector3d& flat,
                KvArray<KvGeVector3d>& derivatives) {
  KvGeVector3d normal;
  const KvGePoint3d onSurface = surface.evalPoint(at, 1, derivatives, normal);
  const KvGeVector3d off = flat - onSurface.asVector();
  const double unit = normal.length();
  return std::fabs(unit - 1.0) < 1e-6 ? std::fabs(off.dotProduct(normal)) : off.length();
}

// The sag of the chord between two surface points, at the parameters between them.
double chordDeviation(const KvGeSurface& surface, const KvGePoint2d& a, const KvGePoint2d& b,
                      const KvGePoint3d& sa, const KvGePoint3d& sb) {
  double largest = 0.0;
  KvArray<KvGeVector3d> derivatives;
  for (const double w : kChordFractions) {
    const KvGeVector3d chord(sa.x + w * (sb.x - sa.x), sa.y + w * (sb.y - sa.y),
                             sa.z + w * (sb.z - sa.z));
    largest = std::fmax(largest, standOff(surface, KvGePoint2d(a.x + w * (b.x - a.x),
                                                               a.y + w * (b.y - a.y)),
                                          chord, derivatives));
  }
  return largest;
}

// Whether the triangles a cell is cut into along either diagonal stand off the surface by more
// than h, tried at their centroids and halfway from each towards a corner: where the triangles'
// sides are within the deviation, what is left of a triangle's sag lies inside it (a sphere's
// triangle sags most at its circumcentre, a saddle's where the bends of its two directions
// meet). The centroids go first and the first point past h ends the search: a cell well past the
// deviation costs one evaluation more than the sum of its bends did.
bool cellTrianglesExceed(const KvGeSurface& surface, const KvGePoint2d corners[4],
                         const KvGePoint3d points[4], double h) {
  // Corners (uA, vA), (uB, vA), (uA, vB), (uB, vB); the triangles of both diagonals.
  constexpr int32_t kTriangles[4][3] = {{0, 1, 3}, {0, 3, 2}, {0, 1, 2}, {1, 3, 2}};
  constexpr double kWeights[4][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3},
                                     {0.5, 0.25, 0.25},
                                     {0.25, 0.5, 0.25},
                                     {0.25, 0.25, 0.5}};
  KvArray<KvGeVector3d> derivatives;
  for (const auto& w : kWeights)
    for (const auto& t : kTriangles) {
      KvGePoint2d at(0.0, 0.0);
      KvGeVector3d flat(0.0, 0.0, 0.0);
      for (int32_t k = 0; k < 3; ++k) {
        at.x += w[k] * corners[t[k]].x;
        at.y += w[k] * corners[t[k]].y;
        flat += points[t[k]].asVector() * w[k];
      }
      // Written so that a stand-off that is no number counts as past h.
      if (!(standOff(surface, at, flat, derivatives) <= h)) return true;
    }
  return false;
}

}  // namespace

wrCellSamples wrCellSamples::ofHalf(const wrCellSamples& cell, int32_t dir, int32_t half) {
  wrCellSamples h;
  const auto take = [&](KvGePoint3d& to, int32_t toBit, const KvGePoint3d& from, int32_t fromBit) {
    if (!(cell.known & (1u << fromBit))) return;
    to = from;
    h.known |= 1u << toBit;
  };
  const auto takeDeviation = [&](double& to, int32_t toBit, double from, int32_t fromBit) {
    if (!(cell.known & (1u << fromBit))) return;
    to = from;
    h.known |= 1u << toBit;
  };
  // Corner c of the half is corner c of the cell on the half's outer sides, else the middle of
  // the cell's side that the split line ends on.
  const KvGePoint3d* corner = cell.corners;
  const KvGePoint3d* middle = cell.middles;
  if (dir == 0) {
    // The split line runs along v at the middle u: from the bottom middle to the top middle.
    const int32_t outer = half == 0 ? kLeft : kRight;
    const int32_t inner = half == 0 ? kRight : kLeft;
    const int32_t bottomOuter = half == 0 ? 0 : 1, bottomInner = half == 0 ? 1 : 0;
    const int32_t topOuter = half == 0 ? 2 : 3, topInner = half == 0 ? 3 : 2;
    take(h.corners[bottomOuter], bottomOuter, corner[bottomOuter], bottomOuter);
    take(h.corners[topOuter], topOuter, corner[topOuter], topOuter);
    take(h.corners[bottomInner], bottomInner, middle[kBottom], 4 + kBottom);
    take(h.corners[topInner], topInner, middle[kTop], 4 + kTop);
    take(h.middles[outer], 4 + outer, middle[outer], 4 + outer);
    takeDeviation(h.sides[outer], 8 + outer, cell.sides[outer], 8 + outer);
    takeDeviation(h.sides[inner], 8 + inner, cell.middleLines[1], 13);
  } else {
    // The split line runs along u at the middle v: from the left middle to the right middle.
    const int32_t outer = half == 0 ? kBottom : kTop;
    const int32_t inner = half == 0 ? kTop : kBottom;
    const int32_t leftOuter = half == 0 ? 0 : 2, leftInner = half == 0 ? 2 : 0;
    const int32_t rightOuter = half == 0 ? 1 : 3, rightInner = half == 0 ? 3 : 1;
    take(h.corners[leftOuter], leftOuter, corner[leftOuter], leftOuter);
    take(h.corners[rightOuter], rightOuter, corner[rightOuter], rightOuter);
    take(h.corners[leftInner], leftInner, middle[kLeft], 4 + kLeft);
    take(h.corners[rightInner], rightInner, middle[kRight], 4 + kRight);
    take(h.middles[outer], 4 + outer, middle[outer], 4 + outer);
    takeDeviation(h.sides[outer], 8 + outer, cell.sides[outer], 8 + outer);
    takeDeviation(h.sides[inner], 8 + inner, cell.middleLines[0], 12);
  }
  return h;
}

int32_t wrOddPieceFactor(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                         const KvGeParamInterval& vRange, int32_t dir, double deviation) {
  if (!surface || surface->kind() == kPlane || !(deviation > 0.0) || !uRange.isBounded() ||
      !vRange.isBounded())
    return 1;
  constexpr double kLimit = KvGeParamInterval::kUnboundedParam;
  const double own[2] = {dir == 0 ? uRange.lowerBound : vRange.lowerBound,
                         dir == 0 ? uRange.upperBound : vRange.upperBound};
  const double other[2] = {dir == 0 ? vRange.lowerBound : uRange.lowerBound,
                           dir == 0 ? vRange.upperBound : uRange.upperBound};
  for (const double x : {own[0], own[1], other[0], other[1]})
    if (!(x >= -kLimit && x <= kLimit)) return 1;
  // The sag is measured along eighths of the direction, short enough for a closed direction to
  // leave a chord, at both ends and the middle of the other; the arc through each chord and its
  // sag says how many pieces the whole direction takes.
  constexpr int32_t kParts = 8;
  const double step = (own[1] - own[0]) / kParts;
  // Where the other direction runs straight (a cylinder's axis, a cone's lines) this one takes
  // the whole deviation.
  bool otherBends = false;
  const double otherStep = (other[1] - other[0]) / kParts;
  // The parameter point at a value of this direction and one of the other.
  auto uvAt = [dir](double ownValue, double otherValue) {
    return dir == 0 ? KvGePoint2d(ownValue, otherValue) : KvGePoint2d(otherValue, ownValue);
  };
  for (const double w : {0.0, 0.5, 1.0}) {
    const double at = own[0] + w * (own[1] - own[0]);
    for (const int32_t part : {0, kParts / 2 - 1, kParts - 1}) {
      const double a = other[0] + part * otherStep, b = a + otherStep;
      const KvGePoint2d pa = uvAt(at, a), pb = uvAt(at, b);
      const KvGePoint3d sa = surface->evalPoint(pa), sb = surface->evalPoint(pb);
      if (!(chordDeviation(*surface, pa, pb, sa, sb) <= 1e-3 * deviation)) otherBends = true;
    }
  }
  const double target = otherBends ? 0.5 * deviation : deviation;
  double needed = 0.0;
  for (const double w : {0.0, 0.5, 1.0}) {
    const double across = other[0] + w * (other[1] - other[0]);
    for (const int32_t part : {0, kParts / 2 - 1, kParts - 1}) {
      const double a = own[0] + part * step, b = a + step;
      const KvGePoint2d pa = uvAt(a, across), pb = uvAt(b, across);
      const KvGePoint3d sa = surface->evalPoint(pa), sb = surface->evalPoint(pb);
      const double sag = chordDeviation(*surface, pa, pb, sa, sb);
      const double chord = std::sqrt(squaredDistance(sa, sb));
      // An eighth within the deviation still tells how many pieces the whole takes.
      if (!(sag > 1e-3 * target) || !(chord > 0.0)) continue;
      const double radius = (0.25 * chord * chord + sag * sag) / (2.0 * sag);
      if (!(target < radius)) continue;
      const double half = std::atan2(0.5 * chord, radius - sag);
      const double pieceHalf = std::acos(1.0 - target / radius);
      if (pieceHalf > 0.0 && std::isfinite(half))
        needed = std::fmax(needed, kParts * half / pieceHalf);
    }
  }
  if (!(needed > 1.0) || !std::isfinite(needed)) return 1;
  // Where the other direction runs straight its lines need no cut, and the face is best one row
  // of cells across it: halving part of the row to spare pieces elsewhere would add a second row
  // of as many triangles again. The row takes the least count that holds the deviation where the
  // face bends most.
  if (!otherBends && needed <= double(kMostExactPieces))
    return std::max(1, int32_t(std::ceil(needed * (1.0 - 1e-12))));
  // The odd factor that, times the power of two halving reaches, comes nearest above the need.
  int32_t best = 1;
  double bestCount = 1e300;
  for (int32_t m = 1; m <= kMostOddPieces; m += 2) {
    double count = m;
    while (count < needed && count < 1e9) count *= 2.0;
    if (count < bestCount) {
      bestCount = count;
      best = m;
    }
  }
  return best;
}

namespace {

// A sphere cell's trapezoid between two latitudes, for any longitude angle. In the plane through
// the axis and the middle of the cell, the trapezoid's middle line runs from m0 to m1 (unit
// sphere); its plane holds the direction across that plane, so the centre's foot lies on that
// line's carrier.
struct SphereTrapezoid {
  double cosLow, sinLow, cosHigh, sinHigh;
  SphereTrapezoid(double low, double high)
      : cosLow(std::cos(low)), sinLow(std::sin(low)), cosHigh(std::cos(high)),
        sinHigh(std::sin(high)) {}
  // The sag on the sphere of the radius where the half angle's cosine is c.
  double sag(double radius, double c) const {
    const double m0x = cosLow * c, m0z = sinLow;
    const double m1x = cosHigh * c, m1z = sinHigh;
    const double dx = m1x - m0x, dz = m1z - m0z;
    const double length2 = dx * dx + dz * dz;
    double t = 0.0;
    if (length2 > 0.0) t = std::clamp(-(m0x * dx + m0z * dz) / length2, 0.0, 1.0);
    return std::fabs(radius) * (1.0 - std::hypot(m0x + t * dx, m0z + t * dz));
  }
};

}  // namespace

double wrSphereCellSag(double radius, double low, double high, double longitude) {
  return SphereTrapezoid(low, high).sag(radius, std::cos(0.5 * longitude));
}

namespace {

// Halvings a band may take past its cut; more than the depth of any tree.
constexpr int32_t kSphereMostHalvings = 16;

// A sphere whose reference axis X leans off the plane across its north axis N, by the cosine c of
// the angle between them, maps the unit sphere q = (cos u cos v, cos u sin v, sin u) onto an
// ellipsoid through the frame (X, N x X, N), and its cells' triangles are the images of the unit
// sphere's. A point of a triangle, rho q^ with rho <= 1, lies no further from the ellipsoid than
// from its tangent plane at the image of q^: (1 - rho) r s / sqrt(1 - c sin 2u cos v) with
// s^2 = 1 - c^2 and u the latitude of q^. The band is held to the deviation as the sphere of the
// largest such radius over its directions; c = 0 leaves the sphere's own radius.
struct SphereFrame {
  double r = 0.0;
  double c = 0.0;
  double s = 1.0;
  // The radius that bounds the distance over the trapezoids between the latitudes low and high
  // spanning the longitude angle: their directions reach from the latitudes' ends further towards
  // the poles, as far as the middle of a side bowed by the angle's half.
  double bandRadius(double low, double high, double longitude) const {
    if (c == 0.0) return r;
    const double bow = std::cos(0.5 * longitude);
    // A latitude a rounding past a pole has a tangent of the other sign: its directions reach
    // the pole and no further.
    constexpr double kHalfPi = 1.57079632679489661923;
    const double top = high > 0.0 ? std::atan(std::tan(std::fmin(high, kHalfPi)) / bow) : high;
    const double bottom = low < 0.0 ? std::atan(std::tan(std::fmax(low, -kHalfPi)) / bow) : low;
    constexpr double kQuarterPi = 0.78539816339744830962;
    const bool reachesSteepest = (bottom <= kQuarterPi && top >= kQuarterPi) ||
                                 (bottom <= -kQuarterPi && top >= -kQuarterPi);
    const double steepest = reachesSteepest ? 1.0
                                            : std::fmax(std::fabs(std::sin(2.0 * top)),
                                                        std::fabs(std::sin(2.0 * bottom)));
    return r * s / std::sqrt(1.0 - std::fabs(c) * steepest);
  }
};

// The least count that holds, from fewer (which fails, or is under the least count asked) and
// more: more is doubled until it holds, then the bracket is halved down to the count past which
// every one holds, as a band's sag grows with its pieces' width; 0 when no count up to most holds.
template <class Holds>
int64_t leastCountThatHolds(int64_t fewer, int64_t more, int64_t most, const Holds& holds) {
  while (more < most && !holds(more)) {
    fewer = more;
    more = std::min(most, 2 * more);
  }
  if (!holds(more)) return 0;
  while (more - fewer > 1) {
    const int64_t middle = fewer + (more - fewer) / 2;
    if (holds(middle))
      more = middle;
    else
      fewer = middle;
  }
  return more;
}

// The least count of equal pieces the longitude span takes in the band between the latitudes low
// and high for the deviation, at least least; 0 when even a piece of no width strays, or when no
// count up to the most a band may take holds. The angle at which the band's trapezoid sags by
// exactly the deviation gives a first count; the band's sag, which grows with the pieces' width,
// then brackets the least one by doubling and halves the bracket down to it.
int64_t sphereBandNeed(const SphereFrame& frame, double low, double high, double span,
                       double deviation, int32_t least) {
  const double r = frame.r;
  const SphereTrapezoid band(low, high);
  if (!(band.sag(frame.bandRadius(low, high, 0.0), 1.0) <= deviation)) return 0;
  const double d = 1.0 - deviation / r;
  const double a = band.cosHigh - band.cosLow, b = band.sinHigh - band.sinLow;
  const double s = std::sin(high - low);
  // cos(angle / 2) where the foot of the centre inside the trapezoid lies d from it, else where
  // the end of the middle line nearer the foot does.
  double c = 0.0;
  const double square = s * s - d * d * a * a;
  if (square > 0.0) c = d * std::fabs(b) / std::sqrt(square);
  const double t = -(band.cosLow * c * a * c + band.sinLow * b) / (a * a * c * c + b * b);
  if (!(t >= 0.0 && t <= 1.0)) {
    const double at = t < 0.0 ? low : high;
    const double cosine = std::cos(at), sine = std::sin(at);
    c = cosine > 0.0 ? std::sqrt(std::fmax(0.0, d * d - sine * sine)) / cosine : 0.0;
  }
  constexpr int64_t kMost = int64_t(kMostExactPieces) << kSphereMostHalvings;
  const auto holds = [&](int64_t n) {
    const double longitude = span / double(n);
    return band.sag(frame.bandRadius(low, high, longitude), std::cos(0.5 * longitude)) <=
           deviation;
  };
  int64_t guess = least;
  if (c > 0.0 && c < 1.0) {
    const double pieces = span / (2.0 * std::acos(c));
    guess = pieces < double(kMost) ? std::max<int64_t>(least, int64_t(std::ceil(pieces))) : kMost;
  }
  // Fewer fails (or is under the least count), more holds.
  int64_t fewer = least - 1, more = guess;
  return leastCountThatHolds(fewer, more, kMost, holds);
}

int32_t floorLog2(int64_t n) {
  int32_t levels = 0;
  while ((int64_t(2) << levels) <= n)
    ++levels;
  return levels;
}

}  // namespace

namespace {

// Of the cuts of each span [from, to] of uSpans into nu bands of equal u, one count for all spans,
// and of the longitude into nv pieces halved in each band until they reach its need (need(low,
// high), 0 where none holds), the one of fewest triangles within the levels left; the bands run
// through the spans in order, and a cell with points of a finer neighbour's split lines on its
// side takes one triangle more for each.
template <typename Need>
bool fewestBandedCut(const std::vector<std::pair<double, double>>& uSpans, int32_t leastV,
                     int32_t levelsLeft, const Need& need, int32_t counts[2],
                     std::vector<int32_t>& bandHalvings) {
  const int64_t spans = int64_t(uSpans.size());
  int64_t fewest = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> needs;
  for (int32_t nu = 1; nu <= kMostExactPieces; ++nu) {
    const int64_t bands = spans * nu;
    needs.assign(size_t(bands), 0);
    if (2 * bands * leastV >= fewest) continue;
    // Every band takes at least two triangles for each piece it needs: a count of bands whose
    // needs already add up to the fewest found cannot do better.
    int64_t widest = 0, needed = 0;
    bool holds = true;
    for (int64_t j = 0; j < spans && holds; ++j) {
      const double low = uSpans[size_t(j)].first, high = uSpans[size_t(j)].second;
      const double step = (high - low) / nu;
      for (int32_t i = 0; i < nu && holds; ++i) {
        int64_t& band = needs[size_t(j * nu + i)];
        band = need(low + i * step, i + 1 == nu ? high : low + (i + 1) * step);
        needed += 2 * band;
        holds = band > 0 && needed < fewest;
        widest = std::max(widest, band);
      }
    }
    if (!holds) continue;
    const int32_t uLevels = floorLog2(nu);
    for (int64_t nv = leastV; nv <= std::min<int64_t>(widest, kMostExactPieces); ++nv) {
      const int32_t budget = levelsLeft - uLevels - floorLog2(nv);
      if (budget < 0) break;
      int64_t triangles = 0, previous = -1;
      for (int64_t i = 0; i < bands && triangles < fewest; ++i) {
        int32_t k = 0;
        while ((nv << k) < needs[size_t(i)])
          ++k;
        if (k > budget) {
          triangles = fewest;
          break;
        }
        const int64_t pieces = nv << k;
        triangles += 2 * pieces + (previous < 0 ? 0 : std::llabs(pieces - previous));
        previous = pieces;
      }
      if (triangles >= fewest) continue;
      fewest = triangles;
      counts[0] = nu;
      counts[1] = int32_t(nv);
      bandHalvings.assign(size_t(bands), 0);
      for (int64_t i = 0; i < bands; ++i)
        while ((nv << bandHalvings[size_t(i)]) < needs[size_t(i)])
          ++bandHalvings[size_t(i)];
    }
  }
  return fewest != std::numeric_limits<int64_t>::max();
}

// The pieces a longitude span takes before none of them folds its trapezoid over the axis, a
// piece wider than a quarter turn; 0 past the most a cut may take.
int32_t leastLongitudePieces(double width) {
  constexpr double kHalfPi = 1.57079632679489661923;
  const int32_t least = int32_t(std::ceil(width / kHalfPi * (1.0 - 1e-12)));
  return least > kMostExactPieces ? 0 : least;
}

}  // namespace

bool wrSphereFirstCut(const KvGeSurface* surface, const KvGeParamInterval& uSpan,
                      const KvGeParamInterval& vSpan, double deviation, int32_t levelsLeft,
                      int32_t counts[2], std::vector<int32_t>& bandHalvings) {
  // The surface classes are views of their kind's data, so a sphere's kind reads as a sphere.
  if (!surface || surface->kind() != kSphere || !uSpan.isBounded() || !vSpan.isBounded())
    return false;
  const KvGeSphere* sphere = static_cast<const KvGeSphere*>(surface);
  constexpr double kHalfPi = 1.57079632679489661923;
  SphereFrame frame;
  frame.r = std::fabs(sphere->radius());
  const double r = frame.r;
  // The axes are unit; a cosine within rounding of none is a true sphere.
  const double lean = sphere->refAxis().dotProduct(sphere->northAxis());
  if (std::fabs(lean) > 1e-12) {
    frame.c = std::clamp(lean, -1.0, 1.0);
    frame.s = std::sqrt(1.0 - frame.c * frame.c);
  }
  const double low = uSpan.lowerBound, high = uSpan.upperBound;
  const double width = vSpan.upperBound - vSpan.lowerBound;
  if (!(deviation > 0.0 && deviation < r * frame.s && std::isfinite(r)) || !(low < high) ||
      !(low >= -kHalfPi - 1e-9 && high <= kHalfPi + 1e-9) || !(width > 0.0 && width < 1e3) ||
      levelsLeft < 0)
    return false;
  const int32_t leastV = leastLongitudePieces(width);
  if (leastV == 0) return false;
  // Each band of the latitude cut is cut into the same longitude pieces and then halved along
  // the longitude as often as its own sag asks: a band nearer a pole needs fewer.
  return fewestBandedCut(
      {{low, high}}, leastV, levelsLeft,
      [&](double from, double to) {
        return sphereBandNeed(frame, from, to, width, deviation, leastV);
      },
      counts, bandHalvings);
}

namespace {

// A torus cell's trapezoid between two tube angles, for any angle about the axis. Seen in the
// plane through the axis and the middle of the cell, its points at (distance from the axis,
// height) fill the quadrilateral between the tube's chord from (a0, z0) to (a1, z1) and that chord
// drawn in by the cosine of half the angle, a quadrilateral of two horizontal sides. A point's
// distance from the torus is its distance from the tube's centre less the tube's radius, and that
// distance is largest at a corner of the quadrilateral and least at the centre when it lies
// inside, else on a side.
struct TorusTrapezoid {
  double R = 0.0, rho = 0.0, a0 = 0.0, a1 = 0.0, z0 = 0.0, z1 = 0.0;
  TorusTrapezoid(double majorRadius, double minorRadius, double low, double high)
      : R(majorRadius), rho(std::fabs(minorRadius)) {
    a0 = R + rho * std::cos(low);
    a1 = R + rho * std::cos(high);
    z0 = rho * std::sin(low);
    z1 = rho * std::sin(high);
  }
  // The sag where the half angle's cosine is c.
  double sag(double c) const {
    const double x[4] = {a0, a1, c * a1, c * a0};
    const double z[4] = {z0, z1, z1, z0};
    double farthest = 0.0, nearest = std::numeric_limits<double>::infinity();
    bool inside = true;
    double turn = 0.0;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t next = (k + 1) & 3;
      const double ax = x[k] - R, az = z[k], dx = x[next] - x[k], dz = z[next] - z[k];
      farthest = std::fmax(farthest, std::sqrt(ax * ax + az * az));
      const double length2 = dx * dx + dz * dz;
      double t = 0.0;
      if (length2 > 0.0) t = std::clamp(-(ax * dx + az * dz) / length2, 0.0, 1.0);
      const double nx = ax + t * dx, nz = az + t * dz;
      nearest = std::fmin(nearest, std::sqrt(nx * nx + nz * nz));
      // The centre lies inside when it is on one side of every side.
      const double cross = dx * -az - dz * -ax;
      if (turn == 0.0) turn = cross;
      if (cross * turn < 0.0) inside = false;
    }
    // All sides along one line through the centre hold no inside.
    if (inside && turn != 0.0) nearest = 0.0;
    return std::fmax(0.0, std::fmax(farthest - rho, rho - nearest));
  }
};

}  // namespace

double wrTorusCellSag(double majorRadius, double minorRadius, double low, double high,
                      double longitude) {
  return TorusTrapezoid(majorRadius, minorRadius, low, high).sag(std::cos(0.5 * longitude));
}

namespace {

// The least count of equal pieces the major angle's span takes in the band between the tube
// angles low and high for the deviation, at least least; 0 when even a piece of no width strays,
// or when no count up to the most a band may take holds. The band's outer rim, bent as a circle,
// gives a first count; the band's sag, which grows with the pieces' width, then brackets the
// least one by doubling and halves the bracket down to it.
int64_t torusBandNeed(double R, double rho, double low, double high, double span, double deviation,
                      int32_t least) {
  const TorusTrapezoid band(R, rho, low, high);
  const double tubeSag = band.sag(1.0);
  if (!(tubeSag <= deviation)) return 0;
  constexpr int64_t kMost = int64_t(kMostExactPieces) << kSphereMostHalvings;
  const auto holds = [&](int64_t n) {
    return band.sag(std::cos(0.5 * span / double(n))) <= deviation;
  };
  // The sags of the two directions about add up: the rim bent by what the tube's chord leaves.
  const double rim = R + std::fabs(rho) * std::fmax(std::cos(low), std::cos(high));
  const double left = deviation - tubeSag;
  int64_t guess = least;
  if (left > 0.0 && left < rim) {
    const double pieces = span / (2.0 * std::acos(1.0 - left / rim));
    if (std::isfinite(pieces))
      guess = pieces < double(kMost) ? std::max<int64_t>(least, int64_t(std::ceil(pieces))) : kMost;
  }
  // Fewer fails (or is under the least count), more holds; a bracket an eighth either side of
  // the guess is tried first.
  int64_t fewer = least - 1, more = guess;
  if (holds(guess)) {
    const int64_t below = guess - guess / 8 - 1;
    if (below >= least && !holds(below)) fewer = below;
  } else {
    fewer = guess;
    more = std::min(kMost, guess + guess / 8 + 1);
  }
  return leastCountThatHolds(fewer, more, kMost, holds);
}

}  // namespace

bool wrTorusFirstCut(const KvGeSurface* surface, const std::vector<KvGeParamInterval>& uSpans,
                     const KvGeParamInterval& vSpan, double deviation, int32_t levelsLeft,
                     int32_t counts[2], std::vector<int32_t>& bandHalvings) {
  if (!surface || surface->kind() != kTorus || uSpans.empty() || !vSpan.isBounded()) return false;
  constexpr double kHalfPi = 1.57079632679489661923;
  const KvGeTorus* torus = static_cast<const KvGeTorus*>(surface);
  const double R = torus->majorRadius(), rho = std::fabs(torus->minorRadius());
  // A reference axis that leans off the plane across the axis shears the tube: not a torus.
  const double lean = torus->refAxis().dotProduct(torus->axisOfSymmetry());
  const double width = vSpan.upperBound - vSpan.lowerBound;
  if (!(deviation > 0.0 && deviation < rho && rho < R && std::isfinite(R)) ||
      !(std::fabs(lean) <= 1e-12) || !(width > 0.0 && width < 1e3) || levelsLeft < 0)
    return false;
  std::vector<std::pair<double, double>> spans;
  for (const KvGeParamInterval& span : uSpans) {
    if (!span.isBounded() || !(span.lowerBound < span.upperBound) ||
        !(span.upperBound - span.lowerBound < 1e3))
      return false;
    spans.emplace_back(span.lowerBound, span.upperBound);
  }
  const int32_t leastV = leastLongitudePieces(width);
  if (leastV == 0) return false;
  // A loop along an end of the tube's range (a seam of the whole torus, the rim of a patch) has
  // its own chords, each bent by up to half the deviation, and the end band's triangles run from
  // them to the band's far corners: the band must hold the deviation as pieces as wide as those
  // chords too, however many pieces its cells take.
  const double first = spans.front().first, last = spans.back().second;
  const auto holdsRimChords = [&](double from, double to, double rim) {
    const double radius = R + rho * std::cos(rim);
    if (!(0.5 * deviation < radius)) return true;
    const double chord = 2.0 * std::acos(1.0 - 0.5 * deviation / radius);
    return wrTorusCellSag(R, rho, from, to, std::fmin(chord, 0.5 * kHalfPi)) <= deviation;
  };
  return fewestBandedCut(
      spans, leastV, levelsLeft,
      [&](double from, double to) -> int64_t {
        if ((from == first && !holdsRimChords(from, to, from)) ||
            (to == last && !holdsRimChords(from, to, to)))
          return 0;
        return torusBandNeed(R, rho, from, to, width, deviation, leastV);
      },
      counts, bandHalvings);
}

namespace {

// The edge length part of the cell test, from the cell's corners.
int32_t edgeSplitDirection(const KvGePoint3d& s00, const KvGePoint3d& s10, const KvGePoint3d& s01,
                           const KvGePoint3d& s11, double l) {
  const double l2 = l * l;
  if (squaredDistance(s00, s10) > l2) return 0;
  if (squaredDistance(s01, s11) > l2) return 0;
  if (squaredDistance(s00, s01) > l2) return 1;
  if (squaredDistance(s10, s11) > l2) return 1;
  return -1;
}

}  // namespace

int32_t wrCellEdgeSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                                 const KvGeParamInterval& vRange,
                                 const wrDrawContext* drawContext) {
  if (!surface || !drawContext || !uRange.isBounded() || !vRange.isBounded()) return -1;
  // An edge length limit of 0 (or one no larger than the zero test) means none.
  const double l = drawContext->maxEdgeLength;
  if (!(l > 1e-10)) return -1;
  const double uA = uRange.lowerBound, uB = uRange.upperBound;
  const double vA = vRange.lowerBound, vB = vRange.upperBound;
  return edgeSplitDirection(
      surface->evalPoint(KvGePoint2d(uA, vA)), surface->evalPoint(KvGePoint2d(uB, vA)),
      surface->evalPoint(KvGePoint2d(uA, vB)), surface->evalPoint(KvGePoint2d(uB, vB)), l);
}

int32_t wrCellSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                             const KvGeParamInterval& vRange, const wrDrawContext* drawContext,
                             wrDeviationSource* renderer, const KvGiCommonDraw* worldDraw) {
  wrCellSamples samples;
  return wrCellSplitDirection(surface, uRange, vRange, drawContext, renderer, worldDraw, samples);
}

int32_t wrCellSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                             const KvGeParamInterval& vRange, const wrDrawContext* drawContext,
                             wrDeviationSource* renderer, const KvGiCommonDraw* worldDraw,
                             wrCellSamples& samples) {
  if (!surface || !drawContext || !uRange.isBounded() || !vRange.isBounded()) return -1;
  const double uA = uRange.lowerBound, uB = uRange.upperBound;
  const double vA = vRange.lowerBound, vB = vRange.upperBound;
  // Nothing is evaluated past the unbounded-range marker, where the surfaces refuse to answer.
  constexpr double kLimit = KvGeParamInterval::kUnboundedParam;
  for (const double x : {uA, uB, vA, vB})
    if (!(x >= -kLimit && x <= kLimit)) return -1;
  double h = 1.0;
  if (surface->kind() != kPlane)
    h = renderer ? renderer->currentDeviation(worldDraw) : drawContext->deviation;
  const double uM = 0.5 * (uA + uB), vM = 0.5 * (vA + vB);
  const auto point = [&](KvGePoint3d& slot, int32_t bit, const KvGePoint2d& at) {
    if (!(samples.known & (1u << bit))) {
      slot = surface->evalPoint(at);
      samples.known |= 1u << bit;
    }
    return slot;
  };
  const auto deviation = [&](double& slot, int32_t bit, const KvGePoint2d& a, const KvGePoint2d& b,
                             const KvGePoint3d& sa, const KvGePoint3d& sb) {
    if (!(samples.known & (1u << bit))) {
      slot = chordDeviation(*surface, a, b, sa, sb);
      samples.known |= 1u << bit;
    }
    return slot;
  };
  using S = wrCellSamples;
  const KvGePoint2d c00(uA, vA), c10(uB, vA), c01(uA, vB), c11(uB, vB);
  const KvGePoint3d s00 = point(samples.corners[0], 0, c00);
  const KvGePoint3d s10 = point(samples.corners[1], 1, c10);
  const KvGePoint3d s01 = point(samples.corners[2], 2, c01);
  const KvGePoint3d s11 = point(samples.corners[3], 3, c11);
  const KvGePoint2d left(uA, vM), right(uB, vM), bottom(uM, vA), top(uM, vB);
  const KvGePoint3d sLeft = point(samples.middles[S::kLeft], 4 + S::kLeft, left);
  const KvGePoint3d sRight = point(samples.middles[S::kRight], 4 + S::kRight, right);
  const KvGePoint3d sBottom = point(samples.middles[S::kBottom], 4 + S::kBottom, bottom);
  const KvGePoint3d sTop = point(samples.middles[S::kTop], 4 + S::kTop, top);
  // The cell's triangles run along its sides and across it, not only along its middle lines:
  // where the curvature changes over the cell (towards a sphere's equator, round a torus) a side
  // bends more than the middle line, and a triangle's inside sags by the bends of both
  // directions together, which the chords across the cell measure.
  const double f =
      std::fmax(deviation(samples.middleLines[0], 12, left, right, sLeft, sRight),
                std::fmax(deviation(samples.sides[S::kBottom], 8 + S::kBottom, c00, c10, s00, s10),
                          deviation(samples.sides[S::kTop], 8 + S::kTop, c01, c11, s01, s11)));
  const double g =
      std::fmax(deviation(samples.middleLines[1], 13, bottom, top, sBottom, sTop),
                std::fmax(deviation(samples.sides[S::kLeft], 8 + S::kLeft, c00, c01, s00, s01),
                          deviation(samples.sides[S::kRight], 8 + S::kRight, c10, c11, s10, s11)));
  if (f > h || g > h) return g >= f ? 1 : 0;
  const double across = std::fmax(chordDeviation(*surface, c00, c11, s00, s11),
                                  chordDeviation(*surface, c10, c01, s10, s01));
  if (across > h) return g >= f ? 1 : 0;
  // The sum of the two directions' bends bounds a triangle's sag (on a saddle the chords across
  // can stay straight while the two directions bend apart), but only from above: a cell within
  // it is fine, and one past it is measured inside its triangles before it is split.
  if (f + g > h) {
    const KvGePoint2d corners[4] = {c00, c10, c01, c11};
    const KvGePoint3d points[4] = {s00, s10, s01, s11};
    if (cellTrianglesExceed(*surface, corners, points, h)) return g >= f ? 1 : 0;
  }
  // An edge length limit of 0 (or one no larger than the zero test) means none, as everywhere in
  // the draw context; taken as a length it would split every cell to the deepest level.
  const double l = drawContext->maxEdgeLength;
  if (!(l > 1e-10)) return -1;
  return edgeSplitDirection(s00, s10, s01, s11, l);
}

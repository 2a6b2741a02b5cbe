#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvBrEntity.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeTess2.h"
#include "KvGeVector2d.h"
#include "KvGiCommonDraw.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "wrFaceMesh.h"
#include "wrFaceTraits.h"
#include "wrLoopVertex.h"
#include "wrParamDomain.h"
#include "wrSurface.h"
#include "wrVertexMerger.h"

namespace {

// A surface kind of the geometry library that has no name there; its vertices on loop segments
// stay.
constexpr int32_t kKindKeepingEdgeVertices = 84;
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kDegenerateSideTolerance = 1e-9;
constexpr double kNormalLength = 1e-8;
constexpr double kZero = 1e-10;

double signedArea(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// A corner of one triangle in the face list: the triangle's position and the corner 0, 1 or 2.
struct RingCorner {
  int32_t triangle;
  int32_t corner;
};

int32_t& cornerAt(KvArray<int32_t>& faces, int32_t t, int32_t j) {
  return faces.writableAt(4 * t + 1 + j);
}

// Swaps the first and third corner when the triangle's turn (clockwise when the area is not
// positive) differs from the one wanted.
void orientTriangle(KvArray<int32_t>& faces, int32_t t, const KvGePoint2d& a, const KvGePoint2d& b,
                    const KvGePoint2d& c, bool clockwiseWanted) {
  const bool clockwise = !(signedArea(a, b, c) > 0.0);
  if (clockwise != clockwiseWanted) std::swap(cornerAt(faces, t, 0), cornerAt(faces, t, 2));
}

// 1% of the parameter range inward from the nearer bound: -1% of one unit for an unbounded range.
double inwardStep(const KvGeParamInterval& range, double at) {
  const double span = range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
  double s = 0.01 * span;
  if (std::fabs(range.lowerBound - at) > std::fabs(range.upperBound - at)) s = -s;
  return s;
}

// Vertices kept apart only for their normals (a cone's apex, a pole met from many directions)
// stand at one place: they all take one point, a point of a B-rep edge or vertex when one of
// them has it, so that the faces meeting there share it to the last bit. Evaluated apart, the
// copies differ in their last digits and the mesh would open round them.
void shareMergedPoints(KvArray<KvGePoint3d>& points, const KvArray<int32_t>& mergedInto,
                       const KvArray<uint8_t>& ownPoint) {
  const int32_t count = points.length();
  if (mergedInto.length() != count) return;
  std::map<int32_t, int32_t> representative;
  for (int32_t w = 0; w < count; ++w) {
    const int32_t root = mergedInto[w];
    if (root < 0 || root >= count) continue;
    auto [entry, added] = representative.emplace(root, root);
    if (!ownPoint.checkedAt(entry->second) && ownPoint.checkedAt(w)) entry->second = w;
  }
  for (int32_t w = 0; w < count; ++w) {
    const int32_t root = mergedInto[w];
    if (root < 0 || root >= count) continue;
    const int32_t chosen = representative.at(root);
    points.writableAt(w) = points[chosen];
    points.writableAt(root) = points[chosen];
  }
}

// Cuts taken out with their rings leave welded points no triangle reaches. They stood on the
// edge's chord, off this face's surface, and the neighbour never had them: kept in the element
// they would sit on the neighbour's chords as T-junctions once the two meshes are welded. Points
// another kept point was merged into stay, so that edges are still matched across the merge.
void dropUnreachedPoints(KvArray<int32_t>& output, KvArray<KvGePoint3d>& points,
                         KvArray<KvGeVector3d>* normals, KvArray<int32_t>& sourceIds,
                         KvArray<int32_t>& mergedInto) {
  const int32_t count = points.length();
  KvArray<uint8_t> kept;
  kept.resize(count, uint8_t(0));
  for (int32_t k = 0; k < output.length(); ++k) {
    const int32_t w = output[k];
    if (w < 0 || w >= count) throw KvError(eInvalidIndex);
    kept.writableAt(w) = 1;
    const int32_t into = mergedInto.checkedAt(w);
    if (into >= 0 && into < count) kept.writableAt(into) = 1;
  }
  KvArray<int32_t> renumbered;
  renumbered.resize(count, -1);
  int32_t next = 0;
  for (int32_t w = 0; w < count; ++w)
    if (kept[w]) renumbered.writableAt(w) = next++;
  if (next == count) return;
  KvArray<KvGePoint3d> keptPoints;
  KvArray<KvGeVector3d> keptNormals;
  KvArray<int32_t> keptSources, keptMerges;
  for (int32_t w = 0; w < count; ++w) {
    if (!kept[w]) continue;
    keptPoints.pushBack(points[w]);
    if (normals) keptNormals.pushBack(normals->checkedAt(w));
    keptSources.pushBack(sourceIds.checkedAt(w));
    const int32_t into = mergedInto.checkedAt(w);
    keptMerges.pushBack(into >= 0 && into < count ? renumbered[into] : -1);
  }
  for (int32_t k = 0; k < output.length(); ++k)
    output.writableAt(k) = renumbered[output[k]];
  points = keptPoints;
  if (normals) *normals = keptNormals;
  sourceIds = keptSources;
  mergedInto = keptMerges;
}

// The chord (a, b) stands off the surface by about the distance of its midpoint from the surface
// point halfway between the two parameter points.
double chordStandOff(const KvGeSurface& surface, const KvGePoint3d& a, const KvGePoint3d& b,
                     const KvGePoint2d& ua, const KvGePoint2d& ub) {
  const KvGePoint3d middle((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  const double d =
      middle.distanceTo(surface.evalPoint(KvGePoint2d((ua.x + ub.x) / 2, (ua.y + ub.y) / 2)));
  return std::isfinite(d) ? d : std::numeric_limits<double>::max();
}

// Whether p and q lie strictly on opposite sides of the line through a and b.
bool strictlyApart(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& p,
                   const KvGePoint2d& q) {
  const double sp = signedArea(a, b, p), sq = signedArea(a, b, q);
  return (sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0);
}

// Rings of more corners than this go to the contour triangulator: the search below takes the
// cube of the corner count.
constexpr int32_t kLargestSearchedRing = 48;

// The ring polygon (corners in order, over their moved parameter points) triangulated so that
// the chords it adds stand off the surface as little as possible: among all triangulations of
// the polygon, the one whose worst chord is least, ties going to the least sum. The contour
// triangulator takes any ears it finds; on a curved face a ring that spans several cells of the
// tree then gets chords right across it, far beyond the deviation the cells were cut for.
// False when the polygon has no such triangulation (it is not simple, or a corner has no
// number); the caller then falls back to the contour triangulator.
bool triangulateRingClosely(const KvArray<int32_t>& ring, const KvArray<KvGePoint2d>& uv,
                            const KvArray<KvGePoint3d>& points, const KvArray<int32_t>& newIndex,
                            const KvGeSurface& surface, KvArray<int32_t>& out) {
  const int32_t n = ring.length();
  if (n < 3 || n > kLargestSearchedRing) return false;
  std::vector<KvGePoint2d> p(static_cast<size_t>(n));
  std::vector<KvGePoint3d> q(static_cast<size_t>(n));
  double twiceArea = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    p[size_t(i)] = uv.checkedAt(ring[i]);
    q[size_t(i)] = points.checkedAt(newIndex.checkedAt(ring[i]));
    if (!std::isfinite(p[size_t(i)].x) || !std::isfinite(p[size_t(i)].y)) return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = p[size_t(i)];
    const KvGePoint2d& b = p[size_t((i + 1) % n)];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  if (!(std::fabs(twiceArea) > 0.0)) return false;
  const bool counterClockwise = twiceArea > 0.0;
  auto at = [n](int32_t i, int32_t j) { return size_t(i) * size_t(n) + size_t(j); };
  // A chord between two corners is usable when it crosses no side of the polygon and runs
  // inside it: its middle is inside and it leaves each end into the polygon's interior.
  std::vector<uint8_t> usable(size_t(n) * size_t(n), 0);
  std::vector<double> standOff(size_t(n) * size_t(n), 0.0);
  auto inside = [&](const KvGePoint2d& m) {
    bool in = false;
    for (int32_t k = 0; k < n; ++k) {
      const KvGePoint2d& a = p[size_t(k)];
      const KvGePoint2d& b = p[size_t((k + 1) % n)];
      if ((a.y > m.y) != (b.y > m.y) && m.x < a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y))
        in = !in;
    }
    return in;
  };
  for (int32_t i = 0; i < n; ++i) {
    usable[at(i, (i + 1) % n)] = usable[at((i + 1) % n, i)] = 1;
    for (int32_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      bool ok = !p[size_t(i)].isEqualTo(p[size_t(j)]);
      for (int32_t k = 0; ok && k < n; ++k) {
        if (k == i || k == j) continue;
        const KvGePoint2d& a = p[size_t(k)];
        // A corner standing on the chord splits it into pieces along the polygon's sides. The
        // corners next to the chord's ends count too: a cut on a straight stretch of boundary
        // stands on the chord between its neighbours, and the sliver that chord closes would
        // keep the cut in the mesh, on the chord of the face beyond the edge.
        if (std::fabs(signedArea(p[size_t(i)], p[size_t(j)], a)) <= kZero) {
          const KvGeVector2d d = p[size_t(j)] - p[size_t(i)];
          const double s = (a - p[size_t(i)]).dotProduct(d) / d.dotProduct(d);
          if (s > 0.0 && s < 1.0) ok = false;
        }
        const int32_t l = (k + 1) % n;
        if (l == i || l == j) continue;
        const KvGePoint2d& b = p[size_t(l)];
        if (strictlyApart(p[size_t(i)], p[size_t(j)], a, b) &&
            strictlyApart(a, b, p[size_t(i)], p[size_t(j)]))
          ok = false;
      }
      if (ok) {
        const KvGePoint2d m((p[size_t(i)].x + p[size_t(j)].x) / 2,
                            (p[size_t(i)].y + p[size_t(j)].y) / 2);
        ok = inside(m);
      }
      if (!ok) continue;
      usable[at(i, j)] = usable[at(j, i)] = 1;
      standOff[at(i, j)] = standOff[at(j, i)] =
          chordStandOff(surface, q[size_t(i)], q[size_t(j)], p[size_t(i)], p[size_t(j)]);
    }
  }
  // worst/sum of the best triangulation of the corners i..j closed by the chord (i, j); the
  // split corner that gives it.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<double> worst(size_t(n) * size_t(n), kNone), sum(size_t(n) * size_t(n), kNone);
  std::vector<int32_t> split(size_t(n) * size_t(n), -1);
  for (int32_t i = 0; i + 1 < n; ++i) worst[at(i, i + 1)] = sum[at(i, i + 1)] = 0.0;
  for (int32_t span = 2; span < n; ++span) {
    for (int32_t i = 0; i + span < n; ++i) {
      const int32_t j = i + span;
      if (!usable[at(i, j)]) continue;
      for (int32_t k = i + 1; k < j; ++k) {
        if (worst[at(i, k)] == kNone || worst[at(k, j)] == kNone) continue;
        // The triangle must turn the polygon's way, or it folds over its neighbours.
        const double area = signedArea(p[size_t(i)], p[size_t(k)], p[size_t(j)]);
        if (counterClockwise ? !(area > 0.0) : !(area < 0.0)) continue;
        const double w = std::max({worst[at(i, k)], worst[at(k, j)], standOff[at(i, j)]});
        const double t = sum[at(i, k)] + sum[at(k, j)] + standOff[at(i, j)];
        if (w < worst[at(i, j)] || (w == worst[at(i, j)] && t < sum[at(i, j)])) {
          worst[at(i, j)] = w;
          sum[at(i, j)] = t;
          split[at(i, j)] = k;
        }
      }
    }
  }
  if (split[at(0, n - 1)] < 0) return false;
  out.clear();
  std::vector<std::pair<int32_t, int32_t>> pending{{0, n - 1}};
  while (!pending.empty()) {
    const auto [i, j] = pending.back();
    pending.pop_back();
    if (j - i < 2) continue;
    const int32_t k = split[at(i, j)];
    if (k < 0) return false;
    out.pushBack(3);
    out.pushBack(ring[i]);
    out.pushBack(ring[k]);
    out.pushBack(ring[j]);
    pending.push_back({i, k});
    pending.push_back({k, j});
  }
  return true;
}
}  // namespace

bool wrAssembleFace(KvGiCommonDraw* draw, KvArray<wrLoopVertex>& vertices, KvArray<int32_t>& faces,
                    const KvBrFace& face, wrSurface& surface, wrRenderCache* cache,
                    int32_t faceMarker, const wrEdgeColorMap* edgeColors,
                    const wrParamDomain& domain) {
  const KvGeSurface* geometry = surface.geSurface();
  if (!geometry) throw KvError(eNullObjectPointer);
  const int32_t kind = geometry->kind();
  const bool planar = kind == kPlane;
  const bool nurbs = kind == kNurbSurface;
  wrRenderCacheElement m;

  // The traits' draw flags are the face's own only while its shell goes out.
  const uint32_t displayFlags = face.entityFlags();
  wrFaceDrawFlagsScope drawFlags(draw ? &draw->traits() : nullptr, displayFlags);
  if (displayFlags & kWrHiddenFaceFlags) m.visible = 0;
  const bool loopsReversed = surface.loopsReversed != 0;
  const bool flip = (surface.faceSameSense != 0) == loopsReversed;

  const int32_t n = vertices.length();
  // Whole triangles only; a list of another shape ends at its last whole record.
  auto triangleCount = [&] { return faces.length() / 4; };
  KvArray<int32_t> useCount;
  useCount.resize(n, 0);
  for (int32_t t = 0; t < triangleCount(); ++t) {
    if (faces[4 * t] == 0) continue;
    if (faces[4 * t] != 3) throw KvError(eInvalidIndex);
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t i = faces[4 * t + 1 + j];
      if (i < 0 || i >= n) throw KvError(eInvalidIndex);
      ++useCount.writableAt(i);
    }
  }

  KvGeParamInterval uRange, vRange;
  geometry->getEnvelope(uRange, vRange);
  KvArray<int32_t> newIndex;
  newIndex.resize(n, -1);
  KvArray<KvGePoint2d> uv;
  uv.resize(n, KvGePoint2d(0.0, 0.0));
  KvArray<uint8_t> removable;
  removable.resize(n, uint8_t(1));
  KvArray<int32_t> weldedSourceId;
  weldedSourceId.resize(n, 0);
  KvArray<uint8_t> weldedOwnPoint;
  weldedOwnPoint.resize(n, uint8_t(0));
  if (!planar) m.vertexNormals.resize(n, KvGeVector3d(0, 0, 0));
  wrVertexMerger merger(1e-10, n > 0 ? n : 16);
  KvArray<KvGeVector3d> derivatives;
  for (int32_t i = 0; i < n; ++i) {
    if (useCount[i] == 0) continue;
    const wrLoopVertex& vertex = vertices[i];
    const KvGePoint2d at(vertex.u, vertex.v);
    KvGeVector3d normal;
    KvGePoint3d point = geometry->evalPoint(at, 1, derivatives, normal);
    // At a pole of a NURBS face one derivative vanishes; the normal is taken from the derivative
    // a little way inward instead.
    if (nurbs && derivatives.length() >= 2) {
      const KvGeVector3d du = derivatives[0], dv = derivatives[1];
      KvGeVector3d dummy;
      if (du.isNotLongerThan(kvgeDefaultTolerance.equalPoint)) {
        geometry->evalPoint(KvGePoint2d(at.x, at.y + inwardStep(vRange, at.y)), 1, derivatives,
                            dummy);
        normal = derivatives.checkedAt(0).cross(dv);
        normal.normalizeGetLength(1e-300);
      } else if (dv.isNotLongerThan(kvgeDefaultTolerance.equalPoint)) {
        geometry->evalPoint(KvGePoint2d(at.x + inwardStep(uRange, at.x), at.y), 1, derivatives,
                            dummy);
        normal = du.cross(derivatives.checkedAt(1));
        normal.normalizeGetLength(1e-300);
      }
    }
    if (vertex.hasPoint3d) point = vertex.point3d;
    const int32_t w = merger.findOrAdd(point, at, vertex.nodeFlags != 0, vertex.hasPoint3d, normal);
    if (w < 0 || w >= n) throw KvError(eInvalidIndex);
    newIndex.writableAt(i) = w;
    weldedSourceId.writableAt(w) = vertex.sourceId;
    if (vertex.hasPoint3d) weldedOwnPoint.writableAt(w) = 1;
    if (removable[w]) removable.writableAt(w) = vertex.onEdge ? 1 : 0;
    uv.writableAt(i) = at;
    if (!planar) m.vertexNormals.writableAt(w) = flip ? -normal : normal;
  }
  KvArray<int32_t> mergedInto;
  merger.exportVertices(m.vertices, mergedInto);
  const int32_t welded = m.vertices.length();
  weldedSourceId.resize(welded);
  shareMergedPoints(m.vertices, mergedInto, weldedOwnPoint);
  if (!planar) m.vertexNormals.resize(welded);
  auto remapped = [&](int32_t w) {
    const int32_t into = mergedInto.checkedAt(w);
    return into >= 0 ? into : w;
  };

  const bool clockwiseWanted = !wrFaceSense(&surface);
  auto onDegenerateSide = [&](const wrLoopVertex& v) {
    return (surface.isDegenerateSide(wrSurface::kLowerU) &&
            std::fabs(v.u - domain.uLower) <= kDegenerateSideTolerance) ||
           (surface.isDegenerateSide(wrSurface::kUpperU) &&
            std::fabs(v.u - domain.uUpper) <= kDegenerateSideTolerance) ||
           (surface.isDegenerateSide(wrSurface::kLowerV) &&
            std::fabs(v.v - domain.vLower) <= kDegenerateSideTolerance) ||
           (surface.isDegenerateSide(wrSurface::kUpperV) &&
            std::fabs(v.v - domain.vUpper) <= kDegenerateSideTolerance);
  };
  std::map<int32_t, std::vector<RingCorner>> rings;
  const int32_t inputTriangles = triangleCount();
  for (int32_t t = 0; t < inputTriangles; ++t) {
    if (faces[4 * t] == 0) continue;
    const wrLoopVertex& a = vertices[faces[4 * t + 1]];
    const wrLoopVertex& b = vertices[faces[4 * t + 2]];
    const wrLoopVertex& c = vertices[faces[4 * t + 3]];
    orientTriangle(faces, t, KvGePoint2d(a.u, a.v), KvGePoint2d(b.u, b.v), KvGePoint2d(c.u, c.v),
                   clockwiseWanted);
    if (kind == kKindKeepingEdgeVertices) continue;
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t i = faces[4 * t + 1 + j];
      const int32_t w = newIndex[i];
      if (vertices[i].onEdge && removable[w] && !onDegenerateSide(vertices[i]))
        rings[w].push_back({t, j});
    }
  }

  // Each ring is triangulated once, in ascending order of its centre; its new triangles join only
  // rings still to come, so the work is bounded by the corners there are.
  const KvGeParamInterval uPeriodRange(domain.uLower, domain.uUpper);
  const KvGeParamInterval vPeriodRange(domain.vLower, domain.vUpper);
  KvArray<int32_t> contour;
  KvArray<int32_t> ringFaces;
  for (auto& [w, corners] : rings) {
    bool hasCentre = false;
    KvGePoint2d centre;
    std::map<double, std::pair<int32_t, KvGePoint2d>> byAngle;
    for (const RingCorner& rc : corners) {
      if (faces[4 * rc.triangle] == 0) continue;
      if (!hasCentre) {
        const wrLoopVertex& own = vertices[faces[4 * rc.triangle + 1 + rc.corner]];
        centre = KvGePoint2d(own.u, own.v);
        hasCentre = true;
      }
      for (int32_t step = 1; step <= 2; ++step) {
        const int32_t i = faces[4 * rc.triangle + 1 + (rc.corner + step) % 3];
        KvGePoint2d moved = uv[i];
        shiftTowardByPeriods(centre, moved, uPeriodRange, vPeriodRange, domain.closedU,
                             domain.closedV);
        const double key = kTwoPi - (moved - centre).polarAngle();
        // A corner at no number has no place in the order; the map needs comparable keys.
        if (!std::isfinite(key)) continue;
        byAngle[key] = {i, moved};
      }
    }
    if (byAngle.empty()) continue;
    // The ring is triangulated where it was ordered: over its corners moved towards the centre.
    // Over the values before the move a ring across a seam would span the whole period.
    for (const auto& entry : byAngle)
      uv.writableAt(entry.second.first) = entry.second.second;
    contour.clear();
    contour.pushBack(int32_t(byAngle.size()));
    for (const auto& entry : byAngle)
      contour.pushBack(entry.second.first);
    ringFaces.clear();
    KvArray<int32_t> ring;
    for (const auto& entry : byAngle)
      ring.pushBack(entry.second.first);
    if (triangulateRingClosely(ring, uv, m.vertices, newIndex, *geometry, ringFaces) ||
        KvGeTess2::triangulateFaces(uv.data(), uv.length(), contour.data(), contour.length(),
                                    ringFaces, -1e-10)) {
      for (const RingCorner& rc : corners)
        faces.writableAt(4 * rc.triangle) = 0;
      for (int32_t r = 0; r + 3 < ringFaces.length(); r += 4) {
        const int32_t t = triangleCount();
        for (int32_t k = 0; k < 4; ++k)
          faces.pushBack(ringFaces[r + k]);
        orientTriangle(faces, t, uv[faces[4 * t + 1]], uv[faces[4 * t + 2]], uv[faces[4 * t + 3]],
                       clockwiseWanted);
        for (int32_t j = 0; j < 3; ++j) {
          const int32_t other = newIndex[faces[4 * t + 1 + j]];
          if (other <= w) continue;
          const auto entry = rings.find(other);
          if (entry != rings.end()) entry->second.push_back({t, j});
        }
      }
    }
  }

  KvArray<int32_t> output;
  KvGeVector3d planeNormal(0, 0, 0);
  for (int32_t t = 0; t < triangleCount(); ++t) {
    if (faces[4 * t] == 0) continue;
    if (loopsReversed) std::swap(cornerAt(faces, t, 0), cornerAt(faces, t, 2));
    const int32_t a = newIndex[faces[4 * t + 1]];
    const int32_t b = newIndex[faces[4 * t + 2]];
    const int32_t c = newIndex[faces[4 * t + 3]];
    const KvGePoint3d &pa = m.vertices.checkedAt(a), &pb = m.vertices.checkedAt(b),
                      &pc = m.vertices.checkedAt(c);
    if (pa.isEqualTo(pb) || pb.isEqualTo(pc) || pc.isEqualTo(pa)) continue;
    if (planar && planeNormal.isNotLongerThan(kvgeDefaultTolerance.equalPoint)) {
      planeNormal = (pb - pa).cross(pc - pa);
      if (std::fabs(planeNormal.normalizeGetLength(1e-300)) <= kZero)
        planeNormal = KvGeVector3d(0, 0, 0);
    }
    output.pushBack(a);
    output.pushBack(b);
    output.pushBack(c);
  }

  dropUnreachedPoints(output, m.vertices, planar ? nullptr : &m.vertexNormals, weldedSourceId,
                      mergedInto);

  // Edge table: for the edge from corner e of triangle k, the first and the latest triangle on
  // its welded ends {smaller, larger index}, -1 for the latter when no other triangle has them.
  // Sorted by their ends, ties in the order they come, the edges on the same ends stand side by
  // side, first to latest.
  const int32_t outputTriangles = output.length() / 3;
  auto edgeKey = [&](int32_t k, int32_t e) {
    const int32_t p = remapped(output[3 * k + e]);
    const int32_t q = remapped(output[3 * k + (e + 1) % 3]);
    return uint64_t(uint32_t(std::min(p, q))) << 32 | uint64_t(uint32_t(std::max(p, q)));
  };
  std::vector<std::pair<uint64_t, int32_t>> byEnds(size_t(3) * size_t(outputTriangles));
  for (int32_t k = 0; k < outputTriangles; ++k)
    for (int32_t e = 0; e < 3; ++e)
      byEnds[size_t(3 * k + e)] = {edgeKey(k, e), 3 * k + e};
  std::sort(byEnds.begin(), byEnds.end());
  std::vector<std::pair<int32_t, int32_t>> edgeTriangles(byEnds.size());
  for (size_t i = 0; i < byEnds.size();) {
    size_t end = i + 1;
    while (end < byEnds.size() && byEnds[end].first == byEnds[i].first)
      ++end;
    const int32_t first = byEnds[i].second / 3;
    const int32_t latest = end - i > 1 ? byEnds[end - 1].second / 3 : -1;
    for (; i < end; ++i)
      edgeTriangles[size_t(byEnds[i].second)] = {first, latest};
  }
  m.triangles.setWidthAndCount(uint32_t(output.length()), uint32_t(m.vertices.length()));
  m.triangles.assignFrom(output);
  if (planar)
    m.setSingleNormal(planeNormal);
  else
    m.computeTriangleNormals(loopsReversed);
  m.faceMarker = faceMarker;
  if (output.isEmpty()) return false;

  if (cache) {
    m.neighbours.setWidthAndCount(uint32_t(output.length()), uint32_t(outputTriangles));
    if (draw) {
      if (const KvGiMapper* mapper = draw->traits().getMapper())
        m.mapper = std::make_shared<KvGiMapper>(*mapper);
    }
  }
  KvArray<uint8_t> edgeValues;
  edgeValues.reserve(output.length());
  for (int32_t k = 0; k < outputTriangles; ++k) {
    for (int32_t e = 0; e < 3; ++e) {
      const auto [t1, t2] = edgeTriangles[size_t(3 * k + e)];
      const bool boundary = t2 < 0;
      uint8_t value = 1;
      if (!boundary) {
        value = 0;
        if (!planar) {
          const KvGeVector3d& n1 = m.triangleNormals.checkedAt(t1);
          const KvGeVector3d& n2 = m.triangleNormals.checkedAt(t2);
          KvGe::ErrorCondition status = KvGe::kOk;
          const KvGeTolerance parallel{kNormalLength, kNormalLength};
          const bool smooth = !n1.isNotLongerThan(kNormalLength) &&
                              !n2.isNotLongerThan(kNormalLength) &&
                              n1.parallelWithin(n2, parallel, status);
          value = smooth ? 0 : 2;
        }
      }
      edgeValues.pushBack(value);
      if (edgeColors)
        m.edgeMarkers.pushBack(boundary ? weldedSourceId.checkedAt(output[3 * k + e]) : 0);
      if (cache)
        m.neighbours.setAt(uint32_t(3 * k + e), boundary ? 0u : 1u + uint32_t(t1 == k ? t2 : t1));
    }
  }
  if (cache) {
    m.edgeFlags.pack(edgeValues);
    m.trimCapacity();
    cache->append(m);
  }
  if (draw) wrDrawFaceMesh(*draw, face, m, edgeValues, edgeColors, planar, true);
  return true;
}

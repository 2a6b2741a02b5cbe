#include "KvGeEdgeVertex.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeNewtonIteration.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace {

constexpr double kExactDistance = 1e-11;

// The point projected on the surface, next to the old (u, v) in periodic directions.
KvGePoint2d project(const KvGeVertexSurfaceParam& entry, const KvGePoint3d& point, double base) {
  KvGeParamOfOptions options;
  options.flags = kParamOfRefine;
  KvGePoint2d uv =
      kvgeSurfaceParamOf(*entry.surface, point, KvGeTolerance{1e-10, base}, &options);
  if (entry.valid) {
    KvGePoint2d wrapped;
    kvgeWrapUvNear(wrapped, uv, entry.uv, entry.surface, base);
    uv = wrapped;
  }
  return uv;
}

}  // namespace

void KvGeEdgeVertexData::init() {
  point = KvGePoint3d();
  surfaceParams.clear();
  mode = kNotClassified;
  tolerance = -1.0;
}

int32_t KvGeEdgeVertexData::addSurfaceParam(const KvGeVertexSurfaceParam& entry) {
  surfaceParams.push_back(entry);
  return static_cast<int32_t>(surfaceParams.size()) - 1;
}

bool KvGeEdgeVertexData::findSurfaceParam(const KvGeSurface* surface, KvGePoint2d& uv) const {
  for (const KvGeVertexSurfaceParam& e : surfaceParams) {
    if (e.surface == surface && e.valid) {
      uv = e.uv;
      return true;
    }
  }
  return false;
}

bool kvgeSolvePointOnThreeSurfaces(const KvGePoint3d& start, const KvGeVertexSurfaceParam entries[3],
                                   double limit, KvGePoint2d uvOut[3], KvGePoint3d& pointOut) {
  if (!kvgeIsUsableInversionInput(start)) throw KvError(eInvalidInput);
  for (int32_t i = 0; i < 3; ++i)
    if (!entries[i].surface) throw KvError(eInvalidInput);
  double x[6];
  for (int32_t i = 0; i < 3; ++i) {
    x[2 * i] = entries[i].uv.x;
    x[2 * i + 1] = entries[i].uv.y;
  }
  double residual = 0.0;
  const uint32_t status = kvgeEdgeNewtonSolve(
      6, x, residual, kvgeEdgeNewtonSettings(start),
      [&](const double* q, double& m, double* step) -> uint32_t {
        KvGeSurfaceFrame f[3];
        for (int32_t i = 0; i < 3; ++i)
          f[i] = kvgeSurfaceFrameAt(*entries[i].surface, KvGePoint2d(q[2 * i], q[2 * i + 1]));
        // The second point minus the first, and minus the third.
        const KvGeVector3d a = f[1].p - f[0].p, b = f[1].p - f[2].p;
        const double rhs[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        m = a.lengthSqrd() + b.lengthSqrd();
        double rows[6][6] = {};
        for (int32_t c = 0; c < 3; ++c) {
          rows[c][0] = -f[0].su[c];
          rows[c][1] = -f[0].sv[c];
          rows[c][2] = f[1].su[c];
          rows[c][3] = f[1].sv[c];
          rows[3 + c][2] = f[1].su[c];
          rows[3 + c][3] = f[1].sv[c];
          rows[3 + c][4] = -f[2].su[c];
          rows[3 + c][5] = -f[2].sv[c];
        }
        kvgeSolve6x6(rows, rhs, step);
        return 0;
      });
  if (kvgeEdgeNewtonFailed(status)) return false;
  KvGePoint3d p[3];
  for (int32_t i = 0; i < 3; ++i) {
    uvOut[i] = KvGePoint2d(x[2 * i], x[2 * i + 1]);
    p[i] = entries[i].surface->evalPoint(uvOut[i]);
  }
  if (p[0].distanceTo(start) > limit) return false;
  constexpr double kThird = 0.3333333333333333;
  pointOut = KvGePoint3d(kThird * (p[0].x + p[1].x + p[2].x), kThird * (p[0].y + p[1].y + p[2].y),
                         kThird * (p[0].z + p[1].z + p[2].z));
  return true;
}

void kvgeRefineEdgeVertex(KvGeEdgeVertexData& vertex, double base) {
  if (!kvgeIsUsableInversionInput(vertex.point) || !kvgeIsUsableInversionInput(base) ||
      !(base > 0.0))
    throw KvError(eInvalidInput);
  for (const KvGeVertexSurfaceParam& e : vertex.surfaceParams)
    if (!e.surface || (e.valid && !kvgeIsUsableInversionInput(e.uv))) throw KvError(eInvalidInput);

  // 1.
  vertex.mode = KvGeEdgeVertexData::kNotClassified;
  vertex.tolerance = -1.0;
  std::vector<KvGeVertexSurfaceParam>& entries = vertex.surfaceParams;
  const size_t n = entries.size();
  const auto finish = [&](double distance) {
    if (distance <= kExactDistance)
      vertex.setClassification(KvGeEdgeVertexData::kExact, 0.0);
    else
      vertex.setClassification(KvGeEdgeVertexData::kTolerant, distance);
  };

  // 2. How far the stored (u, v) are from the point.
  std::vector<double> d2(n), e2(n);
  std::vector<KvGePoint2d> projected(n);
  std::vector<bool> wasProjected(n, false);
  bool complete = true;
  double largest2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].valid) {
      d2[i] = (entries[i].surface->evalPoint(entries[i].uv) - vertex.point).lengthSqrd();
    } else {
      d2[i] = 1e100;
      complete = false;
    }
    largest2 = std::max(largest2, d2[i]);
  }
  if (std::sqrt(largest2) <= kExactDistance) return finish(0.0);

  // 3. The entries off the point are projected afresh.
  largest2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    e2[i] = d2[i];
    if (d2[i] > 1e-22) {
      projected[i] = project(entries[i], vertex.point, base);
      wasProjected[i] = true;
      e2[i] = (entries[i].surface->evalPoint(projected[i]) - vertex.point).lengthSqrd();
    }
    largest2 = std::max(largest2, std::min(d2[i], e2[i]));
  }
  double distance = std::sqrt(largest2);

  // 4. The projections put every surface on the point.
  if (distance <= kExactDistance) {
    for (size_t i = 0; i < n; ++i) {
      if (!wasProjected[i]) continue;
      entries[i].uv = projected[i];
      entries[i].valid = true;
    }
    return finish(0.0);
  }

  // 5. The surface points agree with each other, only not with the point: the point moves.
  if (complete && n > 0) {
    std::vector<KvGePoint3d> points(n);
    KvGeVector3d sum;
    for (size_t i = 0; i < n; ++i) {
      points[i] = entries[i].surface->evalPoint(entries[i].uv);
      sum += points[i].asVector();
    }
    const KvGePoint3d centre = KvGePoint3d::kOrigin + (1.0 / static_cast<double>(n)) * sum;
    if (std::all_of(points.begin(), points.end(),
                    [&](const KvGePoint3d& p) { return p.distanceTo(centre) <= kExactDistance; })) {
      vertex.point = centre;
      return finish(0.0);
    }
  }

  // 6. A projection is taken only where it at least halves the squared distance; then the three
  //    surfaces with the most independent normals.
  for (size_t i = 0; i < n; ++i) {
    if (wasProjected[i] && e2[i] <= 0.5 * d2[i]) {
      entries[i].uv = projected[i];
      entries[i].valid = true;
    }
  }
  std::vector<KvGeVector3d> normals(n);
  std::vector<bool> usable(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (!entries[i].valid) continue;
    normals[i] = kvgeSurfaceFrameAt(*entries[i].surface, entries[i].uv).normal;
    usable[i] = true;
  }
  int32_t best[3] = {-1, -1, -1};
  double bestValue = -1.0;
  for (size_t i = 0; i < n; ++i) {
    if (!usable[i]) continue;
    int32_t j = -1;
    double crossBest = 0.0001;
    for (size_t c = 0; c < n; ++c) {
      if (c == i || !usable[c]) continue;
      const double v = normals[i].cross(normals[c]).lengthSqrd();
      if (v > crossBest) {
        crossBest = v;
        j = static_cast<int32_t>(c);
      }
    }
    if (j < 0) continue;
    const KvGeVector3d ij = normals[i].cross(normals[j]);
    for (size_t k = 0; k < n; ++k) {
      if (k == i || static_cast<int32_t>(k) == j || !usable[k]) continue;
      const double v = std::fabs(ij.dotProduct(normals[k]));
      if (v > bestValue) {
        bestValue = v;
        best[0] = static_cast<int32_t>(i);
        best[1] = j;
        best[2] = static_cast<int32_t>(k);
      }
    }
  }
  if (best[0] < 0) return finish(distance);

  // 7. The common point of the three, kept when it brings every surface clearly nearer.
  const KvGeVertexSurfaceParam chosen[3] = {entries[best[0]], entries[best[1]], entries[best[2]]};
  KvGePoint2d solved[3];
  KvGePoint3d moved;
  if (kvgeSolvePointOnThreeSurfaces(vertex.point, chosen, std::max(10.0 * distance, 1000.0 * base),
                                    solved, moved)) {
    std::vector<KvGePoint2d> uv(n);
    for (size_t i = 0; i < n; ++i) {
      const int32_t slot = static_cast<int32_t>(std::find(best, best + 3, static_cast<int32_t>(i)) - best);
      uv[i] = slot < 3 ? solved[slot] : project(entries[i], moved, base);
    }
    double g = 0.0;
    for (size_t i = 0; i < n; ++i)
      g = std::max(g, entries[i].surface->evalPoint(uv[i]).distanceTo(moved));
    if (g < 0.9 * distance) {
      vertex.point = moved;
      for (size_t i = 0; i < n; ++i) {
        entries[i].uv = uv[i];
        entries[i].valid = true;
      }
      distance = g;
    }
  }
  // 8.
  finish(distance);
}

void kvgeWidenVertexTolerance(KvGeEdgeVertexData& vertex, const KvGeEdgeCurveData& record,
                              int32_t end) {
  if (end != 0 && end != 1) throw KvError(eInvalidIndex);
  KvGeVector3d x[1];
  const bool exact = record.evaluate(end == 0 ? record.lower : record.upper, 0, x);
  // An end that is not exact may lie anywhere within the record's tolerance.
  const double allowance = exact ? 0.0 : std::max(record.tolerance, 0.0);
  const double d = vertex.point.distanceTo(KvGePoint3d::kOrigin + x[0]) + allowance;
  if (d > std::max(vertex.tolerance, kExactDistance))
    vertex.setClassification(KvGeEdgeVertexData::kTolerant, d);
}

#include "KvGiTriangleTests.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

constexpr double kSnap = 1e-12;
const KvGeTolerance& globalTolerance() { return kvgeDefaultTolerance; }

double component(const P3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The triangle's interval on the line where the planes meet: parameters and boundary points.
struct Interval {
  double t[2];
  P3 at[2];
};

bool intervalOf(const double p[3], const double d[3], const P3 x[3], Interval& out) {
  int a, b, c;
  if (d[0] * d[1] > 0) {
    a = 2, b = 0, c = 1;
  } else if (d[0] * d[2] > 0) {
    a = 1, b = 0, c = 2;
  } else if (d[1] * d[2] > 0 || d[0] != 0) {
    a = 0, b = 1, c = 2;
  } else if (d[1] != 0) {
    a = 1, b = 0, c = 2;
  } else if (d[2] != 0) {
    a = 2, b = 0, c = 1;
  } else {
    return false;
  }
  const double fb = d[a] / (d[a] - d[b]), fc = d[a] / (d[a] - d[c]);
  out.t[0] = p[a] + (p[b] - p[a]) * fb;
  out.t[1] = p[a] + (p[c] - p[a]) * fc;
  out.at[0] = x[a] + (x[b] - x[a]) * fb;
  out.at[1] = x[a] + (x[c] - x[a]) * fc;
  return true;
}

// Projection plane axes dropping the normal's largest component.
void projectionAxes(const V3& n, int& i0, int& i1) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    i0 = 1, i1 = 2;
  } else if (ax > ay || ay < az) {
    i0 = 0, i1 = 1;
  } else {
    i0 = 0, i1 = 2;
  }
}

struct Flat {
  double x, y;
};

Flat flat(const P3& p, int i0, int i1) { return {component(p, i0), component(p, i1)}; }

// Edge a (from va to vb) against edge u (from ua to ub): 1 meet, -1 not; with touch, 0 for
// collinear contact.
int edgeEdge(const Flat& va, const Flat& vb, const Flat& ua, const Flat& ub, bool touch) {
  const double ax = vb.x - va.x, ay = vb.y - va.y;
  const double bx = ua.x - ub.x, by = ua.y - ub.y;
  const double cx = va.x - ua.x, cy = va.y - ua.y;
  const double f = ay * bx - ax * by;
  const double d = by * cx - bx * cy;
  if (touch && std::fabs(f) < 1e-10 && std::fabs(d) < 1e-10) {
    // Edges on one line touch only where their stretches overlap; two edges of one line that
    // lie apart do not.
    const double len2 = ax * ax + ay * ay;
    if (len2 <= 0) return 0;
    const double s0 = ((ua.x - va.x) * ax + (ua.y - va.y) * ay) / len2;
    const double s1 = ((ub.x - va.x) * ax + (ub.y - va.y) * ay) / len2;
    const double tolerance = 1e-10 / std::sqrt(len2);
    return std::max(s0, s1) >= -tolerance && std::min(s0, s1) <= 1 + tolerance ? 0 : -1;
  }
  const double e = ax * cy - ay * cx;
  if (f > 0) return (d >= 0 && d <= f && e >= 0 && e <= f) ? 1 : -1;
  if (f < 0) return (d <= 0 && d >= f && e <= 0 && e >= f) ? 1 : -1;
  return -1;
}

bool strictlyInside(const Flat& p, const Flat t[3]) {
  double s[3];
  for (int k = 0; k < 3; ++k) {
    const Flat& a = t[k];
    const Flat& b = t[(k + 1) % 3];
    s[k] = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  }
  return (s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0);
}

double segmentParameter(const P3& p, const P3& a, const P3& b) {
  const V3 ab = b - a;
  const double l = ab.lengthSqrd();
  if (l <= globalTolerance().equalVector * globalTolerance().equalVector) return 0.0;
  return (p - a).dotProduct(ab) / l;
}

}  // namespace

void kvgiTrianglePlane(const P3 tri[3], V3& normal, double& offset) {
  normal = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
  const double length = normal.length();
  if (length > 1e-10) normal = normal * (1.0 / length);
  offset = -normal.dotProduct(tri[0].asVector());
}

int kvgiCoplanarTrianglesOverlap(const V3& n, const P3 v[3], const P3 u[3]) {
  int i0, i1;
  projectionAxes(n, i0, i1);
  Flat fv[3], fu[3];
  for (int k = 0; k < 3; ++k) {
    fv[k] = flat(v[k], i0, i1);
    fu[k] = flat(u[k], i0, i1);
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (edgeEdge(fv[a], fv[(a + 1) % 3], fu[b], fu[(b + 1) % 3], false) == 1) return 1;
  if (strictlyInside(fv[0], fu) || strictlyInside(fu[0], fv)) return 1;
  return -1;
}

int kvgiCoplanarTrianglesTouch(const V3& n, const P3 v[3], const P3 u[3], bool allowExchange) {
  int i0, i1;
  projectionAxes(n, i0, i1);
  Flat fv[3], fu[3];
  for (int k = 0; k < 3; ++k) {
    fv[k] = flat(v[k], i0, i1);
    fu[k] = flat(u[k], i0, i1);
  }
  int ones = 0, zeros = 0, named = -1;
  for (int a = 0; a < 3; ++a) {
    bool zero = false, one = false;
    for (int b = 0; b < 3; ++b) {
      const int r = edgeEdge(fv[a], fv[(a + 1) % 3], fu[b], fu[(b + 1) % 3], true);
      if (r == 0) {
        zero = true;
        named = (b + 2) % 3;  // the vertex of u opposite the edge b-(b+1)
      }
      one = one || r == 1;
    }
    if (zero)
      ++zeros;
    else if (one)
      ++ones;
  }
  const auto coincide = [&](const P3& p) {
    for (int k = 0; k < 3; ++k)
      if (p.isEqualTo(v[k], globalTolerance())) return true;
    return false;
  };
  if (zeros > 1) return 0;
  if (zeros == 1) {
    const bool inside = named >= 0 && strictlyInside(fu[named], fv);
    if (ones == 0) return inside ? 1 : 0;
    if (ones == 1) return allowExchange ? kvgiCoplanarTrianglesTouch(n, u, v, false) : 0;
    if (inside) return 1;
    const P3& o1 = u[(named + 1) % 3];
    const P3& o2 = u[(named + 2) % 3];
    return coincide(o1) && coincide(o2) ? 0 : 1;
  }
  if (ones == 1 || ones == 3) return 1;
  if (ones == 2) {
    for (int k = 0; k < 3; ++k)
      if (coincide(u[k])) return 0;
    return 1;
  }
  return strictlyInside(fv[0], fu) || strictlyInside(fu[0], fv) ? 1 : -1;
}

int kvgiIntersectTriangles(const P3 v[3], const P3 u[3], const V3& nv, double dv, const V3& nu,
                           double du, bool& coplanar, P3* segmentStart, P3* segmentEnd,
                           bool touchAware) {
  coplanar = false;
  double dU[3], dV[3];
  for (int k = 0; k < 3; ++k) {
    dU[k] = nv.dotProduct(u[k].asVector()) + dv;
    if (std::fabs(dU[k]) < kSnap) dU[k] = 0;
  }
  if (dU[0] * dU[1] > 0 && dU[0] * dU[2] > 0) return -1;
  for (int k = 0; k < 3; ++k) {
    dV[k] = nu.dotProduct(v[k].asVector()) + du;
    if (std::fabs(dV[k]) < kSnap) dV[k] = 0;
  }
  if (dV[0] * dV[1] > 0 && dV[0] * dV[2] > 0) return -1;
  const V3 d = nv.cross(nu);
  int axis = 0;
  if (std::fabs(d.z) > std::fabs(d.y) && std::fabs(d.z) > std::fabs(d.x))
    axis = 2;
  else if (std::fabs(d.y) > std::fabs(d.x))
    axis = 1;
  const double pv[3] = {component(v[0], axis), component(v[1], axis), component(v[2], axis)};
  const double pu[3] = {component(u[0], axis), component(u[1], axis), component(u[2], axis)};
  Interval iv, iu;
  const auto coplanarTest = [&] {
    coplanar = true;
    return touchAware ? kvgiCoplanarTrianglesTouch(nv, v, u, true)
                      : kvgiCoplanarTrianglesOverlap(nv, v, u);
  };
  if (!intervalOf(pv, dV, v, iv)) return coplanarTest();
  // U on V's plane leaves U no interval to compare; the coplanar test answers rather than an
  // interval that was never computed.
  if (!intervalOf(pu, dU, u, iu)) return coplanarTest();
  if (iv.t[0] > iv.t[1]) {
    std::swap(iv.t[0], iv.t[1]);
    std::swap(iv.at[0], iv.at[1]);
  }
  if (iu.t[0] > iu.t[1]) {
    std::swap(iu.t[0], iu.t[1]);
    std::swap(iu.at[0], iu.at[1]);
  }
  if (iv.t[1] < iu.t[0] || iu.t[1] < iv.t[0]) return -1;
  const auto crossesPlane = [](const double dist[3]) {
    int positive = 0, negative = 0, zero = 0;
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(dist[k]) >= kSnap && dist[k] > 0)
        ++positive;
      else if (std::fabs(dist[k]) >= kSnap)
        ++negative;
      else
        ++zero;
    }
    return zero <= 1 && positive >= 1 && negative >= 1;
  };
  const bool crossing = crossesPlane(dV) && crossesPlane(dU);
  if (!segmentStart || !segmentEnd) return crossing ? 1 : 0;
  const bool fromU = !(iv.t[0] > iu.t[0]);
  *segmentStart = fromU ? iu.at[0] : iv.at[0];
  if (iu.t[1] < iv.t[1] || (iu.t[1] == iv.t[1] && fromU))
    *segmentEnd = iu.at[1];
  else
    *segmentEnd = iv.at[1];
  if (crossing && segmentStart->isEqualTo(*segmentEnd, globalTolerance())) return 0;
  return crossing ? 1 : 0;
}

bool kvgiTriangleContainsPoint(const P3 tri[3], const P3& p, double tp, const V3* normal,
                               const double* offset, bool checkPlane) {
  V3 n;
  double d;
  if (normal && offset) {
    n = *normal;
    d = *offset;
  } else {
    kvgiTrianglePlane(tri, n, d);
  }
  if (checkPlane && std::fabs(n.dotProduct(p.asVector()) + d) > tp) return false;
  const V3 w0 = tri[0] - p, w1 = tri[1] - p, w2 = tri[2] - p;
  const double a = w0.cross(w1).dotProduct(n);
  const double b = w2.cross(w0).dotProduct(n);
  const double c = w1.cross(w2).dotProduct(n);
  const auto onEdge = [tp, &p](const P3& s, const P3& e) {
    const double t = segmentParameter(p, s, e);
    return t >= -tp && t <= 1 + tp;
  };
  if (std::fabs(a) < tp) return onEdge(tri[0], tri[1]);
  if (std::fabs(b) < tp) return onEdge(tri[2], tri[0]);
  if (a * b < 0) return false;
  if (std::fabs(c) < tp) return onEdge(tri[1], tri[2]);
  return !(c * b < 0);
}

int kvgiIntersectSegmentTriangle(const P3 tri[3], const P3& s, const P3& e, double tp, P3& point,
                                 double& parameter, const V3* normal, const double* offset) {
  V3 n;
  double d;
  if (normal && offset) {
    n = *normal;
    d = *offset;
  } else {
    kvgiTrianglePlane(tri, n, d);
  }
  const double l = n.dotProduct(e - s);
  if (std::fabs(l) < tp) return 0;
  const double o = n.dotProduct(s.asVector());
  double u;
  if (std::fabs(o + d) < tp)
    u = 0;
  else if (std::fabs(l + o + d) < tp)
    u = 1;
  else
    u = (-o - d) / l;
  if (!(u > -tp && u < 1 + tp)) return 0;
  P3 x;
  if (std::fabs(u) < tp) {
    u = 0;
    x = s;
  } else if (std::fabs(1 - u) < tp) {
    u = 1;
    x = e;
  } else {
    x = s + (e - s) * u;
  }
  if (!kvgiTriangleContainsPoint(tri, x, tp, &n, &d, false)) return 0;
  point = x;
  parameter = u;
  return 1;
}

int kvgiIntersectTrianglesByEdges(const P3 a[3], const P3 b[3], const KvGeTolerance& tol, P3& p1,
                                  P3& p2, const V3* normalA, const double* offsetA,
                                  const V3* normalB, const double* offsetB) {
  if (!a || !b) return 0;
  V3 na, nb;
  double da, db;
  if (normalA && offsetA) {
    na = *normalA;
    da = *offsetA;
  } else {
    kvgiTrianglePlane(a, na, da);
  }
  if (normalB && offsetB) {
    nb = *normalB;
    db = *offsetB;
  } else {
    kvgiTrianglePlane(b, nb, db);
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  if (na.parallelWithin(nb, tol, status)) return 0;
  const double tp = tol.equalPoint;
  int found = 0;
  double u1 = 0, u2 = 0;
  const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int side = 0; side < 2; ++side) {
    const P3* from = side == 0 ? a : b;
    const P3* onto = side == 0 ? b : a;
    const V3& n = side == 0 ? nb : na;
    const double& d = side == 0 ? db : da;
    for (const auto& edge : edges) {
      P3 x;
      double u;
      if (!kvgiIntersectSegmentTriangle(onto, from[edge[0]], from[edge[1]], tp, x, u, &n, &d))
        continue;
      if (found == 0) {
        p1 = x;
        u1 = u;
        found = 1;
        continue;
      }
      p2 = x;
      u2 = u;
      if (p2.isEqualTo(p1, globalTolerance())) continue;
      const auto atCorner = [tp](double t) { return std::fabs(t) <= tp || std::fabs(1 - t) <= tp; };
      return atCorner(u1) && atCorner(u2) ? 3 : 2;
    }
  }
  return found;
}

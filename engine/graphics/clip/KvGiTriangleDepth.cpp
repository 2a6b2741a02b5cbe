// Penetration depth (intersection test on the hulls' difference, then the expanding polytope)
// and the distance of two triangles.
#include <algorithm>
#include <cmath>

#include "KvGiTriangleTests.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

const KvGeTolerance& globalTolerance() { return kvgeDefaultTolerance; }

V3 unit(const V3& v) {
  const double l = v.length();
  return l > 0 ? v * (1.0 / l) : v;
}

// a x (b x c) as b (a . c) - c (a . b).
V3 tripleCross(const V3& a, const V3& b, const V3& c) {
  return b * a.dotProduct(c) - c * a.dotProduct(b);
}

const P3& supportPoint(int32_t count, const P3* points, const V3& d) {
  int32_t best = 0;
  double bestDot = points[0].asVector().dotProduct(d);
  for (int32_t i = 1; i < count; ++i) {
    const double dot = points[i].asVector().dotProduct(d);
    if (dot > bestDot) {
      bestDot = dot;
      best = i;
    }
  }
  return points[best];
}

P3 minkowskiSupport(int32_t countA, const P3* a, int32_t countB, const P3* b, const V3& d) {
  const P3& pa = supportPoint(countA, a, d);
  const P3& pb = supportPoint(countB, b, -d);
  return P3(0, 0, 0) + (pa - pb);
}

P3 centroid(int32_t count, const P3* points) {
  V3 sum(0, 0, 0);
  for (int32_t i = 0; i < count; ++i)
    sum += points[i].asVector();
  sum = sum * (1.0 / count);
  return P3(sum.x, sum.y, sum.z);
}

// One step of the intersection test: shrinks the simplex to the feature nearest the origin and
// turns d towards the origin; true when the simplex holds the origin.
bool updateSimplex(KvGiGjkSimplex& s, V3& d, double tv) {
  P3* p = s.points;
  switch (s.count) {
    case 1:
      if (p[0].isEqualTo(P3(0, 0, 0), globalTolerance())) return true;
      d = -d;
      return false;
    case 2: {
      const V3 ab = p[1] - p[0];
      d = tripleCross(ab, -p[0].asVector(), ab);
      return d.length() <= tv;
    }
    case 3: {
      const V3 n = (p[2] - p[0]).cross(p[1] - p[0]);
      if (n.length() <= tv) return true;
      d = n.dotProduct(-p[0].asVector()) >= 0 ? n : -n;
      return false;
    }
    default: {
      const V3 toOrigin = -p[3].asVector();
      const V3 na = (p[0] - p[3]).cross(p[1] - p[3]);
      const V3 nb = (p[2] - p[3]).cross(p[0] - p[3]);
      const V3 nc = (p[1] - p[3]).cross(p[2] - p[3]);
      P3 keep[3];
      if (na.dotProduct(toOrigin) > 0) {
        keep[0] = p[0], keep[1] = p[1], keep[2] = p[3];
        d = na;
      } else if (nb.dotProduct(toOrigin) > 0) {
        keep[0] = p[0], keep[1] = p[3], keep[2] = p[2];
        d = nb;
      } else if (nc.dotProduct(toOrigin) > 0) {
        keep[0] = p[3], keep[1] = p[1], keep[2] = p[2];
        d = nc;
      } else {
        return true;
      }
      std::copy(keep, keep + 3, p);
      s.count = 3;
      return false;
    }
  }
}

struct Face {
  P3 p[3];
  V3 n;
};

}  // namespace

KvGeVector3d kvgiFallbackDirection(const V3& v) {
  // Signs turned against (y, x, 0) and (0, z, y), which are perpendicular to v only when one of
  // its components is 0: the polytope needs a normal across the degenerate edge.
  if (std::fabs(v.x) >= 0.5773500204086304) return V3(v.y, -v.x, 0);
  return V3(0, v.z, -v.y);
}

KvGeVector3d kvgiPolytopeFaceNormal(const P3& a, const P3& b, const P3& c, double tv) {
  V3 n = (b - a).cross(c - a);
  if (n.length() > tv) return unit(n);
  if ((a - b).length() <= tv && (b - c).length() <= tv) {
    n = a.asVector();
    return n.length() > tv ? unit(n) : n;
  }
  const bool abUsable = (b - a).length() > tv;
  const V3 e = unit(abUsable ? b - a : c - b);
  const V3 q = (abUsable ? a : b).asVector();
  n = e.cross(q.cross(e));
  if (n.length() > tv) return unit(n);
  return unit(kvgiFallbackDirection(e));
}

bool kvgiGjkIntersect(int32_t countA, const P3* a, int32_t countB, const P3* b,
                      KvGiGjkSimplex& simplex, int32_t limit) {
  simplex.count = 0;
  if (countA <= 0 || countB <= 0) return false;
  const double tv = globalTolerance().equalVector;
  V3 d = centroid(countB, b) - centroid(countA, a);
  if (d.length() <= tv) {
    bool found = false;
    for (int32_t i = 0; i < countB && !found; ++i) {
      d = b[i] - a[0];
      found = d.length() > tv;
    }
    if (!found) return false;
  }
  for (int32_t step = 1; step <= limit + 1; ++step) {
    const P3 w = minkowskiSupport(countA, a, countB, b, d);
    if (simplex.count == 4) return false;
    simplex.points[simplex.count++] = w;
    if (w.asVector().dotProduct(d) < 0) return false;
    if (updateSimplex(simplex, d, tv)) return true;
  }
  return false;
}

double kvgiEpaPenetrationDepth(const KvGiGjkSimplex& simplex, int32_t countA, const P3* a,
                               int32_t countB, const P3* b, const KvGeTolerance& tol) {
  if (simplex.count < 4) return 0;
  const double tv = tol.equalVector, tp = tol.equalPoint;
  constexpr int kMaxFaces = 64, kMaxEdges = 32, kMaxIterations = 64;
  Face faces[kMaxFaces];
  int faceCount = 0;
  const auto addFace = [&](const P3& p0, const P3& p1, const P3& p2) {
    Face& f = faces[faceCount++];
    f.p[0] = p0, f.p[1] = p1, f.p[2] = p2;
    f.n = kvgiPolytopeFaceNormal(p0, p1, p2, tv);
  };
  const P3* s = simplex.points;
  addFace(s[3], s[0], s[1]);
  addFace(s[3], s[1], s[2]);
  addFace(s[3], s[2], s[0]);
  addFace(s[0], s[2], s[1]);
  double best = 0;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    int closest = 0;
    double dmin = faces[0].n.dotProduct(faces[0].p[0].asVector());
    for (int i = 1; i < faceCount; ++i) {
      const double dist = faces[i].n.dotProduct(faces[i].p[0].asVector());
      if (dist < dmin) {
        dmin = dist;
        closest = i;
      }
    }
    best = dmin;
    const V3 n = faces[closest].n;
    const P3 w = minkowskiSupport(countA, a, countB, b, n);
    if (std::fabs(w.asVector().dotProduct(n) - dmin) < tp) return dmin;
    P3 edges[kMaxEdges][2];
    int edgeCount = 0;
    const auto sameEdge = [tv](const P3& x, const P3& y) {
      return (x - y).equalsComponentwise(V3(0, 0, 0), tv);
    };
    for (int i = 0; i < faceCount;) {
      if ((w - faces[i].p[0]).dotProduct(faces[i].n) > 0) {
        for (int k = 0; k < 3; ++k) {
          const P3& e0 = faces[i].p[k];
          const P3& e1 = faces[i].p[(k + 1) % 3];
          bool removed = false;
          for (int j = 0; j < edgeCount && !removed; ++j) {
            if (sameEdge(edges[j][0], e1) && sameEdge(edges[j][1], e0)) {
              edges[j][0] = edges[edgeCount - 1][0];
              edges[j][1] = edges[edgeCount - 1][1];
              --edgeCount;
              removed = true;
            }
          }
          if (!removed && edgeCount < kMaxEdges) {
            edges[edgeCount][0] = e0;
            edges[edgeCount][1] = e1;
            ++edgeCount;
          }
        }
        faces[i] = faces[--faceCount];
      } else {
        ++i;
      }
    }
    for (int j = 0; j < edgeCount; ++j) {
      if (faceCount >= kMaxFaces - 1) return best;
      addFace(edges[j][0], edges[j][1], w);
      Face& f = faces[faceCount - 1];
      if (f.n.dotProduct(f.p[0].asVector()) + tp < 0) {
        std::swap(f.p[0], f.p[1]);
        f.n = -f.n;
      }
    }
    if (faceCount == 0) return best;
  }
  return best;
}

double kvgiConvexPenetrationDepth(int32_t countA, const P3* a, int32_t countB, const P3* b,
                                  bool depth, const KvGeTolerance& tol) {
  KvGiGjkSimplex simplex;
  if (!kvgiGjkIntersect(countA, a, countB, b, simplex, 100)) return -1;
  return depth ? kvgiEpaPenetrationDepth(simplex, countA, a, countB, b, tol) : 1;
}

double kvgiTrianglePenetrationDepth(const P3* v, const P3* u, const V3* nv, double dv, const V3* nu,
                                    double du) {
  if (!v || !u || !nv || !nu) return -2;
  bool coplanar = false;
  P3 s0, s1;
  const int r = kvgiIntersectTriangles(v, u, *nv, dv, *nu, du, coplanar, &s0, &s1, false);
  if (r < 0) return -1;
  if (coplanar || r == 0) return 0;
  return kvgiConvexPenetrationDepth(3, v, 3, u, true, KvGeTolerance{1e-10, 1e-10});
}

void kvgiSegmentClosestPoints(const P3& p, const V3& a, const P3& q, const V3& b, P3& x, P3& y,
                              V3& separating) {
  const V3 t = q - p;
  const double aa = a.dotProduct(a), bb = b.dotProduct(b), ab = a.dotProduct(b);
  const double at = a.dotProduct(t), bt = b.dotProduct(t);
  double tt = 0, uu = 0;
  int tCode = 0, uCode = 0;  // 0 at 0, 1 at 1, 2 inside
  const auto clamp = [](double v, int& code) {
    if (v <= 0) {
      code = 0;
      return 0.0;
    }
    if (v >= 1) {
      code = 1;
      return 1.0;
    }
    code = 2;
    return v;
  };
  if (aa < 1e-20) {
    if (bb < 1e-20) {
      x = p;
      y = q;
      separating = q - p;
      return;
    }
    tt = 0;
    tCode = 0;
  }
  bool solveT = aa >= 1e-20;
  if (aa >= 1e-20) {
    if (bb < 1e-20) {
      uu = 0;
      uCode = 0;
    } else if (aa * bb - ab * ab < 1e-20) {
      tt = 0;
      tCode = 0;
    } else {
      tt = clamp((bb * at - ab * bt) / (aa * bb - ab * ab), tCode);
    }
  }
  if (bb >= 1e-20) {
    const double u = (ab * tt - bt) / bb;
    if (u >= 0 && u <= 1) {
      uu = u;
      uCode = 2;
      solveT = false;
    } else {
      uu = clamp(u, uCode);
    }
  }
  if (solveT) tt = clamp((at + ab * uu) / aa, tCode);
  x = p + a * tt;
  y = q + b * uu;
  if (tCode <= 1 && uCode <= 1) {
    separating = y - x;
  } else if (tCode == 2 && uCode == 0) {
    separating = a.cross(t.cross(a));
  } else if (tCode == 2 && uCode == 1) {
    separating = a.cross((y - p).cross(a));
  } else if (uCode == 2 && tCode == 0) {
    separating = b.cross(t.cross(b));
  } else if (uCode == 2 && tCode == 1) {
    separating = b.cross((q - x).cross(b));
  } else {
    separating = a.cross(b);
    if (separating.dotProduct(t) < 0) separating = -separating;
  }
}

double kvgiTriangleDistance(const P3* s, const V3* sn, const P3* t, const V3* tn, P3* closestOnS,
                            P3* closestOnT) {
  if (!s || !sn || !t || !tn) return -1;
  const V3 se[3] = {s[1] - s[0], s[2] - s[1], s[0] - s[2]};
  const V3 te[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
  double minimum = (s[0] - t[0]).lengthSqrd() + 1;
  P3 bestS = s[0], bestT = t[0];
  bool apart = false;
  const auto report = [&](double distance, const P3& onS, const P3& onT) {
    if (closestOnS) *closestOnS = onS;
    if (closestOnT) *closestOnT = onT;
    return distance;
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      P3 x, y;
      V3 vec;
      kvgiSegmentClosestPoints(s[i], se[i], t[j], te[j], x, y, vec);
      const V3 between = y - x;
      const double d2 = between.lengthSqrd();
      if (d2 <= minimum) {
        minimum = d2;
        bestS = x;
        bestT = y;
        double av = (s[(i + 2) % 3] - x).dotProduct(vec);
        double bv = (t[(j + 2) % 3] - y).dotProduct(vec);
        if (av <= 0 && bv >= 0) return report(std::sqrt(d2), x, y);
        av = std::max(av, 0.0);
        bv = std::min(bv, 0.0);
        if (between.dotProduct(vec) - av + bv > 0) apart = true;
      }
    }
  }
  // A vertex of one triangle over the other's face.
  const auto vertexOverFace = [&](const P3* f, const V3& fn, const V3* fe, const P3* o,
                                  bool faceIsS) -> double {
    const double nn = fn.lengthSqrd();
    if (!(nn > 1e-20)) return -1;
    double value[3];
    for (int k = 0; k < 3; ++k)
      value[k] = (f[0] - o[k]).dotProduct(fn);
    int pick = -1;
    if (value[0] > 0 && value[1] > 0 && value[2] > 0) {
      pick = value[0] < value[1] ? 0 : 1;
      if (value[2] < value[pick]) pick = 2;
    } else if (value[0] < 0 && value[1] < 0 && value[2] < 0) {
      pick = value[0] > value[1] ? 0 : 1;
      if (value[2] > value[pick]) pick = 2;
    }
    if (pick < 0) return -1;
    apart = true;
    const P3& vertex = o[pick];
    for (int k = 0; k < 3; ++k)
      if ((vertex - f[k]).dotProduct(fn.cross(fe[k])) <= 0) return -1;
    const double distance = std::fabs(value[pick]) / std::sqrt(nn);
    const P3 foot = vertex + fn * (value[pick] / nn);
    return faceIsS ? report(distance, foot, vertex) : report(distance, vertex, foot);
  };
  double r = vertexOverFace(s, *sn, se, t, true);
  if (r >= 0) return r;
  r = vertexOverFace(t, *tn, te, s, false);
  if (r >= 0) return r;
  if (!apart) return report(0, bestS, bestT);
  return report(std::sqrt(minimum), bestS, bestT);
}

#ifndef KV_MD_BODY_MEASURES_H
#define KV_MD_BODY_MEASURES_H

// Area and volume of a modeller body computed from its faces alone, as an oracle for modelling
// operations. Planar faces: the vector area 1/2 of the loop integral of x cross dx along the
// edges' 3D curves in the coedges' directions. Cylinder faces: closed form in the face's
// parameter plane by Green's theorem on the coedges' parameter curves. The volume is the
// divergence theorem, 1/3 of the sum over faces of the integral of x . n.
// Faces of any other surface: the same integrals over the face's parameter region by Green's
// theorem on the coedges' parameter curves and the pole lines and parameter box sides the loops
// leave open, the integrand along u integrated numerically (see parametricFaceMeasure); they
// rely on the loops running as the modeller orients them.

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"

namespace kvmdtest {

struct GaussRule {
  std::vector<double> nodes, weights;
};

// Legendre nodes by Newton's method on P_n, weights 2 / ((1 - x^2) P_n'(x)^2).
inline const GaussRule& gaussRule() {
  static const GaussRule rule = [] {
    constexpr int kPoints = 16;
    GaussRule g;
    for (int i = 1; i <= kPoints; ++i) {
      double x = std::cos(M_PI * (i - 0.25) / (kPoints + 0.5));
      double dp = 0.0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= kPoints; ++k) {
          const double pk = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = pk;
        }
        dp = kPoints * (x * p1 - p0) / (x * x - 1.0);
        const double step = p1 / dp;
        x -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      g.nodes.push_back(x);
      g.weights.push_back(2.0 / ((1.0 - x * x) * dp * dp));
    }
    return g;
  }();
  return rule;
}

// The integral of f over [a, b] in 16 pieces of 16 points each.
template <class F>
double integrate(double a, double b, F&& f) {
  constexpr int kPieces = 16;
  const GaussRule& rule = gaussRule();
  double sum = 0.0;
  const double width = (b - a) / kPieces;
  for (int piece = 0; piece < kPieces; ++piece) {
    const double mid = a + (piece + 0.5) * width;
    for (size_t i = 0; i < rule.nodes.size(); ++i)
      sum += rule.weights[i] * f(mid + 0.5 * width * rule.nodes[i]) * 0.5 * width;
  }
  return sum;
}

// 1/2 the integral of x cross dx over the face's loops, along each coedge's direction.
inline KvGeVector3d planarVectorArea(const KvMdFace& face) {
  KvGeVector3d total(0, 0, 0);
  for (const KvMdLoop* loop : face.loops)
    for (const KvMdCoedge* coedge : loop->coedges) {
      const KvMdEdge* edge = coedge->edge;
      const double sign = coedge->runsAgainstCurve3d() ? -1.0 : 1.0;
      double part[3] = {0.0, 0.0, 0.0};
      for (int axis = 0; axis < 3; ++axis) {
        const double value =
            integrate(edge->domain.lowerBound, edge->domain.upperBound, [&](double t) {
              KvGeVector3d d;
              const KvGeVector3d p = edge->curve3d->evaluate(t, 1, &d).asVector();
              const KvGeVector3d w = p.cross(d);
              return axis == 0 ? w.x : axis == 1 ? w.y : w.z;
            });
        part[axis] = 0.5 * sign * value;
      }
      total += KvGeVector3d(part[0], part[1], part[2]);
    }
  return total;
}

// Loop integrals over the face's parameter curves of u dv, u cos v dv and u sin v dv.
inline void cylinderLoopIntegrals(const KvMdFace& face, double& area, double& cosine,
                                  double& sine) {
  area = cosine = sine = 0.0;
  for (const KvMdLoop* loop : face.loops)
    for (const KvMdCoedge* coedge : loop->coedges) {
      const KvGeVector2d shift = coedge->uvShift();
      const double sign = coedge->reversed ? -1.0 : 1.0;
      auto along = [&](auto weight) {
        return sign *
               integrate(coedge->domain.lowerBound, coedge->domain.upperBound, [&](double t) {
                 KvGePoint2d p;
                 KvGeVector2d d;
                 coedge->curve2d->evaluate(p, t, 1, &d);
                 const double u = p.x + shift.x, v = p.y + shift.y;
                 return u * weight(v) * d.y;
               });
      };
      area += along([](double) { return 1.0; });
      cosine += along([](double v) { return std::cos(v); });
      sine += along([](double v) { return std::sin(v); });
    }
}

struct FaceMeasure {
  double area = 0.0;
  double fluxOfPosition = 0.0;  // the integral of x . n with n pointing away from the face
};

// With n = Sp x Sq and F(p, q) the integral from a fixed p0 to p of f(s, q) ds, the loop integral
// of F dq around the face's parameter region is the integral of f over the region, signed by the
// boundary's turning in the (p, q) plane. The loops of a face turn counter-clockwise seen from
// its outward normal, so they turn counter-clockwise in (p, q) exactly where n points outward;
// for f = x . n the signed integral is then the outward flux, for f = |n| the area.
// (p, q) is (u, v), or (v, u) on a surface whose poles are v lines or whose loops wrap around in
// u alone, so that the sides the loops leave open are p lines.
// The loops alone need not bound the region: a loop that meets a pole leaves a gap along the
// pole's parameter line, a loop running once around the closed direction q leaves the region
// open towards a pole, and loops that only cut holes (or no loops at all) leave the whole
// parameter box as the outer boundary. Those sides are added here. A face whose loops wrap
// around in both directions has no region this can find: NaN, so that no check passes on it.
struct ParameterPath {
  const KvMdCoedge* coedge = nullptr;  // null: the segment p = atP from q0 to q1
  double atP = 0.0, q0 = 0.0, q1 = 0.0;
};

struct ParameterRegionIntegrals {
  double parameterArea = 0.0;  // the loop integral of p dq
  double area = 0.0;           // of |n|, signed by the boundary's turning
  double flux = 0.0;           // of x . n
};

inline FaceMeasure parametricFaceMeasure(const KvMdFace& face) {
  const KvGeSurface& surface = *face.surface;
  KvArray<double> uPoles, vPoles;
  surface.getDegenerateBoundaries(&uPoles, &vPoles, nullptr, nullptr, kvgeDefaultTolerance);
  KvGeParamInterval uRange, vRange;
  surface.getEnvelope(uRange, vRange);

  auto endsOf = [](const KvMdCoedge& coedge, KvGePoint2d& from, KvGePoint2d& to) {
    const KvGeVector2d shift = coedge.uvShift();
    const KvGePoint2d a = coedge.curve2d->evalPoint(coedge.domain.lowerBound) + shift;
    const KvGePoint2d b = coedge.curve2d->evalPoint(coedge.domain.upperBound) + shift;
    from = coedge.reversed ? b : a;
    to = coedge.reversed ? a : b;
  };
  auto span = [](const KvGeParamInterval& range) {
    return range.isBounded() ? range.upperBound - range.lowerBound : 0.0;
  };
  const double closeness = 1e-9 * std::max({1.0, span(uRange), span(vRange)});
  // A coedge on an edge collapsed to a point may carry no parameter curve (a cone's apex): it
  // bounds nothing, and the side it leaves open is closed along its pole as any other.
  auto traced = [](const KvMdLoop& loop) {
    std::vector<const KvMdCoedge*> coedges;
    for (const KvMdCoedge* coedge : loop.coedges)
      if (coedge->curve2d) coedges.push_back(coedge);
    return coedges;
  };
  bool wrapsInU = false, wrapsInV = false;
  for (const KvMdLoop* loop : face.loops) {
    KvGeVector2d travel(0.0, 0.0);
    for (const KvMdCoedge* coedge : traced(*loop)) {
      KvGePoint2d from, to;
      endsOf(*coedge, from, to);
      travel += to - from;
    }
    wrapsInU = wrapsInU || std::fabs(travel.x) > closeness;
    wrapsInV = wrapsInV || std::fabs(travel.y) > closeness;
  }
  const bool swapped = (uPoles.isEmpty() && !vPoles.isEmpty()) || (wrapsInU && !wrapsInV);
  if (swapped ? wrapsInV : wrapsInU) return {std::nan(""), std::nan("")};
  const KvArray<double>& poles = swapped ? vPoles : uPoles;
  const KvGeParamInterval& pRange = swapped ? vRange : uRange;
  const KvGeParamInterval& qRange = swapped ? uRange : vRange;
  auto pq = [&](const KvGePoint2d& uv) {
    return swapped ? KvGePoint2d(uv.y, uv.x) : uv;
  };
  auto atPole = [&](double p) {
    for (double pole : poles)
      if (std::fabs(p - pole) <= closeness) return true;
    return false;
  };
  // +1 where the loops turn counter-clockwise in (p, q): Sp x Sq along the outward normal.
  const double turning = (surface.isLeftHanded() ? -1.0 : 1.0) * (face.reversed ? -1.0 : 1.0) *
                         (swapped ? -1.0 : 1.0);

  std::vector<ParameterPath> paths;
  double winding = 0.0;  // of the loops, along q
  for (const KvMdLoop* loop : face.loops) {
    const std::vector<const KvMdCoedge*> coedges = traced(*loop);
    for (size_t i = 0; i < coedges.size(); ++i) {
      KvGePoint2d from, to, nextFrom, nextTo;
      endsOf(*coedges[i], from, to);
      endsOf(*coedges[(i + 1) % coedges.size()], nextFrom, nextTo);
      const KvGePoint2d a = pq(from), b = pq(to), c = pq(nextFrom);
      paths.push_back({coedges[i]});
      winding += b.y - a.y;
      // Where the loop passes through a pole it goes on from another point of the pole's line.
      if (std::fabs(b.y - c.y) > closeness && atPole(b.x) && std::fabs(c.x - b.x) <= closeness) {
        paths.push_back({nullptr, b.x, b.y, c.y});
        winding += c.y - b.y;
      }
    }
  }
  const bool haveLoops = !paths.empty();
  if (std::fabs(winding) > closeness) {
    // Closed towards a pole (the lower side of the box when both are, mended below if that was
    // the wrong one).
    const double side = poles.length() == 1 ? poles[0] : pRange.lowerBound;
    paths.push_back({nullptr, side, qRange.lowerBound, qRange.lowerBound - winding});
  }

  KvArray<KvGeVector3d> derivatives;
  double p0 = 0.0;
  if (haveLoops) {
    KvGePoint2d from, to;
    endsOf(*paths.front().coedge, from, to);
    p0 = pq(from).x;
  } else {
    p0 = pRange.lowerBound;
  }
  // F(p, q) for f = |n| and f = x . n.
  auto inner = [&](double p, double q, double& area, double& flux) {
    constexpr int kInnerPieces = 4;
    const GaussRule& rule = gaussRule();
    area = flux = 0.0;
    const double width = (p - p0) / kInnerPieces;
    for (int piece = 0; piece < kInnerPieces; ++piece)
      for (size_t k = 0; k < rule.nodes.size(); ++k) {
        const double s = p0 + (piece + 0.5) * width + 0.5 * width * rule.nodes[k];
        KvGePoint3d at;
        surface.evalPointDerivs(at, swapped ? KvGePoint2d(q, s) : KvGePoint2d(s, q), 1,
                                derivatives);
        const KvGeVector3d n = swapped ? derivatives[1].cross(derivatives[0])
                                       : derivatives[0].cross(derivatives[1]);
        const double w = rule.weights[k] * 0.5 * width;
        area += w * n.length();
        flux += w * at.asVector().dotProduct(n);
      }
  };
  auto integrate = [&](const ParameterPath& path, ParameterRegionIntegrals& sum) {
    constexpr int kPieces = 16;
    const GaussRule& rule = gaussRule();
    const KvMdCoedge* coedge = path.coedge;
    const double a = coedge ? coedge->domain.lowerBound : 0.0;
    const double b = coedge ? coedge->domain.upperBound : 1.0;
    const double sign = coedge && coedge->reversed ? -1.0 : 1.0;
    const KvGeVector2d shift = coedge ? coedge->uvShift() : KvGeVector2d(0.0, 0.0);
    const double width = (b - a) / kPieces;
    for (int piece = 0; piece < kPieces; ++piece)
      for (size_t i = 0; i < rule.nodes.size(); ++i) {
        const double t = a + (piece + 0.5) * width + 0.5 * width * rule.nodes[i];
        double p = path.atP, q = path.q0 + t * (path.q1 - path.q0), dq = path.q1 - path.q0;
        if (coedge) {
          KvGePoint2d uv;
          KvGeVector2d d;
          coedge->curve2d->evaluate(uv, t, 1, &d);
          const KvGePoint2d at = pq(uv + shift);
          p = at.x;
          q = at.y;
          dq = swapped ? d.x : d.y;
        }
        if (dq == 0.0) continue;
        double area = 0.0, flux = 0.0;
        inner(p, q, area, flux);
        const double w = sign * rule.weights[i] * 0.5 * width * dq;
        sum.parameterArea += w * (p - p0);
        sum.area += w * area;
        sum.flux += w * flux;
      }
  };
  ParameterRegionIntegrals total;
  for (const ParameterPath& path : paths) integrate(path, total);
  // Loops that only cut holes, or none: the box is the outer boundary, turning as loops do.
  if (!haveLoops || turning * total.parameterArea < 0.0) {
    const double up = turning > 0.0 ? 1.0 : -1.0;
    const double lower = qRange.lowerBound, upper = qRange.upperBound;
    integrate({nullptr, pRange.upperBound, up > 0 ? lower : upper, up > 0 ? upper : lower}, total);
    integrate({nullptr, pRange.lowerBound, up > 0 ? upper : lower, up > 0 ? lower : upper}, total);
  }
  FaceMeasure m;
  m.area = std::fabs(total.area);
  m.fluxOfPosition = total.flux;
  return m;
}

inline FaceMeasure measureFace(const KvMdFace& face) {
  FaceMeasure m;
  if (face.surface->isOfKind(kPlane)) {
    const KvGeVector3d vectorArea = planarVectorArea(face);
    m.area = vectorArea.length();
    const KvGePoint3d onPlane = face.surface->evalPoint(KvGePoint2d(0, 0));
    m.fluxOfPosition = onPlane.asVector().dotProduct(vectorArea);
    return m;
  }
  if (face.surface->isOfKind(kCylinder)) {
    const auto& cylinder = static_cast<const KvGeCylinder&>(*face.surface);
    const double r = cylinder.radius();
    const double k = cylinder.uScale();
    const KvGeVector3d axis = cylinder.axisOfSymmetry();
    const KvGeVector3d ref = cylinder.refAxis();
    double uvArea = 0.0, cosine = 0.0, sine = 0.0;
    cylinderLoopIntegrals(face, uvArea, cosine, sine);
    const double loopSign = uvArea < 0.0 ? -1.0 : 1.0;
    m.area = std::fabs(uvArea) * r * std::fabs(k);
    // The unit normal is +-(cos v R + sin v (A x R)); outward when the surface's is and the
    // face is not reversed.
    const double outward = (cylinder.hasOuterNormal() ? 1.0 : -1.0) * (face.reversed ? -1.0 : 1.0);
    const KvGeVector3d normalIntegral =
        (ref * cosine + axis.cross(ref) * sine) * (loopSign * r * std::fabs(k));
    m.fluxOfPosition =
        outward * (r * m.area + cylinder.origin().asVector().dotProduct(normalIntegral));
    return m;
  }
  return parametricFaceMeasure(face);
}

inline double bodyArea(const KvMdBody& body) {
  double total = 0.0;
  for (const KvMdComplex* c : body.complexes)
    for (const KvMdShell* s : c->shells)
      for (const KvMdFace* f : s->faces)
        total += measureFace(*f).area;
  return total;
}

inline double bodyVolume(const KvMdBody& body) {
  double total = 0.0;
  for (const KvMdComplex* c : body.complexes)
    for (const KvMdShell* s : c->shells)
      for (const KvMdFace* f : s->faces)
        total += measureFace(*f).fluxOfPosition;
  return total / 3.0;
}

}  // namespace kvmdtest

#endif  // KV_MD_BODY_MEASURES_H

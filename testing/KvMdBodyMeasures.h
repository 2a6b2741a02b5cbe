#ifndef KV_MD_BODY_MEASURES_H
#define KV_MD_BODY_MEASURES_H

// Area and volume of a modeller body computed from its faces alone, as an oracle for modelling
// operations. Planar faces: the vector area 1/2 of the loop integral of x cross dx along the
// edges' 3D curves in the coedges' directions. Cylinder faces: closed form in the face's
// parameter plane by Green's theorem on the coedges' parameter curves. The volume is the
// divergence theorem, 1/3 of the sum over faces of the integral of x . n.
// Faces of any other surface: the same integrals over the face's parameter region by Green's
// theorem on the coedges' parameter curves, the integrand along u integrated numerically (see
// parametricFaceMeasure); they rely on the loops running as the modeller orients them.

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

// With n = Su x Sv and F(u, v) the integral from a fixed u0 to u of f(s, v) ds, the loop integral
// of F dv over the face's loops is the integral of f over its region, signed by the loops'
// turning in the parameter plane. The loops of a face turn counter-clockwise seen from its
// outward normal, and n points along that normal exactly where they turn counter-clockwise in
// (u, v), so for f = x . n the loop integral is the outward flux itself, whatever the surface's
// handedness; for f = |n| its magnitude is the area.
inline FaceMeasure parametricFaceMeasure(const KvMdFace& face) {
  const KvGeSurface& surface = *face.surface;
  KvArray<KvGeVector3d> derivatives;
  // |n| and x . n at one parameter point.
  auto integrands = [&](double u, double v, double& area, double& flux) {
    KvGePoint3d at;
    surface.evalPointDerivs(at, KvGePoint2d(u, v), 1, derivatives);
    const KvGeVector3d n = derivatives[0].cross(derivatives[1]);
    area = n.length();
    flux = at.asVector().dotProduct(n);
  };
  double u0 = 0.0;
  bool haveBase = false;
  double signedArea = 0.0, flux = 0.0;
  const GaussRule& rule = gaussRule();
  for (const KvMdLoop* loop : face.loops)
    for (const KvMdCoedge* coedge : loop->coedges) {
      const KvGeVector2d shift = coedge->uvShift();
      const double sign = coedge->reversed ? -1.0 : 1.0;
      if (!haveBase) {
        u0 = coedge->curve2d->evalPoint(coedge->domain.lowerBound).x + shift.x;
        haveBase = true;
      }
      // The outer rule of integrate, carrying both integrals; the inner one in 4 pieces.
      constexpr int kPieces = 16, kInnerPieces = 4;
      const double a = coedge->domain.lowerBound, b = coedge->domain.upperBound;
      const double width = (b - a) / kPieces;
      for (int piece = 0; piece < kPieces; ++piece)
        for (size_t i = 0; i < rule.nodes.size(); ++i) {
          const double t = a + (piece + 0.5) * width + 0.5 * width * rule.nodes[i];
          KvGePoint2d p;
          KvGeVector2d d;
          coedge->curve2d->evaluate(p, t, 1, &d);
          if (d.y == 0.0) continue;
          const double u = p.x + shift.x, v = p.y + shift.y;
          const double innerWidth = (u - u0) / kInnerPieces;
          double areaInner = 0.0, fluxInner = 0.0;
          for (int q = 0; q < kInnerPieces; ++q)
            for (size_t k = 0; k < rule.nodes.size(); ++k) {
              const double s = u0 + (q + 0.5) * innerWidth + 0.5 * innerWidth * rule.nodes[k];
              double fa = 0.0, fx = 0.0;
              integrands(s, v, fa, fx);
              const double w = rule.weights[k] * 0.5 * innerWidth;
              areaInner += w * fa;
              fluxInner += w * fx;
            }
          const double w = sign * rule.weights[i] * 0.5 * width * d.y;
          signedArea += w * areaInner;
          flux += w * fluxInner;
        }
    }
  FaceMeasure m;
  m.area = std::fabs(signedArea);
  m.fluxOfPosition = flux;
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

// Records the isolines a surface adapter draws, with what is needed to evaluate each primitive
// again, and checks them against the kit surface at the isoline's parameters.
#ifndef WR_ISOLINE_RECORDER_H
#define WR_ISOLINE_RECORDER_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvGeSurface.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"

namespace wrtest {

// One isoline primitive with everything needed to evaluate it again.
struct IsolinePrimitive {
  std::string kind;  // "polyline", "circle", "circle3" (through three points), "arc"
  std::vector<KvGePoint3d> points;
  KvGePoint3d centre;
  double radius = 0.0;
  KvGeVector3d normal, start;
  double sweep = 0.0;
};

// Records arcs with their start vectors and sweeps besides what the shared sink keeps.
class IsolineSink : public kvgi_pipeline_test::Sink {
 public:
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t, const KvGeVector3d*) override {
    IsolinePrimitive p;
    p.kind = "arc";
    p.centre = c;
    p.radius = r;
    p.normal = n;
    p.start = s;
    p.sweep = sweep;
    arcs.push_back(p);
    order.push_back("arc");
  }
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* n,
                    const KvGeVector3d* e, intptr_t marker) override {
    Sink::polylineProc(count, points, n, e, marker);
    order.push_back("polyline");
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* e) override {
    Sink::circleProc(c, r, n, e);
    order.push_back("circle");
  }
  // The circle through three points, its centre and radius solved here.
  void circle3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                     const KvGeVector3d*) override {
    const KvGeVector3d ab = b - a, ac = c - a;
    const KvGeVector3d n = ab.cross(ac);
    const double nn = n.dotProduct(n);
    IsolinePrimitive p;
    p.kind = "circle3";
    p.normal = n;
    p.centre = a + (n.cross(ab) * ac.dotProduct(ac) + ac.cross(n) * ab.dotProduct(ab)) *
                       (1.0 / (2.0 * nn));
    p.radius = p.centre.distanceTo(a);
    arcs.push_back(p);
    order.push_back("arc");
  }
  std::vector<IsolinePrimitive> arcs;
  std::vector<std::string> order;
};

// The primitives one isoline call emits, gathered in call order.
inline std::vector<IsolinePrimitive> drawIsolines(const std::function<void(KvGiWorldDraw*)>& call) {
  KvGiBaseVectorizer v;
  IsolineSink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  call(&v.worldDraw());
  v.endDrawing();
  std::vector<IsolinePrimitive> out;
  size_t line = 0, arc = 0;
  for (const std::string& kind : sink.order) {
    if (kind == "arc") {
      out.push_back(sink.arcs[arc++]);
      continue;
    }
    const kvgi_pipeline_test::Primitive& p = sink.out[line++];
    IsolinePrimitive q;
    q.kind = kind;
    q.points = p.points;
    if (kind == "circle") {
      q.centre = p.points[0];
      q.radius = p.radius;
      q.normal = p.normal;
      q.points.clear();
    }
    out.push_back(q);
  }
  return out;
}

inline KvGeVector3d isolineUnit(const KvGeVector3d& v) { return v * (1.0 / v.length()); }

// The point at angle t of a circle about its normal, measured from the start vector (any
// perpendicular for a whole circle): Rodrigues' rotation, independent of the kit.
inline KvGePoint3d rotateAbout(const KvGePoint3d& centre, const KvGeVector3d& start,
                               const KvGeVector3d& normal, double t) {
  const KvGeVector3d k = isolineUnit(normal);
  const KvGeVector3d rotated = start * std::cos(t) + k.cross(start) * std::sin(t) +
                               k * (k.dotProduct(start) * (1.0 - std::cos(t)));
  return centre + rotated;
}

struct IsolineCase {
  bool constantU;
  double fixed, from, to;
};

// Every point of the primitives at fraction t lies at the surface point of the isoline's
// parameter at t, evaluated on the kit surface: arcs, circles and segments alike.
inline void expectIsolineOnSurface(const KvGeSurface& surface, const IsolineCase& iso,
                                   const std::vector<IsolinePrimitive>& drawn) {
  auto at = [&](double t) {
    const double p = iso.from + t * (iso.to - iso.from);
    return surface.evalPoint(iso.constantU ? KvGePoint2d(iso.fixed, p) : KvGePoint2d(p, iso.fixed));
  };
  ASSERT_EQ(drawn.size(), 1u);
  const IsolinePrimitive& p = drawn[0];
  const int kSamples = 24;
  if (p.kind == "arc") {
    for (int k = 0; k <= kSamples; ++k) {
      const double t = double(k) / kSamples;
      EXPECT_NEAR(rotateAbout(p.centre, p.start, p.normal, t * p.sweep).distanceTo(at(t)), 0.0,
                  1e-9)
          << "arc at " << t;
    }
  } else if (p.kind == "circle" || p.kind == "circle3") {
    // A whole turn: every surface point of the isoline lies on the circle.
    for (int k = 0; k <= kSamples; ++k) {
      const KvGePoint3d q = at(double(k) / kSamples);
      const KvGeVector3d d = q - p.centre;
      EXPECT_NEAR(d.length(), p.radius, 1e-9);
      EXPECT_NEAR(d.dotProduct(isolineUnit(p.normal)), 0.0, 1e-9);
    }
  } else {
    ASSERT_GE(p.points.size(), 2u);
    const size_t n = p.points.size();
    for (size_t k = 0; k < n; ++k)
      EXPECT_NEAR(p.points[k].distanceTo(at(double(k) / double(n - 1))), 0.0, 1e-9) << k;
    // Straight pieces: the middle of each segment is on the surface too.
    if (n == 2)
      EXPECT_NEAR((p.points[0] + (p.points[1] - p.points[0]) * 0.5).distanceTo(at(0.5)), 0.0, 1e-9);
  }
}

}  // namespace wrtest

#endif  // WR_ISOLINE_RECORDER_H

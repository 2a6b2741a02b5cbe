// libFuzzer target for the clip space: arbitrary circles, arcs, elliptical arcs, segments and
// splines (clamped, rational and periodic; NaN, infinite, huge and coincident values included)
// clipped by arbitrary planes and polygon prisms, and polygons with holes split by the same
// shapes, bridged and split at the bridges. Every run must finish without a crash or hang and
// hand every record back to its pool.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "ExClipSpace.h"
#include "KvClipFuzzReader.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace exclipspacecurvefuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n)
      : KvClipFuzzReader(d, n, {1e300, -std::numeric_limits<double>::infinity(), 1e-11}) {}
  double value() { return coordinate(); }
  KvGePoint3d point() { return KvGePoint3d(value(), value(), (byte() & 1) ? value() : 0.0); }
};

void addShapes(Reader& in, ExClip::ClipSpace& space) {
  const int shapes = in.byte() & 3;
  for (int s = 0; s < shapes; ++s) {
    if (in.byte() & 1) {
      ExClip::ClipPlane* plane = space.createPlane();
      ExClip::ShapePlane record;
      record.normal = KvGeVector3d(in.value(), in.value(), in.value());
      record.offset = in.value();
      space.setPlane(plane, record);
      space.attachShape(plane);
    } else {
      std::vector<KvGePoint3d> pts;
      const int n = in.byte() & 15;
      for (int i = 0; i < n; ++i)
        pts.push_back(in.point());
      ExClip::ClipPoly* poly = space.createPoly();
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      if (space.setPoly(poly, def, in.byte() & 1))
        space.attachShape(poly);
      else
        space.detachShape(poly, true);
    }
  }
}

std::unique_ptr<KvGeCurve3d> curveFrom(Reader& in) {
  const KvGePoint3d c = in.point();
  switch (in.byte() % 4) {
    case 0:
      return std::make_unique<KvGeCircArc3d>(c, KvGeVector3d(in.value(), in.value(), 1.0),
                                             KvGeVector3d(1.0, in.value(), 0.0), in.value(),
                                             in.value(), in.value());
    case 1:
      return std::make_unique<KvGeEllipArc3d>(c, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                              in.value(), in.value(), in.value(), in.value());
    case 2: {
      const int degree = 1 + in.byte() % 4;
      const int n = degree + 1 + in.byte() % 6;
      KvArray<KvGePoint3d> points;
      KvArray<double> weights, knots;
      points.append(c);
      for (int i = 1; i < n; ++i)
        points.append(in.point());
      const bool rational = in.byte() & 1;
      for (int i = 0; rational && i < n; ++i)
        weights.append(in.value());
      const bool periodic = in.byte() & 1;
      double k = 0.0;
      const int count = periodic ? n + 1 : n + degree + 1;
      for (int i = 0; i < count; ++i) {
        knots.append(k);
        k += (in.byte() & 3) * 0.5;
      }
      return std::make_unique<KvGeNurbCurve3d>(degree, KvGeKnotSequence(knots, 1e-9), points,
                                               weights, periodic);
    }
    default:
      return std::make_unique<KvGeLineSeg3d>(c, in.point());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  ExClip::ClipSpace space;
  addShapes(in, space);
  for (int round = 0; round < 4 && in.more(); ++round) {
    try {
      std::unique_ptr<KvGeCurve3d> curve = curveFrom(in);
      ExClip::ClipIntervalList kept;
      space.clipCurve(*curve, kept, nullptr, in.byte() & 1);
      for (const ExClip::ClipInterval* i = kept.first; i; i = i->next)
        delete ExClip::ClipSpace::makeCurvePiece(*curve, *i);
      space.releaseIntervals(kept);
    } catch (const KvError&) {
      // A curve the kernel refuses to build is no input for the clipper.
    }
    ExClip::ClipChainList polygons;
    const int contours = in.byte() & 3;
    for (int k = 0; k <= contours; ++k) {
      std::vector<double> c;
      const int n = in.byte() & 15;
      for (int i = 0; i < n; ++i) {
        c.push_back(in.value());
        c.push_back(in.value());
      }
      space.appendChain(polygons, c.data(), n, 2, k ? ExClip::ChainBody::kContinuation : 0);
    }
    space.clipPolygons(polygons);
    // What a clipped image boundary goes through: holes bridged in and the bridges split again.
    if (in.byte() & 1) {
      space.bridgeHoles(polygons, kvgeDefaultTolerance);
      space.splitAtBridges(polygons, kvgeDefaultTolerance);
    }
    polygons.clear();
  }
  space.reset(true);
  return 0;
}

}  // namespace exclipspacecurvefuzz

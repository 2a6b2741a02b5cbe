// libFuzzer target for the modeller's B-rep builder: the bytes steer the builder calls a filler
// would make (vertices on a small grid, line, circle and unbounded edges with recorded or
// missing vertices, now and then an end that names no vertex; faces on planes, spheres,
// cylinders and tori in shells of complexes, loops whose coedges use any edge, with or without a
// parameter curve; colours, materials and mappings), then the build, with validation on or
// off and with a setter that makes no attributes. Errors are answers; the run must end without
// a crash or a hang.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvBrepBuilderBase.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGiMapper.h"
#include "KvMdBrepBuilderAttribSetter.h"
#include "MdBrepBuilder.h"

namespace mdbrepbuilderfuzz {

constexpr int32_t kMdbFuzzMaxItems = 6;

class MdbFuzzBytes {
 public:
  MdbFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t count() { return byte() % kMdbFuzzMaxItems; }
  // Mostly small grid values, so that ends meet and loops close; now and then an odd one.
  double value() {
    static constexpr double kOdd[] = {1e300, -1e300, 1e-300, 0.0, -1e-12, 1e7, 0.5e-6, -0.5};
    const uint8_t kind = byte();
    if (kind < 16) return kOdd[kind % 8];
    return double(int(kind % 3));
  }
  KvGePoint3d point() {
    const double x = value(), y = value();
    return KvGePoint3d(x, y, value());
  }
  KvGeVector3d direction() {
    KvGeVector3d v(value(), value(), value());
    if (v.length() < 1e-6 || !std::isfinite(v.length())) v = KvGeVector3d(0, 0, 1);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct MdbFuzzInput {
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  std::vector<std::unique_ptr<KvGeCurve2d>> parameterCurves;
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
};

KvGeCurve3d* mdbFuzzCurve(MdbFuzzBytes& in, MdbFuzzInput& keep, const KvGePoint3d& from,
                          const KvGePoint3d& to) {
  std::unique_ptr<KvGeCurve3d> curve;
  switch (in.byte() % 4) {
    case 0:
    case 1:
      curve = std::make_unique<KvGeLineSeg3d>(from, to);
      break;
    case 2: {
      const double radius = std::fabs(in.value());
      curve = std::make_unique<KvGeCircArc3d>(from, in.direction(), radius > 1e-6 ? radius : 1.0);
      break;
    }
    default:
      curve = std::make_unique<KvGeLine3d>(from, in.direction());
  }
  keep.curves.push_back(std::move(curve));
  return keep.curves.back().get();
}

KvGeSurface* mdbFuzzSurface(MdbFuzzBytes& in, MdbFuzzInput& keep) {
  std::unique_ptr<KvGeSurface> surface;
  const KvGePoint3d at = in.point();
  const double size = std::fabs(in.value()) + 1.0;
  switch (in.byte() % 5) {
    case 0:
    case 1:
      surface = std::make_unique<KvGePlane>(at, in.direction());
      break;
    case 2:
      surface = std::make_unique<KvGeSphere>(size, at, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                             -M_PI / 2, M_PI / 2, 0.0, 2 * M_PI);
      break;
    case 3:
      surface =
          std::make_unique<KvGeCylinder>(size, at, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                         KvGeParamInterval(0.0, 2.0), -M_PI, M_PI);
      break;
    default:
      surface = std::make_unique<KvGeTorus>(size + 2.0, size, at, KvGeVector3d(0, 0, 1));
  }
  keep.surfaces.push_back(std::move(surface));
  return keep.surfaces.back().get();
}

void mdbFuzzDescribe(MdbFuzzBytes& in, MdBrepBuilder& b, MdbFuzzInput& keep) {
  std::vector<KvGePoint3d> points;
  for (int32_t i = in.count(); i > 0; --i) {
    points.push_back(in.point());
    b.addVertex(points.back());
  }
  const int32_t edgeCount = in.count() + in.count();
  for (int32_t i = 0; i < edgeCount; ++i) {
    const uint8_t ends = in.byte();
    // A recorded vertex or none, chosen per end; the curve runs between the chosen points.
    uint32_t ids[2];
    KvGePoint3d at[2];
    for (int32_t j = 0; j < 2; ++j) {
      const bool recorded = !points.empty() && (ends >> j) & 1;
      const uint32_t index = recorded ? uint32_t(in.byte() % points.size()) : 0;
      ids[j] = recorded ? KvBrepBuilderId(KvBrepBuilderId::kVertex, index).value()
                        : KvBrepBuilderId::kNoVertex;
      at[j] = recorded ? points[index] : in.point();
    }
    b.addEdge(mdbFuzzCurve(in, keep, at[0], at[1]), KvBrepBuilderId(ids[0]),
              KvBrepBuilderId(ids[1]));
    // Now and then an end as damaged input brings it: any value at all.
    if (in.byte() % 32 == 0) {
      uint32_t damaged = 0;
      for (int32_t k = 0; k < 4; ++k)
        damaged = (damaged << 8) | in.byte();
      BrepBuilderEdge& edge = *b.edges()[i];
      (ends & 4 ? edge.start : edge.end) = damaged;
    }
    if (in.byte() % 8 == 0)
      b.setEdgeColor(KvBrepBuilderId(KvBrepBuilderId::kEdge, uint32_t(i)),
                     KvCmEntityColor(uint32_t(in.byte()) << 24));
  }
  for (int32_t c = 1 + in.byte() % 2; c > 0; --c) {
    const KvBrepBuilderId complex = b.addComplex();
    for (int32_t s = 1 + in.byte() % 2; s > 0; --s) {
      const KvBrepBuilderId shell = b.addShell(complex);
      for (int32_t f = in.count(); f > 0; --f) {
        const KvBrepBuilderId face = b.addFace(mdbFuzzSurface(in, keep), in.byte() & 1, shell);
        const uint8_t look = in.byte();
        if (look & 1) b.setFaceColor(face, KvCmEntityColor(0xC3000000u | in.byte()));
        if (look & 2) b.setFaceMaterial(face, uintptr_t(in.byte()));
        if (look & 4) b.setFaceMaterialMapping(face, KvGiMapper());
        for (int32_t l = in.count() % 3; l > 0; --l) {
          const KvBrepBuilderId loop = b.addLoop(face);
          for (int32_t k = edgeCount > 0 ? in.count() : 0; k > 0; --k) {
            const KvBrepBuilderId edge(KvBrepBuilderId::kEdge, uint32_t(in.byte() % edgeCount));
            const KvGeCurve2d* uv = nullptr;
            if (in.byte() % 3 == 0) {
              const KvGePoint2d s0(in.value(), in.value()), s1(in.value(), in.value());
              keep.parameterCurves.push_back(std::make_unique<KvGeLineSeg2d>(s0, s1));
              uv = keep.parameterCurves.back().get();
            }
            b.addCoedge(loop, edge, in.byte() & 1, uv);
          }
        }
      }
    }
  }
}

}  // namespace mdbrepbuilderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mdbrepbuilderfuzz;
  MdbFuzzBytes in(data, size);
  MdbFuzzInput keep;
  KvMdBrepBuilderAttribSetter setter;
  MdBrepBuilder builder(in.byte() & 1, (in.byte() & 1) ? &setter : nullptr);
  try {
    mdbFuzzDescribe(in, builder, keep);
  } catch (const KvError&) {
    // What was described before the refused call is built all the same.
  }
  builder.setValidationEnabled(in.byte() & 1);
  for (int32_t run = 0; run < 2; ++run) {
    try {
      builder.build();
    } catch (const KvError&) {
    }
  }
  return 0;
}

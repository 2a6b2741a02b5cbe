// libFuzzer target for the B-rep builders: the bytes become a sequence of builder calls (element
// kinds, identifiers that may be invalid or special, curves, surfaces and loops from a small grid
// so that ends meet, with now and then a hostile coordinate), then the input validator, the ACIS
// validator and the ACIS build as a solid or a sheet, with validation on or off. A KvError or a
// document exception is an answer; the run must end without a crash or a hang.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "BrepBuilderValidator.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvRxVoidStore.h"

namespace kvbrepacisbuilderfuzz {

// Calls per run: enough for a few faces with their loops, small enough for a quick run.
constexpr int32_t kBuilderFuzzCalls = 96;

class BuilderFuzzBytes {
 public:
  BuilderFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }
  // Mostly a coarse grid, so that curve ends coincide; one value in 32 breaks arithmetic.
  double value() {
    static constexpr double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(), 1e300, -1e300,
                                          1e-300, 0.0, -1e-12, 1e-7};
    const uint8_t kind = byte();
    if (kind < 8) return kHostile[byte() % 8];
    return double(int(kind % 5) - 2);
  }
  KvGePoint3d point() {
    const double x = value(), y = value();
    return KvGePoint3d(x, y, value());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct BuilderFuzzGeometry {
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  std::vector<std::unique_ptr<KvGeLineSeg2d>> keep2d;

  const KvGeCurve3d* curve(BuilderFuzzBytes& in) {
    switch (in.byte() % 5) {
      case 0: {
        const KvGePoint3d a = in.point();
        keep.push_back(std::make_unique<KvGeCircArc3d>(a, KvGeVector3d(0, 0, 1), 1.0 + in.byte() % 3));
        break;
      }
      case 1: {
        const KvGePoint3d a = in.point();
        keep.push_back(std::make_unique<KvGeLine3d>(a, KvGeVector3d(1, 0, 0)));
        break;
      }
      case 2: {
        const KvGePoint3d a = in.point();
        keep.push_back(std::make_unique<KvGeLineSeg3d>(a, a));
        break;
      }
      default: {
        const KvGePoint3d a = in.point();
        keep.push_back(std::make_unique<KvGeLineSeg3d>(a, in.point()));
      }
    }
    return static_cast<const KvGeCurve3d*>(keep.back().get());
  }

  const KvGeSurface* surface(BuilderFuzzBytes& in) {
    const KvGeVector3d z(0, 0, 1);
    switch (in.byte() % 6) {
      case 0:
        keep.push_back(std::make_unique<KvGeSphere>());
        break;
      case 1:
        keep.push_back(std::make_unique<KvGeTorus>(3.0, 1.0, KvGePoint3d(), z));
        break;
      case 2:
        keep.push_back(std::make_unique<KvGeCylinder>(1.0, KvGePoint3d(), z, KvGeVector3d(1, 0, 0),
                                                      KvGeParamInterval(0.0, 2.0), -M_PI, M_PI));
        break;
      case 3:
        keep.push_back(std::make_unique<KvGeCone>(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(), 1.0,
                                                  z, KvGeVector3d(1, 0, 0), KvGeParamInterval(),
                                                  -M_PI, M_PI));
        break;
      default: {
        const KvGePoint3d o = in.point();
        keep.push_back(std::make_unique<KvGePlane>(o, KvGeVector3d(0, 0, 1)));
      }
    }
    return static_cast<const KvGeSurface*>(keep.back().get());
  }

  const KvGeCurve2d* parameterCurve(BuilderFuzzBytes& in) {
    if (in.byte() % 4 != 0) return nullptr;
    keep2d.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(in.value(), in.value()),
                                                     KvGePoint2d(in.value(), in.value())));
    return keep2d.back().get();
  }
};

// An identifier of the kind, mostly one that exists, sometimes past the end or special.
KvBrepBuilderId builderFuzzId(BuilderFuzzBytes& in, KvBrepBuilderId::Kind kind, int32_t count) {
  const uint8_t pick = in.byte();
  if (pick < 8) return KvBrepBuilderId(pick % 2 ? KvBrepBuilderId::kNoShell : KvBrepBuilderId::kNoVertex);
  if (pick < 16) return KvBrepBuilderId(uint32_t(pick) << 28 | in.byte());
  const int32_t index = count > 0 ? in.byte() % (count + 1) : 0;
  return KvBrepBuilderId(kind, uint32_t(index));
}

void describe(BuilderFuzzBytes& in, KvBrepBuilderBase& b, BuilderFuzzGeometry& g) {
  for (int32_t call = 0; call < kBuilderFuzzCalls && !in.empty(); ++call) {
    try {
      switch (in.byte() % 9) {
        case 0:
          b.addVertex(in.point());
          break;
        case 1:
          b.addEdge(g.curve(in), builderFuzzId(in, KvBrepBuilderId::kVertex, b.vertices().length()),
                    builderFuzzId(in, KvBrepBuilderId::kVertex, b.vertices().length()));
          break;
        case 2:
          b.addEdge(g.curve(in));
          break;
        case 3:
          b.addComplex();
          break;
        case 4:
          b.addShell(builderFuzzId(in, KvBrepBuilderId::kComplex, b.complexes().length()));
          break;
        case 5:
          b.addFace(g.surface(in), in.byte() % 2,
                    builderFuzzId(in, KvBrepBuilderId::kShell, b.shells().length()));
          break;
        case 6:
          b.addLoop(builderFuzzId(in, KvBrepBuilderId::kFace, b.faces().length()));
          break;
        case 7: {
          const KvBrepBuilderId loop = builderFuzzId(in, KvBrepBuilderId::kLoop, b.loops().length());
          const KvBrepBuilderId edge = builderFuzzId(in, KvBrepBuilderId::kEdge, b.edges().length());
          b.addCoedge(loop, edge, in.byte() % 2, g.parameterCurve(in));
          break;
        }
        default:
          b.setTag(builderFuzzId(in, in.byte() % 2 ? KvBrepBuilderId::kEdge : KvBrepBuilderId::kFace,
                                 b.edges().length()),
                   in.byte());
      }
    } catch (const KvError&) {
      // refused input: the builder keeps what it had
    }
  }
}

}  // namespace kvbrepacisbuilderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvbrepacisbuilderfuzz;
  BuilderFuzzBytes in(data, size);
  const uint8_t mode = in.byte();
  BuilderFuzzGeometry geometry;
  AcisBrepBuilderRX builder(mode & 1);
  builder.setValidationEnabled((mode & 2) != 0);
  describe(in, builder, geometry);

  BrepBuilderValidator base(KvGeTolerance{1e-6, 1e-6}, &builder);
  try {
    base.validate();
  } catch (const KvError&) {
  }
  try {
    KvRxObjectPtr result = builder.build();
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    std::unique_ptr<ACIS::File> document(static_cast<ACIS::File*>(store ? store->data() : nullptr));
    if (document) {
      std::string text;
      document->writeToBytes(text, ACIS::kWordText | 700, 1, nullptr);
    }
  } catch (const KvError&) {
  } catch (const ACIS::ABException&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// A surface adapter of the shared forms only, for the renderer's tests: its seam jumps, isoline
// counts and shaded steps are set by the test, and it notes the tolerances its inversions are
// handed and how often its shaded steps are computed.
#ifndef WR_TEST_ADAPTERS_H
#define WR_TEST_ADAPTERS_H

#include <limits>
#include <vector>

#include "wrSurface.h"

namespace wrtest {

template <class Surface>
class SharedAdapter : public wrGeSurfaceImpl<Surface> {
 public:
  using wrGeSurfaceImpl<Surface>::wrGeSurfaceImpl;

  void addGridStrokes(wrFaceTessellator&, wrGridLineSet&, wrGridLineSet&,
                      wrGridEndSet&) override {}
  bool isDegenerateSide(uint32_t) override { return false; }
  double seamJumpU() override { return jumpU; }
  double seamJumpV() override { return jumpV; }
  int32_t isolineCountU(wrRenderSettings) override { return countU; }
  int32_t isolineCountV(wrRenderSettings) override { return countV; }
  void computeMaxSteps(double* u, double* v) override {
    ++shadedComputations;
    *u = shadedU;
    *v = shadedV;
  }
  KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                              const KvGeTolerance& tolerance) override {
    tolerances.push_back(tolerance);
    return wrGeSurfaceImpl<Surface>::paramOfWithTol(out, point, tolerance);
  }

  double jumpU = std::numeric_limits<double>::infinity();
  double jumpV = std::numeric_limits<double>::infinity();
  int32_t countU = 0, countV = 0;
  double shadedU = 0.0, shadedV = 0.0;
  int shadedComputations = 0;
  std::vector<KvGeTolerance> tolerances;
};

}  // namespace wrtest

#endif  // WR_TEST_ADAPTERS_H

// libFuzzer target for the cell tree of the view-dependent shaded path: the ranges, limits,
// pre-split and periods of a plane's or a cylinder's tree and the face's loops come from the
// input (small grid coordinates, with NaN, infinities, 1e300 and seam-crossing values among
// them). The tree is built, its T-junction points propagated, the loops distributed and the
// leaves tessellated. Never a crash or a hang; the tree keeps its depth limit and every triangle
// names vertices that exist.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "wrDrawContext.h"
#include "wrParamDomain.h"
#include "wrParamGrid.h"

namespace wrparamgridfuzz {

namespace {

constexpr double kFuzzPi = 3.14159265358979323846;

double valueOf(uint8_t byte) {
  switch (byte) {
    case 0xff:
      return std::numeric_limits<double>::quiet_NaN();
    case 0xfe:
      return std::numeric_limits<double>::infinity();
    case 0xfd:
      return -1e300;
    case 0xfc:
      return 1e-300;
    case 0xfb:
      return 2 * kFuzzPi;
    default:
      return double(byte % 64) * 0.25 - 4.0;
  }
}

double periodOf(uint8_t byte) {
  switch (byte % 5) {
    case 0:
      return 0.0;
    case 1:
      return -1.0;
    case 2:
      return std::numeric_limits<double>::quiet_NaN();
    default:
      return 2 * kFuzzPi;
  }
}

}  // namespace

}  // namespace wrparamgridfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wrparamgridfuzz;
  if (size < 8) return 0;
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-50.0, 50.0, 1e-12), 0.0,
                              2 * kFuzzPi);
  wrParamDomain domain;
  domain.closedU = (data[0] & 1) != 0;
  domain.closedV = (data[0] & 2) != 0;
  domain.uLower = domain.vLower = 0.0;
  domain.uUpper = domain.vUpper = 2 * kFuzzPi;
  domain.uPeriod = periodOf(data[1]);
  domain.vPeriod = periodOf(data[1] / 5);
  wrDrawContext context;
  context.maxEdgeLength = (data[2] & 0x80) ? valueOf(data[2]) : double(data[2] % 8) * 0.5;
  context.deviation = (data[3] & 0x80) ? valueOf(data[3]) : double(data[3] % 16) * 0.01;
  const int32_t preSplit = int32_t(data[0] >> 2) % 3 - 1;
  const bool onCylinder = (data[0] & 0x20) != 0;
  const bool full = (data[0] & 0x40) != 0;

  wrParamGrid grid;
  grid.surface = onCylinder ? static_cast<const KvGeSurface*>(&cylinder) : &plane;
  grid.domain = &domain;
  const KvGeParamInterval uRange =
      full ? KvGeParamInterval(0.0, 2 * kFuzzPi, 1e-12)
           : KvGeParamInterval(valueOf(data[4]), valueOf(data[5]), 1e-12);
  const KvGeParamInterval vRange =
      full ? KvGeParamInterval(0.0, 2 * kFuzzPi, 1e-12)
           : KvGeParamInterval(valueOf(data[6]), valueOf(data[7]), 1e-12);
  try {
    grid.build(uRange, vRange, (data[0] & 0x80) ? nullptr : &context, preSplit, nullptr, nullptr);
    for (const wrGridCell& cell : grid.cells)
      if (cell.depth > wrParamGrid::kMaxDepth) std::abort();
    grid.propagateTJunctions();

    KvArray<KvArray<KvGePoint2d>> faceLoops;
    KvGeExtents2d box;
    size_t at = 8;
    while (at < size && faceLoops.length() < 16) {
      const int32_t count = data[at++] % 64;
      KvArray<KvGePoint2d> loop;
      for (int32_t i = 0; i < count && at + 1 < size; ++i, at += 2) {
        const KvGePoint2d p(valueOf(data[at]), valueOf(data[at + 1]));
        loop.append(p);
        box.minPoint.x = std::fmin(box.minPoint.x, p.x);
        box.minPoint.y = std::fmin(box.minPoint.y, p.y);
        box.maxPoint.x = std::fmax(box.maxPoint.x, p.x);
        box.maxPoint.y = std::fmax(box.maxPoint.y, p.y);
      }
      const int32_t loopIndex = faceLoops.length();
      for (int32_t i = 0; i < loop.length(); ++i) {
        wrLoopVertex p, q;
        p.u = loop[(i + 1) % loop.length()].x, p.v = loop[(i + 1) % loop.length()].y;
        q.u = loop[i].x, q.v = loop[i].y;
        q.sourceId = i;
        grid.insertSegment(p, q, loopIndex % 2, (count & 1) != 0, loopIndex, 1e-10, -1);
      }
      faceLoops.append(loop);
    }
    KvArray<int32_t> faces;
    KvArray<wrLoopVertex> vertices;
    grid.tessellate(faces, vertices, faceLoops, (data[1] & 0x80) ? &box : nullptr);
    if (faces.length() % 4 != 0) std::abort();
    for (int32_t i = 0; i < faces.length(); i += 4) {
      if (faces[i] != 3) std::abort();
      for (int32_t k = 1; k <= 3; ++k)
        if (faces[i + k] < 0 || faces[i + k] >= vertices.length()) std::abort();
    }
  } catch (const KvError&) {
    // An error raised by a stage is an answer.
  }
  return 0;
}

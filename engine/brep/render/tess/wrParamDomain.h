// A face's parameter domain as the loop steps read it: which directions close, their ranges and
// periods, the steps that cross a seam and the sides that collapse to a point; with the point
// tests on it, the moves by whole periods, and the face sense the loop steps are handed.
#ifndef WR_PARAM_DOMAIN_H
#define WR_PARAM_DOMAIN_H

#include <cmath>
#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeSurface;
class wrSurface;
struct stLoop2d;

struct wrParamDomain {
  // Results of classifyDomainPoint.
  static constexpr int32_t kSeam = 1;
  static constexpr int32_t kSingular = 2;
  static constexpr int32_t kSeamAndSingular = 3;
  static constexpr int32_t kInterior = 4;

  bool closedU = false;
  bool closedV = false;
  // A step longer than this crosses the seam; +infinity where the direction is not periodic.
  double seamJumpV = 0.0;
  double seamJumpU = 0.0;
  double uLower = 0.0, uUpper = 0.0;
  double vLower = 0.0, vUpper = 0.0;
  // -1 where the range is not bounded on both sides.
  double uPeriod = -1.0;
  double vPeriod = -1.0;
  bool singularAtULower = false;
  bool singularAtUUpper = false;
  bool singularAtVLower = false;
  bool singularAtVUpper = false;
  bool anySingular = false;
  bool planeOrNurbs = false;

  // Fills every field from the adapter and its geometry surface; returns planeOrNurbs.
  bool init(wrSurface* surface);
};

// upper - lower of a range bounded on both sides, else -1.
double wrRangePeriod(const KvGeParamInterval& range);
// Only a finite positive period can move a value by whole periods.
inline bool wrUsablePeriod(double period) { return std::isfinite(period) && period > 0.0; }
// Moves by whole periods, counted in one step as a loop of additions would take them; 0 when the
// value already stands there, or when value, bound or period is no finite number (or the period
// not positive). Up to: value + k period >= floor; above: > floor; down to: value - k period <=
// ceiling; below: < ceiling.
double wrPeriodsUpTo(double value, double floor, double period);
double wrPeriodsAbove(double value, double floor, double period);
double wrPeriodsDownTo(double value, double ceiling, double period);
double wrPeriodsBelow(double value, double ceiling, double period);
// value moved by whole periods into [lower, upper]; a value or period that is no finite number
// stays, and so does the unmappable-point marker.
double wrWrapIntoRange(double value, double lower, double upper, double period);

bool onUSeam(const wrParamDomain& d, const KvGePoint2d& p, double tol);
bool onVSeam(const wrParamDomain& d, const KvGePoint2d& p, double tol);
bool onSeamBound(const wrParamDomain& d, const KvGePoint2d& p, double tol);
// kSeam, kSingular (within 1e-10 of a singular side), both, or kInterior.
int32_t classifyDomainPoint(const wrParamDomain& d, const KvGePoint2d& p, double tol);
// The surface closes both ways and p lies at a corner of its envelope.
bool isDomainCorner(const KvGeSurface* s, const KvGePoint2d& p, double tol);
// False for planes; else whether the adapter's face sense and the surface's handedness differ.
bool wrFaceSense(wrSurface* surface);
// k := floor((x - lower) / period); whether x lies on lower + k period or the next multiple
// within 1e-10. False without a usable period or for a value that is no finite number.
bool periodIndex(const KvGeParamInterval& range, double x, int32_t& k);
// Moves b by the whole periods, in each closed direction, that bring it nearest to a. A value or
// period that is no finite number moves nothing.
void shiftTowardByPeriods(const KvGePoint2d& a, KvGePoint2d& b, const KvGeParamInterval& uRange,
                          const KvGeParamInterval& vRange, bool closedU, bool closedV);
int32_t totalNodeCount(const KvArray<stLoop2d, KvObjectsAllocator>& loops);
// The size of a contour list over the loops: one length per non-empty loop, one index per node.
void contourListSize(const KvArray<stLoop2d, KvObjectsAllocator>& loops, int32_t& nodeCount,
                     int32_t& listLength);

#endif  // WR_PARAM_DOMAIN_H

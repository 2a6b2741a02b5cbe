#ifndef KV_GE_REPLAY_INTERSECTION_REQUEST_H
#define KV_GE_REPLAY_INTERSECTION_REQUEST_H

// The request through which a replayed intersection runs again: two sides, each one 2D curve,
// one 3D curve or one surface with its parameter domain, the recorded settings, and the results
// with the geometry they own until the replay operator takes them over.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeIntersectionSettings.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeEntity2d;
class KvGeEntity3d;
class KvGeRegionInterface;
class KvGeSurface;

// One intersection: a point (or an overlap's start) with its parameters on both sides, and up to
// three geometry objects it owns (an intersection curve and its two parameter-space curves).
struct KvGeIntersectionResultRecord {
  bool overlap = false;
  KvGePoint3d point;
  double params[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  KvGeEntity3d* owned[3] = {nullptr, nullptr, nullptr};
};

class KvGeReplayIntersectionRequest {
 public:
  KvGeReplayIntersectionRequest() = default;
  KvGeReplayIntersectionRequest(const KvGeReplayIntersectionRequest&) = delete;
  KvGeReplayIntersectionRequest& operator=(const KvGeReplayIntersectionRequest&) = delete;
  // Deletes the geometry still owned.
  ~KvGeReplayIntersectionRequest();

  void setSettings(const KvGeIntersectionSettings& settings) { settings_ = settings; }
  // Each setter clears the side's other entities. A range is {lower, upper}, an open end written
  // as -1e100 / 1e100. The geometry must outlive the request.
  void setCurve2d(int32_t side, const KvGeCurve2d* curve, const double range[2], bool ignoreDomain);
  void setCurve3d(int32_t side, const KvGeCurve3d* curve, const double range[2], bool ignoreDomain);
  // The region (borrowed, may be null) bounds the surface's face.
  void setSurface(int32_t side, const KvGeSurface* surface, const double uRange[2],
                  const double vRange[2], const KvGeRegionInterface* region);

  // False for a pair no intersector takes, and for any error raised while running one.
  bool run();
  const KvArray<KvGeIntersectionResultRecord>& results() const { return results_; }
  int32_t analytic() const { return analytic_; }
  // The intersector's own results as common records, in order; their curves are the request's
  // until releaseCurves.
  const KvArray<KvGeIntersectionRecord>& records() const { return records_; }
  // Gives up every curve the request owns without deleting it: the records were handed on.
  void releaseCurves();
  // The geometry the results own, collected per kind; released by releaseOwnedGeometry.
  const std::vector<KvGeEntity3d*>& ownedCurves() const { return ownedCurves_; }
  const std::vector<KvGeEntity3d*>& ownedParamCurves() const { return ownedParamCurves_; }
  // Appends each result's owned objects to the owning lists, each object once however often it
  // is called; a surface pair's run has already collected its curves.
  void collectOwnedGeometry();
  // Empties the owning lists without deleting: the results were handed on.
  void releaseOwnedGeometry();

 private:
  struct Side {
    const KvGeCurve2d* curve2d = nullptr;
    const KvGeCurve3d* curve3d = nullptr;
    const KvGeSurface* surface = nullptr;
    double domain[4] = {1e100, -1e100, 1e100, -1e100};
    const KvGeRegionInterface* region = nullptr;
    bool ignoreDomain = false;
  };
  bool intersect();
  // The pair of curves (side 0 first), each with its side's range and ignore-domain flag.
  bool intersectCurves(const KvGeCurve3d* first, const KvGeCurve3d* second);
  // The curve of one side against the surface of the other, through the curve/surface
  // intersector; the uv curves of overlaps stay with the intersector.
  bool intersectCurveSurface(int32_t curveSide);
  // The 2D pair, through the plane curve pair intersector.
  bool intersectCurves2d();
  // The surface pair, through the surface/surface intersector. A curve result's record owns
  // its 3D curve; the parameter-space curves are not kept (no 3D entity holds them).
  bool intersectSurfaces();
  // Runs the 3D or the 2D curve pair intersector on the pair and keeps its answers as records.
  template <class Intersector, class Curve>
  bool runCurvePair(Intersector& intersector, const Curve* first, const Curve* second);

  Side sides_[2];
  KvGeIntersectionSettings settings_;
  KvArray<KvGeIntersectionResultRecord> results_;
  KvArray<KvGeIntersectionRecord> records_;
  int32_t analytic_ = 0;
  std::vector<KvGeEntity3d*> ownedCurves_;
  std::vector<KvGeEntity3d*> ownedParamCurves_;
  // The parameter-space curves of the records.
  std::vector<KvGeEntity2d*> ownedCurves2d_;
};

#endif  // KV_GE_REPLAY_INTERSECTION_REQUEST_H

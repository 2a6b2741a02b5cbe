#ifndef KV_GE_INHERITED_POINTS_H
#define KV_GE_INHERITED_POINTS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurvesGenericIntersector;

// The coincidences of two curves known before a subdivision run (range ends lying on the other
// curve, knots), gathered so that one meeting point is handed to the subdivision once even when
// it stands for several parameters of a curve (both ends of a closed curve). One per run.
class KvGeInheritedPoints {
 public:
  struct Record {
    double param0 = 0.0;
    double param1 = 0.0;
    KvGePoint3d point;
    bool isKnot = false;
    // Every parameter of each curve this meeting point stands for, the first one first.
    std::vector<double> params0;
    std::vector<double> params1;
  };

  // Also gives the intersector the tolerance and the parameter tolerance 1e-9. The intersector
  // is not owned and must outlive the collector, which registers each new point with it, the
  // record as owner.
  KvGeInheritedPoints(KvGeCurvesGenericIntersector& intersector, const KvGeTolerance& tolerance);

  // A point equal within the tolerance to a recorded one adds only its parameters that are new
  // (farther than paramTolerance from the record's); any other point becomes a new record.
  void add(double param0, double param1, const KvGePoint3d& point, bool isKnot);
  // Another pass of a curve through a recorded point (a self-crossing curve meets it twice): the
  // parameters join the record as add's do, and the pair, when new, is handed to the intersector
  // as well, the record as its owner, so that a common stretch starting there is seen. A point
  // that matches no record is added as a new one.
  void addPass(double param0, double param1, const KvGePoint3d& point);

  int32_t count() const { return int32_t(records_.size()); }
  const Record& record(int32_t index) const { return *records_[size_t(index)]; }
  // The record the point equals within the tolerance, first one; null when none.
  const Record* find(const KvGePoint3d& point) const;

  // Two parameters of curve i are one when closer than this.
  double paramTolerance[2];

 private:
  KvGeCurvesGenericIntersector& intersector_;
  KvGeTolerance tolerance_;
  // Owned one by one: the intersector hands the records back as owners of its overlaps.
  std::vector<std::unique_ptr<Record>> records_;
};

#endif  // KV_GE_INHERITED_POINTS_H

// The curve of a 2D or 3D polyline as its vertices give it: world points in sequence order,
// segment k from point k to point k + 1 (and back to the first when closed), each a line or,
// for a 2D polyline, the arc of its start point's bulge in the plane of the normal. Parameter
// k + f lies at the fraction f of segment k: of its length for a line, of its angle for an arc.
#ifndef KV_DB_POLYLINE_PATH_H
#define KV_DB_POLYLINE_PATH_H

#include <vector>

#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbPolylinePath {
 public:
  // Bulges may be empty (every segment a line); otherwise one for each point.
  KvDbPolylinePath(std::vector<KvGePoint3d> points, std::vector<double> bulges, bool closed,
                   const KvGeVector3d& normal = KvGeVector3d(0.0, 0.0, 1.0));

  size_t pointCount() const { return points_.size(); }
  const KvGePoint3d& point(size_t i) const { return points_[i]; }
  size_t segmentCount() const;
  double segmentLength(size_t segment) const;

  // The point at the parameter: k is the segment's start vertex (k equal to the point count
  // wraps to the first on a closed path), a fraction above 1e-10 needs the segment's end.
  KvResult pointAt(double param, KvGePoint3d& point) const;
  // The first segment (the closing one last) that holds the point within the tolerance.
  KvResult paramAt(const KvGePoint3d& point, double tolerance, double& param) const;
  // Segment lengths walked until the parameter is used up; what is left past the last segment
  // is invalid input, as is a negative parameter; no points are degenerate geometry.
  KvResult distanceAt(double param, double& distance) const;
  // The inverse walk, with the same answers for a negative distance and no points. A segment of
  // no length takes no parameter; a distance past the end is invalid input, and so is reaching
  // the end of a path without segments when `endIsInvalid`.
  KvResult paramAtDistance(double distance, bool endIsInvalid, double& param) const;
  // The derivatives at the fraction of a segment: a line's chord and no second derivative; for
  // an arc the radius vector turned a quarter in the arc's direction, and the vector back to
  // the centre.
  KvGeVector3d firstDerivative(size_t segment, double fraction) const;
  KvGeVector3d secondDerivative(size_t segment, double fraction) const;

 private:
  struct Arc;
  // False when the segment is a line: no bulge above 1e-10, or ends that coincide.
  bool arcOf(size_t segment, Arc& arc) const;
  size_t endOf(size_t segment) const { return segment + 1 == points_.size() ? 0 : segment + 1; }
  KvGePoint3d pointOnSegment(size_t segment, double fraction) const;

  std::vector<KvGePoint3d> points_;
  std::vector<double> bulges_;
  bool closed_;
  KvGeVector3d normal_;
};

#endif  // KV_DB_POLYLINE_PATH_H

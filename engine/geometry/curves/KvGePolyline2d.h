#ifndef KV_GE_POLYLINE2D_H
#define KV_GE_POLYLINE2D_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeSplineEnt2d.h"

class KvGePolyline2dImpl;
class KvGeSegmentChain2dImpl;

// A 2D polyline through its vertices, parameterised by the cumulative chord lengths it had when
// built (vertex edits keep the parameters).
class KvGePolyline2d : public KvGeSplineEnt2d {
 public:
  // No vertices.
  KvGePolyline2d();
  KvGePolyline2d(const KvGePolyline2d& other);
  explicit KvGePolyline2d(const KvArray<KvGePoint2d>& vertices);
  // Through the curve's samples within approxEps over its interval; eInvalidInput through the
  // error handler (and no vertices) when that interval is not bounded on both sides.
  KvGePolyline2d(const KvGeCurve2d& curve, double approxEps);
  KvGePolyline2d& operator=(const KvGePolyline2d& other);

  int32_t numFitPoints() const;
  // KvError eInvalidIndex outside the vertices.
  KvGePoint2d fitPointAt(int32_t index) const;
  // eInvalidInput through the error handler outside the vertices.
  KvGePolyline2d& setFitPointAt(int32_t index, const KvGePoint2d& point);
  // The point at the parameter and the index of the segment that holds it.
  KvGePoint2d evalPointAndSegment(double param, int32_t& segment) const;

 protected:
  explicit KvGePolyline2d(KvGePolyline2dImpl* adopted);
  KvGePolyline2dImpl& polyline() const;
};

// A loop or open chain of 2D vertices whose segments are straight or circular arcs given by
// bulges (bulges[i] for the segment from vertex i to i + 1, bulges[n - 1] for the closing
// segment of a closed chain; a missing bulge is straight). Its parameter is the length along the
// chain from the first vertex; vertices and bulges may be edited in place.
class KvGeSegmentChain2d : public KvGePolyline2d {
 public:
  KvGeSegmentChain2d();
  KvGeSegmentChain2d(const KvGeSegmentChain2d& other);
  KvGeSegmentChain2d& operator=(const KvGeSegmentChain2d& other);

  KvArray<KvGePoint2d>& vertices();
  const KvArray<KvGePoint2d>& vertices() const;
  KvArray<double>& bulges();
  const KvArray<double>& bulges() const;
  bool isClosed() const;
  KvGeSegmentChain2d& setClosed(bool closed);
  // Some bulge lies farther than 1e-10 from 0.
  bool hasBulges() const;

 private:
  KvGeSegmentChain2dImpl& chain() const;
};

#endif  // KV_GE_POLYLINE2D_H

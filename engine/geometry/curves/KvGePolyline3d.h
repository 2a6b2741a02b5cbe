#ifndef KV_GE_POLYLINE3D_H
#define KV_GE_POLYLINE3D_H

#include "KvArray.h"
#include "KvGeCurve3d.h"

class KvGePolyline3dImpl;

// A polyline in space through its vertices.
class KvGePolyline3d : public KvGeCurve3d {
 public:
  // No vertices.
  KvGePolyline3d();
  KvGePolyline3d(const KvGePolyline3d& other);
  explicit KvGePolyline3d(const KvArray<KvGePoint3d>& vertices);
  // A negative count, or no array for a positive one, reports eInvalidInput; no vertices.
  KvGePolyline3d(int32_t count, const KvGePoint3d* vertices);
  // The curve's sample points whose chords stay within approxEps of it, over its interval.
  KvGePolyline3d(const KvGeCurve3d& curve, double approxEps);
  // Between two polylines the vertices are copied into the implementation object already held.
  KvGePolyline3d& operator=(const KvGePolyline3d& other);

  int32_t numFitPoints() const;
  // KvError eInvalidIndex outside the vertices.
  KvGePoint3d vertexAtIndex(int32_t index) const;
  KvGePolyline3d& replaceVertex(int32_t index, const KvGePoint3d& point);
  // As replaceVertex; an index outside the vertices reports eInvalidInput and writes nothing.
  KvGePolyline3d& setPointAt(int32_t index, const KvGePoint3d& point);
  // The point at the fraction t of the segment from vertex index to index + 1.
  KvGePoint3d evalPointOnSegment(int32_t index, double t) const;

 private:
  KvGePolyline3dImpl& polyline() const;
};

#endif  // KV_GE_POLYLINE3D_H

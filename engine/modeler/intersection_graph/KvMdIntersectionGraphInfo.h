#ifndef KV_MD_INTERSECTION_GRAPH_INFO_H
#define KV_MD_INTERSECTION_GRAPH_INFO_H

// What the consumers of a built intersection graph read of it: the booleans, the graph's
// validator and the replay of recorded graphs. Elements are the graph's; every answer is valid
// until the graph changes.

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvGeCurve3d;
class KvMdIntersectionElement;
class KvMdTopology;

class KvMdIntersectionGraphInfo {
 public:
  virtual ~KvMdIntersectionGraphInfo() = default;

  // Copies of the live lists.
  virtual KvArray<KvMdIntersectionElement*> points() const = 0;
  virtual KvArray<KvMdIntersectionElement*> curves() const = 0;
  // Type text and id, such as "cFF12".
  virtual KvString elementName(const KvMdIntersectionElement* element) const = 0;
  virtual KvMdTopology* generator(const KvMdIntersectionElement* element, int32_t side) const = 0;
  // A point's incident curves; a curve's start and end point (null ones kept); a surface's
  // boundary. The list is cleared first.
  virtual void incidentElements(const KvMdIntersectionElement* element,
                                KvArray<KvMdIntersectionElement*>& list) const = 0;
  // The forms below raise KvError eInvalidInput "getPointPosition: element is not point" for a
  // curve or surface. With a topology, they read the representations on it (on any topology
  // when it is null), side 0's first and side 1's when side 0 has none.
  virtual KvGePoint3d getPointPosition(const KvMdIntersectionElement* element) const = 0;
  // False, param 1e100, when no representation is on the topology.
  virtual bool getPointPosition(const KvMdIntersectionElement* element,
                                const KvMdTopology* topology, double& param) const = 0;
  virtual void getPointPosition(const KvMdIntersectionElement* element,
                                const KvMdTopology* topology, KvArray<double>& params) const = 0;
  virtual void getPointPosition(const KvMdIntersectionElement* element,
                                const KvMdTopology* topology,
                                KvArray<KvGePoint2d>& params) const = 0;
  // The 3D curve with its range as an interval (a bound beyond 1e99 open); KvError eInvalidInput
  // "getCurveGeometry: element is not curve" for a point or surface.
  virtual const KvGeCurve3d* getCurveGeometry(const KvMdIntersectionElement* element,
                                              KvGeParamInterval& interval) const = 0;
};

#endif  // KV_MD_INTERSECTION_GRAPH_INFO_H

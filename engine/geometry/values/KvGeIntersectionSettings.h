#ifndef KV_GE_INTERSECTION_SETTINGS_H
#define KV_GE_INTERSECTION_SETTINGS_H

// The one option record the intersectors share, and the list of outside vertices it may point
// to. Each intersector keeps its own copy of the fields it reads (getSettings / applySettings).

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
struct KvGeRange;

// The outside object (a topology graph of the modeller) whose vertices a vertex list names.
class KvGeVertexSource {
 public:
  virtual ~KvGeVertexSource() = default;
  virtual bool isVertexRemoved(int32_t vertex) const = 0;
  virtual KvGePoint3d vertexPoint(int32_t vertex) const = 0;
  // The item attached to side 0 or 1 of the vertex, through its two outputs.
  virtual void vertexSideItem(int32_t vertex, int32_t side, void*& item, void*& data) const = 0;
  // Stores value in the item's slot (slot 0 is the only one the intersectors write).
  virtual void setItemValue(void* item, int32_t slot, double value) = 0;
};

// Vertices that may bound a short overlap: an overlap whose two ends sit on listed vertices is
// kept an overlap even when it is shorter than the zero-curve length.
class KvGeVertexList {
 public:
  // The source is not owned and must outlive the list; the index array is shared, not copied.
  KvGeVertexList(KvGeVertexSource* source, const KvArray<int32_t>& indices)
      : source_(source), indices_(indices) {}

  // Both ends of the curve over range within distance of listed, not removed vertices (one
  // vertex may serve both ends). False for no curve, no source or an empty list.
  bool endsAtVertices(const KvGeCurve3d* curve, const KvGeRange& range, double distance) const;
  // The k-th listed vertex's point, with value0 and value1 stored in the items of its two sides.
  // False, changing nothing, for k outside the list or a removed vertex.
  bool getVertexAndSides(int32_t k, KvGePoint3d& point, double value0, double value1) const;

  KvGeVertexSource* source() const { return source_; }
  const KvArray<int32_t>& indices() const { return indices_; }

 private:
  KvGeVertexSource* source_ = nullptr;
  KvArray<int32_t> indices_;
};

// A plain value, copied by assignment. The JSON keys of the replay files are the field names,
// except for vertexList and useGeometryCopies, which are not recorded.
struct KvGeIntersectionSettings {
  // The tolerance of all distance tests.
  KvGeTolerance tol3d = kvgeDefaultTolerance;
  // Length below which an overlap counts as degenerate; negative: not set.
  double zeroCurveLength = -1.0;
  // Not owned.
  KvGeVertexList* vertexList = nullptr;
  bool recognizeInput = false;
  // Drop point results that coincide with overlap ends.
  bool skipEndPointsFromResult = false;
  // Read by the surface/surface intersector only.
  bool useGeometryCopies = false;
  // The generic algorithm may run when no analytic case solved the problem.
  bool genericAlgorithm = true;
  bool analyticCases = true;
  // Passed on to nested intersections.
  bool analyticCasesValidation = false;
  bool detectSelfIntersections = false;
  // Results not restricted to the ranges, and no on-curve or on-surface distance checks.
  bool unboundedMode = false;
  bool extendedAlgorithm = false;
  // Every point result gets the parameter range over which the operands stay within tolerance.
  bool estimateWidth = false;
  // Widens the tolerance of that width estimate.
  bool widenRanges = false;

  KvGeIntersectionSettings() = default;

  // The defaults, with both algorithm flags set to on.
  KvGeIntersectionSettings& initWithAlgorithms(bool on);
  KvGeIntersectionSettings& setSkipEndPointsFromResult(bool on) {
    skipEndPointsFromResult = on;
    return *this;
  }
  KvGeIntersectionSettings& setGenericAlgorithm(bool on) {
    genericAlgorithm = on;
    return *this;
  }
  KvGeIntersectionSettings& setAnalyticCases(bool on) {
    analyticCases = on;
    return *this;
  }
  KvGeIntersectionSettings& setAnalyticCasesValidation(bool on) {
    analyticCasesValidation = on;
    return *this;
  }
  KvGeIntersectionSettings& setDetectSelfIntersections(bool on) {
    detectSelfIntersections = on;
    return *this;
  }
  KvGeIntersectionSettings& setUnboundedMode(bool on) {
    unboundedMode = on;
    return *this;
  }
  KvGeIntersectionSettings& setExtendedAlgorithm(bool on) {
    extendedAlgorithm = on;
    return *this;
  }
  KvGeIntersectionSettings& setZeroCurveLength(double length) {
    zeroCurveLength = length;
    return *this;
  }
  KvGeIntersectionSettings& setVertexList(KvGeVertexList* list) {
    vertexList = list;
    return *this;
  }
  KvGeIntersectionSettings& setRecognizeInput(bool on) {
    recognizeInput = on;
    return *this;
  }
  KvGeIntersectionSettings& setWidthEstimation(bool estimate, bool widen) {
    estimateWidth = estimate;
    widenRanges = widen;
    return *this;
  }
};

#endif  // KV_GE_INTERSECTION_SETTINGS_H

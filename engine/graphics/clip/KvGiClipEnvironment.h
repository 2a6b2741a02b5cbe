// The prism that the orthogonal prism intersector clips against: a closed boundary polygon in the
// x-y plane (or a rectangle given by two opposite corners) swept along z and cut by an optional
// lower and upper z limit, held in the forms exact clipping needs, with the exact clipping of
// points, lines and polylines. Clipped polylines are reported piece by piece to a reactor.
#ifndef KV_GI_CLIP_ENVIRONMENT_H
#define KV_GI_CLIP_ENVIRONMENT_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGiConveyorGeometry;

namespace KvGiClip {

constexpr double kNoLowerZ = -1.7976931348623157e308;
constexpr double kNoUpperZ = 1.7976931348623157e308;

// One edge of a boundary ring: from its vertex to the next node's vertex. Rings point into the
// environment's own points and never copy coordinates.
struct RingNode {
  const RingNode* next = nullptr;
  const KvGePoint2d* vertex = nullptr;
};
using Ring = std::vector<RingNode>;

// Receives the crossings an intersection search finds: the line parameter, the position on the
// boundary (edge index plus the fraction along it) and the ring node of that edge.
class Intersections {
 public:
  virtual void addIntersection(double t, double boundaryPosition, const RingNode* node) = 0;

 protected:
  ~Intersections() = default;
};

// Takes the pieces of a clipped polyline: runs of points, each closed by endRun.
class Reactor {
 public:
  virtual ~Reactor() = default;
  virtual void addPoint2d(const KvGePoint2d& point) {
    addPoint(KvGePoint3d(point.x, point.y, 0.0), -1);
  }
  // index: the input segment the point belongs to.
  virtual void addPoint(const KvGePoint3d& point, int32_t index) = 0;
  virtual void endRun() = 0;
  // (No operation between endRun and singlePoint: the one-argument call every reactor left empty
  // is not kept.)
  // A polyline of one vertex lies inside.
  virtual void singlePoint(const KvGePoint3d& point, int32_t index) = 0;
};

// Learns nothing: the caller only wants the outcome of a clipping.
class EmptyClipReactor : public Reactor {
 public:
  void addPoint(const KvGePoint3d&, int32_t) override {}
  void endRun() override {}
  void singlePoint(const KvGePoint3d& point, int32_t index) override {
    addPoint(point, index);
    endRun();
  }
};

class BaseClipReactor : public Reactor {};

// Emits each run as a polyline on the output. The run buffer belongs to the caller (reused from
// polyline to polyline). Selection markers: the base marker plus the index of the segment a run
// starts on, or the base marker itself when it is negative.
class PolylineClipReactor : public BaseClipReactor {
 public:
  PolylineClipReactor(KvGiConveyorGeometry& output, KvArray<KvGePoint3d>& buffer,
                      const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                      intptr_t baseMarker)
      : output_(output),
        buffer_(buffer),
        normal_(normal),
        extrusion_(extrusion),
        baseMarker_(baseMarker) {}
  void addPoint(const KvGePoint3d& point, int32_t index) override;
  void endRun() override;
  void singlePoint(const KvGePoint3d& point, int32_t index) override;

 private:
  intptr_t markerFor(int32_t index) const { return baseMarker_ < 0 ? baseMarker_ : baseMarker_ + index; }

  KvGiConveyorGeometry& output_;
  KvArray<KvGePoint3d>& buffer_;
  const KvGeVector3d* normal_;
  const KvGeVector3d* extrusion_;
  int32_t firstIndex_ = -1;
  intptr_t baseMarker_;
};

// As PolylineClipReactor, every point moved to one fixed z.
class PolylineClipReactorMoveZ : public PolylineClipReactor {
 public:
  PolylineClipReactorMoveZ(KvGiConveyorGeometry& output, KvArray<KvGePoint3d>& buffer,
                           const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                           intptr_t baseMarker, double z)
      : PolylineClipReactor(output, buffer, normal, extrusion, baseMarker), z_(z) {}
  void addPoint(const KvGePoint3d& point, int32_t index) override {
    PolylineClipReactor::addPoint(KvGePoint3d(point.x, point.y, z_), index);
  }

 private:
  double z_;
};

class Environment : public Intersections {
 public:
  Environment() = default;
  // Rings point into the environment itself.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // One point raises KvError eInvalidInput with nothing changed. kNoLowerZ / kNoUpperZ switch a
  // limit off. No points keeps the previous extents, tolerances and rings (only the limits and
  // the z tolerance change).
  void setBoundary(const KvArray<KvGePoint2d>& points, double lowerZ, double upperZ,
                   double baseTolerance);
  void setBoundary(int32_t count, const KvGePoint2d* points, double lowerZ, double upperZ,
                   double baseTolerance);

  const KvArray<KvGePoint2d>& points() const { return points_; }
  bool hasBoundary() const { return !points_.isEmpty(); }
  bool isRectangle() const { return points_.length() == 2; }
  bool hasLower() const { return lowerZ_ != kNoLowerZ; }
  bool hasUpper() const { return upperZ_ != kNoUpperZ; }
  // Something to clip against: a boundary or a limit.
  bool isActive() const { return hasBoundary() || hasLower() || hasUpper(); }
  double lowerZ() const { return lowerZ_; }
  double upperZ() const { return upperZ_; }
  const KvGeExtents2d& extents() const { return extents_; }
  const KvGeVector2d& size() const { return size_; }
  double baseTolerance() const { return baseTolerance_; }
  double xyTolerance() const { return xyTolerance_; }
  double zTolerance() const { return zTolerance_; }
  // The ring every crossing search walks.
  const Ring& clockwiseRing() const { return clockwise_; }
  const Ring& counterClockwiseRing() const { return counterClockwise_; }
  // The crossings of the last search, sorted.
  const std::vector<double>& crossings() const { return crossings_; }

  bool isZInRange(double z) const;
  // False when the range [t0, t1] of p + t d vanishes between the limits.
  bool clipRangeByZ(const KvGePoint3d& p, const KvGeVector3d& d, double& t0, double& t1) const;
  // Reports every crossing of the line p + t d with the boundary for t in [a, b).
  void collectCrossings(const KvGePoint3d& p, const KvGeVector3d& d, double a, double b,
                        const Ring& ring, Intersections& receiver) const;
  bool isInside2d(const KvGePoint2d& point);
  // 0 every point clipped away, 1 all within the limits, 2 mixed.
  int classifyPointsByZ(int32_t count, const KvGePoint3d* points, double tolerance) const;
  // -1 rejected; -2 accepted within the (z-clipped) range with no crossing to process; otherwise
  // the number of crossings gathered into crossings().
  int clipLine(const KvGePoint3d& p, const KvGeVector3d& d, double& t0, double& t1);
  // 0 pieces were cut, 1 the whole polyline is inside (one run), 2 nothing is inside.
  int clipPolyline(int32_t count, const KvGePoint3d* points, Reactor& reactor);

  void addIntersection(double t, double boundaryPosition, const RingNode* node) override;

 private:
  // The range [t0, t1] clipped to x >= min.x, x <= max.x, y >= min.y, y <= max.y.
  bool clipRangeByRectangle(const KvGePoint3d& p, const KvGeVector3d& d, double& t0,
                            double& t1) const;
  void searchWhole(const KvGePoint3d& p, const KvGeVector3d& d, double upper);

  KvArray<KvGePoint2d> points_;
  KvGePoint2d corners_[2];
  double lowerZ_ = kNoLowerZ;
  double upperZ_ = kNoUpperZ;
  KvGeExtents2d extents_{KvGePoint2d(0, 0), KvGePoint2d(0, 0)};
  KvGeVector2d size_{1.0, 1.0};
  double baseTolerance_ = 1e-10;
  double xyTolerance_ = 1e-10;
  double zTolerance_ = 0.0;
  Ring clockwise_, counterClockwise_;
  std::vector<double> crossings_;
};

}  // namespace KvGiClip

#endif  // KV_GI_CLIP_ENVIRONMENT_H

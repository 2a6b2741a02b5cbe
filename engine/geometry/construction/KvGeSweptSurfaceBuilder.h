#ifndef KV_GE_SWEPT_SURFACE_BUILDER_H
#define KV_GE_SWEPT_SURFACE_BUILDER_H

// One NURBS surface from contours carried along a path in a moving frame, scaled and twisted
// from start to end: the contour's own degree and knots across (u), cubic Hermite pieces along
// the path (v) at the knots the frame interpolation chose.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSweepControlPoints.h"
#include "KvGeSweptSurfaceSettings.h"

class KvGeCurve3d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;

class KvGeSweptSurfaceBuilder {
 public:
  // Builds at once (recorded for replay as "Sweptsurface" when the recorder asks). Neither the
  // contours, the path nor the settings are owned; the settings must outlive the builder. An
  // empty contour array builds the frames only. KvError eInvalidInput for a missing path, a
  // null contour, a path or contour with a coordinate that is not finite or reaches 1e300, and
  // a path without length; errors of the sources, providers and NURBS operations propagate.
  KvGeSweptSurfaceBuilder(const KvArray<const KvGeCurve3d*>& contours, const KvGeCurve3d* path,
                          const KvGeSweptSurfaceSettings& settings);
  ~KvGeSweptSurfaceBuilder();
  KvGeSweptSurfaceBuilder(const KvGeSweptSurfaceBuilder&) = delete;
  KvGeSweptSurfaceBuilder& operator=(const KvGeSweptSurfaceBuilder&) = delete;

  // The surface, now the caller's; null when nothing was built (the interpolation failed or
  // there were no contours).
  KvGeNurbSurface* takeSurface() { return resultSurface_.release(); }
  // The alignment of the first sample's frame (P0; X0, Y0, X0 x Y0) onto the last one's. KvError
  // invalid index when there are no samples.
  KvGeMatrix3d startToEndTransform() const;

  const KvArray<const KvGeCurve3d*>& contours() const { return contours_; }
  const KvGeSweptSurfaceSettings& settings() const { return *settings_; }
  // Null before a build whose interpolation ran.
  const ISamples* samples() const { return sampleView_.get(); }
  // The interpolation's status (0 success).
  int32_t status() const { return status_; }

 private:
  void build();

  KvArray<const KvGeCurve3d*> contours_;
  const KvGeCurve3d* path_;
  const KvGeSweptSurfaceSettings* settings_;
  std::unique_ptr<KvGeNurbSurface> resultSurface_;
  std::unique_ptr<ISamples> sampleView_;
  int32_t status_ = 0;
};

// The transform that carries the frame at the start of a path to the frame at its end (the
// identity for a null path), over the path's interval or the given one.
KvGeMatrix3d kvgeSweepEndTransform(const KvGeCurve3d* path, const KvGeTolerance& tol);
KvGeMatrix3d kvgeSweepEndTransformOver(const KvGeCurve3d* path, const KvGeParamInterval& interval,
                                       const KvGeTolerance& tol);

// The contour's half-size in the frame at the path's start: the largest |x| or |y| of its
// control points in contour-frame coordinates; 0 without a contour.
double kvgeSweepContourSize(const KvGeNurbCurve3d* contour, const KvGeCurve3d& path,
                            const KvGeSweptSurfaceSettings& settings,
                            const KvGePoint3d* contourOrigin, const KvGeVector3d* contourXDirection);

// The surface through the provider's control points at the samples, rows scaled about the path
// point; contour (the first contour's NURBS) decides whether u is closed.
KvGeNurbSurface* kvgeAssembleSweptSurface(const KvGeNurbCurve3d& contour, const KvGeCurve3d& path,
                                          const KvGeSweptSurfaceSettings& settings,
                                          const ISamples& samples, ISurfaceControlPoints& provider);

#endif  // KV_GE_SWEPT_SURFACE_BUILDER_H

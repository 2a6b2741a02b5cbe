#ifndef KV_GE_SWEEP_SOURCES_H
#define KV_GE_SWEEP_SOURCES_H

// The moving frames of a sweep as nine-component Hermite sources: at a path parameter t the
// values are the path point P and two unit axes X and Y of the contour plane, X x Y being the
// unit tangent, with their derivatives along t. The deviation weights a difference of the axes by
// the contour's half-extents, so that it measures how far a contour point would move.
//
// Sources are made on the caller's stack; the path, the settings' reference surface and the
// settings themselves are not owned and must outlive the source. The path must be bounded.

#include <cstdint>

#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeSurface;
struct KvGeSweptSurfaceSettings;

class KvGeInterpSourceCurve_Sweep : public KvGeHermiteCurveInterpolation::SourceCurve<9> {
 public:
  // The path's interval.
  void getInterval(KvGeParamInterval& interval) const override;
  int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                        double* buffer) override;

  double sizeX = 0.0;
  double sizeY = 0.0;
  double startScale = 1.0;
  double endScale = 1.0;
  double pointTolerance = 1e-10;
  const KvGeCurve3d* path = nullptr;

 protected:
  // KvError eInvalidInput for a path that is not bounded, an interval without length, and a
  // point tolerance or size that is not a finite non-negative number (the tolerance above 0).
  KvGeInterpSourceCurve_Sweep(const KvGeCurve3d& path, double sizeX, double sizeY,
                              const KvGeSweptSurfaceSettings& settings);
  ~KvGeInterpSourceCurve_Sweep() = default;

  double vectorTolerance_ = 1e-10;
  double lower_ = 0.0;
  double length_ = 1.0;
};

// X: the reference vector's part across the tangent, turned by the twist.
class KvGeInterpSourceCurve_SweepRefVec final : public KvGeInterpSourceCurve_Sweep {
 public:
  KvGeInterpSourceCurve_SweepRefVec(const KvGeCurve3d& path, double sizeX, double sizeY,
                                    const KvGeSweptSurfaceSettings& settings);
  int32_t evaluate(double t, double* out, const double* prediction) override;

  KvGeVector3d referenceVector;
  double twist = 0.0;
};

// X: the reference surface's normal at the path point, across the tangent, turned by the twist.
class KvGeInterpSourceCurve_SweepRefSurf final : public KvGeInterpSourceCurve_Sweep {
 public:
  // KvError eInvalidInput without a reference surface.
  KvGeInterpSourceCurve_SweepRefSurf(const KvGeCurve3d& path, double sizeX, double sizeY,
                                     const KvGeSweptSurfaceSettings& settings);
  int32_t evaluate(double t, double* out, const double* prediction) override;

  const KvGeSurface* referenceSurface = nullptr;
  double twist = 0.0;
  KvGeTolerance tolerance;
};

// X, Y: the principal normal and the binormal. 3 where the curvature vanishes (the frame is
// undefined there; the values are still finite).
class KvGeInterpSourceCurve_SweepFrenet final : public KvGeInterpSourceCurve_Sweep {
 public:
  KvGeInterpSourceCurve_SweepFrenet(const KvGeCurve3d& path, double sizeX, double sizeY,
                                    const KvGeSweptSurfaceSettings& settings);
  int32_t evaluate(double t, double* out, const double* prediction) override;
};

// The rotation-minimising frame, carried from the previous sample by double reflection in
// sub-steps of at most pointTolerance^(1/4) in parameter.
class KvGeInterpSourceCurve_SweepRMF final : public KvGeInterpSourceCurve_Sweep {
 public:
  KvGeInterpSourceCurve_SweepRMF(const KvGeCurve3d& path, double sizeX, double sizeY,
                                 const KvGeSweptSurfaceSettings& settings);
  bool dependsOnPrevious() const override { return true; }
  void setPrevious(const KvGeHermiteCurveInterpolation::Sample<9>* previous,
                   const double* values) override;
  int32_t evaluate(double t, double* out, const double* prediction) override;

  // The number of sub-steps from one parameter to another h0 away in parameter.
  int32_t subStepCount(double h0) const;

  const double* previousParam = nullptr;
  const double* previousValues = nullptr;
  KvGeVector3d initialAxis;
  double twist = 0.0;
};

// The unit tangent of a path from its first two derivatives: P' / |P'|, or the direction of P''
// where the parametrisation stops (P' vanishes), or fallback when both vanish. The derivative
// along t goes to derivative (zero in the two stand-in cases).
KvGeVector3d kvgeSweepUnitTangent(const KvGeVector3d& d1, const KvGeVector3d& d2,
                                  const KvGeVector3d& fallback, KvGeVector3d* derivative);
// The unit part of axis across the unit direction; where axis runs along it, the part of the x
// axis, then of the y axis (whichever is longer than tol).
KvGeVector3d kvgeSweepAxisAcross(const KvGeVector3d& axis, const KvGeVector3d& unitDirection,
                                 double tol);

#endif  // KV_GE_SWEEP_SOURCES_H

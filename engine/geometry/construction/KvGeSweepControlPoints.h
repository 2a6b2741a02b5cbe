#ifndef KV_GE_SWEEP_CONTROL_POINTS_H
#define KV_GE_SWEEP_CONTROL_POINTS_H

// What the swept-surface assembly reads: the frames the interpolation accepted (ISamples) and,
// for a sample i and a section control point j, where that control point lies and how it moves
// along the path (ISurfaceControlPoints). ContourCoordSystem carries one rigid contour,
// SweptLoft blends two or more contours through a ruled or lofted surface.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSweptSurfaceBuilder;
struct KvGeSweptSurfaceSettings;

// A frame of the sweep: origin, tangent axis, X axis, Y axis. A sample (P, X, Y) has the frame
// (P, X x Y, X, Y).
struct KvGeSweepFrame {
  KvGePoint3d origin;
  KvGeVector3d tangent;
  KvGeVector3d xAxis;
  KvGeVector3d yAxis;

  static KvGeSweepFrame ofValues(const double* values);
};

// The accepted samples in increasing parameter; each holds (P, X, Y) and their derivatives.
class ISamples {
 public:
  virtual int32_t count() const = 0;
  // KvError invalid index for i outside [0, count).
  virtual double parameter(int32_t i) const = 0;
  virtual const double* values(int32_t i) const = 0;
  virtual const double* derivatives(int32_t i) const = 0;
  virtual ~ISamples() = default;
};

// The knots of a nine-component interpolation; the view owns the interpolator.
class HermiteSamples final : public ISamples {
 public:
  explicit HermiteSamples(std::unique_ptr<KvGeHermiteCurveInterpolation::Interpolator<9>> driver)
      : interpolator_(std::move(driver)) {}
  int32_t count() const override;
  double parameter(int32_t i) const override;
  const double* values(int32_t i) const override;
  const double* derivatives(int32_t i) const override;
  KvGeHermiteCurveInterpolation::Interpolator<9>& interpolator() { return *interpolator_; }

 private:
  const KvGeHermiteCurveInterpolation::Sample<9>& at(int32_t i) const;
  std::unique_ptr<KvGeHermiteCurveInterpolation::Interpolator<9>> interpolator_;
};

// The NURBS definition of a section curve.
struct KvGeSweepSectionDefinition {
  int32_t degree = 0;
  bool rational = false;
  bool periodic = false;
  int32_t numControlPoints = 0;
  KvGeKnotSequence knots;
  KvArray<double> weights;
};

class ISurfaceControlPoints {
 public:
  virtual ~ISurfaceControlPoints() = default;
  // KvError invalid index for a sample or control point index out of range.
  virtual KvGePoint3d controlPoint(const ISamples& samples, int32_t i, int32_t j) = 0;
  // The derivative of controlPoint along the path parameter.
  virtual KvGeVector3d controlPointDerivative(const ISamples& samples, int32_t i, int32_t j) = 0;
  virtual void getSectionDefinition(KvGeSweepSectionDefinition& definition) const = 0;
};

// The matrix that takes world points to the contour frame of a sweep frame: z along its
// tangent, x the part of xDirection (else of its X axis) across z (the x axis, then the y axis of
// the world where that part is no longer than the settings' equal-vector value), the origin
// given or else the frame's origin moved along z into the plane of the contour's start point.
KvGeMatrix3d kvgeContourFrameMatrix(const KvGeCurve3d& contour, const KvGeSweepFrame& frame,
                                    const KvGeSweptSurfaceSettings& settings,
                                    const KvGePoint3d* origin, const KvGeVector3d* xDirection);

// One rigid contour: its control points in the contour frame, placed in each sample's frame.
class ContourCoordSystem final : public ISurfaceControlPoints {
 public:
  // The contour must outlive the provider.
  ContourCoordSystem(const KvGeNurbCurve3d& contour, const KvGeSweepFrame& frame,
                     const KvGeSweptSurfaceSettings& settings, const KvGePoint3d* origin,
                     const KvGeVector3d* xDirection);
  KvGePoint3d controlPoint(const ISamples& samples, int32_t i, int32_t j) override;
  KvGeVector3d controlPointDerivative(const ISamples& samples, int32_t i, int32_t j) override;
  void getSectionDefinition(KvGeSweepSectionDefinition& definition) const override;

  double maxAbsX() const { return maxAbsX_; }
  double maxAbsY() const { return maxAbsY_; }
  const KvArray<double>& localX() const { return localX_; }
  const KvArray<double>& localY() const { return localY_; }
  const KvArray<double>& localZ() const { return localZ_; }

 private:
  const KvGeNurbCurve3d& contour_;
  KvArray<double> localX_;
  KvArray<double> localY_;
  KvArray<double> localZ_;
  double maxAbsX_ = 0.0;
  double maxAbsY_ = 0.0;
};

// Two or more contours: the section at a sample is the iso-line of a surface through the
// contours (ruled between two, lofted at the section parameters through more), in contour-frame
// coordinates.
class SweptLoft final : public ISurfaceControlPoints {
 public:
  // KvError invalid index with fewer than two contours; eGeneralModelingFailure when the
  // surface through the contours cannot be built.
  SweptLoft(const KvGeSweptSurfaceBuilder& builder, const KvArray<double>& sectionParams,
            const KvGeSweepFrame& frame, const KvGeSweptSurfaceSettings& settings);
  ~SweptLoft() override;
  KvGePoint3d controlPoint(const ISamples& samples, int32_t i, int32_t j) override;
  KvGeVector3d controlPointDerivative(const ISamples& samples, int32_t i, int32_t j) override;
  void getSectionDefinition(KvGeSweepSectionDefinition& definition) const override;

  const KvGeNurbSurface& loft() const { return *loft_; }

 private:
  void ensureSection(const ISamples& samples, int32_t i);
  void readSection(const KvGeNurbCurve3d& section);
  const KvGePoint3d& sectionPoint(int32_t i, int32_t j) const;

  std::unique_ptr<KvGeNurbSurface> loft_;
  bool twoSections_ = true;
  std::vector<std::vector<KvGePoint3d>> sectionCache_;
  KvGeSweepSectionDefinition definition_;
};

#endif  // KV_GE_SWEEP_CONTROL_POINTS_H

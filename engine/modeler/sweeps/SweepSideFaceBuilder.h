// One side face of a sweep: for one path curve and one contour curve, the surface the contour
// curve sweeps along the path curve, the contour curve placed at the path curve's start and end
// (the section curves) and the curves its two end points run along (the rail curves). The
// section and rail curves become the face's boundary edges, which the sweep later trims at the
// joints between path curves.
#ifndef SWEEP_SIDE_FACE_BUILDER_H
#define SWEEP_SIDE_FACE_BUILDER_H

#include <memory>

#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"

struct KvMdSweepInterpolation;

// The abstract builder; the concrete ones are in SweepFaceBuilders.h. The curves and the
// tolerance are the caller's and must outlive the builder. The results are the builder's until
// the sweep takes one over (release() or std::move), so that whatever it leaves behind goes with
// the builder.
class SweepSideFaceBuilder {
 public:
  SweepSideFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                       const KvGeTolerance* tol);
  virtual ~SweepSideFaceBuilder();
  SweepSideFaceBuilder(const SweepSideFaceBuilder&) = delete;
  SweepSideFaceBuilder& operator=(const SweepSideFaceBuilder&) = delete;

  // Each making operation replaces what it made before.
  virtual void createSurface() = 0;
  virtual void createRailCurves() = 0;
  virtual void createSectionCurves() = 0;
  // Whether this builder can handle its two curves.
  virtual bool isApplicable() const = 0;

  // Surface, then sections, then rails: the later ones are taken from the surface by some
  // builders. False when the builder does not apply or a result is missing; what was made stays.
  bool run();

  const KvGeCurve3d* m_contourCurve;
  const KvGeCurve3d* m_pathCurve;
  const KvGeTolerance* m_tol;
  std::unique_ptr<KvGeSurface> m_surface;
  // [0] at the start of the path curve, [1] at its end.
  std::unique_ptr<KvGeCurve3d> m_sectionCurves[2];
  // [0] through the contour curve's start point, [1] through its end point.
  std::unique_ptr<KvGeCurve3d> m_railCurves[2];

 protected:
  // The distance tolerance of the builders.
  double pointTol() const { return m_tol->equalPoint; }
};

// The builder the sweep settings and the two curves' kinds call for, already run; the caller
// owns it and checks its results. The scales and twists are those of the path curve's start and
// end; any of them away from neutral by more than 1e-10 calls for the NURBS builder, which also
// takes every pair no other builder fits. Errors of the builder pass through, the builder
// deleted.
std::unique_ptr<SweepSideFaceBuilder> createFaceBuilder(
    const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve, bool isRuledSurface,
    bool isRevolvedSurface, bool isGeneralizedSweepMode, double startScale, double endScale,
    double startTwist, double endTwist, const KvGeTolerance* tol,
    const KvMdSweepInterpolation& interpolation);

// Whether the ruled builder is asked for and fits: a line along an elliptical arc or NURBS
// curve, either way round. Two lines, and circular arcs with anything, never are.
bool isRuledSideFace(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                     bool isRuledSurface);

#endif  // SWEEP_SIDE_FACE_BUILDER_H

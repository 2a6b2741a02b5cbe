// The five ways a sweep makes one side face (see SweepSideFaceBuilder.h). Every builder reads
// the curves' end points with kvmdCurveEndPoint, so an unbounded end counts as the origin.
#ifndef SWEEP_FACE_BUILDERS_H
#define SWEEP_FACE_BUILDERS_H

#include <memory>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeVector3d.h"
#include "KvMdOptionRecords.h"
#include "SweepSideFaceBuilder.h"

class KvGeCircArc3d;
class KvGeLineSeg3d;

// The ruled surface between a copy of the curve and a copy moved by the vector; the caller's.
std::unique_ptr<KvGeSurface> kvmdRuledExtrusionSurface(const KvGeCurve3d& curve,
                                                       const KvGeVector3d& vector);

// A ruled face: an elliptical arc or NURBS contour along a straight path (the ruled surface of
// the contour and its moved copy), or a straight contour along an elliptical arc or NURBS path
// (the ruled surface between the rails of the NURBS sweep of the line, or the plane the line
// stays in when the path is planar and the line parallel to its plane).
class SweepRuledFaceBuilder : public SweepSideFaceBuilder {
 public:
  SweepRuledFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                        const KvGeTolerance* tol);
  ~SweepRuledFaceBuilder() override;

  void createSurface() override;
  void createRailCurves() override;
  void createSectionCurves() override;
  bool isApplicable() const override;

  KvGeVector3d m_direction;
  // Filled by createSurface along a curved path: [0] the NURBS sweep's section isolines (start,
  // end), [1] its rail isolines; the sections and rails of that case are taken from them.
  KvArray<KvArray<KvGeNurbCurve3d>> m_isoCurves;

 private:
  bool straightPath() const;
};

// A contour moved along a straight path: a cylinder, plane or NURBS extrusion.
class SweepExtrusionFaceBuilder : public SweepSideFaceBuilder {
 public:
  // KvError eInvalidInput when the path curve is not a line segment.
  SweepExtrusionFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                            const KvGeTolerance* tol);

  void createSurface() override;
  void createRailCurves() override;
  void createSectionCurves() override;
  bool isApplicable() const override;

  const KvGeLineSeg3d* m_pathLine;
  KvGeVector3d m_direction;
};

// A contour turned about the axis of a circular path arc (its centre and normal) through the
// arc's angle.
class SweepRevolutionFaceBuilder : public SweepSideFaceBuilder {
 public:
  // KvError eInvalidInput when the path curve is not a circular arc.
  SweepRevolutionFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                             bool revolvedSurface, const KvGeTolerance* tol);

  void createSurface() override;
  void createRailCurves() override;
  void createSectionCurves() override;
  bool isApplicable() const override;

  const KvGeCircArc3d* m_pathArc;
  // The exact revolved surface ("isRevolvedSurface") instead of the analytic or NURBS one.
  bool m_revolvedSurface;

 private:
  double sweepAngle() const;
};

// The general side face: the geometry library's NURBS swept surface, with scale and twist.
class SweepNurbsFaceBuilder : public SweepSideFaceBuilder {
 public:
  SweepNurbsFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                        double startScale, double endScale, double startTwist, double endTwist,
                        const KvGeTolerance* tol, const KvMdSweepInterpolation& interpolation);

  void createSurface() override;
  void createRailCurves() override;
  void createSectionCurves() override;
  bool isApplicable() const override;

  KvMdSweepInterpolation m_interpolation;
  double m_startScale;
  double m_endScale;
  double m_startTwist;
  double m_endTwist;
  // Carries the sweep's first section frame onto its last; set by createSurface.
  KvGeMatrix3d m_endFrameTransform;
};

// The contour translated along the path, without turning: the translational NURBS surface.
class GeneralizedSweepFaceBuilder : public SweepSideFaceBuilder {
 public:
  GeneralizedSweepFaceBuilder(const KvGeCurve3d* pathCurve, const KvGeCurve3d* contourCurve,
                              const KvGeTolerance* tol);

  void createSurface() override;
  void createRailCurves() override;
  void createSectionCurves() override;
  bool isApplicable() const override;
};

#endif  // SWEEP_FACE_BUILDERS_H

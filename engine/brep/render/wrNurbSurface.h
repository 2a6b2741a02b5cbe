// The surface adapters of faces on no analytic kind: a NURBS surface, any surface the face can
// also describe as one (the NURBS form steers the steps, knots and poles; the face's own surface
// is drawn and inverted), and a general surface asked only what every surface answers.
#ifndef WR_NURB_SURFACE_H
#define WR_NURB_SURFACE_H

#include <cstdint>

#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint3d.h"
#include "wrSurface.h"

class wrNurbSurface : public wrGeSurfaceImpl<KvGeNurbSurface> {
 public:
  // The seam jumps are fixed here, from the surface given.
  explicit wrNurbSurface(KvGeNurbSurface* surface);
  ~wrNurbSurface() override;

  // From the pole bits of the NURBS form's properties.
  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override { return cachedSeamJumpU; }
  double seamJumpV() override { return cachedSeamJumpV; }
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  // A vertex on a collapsed side stands for that side's two corners, in the direction the
  // parameter rectangle's boundary runs for the face's sense.
  void sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                        wrRenderSettings settings) override;
  // The exact iso-curves, sampled to the view's deviation.
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  // Far from the origin the inversion runs on a copy moved there, where it keeps its digits.
  KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                              const KvGeTolerance& tolerance) override;
  void computeMaxSteps(double* stepU, double* stepV) override;
  // Lines at the knots and the spline subdivisions between them instead of equal steps.
  void addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                      wrGridLineSet& vLines, wrGridEndSet& ends) override;

  // The smallest span between the distinct knots after spans below threshold were merged into
  // their right neighbour (the last into its left); +infinity with fewer than two distinct
  // knots. kept, when given, receives the knots that remain.
  static double minKnotSpan(const KvGeKnotSequence& knots, double threshold, KvArray<double>* kept);
  // The parameter steps in which the surface runs no farther than the draw context's maximal
  // edge length (over the square root of 2, so that a cell's diagonal keeps to it) and turns its
  // normal by no more than its maximal angle, from the speeds and turns sampled over the whole
  // envelope; +infinity where neither limits a direction. Kept for the adapter's life.
  void surfaceLimitSteps(double* stepU, double* stepV);

  bool shiftedCopyBuilt = false;
  // Owned; only for a surface whose first control point lies farther than 1000 from the origin.
  KvGeNurbSurface* shiftedCopy = nullptr;
  KvGePoint3d shiftOrigin;
  double unsetSpacing = -1.0;
  double knotSpacingU = -1.0;
  double knotSpacingV = -1.0;
  int32_t degenerateSides = -1;
  double cachedSeamJumpU;
  double cachedSeamJumpV;
  // -1 until surfaceLimitSteps has run.
  double limitStepU = -1.0;
  double limitStepV = -1.0;

 private:
  void drawIso(bool constantU, double at, double from, double to, KvGiWorldDraw* draw);
};

// A face on another kind, through the NURBS form the face gave: the NURBS base steers steps,
// knots, counts and poles, while the face's own surface is the one drawn (16-point isolines),
// inverted and handed out.
class wrUnkSurface : public wrNurbSurface {
 public:
  // Owns both.
  wrUnkSurface(KvGeSurface* faceSurface, KvGeNurbSurface* nurbsForm);
  ~wrUnkSurface() override;

  KvGeSurface* geSurface() override { return faceSurface; }
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                              const KvGeTolerance& tolerance) override;
  // The form's knots are no lines of the face's own surface: the shared equal-step strokes.
  void addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                      wrGridLineSet& vLines, wrGridEndSet& ends) override;

  KvGeSurface* faceSurface;
};

// Any surface, asked only what every surface answers; its poles come from one analysis of its
// sides at construction.
class wrUnkGeSurface : public wrGeSurfaceImpl<KvGeSurface> {
 public:
  explicit wrUnkGeSurface(KvGeSurface* surface);

  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  // The whole envelope.
  void computeMaxSteps(double* stepU, double* stepV) override;

  int32_t propertiesU = 0;
  int32_t propertiesV = 0;
  int32_t degenerateSides = -1;

 private:
  void analyseSides();
};

// The pole bits (KvGe::NurbSurfaceProperties: no pole, pole at the lower, the upper or both
// bounds) of the two directions, found by sampling the four sides of the envelope: a side whose
// samples stay within the tolerance of one point collapses. False, nothing written, when the
// envelope is not bounded on all four sides or is not finite.
bool kvgeSurfaceProperties(const KvGeSurface& surface, int32_t* propertiesU, int32_t* propertiesV,
                           const KvGeTolerance& tolerance);

#endif  // WR_NURB_SURFACE_H

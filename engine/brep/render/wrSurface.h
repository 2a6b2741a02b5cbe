// The surface of one face as the B-rep renderer sees it: an adapter made by the kind of the
// face's surface that owns a copy of it and answers, in its parameter space, where the face's
// edges lie, how finely u and v are divided, where isolines go and how they are drawn. Both the
// wire and isoline driver and the shaded render ask only this.
#ifndef WR_SURFACE_H
#define WR_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint3d.h"
#include "KvGeRegionCutter.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeExtents2d;
class KvGeSurface;
class KvGiWorldDraw;
class wrFaceTessellator;
class wrGridEndSet;
class wrGridLineSet;
class wrSharedEdgeCache;
struct wrCachedEdge;
struct wrDrawContext;

// The wire driver's isoline settings, which the adapters read their counts and steps from in
// wire mode.
struct wrIsolineSettings {
  int32_t countU = 0;
  int32_t countV = 0;
  // The caller gave the counts; otherwise both came from the drawing's isoline count.
  uint8_t explicitCounts = 0;
  uint8_t exactParams = 0;
};

// Grid lines at uStart + k uStep and vStart + k vStep; a step of 0 means no lines that way.
struct wrGridLines {
  double uStart = 0.0;
  double vStart = 0.0;
  double uStep = 0.0;
  double vStep = 0.0;
};

// The settings an adapter is handed: the wire driver's isoline settings in wire mode, the
// renderer's draw context otherwise. Which one it is follows the adapter's wireMode.
using wrRenderSettings = const void*;

class wrSurface {
 public:
  // Side bits of isDegenerateSide.
  static constexpr uint32_t kUpperU = 1;
  static constexpr uint32_t kUpperV = 2;
  static constexpr uint32_t kLowerU = 4;
  static constexpr uint32_t kLowerV = 8;

  // The parameter-space samples of one coedge, appended to out (null: only the edge cache's
  // samples are taken).
  virtual void sampleEdge(const KvGePoint3d& start, const KvGePoint3d& end, bool edgeSameSense,
                          bool coedgeSameSense, const KvGeCurve3d* curve,
                          const KvGeCurve2d* parameterCurve, KvArray<KvGePoint2d>* out) = 0;
  // NURBS, composite, external and surface curves.
  virtual void sampleCurveEdge(double from, double to, const KvGePoint2d* startParam,
                               const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                               KvArray<KvGePoint2d>* out) = 0;
  virtual void sampleLineEdge(double from, double to, const KvGePoint2d* startParam,
                              const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                              KvArray<KvGePoint2d>* out) = 0;
  // Circular and elliptical arcs.
  virtual void sampleArcEdge(double from, double to, const KvGePoint2d* startParam,
                             const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                             KvArray<KvGePoint2d>* out) = 0;
  virtual ~wrSurface() = default;
  // Whether a side named in the mask collapses to a point.
  virtual bool isDegenerateSide(uint32_t mask) = 0;
  // True, writing nothing, when a box is needed and none was given.
  virtual bool subdivisionGrid(const KvGeExtents2d* box, wrGridLines* grid,
                               wrRenderSettings settings) = 0;
  // In a closed direction, the largest parameter jump between neighbouring samples that is no
  // crossing of the seam; +infinity where the direction is not closed.
  virtual double seamJumpU() = 0;
  virtual double seamJumpV() = 0;
  // The largest parameter step between subdivision lines; 0 for no limit.
  virtual double maxStepU(bool shrink, wrRenderSettings settings) = 0;
  virtual double maxStepV(bool shrink, wrRenderSettings settings) = 0;
  virtual bool noIsolinesU(wrRenderSettings settings) = 0;
  virtual bool noIsolinesV(wrRenderSettings settings) = 0;
  virtual int32_t isolineCountU(wrRenderSettings settings) = 0;
  virtual int32_t isolineCountV(wrRenderSettings settings) = 0;
  // The parameter-space loop of a loop without edges at a singular point.
  virtual void sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                                wrRenderSettings settings) = 0;
  virtual void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) = 0;
  virtual void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) = 0;
  // Still owned by the adapter.
  virtual KvGeSurface* geSurface() = 0;
  virtual KvGePoint2d& paramOf(KvGePoint2d& out, const KvGePoint3d& point, double tolerance) = 0;
  virtual KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                                      const KvGeTolerance& tolerance) = 0;
  // The parameters of an edge point, through its parameter curve when it has one.
  virtual KvGePoint2d& edgePointParam(KvGePoint2d& out, const KvGeCurve2d* parameterCurve,
                                      double t, const KvGePoint3d& point, double tolerance) = 0;
  // True, writing nothing or zeros, when a box is needed and none was given.
  virtual bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                           wrRenderSettings settings) = 0;
  // Cuts the face's parameter loops along the subdivision grid.
  virtual void addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                              wrGridLineSet& vLines, wrGridEndSet& ends) = 0;

  // False without settings; else the exact-parameter flag of the settings in force.
  bool exactParamsFlag() const;
  const wrIsolineSettings* wireSettings() const {
    return wireMode ? static_cast<const wrIsolineSettings*>(settings) : nullptr;
  }
  const wrDrawContext* drawContext() const {
    return wireMode ? nullptr : static_cast<const wrDrawContext*>(settings);
  }

  // Chordal deviation in model units with which edge curves are sampled; set per edge.
  double chordTolerance = 0.0;
  // 0, or 1e-8 when the current loop needs a tolerant inversion; set per loop.
  double loopTolerance = 0.0;
  wrRenderSettings settings = nullptr;
  // Receives the 3D samples and curve parameters of the edge being sampled; not owned.
  wrSharedEdgeCache* edgeCache = nullptr;
  uint8_t faceSameSense = 0;
  uint8_t wireMode = 0;
  // Set by the shaded render when it reversed the face's parameter loops.
  uint8_t loopsReversed = 0;
};

// The implementations every kind shares unless it overrides them.
class wrSurfaceImpl : public wrSurface {
 public:
  // Samples the edge's curve once into the edge cache's current entry and maps the samples into
  // this surface's parameters, through the parameter curve when there is one, in loop order.
  void sampleEdge(const KvGePoint3d& start, const KvGePoint3d& end, bool edgeSameSense,
                  bool coedgeSameSense, const KvGeCurve3d* curve,
                  const KvGeCurve2d* parameterCurve, KvArray<KvGePoint2d>* out) override;
  void sampleCurveEdge(double from, double to, const KvGePoint2d* startParam,
                       const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                       KvArray<KvGePoint2d>* out) override;
  void sampleLineEdge(double from, double to, const KvGePoint2d* startParam,
                      const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                      KvArray<KvGePoint2d>* out) override;
  void sampleArcEdge(double from, double to, const KvGePoint2d* startParam,
                     const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                     KvArray<KvGePoint2d>* out) override;
  bool subdivisionGrid(const KvGeExtents2d* box, wrGridLines* grid,
                       wrRenderSettings settings) override;
  double maxStepU(bool shrink, wrRenderSettings settings) override;
  double maxStepV(bool shrink, wrRenderSettings settings) override;
  bool noIsolinesU(wrRenderSettings settings) override { return isolineCountU(settings) == 0; }
  bool noIsolinesV(wrRenderSettings settings) override { return isolineCountV(settings) == 0; }
  // Nothing: a kind without a singular apex gives a loop without edges no parameter points.
  void sampleVertexLoop(const KvGePoint3d&, KvArray<KvGePoint2d>*, wrRenderSettings) override {}
  // 16 points at equal steps of u, drawn as one polyline.
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  // The loop's tolerance when it has one, else the given one, else 1e-8, negated for a given
  // one.
  KvGePoint2d& paramOf(KvGePoint2d& out, const KvGePoint3d& point, double tolerance) override;
  KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                              const KvGeTolerance& tolerance) override;
  KvGePoint2d& edgePointParam(KvGePoint2d& out, const KvGeCurve2d* parameterCurve, double t,
                              const KvGePoint3d& point, double tolerance) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                   wrRenderSettings settings) override;
  // The inside pieces of the equal-step subdivision lines, plus one line through every loop no
  // grid line touches.
  void addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                      wrGridLineSet& vLines, wrGridEndSet& ends) override;
  // Orders one direction's strokes (0: lines of constant u, 1: of constant v) along the line
  // and then across it, and drops short and repeated ones, keeping the data parallel.
  static void sortAndDedupStrokes(KvArray<KvGeLineSeg2d>& strokes,
                                  KvArray<KvGeSegmentPair>& strokeData, int32_t direction);

  // The maximal steps of the shaded render, from the draw context.
  virtual void computeMaxSteps(double* stepU, double* stepV) = 0;

  // -1 until the first maxStepU or maxStepV computed both.
  double cachedStepU = -1.0;
  double cachedStepV = -1.0;

 protected:
  // The start parameters, the inverted inner samples of the entry (those the surface can map)
  // and the end parameters, appended to out.
  void appendInverted(const wrCachedEdge& entry, const KvGePoint2d& startParam,
                      const KvGePoint2d& endParam, KvArray<KvGePoint2d>& out);
  // Splits the pieces of one sampled edge that jump across a seam: the parameter points from
  // first on, parallel to the cached samples and their curve parameters, are bisected where they
  // may be put back on the surface, else set on the two bounds of the range.
  void repairSeamCrossings(KvArray<KvGePoint2d>& out, int32_t first, KvArray<KvGePoint3d>& points,
                           KvArray<double>& parameters, const KvGeCurve3d& curve);
  // The wire mode's steps: in a closed direction 0.9 of the range less the seam jump; else the
  // range over the isoline count for given counts, or no limit (-infinity) for the drawing's.
  void computeWireSteps(double* stepU, double* stepV);

 private:
  void ensureSteps();
  void drawIsoline(bool constantV, double fixed, double from, double to, KvGiWorldDraw* draw);
};

// An adapter holding the owned geometry surface of its class.
template <class Surface>
class wrGeSurfaceImpl : public wrSurfaceImpl {
 public:
  explicit wrGeSurfaceImpl(Surface* surface) : surface_(surface) {}
  ~wrGeSurfaceImpl() override { delete surface_; }
  wrGeSurfaceImpl(const wrGeSurfaceImpl&) = delete;
  wrGeSurfaceImpl& operator=(const wrGeSurfaceImpl&) = delete;

  KvGeSurface* geSurface() override { return surface_; }
  Surface* surface() const { return surface_; }

 private:
  Surface* surface_;
};

#endif  // WR_SURFACE_H

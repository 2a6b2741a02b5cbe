// The collector a wire body is drawn into to become a curve entity again: every line, elliptical
// arc and NURBS curve the modeller draws is kept as a geometry curve, the curves are chained end
// to end and a lightweight polyline, a 3D polyline or a spline is made of the chain.
#ifndef POLYLINE_FROM_SATBUILDER_H
#define POLYLINE_FROM_SATBUILDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeTolerance.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiGeometrySimplifier.h"
#include "KvResult.h"

class KvDb3dPolyline;
class KvDbPolyline;
class KvDbSpline;
class KvGeCurve3d;

// A stack object: the modeller draws into worldDraw(), then the chain operations run in the order
// chain, isConnected (or isClosed), one of the builders.
class PolylineFromSATBuilder : public KvGiBaseVectorizer {
 public:
  // End points of the drawn curves match within this, for points and vectors alike.
  static constexpr KvGeTolerance kMatchTolerance{1e-8, 1e-8};

  // The geometry that reaches the end of the vectorizer's conveyor. Lines, elliptical arcs and
  // NURBS curves are kept as curves; the rest is broken down by the simplifier, whose
  // polylines come back here as lines.
  class Segments : public KvGiGeometrySimplifier {
   public:
    void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                      const KvGeVector3d* extrusion, intptr_t baseMarker) override;
    void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                      const KvGeVector3d* extrusion) override;
    void nurbsProc(const KvGeNurbCurve3d& curve) override;

    // The curves in drawing order (after chain, in chain order); owned here.
    std::vector<std::shared_ptr<KvGeCurve3d>> curves;
    int32_t nurbsCount = 0;
    int32_t lineCount = 0;
    int32_t arcCount = 0;
  };

  PolylineFromSATBuilder();
  ~PolylineFromSATBuilder() override;

  Segments& segments() { return segments_; }
  const Segments& segments() const { return segments_; }

  // Greedy ordering: a curve that continues the chain's end is appended (reversed when it runs
  // the other way), one that leads to its start is put in front. A curve that fits neither end
  // stays where it is, which isConnected then reports. The work is bounded by the number of
  // curves: a wire that would take longer is left partly chained.
  void chain();
  bool isConnected() const;
  bool isClosed() const;

  // The spline of the first curve of the chain; KvError from the spline's setter passes on.
  KvResult buildSpline(KvDbSpline& spline) const;
  // A simple vertex at the start of every line segment and at the end of the last curve.
  void build3dPolyline(KvDb3dPolyline& polyline) const;
  // The chain in the plane fitted through its points: lines with bulge 0, arcs with their bulge.
  void buildLightweightPolyline(KvDbPolyline& polyline) const;

 private:
  Segments segments_;
};

#endif  // POLYLINE_FROM_SATBUILDER_H

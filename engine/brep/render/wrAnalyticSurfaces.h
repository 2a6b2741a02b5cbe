// The surface adapters of the analytic kinds: faces on planes, cylinders, cones (circular and
// elliptic), spheres and tori. Their parameter lines are straight lines or circles, so isolines
// are drawn as segments, circles and arcs; cones, spheres and tori have sides that collapse into
// a point, and the cones and the torus answer the parameter-space loop such a point stands for.
// Each adapter owns the geometry surface it is made with.
#ifndef WR_ANALYTIC_SURFACES_H
#define WR_ANALYTIC_SURFACES_H

#include <cstdint>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "wrSurface.h"

class wrPlane : public wrGeSurfaceImpl<KvGePlane> {
 public:
  explicit wrPlane(KvGePlane* surface) : wrGeSurfaceImpl<KvGePlane>(surface) {}

  bool isDegenerateSide(uint32_t) override { return false; }
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  void computeMaxSteps(double* stepU, double* stepV) override;
};

class wrCylinder : public wrGeSurfaceImpl<KvGeCylinder> {
 public:
  explicit wrCylinder(KvGeCylinder* surface) : wrGeSurfaceImpl<KvGeCylinder>(surface) {}

  bool isDegenerateSide(uint32_t) override { return false; }
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  // One circle over the whole turn, else the arc through the ends and the middle.
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;

  // Reused by every arc isoline; its content matters only within one call.
  KvGeCircArc3d isolineArc;
};

class wrEllipCylinder : public wrGeSurfaceImpl<KvGeEllipCylinder> {
 public:
  explicit wrEllipCylinder(KvGeEllipCylinder* surface)
      : wrGeSurfaceImpl<KvGeEllipCylinder>(surface) {}

  bool isDegenerateSide(uint32_t) override { return false; }
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;
};

class wrCone : public wrGeSurfaceImpl<KvGeCone> {
 public:
  explicit wrCone(KvGeCone* surface) : wrGeSurfaceImpl<KvGeCone>(surface) {}

  // The side of the u range the apex lies on.
  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  // The apex stands for the whole turn of v at its u.
  void sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                        wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  // Always with the tolerance 1e-10: points near the apex must not slide along the cone.
  KvGePoint2d& paramOf(KvGePoint2d& out, const KvGePoint3d& point, double tolerance) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;

  // -1 until the first isDegenerateSide.
  int32_t degenerateSides = -1;
  KvGeCircArc3d isolineArc;
};

class wrEllipCone : public wrGeSurfaceImpl<KvGeEllipCone> {
 public:
  explicit wrEllipCone(KvGeEllipCone* surface) : wrGeSurfaceImpl<KvGeEllipCone>(surface) {}

  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  void sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                        wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;

  int32_t degenerateSides = -1;
};

class wrSphere : public wrGeSurfaceImpl<KvGeSphere> {
 public:
  explicit wrSphere(KvGeSphere* surface) : wrGeSurfaceImpl<KvGeSphere>(surface) {}

  // The poles: the latitude bounds at -pi/2 and pi/2.
  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  // A meridian piece: the arc through its ends and middle.
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  // A latitude: the circle over the whole turn (nothing at a pole), else an arc.
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;

  int32_t degenerateSides = -1;
  KvGeCircArc3d isolineArc;
};

class wrTorus : public wrGeSurfaceImpl<KvGeTorus> {
 public:
  explicit wrTorus(KvGeTorus* surface) : wrGeSurfaceImpl<KvGeTorus>(surface) {}

  // The tube angles where the tube meets the axis.
  bool isDegenerateSide(uint32_t mask) override;
  double seamJumpU() override;
  double seamJumpV() override;
  int32_t isolineCountU(wrRenderSettings settings) override;
  int32_t isolineCountV(wrRenderSettings settings) override;
  // A point where the tube meets the axis stands for the whole turn of v at its u.
  void sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                        wrRenderSettings settings) override;
  void drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) override;
  void drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) override;
  // Always with the tolerance (0, 0).
  KvGePoint2d& paramOf(KvGePoint2d& out, const KvGePoint3d& point, double tolerance) override;
  bool isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) override;
  void computeMaxSteps(double* stepU, double* stepV) override;

  int32_t degenerateSides = -1;
  KvGeCircArc3d isolineArc;
};

#endif  // WR_ANALYTIC_SURFACES_H

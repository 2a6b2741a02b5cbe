#ifndef KV_GE_EXTRUSION_CLASSIFIER_H
#define KV_GE_EXTRUSION_CLASSIFIER_H

// Surfaces on which an intersection becomes one-dimensional: planes, and surfaces swept along a
// straight direction (generalised cylinders), told from their kind or their control net; and
// the axis frame of the surfaces of revolution.

#include <cstdint>
#include <memory>

#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeSurface;
struct KvGeUvBox;

enum KvGeExtrusionKind : int32_t {
  kvgeNotExtruded = 0,
  // direction: the unit normal.
  kvgePlanar = 1,
  // Swept along u: the profile is the iso-curve at the box's lower u over its v range.
  kvgeSweptAlongU = 2,
  // Swept along v: the profile is the iso-curve at the box's lower v over its u range, or a
  // copy of a ruled surface's first rail.
  kvgeSweptAlongV = 3,
};

// One of KvGeExtrusionKind. profile (null: not asked) receives a new curve the caller owns; the
// box must be bounded where it is asked. profileIsNormalSection is set on entry and cleared
// where the profile is not known to lie in a plane perpendicular to the direction. Iso-curve
// errors of the surface propagate; two straight ruled rails on one line report eInvalidInput
// through the geometry error handler.
int32_t kvgeClassifyExtrusion(const KvGeSurface& surface, const KvGeUvBox& uvBox,
                              KvGeVector3d& direction, KvGePoint3d& point,
                              std::unique_ptr<KvGeCurve3d>* profile,
                              bool& profileIsNormalSection, const KvGeTolerance& tol);

// True (and found set) for spheres, cylinders, tori, cones and revolved surfaces, with their
// origin, axis and reference direction; false for every other kind.
bool kvgeSurfaceAxisFrame(const KvGeSurface& surface, KvGePoint3d& origin, KvGeVector3d& axis,
                          KvGeVector3d& reference, bool& found);

#endif  // KV_GE_EXTRUSION_CLASSIFIER_H

// The library surface of a face. Planes and cones of the document are unbounded, so the surface
// a face hands out is bounded to the parameter box its boundary covers: both ranges on a plane,
// the axial range on a cone or cylinder. The box is estimated once, when first asked, and kept
// with the face (it is never written).
#ifndef ACIS_FACE_SURFACE_H
#define ACIS_FACE_SURFACE_H

#include <memory>

#include "AcisEntity.h"

class KvGeNurbSurface;
class KvGeSurface;

namespace ACIS {

// The face's box: on a plane both ranges, on a cone or cylinder the axial u range (v left
// unbounded). The boundary counts by its edges: arcs, ellipses and NURBS curves by their
// curves, line segments by both vertices, other curves by the start vertex. False for a face on
// another surface and for a boundary that gives no box; code 6 without surface, code 13 for a
// surface link to a record that is no surface.
bool faceParameterBox(TableRecord& face, Interval& u, Interval& v);
// A new library surface for the face (the caller owns it): planes and cones bounded to the
// box, other surfaces as their records give them; null where the record gives none. Code 6
// without surface.
std::unique_ptr<KvGeSurface> makeFaceGeSurface(TableRecord& face);
// The same surface as a NURBS surface in the caller's target, over the box for planes and
// cones; a spline as its approximation, else its subtype's exact form; false, the target
// unchanged, where there is none or the conversion fails.
bool fillFaceGeSurface(TableRecord& face, KvGeNurbSurface& target);

}  // namespace ACIS

#endif  // ACIS_FACE_SURFACE_H

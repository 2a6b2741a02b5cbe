// The entities module's service that gives code working on geometry the curve of a curve entity.
#ifndef KV_DB_ENTITY_TO_GE_CURVE_H
#define KV_DB_ENTITY_TO_GE_CURVE_H

#include <memory>

#include "KvResult.h"

class KvDbEntity;
class KvGeCurve3d;

// On success the curve (the caller's) goes to curve and eOk returns: a line segment for a LINE,
// circular arcs for an ARC or CIRCLE, an elliptical arc for an ELLIPSE, a polyline through the
// vertices for a lightweight, 2D or 3D polyline (closed ones repeat their first point; bulges
// and widths are ignored; of a curve-fit or spline-fit polyline only its own or its spline-fit
// vertices), a NURBS curve for a SPLINE. Classes derived from those convert alike. Any other
// entity, or a polyline without points, leaves curve untouched and gives eNotApplicable. An
// ellipse with a zero axis raises the geometry error of a zero vector.
KvResult kvdbEntityToGeCurve(const KvDbEntity* entity, std::unique_ptr<KvGeCurve3d>& curve);

#endif  // KV_DB_ENTITY_TO_GE_CURVE_H

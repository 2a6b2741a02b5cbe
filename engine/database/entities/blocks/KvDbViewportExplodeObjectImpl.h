// The least explode object a paper-space viewport's explode needs, until the explode drawing
// object of the graphics interface takes its place: block entities are copied through their own
// transforms instead of being drawn, and the clip contours cut only what this file can follow as
// point chains (lines, arcs, circles, ellipses, lightweight polylines). A crossing entity of any
// other kind is copied whole.
#pragma once

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbViewportExplodeObject.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

class KvDbViewport;

// A new explode object for a viewport's explode, with one reference.
KvSmartPtr<KvDbViewportExplodeObject> kvdbNewViewportExplodeObject();

// Model space as the viewport (open for read) shows it onto its rectangle on paper: the point
// seen at the view centre goes to the viewport's centre, the view's axes (direction, twist) to
// paper's, scaled by height / view height. Depth along the view direction is scaled alike.
KvGeMatrix3d kvdbViewportModelToPaperTransform(const KvDbViewport* viewport);

// A new, non-resident copy of the entity (open for read) with copies of its vertices or
// attributes, transformed by the matrix. The entity's own transform result (the copy is then
// null); eNotApplicable for a class that cannot be transformed.
KvResult kvdbTransformedCopy(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvSmartPtr<KvDbEntity>& copy);

// The point chains the entity's outline follows, taken through the matrix: lines, arcs, circles,
// ellipses and lightweight polylines, curves cut into chords of at most 5 degrees. closed[i] says
// whether chain i returns to its first point (which it then does not repeat). False for an
// entity of another kind.
bool kvdbEntityPointChains(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                           std::vector<std::vector<KvGePoint3d>>& chains,
                           std::vector<bool>& closed);

// The closed loops of the entity's outline (a closed polyline, a circle, a whole ellipse), as the
// entities module answers a viewport's clip entity.
bool kvdbEntityClipLoops(const KvDbEntity* entity, KvArray<int32_t>& counts,
                         KvArray<KvGePoint3d>& points);

// A paper-space viewport's explode: the model space it shows, drawn into the explode engine
// under the viewport's model-to-paper transform and clipped by its outline.
#ifndef KV_DB_VIEWPORT_EXPLODE_GEOMETRY_H
#define KV_DB_VIEWPORT_EXPLODE_GEOMETRY_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbViewportExplodeObject.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

class KvDbEntity;
class KvDbViewport;

// A new explode object for a viewport's explode, with one reference.
KvSmartPtr<KvDbViewportExplodeObject> kvdbNewViewportExplodeObject();

// Model space as the viewport (open for read) shows it onto its rectangle on paper: the point
// seen at the view centre goes to the viewport's centre, the view's axes (direction, twist) to
// paper's, scaled by height / view height. Depth along the view direction is scaled alike. A
// perspective view also divides by the distance from the eye, which stands at the target plus
// the view direction (its length the camera distance): the target plane keeps its scale.
KvGeMatrix3d kvdbViewportModelToPaperTransform(const KvDbViewport* viewport);

#endif  // KV_DB_VIEWPORT_EXPLODE_GEOMETRY_H

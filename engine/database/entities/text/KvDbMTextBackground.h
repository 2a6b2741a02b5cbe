// The geometry of an MText's background fill and text frame: the reference box placed by the
// attachment point, the background boxes with their margins (one per column), and the stepped
// outline that joins column boxes. Boxes are built in the unrotated frame (the text's x
// direction along world X, its y direction along world Y, the location unchanged) and carried
// into place by the rotation of the text. They read the layout outputs of the parameter block
// (actual sizes, glyph extents, last column index), which must be current.
#ifndef KV_DB_MTEXT_BACKGROUND_H
#define KV_DB_MTEXT_BACKGROUND_H

#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

struct KvMTextRendererData;
struct MTextColumnData;
class KvDbMTextImpl;

// The background settings the boxes read.
struct KvMTextBackgroundSettings {
  double scaleFactor = 1.5;
  uint8_t flags = 0;
  bool heldByAttribute = false;
};

// The rotation that carries unrotated-frame points about the location into place.
KvGeMatrix3d kvdbMTextRotation(const KvMTextRendererData& data);

// Corners (top left, top right, bottom left, bottom right) of a box of the width and height
// placed by the attachment, at the location's z. Fewer than four points raise eInvalidIndex.
void kvdbBoxCornersByAttachment(double width, double height, const KvMTextRendererData& data,
                                std::vector<KvGePoint3d>& corners);

// Whether the glyph box, less half a text height, fits horizontally into the box on the
// attachment's side. Fewer than four corners raise eInvalidIndex.
bool kvdbExtentsFitBox(const std::vector<KvGePoint3d>& corners, const KvMTextRendererData& data);

// One outline around column boxes of five points each (top left, bottom left, bottom right, top
// right, top left); false, with an empty outline, when the boxes do not meet.
bool kvdbColumnsOutline(const std::vector<KvGePoint3d>& boxes, std::vector<KvGePoint3d>& outline);

// The four corners of the reference box in the unrotated frame (same order as above).
void kvdbReferenceBoxCorners(const KvMTextRendererData& data, double ownTextHeight,
                             std::vector<KvGePoint3d>& corners);

// The background boxes in world coordinates: five points for a single box (top left, top
// right, bottom right, bottom left, top left), five per column otherwise (top left, bottom
// left, bottom right, top right, top left); the frame outline when the frame is on and the
// columns join (else empty).
void kvdbComputeBackgroundBoxes(const KvMTextBackgroundSettings& settings,
                                const KvMTextRendererData& data, const MTextColumnData& columns,
                                std::vector<KvGePoint3d>& boxes, std::vector<KvGePoint3d>& outline);

#endif  // KV_DB_MTEXT_BACKGROUND_H

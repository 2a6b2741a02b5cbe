// The arithmetic of a section's cutting bodies, apart from the modeller so that it can be held
// to its figures: where the sheet and the prism lie and how the height range a live section keeps
// grows to cover the entities it cuts. Heights are measured along the unit vertical direction from
// the first section vertex.
#ifndef KV_DB_SECTION_CUTTERS_H
#define KV_DB_SECTION_CUTTERS_H

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"


// The sheet's profile: the section line lowered to the bottom height, its two end segments carried
// beyond the body by the diagonal of the body's box (1 for a box of no size). At least 3 points.
KvArray<KvGePoint3d> kvdbCutterSheetPoints(const KvArray<KvGePoint3d>& line,
                                           const KvGeVector3d& vertical, double bottom,
                                           const KvGeExtents3d& bodyBox);

// The prism's base: one segment from each point to the next, the closing one included, lowered
// to the bottom height.
struct KvDbCutterSegment {
  KvGePoint3d start;
  KvGePoint3d end;
};
KvArray<KvDbCutterSegment> kvdbCutterPrismSegments(const KvArray<KvGePoint3d>& polygon,
                                                   const KvGeVector3d& vertical, double bottom);

// Ten times as wide around the same middle; a width within 1e-10 counts as 1.
void kvdbWidenRange(double& lo, double& hi);

// The signed distances of the box's eight corners from the plane; false for a box that is not
// well formed.
bool kvdbBoxHeightRange(const KvGePlane& plane, const KvGeExtents3d& box, double& minimum,
                        double& maximum);

// A kept range [lo, hi] against an entity's [minimum, maximum]: kept (changed false) when the
// entity lies inside with 1e-10 to spare on both sides, else extended over both and widened.
void kvdbCoverHeightRange(double minimum, double maximum, double& lo, double& hi, bool& changed);

#endif  // KV_DB_SECTION_CUTTERS_H

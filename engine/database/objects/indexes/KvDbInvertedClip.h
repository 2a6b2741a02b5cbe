// Inverted clip boundaries keep what lies outside a polygon. The drawing pipeline and older file
// versions know only inside clipping, so an inverted boundary becomes an outside polygon: a
// closed polygon that runs around a rectangle enclosing the clipped content and reaches the
// boundary through a slit (its sides are chosen from two lines 0.00008 apart; the foot of the
// slit moves by 0.00004), so that its inside is the region between rectangle and boundary. Files
// keep the inverted boundary in the round-trip record "ACAD_XREC_ROUNDTRIP" of the
// object's extension dictionary:
//   102 "ACAD_INVERTEDCLIP_ROUNDTRIP", one 10 per point of the inverted boundary,
//   102 "ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE", one 10 per point of the outside polygon stored as
//   the file's boundary.
// Spatial filters, underlay references and raster images share these.
#ifndef KV_DB_INVERTED_CLIP_H
#define KV_DB_INVERTED_CLIP_H

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"

class KvDbEntity;
class KvDbObject;

// How far the two candidate sides of the slit lie from the perpendicular through the foot.
inline constexpr double kvdbInvertedClipSlitHalfWidth = 0.00004;

// The outside polygon of the boundary (two points: the rectangle of two corners) within the
// rectangle from minimum to maximum; a boundary of n points (a rectangle counting 4) gives n + 7
// points. The polygon is returned even when it is not valid; the answer says whether it is (at
// least three points and no two edges that are not neighbours touch).
bool kvdbInvertedClipPolygon(const KvArray<KvGePoint2d>& boundary, const KvGePoint2d& minimum,
                             const KvGePoint2d& maximum, KvArray<KvGePoint2d>& polygon);

// The world extents of a block reference's content together with its spatial filter's boundary,
// grown by 5 % of each axis on each side, or by 1e10 when the content holds a ray or an infinite
// line; false when they are not valid. The reference must be open, and its filter off while the
// content is measured (the outside polygon switches it off for the measurement).
bool kvdbClippedContentExtents(const KvDbEntity* blockReference, KvGeExtents3d& extents);

// Writes the round-trip record of an object opened for write (the extension dictionary and the
// record are made when missing); false, and nothing written, when the inverted boundary has fewer
// than two points or the outside polygon fewer than three.
bool kvdbSaveInvertedClipRoundTrip(KvDbObject* object, KvDb::DwgVersion version,
                                   const KvArray<KvGePoint2d>& invertedBoundary,
                                   const KvArray<KvGePoint2d>& outsidePolygon);

// How a record without the compare section is taken.
enum class KvDbInvertedClipCompare { kOptional, kRequired };

// Reads and checks the round-trip record of an object opened for write against the boundary the
// file stored, and removes it (with an extension dictionary it leaves empty) whatever it held.
// True, with the inverted boundary, when the record is well formed, not empty, and its compare
// points equal the stored boundary one by one (within 1e-10); false otherwise, and always without
// a record. A missing compare section is accepted unless it is required.
bool kvdbRestoreInvertedClipRoundTrip(KvDbObject* object, const KvArray<KvGePoint2d>& storedBoundary,
                                      KvArray<KvGePoint2d>& invertedBoundary,
                                      KvDbInvertedClipCompare compare =
                                          KvDbInvertedClipCompare::kOptional);

#endif  // KV_DB_INVERTED_CLIP_H

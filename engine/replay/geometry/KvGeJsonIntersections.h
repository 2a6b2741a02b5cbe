// Intersections and intersector settings in replay documents: an array of intersection records,
// each keyed by what its two sides are, and the settings object with the options that differ
// from what a reader assumes. Reads are strict: a missing or mistyped required property raises
// KvDataReaderError with the cursor path.
#ifndef KV_GE_JSON_INTERSECTIONS_H
#define KV_GE_JSON_INTERSECTIONS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeIntersectionRecord.h"
#include "KvJsonData.h"

// What a side of the recorded intersection is, for the keys of its records.
enum KvGeIntersectionSideKind : int32_t {
  kGeIntersectionSideCurve = 1,  // a 2d or 3d curve
  kGeIntersectionSideSurface = 2,
};

// Adds the array property key to the node the cursor is in, one object per record; the cursor
// ends where it started.
void kvgeWriteIntersectionRecords(KvJsonData::NodeCursor& cursor, const char* key,
                                  int32_t kindOfSide1, int32_t kindOfSide2,
                                  const KvArray<KvGeIntersectionRecord>& records);
// Replaces the records by those of the array under key. The curves of the records are new
// objects the caller owns; when the reading fails, the curves read so far are deleted and the
// records are left empty.
void kvgeReadIntersectionRecords(KvJsonData::NodeCursor& cursor, const char* key,
                                 KvArray<KvGeIntersectionRecord>& records);

// The settings object: "tol3d" always, "zeroCurveLength" when not negative, then each option
// that is true. context and reserved take no part.
void kvgeWriteIntersectorSettings(KvJsonData::NodeCursor& cursor, const char* key,
                                  const KvGeIntersectorSettings& settings);
// "tol3d" is required; every other key absent reads as -1 or false. context and reserved stay.
void kvgeReadIntersectorSettings(KvJsonData::NodeCursor& cursor, const char* key,
                                 KvGeIntersectorSettings& settings);

// Deletes the curves the records point to, each once however many records share it, and
// clears their pointers.
void kvgeDeleteIntersectionCurves(KvArray<KvGeIntersectionRecord>& records);

#endif  // KV_GE_JSON_INTERSECTIONS_H

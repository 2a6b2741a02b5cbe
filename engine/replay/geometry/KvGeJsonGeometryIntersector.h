// The "Intersections" operator in replay documents: its input (the two sides and the settings),
// its output (the intersections, the points and curves a viewer draws, and the run's flags),
// the reading of an input back into an operator, and the comparison of two outputs.
#ifndef KV_GE_JSON_GEOMETRY_INTERSECTOR_H
#define KV_GE_JSON_GEOMETRY_INTERSECTOR_H

#include "KvArray.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeReplayHooks.h"

namespace KvJsonData {
class JFile;
class JNode;
}  // namespace KvJsonData

// The codec of "Intersections", ended by a row with a null name.
extern const KvReplay::OperatorCodec kvGeReplayIntersectorCodecs[];

// Reads "intersections" of an output into records (their curves are new objects the caller
// owns) and, for the flags asked for, "isAnalytic" (default false) and "success" (required).
void kvgeReadIntersectorResults(KvJsonData::JNode* output, KvArray<KvGeIntersectionRecord>& records,
                                bool* isAnalytic, bool* success);

#endif  // KV_GE_JSON_GEOMETRY_INTERSECTOR_H

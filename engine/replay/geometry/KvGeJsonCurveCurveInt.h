// The curve-curve intersection operators ("CurveCurveInt3d", "CurveCurveInt2d") in replay
// documents: the pair of curves with their ranges, the plane normal and the tolerance as input,
// the points with their parameters and the overlaps' intervals as output.
#ifndef KV_GE_JSON_CURVE_CURVE_INT_H
#define KV_GE_JSON_CURVE_CURVE_INT_H

#include "KvGeReplayHooks.h"

class KvGeReplayCurveCurveInt2d;
class KvGeReplayCurveCurveInt3d;
namespace KvJsonData {
class Reader;
}

// The codecs of both operators, ended by a row with a null name.
extern const KvReplay::OperatorCodec kvGeReplayCurveCurveIntCodecs[];

// The input record at the reader's node read into the operator, its curves registered with the
// reader as link targets: links the reader resolves to their nodes give the curves read.
void kvGeReadCurveCurveIntInput(KvJsonData::Reader& reader, KvGeReplayCurveCurveInt3d& op);
void kvGeReadCurveCurveIntInput(KvJsonData::Reader& reader, KvGeReplayCurveCurveInt2d& op);

#endif  // KV_GE_JSON_CURVE_CURVE_INT_H

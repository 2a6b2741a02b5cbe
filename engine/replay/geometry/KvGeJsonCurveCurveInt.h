// The curve-curve intersection operators ("CurveCurveInt3d", "CurveCurveInt2d") in replay
// documents: the pair of curves with their ranges, the plane normal and the tolerance as input,
// the points with their parameters and the overlaps' intervals as output.
#ifndef KV_GE_JSON_CURVE_CURVE_INT_H
#define KV_GE_JSON_CURVE_CURVE_INT_H

#include "KvGeReplayHooks.h"

// The codecs of both operators, ended by a row with a null name.
extern const KvReplay::OperatorCodec kvGeReplayCurveCurveIntCodecs[];

#endif  // KV_GE_JSON_CURVE_CURVE_INT_H

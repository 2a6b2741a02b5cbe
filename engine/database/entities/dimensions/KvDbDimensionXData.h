// Settings of a single dimension that live only in extended data of their own application
// ("ACAD_DSTYLE_..."), each a chain of (1070 marker, value) pairs. The readers need the dimension
// open for read and answer a default when the record or the pair is missing.
#ifndef KV_DB_DIMENSION_XDATA_H
#define KV_DB_DIMENSION_XDATA_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvResBuf.h"

class KvDbDimension;

// In one application's chain (from its 1001 item), the value item of the marker's pair: pairs are
// (1070 marker, value) from the item after the 1001 on. Null at the chain's end, and at a marker
// position that holds no 16-bit number, where the walk ends instead of reading on out of step.
KvResBufPtr kvdbFindDstyleXdataValueQuiet(const KvResBuf* chain, int16_t marker);

// The jog of a linear dimension ("ACAD_DSTYLE_DIMJAG_POSITION": 387 flags, 389 position).
bool kvdbDstyleXdataJogSymbolOn(const KvDbDimension& dimension);
KvGePoint3d kvdbDstyleXdataJogPosition(const KvDbDimension& dimension);
// Sets bit 1 (position given) of the 387 flags, or adds (387, 3) when missing, and the 389 point;
// the dimension must be open for write.
void kvdbPutDstyleXdataJogPosition(KvDbDimension& dimension, const KvGePoint3d& position);
// "ACAD_DSTYLE_DIMJAG" 388: the jog height factor; -1.0 without one, a negative one reads as 0.
double kvdbDstyleXdataJogHeight(const KvDbDimension& dimension);
// The jog height of aligned and rotated dimensions: the dimension's own when not negative, else
// its style's (1.5 for a stored zero), else 1.5.
double kvdbJogSymbolHeight(const KvDbDimension& dimension);
// The extension arcs of angular ("ACAD_DSTYLE_DIMANGULAR_EXTENSION" 387 not 0) and of radial
// and diametric dimensions ("ACAD_DSTYLE_DIMRADIAL_EXTENSION": on when 387 exists, 388 start
// and 390 end angle, 0.0 without them).
bool kvdbDstyleXdataAngularExtensionOn(const KvDbDimension& dimension);
bool kvdbDstyleXdataRadialExtensionOn(const KvDbDimension& dimension);
double kvdbDstyleXdataRadialExtensionStart(const KvDbDimension& dimension);
double kvdbDstyleXdataRadialExtensionEnd(const KvDbDimension& dimension);

#endif  // KV_DB_DIMENSION_XDATA_H

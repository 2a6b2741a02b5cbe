// The defaults of the dimension variables whose value depends on the drawing's measurement:
// what an audit puts back in place of an override it cannot accept, and what the header round
// trip leaves out as unchanged. Each takes the measurement flag: 0 imperial, any other value
// metric. Integers come as 32 bits for the caller to narrow to the variable's width.
#ifndef KV_DB_DIM_DEFAULTS_H
#define KV_DB_DIM_DEFAULTS_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"

// DIMALTD, DIMALTTD
int32_t kvdbDimDefaultAltPrecision(int32_t measurement);
// DIMALTF
double kvdbDimDefaultAltFactor(int32_t measurement);
// DIMPOST, DIMAPOST, DIMALTMZS, DIMMZS
KvString kvdbDimDefaultEmptyText(int32_t measurement);
// DIMATFIT
int32_t kvdbDimDefaultFitMode(int32_t measurement);
// DIMCEN
double kvdbDimDefaultCenterMark(int32_t measurement);
// DIMCLRD, DIMCLRE, DIMCLRT, DIMTFILLCLR
KvCmColor kvdbDimDefaultByBlockColor(int32_t measurement);
// DIMDEC, DIMTDEC
int32_t kvdbDimDefaultPrecision(int32_t measurement);
// DIMDLI
double kvdbDimDefaultLineIncrement(int32_t measurement);
// DIMDSEP (the character)
int32_t kvdbDimDefaultDecimalSeparator(int32_t measurement);
// DIMEXE
double kvdbDimDefaultExtension(int32_t measurement);
// DIMEXO
double kvdbDimDefaultExtensionOffset(int32_t measurement);
// DIMGAP
double kvdbDimDefaultGap(int32_t measurement);
// DIMALTU, DIMLUNIT
int32_t kvdbDimDefaultDecimalUnits(int32_t measurement);
// DIMTAD
int32_t kvdbDimDefaultTextAbove(int32_t measurement);
// DIMASZ, DIMTXT
double kvdbDimDefaultArrowAndTextSize(int32_t measurement);
// DIMADEC, DIMAZIN, DIMTFILL, DIMARCSYM, DIMAUNIT, DIMFRAC, DIMTMOVE, DIMJUST
int32_t kvdbDimDefaultZero(int32_t measurement);
// DIMTXSTY, DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2, DIMLTYPE, DIMLTEX1, DIMLTEX2
KvDbObjectId kvdbDimDefaultNullId(int32_t measurement);

#endif  // KV_DB_DIM_DEFAULTS_H

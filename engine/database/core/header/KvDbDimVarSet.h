// The operations over the 78 dimension variables (KvDimensionInfo): the header's dimension
// variables, each dimension style's data and the shared defaults. Fields are read and written
// directly and unchecked; checks belong to the holders' setters and to the audit.
#ifndef KV_DB_DIM_VAR_SET_H
#define KV_DB_DIM_VAR_SET_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbDimVarKind.h"
#include "KvDbObjectId.h"
#include "KvDimensionInfo.h"
#include "KvResBuf.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbObject;

// The group codes under which each value kind travels in a result buffer.
struct KvDbValueKindCodes {
  int32_t stringCode;
  int32_t objectIdCode;
  int32_t realCode;
  int32_t int16Code;
  int32_t int32Code;
};

class KvDbDimVarSet : public KvDimensionInfo {
 public:
  // The imperial defaults.
  KvDbDimVarSet();
  KvDbDimVarSet(const KvDbDimVarSet& other) = default;
  KvDbDimVarSet& operator=(const KvDbDimVarSet& other) = default;

  // Every variable to its imperial default, or its metric one when metric is not zero.
  void setDefaults(int32_t metric);

  // The obsolete DIMFIT and DIMUNIT, derived from and split into DIMATFIT with DIMTMOVE and
  // DIMLUNIT with DIMFRAC.
  int32_t dimfit() const;
  int32_t dimunit() const;
  void setDimfit(int32_t value);
  void setDimunit(int32_t value);

  // The variable of a DIMSTYLE group code as a new buffer of its x-data item kind (1040 real,
  // 1000 text, 1005 handle, 1070 for everything else, colours as their index); null for a code
  // that names no variable.
  KvResBufPtr valueByGroupCode(int32_t code) const;
  // Stores the buffer's value, converted but unchecked, into the variable of the code; codes 5,
  // 6 and 7 take an arrowhead block name for DIMBLK, DIMBLK1 and DIMBLK2. Other codes change
  // nothing. A null buffer raises eInvalidResBuf; a buffer of a kind the variable cannot take
  // raises its getter's error; a handle or a block name without a database raises eNoDatabase.
  // Nothing changes when it raises.
  void setByGroupCode(int32_t code, const KvResBuf* value, KvDbDatabase* database);

  // Raw stores of the two texts: each assigns the text and does nothing else.
  void storeDIMAPOST(const KvString& value);
  void storeDIMPOST(const KvString& value);

  // 1000/1005/1040/1070/1090: the items of an object's dimension overrides.
  static const KvDbValueKindCodes& xdataValueKinds();
  // 1/340/40/70/90: the items of the header round-trip data.
  static const KvDbValueKindCodes& plainValueKinds();

  // Checks every variable but DIMLFAC (its holders check it) against its rule and reports each
  // refused value to the audit information; when fixing, stores the repair value (picked by the
  // database's MEASUREMENT) directly. The owner (null for the header) names the reports.
  void audit(KvAuditInfo& info, KvDbDatabase* database, const KvDbObject* owner);
};

// The set of imperial defaults, built on first use and never written.
const KvDbDimVarSet& kvdbDefaultDimVarSet();

// DIMFIT from DIMATFIT and DIMTMOVE; 3 when either lies outside 0..3 or 0..2.
int32_t kvdbDimfitFromAtfitTmove(int32_t atfit, int32_t tmove);
int32_t kvdbAtfitFromDimfit(int32_t dimfit);
int32_t kvdbTmoveFromDimfit(int32_t dimfit);
// DIMUNIT from DIMLUNIT and DIMFRAC; 2 when either lies outside 1..6 or 0..2.
int32_t kvdbDimunitFromLunitFrac(int32_t lunit, int32_t frac);
int32_t kvdbLunitFromDimunit(int32_t dimunit);
int32_t kvdbFracFromDimunit(int32_t dimunit);

// Value writers: each gives the buffer the record's code for the value's kind and stores the
// value (integers of every width, flags and colour indexes under the 16-bit code).
void kvdbStoreFlagValue(uint8_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes);
void kvdbStoreInt8Value(uint8_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes);
void kvdbStoreInt16Value(int16_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes);
void kvdbStoreDoubleValue(double value, KvResBuf& buffer, const KvDbValueKindCodes& codes);
void kvdbStoreObjectIdValue(KvDbObjectId value, KvResBuf& buffer, const KvDbValueKindCodes& codes);
void kvdbStoreColorValue(const KvCmColor& value, KvResBuf& buffer, const KvDbValueKindCodes& codes);

// Typed readers: false for a null item or an item of a kind the reader cannot take (the out
// value is then untouched); other errors, such as a handle without a database, pass out.
bool kvdbReadBoolValue(uint8_t& out, const KvResBuf* item);
bool kvdbReadDoubleValue(double& out, const KvResBuf* item);
bool kvdbReadInt8Value(uint8_t& out, const KvResBuf* item);
bool kvdbReadStringValue(KvString& out, const KvResBuf* item);
bool kvdbReadColorValue(KvCmColor& out, const KvResBuf* item);
bool kvdbReadObjectIdValue(KvDbObjectId& out, const KvResBuf* item, KvDbDatabase* database);
// Widened with its sign: the lineweights.
bool kvdbReadInt16Value(int32_t& out, const KvResBuf* item);

#endif  // KV_DB_DIM_VAR_SET_H

// The per-object overrides of dimension variables: the "DSTYLE" list of an object's "ACAD"
// extended data,
//   1001 "ACAD", 1000 "DSTYLE", 1002 "{", (1070 DIMSTYLE group code, value item)..., 1002 "}"
// with 1040 reals, 1070 integers, flags and colour indexes, 1000 texts and 1005 handles. The
// list is the "{" that directly follows the "DSTYLE" marker; a "}" ends it wherever it stands.
// Other "ACAD" items, before the marker or behind the "}", belong to others and are kept. Every
// operation needs the object open (for write when it writes) and reads the data anew.
#ifndef KV_DB_DIM_OVERRIDES_H
#define KV_DB_DIM_OVERRIDES_H

#include <cstdint>

#include "KvDbDimVarKind.h"
#include "KvDbObjectId.h"
#include "KvResBuf.h"

class KvAuditInfo;
class KvError;
class KvDbDatabase;
class KvDbObject;

struct KvDbDimOverrides {
  // --- the list ---------------------------------------------------------------------------------

  // From the list's "{": the value item of the first pair of the code; null when the code is not
  // there, or the walk meets the "}", an item other than a 1070 code, or a code item whose value
  // is missing (or is the "}") first. Null for an item that is not a "{".
  static KvResBufPtr findPairValue(const KvResBuf* openBrace, int32_t code);
  // The value item of the object's override of the code, or null. The item belongs to a copy:
  // changing it changes nothing on the object.
  static KvResBufPtr overrideItem(const KvDbObject& object, int32_t code);
  // Removes the code's pair and writes the data back; nothing is written when the code is not in
  // the list. A list whose walk meets an item that is neither a 1070 code nor the "}" raises
  // eBadDxfSequence and stays as it was.
  static void removeOverride(KvDbObject& object, int32_t code);
  // Stores the item as the override of the code: an existing pair takes the item's code and
  // value in place, a new pair goes right after "{" (most recent first). An object without a
  // list gets "DSTYLE", "{", the pair and "}" right after its 1001 "ACAD" item.
  static void writeOverrideList(KvDbObject& object, int32_t code, const KvResBufPtr& value);

  // Whether the object overrides the variable.
  static bool hasDimatfit(const KvDbObject& object);
  static bool hasDimclrd(const KvDbObject& object);
  static bool hasDimclrt(const KvDbObject& object);
  static bool hasDimgap(const KvDbObject& object);
  static bool hasDimldrblk(const KvDbObject& object);
  static bool hasDimscale(const KvDbObject& object);
  static bool hasDimsoxd(const KvDbObject& object);
  static bool hasDimtix(const KvDbObject& object);
  static bool hasDimtmove(const KvDbObject& object);
  static bool hasDimtofl(const KvDbObject& object);
  static bool hasDimtxsty(const KvDbObject& object);
  static bool hasDimtxt(const KvDbObject& object);

  // --- effective values -------------------------------------------------------------------------

  // The object's override of the code, else the value item of its style (the style id when it
  // opens as a dimension style, else the first style of the object's database); null when
  // neither yields one.
  static KvResBufPtr findOverride(const KvDbObjectId& style, int32_t code,
                                  const KvDbObject& object);
  // The same from the style alone, the database standing in for the object's.
  static KvResBufPtr styleValue(const KvDbObjectId& style, int32_t code, KvDbDatabase* database);
  // The arrow block of DIMBLK (342), DIMBLK1 (343) or DIMBLK2 (344): the override in handle
  // form, else the legacy override by name (code less 337; a missing standard arrowhead block is
  // built), else the style's. An override that cannot be read raises eInvalidResBuf; without a
  // database an override raises eNoDatabase.
  static KvDbObjectId arrowBlock(const KvDbObjectId& style, const KvDbObject& object, int32_t code);

  // The getters, named after the variable's field (dimscale, dimtxsty ...): findOverride read as
  // the variable's kind. An item that cannot be read gives the default of the drawing's
  // MEASUREMENT (metric only for 1) and a warning eInvalidDimStyleResBufData with the object's
  // id; without a database, the imperial default and no warning. The arrow blocks follow
  // arrowBlock.
  //
  // The setters: with validate set, and not while undo restores the object, the value is checked
  // as a dimension style record checks it (the error carries "Dimscale" and the like) and
  // nothing is written when it is refused; then it is stored as an override, also when it
  // equals the style's value. Colours keep their index only. DIMBLK, DIMBLK1 and DIMBLK2 first
  // remove their legacy pair 5, 6 or 7.
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                                      \
  static KvDbDimVarKind::kind::Type field(const KvDbObjectId& style, const KvDbObject& object); \
  static void set##Suffix(KvDbObject& object, const KvDbDimVarKind::kind::Type& value,          \
                          bool validate);
#include "KvDbDimStyleAccessorList.inc"

  // --- audit ------------------------------------------------------------------------------------

  // Checks each pair by the setters' rules. A refused value ("Dimension overrides data with group
  // code %d", the check's text, "Set to Default") is set to the default of the drawing's
  // MEASUREMENT when fixing. A list that cannot be read (a value item of the wrong kind, a code
  // without its value, an item that is no code, no closing "}") is reported as "Dimension
  // overrides", "Invalid", "Removed"; when fixing, the items from "DSTYLE" through its "}" are
  // removed and the rest of the "ACAD" data stays. A handle that names no object is refused.
  // When fixing, the object must be open for write.
  static void audit(KvAuditInfo& info, KvDbObject& object);
  // Opens the object for read first.
  static void audit(KvAuditInfo& info, KvDbObjectId id);
  // Whether the error is a setter's refusal of a value (out of its range, or not a record the
  // variable may name), which readers of stored values pass over.
  static bool isRefusedValue(const KvError& error);
};

#endif  // KV_DB_DIM_OVERRIDES_H

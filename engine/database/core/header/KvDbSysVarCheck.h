// The value checks that the dimension-variable setters share: the drawing's header variables,
// the dimension style records and the per-object overrides of dimensions, leaders and
// tolerances all refuse a value the same way. A check is made on the stack for one variable and
// thrown away; a refused value raises KvError_InvalidSysvarValue before the caller has changed
// anything, naming the variable as the caller spells it and, where the variable has one, the
// range it accepts.
#ifndef KV_DB_SYS_VAR_CHECK_H
#define KV_DB_SYS_VAR_CHECK_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbSysVarCheck {
 public:
  // The name must outlive the check (the setters pass constant texts). The database may be null:
  // the id checks then use the id's own database.
  KvDbSysVarCheck(const KvChar* name, KvDbDatabase* database) : name_(name), database_(database) {}

  // 0 or 1; the error names the range 0..1.
  void isBool(int32_t value) const;
  // Both bounds included. The 16-bit form compares as unsigned 16-bit numbers, so a negative
  // value lies above any range that starts at 0.
  void int16InRange(int16_t value, int16_t lower, int16_t upper) const;
  void uint8InRange(uint8_t value, uint8_t lower, uint8_t upper) const;
  // Both bounds included; a value that is no number lies in no range.
  void doubleInRange(double value, double lower, double upper) const;
  // As doubleInRange with each bound widened by 1e-10 (values that went through unit
  // conversions in a file still pass); the error names the range as given.
  void doubleInRangeTol(double value, double lower, double upper) const;
  // The error names the variable only. Infinity and NaN are refused: no length has a meaning
  // for them, and either would go into files as it stands.
  void nonNegative(double value) const;
  void positive(double value) const;
  // One of the standard weights, or -3..-1 (by-lineweight-default, by-block, by-layer) when
  // negatives are allowed.
  void lineWeight(int32_t value, bool allowNegative) const;
  // The null id when allowed, or a live record of the symbol table (opened for read: a table
  // that does not open raises its open error, an object that is no symbol table
  // KvError_NotThatKindOfClass).
  void recordInTable(KvDbObjectId id, KvDbObjectId tableId, bool allowNull) const;
  // The null id, or a record of the drawing's block table.
  void blockId(KvDbObjectId id) const;
  void textStyleId(KvDbObjectId id, bool allowNull) const;
  void linetypeId(KvDbObjectId id, bool allowNull) const;

  // Every check above refuses through this one.
  [[noreturn]] void refuse() const;

 private:
  // The check's database, else the id's; refused when there is neither.
  KvDbDatabase* databaseFor(KvDbObjectId id) const;

  const KvChar* name_;
  KvDbDatabase* database_;
};

#endif  // KV_DB_SYS_VAR_CHECK_H

// The compact field forms of DWG file streams, which some entities choose over the general
// forms of KvDbDwgFiler: a raw double, a double stored against a default, and points built from
// those. Only a filer whose encoding has these forms offers them (KvDbDwgFiler::compactFields).
#ifndef KV_DB_DWG_COMPACT_FIELDS_H
#define KV_DB_DWG_COMPACT_FIELDS_H

#include "KvGePoint3d.h"

// The reads raise KvError as the filer's other reads do; each write is undone by its read.
class KvDbDwgCompactFields {
 public:
  // RD: the eight bytes of the double.
  virtual double readRawDouble() = 0;
  virtual void writeRawDouble(double value) = 0;
  // DD: a double stored as the bytes in which it differs from a default.
  virtual double readDoubleWithDefault(double defaultValue) = 0;
  virtual void writeDoubleWithDefault(double defaultValue, double value) = 0;
  virtual KvGePoint3d readPoint3dWithDefaults(const KvGePoint3d& defaults) = 0;
  virtual void writePoint3dWithDefaults(const KvGePoint3d& defaults, const KvGePoint3d& value) = 0;
  // A line's end points, the end's coordinates stored against the start's.
  virtual void readLineEndpoints(KvGePoint3d& start, KvGePoint3d& end) = 0;
  virtual void writeLineEndpoints(const KvGePoint3d& start, const KvGePoint3d& end) = 0;

 protected:
  ~KvDbDwgCompactFields() = default;
};

#endif  // KV_DB_DWG_COMPACT_FIELDS_H

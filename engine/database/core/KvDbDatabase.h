#pragma once

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// The drawing database. So far it holds what the host services ask of it: its runtime class
// (the host's databaseClass) and the path it was read from, by which the host finds the files
// that lie beside the drawing.
class KvDbDatabase : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabase)
 public:
  // The path the drawing was read from; empty for a new database.
  KvString fileName() const { return fileName_; }
  // Set by the loader when the drawing is read.
  void setFileName(const KvString& name) { fileName_ = name; }

 private:
  KvString fileName_;
};

// What the core asks of a record that holds a dimension-variable set and whose class lives
// outside the core (the dimension style record): the default contents and the ensured defaults
// make such a record by its built-in class number and fill it through this interface.
#pragma once

class KvDbDimVarSet;

class KvDbDimVarHolder {
 public:
  virtual ~KvDbDimVarHolder() = default;
  // Stores the whole set as it is, unchecked; the holder must be open for write.
  virtual void storeDimVars(const KvDbDimVarSet& vars) = 0;
  // The whole set as stored; the holder must be open for read.
  virtual const KvDbDimVarSet& storedDimVars() const = 0;
};

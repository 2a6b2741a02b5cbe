// What the core asks of a record that holds a dimension-variable set and whose class lives
// outside the core (the dimension style record): the default contents and the ensured defaults
// make such a record by its built-in class number and fill it through this interface.
#ifndef KV_DB_DIM_VAR_HOLDER_H
#define KV_DB_DIM_VAR_HOLDER_H

class KvDbDimVarSet;

class KvDbDimVarHolder {
 public:
  virtual ~KvDbDimVarHolder() = default;
  // Stores the whole set as it is, unchecked; the holder must be open for write.
  virtual void storeDimVars(const KvDbDimVarSet& vars) = 0;
  // The whole set as stored; the holder must be open for read.
  virtual const KvDbDimVarSet& storedDimVars() const = 0;
};

#endif  // KV_DB_DIM_VAR_HOLDER_H

// The setter callbacks through which the system-variable dictionary sets the database's general
// header variables from result buffers; KvDbHeaderSysVarList.inc names the variables that have
// one and the kind each reads.
#ifndef KV_DB_HEADER_SYS_VARS_H
#define KV_DB_HEADER_SYS_VARS_H

class KvDbDatabase;
class KvResBuf;

// Each reads the buffer's value in the variable's kind and calls the variable's setter with it:
// a 16-bit or 8-bit integer widens to a wider setter with its sign, a point gives its x and y to
// a 2D setter, and a colour comes from a whole colour of code 5011 or an index from a 16-bit or
// 32-bit item (an index outside 0 to 257 is refused). A null database does nothing and reads
// nothing. A null buffer or one of a kind the variable cannot take raises the buffer's error
// (eInvalidResBuf); the setter's KvError_InvalidSysvarValue passes out, and nothing changes.
#define KV_HV_CALLBACK(NAME, KIND) \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value);
#include "KvDbHeaderSysVarList.inc"

#endif  // KV_DB_HEADER_SYS_VARS_H

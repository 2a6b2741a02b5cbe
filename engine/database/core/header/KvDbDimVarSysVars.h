// The setter callbacks through which the system-variable dictionary sets the database's
// dimension variables from result buffers. The eight id-valued variables have none: the
// dictionary sets them by name through entries of its own.
#ifndef KV_DB_DIM_VAR_SYS_VARS_H
#define KV_DB_DIM_VAR_SYS_VARS_H

class KvDbDatabase;
class KvResBuf;

// Each reads the buffer's value in the variable's kind and calls the variable's setter: a
// 16-bit integer (widened with its sign for the lineweights), a flag, an 8-bit integer, a real,
// a text, or a colour (a whole colour of code 5011, or an index from a 16-bit or 32-bit item,
// an index outside 0 to 257 refused). A null database does nothing. A null buffer or one of a
// kind the variable cannot take raises eInvalidResBuf; the setter's errors pass out.
#define KV_DB_DIMVAR_CALLBACK(NAME) \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value);
#define KV_DB_DIMVAR_CALLBACK_Real(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Int16(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Int8(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Flag(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_LineWeight(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Text(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Color(NAME) KV_DB_DIMVAR_CALLBACK(NAME)
#define KV_DB_DIMVAR_CALLBACK_Id(NAME)
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) KV_DB_DIMVAR_CALLBACK_##kind(NAME)
#include "KvDbDimVarList.inc"
#undef KV_DB_DIMVAR_CALLBACK
#undef KV_DB_DIMVAR_CALLBACK_Real
#undef KV_DB_DIMVAR_CALLBACK_Int16
#undef KV_DB_DIMVAR_CALLBACK_Int8
#undef KV_DB_DIMVAR_CALLBACK_Flag
#undef KV_DB_DIMVAR_CALLBACK_LineWeight
#undef KV_DB_DIMVAR_CALLBACK_Text
#undef KV_DB_DIMVAR_CALLBACK_Color
#undef KV_DB_DIMVAR_CALLBACK_Id

// The callback that the dictionary gives DIMADEC in place of the plain one: -1 stands for the
// current DIMDEC; a value outside -1 to 8 raises KvError_InvalidSysvarValue naming "dimadec"
// with that range, before anything changes.
void kvdbSysVarSetDIMADECChecked(KvDbDatabase* database, KvResBuf* value);

#endif  // KV_DB_DIM_VAR_SYS_VARS_H

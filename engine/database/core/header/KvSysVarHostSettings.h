// The system variables held by the host application services: the editor settings and the
// engine's behaviour switches. Their values are members of the database's host services, shared
// by every database linked to it; these callbacks read and write them by name.
#ifndef KV_SYS_VAR_HOST_SETTINGS_H
#define KV_SYS_VAR_HOST_SETTINGS_H

#include <span>

#include "KvSysVarInfo.h"

// The getter gives null for a null database (or one without host services), else a new buffer:
// code 5003 for the switches and 16-bit settings, 5010 for 32-bit ones, 5001 for reals, 5005 for
// texts, 290 for the bool switches with the bool translator and 280 for the 8-bit ones.
// The setter does nothing for a null database. It reads the buffer (eInvalidResBuf for a wrong
// kind), tests the whole value as given -- a 32-bit value is never cut to 16 or 8 bits first --
// and refuses one outside the accepted set with KvError_InvalidSysvarValue naming the variable,
// before anything is told. Then the application hears the will-change, the host stores the value
// and the application hears the change; the value is stored and told even when it is unchanged.
// No undo is recorded and the database's reactors are not told.
#define KV_HOST_SYSVAR(NAME, KIND, LOW, HIGH, TRANSLATOR)  \
  KvResBufPtr kvdbSysVarGet##NAME(KvDbDatabase* database); \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value);
#include "KvSysVarHostSettingList.inc"

// The entries of the editor settings followed by the engine switches, in registration order.
std::span<const KvSysVarRow> kvdbHostSettingRows();

#endif  // KV_SYS_VAR_HOST_SETTINGS_H

// The application's side of a system-variable change, for the setters that tell only the
// application event object (host-held settings, USERS1 to USERS5, BINDTYPE), not the database's
// reactors.
#ifndef KV_SYS_VAR_EVENTS_H
#define KV_SYS_VAR_EVENTS_H

class KvDbDatabase;
class KvString;

// Each tells the event object registered as "KvRxEvent"; nothing happens when none is
// registered, and an object there of another class raises KvError_NotThatKindOfClass.
void kvdbFireSysVarWillChange(KvDbDatabase* database, const KvString& name);
void kvdbFireSysVarChanged(KvDbDatabase* database, const KvString& name);

#endif  // KV_SYS_VAR_EVENTS_H

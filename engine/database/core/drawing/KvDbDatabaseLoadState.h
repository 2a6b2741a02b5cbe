// What a database holds about the read that fills it, for the loaders and for the steps that
// complete a read: the parts of the database's private state that those need and nothing else.
#pragma once

class KvDbAuditInfo;
class KvDbDatabase;

// The audit information of the recovering read in progress, null otherwise: the steps that
// complete a read report into it instead of failing.
KvDbAuditInfo* kvdbRecoverAuditInfo(const KvDbDatabase* database);
// Whether the drawing's objects are read when first wanted rather than all at once.
bool kvdbLoadsOnDemand(const KvDbDatabase* database);

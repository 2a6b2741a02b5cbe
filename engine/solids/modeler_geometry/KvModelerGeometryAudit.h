// How the modeller's check of a document reaches the drawing's audit.
#ifndef KV_MODELER_GEOMETRY_AUDIT_H
#define KV_MODELER_GEOMETRY_AUDIT_H

namespace ACIS {
class ABAuditInfo;
}
class KvAuditInfo;
class KvDbObject;

// The outcome of one document check (the sink it filled, fixing as the sink's fixErrors) told to
// the audit: nothing for a sink without messages, else one error line for the owner however many
// defects there were, the audit's current message filled from the first one, and, with fixing on
// and the checker asking for it, the owner erased when its document was not repaired. A null
// owner is reported without a class and is never erased.
// The document's own sink class carries the counters, flags and messages, so no implementation
// of a separate sink interface stands between it and this report; the owner comes typed as a
// database object, so it needs no class check before it is erased.
void kvmdReportDocumentAudit(const ACIS::ABAuditInfo& sink, KvAuditInfo& audit, KvDbObject* owner);

#endif  // KV_MODELER_GEOMETRY_AUDIT_H

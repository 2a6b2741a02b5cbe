#ifndef KV_MD_TOPOLOGY_VALIDATION_REPORT_H
#define KV_MD_TOPOLOGY_VALIDATION_REPORT_H

// The verdict text the modeller's replay operators write when the topology validator found
// faults in a body they produced.

#include "KvArray.h"
#include "KvMdTopologyValidationError.h"
#include "KvString.h"

// "Topology validation errors found:\n", then each record's text with its own "\n", in the
// validator's order; empty when there is no record.
KvString kvmdTopologyValidationReport(const KvArray<KvMdTopologyValidationError>& errors);

#endif  // KV_MD_TOPOLOGY_VALIDATION_REPORT_H

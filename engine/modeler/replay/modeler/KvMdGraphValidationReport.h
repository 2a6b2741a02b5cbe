#ifndef KV_MD_GRAPH_VALIDATION_REPORT_H
#define KV_MD_GRAPH_VALIDATION_REPORT_H

// The verdict text the modeller's replay operators write when the intersection graph validator
// found faults in a graph they produced.

#include "KvArray.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvString.h"

// "Intersection Graph validation errors found:\n", then each record's message with its own "\n",
// in the validator's order; empty when there is no record.
KvString kvmdGraphValidationReport(const KvArray<KvMdGraphValidationError>& errors);

#endif  // KV_MD_GRAPH_VALIDATION_REPORT_H

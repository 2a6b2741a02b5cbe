#include "KvMdTopologyValidationReport.h"

KvString kvmdTopologyValidationReport(const KvArray<KvMdTopologyValidationError>& errors) {
  KvString report;
  if (errors.isEmpty()) return report;
  report += u"Topology validation errors found:\n";
  for (const KvMdTopologyValidationError& error : errors) {
    report += error.text();
    report += u"\n";
  }
  return report;
}

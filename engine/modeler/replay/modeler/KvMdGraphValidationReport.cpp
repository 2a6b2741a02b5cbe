#include "KvMdGraphValidationReport.h"

KvString kvmdGraphValidationReport(const KvArray<KvMdGraphValidationError>& errors) {
  KvString report;
  if (errors.isEmpty()) return report;
  report += u"Intersection Graph validation errors found:\n";
  for (const KvMdGraphValidationError& error : errors) {
    report += error.message;
    report += u"\n";
  }
  return report;
}

// The modeller's audit of its document: the consistency checker, the records' own checks and,
// with fixing on, the repair of the colour records drawing applications refuse, reported to the
// drawing's audit as one line per entity.
#include "KvModelerGeometryAudit.h"

#include <string>

#include "AcisFile.h"
#include "KvAuditInfo.h"
#include "KvDbObject.h"
#include "KvModelerGeometryNRImpl.h"

namespace {

// The checker's messages read "<record>: <description>"; the description is what the report
// carries.
KvString descriptionOf(const std::string& message) {
  const size_t colon = message.find(": ");
  const std::string description = colon == std::string::npos ? message : message.substr(colon + 2);
  return KvString(description.c_str(), kvCodePageUtf8);
}

}  // namespace

void kvmdReportDocumentAudit(const ACIS::ABAuditInfo& sink, KvAuditInfo& audit, KvDbObject* owner) {
  if (sink.messages.empty()) return;
  // Messages with no count of errors behind them are still defects: nothing was repaired, so
  // they must not pass as a fix.
  const bool unrepaired = sink.errors == 0 || sink.repaired < sink.errors;
  audit.addErrorsFound(1);
  KvString errorText;
  KvString outcome;
  if (unrepaired) {
    outcome = KvString(u" Object discarded ");
    errorText = KvString(u"Modeling Operation Error: cannot restore from acis file");
    audit.printError(owner, KvString(u" CannotRestoreFromAcisFile"), outcome,
                     KvString(u" Remove "));
  } else {
    outcome = KvString(u" Object restored ");
    audit.printError(owner, KvString(u" "), outcome, KvString(u" "));
    audit.addErrorsFixed(1);
  }
  KvAuditLastInfo info = audit.lastInfo();
  info.name = errorText;
  info.value = descriptionOf(sink.messages.front());
  info.validation = KvString(u"Invalid");
  info.defaultValue = outcome;
  audit.setLastInfo(info);

  if (sink.errorFlag && sink.fixErrors && unrepaired && owner)
    if (owner->setErased(true) == eOk) audit.addErrorsFixed(1);
}

KvResult KvModelerGeometryNRImpl::auditAndFix(KvAuditInfo* audit, KvDbObject* owner) {
  if (!document_ || !audit) return eOk;
  ACIS::ABAuditInfo sink;
  sink.fixErrors = audit->isFixing();
  document_->auditAndFix(sink);
  // A repair changed the document: what was drawn from it is stale.
  if (sink.repaired > 0) invalidateDrawCache();
  kvmdReportDocumentAudit(sink, *audit, owner);
  return eOk;
}

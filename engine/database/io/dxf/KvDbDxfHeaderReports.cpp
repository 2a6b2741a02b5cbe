#include "KvDbDxfHeaderReports.h"

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbHostAppServices.h"

namespace {

// Message table entries of the header reports.
constexpr int32_t kMsgDatabaseHeader = 500;
constexpr int32_t kMsgSystemVariable = 525;
constexpr int32_t kMsgNotValue = 535;
constexpr int32_t kMsgNotIntRange = 541;
constexpr int32_t kMsgNotRealRange = 542;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgUnknownSysvar = 693;
constexpr int32_t kMsgIgnored = 695;

KvString sysVarText(KvDbHostAppServices* host, const KvString& name) {
  return host ? host->formatMessageText(kMsgSystemVariable, name.c_str()) : KvString();
}

KvString messageOf(KvDbHostAppServices* host, int32_t code) {
  return host ? host->formatMessageText(code) : KvString();
}

// One problem of the header: counted and printed through the load's audit when there is one,
// else one warning line of the host.
void reportHeaderProblem(KvDbDxfLoader& loader, const KvString& value, const KvString& validation,
                         const KvString& warning) {
  KvDbHostAppServices* host = loader.database() ? loader.database()->hostServices() : nullptr;
  if (KvAuditInfo* audit = loader.auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorText(messageOf(host, kMsgDatabaseHeader), value, validation,
                          messageOf(host, kMsgIgnored));
  } else if (host) {
    host->reportWarningText(warning);
  }
}

}  // namespace

namespace KvDbDxfHeaderReports {

void reportUnknown(KvDbDxfLoader& loader, const KvString& name) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  const KvString unknown =
      host ? host->formatMessageText(kMsgUnknownSysvar, name.c_str()) : KvString();
  reportHeaderProblem(loader, unknown, messageOf(host, kMsgInvalid),
                      messageOf(host, kMsgDatabaseHeader) + u": " + unknown);
}

void reportInvalid(KvDbDxfLoader& loader, const KvString& name, const KvResBufPtr& lower,
                   const KvResBufPtr& upper) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  KvString validation;
  if (host && lower && upper) {
    const int32_t c = lower->groupCode();
    if (c == 5010 || c == 5003 || c == 5004 || c == 5005 || c == 5006 || c == 5011)
      validation = host->formatMessageText(kMsgNotIntRange, lower->intValue(), upper->intValue());
    else if (c == 5001 || c == 5002 || c == 5009)
      validation =
          host->formatMessageText(kMsgNotRealRange, lower->doubleValue(), upper->doubleValue());
  }
  if (validation.isEmpty()) validation = messageOf(host, kMsgInvalid);
  const KvString sv = sysVarText(host, name);
  reportHeaderProblem(
      loader, sv, validation,
      messageOf(host, kMsgDatabaseHeader) + u": " + sv + u" - " + messageOf(host, kMsgInvalid));
}

void reportColorIndex(KvDbDxfLoader& loader, const KvString& name, int16_t read, int32_t upper) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  const KvString sv = sysVarText(host, name);
  const KvString range = host ? host->formatMessageText(kMsgNotIntRange, 0, upper) : KvString();
  const KvString notValue = host ? host->formatMessageText(kMsgNotValue, int(read)) : KvString();
  reportHeaderProblem(loader, sv, range,
                      messageOf(host, kMsgDatabaseHeader) + u": " + sv + u" = " + notValue +
                          u" - " + messageOf(host, kMsgInvalid));
}

void reportMissingName(KvDbDxfLoader& loader, KvDbDxfHeaderVar v, const KvString& name) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  const KvString variable = kvdbDxfHeaderRows()[size_t(v)].nameText();
  const KvString value = sysVarText(host, variable) + u" = " + name;
  reportHeaderProblem(
      loader, value, messageOf(host, kMsgInvalid),
      messageOf(host, kMsgDatabaseHeader) + u": " + value + u" - " + messageOf(host, kMsgInvalid));
}

}  // namespace KvDbDxfHeaderReports

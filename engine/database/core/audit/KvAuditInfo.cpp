#include "KvAuditInfo.h"

#include <atomic>

#include "KvDbObject.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace {
std::atomic<KvAuditInfoDestructionHook> gDestructionHook{nullptr};
}  // namespace

void kvdbSetAuditInfoDestructionHook(KvAuditInfoDestructionHook hook) { gDestructionHook = hook; }

struct KvAuditInfo::Record {
  bool repaired = false;
  bool fixErrors = false;
  int32_t objectsAudited = 0;
  int32_t errorsFound = 0;
  int32_t errorsFixed = 0;
  int32_t errorsNotCounted = 0;
  int32_t printLevel = 3;
  KvAuditLastInfo lastInfo;
};

KvAuditInfo::KvAuditInfo() : record_(std::make_unique<Record>()) {}

KvAuditInfo::~KvAuditInfo() {
  if (KvAuditInfoDestructionHook hook = gDestructionHook.load()) hook(this);
}

void KvAuditInfo::printError(const KvRxObject* object, const KvString& value,
                             const KvString& validation, const KvString& defaultValue) {
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  printErrorText(c ? c->className() : KvString(), value, validation, defaultValue);
}

void KvDbAuditInfo::printError(KvDbObjectId id, const KvString& value, const KvString& validation,
                               const KvString& defaultValue) {
  const KvDbObjectPtr object = id.isNull() ? KvDbObjectPtr() : id.open(KvDb::openForReading);
  printErrorText(kvdbObjectDescription(object.get()), value, validation, defaultValue);
}

void KvAuditInfo::printErrorText(const KvString&, const KvString&, const KvString&,
                                 const KvString&) {}

void KvAuditInfo::printInfo(const KvString&) {}

KvAuditLastInfo& KvAuditInfo::lastInfo() { return record_->lastInfo; }

void KvAuditInfo::setLastInfo(const KvAuditLastInfo& info) { record_->lastInfo = info; }

void KvAuditInfo::setFixErrors(bool fix) { record_->fixErrors = fix; }
bool KvAuditInfo::isFixing() const { return record_->fixErrors; }
void KvAuditInfo::addErrorsFound(int32_t n) { record_->errorsFound += n; }
void KvAuditInfo::addErrorsFixed(int32_t n) { record_->errorsFixed += n; }
void KvAuditInfo::addErrorsNotCounted(int32_t n) { record_->errorsNotCounted += n; }
int32_t KvAuditInfo::numErrors() const { return record_->errorsFound - record_->errorsNotCounted; }
int32_t KvAuditInfo::numFixes() const { return record_->errorsFixed; }
void KvAuditInfo::incrementAudited() { ++record_->objectsAudited; }
int32_t KvAuditInfo::numAudited() const { return record_->objectsAudited; }
void KvAuditInfo::markRepaired() { record_->repaired = true; }
bool KvAuditInfo::isRepaired() const { return record_->repaired; }
int32_t KvAuditInfo::printLevel() const { return record_->printLevel; }
void KvAuditInfo::setPrintLevel(int32_t level) { record_->printLevel = level; }

#include "KvModelerGeometryModule.h"

#include "KvModelerGeometryNRImpl.h"

int32_t KvModelerGeometryModule::createFromStream(
    std::vector<std::unique_ptr<KvModelerGeometry>>& out, const uint8_t* data, size_t size,
    KvAuditInfo* audit, bool readOption, bool, int32_t) {
  auto modeler = std::make_unique<KvModelerGeometryImpl>();
  modeler->setAuditReporter(audit);
  int32_t word = 0;
  if (modeler->readAcis(data, size, &word, readOption ? 1 : 0) != eOk || modeler->getBodyKind() == 0)
    return 0;
  out.push_back(std::move(modeler));
  return 1;
}

KvRxModule* kvModelerGeometryModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvModelerGeometryModule>::entry(name);
}

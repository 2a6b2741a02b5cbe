#include "KvModelerGeometryModule.h"

#include <new>

#include "KvModelerGeometryNRImpl.h"

namespace {

KvModelerGeometryDrawSettings& drawSettings() {
  static KvModelerGeometryDrawSettings settings;
  return settings;
}

KvRxObjectPtr newCreator() {
  return KvRxObjectImpl<KvModelerGeometryCreatorABImpl>::createObject();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvModelerGeometryCreatorABImpl, KvRxObject, newCreator)

int32_t KvModelerGeometryCreatorABImpl::createFromStream(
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

void KvModelerGeometryModule::onLoad() {
  KvModelerGeometryCreatorABImpl::registerClass();
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->store(KvString(kvModelerGeometryCreatorService),
                    KvModelerGeometryCreatorABImpl::staticClass());
}

void KvModelerGeometryModule::onUnload() {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->removeByKey(KvString(kvModelerGeometryCreatorService));
  KvModelerGeometryCreatorABImpl::unregisterClass();
}

int32_t KvModelerGeometryModule::setDrawSettings(const KvModelerGeometryDrawSettings* settings) {
  if (settings) drawSettings() = *settings;
  return 0;
}

void KvModelerGeometryModule::getDrawSettings(KvModelerGeometryDrawSettings& settings) {
  settings = drawSettings();
}

std::unique_ptr<KvModelerGeometryOptions> KvModelerGeometryModule::createOptionsRecord() {
  return std::unique_ptr<KvModelerGeometryOptions>(new (std::nothrow) KvModelerGeometryOptions);
}

KvRxModule* kvModelerGeometryModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvModelerGeometryModule>::entry(name);
}

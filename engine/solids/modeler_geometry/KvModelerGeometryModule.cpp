#include "KvModelerGeometryModule.h"

#include <new>

#include "AcisBrepBuilderVZ.h"
#include "KvRaise.h"
#include "KvRxModuleSteps.h"

#include "KvBrDatabaseMaterialAccess.h"
#include "KvModelerGeometryNRImpl.h"

namespace {

KvModelerGeometryDrawSettings& drawSettings() {
  static KvModelerGeometryDrawSettings settings = wrDrawContext::modelerDefaults();
  return settings;
}

KvRxObjectPtr newCreator() {
  return KvRxObjectImpl<KvModelerGeometryCreatorABImpl>::createObject();
}

void publish(const KvChar* service, KvRxClass* c) {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->store(KvString(service), c);
}

void withdraw(const KvChar* service) {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->removeByKey(KvString(service));
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvModelerGeometryCreatorABImpl, KvModelerGeometryCreatorImpl, newCreator)
KV_RX_DEFINE_MEMBERS(KvDummyModelerTools, KvModelerTools, kvrxConstructPlain<KvDummyModelerTools>)

void kvmdLoadBrepModelerModule() {}
void kvmdUnloadBrepModelerModule() {}

KvModelerGeometryPtr KvModelerGeometryCreatorABImpl::createGeometry() {
  KvRxClass* modelerClass = KvModelerGeometryImpl::staticClass();
  if (!modelerClass) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr made = modelerClass->newInstance();
  auto* modeler = dynamic_cast<KvModelerGeometryImpl*>(made.get());
  if (!modeler) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, modelerClass);
  return KvModelerGeometryPtr(modeler);
}

KvResult KvModelerGeometryCreatorABImpl::createBrepBuilder(AcisBrepBuilderVZ*& builder,
                                                           int32_t constructionFlag) {
  builder = new AcisBrepBuilderVZ(constructionFlag);
  return eOk;
}

int32_t KvModelerGeometryCreatorImpl::createFromStream(std::vector<KvModelerGeometryPtr>& out,
                                                       const uint8_t* data, size_t size,
                                                       KvAuditInfo* audit, bool readOption,
                                                       bool auditSetting, int32_t) {
  const KvModelerGeometryPtr made = createGeometry();
  auto* modeler = dynamic_cast<KvModelerGeometryNRImpl*>(made.get());
  if (!modeler) return 0;
  modeler->setAuditReporter(audit);
  modeler->setStrictRead(auditSetting);
  int32_t word = 0;
  // Data that read but hold no body (regions of real drawings that hold just their header record)
  // still make one modeller: only a modeller converts them to another form or version, and
  // without one such a solid could not go into a file of SAT text at all.
  if (modeler->readAcis(data, size, &word, readOption ? 1 : 0) != eOk) return 0;
  out.push_back(made);
  return 1;
}

void KvModelerGeometryModule::onLoad() {
  kvmdLoadBrepModelerModule();
  KvRxModuleSteps undo;
  try {
    static constexpr KvRxClassRegistration kModeler[] = {
        kvrxRegistrationOf<KvModelerGeometryImpl>(),
        kvrxRegistrationOf<KvModelerGeometryCreatorABImpl>()};
    static constexpr KvRxClassRegistration kTools[] = {kvrxRegistrationOf<KvDummyModelerTools>()};
    undo.registerClasses(kModeler);
    publish(kvModelerGeometryCreatorService, KvModelerGeometryCreatorABImpl::staticClass());
    undo.add([] { withdraw(kvModelerGeometryCreatorService); });
    undo.registerClasses(kTools);
    publish(kvModelerToolsService, KvDummyModelerTools::staticClass());
    undo.add([] { withdraw(kvModelerToolsService); });
    kvmdProvideMaterialDatabaseAccess();
  } catch (...) {
    undo.abandon();
    kvmdUnloadBrepModelerModule();
    throw;
  }
}

void KvModelerGeometryModule::onUnload() {
  kvmdWithdrawMaterialDatabaseAccess();
  withdraw(kvModelerToolsService);
  KvDummyModelerTools::unregisterClass();
  withdraw(kvModelerGeometryCreatorService);
  KvModelerGeometryCreatorABImpl::unregisterClass();
  KvModelerGeometryImpl::unregisterClass();
  kvmdUnloadBrepModelerModule();
}

int32_t KvModelerGeometryModule::setDrawSettings(const KvModelerGeometryDrawSettings* settings) {
  if (settings) drawSettings() = *settings;
  return 0;
}

void KvModelerGeometryModule::getDrawSettings(KvModelerGeometryDrawSettings& settings) {
  settings = drawSettings();
}

KvModelerGeometryDrawSettings& KvModelerGeometryModule::drawSettingsRecord() {
  return drawSettings();
}

std::unique_ptr<KvModelerGeometryOptions> KvModelerGeometryModule::createOptionsRecord() {
  return std::unique_ptr<KvModelerGeometryOptions>(new (std::nothrow) KvModelerGeometryOptions);
}

KvRxModule* kvModelerGeometryModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvModelerGeometryModule>::entry(name);
}

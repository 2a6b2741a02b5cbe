#include "KvModelerGeometryModule.h"

#include <memory>
#include <new>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvError.h"
#include "KvMdCheckingServices.h"
#include "KvMdSeamSteps.h"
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

// KvModelerGeometryCreatorImpl registers no class of its own, so its class is the creator
// interface's and the runtime parent is that.
KV_RX_DEFINE_MEMBERS(KvModelerGeometryCreatorABImpl, KvModelerGeometryCreatorImpl, newCreator)
KV_RX_DEFINE_MEMBERS(KvDummyModelerTools, KvModelerTools, kvrxConstructPlain<KvDummyModelerTools>)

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

KvResult KvModelerGeometryCreatorImpl::buildBody(
    const std::vector<const KvGeSurface*>* surfaces,
    const std::vector<const KvGeCurve3d*>* edgeCurves,
    const std::vector<const KvGeCurve2d*>* parameterCurves, const KvModelerBuildOptions* options,
    const std::vector<KvModelerBuiltFace>* faces, const std::vector<KvModelerBuiltLoop>* loops,
    bool solid, KvModelerGeometryPtr& built) {
  built = nullptr;
  if (!surfaces || !edgeCurves || !faces || !loops) return eInvalidInput;
  // Every index is checked before the builder sees any: a refused input leaves nothing made.
  auto within = [](int32_t index, size_t size) { return index >= 0 && size_t(index) < size; };
  std::vector<bool> loopTaken(loops->size(), false);
  for (const KvModelerBuiltFace& face : *faces) {
    if (!within(face.surface, surfaces->size())) return eInvalidInput;
    for (const int32_t loop : face.loops) {
      if (!within(loop, loops->size()) || loopTaken[size_t(loop)]) return eInvalidInput;
      loopTaken[size_t(loop)] = true;
    }
  }
  for (const KvModelerBuiltLoop& loop : *loops)
    for (const KvModelerBuiltCoedge& coedge : loop.coedges) {
      if (!within(coedge.edge, edgeCurves->size())) return eInvalidInput;
      if (coedge.parameterCurve != -1 &&
          (!parameterCurves || !within(coedge.parameterCurve, parameterCurves->size())))
        return eInvalidInput;
    }

  AcisBrepBuilderVZ* made = nullptr;
  const KvResult started = createBrepBuilder(made, solid ? 1 : 0);
  std::unique_ptr<AcisBrepBuilderVZ> builder(made);
  if (started != eOk) return started;
  if (!builder) return eGeneralModelingFailure;
  try {
    builder->setValidationEnabled(options ? options->validation : true);
    // Edges are made on first use, so that the coedges of two faces share theirs.
    std::vector<KvBrepBuilderId> edges(edgeCurves->size());
    std::vector<bool> edgeMade(edgeCurves->size(), false);
    const KvBrepBuilderId complex = builder->addComplex();
    const KvBrepBuilderId shell = builder->addShell(complex);
    for (const KvModelerBuiltFace& face : *faces) {
      const KvBrepBuilderId faceId =
          builder->addFace((*surfaces)[size_t(face.surface)], face.reversed, shell);
      for (const int32_t loop : face.loops) {
        const KvBrepBuilderId loopId = builder->addLoop(faceId);
        for (const KvModelerBuiltCoedge& coedge : (*loops)[size_t(loop)].coedges) {
          const size_t edge = size_t(coedge.edge);
          if (!edgeMade[edge]) {
            edges[edge] = builder->addEdge((*edgeCurves)[edge]);
            edgeMade[edge] = true;
          }
          const KvGeCurve2d* parameterCurve =
              coedge.parameterCurve == -1 ? nullptr
                                          : (*parameterCurves)[size_t(coedge.parameterCurve)];
          builder->addCoedge(loopId, edges[edge], coedge.reversed, parameterCurve);
        }
        builder->endLoop(loopId);
      }
      builder->endFace(faceId);
    }
    builder->endShell(shell);
    builder->endComplex(complex);
    const KvRxObjectPtr result = builder->build();
    built = KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(result.get()));
  } catch (const KvError& error) {
    built = nullptr;
    return error.resultCode() == eOk ? eGeneralModelingFailure : error.resultCode();
  } catch (...) {
    built = nullptr;
    return eGeneralModelingFailure;
  }
  return built ? eOk : eGeneralModelingFailure;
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
  // No data make one modeller without a document: an entity without data gets its first body
  // (a primitive, an extrusion, a boolean's result) from the modeller its on-demand object loads.
  if (size == 0) {
    out.push_back(made);
    return 1;
  }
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
  // Modeller bodies made from here on get their face regions assembled and can be repaired,
  // seams and periodic faces included.
  kvmdInstallCheckingServices();
  kvmdInstallBooleanProcessorSteps();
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

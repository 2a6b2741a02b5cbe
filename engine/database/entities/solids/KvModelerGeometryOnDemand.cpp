#include "KvModelerGeometryOnDemand.h"

#include "KvError.h"

KvModelerGeometryCreator* kvdbGetModelerGeometryCreator(KvSmartPtr<KvRxModule>& module) {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return nullptr;
  try {
    module = linker->openModule(KvString(kvModelerGeometryModuleName), true);
  } catch (const KvError&) {
    return nullptr;
  }
  return dynamic_cast<KvModelerGeometryCreator*>(module.get());
}

std::unique_ptr<KvModelerGeometry> KvModelerGeometryOnDemand::loadModeler() const {
  KvSmartPtr<KvRxModule> module;
  KvModelerGeometryCreator* service = creator ? creator : kvdbGetModelerGeometryCreator(module);
  if (!service || empty()) return nullptr;
  std::vector<std::unique_ptr<KvModelerGeometry>> built;
  service->createFromStream(built, bytes().data(), bytes().size(), auditInfo, readOption,
                            auditSetting, 0);
  // Data the creator splits or cannot take stay with the placeholder, whole.
  if (built.size() != 1) return nullptr;
  return std::move(built.front());
}

KvResult KvModelerGeometryOnDemand::writeAcis(std::vector<uint8_t>& out, int32_t word,
                                              int32_t option) const {
  const int32_t requestedFormat = word & ~kVersionMask;
  const int32_t requestedVersion = word & kVersionMask;
  const bool sameForm = (requestedFormat == 0 || requestedFormat == format()) &&
                        (requestedVersion == 0 || requestedVersion == version());
  if (sameForm) return KvDummyModelerGeometry::writeAcis(out, word, option);
  const std::unique_ptr<KvModelerGeometry> modeler = loadModeler();
  if (!modeler) return KvDummyModelerGeometry::writeAcis(out, word, option);
  // Only the text bit means text: a word with neither bit asks for text too.
  return modeler->writeAcis(out, requestedFormat == kSabBinary ? word : (word & ~kSatText), option);
}

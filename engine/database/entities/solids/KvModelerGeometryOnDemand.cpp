#include "KvModelerGeometryOnDemand.h"

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxServices.h"
#include "KvThreadRegistry.h"

namespace {

// The class object stored under the service name; null when there is none.
KvRxClass* lookUpService(const KvChar* service) {
  // The dictionary keeps the class alive.
  return kvrxFindService<KvRxClass>(service).get();
}

KvRxObjectPtr newOnDemand() { return KvRxObjectImpl<KvModelerGeometryOnDemand>::createObject(); }

// Run on the main thread while workers run: the threads kept while the module was missing go to
// its tools now. The loaded flag is set before, so telling them loads nothing again.
void loadOnMainThread(void* result) {
  auto& module = *static_cast<KvSmartPtr<KvRxModule>*>(result);
  module = kvdbModelerInitInfo().loadModule();
  if (module) kvdbModelerThreadRegistry().replayToTools();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvModelerGeometryOnDemand, KvModelerGeometry, newOnDemand)
KV_RX_DEFINE_MEMBERS(KvDbShModelerHistory, KvRxObject, nullptr)

KvRxClass* kvdbLookupModelerGeometryCreator() {
  return lookUpService(kvModelerGeometryCreatorService);
}

KvRxClass* kvdbLookupModelerTools() { return lookUpService(kvModelerToolsService); }

KvSmartPtr<KvRxModule> kvdbLoadModelerModule() {
  if (kvrxActiveThreads().activeCount.load() < 2) return kvdbModelerInitInfo().loadModule();
  // Modules are loaded on the main thread while workers run.
  KvSmartPtr<KvRxModule> module;
  if (!kvrxRunOnMainThread(loadOnMainThread, &module, false)) kvThrowError(eLoadFailed);
  return module;
}

KvRxClass* kvdbGetModelerGeometryCreatorClass() {
  return kvdbLoadedServiceClass(kvdbLookupModelerGeometryCreator, false);
}

KvSmartPtr<KvModelerGeometryCreator> kvdbGetModelerGeometryCreator() {
  KvRxClass* creatorClass = kvdbGetModelerGeometryCreatorClass();
  if (!creatorClass) return KvSmartPtr<KvModelerGeometryCreator>();
  const KvRxObjectPtr made = creatorClass->newInstance();
  auto* creator = dynamic_cast<KvModelerGeometryCreator*>(made.get());
  if (!creator)
    kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr,
                                KvModelerGeometryCreator::staticClass());
  return KvSmartPtr<KvModelerGeometryCreator>(creator);
}

KvSmartPtr<KvModelerGeometryOnDemand> kvdbCreateOnDemandModeler(KvModelerGeometryPtr* slot,
                                                                KvAuditInfo* audit, bool readOption,
                                                                bool auditSetting) {
  KvRxClass* onDemandClass = KvModelerGeometryOnDemand::staticClass();
  if (!onDemandClass) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr made = onDemandClass->newInstance();
  auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(made.get());
  if (!onDemand) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, onDemandClass);
  onDemand->ownerSlot = slot;
  onDemand->auditInfo = audit;
  onDemand->readOption = readOption;
  onDemand->auditSetting = auditSetting;
  return KvSmartPtr<KvModelerGeometryOnDemand>(onDemand);
}

void KvModelerGeometryOnDemand::loadNow() const { loadModeler(); }

void kvdbKeepModelerData(KvModelerGeometryPtr& slot, const uint8_t* data, size_t size,
                         bool audit) {
  KvSmartPtr<KvModelerGeometryOnDemand> kept =
      kvdbCreateOnDemandModeler(&slot, nullptr, true, audit);
  kept->read(data, size);
  slot = std::move(kept);
}

bool kvdbAuditsAcisData(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host && host->fetchEnableAcisAudit();
}

bool kvdbModelerHoldsData(const KvModelerGeometryPtr& modeler) {
  if (!modeler) return false;
  if (const auto* kept = dynamic_cast<const KvDummyModelerGeometry*>(modeler.get()))
    return !kept->empty();
  return modeler->heldWord() >= 0;
}

KvModelerGeometryPtr KvModelerGeometryOnDemand::loadModeler() const {
  if (empty()) return nullptr;
  KvSmartPtr<KvModelerGeometryCreator> found;
  KvModelerGeometryCreator* service = creator;
  if (!service) {
    found = kvdbGetModelerGeometryCreator();
    service = found.get();
  }
  if (!service) return nullptr;
  std::vector<KvModelerGeometryPtr> built;
  service->createFromStream(built, bytes().data(), bytes().size(), auditInfo, readOption,
                            auditSetting, 0);
  // Data the creator splits or cannot take stay with the placeholder, whole.
  if (built.size() != 1 || !built.front()) return nullptr;
  KvModelerGeometryPtr modeler = built.front();
  // A slot given other data since must keep them.
  if (ownerSlot && ownerSlot->get() == this) *ownerSlot = modeler;
  return modeler;
}

KvResult KvModelerGeometryOnDemand::readAcis(const uint8_t* data, size_t size, int32_t* word,
                                             int32_t option) {
  if (data) readOption = option != 0;
  return KvDummyModelerGeometry::readAcis(data, size, word, option);
}

KvModelerGeometryPtr KvModelerGeometryOnDemand::readSabOrLoad(
    const uint8_t header[15], const std::function<uint8_t()>& nextByte,
    const std::function<void(size_t)>& resumeAfter) {
  try {
    readSab(header, nextByte);
    return nullptr;
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead) throw;
  }
  // What was read runs to the end of the source; the modeller reads only the data's records. The
  // slot is not handed the modeller here: the caller decides what holds it.
  KvModelerGeometryPtr* const slot = ownerSlot;
  ownerSlot = nullptr;
  KvModelerGeometryPtr modeler = loadModeler();
  ownerSlot = slot;
  const size_t taken = modeler ? modeler->bytesTakenByLastRead() : 0;
  if (taken <= 15 || taken > bytes().size()) {
    clear();
    kvThrowError(eDwgObjectImproperlyRead);
  }
  keepFirst(taken);
  resumeAfter(taken);
  // Read again from the data alone, so that the bytes it gives back in their own form are theirs.
  if (modeler->readAcis(bytes().data(), bytes().size(), nullptr, readOption ? 1 : 0) != eOk) {
    clear();
    kvThrowError(eDwgObjectImproperlyRead);
  }
  // The word of the data, from their header.
  const std::vector<uint8_t> data = bytes();
  read(data.data(), data.size());
  return modeler;
}

KvResult KvModelerGeometryOnDemand::writeAcis(std::vector<uint8_t>& out, int32_t word,
                                              int32_t option) const {
  const int32_t requestedFormat = word & ~kVersionMask;
  const int32_t requestedVersion = word & kVersionMask;
  const bool sameForm = (requestedFormat == 0 || requestedFormat == format()) &&
                        (requestedVersion == 0 || requestedVersion == version());
  // Another writer option may ask for what the kept bytes do not say: the modeller writes.
  if (sameForm && (option != 0) == readOption)
    return KvDummyModelerGeometry::writeAcis(out, word, option);
  // The modeller writes text for any word without the binary bit; a word without format bits
  // asks for the kept data's own form. Taken before loading: the slot may then drop this object
  // (its caller keeps it alive, but nothing of it is needed after).
  const int32_t form = requestedFormat == 0 ? format() : requestedFormat;
  const KvModelerGeometryPtr modeler = loadModeler();
  if (!modeler) return KvDummyModelerGeometry::writeAcis(out, word, option);
  return modeler->writeAcis(out, form | requestedVersion, option);
}

int32_t KvModelerGeometryOnDemand::getBodyKind() const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getBodyKind() : 0;
}

bool KvModelerGeometryOnDemand::getUnitsScale(double& scale) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getUnitsScale(scale) : KvDummyModelerGeometry::getUnitsScale(scale);
}

namespace {

// The real modeller when the owner slot took it: a change made to any other would be lost.
KvModelerGeometryPtr slotModeler(const KvModelerGeometryOnDemand& onDemand) {
  KvModelerGeometryPtr* slot = onDemand.ownerSlot;
  KvModelerGeometryPtr modeler = onDemand.loadModeler();
  return modeler && slot && *slot == modeler ? modeler : nullptr;
}

}  // namespace

bool KvModelerGeometryOnDemand::setUnitsScale(double scale) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler && modeler->setUnitsScale(scale);
}

const ACIS::ENTITY* KvModelerGeometryOnDemand::firstBody() const {
  // The record lives in the modeller, which only the slot can keep alive for the caller.
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->firstBody() : nullptr;
}

bool KvModelerGeometryOnDemand::transform(const KvGeMatrix3d& matrix) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler && modeler->transform(matrix);
}

KvResult KvModelerGeometryOnDemand::setMaterialMap(const KvModelerMaterialMap* map) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setMaterialMap(map) : eNotImplementedYet;
}

KvResult KvModelerGeometryOnDemand::setDoubleSided(bool doubleSided) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setDoubleSided(doubleSided) : eNotImplementedYet;
}

bool KvModelerGeometryOnDemand::attachBrep(KvBrBrep& brep) const {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler && modeler->attachBrep(brep);
}

void KvModelerGeometryOnDemand::makeBox(double x, double y, double z) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->makeBox(x, y, z);
}

void KvModelerGeometryOnDemand::makeFrustum(double height, double xRadius, double yRadius,
                                            double topXRadius) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this))
    modeler->makeFrustum(height, xRadius, yRadius, topXRadius);
}

void KvModelerGeometryOnDemand::makeSphere(double radius) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->makeSphere(radius);
}

void KvModelerGeometryOnDemand::makeTorus(double majorRadius, double minorRadius) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this))
    modeler->makeTorus(majorRadius, minorRadius);
}

void KvModelerGeometryOnDemand::makeWedge(double x, double y, double z) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->makeWedge(x, y, z);
}

KvResult KvModelerGeometryOnDemand::makePyramid(double height, int32_t sides, double radius,
                                                double topRadius) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->makePyramid(height, sides, radius, topRadius) : eNotImplementedYet;
}

#include "KvModelerGeometryOnDemand.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"

namespace {

// An instance of the class stored under the service name; null when there is none.
KvSmartPtr<KvModelerGeometryCreator> lookUpCreator() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  const KvRxObjectPtr entry =
      services ? services->lookup(KvString(kvModelerGeometryCreatorService)) : KvRxObjectPtr();
  const auto* creatorClass = dynamic_cast<const KvRxClass*>(entry.get());
  if (!creatorClass) return KvSmartPtr<KvModelerGeometryCreator>();
  const KvRxObjectPtr made = creatorClass->newInstance();
  auto* creator = dynamic_cast<KvModelerGeometryCreator*>(made.get());
  if (!creator) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, nullptr);
  return KvSmartPtr<KvModelerGeometryCreator>(creator);
}

}  // namespace

KvSmartPtr<KvModelerGeometryCreator> kvdbGetModelerGeometryCreator() {
  if (KvSmartPtr<KvModelerGeometryCreator> found = lookUpCreator()) return found;
  // The module publishes the service when it loads; it stays loaded from then on.
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return KvSmartPtr<KvModelerGeometryCreator>();
  try {
    linker->openModule(KvString(kvModelerGeometryModuleName), true);
  } catch (const KvError&) {
    return KvSmartPtr<KvModelerGeometryCreator>();
  }
  return lookUpCreator();
}

void kvdbKeepModelerData(KvModelerGeometryPtr& slot, const uint8_t* data, size_t size) {
  auto kept = std::make_shared<KvModelerGeometryOnDemand>();
  kept->read(data, size);
  kept->ownerSlot = &slot;
  slot = std::move(kept);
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
  std::vector<std::unique_ptr<KvModelerGeometry>> built;
  service->createFromStream(built, bytes().data(), bytes().size(), auditInfo, readOption,
                            auditSetting, 0);
  // Data the creator splits or cannot take stay with the placeholder, whole.
  if (built.size() != 1) return nullptr;
  KvModelerGeometryPtr modeler(std::move(built.front()));
  // A slot given other data since must keep them.
  if (ownerSlot && ownerSlot->get() == this) *ownerSlot = modeler;
  return modeler;
}

KvResult KvModelerGeometryOnDemand::writeAcis(std::vector<uint8_t>& out, int32_t word,
                                              int32_t option) const {
  const int32_t requestedFormat = word & ~kVersionMask;
  const int32_t requestedVersion = word & kVersionMask;
  const bool sameForm = (requestedFormat == 0 || requestedFormat == format()) &&
                        (requestedVersion == 0 || requestedVersion == version());
  if (sameForm) return KvDummyModelerGeometry::writeAcis(out, word, option);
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

double KvModelerGeometryOnDemand::unitsScale() const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->unitsScale() : KvDummyModelerGeometry::unitsScale();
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

KvResult KvModelerGeometryOnDemand::setDoubleSided(bool doubleSided) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setDoubleSided(doubleSided) : eNotImplementedYet;
}

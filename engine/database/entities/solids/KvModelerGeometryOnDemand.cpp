#include "KvModelerGeometryOnDemand.h"

#include <type_traits>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxServices.h"
#include "KvThreadRegistry.h"

// The interface spells these arrays without seeing their values; they must be the arrays every
// caller makes.
static_assert(std::is_same_v<KvModelerObjectIdArray, KvArray<KvDbObjectId>>);
static_assert(std::is_same_v<KvModelerSubentPathArray, KvArray<KvDbFullSubentPath>>);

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
  if (loaded_) {
    if (ownerSlot && ownerSlot->get() == this) *ownerSlot = loaded_;
    return loaded_;
  }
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
  loaded_ = modeler;
  // A slot given other data since must keep them.
  if (ownerSlot && ownerSlot->get() == this) *ownerSlot = modeler;
  return modeler;
}

KvResult KvModelerGeometryOnDemand::readAcis(const uint8_t* data, size_t size, int32_t* word,
                                             int32_t option) {
  if (data) {
    readOption = option != 0;
    loaded_ = nullptr;
  }
  try {
    return KvDummyModelerGeometry::readAcis(data, size, word, option);
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead) throw;
  }
  // SAB without its end marker: the real modeller is built from the whole source (not from
  // emptied bytes, which could never build one) and tells where the data end.
  read(data, size);
  const KvModelerGeometryPtr modeler = loadModeler();
  const size_t taken = modeler ? modeler->bytesTakenByLastRead() : 0;
  if (!modeler) {
    clear();
    kvThrowError(eDwgObjectImproperlyRead);
  }
  if (taken > 15 && taken <= size) keepFirst(taken);
  modeler->readAcis(nullptr, 0, word, option);
  return eOk;
}

KvResult KvModelerGeometryOnDemand::clear() {
  loaded_ = nullptr;
  return KvDummyModelerGeometry::clear();
}

KvModelerGeometryPtr KvModelerGeometryOnDemand::readSabOrLoad(
    const uint8_t header[15], const std::function<uint8_t()>& nextByte,
    const std::function<void(size_t)>& resumeAfter) {
  loaded_ = nullptr;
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
  // Another writer option may ask for what the kept bytes do not say: the modeller writes. The
  // kept word is read directly, not through a readAcis query that would set the read option to
  // true and so send the next write of the same option to the modeller.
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

KvResult KvModelerGeometryOnDemand::attachBrepToSubentPath(KvBrEntity& entity,
                                                           const KvDbSubentityPath& path) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->attachBrepToSubentPath(entity, path)
                 : KvDummyModelerGeometry::attachBrepToSubentPath(entity, path);
}

bool KvModelerGeometryOnDemand::setDrawDeviation(double facetResolution) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->setDrawDeviation(facetResolution)
                 : KvDummyModelerGeometry::setDrawDeviation(facetResolution);
}

bool KvModelerGeometryOnDemand::drawWithRenderer(KvGiCommonDraw* draw, int32_t mode,
                                                 const int32_t* isolinePair) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->drawWithRenderer(draw, mode, isolinePair)
                 : KvDummyModelerGeometry::drawWithRenderer(draw, mode, isolinePair);
}

bool KvModelerGeometryOnDemand::drawSilhouettes(KvGiViewportDraw* draw) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->drawSilhouettes(draw) : KvDummyModelerGeometry::drawSilhouettes(draw);
}

KvResult KvModelerGeometryOnDemand::copySilhouetteCurves(
    KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->copySilhouetteCurves(curves)
                 : KvDummyModelerGeometry::copySilhouetteCurves(curves);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationB() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationB() : KvDummyModelerGeometry::unprovidedOperationB();
}

bool KvModelerGeometryOnDemand::explodeToEntities(KvArray<KvDbEntityPtr>& entities) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->explodeToEntities(entities)
                 : KvDummyModelerGeometry::explodeToEntities(entities);
}

bool KvModelerGeometryOnDemand::getTransformation(KvGeMatrix3d& matrix) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getTransformation(matrix)
                 : KvDummyModelerGeometry::getTransformation(matrix);
}

KvResult KvModelerGeometryOnDemand::extrude(const KvDbEntity* profile, double height,
                                            double taperAngle, bool solid) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->extrude(profile, height, taperAngle, solid)
                 : KvDummyModelerGeometry::extrude(profile, height, taperAngle, solid);
}

KvResult KvModelerGeometryOnDemand::revolve(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                            const KvGeVector3d& axisDirection, double revolveAngle,
                                            bool solid) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->revolve(profile, axisPoint, axisDirection, revolveAngle, solid)
                 : KvDummyModelerGeometry::revolve(profile, axisPoint, axisDirection, revolveAngle,
                                                   solid);
}

void KvModelerGeometryOnDemand::removeColors() {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->removeColors();
}

void KvModelerGeometryOnDemand::removeMaterials(const std::vector<KvDbSubentId>* ids) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->removeMaterials(ids);
}

void KvModelerGeometryOnDemand::removeMaterialMappers() {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->removeMaterialMappers();
}

bool KvModelerGeometryOnDemand::hasTrueColors() const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->hasTrueColors() : KvDummyModelerGeometry::hasTrueColors();
}

KvResult KvModelerGeometryOnDemand::getPlane(KvGePlane& plane) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getPlane(plane) : KvDummyModelerGeometry::getPlane(plane);
}

KvResult KvModelerGeometryOnDemand::booleanOper(KvDbDatabase* database, int32_t operation,
                                                KvModelerGeometry* other, int32_t kind,
                                                int32_t otherKind, KvModelerGeometryPtr& result,
                                                KvArray<KvDbEntity*>* pieces) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->booleanOper(database, operation, other, kind, otherKind, result, pieces)
                 : KvDummyModelerGeometry::booleanOper(database, operation, other, kind, otherKind,
                                                       result, pieces);
}

KvResult KvModelerGeometryOnDemand::booleanOperInPlace(KvDbDatabase* database, int32_t operation,
                                                       KvModelerGeometry* other, int32_t kind,
                                                       int32_t otherKind) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->booleanOperInPlace(database, operation, other, kind, otherKind)
                 : KvDummyModelerGeometry::booleanOperInPlace(database, operation, other, kind,
                                                              otherKind);
}

KvResult KvModelerGeometryOnDemand::checkInterference(KvDbDatabase* database,
                                                      KvModelerGeometry* other, bool createSolid,
                                                      bool& interferes, KvDbEntityPtr& common) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->checkInterference(database, other, createSolid, interferes, common)
                 : KvDummyModelerGeometry::checkInterference(database, other, createSolid,
                                                             interferes, common);
}

KvResult KvModelerGeometryOnDemand::getRegionArea(double& area) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getRegionArea(area) : KvDummyModelerGeometry::getRegionArea(area);
}

KvResult KvModelerGeometryOnDemand::getTotalEdgeLength(double& length) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getTotalEdgeLength(length)
                 : KvDummyModelerGeometry::getTotalEdgeLength(length);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationC(
    const void* input1, const void* input2, const void* input3, void* output1, void* output2,
    void* output3, void* output4, void* output5, void* output6, void* output7, void* output8,
    void* output9, void* output10) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationC(input1, input2, input3, output1, output2, output3,
                                                 output4, output5, output6, output7, output8,
                                                 output9, output10)
                 : KvDummyModelerGeometry::unprovidedOperationC(
                       input1, input2, input3, output1, output2, output3, output4, output5, output6,
                       output7, output8, output9, output10);
}

KvResult KvModelerGeometryOnDemand::sweepAlongPath(const KvDbEntity* profile,
                                                   const KvDbEntity* path, double draftAngle,
                                                   bool solid) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->sweepAlongPath(profile, path, draftAngle, solid)
                 : KvDummyModelerGeometry::sweepAlongPath(profile, path, draftAngle, solid);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationD(const KvDbEntity* entity) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationD(entity)
                 : KvDummyModelerGeometry::unprovidedOperationD(entity);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationE(void* value1, void* value2, void* value3,
                                                         void* value4, void* value5, void* value6,
                                                         void* value7) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->unprovidedOperationE(value1, value2, value3, value4, value5, value6, value7)
             : KvDummyModelerGeometry::unprovidedOperationE(value1, value2, value3, value4, value5,
                                                            value6, value7);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationF(int32_t value1, KvRxObjectPtr& output,
                                                         int32_t value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationF(value1, output, value2)
                 : KvDummyModelerGeometry::unprovidedOperationF(value1, output, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationG(int32_t value1, int32_t value2,
                                                         void* output) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationG(value1, value2, output)
                 : KvDummyModelerGeometry::unprovidedOperationG(value1, value2, output);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationH(int32_t value1, int32_t value2,
                                                         void* output) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationH(value1, value2, output)
                 : KvDummyModelerGeometry::unprovidedOperationH(value1, value2, output);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationI() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationI() : KvDummyModelerGeometry::unprovidedOperationI();
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationJ(double value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationJ(value)
                 : KvDummyModelerGeometry::unprovidedOperationJ(value);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationK(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationK(value)
                 : KvDummyModelerGeometry::unprovidedOperationK(value);
}

KvResult KvModelerGeometryOnDemand::extrudeAlongDirection(const KvDbEntity* profile,
                                                          const KvGeVector3d& direction,
                                                          const KvDbSweepOptions& options,
                                                          bool solid) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->extrudeAlongDirection(profile, direction, options, solid)
             : KvDummyModelerGeometry::extrudeAlongDirection(profile, direction, options, solid);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationL(void* value1, void* value2, void* value3,
                                                         void* value4, void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->unprovidedOperationL(value1, value2, value3, value4, value5)
             : KvDummyModelerGeometry::unprovidedOperationL(value1, value2, value3, value4, value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationM(void* value1, void* value2, void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationM(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationM(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::revolveFromStartAngle(const KvDbEntity* profile,
                                                          const KvGePoint3d& axisPoint,
                                                          const KvGeVector3d& axisDirection,
                                                          double revolveAngle, double startAngle,
                                                          const KvDbRevolveOptions* options,
                                                          bool solid, const void* unused) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->revolveFromStartAngle(profile, axisPoint, axisDirection, revolveAngle,
                                                  startAngle, options, solid, unused)
                 : KvDummyModelerGeometry::revolveFromStartAngle(profile, axisPoint, axisDirection,
                                                                 revolveAngle, startAngle, options,
                                                                 solid, unused);
}

KvResult KvModelerGeometryOnDemand::sweepWithOptions(const KvDbEntity* profile,
                                                     const KvDbEntity* path,
                                                     const KvDbSweepOptions& options, bool solid,
                                                     bool reserved) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->sweepWithOptions(profile, path, options, solid, reserved)
             : KvDummyModelerGeometry::sweepWithOptions(profile, path, options, solid, reserved);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationN() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationN() : KvDummyModelerGeometry::unprovidedOperationN();
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationO() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationO() : KvDummyModelerGeometry::unprovidedOperationO();
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationP() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationP() : KvDummyModelerGeometry::unprovidedOperationP();
}

KvResult KvModelerGeometryOnDemand::checkSweepProfile(const KvDbEntity* entity,
                                                      const void* unused) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->checkSweepProfile(entity, unused)
                 : KvDummyModelerGeometry::checkSweepProfile(entity, unused);
}

KvResult KvModelerGeometryOnDemand::checkSweepPath(const KvDbEntity* entity,
                                                   const void* unused) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->checkSweepPath(entity, unused)
                 : KvDummyModelerGeometry::checkSweepPath(entity, unused);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationQ() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationQ() : KvDummyModelerGeometry::unprovidedOperationQ();
}

KvResult KvModelerGeometryOnDemand::createFromEntity(const KvDbEntity* entity) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->createFromEntity(entity)
                 : KvDummyModelerGeometry::createFromEntity(entity);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationR(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationR(value)
                 : KvDummyModelerGeometry::unprovidedOperationR(value);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationS(double value1, void* value2,
                                                         void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationS(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationS(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationT(void* value1, void* value2, void* value3,
                                                         void* value4, void* value5, void* value6) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationT(value1, value2, value3, value4, value5, value6)
                 : KvDummyModelerGeometry::unprovidedOperationT(value1, value2, value3, value4,
                                                                value5, value6);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationU(void* value1, void* value2, void* value3,
                                                         void* value4, void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->unprovidedOperationU(value1, value2, value3, value4, value5)
             : KvDummyModelerGeometry::unprovidedOperationU(value1, value2, value3, value4, value5);
}

KvResult KvModelerGeometryOnDemand::copySubentity(const KvDbSubentId& id,
                                                  KvDbEntityPtr& entity) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->copySubentity(id, entity)
                 : KvDummyModelerGeometry::copySubentity(id, entity);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationV(void* value1, void* value2, void* value3,
                                                         double value4) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationV(value1, value2, value3, value4)
                 : KvDummyModelerGeometry::unprovidedOperationV(value1, value2, value3, value4);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationW(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationW(value)
                 : KvDummyModelerGeometry::unprovidedOperationW(value);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationX(int32_t value1, double value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationX(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationX(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationY(int32_t value1, double value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationY(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationY(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationZ(void* value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationZ(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationZ(value1, value2);
}

KvResult KvModelerGeometryOnDemand::subentPathsAtMarker(
    int32_t type, int32_t marker, const void* ignored1, const void* ignored2,
    KvArray<KvDbFullSubentPath>& paths, const KvArray<KvDbObjectId>& objectIds) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->subentPathsAtMarker(type, marker, ignored1, ignored2, paths, objectIds)
                 : KvDummyModelerGeometry::subentPathsAtMarker(type, marker, ignored1, ignored2,
                                                               paths, objectIds);
}

KvResult KvModelerGeometryOnDemand::getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                                           KvArray<int32_t>& markers) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getMarkersAtSubentPath(path, markers)
                 : KvDummyModelerGeometry::getMarkersAtSubentPath(path, markers);
}

KvModelerTwoWords KvModelerGeometryOnDemand::unprovidedOperationAA(int32_t value) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->unprovidedOperationAA(value)
                 : KvDummyModelerGeometry::unprovidedOperationAA(value);
}

int32_t KvModelerGeometryOnDemand::unprovidedOperationAB(int32_t value) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->unprovidedOperationAB(value)
                 : KvDummyModelerGeometry::unprovidedOperationAB(value);
}

bool KvModelerGeometryOnDemand::getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getEdgeCurves(curves) : KvDummyModelerGeometry::getEdgeCurves(curves);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAC() {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAC()
                 : KvDummyModelerGeometry::unprovidedOperationAC();
}

KvResult KvModelerGeometryOnDemand::setSubentityColor(const KvDbSubentId& id,
                                                      const KvCmColor& color) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setSubentityColor(id, color)
                 : KvDummyModelerGeometry::setSubentityColor(id, color);
}

KvResult KvModelerGeometryOnDemand::getSubentityColor(const KvDbSubentId& id,
                                                      KvCmColor& color) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getSubentityColor(id, color)
                 : KvDummyModelerGeometry::getSubentityColor(id, color);
}

KvResult KvModelerGeometryOnDemand::setSubentityMaterial(const KvDbSubentId& id,
                                                         const KvDbObjectId& material) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setSubentityMaterial(id, material)
                 : KvDummyModelerGeometry::setSubentityMaterial(id, material);
}

KvResult KvModelerGeometryOnDemand::getSubentityMaterial(const KvDbSubentId& id,
                                                         uint64_t& handle) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getSubentityMaterial(id, handle)
                 : KvDummyModelerGeometry::getSubentityMaterial(id, handle);
}

KvResult KvModelerGeometryOnDemand::setSubentityMaterialMapper(const KvDbSubentId& id,
                                                               const KvGeMatrix3d& transform,
                                                               uint8_t projection, uint8_t tiling,
                                                               uint8_t autoTransform) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler
             ? modeler->setSubentityMaterialMapper(id, transform, projection, tiling, autoTransform)
             : KvDummyModelerGeometry::setSubentityMaterialMapper(id, transform, projection, tiling,
                                                                  autoTransform);
}

KvResult KvModelerGeometryOnDemand::getSubentityMaterialMapper(const KvDbSubentId& id,
                                                               KvGeMatrix3d& transform,
                                                               uint8_t& projection, uint8_t& tiling,
                                                               uint8_t& autoTransform) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler
             ? modeler->getSubentityMaterialMapper(id, transform, projection, tiling, autoTransform)
             : KvDummyModelerGeometry::getSubentityMaterialMapper(id, transform, projection, tiling,
                                                                  autoTransform);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAD(void* value1, void* value2, double value3,
                                                          double value4) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAD(value1, value2, value3, value4)
                 : KvDummyModelerGeometry::unprovidedOperationAD(value1, value2, value3, value4);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAE(void* value1, void* value2, void* value3,
                                                          void* value4) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAE(value1, value2, value3, value4)
                 : KvDummyModelerGeometry::unprovidedOperationAE(value1, value2, value3, value4);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAF(void* value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAF(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAF(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAG(void* value1, void* value2, void* value3,
                                                          void* value4) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAG(value1, value2, value3, value4)
                 : KvDummyModelerGeometry::unprovidedOperationAG(value1, value2, value3, value4);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAH(KvRxObjectPtr object, void* value1,
                                                          void* value2, void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAH(std::move(object), value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAH(std::move(object), value1, value2,
                                                                 value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAI(void* value1, double value2,
                                                          double value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAI(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAI(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAJ(void* value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAJ(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAJ(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAK(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAK(value)
                 : KvDummyModelerGeometry::unprovidedOperationAK(value);
}

KvResult KvModelerGeometryOnDemand::getNurbSurfaceData(
    int32_t& degreeU, int32_t& degreeV, uint8_t& rational, int32_t& countU, int32_t& countV,
    KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights, KvGeKnotSequence& knotsU,
    KvGeKnotSequence& knotsV) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getNurbSurfaceData(degreeU, degreeV, rational, countU, countV,
                                               controlPoints, weights, knotsU, knotsV)
                 : KvDummyModelerGeometry::getNurbSurfaceData(degreeU, degreeV, rational, countU,
                                                              countV, controlPoints, weights,
                                                              knotsU, knotsV);
}

KvResult KvModelerGeometryOnDemand::setNurbSurfaceData(
    int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU, int32_t countV,
    const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights,
    const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setNurbSurfaceData(degreeU, degreeV, rational, countU, countV,
                                               controlPoints, weights, knotsU, knotsV)
                 : KvDummyModelerGeometry::setNurbSurfaceData(degreeU, degreeV, rational, countU,
                                                              countV, controlPoints, weights,
                                                              knotsU, knotsV);
}

KvResult KvModelerGeometryOnDemand::numControlPointsInU(int32_t& count) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->numControlPointsInU(count)
                 : KvDummyModelerGeometry::numControlPointsInU(count);
}

KvResult KvModelerGeometryOnDemand::numControlPointsInV(int32_t& count) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->numControlPointsInV(count)
                 : KvDummyModelerGeometry::numControlPointsInV(count);
}

KvResult KvModelerGeometryOnDemand::numKnotsInU(int32_t& count) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->numKnotsInU(count) : KvDummyModelerGeometry::numKnotsInU(count);
}

KvResult KvModelerGeometryOnDemand::numKnotsInV(int32_t& count) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->numKnotsInV(count) : KvDummyModelerGeometry::numKnotsInV(count);
}

KvResult KvModelerGeometryOnDemand::getKnotsInU(KvGeKnotSequence& knots) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getKnotsInU(knots) : KvDummyModelerGeometry::getKnotsInU(knots);
}

KvResult KvModelerGeometryOnDemand::getKnotsInV(KvGeKnotSequence& knots) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getKnotsInV(knots) : KvDummyModelerGeometry::getKnotsInV(knots);
}

KvResult KvModelerGeometryOnDemand::degreeInU(int32_t& degree) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->degreeInU(degree) : KvDummyModelerGeometry::degreeInU(degree);
}

KvResult KvModelerGeometryOnDemand::degreeInV(int32_t& degree) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->degreeInV(degree) : KvDummyModelerGeometry::degreeInV(degree);
}

KvResult KvModelerGeometryOnDemand::isClosedInU(uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->isClosedInU(flag) : KvDummyModelerGeometry::isClosedInU(flag);
}

KvResult KvModelerGeometryOnDemand::isClosedInV(uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->isClosedInV(flag) : KvDummyModelerGeometry::isClosedInV(flag);
}

KvResult KvModelerGeometryOnDemand::isPeriodicInU(uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->isPeriodicInU(flag) : KvDummyModelerGeometry::isPeriodicInU(flag);
}

KvResult KvModelerGeometryOnDemand::isPeriodicInV(uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->isPeriodicInV(flag) : KvDummyModelerGeometry::isPeriodicInV(flag);
}

KvResult KvModelerGeometryOnDemand::periodInU(double& period) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->periodInU(period) : KvDummyModelerGeometry::periodInU(period);
}

KvResult KvModelerGeometryOnDemand::periodInV(double& period) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->periodInV(period) : KvDummyModelerGeometry::periodInV(period);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAL(double value1, double value2,
                                                          void* value3, void* value4,
                                                          void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAL(value1, value2, value3, value4, value5)
                 : KvDummyModelerGeometry::unprovidedOperationAL(value1, value2, value3, value4,
                                                                 value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAM(double value1, double value2,
                                                          void* value3, void* value4, void* value5,
                                                          void* value6, void* value7,
                                                          void* value8) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAM(value1, value2, value3, value4, value5, value6,
                                                  value7, value8)
                 : KvDummyModelerGeometry::unprovidedOperationAM(value1, value2, value3, value4,
                                                                 value5, value6, value7, value8);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAN(double value1, double value2,
                                                          void* value3, void* value4,
                                                          void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAN(value1, value2, value3, value4, value5)
                 : KvDummyModelerGeometry::unprovidedOperationAN(value1, value2, value3, value4,
                                                                 value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAO(double value1, double value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAO(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAO(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::isClosedInUVariant(uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->isClosedInUVariant(flag)
                 : KvDummyModelerGeometry::isClosedInUVariant(flag);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAP(void* value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAP(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAP(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAQ(void* value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAQ(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAQ(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAR(double value1, double value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAR(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAR(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAS(void* value1) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAS(value1)
                 : KvDummyModelerGeometry::unprovidedOperationAS(value1);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAT(void* value1) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAT(value1)
                 : KvDummyModelerGeometry::unprovidedOperationAT(value1);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAU(double value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAU(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAU(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAV(double value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAV(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAV(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAW(double value1, void* value2) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAW(value1, value2)
                 : KvDummyModelerGeometry::unprovidedOperationAW(value1, value2);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAX(double value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAX(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAX(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAY(double value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAY(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationAY(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationAZ(void* value1) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationAZ(value1)
                 : KvDummyModelerGeometry::unprovidedOperationAZ(value1);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBA(void* value1) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBA(value1)
                 : KvDummyModelerGeometry::unprovidedOperationBA(value1);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBB(void* value1, void* value2, void* value3,
                                                          void* value4, void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBB(value1, value2, value3, value4, value5)
                 : KvDummyModelerGeometry::unprovidedOperationBB(value1, value2, value3, value4,
                                                                 value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBC(double value1, double value2,
                                                          void* value3, void* value4,
                                                          void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBC(value1, value2, value3, value4, value5)
                 : KvDummyModelerGeometry::unprovidedOperationBC(value1, value2, value3, value4,
                                                                 value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBD(void* value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBD(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationBD(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::getControlPoints(int32_t& countU, int32_t& countV,
                                                     KvArray<KvGePoint3d>& controlPoints) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getControlPoints(countU, countV, controlPoints)
                 : KvDummyModelerGeometry::getControlPoints(countU, countV, controlPoints);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBE(void* value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBE(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationBE(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::getControlPointAt(int32_t indexU, int32_t indexV,
                                                      KvGePoint3d& point, double& weight,
                                                      uint8_t& flag) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->getControlPointAt(indexU, indexV, point, weight, flag)
                 : KvDummyModelerGeometry::getControlPointAt(indexU, indexV, point, weight, flag);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBF(void* value1, void* value2, void* value3,
                                                          double value4) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBF(value1, value2, value3, value4)
                 : KvDummyModelerGeometry::unprovidedOperationBF(value1, value2, value3, value4);
}

KvResult KvModelerGeometryOnDemand::setColor(const KvCmColor& color) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setColor(color) : KvDummyModelerGeometry::setColor(color);
}

KvResult KvModelerGeometryOnDemand::setMaterial(const KvDbObjectId& material) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setMaterial(material) : KvDummyModelerGeometry::setMaterial(material);
}

KvResult KvModelerGeometryOnDemand::setMaterialMapper(const KvGeMatrix3d& transform,
                                                      uint8_t projection, uint8_t tiling,
                                                      uint8_t autoTransform) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->setMaterialMapper(transform, projection, tiling, autoTransform)
                 : KvDummyModelerGeometry::setMaterialMapper(transform, projection, tiling,
                                                             autoTransform);
}

KvResult KvModelerGeometryOnDemand::fillSectionGeometry(KvDbSectionGeometryContext& context,
                                                        KvDbEntity* entity, bool* produced) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->fillSectionGeometry(context, entity, produced)
                 : KvDummyModelerGeometry::fillSectionGeometry(context, entity, produced);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBG(void* value1, void* value2, void* value3,
                                                          void* value4, void* value5, void* value6,
                                                          void* value7, void* value8) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBG(value1, value2, value3, value4, value5, value6,
                                                  value7, value8)
                 : KvDummyModelerGeometry::unprovidedOperationBG(value1, value2, value3, value4,
                                                                 value5, value6, value7, value8);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBH(void* value1, void* value2, void* value3,
                                                          void* value4, void* value5, void* value6,
                                                          void* value7) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBH(value1, value2, value3, value4, value5, value6,
                                                  value7)
                 : KvDummyModelerGeometry::unprovidedOperationBH(value1, value2, value3, value4,
                                                                 value5, value6, value7);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBI(void* value1, void* value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBI(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationBI(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::createSculptedSolid(const KvArray<KvDbEntity*>& entities,
                                                        const void* unused) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->createSculptedSolid(entities, unused)
                 : KvDummyModelerGeometry::createSculptedSolid(entities, unused);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBJ(void* value1, void* value2, double value3,
                                                          void* value4, void* value5) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBJ(value1, value2, value3, value4, value5)
                 : KvDummyModelerGeometry::unprovidedOperationBJ(value1, value2, value3, value4,
                                                                 value5);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBK(void* value1, void* value2, void* value3,
                                                          void* value4, double value5, void* value6,
                                                          void* value7) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBK(value1, value2, value3, value4, value5, value6,
                                                  value7)
                 : KvDummyModelerGeometry::unprovidedOperationBK(value1, value2, value3, value4,
                                                                 value5, value6, value7);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBL(void* value1, double value2,
                                                          void* value3) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBL(value1, value2, value3)
                 : KvDummyModelerGeometry::unprovidedOperationBL(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::generateMesh(const KvModelerMeshParameters* parameters,
                                                 KvArray<KvGePoint3d>& vertices,
                                                 KvArray<int32_t>& faces, KvGiFaceData*& faceData) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->generateMesh(parameters, vertices, faces, faceData)
                 : KvDummyModelerGeometry::generateMesh(parameters, vertices, faces, faceData);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBM(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBM(value)
                 : KvDummyModelerGeometry::unprovidedOperationBM(value);
}

KvResult KvModelerGeometryOnDemand::generateSectionGeometry(
    const KvArray<KvDbEntityPtr>& entities, const KvArray<KvGePoint3d>& sectionLine,
    const KvGeVector3d& verticalDirection, KvArray<KvDbEntityPtr>& background,
    KvArray<KvDbEntityPtr>& fill, KvArray<KvDbEntityPtr>& boundary, KvArray<KvDbEntityPtr>& emptied,
    int32_t kind, int32_t passOn) const {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler
             ? modeler->generateSectionGeometry(entities, sectionLine, verticalDirection,
                                                background, fill, boundary, emptied, kind, passOn)
             : KvDummyModelerGeometry::generateSectionGeometry(entities, sectionLine,
                                                               verticalDirection, background, fill,
                                                               boundary, emptied, kind, passOn);
}

KvResult KvModelerGeometryOnDemand::unprovidedOperationBN(int32_t value) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->unprovidedOperationBN(value)
                 : KvDummyModelerGeometry::unprovidedOperationBN(value);
}

KvResult KvModelerGeometryOnDemand::assignBuiltBodyToEntity(const void* input1, const void* input2,
                                                            const void* input3, const void* options,
                                                            const void* input5, const void* input6,
                                                            KvDbEntity* target) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->assignBuiltBodyToEntity(input1, input2, input3, options, input5, input6,
                                                    target)
                 : KvDummyModelerGeometry::assignBuiltBodyToEntity(input1, input2, input3, options,
                                                                   input5, input6, target);
}

bool KvModelerGeometryOnDemand::rendererMarkerQuery(void* value1, void* value2, void* value3) {
  const KvModelerGeometryPtr modeler = loadModeler();
  return modeler ? modeler->rendererMarkerQuery(value1, value2, value3)
                 : KvDummyModelerGeometry::rendererMarkerQuery(value1, value2, value3);
}

KvResult KvModelerGeometryOnDemand::auditAndFix(KvAuditInfo* audit, KvDbObject* owner) {
  const KvModelerGeometryPtr modeler = slotModeler(*this);
  return modeler ? modeler->auditAndFix(audit, owner)
                 : KvDummyModelerGeometry::auditAndFix(audit, owner);
}

void KvModelerGeometryOnDemand::setReadFlag(int32_t flag) {
  if (const KvModelerGeometryPtr modeler = slotModeler(*this)) modeler->setReadFlag(flag);
}

#include "KvDb3dSolid.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbExtensionRecords.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvDbModelerGeometry.h"
#include "KvDbDatabase.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDb3dSolidImpl.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbProxyData.h"
#include "KvDbShModelerHistory.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiSubEntityTraits.h"

namespace {

const KvString kSolidSubclass(u"AcDb3dSolid");

const KvString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");
constexpr KvChar kHistoryLink[] = u"ACAD_SOLID_HIST";
constexpr KvChar kHistoryLink1[] = u"ACAD_SOLID_HIST1";
constexpr KvChar kHistoryLink2[] = u"ACAD_SOLID_HIST2";

// The history link of files before the 2007 format, which have no field for it: a round-trip
// xrecord of 102 "ACAD_SOLID_HIST", 360 the history, 102 "ACAD_SOLID_HIST1", 90 0,
// 102 "ACAD_SOLID_HIST2", 90 the low 32 bits of the solid's own handle. The handle tells a
// record copied onto another solid, whose link would be wrong, from the solid's own.

KvDb3dSolidImpl* solidOf(const KvDb3dSolid* solid) { return KvDb3dSolidImpl::of(solid); }

}  // namespace

KvDb3dSolidImpl* KvDb3dSolidImpl::of(const KvDb3dSolid* solid) {
  return static_cast<KvDb3dSolidImpl*>(KvDbEntityImpl::of(solid));
}

// Without a history service nothing records modelling operations, so a changed solid's history
// no longer describes it: the link goes.
void KvDb3dSolidImpl::invalidateCachedData() {
  KvDbModelerGeometryImpl::invalidateCachedData();
  if (!kvdbSolidHistoryService()) historyId_ = KvDbObjectId();
}

void KvDb3dSolidImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbModelerGeometryImpl::downgradeForSave(self, format, version);
  if (!database_ || id_.isNull() || version <= KvDb::kDwgAC1009 || historyId_.isNull()) return;
  KvDbObjectPtr history = historyId_.open(KvDb::openForWriting);
  if (!history) return;
  // A history kept as a proxy of a newer file than the target can hold is of no use there:
  // files before the 2010 format cannot read what their successors wrote of it.
  if (version < KvDb::kDwgAC1024)
    if (const KvDbProxyData* proxy = kvdbProxyDataOf(history.get());
        proxy && proxy->dataVersion() > KvDb::kDwgAC1021) {
      history->downgradeToRead();
      history = nullptr;
      self->requireOpenForWrite(false, true);
      historyId_ = KvDbObjectId();
      return;
    }
  if (version <= KvDb::kDwgAC1018 && kvdbSaveRoundTrip(self)) {
    const KvResBufPtr head = KvResBuf::createWithString(102, kHistoryLink);
    KvResBufPtr tail = head->linkNext(KvResBuf::createWithObjectId(360, historyId_).get());
    tail = tail->linkNext(KvResBuf::createWithString(102, kHistoryLink1).get());
    tail = tail->linkNext(KvResBuf::newWithInt32(90, 0).get());
    tail = tail->linkNext(KvResBuf::createWithString(102, kHistoryLink2).get());
    tail = tail->linkNext(
        KvResBuf::newWithInt32(90, int32_t(uint32_t(id_.handleValue().value()))).get());
    if (const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, kRoundTripKey, true))
      record->storeResBufChain(head.get(), database_);
  }
  // The history goes into the file with the solid and is converted with it.
  KvDbObjectImpl::of(history.get())->downgradeForSave(history.get(), format, version);
  history->downgradeToRead();
}

void KvDb3dSolidImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbModelerGeometryImpl::upgradeAfterLoad(self, format, version);
  if (!database_ || id_.isNull()) return;
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, kRoundTripKey, false);
  if (!record) return;
  const KvDbObjectId link = linkOf(record->dataChain(database_));
  const uint64_t handle = id_.handleValue().value();
  if (!link.isNull() && linkOwner_ == uint32_t(handle) && (handle >> 32) == 0) {
    historyId_ = link;
    // The DWG load reaches the history through nothing else: it is queued with the load that
    // reads the solid, as an owned object, or the load would end without it.
    KvDbFilerController* loader = database_->filerController();
    if (format == kFileTypeDwg && loader && loader->isLoadingObjects() &&
        link.database() == database_)
      loader->addReference(link, KvDb::kHardOwnershipRef);
  }
  // Taken back or not, the record has served: a later save writes it again.
  kvdbRemoveExtensionRecord(self, kRoundTripKey);
}

KvDbObject* KvDb3dSolidImpl::history() const {
  if (!cachedHistory_ && !historyId_.isNull())
    cachedHistory_ = historyId_.openOrThrow(KvDb::openForWriting);
  return cachedHistory_.get();
}

bool KvDb3dSolidImpl::historyFlag(bool shownFlag) const {
  const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService();
  if (!service) return false;
  KvDbObject* held = history();
  if (!held) return false;
  bool shown = false, recording = false;
  service->historyFlags(held, shown, recording);
  return shownFlag ? shown : recording;
}

KvResult KvDb3dSolidImpl::setHistoryFlag(KvDb3dSolid* self, bool shownFlag, bool value) {
  const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService();
  if (!service) return eNotInitializedYet;
  if (!history()) {
    KvDbObjectId made;
    service->createHistory(made, self, cachedHistory_);
    historyId_ = made;
  }
  if (shownFlag)
    service->setShown(cachedHistory_.get(), value);
  else
    service->setRecording(cachedHistory_.get(), value);
  // A history made while the solid was outside the drawing, now that it is in one.
  if (!id_.isNull() && historyId_.isNull() && cachedHistory_ && database_)
    historyId_ = database_->addObject(cachedHistory_.get(), id_);
  if (!shownFlag) historyRecordingSet_ = true;
  return eOk;
}

KvDbObjectId KvDb3dSolidImpl::linkOf(const KvResBufPtr& chain) {
  KvResBufPtr item = chain;
  const auto text = [&](const KvChar* expected) {
    const bool ok = item && item->groupCode() == 102 && item->stringValue() == expected;
    if (item) item = item->nextInChain();
    return ok;
  };
  const auto number = [&](int32_t& value) {
    const bool ok = item && item->groupCode() == 90;
    if (ok) value = item->intValue();
    if (item) item = item->nextInChain();
    return ok;
  };
  if (!text(kHistoryLink) || !item || item->groupCode() != 360) return KvDbObjectId();
  const KvDbObjectId link = item->objectIdValue(database_);
  item = item->nextInChain();
  int32_t zero = 0, owner = 0;
  if (!text(kHistoryLink1) || !number(zero) || !text(kHistoryLink2) || !number(owner))
    return KvDbObjectId();
  linkOwner_ = uint32_t(owner);
  return link;
}

KV_DB_DEFINE_BUILTIN_ENTITY(KvDb3dSolid, KvDbBuiltinType::k3dSolid, KvDbEntity)
KV_RX_DEFINE_MEMBERS(KvDbShModelerHistory, KvRxObject, nullptr)

KvSmartPtr<KvDbShModelerHistory> kvdbSolidHistoryService() {
  const KvRxClass* solidClass = KvDb3dSolid::staticClass();
  const KvRxClass* serviceClass = KvDbShModelerHistory::staticClass();
  if (!solidClass || !serviceClass) return nullptr;
  const KvRxObjectPtr found = solidClass->getExtension(serviceClass);
  if (!found) return nullptr;
  auto* service = dynamic_cast<KvDbShModelerHistory*>(found.get());
  if (!service) kvrxThrowNotThatKindOfClass(found->dynamicClass(), serviceClass);
  return KvSmartPtr<KvDbShModelerHistory>(service);
}

KvDb3dSolid::KvDb3dSolid() : KvDbEntity(new KvDb3dSolidImpl()) {}

KvResult KvDb3dSolid::writeAcisData(KvStreamBuf* stream, int32_t version) const {
  return kvdbWriteAcisData(*this, stream, version);
}

KvDbObjectId KvDb3dSolid::historyId() const {
  requireOpenForRead();
  return solidOf(this)->historyId_;
}

void KvDb3dSolid::setHistoryId(const KvDbObjectId& id) {
  requireOpenForWrite();
  solidOf(this)->historyId_ = id;
}

KvResult KvDb3dSolid::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDb3dSolidImpl* impl = solidOf(this);
  KvResult result = impl->applyTransform(matrix);
  if (!impl->historyId_.isNull() || impl->cachedHistory_) {
    if (result != eOk) return result;
    // Only a service that records the history can move it along with the solid.
    const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService();
    if (service && historyRecording())
      result = service->transform(this, matrix);
    else
      impl->historyId_ = KvDbObjectId();
  }
  if (result == eOk) transformXData(matrix);
  return result;
}

bool KvDb3dSolid::historyRecording() const {
  requireOpenForRead();
  return solidOf(this)->historyFlag(false);
}

bool KvDb3dSolid::historyShown() const {
  requireOpenForRead();
  return solidOf(this)->historyFlag(true);
}

KvResult KvDb3dSolid::setHistoryRecording(bool recording) {
  requireOpenForWrite();
  return solidOf(this)->setHistoryFlag(this, false, recording);
}

KvResult KvDb3dSolid::setHistoryShown(bool shown) {
  requireOpenForWrite();
  return solidOf(this)->setHistoryFlag(this, true, shown);
}

void KvDb3dSolid::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  solidOf(this)->writeDwgModelerData(filer, *this);
  if (filer.dwgVersion() > KvDb::kDwgAC1018) filer.writeHardOwnerRef(solidOf(this)->historyId_);
}

void KvDb3dSolid::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  // A field that cannot be read raises its error here, so nothing after it is read from the
  // wrong bits.
  KvDbEntity::readDwgFields(filer);
  solidOf(this)->readDwgModelerData(filer, *this);
  if (filer.dwgVersion() > KvDb::kDwgAC1018) filer.readHardOwnerRef(solidOf(this)->historyId_);
}

void KvDb3dSolid::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDb3dSolid::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  solidOf(this)->writeDxfModelerData(filer, *this);
  if (filer.dwgVersion() < KvDb::DwgVersion(26)) return;
  filer.writeSubclassMarker(kSolidSubclass);
  filer.writeObjectId(350, solidOf(this)->historyId_);
}

KvResult KvDb3dSolid::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  const KvResult data = solidOf(this)->readDxfModelerData(filer, *this);
  if (data != eOk) return data;
  if (!filer.atSubclassMarker(kSolidSubclass)) return eOk;
  // Only the link belongs here; any other group is passed over (its value left unread, which
  // the next code read skips), so a stray entity group cannot change the solid.
  while (!filer.atSubclassDataEnd())
    if (filer.nextGroupCode() == 350) filer.readObjectId(solidOf(this)->historyId_);
  return eOk;
}

KvResult KvDb3dSolid::readAcisData(KvStreamBuf* stream, int32_t* word) {
  return kvdbModelerReadAcisData(*this, stream, word);
}

bool KvDb3dSolid::isEmpty() const { return kvdbModelerIsEmpty(*this); }

KvModelerGeometry* KvDb3dSolid::modelerGeometry() const { return kvdbModelerGeometryHeld(*this); }

KvResult KvDb3dSolid::setModelerGeometry(const KvModelerGeometryPtr& modeler) {
  return kvdbModelerSetGeometry(*this, modeler);
}

KvResult KvDb3dSolid::fetchArea(double& area) const { return kvdbModelerFetchArea(*this, area); }

int32_t KvDb3dSolid::changeCount() const { return kvdbModelerChangeCount(*this); }

KvModelerTwoWords KvDb3dSolid::subentQueryA(int32_t value) const {
  requireOpenForRead();
  return solidOf(this)->unprovidedOperationAA(value);
}

int32_t KvDb3dSolid::subentQueryB(int32_t value) const {
  requireOpenForRead();
  return solidOf(this)->unprovidedOperationAB(value);
}

void KvDb3dSolid::assignFrom(const KvRxObject* other) {
  kvdbAssignModelerEntity(
      *this, other, KvDb3dSolid::staticClass(),
      [](const KvDbEntity& from, KvDbDwgFiler& filer) {
        static_cast<const KvDb3dSolid&>(from).KvDb3dSolid::writeDwgFields(filer);
      },
      [](KvDbEntity& to, KvDbDwgFiler& filer) {
        static_cast<KvDb3dSolid&>(to).KvDb3dSolid::readDwgFields(filer);
      });
}

uint32_t KvDb3dSolid::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return kvdbModelerApplyTraits(KvDbEntity::applyTraitsDefault(traits), traits);
}

void KvDb3dSolid::beforeClose() {
  KvDbEntity::beforeClose();
  KvDb3dSolidImpl* impl = solidOf(this);
  if (hasId() && !isBeingUndone() && !isMarkedErased() && testState0x200()) {
    kvdbModelerCloseHook(*this);
    // A history made while the solid had no id is bound to the id it has now.
    if (impl->historyId_.isNull() && impl->cachedHistory_)
      if (const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService();
          service && historyRecording())
        service->attach(id());
  }
  impl->cachedHistory_ = nullptr;
}

KvResult KvDb3dSolid::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  return kvdbModelerExplode(*this, pieces);
}

KvResult KvDb3dSolid::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                                 const KvGeMatrix3d&,
                                                 KvArray<KvDbFullSubentPath>& paths,
                                                 const KvArray<KvDbObjectId>*) const {
  return kvdbModelerSubentPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDb3dSolid::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                 KvArray<intptr_t>& markers) const {
  return kvdbModelerMarkersAtSubentPath(*this, path, markers);
}

KvDbEntityPtr KvDb3dSolid::subentObjectDefault(const KvDbFullSubentPath& path) const {
  return kvdbModelerEntityOfSubentity(*this, path);
}

bool KvDb3dSolid::drawWorldDefault(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvSmartPtr<KvDbShModelerHistory> service = worldDraw ? kvdbSolidHistoryService() : nullptr;
  KvDbDatabase* drawing = owningDatabase();
  if (service && drawing) {
    const int8_t show = drawing->fetchSHOWHIST();
    if (show == 2 || (show == 1 && historyShown())) {
      KvGiSubEntityTraits& traits = worldDraw->traits();
      const uint32_t previous = traits.getDrawFlags();
      const bool set = (previous & 0x4u) == 0;
      if (set) traits.assignDrawFlags(previous | 0x4u);
      struct Restore {
        KvGiSubEntityTraits& traits;
        uint32_t flags;
        bool set;
        ~Restore() {
          if (set) traits.assignDrawFlags(flags);
        }
      } restore{traits, previous, set};
      return service->draw(worldDraw, this);
    }
  }
  return kvdbModelerDrawWorld(*this, worldDraw, 0x4);
}

bool KvDb3dSolid::drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const {
  kvdbModelerDrawForOlderVersion(*this, worldDraw, int32_t(version), 0x4);
  return true;
}

void KvDb3dSolid::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  kvdbModelerDrawViewport(*this, viewportDraw, 0x4);
}

void KvDb3dSolid::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}

void KvDb3dSolid::attachBrep(KvBrBrep& brep) const { kvdbAttachBrepOf(*this, brep); }

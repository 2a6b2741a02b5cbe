#include "KvDbPolylineBase.h"

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbSequenceEnd.h"
#include "KvDbVertex.h"
#include "KvError.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"

namespace {

bool sameName(const KvString& a, const char16_t* b) {
  KvString upper = a;
  upper.toUpper();
  return upper == KvString(b);
}

// Names that end a section or a block: a POLYLINE whose SEQEND is missing must not swallow them.
bool endsSequenceScope(const KvString& name) {
  namespace fmt = KvDbDxfFormat;
  return sameName(name, fmt::kEndSection.text) || sameName(name, fmt::kEndOfFile.text) ||
         sameName(name, fmt::kEndBlock.text) || sameName(name, fmt::kBlock.text) ||
         sameName(name, fmt::kSection.text);
}

KvDbHostAppServices* hostOf(const KvDbObject* object) {
  KvDbDatabase* database = object ? KvDbObjectImpl::of(object)->database_ : nullptr;
  return database ? database->hostServices() : nullptr;
}

KvRxClass* faceRecordClass() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  const KvRxObjectPtr found = classes->lookup(KvString(u"AcDbFaceRecord"));
  if (!found) return nullptr;
  KvRxClass* c = KvSmartPtr<KvRxClass>::queryFrom(found.get()).get();
  if (!c) kvrxThrowNotThatKindOfClass(found->dynamicClass(), KvRxClass::staticClass());
  return c;
}

}  // namespace

void kvdbPolylineReport(KvDbAuditInfo* audit, const KvDbObject* object, const KvString& value,
                        const KvString& validation, const KvString& fix) {
  if (audit) {
    audit->printError(object, value, validation, fix);
    return;
  }
  if (KvDbHostAppServices* host = hostOf(object))
    host->reportWarningText(kvdbObjectDescription(object) + KvString(u": ") + value +
                            KvString(u". ") + fix);
}

KvPolylineBaseImpl::KvPolylineBaseImpl() : KvEntitySeqEndContainer(kSubEntityPageSize) {}
KvPolylineBaseImpl::~KvPolylineBaseImpl() = default;

KvPolylineBaseImpl* KvPolylineBaseImpl::of(const KvDbEntity* polyline) {
  return static_cast<KvPolylineBaseImpl*>(KvDbEntityImpl::of(polyline));
}

int32_t KvPolylineBaseImpl::liveVertexCount(int32_t limit) {
  int32_t n = 0;
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done() && n < limit;
       it->step(true, true))
    ++n;
  return n;
}

void KvPolylineBaseImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  const KvCmEntityColor filed = color_;
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  // The vertices and the sequence end are in no block's list: only their owner leads the load
  // conversion to them, before a kind's own step looks at what they hold.
  if (database_ && !id_.isNull()) composeEntitiesForLoad(self, format, version);
  // A colour the file's version could not hold comes back to the polyline alone; vertices filed
  // with the index that stood for it have the same colour and take it back too.
  if (database_ && !id_.isNull() && !(color_ == filed)) {
    const KvRxClass* faceRecord = faceRecordClass();
    for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true)) {
      const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
      const KvSmartPtr<KvDbEntity> vertex = KvDbEntity::cast(object.get());
      if (!vertex || (faceRecord && vertex->dynamicClass()->derivesFrom(faceRecord))) continue;
      KvDbEntityImpl* vertexImpl = KvDbEntityImpl::of(vertex.get());
      if (!(vertexImpl->color_ == filed)) continue;
      vertex->upgradeToWrite();
      vertexImpl->color_ = color_;
      vertexImpl->putColorId(colorId());
    }
  }
  ensureSequenceEnd();
}

void KvPolylineBaseImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  namespace msg = KvDbPolylineMessage;
  KvDbEntityImpl::audit(self, info);
  KvDbAuditInfo* audit = dynamic_cast<KvDbAuditInfo*>(&info);
  KvEntitySeqEndContainer::auditEntityList(audit);
  const bool fixing = info.isFixing();
  const KvRxClass* faceRecord = faceRecordClass();
  const KvSmartPtr<KvDbEntity> polyline = KvDbEntity::cast(self);
  int32_t findings = 0;
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
    const KvSmartPtr<KvDbEntity> vertex = KvDbEntity::cast(object.get());
    if (!vertex || (faceRecord && vertex->dynamicClass()->derivesFrom(faceRecord))) continue;
    KvDbObjectId vertexLayer, ownLayer;
    bool layerDiffers = true;
    try {
      vertexLayer = vertex->layerObjectId();
      ownLayer = polyline->layerObjectId();
      layerDiffers = !(vertexLayer == ownLayer);
    } catch (const KvError&) {
    }
    if (layerDiffers) {
      ++findings;
      kvdbPolylineReport(
          audit, vertex.get(),
          kvdbMessageText(self, msg::kLayerDiffers, vertexLayer.handleText().c_str()),
          kvdbMessageText(self, msg::kShouldMatchOwner),
          kvdbMessageText(self, msg::kSetToLayer, polyline->fetchLayerName().c_str()));
      if (fixing) {
        vertex->upgradeToWrite();
        KvDbEntityImpl::of(vertex.get())->layerId_ = layerId_;
      }
    }
    KvDbObjectId vertexLinetype, ownLinetype;
    bool linetypeDiffers = true;
    try {
      vertexLinetype = vertex->fetchLinetypeId();
      ownLinetype = polyline->fetchLinetypeId();
      linetypeDiffers = !(vertexLinetype == ownLinetype);
    } catch (const KvError&) {
    }
    if (linetypeDiffers) {
      ++findings;
      kvdbPolylineReport(
          audit, vertex.get(),
          kvdbMessageText(self, msg::kLinetypeDiffers, vertexLinetype.handleText().c_str()),
          kvdbMessageText(self, msg::kShouldMatchOwner),
          kvdbMessageText(self, msg::kSetToLinetype, polyline->fetchLinetypeName().c_str()));
      if (fixing) {
        vertex->upgradeToWrite();
        KvDbEntityImpl::of(vertex.get())->linetypeId_ = linetypeId_;
      }
    }
    KvDbEntityImpl* vertexImpl = KvDbEntityImpl::of(vertex.get());
    if (!(vertexImpl->color_ == color_)) {
      ++findings;
      kvdbPolylineReport(
          audit, vertex.get(),
          kvdbMessageText(self, msg::kColorDiffers, int(vertexImpl->color_.indexValue())),
          kvdbMessageText(self, msg::kShouldMatchOwner),
          kvdbMessageText(self, msg::kSetTo, int(color_.indexValue())));
      if (fixing) {
        vertex->upgradeToWrite();
        vertexImpl->color_ = color_;
        vertexImpl->putColorId(colorId());
      }
    }
  }
  if (smoothType_ != 0 && smoothType_ != 5 && smoothType_ != 6 && smoothType_ != 8) {
    ++findings;
    kvdbPolylineReport(audit, self, kvdbMessageText(self, msg::kSmoothType, int(smoothType_)),
                       kvdbMessageText(self, msg::kNotSmoothType, 0, 5, 6, 8),
                       kvdbMessageText(self, msg::kSetTo, 0));
    if (fixing) {
      self->requireOpenForWrite();
      smoothType_ = 0;
    }
  }
  if (findings != 0) {
    info.addErrorsFound(findings);
    if (fixing) info.addErrorsFixed(findings);
  }
}

KvResult KvPolylineBaseImpl::readDxfVertices(KvDbEntity& self, KvDbDxfFiler& filer) {
  namespace msg = KvDbPolylineMessage;
  KvDbFilerController* controller = filer.controller();
  for (;;) {
    if (filer.nextGroupCode() != 0) {
      if (filer.filerKind() == KvDb::kBagFiler && filer.atSubclassDataEnd()) return eOk;
      kvThrowError(eBadDxfSequence);
    }
    const KvString name = filer.readStringValue();
    filer.pushBackItem();
    if (endsSequenceScope(name)) {
      // The list ends without its SEQEND; loading gives the polyline a new one.
      kvdbPolylineReport(filer.auditInfo(), &self,
                         kvdbMessageText(&self, msg::kEntryObject, u"SEQEND"),
                         kvdbMessageText(&self, msg::kInvalid),
                         kvdbMessageText(&self, msg::kCreated));
      if (KvDbAuditInfo* audit = filer.auditInfo()) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
      }
      return eOk;
    }
    if (!controller) kvThrowError(eBadDxfSequence);
    const KvSmartPtr<KvDbObject> object = controller->loadDxfObject(filer);
    if (!object) continue;
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
    if (!entity) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    KvDbStub* stub = KvDbObjectImpl::of(entity.get())->id_.stub();
    if (sameName(name, u"SEQEND")) {
      setSequenceEndId(KvDbObjectImpl::of(entity.get())->id_);
      if (stub) stub->setOwner(id_);
      return eOk;
    }
    if (isAllowedEntityClass(entity->dynamicClass())) {
      if (stub) stub->setOwner(KvDbObjectId());
      appendEntity(entity.get());
      continue;
    }
    // A stray record between POLYLINE and SEQEND becomes an entity of the polyline's block.
    const KvDbObjectId ownerBlock = KvDbObjectImpl::ownerId();
    const KvSmartPtr<KvDbBlockTableRecord> block =
        ownerBlock.isNull()
            ? KvSmartPtr<KvDbBlockTableRecord>()
            : KvDbBlockTableRecord::query(ownerBlock.open(KvDb::openForWriting).get());
    if (block && block->blockImpl()->isAllowedEntityClass(entity->dynamicClass())) {
      if (stub) stub->setOwner(KvDbObjectId());
      block->addEntity(entity.get());
      continue;
    }
    const KvString description = kvdbObjectDescription(entity.get());
    if (KvDbAuditInfo* audit = filer.auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
    kvdbPolylineReport(filer.auditInfo(), &self,
                       kvdbMessageText(&self, msg::kInvalidSubentity, description.c_str()),
                       kvdbMessageText(&self, msg::kInvalid), kvdbMessageText(&self, msg::kRemoved));
    entity->setErased(true);
  }
}

bool KvPolylineBaseImpl::readPolylineGroup(KvDbDxfFiler& filer, int32_t code) {
  switch (code) {
    case 40:
    case 41:
      filer.readDouble();
      return true;
    case 70:
      flags_ = uint16_t(filer.readInt16());
      return true;
    case 71:
    case 72:
    case 73:
    case 74:
      filer.readInt16();
      return true;
    case 75:
      smoothType_ = filer.readInt16();
      return true;
    case 210: {
      KvGeVector3d ignored;
      filer.readVector3d(ignored);
      return true;
    }
    default:
      return false;
  }
}

void kvdbReadR12Groups(KvDbObjectImpl& entity, KvDbDxfFiler& filer,
                       const std::function<void(int32_t code)>& read) {
  if (!entity.database_ && filer.database()) entity.database_ = filer.database();
  if (filer.atEndOfObject()) return;
  while (!filer.atExtendedData()) {
    read(filer.nextGroupCode());
    if (filer.atEndOfObject()) break;
  }
}

void KvPolylineBaseImpl::writeBagPolylineGroups(KvDbDxfFiler& filer,
                                                const int16_t (&counts)[4]) const {
  filer.writeDouble(40, 0.0);
  filer.writeDouble(41, 0.0);
  filer.writeVector3d(210, KvGeVector3d(0.0, 0.0, 1.0), 16);
  for (int i = 0; i < 4; ++i)
    filer.writeInt16(71 + i, counts[i]);
  filer.writeInt16(75, smoothType_);
}

// --- shared public operations ------------------------------------------------------------------

KvDbObjectIteratorPtr kvdbPolylineVertexIterator(const KvDbEntity& polyline) {
  polyline.requireOpenForRead();
  return KvPolylineBaseImpl::of(&polyline)->newIterator(true, true);
}

bool kvdbPolylineIsClosed(const KvDbEntity& polyline) {
  polyline.requireOpenForRead();
  return (KvPolylineBaseImpl::of(&polyline)->flags_ & KvDbPolylineFlags::kClosed) != 0;
}

void kvdbPolylineSetClosed(KvDbEntity& polyline, bool closed) {
  polyline.requireOpenForWrite();
  uint16_t& flags = KvPolylineBaseImpl::of(&polyline)->flags_;
  flags = closed ? uint16_t(flags | KvDbPolylineFlags::kClosed)
                 : uint16_t(flags & ~KvDbPolylineFlags::kClosed);
}

KvSmartPtr<KvDbSequenceEnd> kvdbPolylineSequenceEnd(const KvDbEntity& polyline,
                                                    KvDb::OpenMode mode) {
  polyline.requireOpenForRead();
  return KvPolylineBaseImpl::of(&polyline)->openSequenceEnd(mode);
}

void kvdbPolylineBeforeClose(KvDbEntity& polyline) {
  KvPolylineBaseImpl* impl = KvPolylineBaseImpl::of(&polyline);
  if (!polyline.testState0x20000Or0x80()) return;
  KvDbDatabase* database = impl->database_;
  if (database && database->isLoading()) return;
  impl->ensureSequenceEnd();
}

void KvPolylineBaseImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  if (!holdsIds() && !id_.isNull()) moveToDatabase();
  KvDbEntityImpl::downgradeForSave(self, format, version);
  // As for a block reference's attributes: what the vertices carry beyond their position
  // (lineweight, true colour, material, extended data in the older layout) reaches the file only
  // through their own conversion, which no block's list leads to. An annotative replacement
  // leaves this object without an id, and its vertices to the replacement.
  if (database_ && !id_.isNull()) decomposeEntitiesForSave(self, format, version);
}

void kvdbPolylineJoinedDatabase(KvDbEntity& polyline) {
  KvPolylineBaseImpl* impl = KvPolylineBaseImpl::of(&polyline);
  if (!impl->holdsIds() && !impl->id_.isNull()) impl->moveToDatabase();
}

void kvdbPolylineWriteDxfVertices(const KvDbEntity& polyline, KvDbDxfFiler& filer) {
  KvPolylineBaseImpl::of(&polyline)->writeEntitiesDxf(filer);
}

int32_t kvdbPolylineVertexIndexOf(const KvDbEntity& polyline, KvDbObjectId vertex) {
  polyline.requireOpenForRead();
  int32_t index = 0;
  for (KvDbObjectIteratorPtr it = KvPolylineBaseImpl::of(&polyline)->newIterator(true, true);
       !it->done(); it->step(true, true), ++index)
    if (it->objectId() == vertex) return index;
  return 0;
}

KvResult kvdbTransformPolylineVertices(KvDbEntity& polyline, const KvGeMatrix3d& matrix) {
  polyline.requireOpenForWrite();
  KvPolylineBaseImpl* impl = KvPolylineBaseImpl::of(&polyline);
  for (KvDbObjectIteratorPtr it = impl->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForWriting, false);
    const KvSmartPtr<KvDbVertex> vertex = KvDbVertex::cast(object.get());
    if (!vertex) continue;
    // Through the entity's public transform: a transform overrule of the vertex class applies.
    const KvResult result = vertex->transformEntity(matrix);
    if (result != eOk) return result;
    vertex->downgradeToRead();
  }
  polyline.transformXData(matrix);
  return eOk;
}

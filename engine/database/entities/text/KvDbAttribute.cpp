#include "KvDbAttribute.h"

#include <cmath>

#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbObjectContextData.h"
#include "KvGeMatrix3d.h"
#include "KvDbEntityExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextPE.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbMTextImpl.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr KvChar kLockApplication[] = u"AcDbAttr";
// Drawing for explosion and the kinds above it draw annotative attributes in the world pass.
constexpr int32_t kRegenForExplode = 5;

// ATTMODE 0 hides every attribute, 1 the invisible ones, 2 none. The setting is the one of the
// drawing being shown (an attribute of an external reference follows the host drawing); a
// drawing without a database shows what ATTMODE 1 shows.
bool hiddenByAttributeMode(const KvDbAttributeImpl& impl, const KvGiCommonDraw& draw) {
  const KvGiContext* context = draw.drawContext();
  const KvDbDatabase* database = context ? context->database() : nullptr;
  const int16_t mode = database ? database->fetchATTMODE() : 1;
  return mode == 0 || (mode == 1 && (impl.attributeFlags_ & KvDbAttributeFlags::kInvisible));
}

constexpr uint8_t kAnnotativeDataBlock[41] = {
    0x00, 0x0E, 0x00, 'A', 0, 'n', 0, 'n', 0, 'o', 0, 't', 0, 'a', 0, 't', 0, 'i', 0, 'v', 0,
    'e',  0,    'D',  0,   'a', 0, 't', 0, 'a', 0, 0x02, 0x00, 0x46, 0x01, 0x00, 0x46, 0x01, 0x00,
    0x02, 0x01};

// Every class an attribute is filled from answers whether it is annotative; one that cannot
// is not a class this code knows.
KvSmartPtr<KvDbAnnotativeObjectPE> annotativeExtensionOf(const KvDbObject* object) {
  KvSmartPtr<KvDbAnnotativeObjectPE> extension =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object);
  if (!extension)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbAnnotativeObjectPE::staticClass());
  return extension;
}

}  // namespace

namespace {

// Under the representation of another scale only that representation moves: it is loaded into
// the fields, transformed there and takes the result back; the fields then hold the default
// scale's values again, height and elevation included.
KvResult transformRepresentation(KvDbAttributeImpl& impl, KvDbAttribute& self,
                                 KvDbMTextAttributeObjectContextData& representation,
                                 const KvGeMatrix3d& matrix, bool mirrorText, bool flipInY) {
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(&self);
  const KvDbObjectContextDataPtr standard =
      contexts ? contexts->defaultContextData(&self, KvString(kvdbAnnotationScalesCollection))
               : KvDbObjectContextDataPtr();
  const KvSmartPtr<KvDbTextObjectContextData> reference =
      KvDbTextObjectContextData::query(standard.get());
  if (standard && !reference)
    kvrxThrowNotThatKindOfClass(standard->dynamicClass(),
                                KvDbTextObjectContextData::staticClass());
  const double height = impl.height_;
  const double elevation = impl.elevation_;
  const KvDbTextObjectContextDataPtr snapshot = KvDbTextObjectContextData::createInstance();
  snapshot->setContext(reference ? reference->context() : representation.context());
  snapshot->assignFrom(&self);
  impl.applyContextData(&representation, snapshot.get());
  const KvResult result = impl.transformStored(self, matrix, mirrorText, flipInY);
  representation.assignFrom(&self);
  impl.applyContextData(snapshot.get(), reference ? reference.get() : snapshot.get());
  impl.height_ = height;
  impl.elevation_ = elevation;
  return result;
}

}  // namespace

// The application the annotative data block names: the one the record was read with, else the
// drawing's "AcadAnnotative" application (null when the drawing has none).
KvDbObjectId KvDbAttributeImpl::annotativeApplicationId() const {
  if (!annotativeAppId_.isNull() || !database_) return annotativeAppId_;
  KvDbObjectPtr object;
  if (database_->regAppTableId().openCore(object, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
  return table ? table->fetchRecordId(KvString(u"AcadAnnotative")) : KvDbObjectId();
}

// --- attribute data ----------------------------------------------------------------------------

void KvDbAttributeImpl::putLockPosition(bool locked) {
  attributeFlags_ = locked ? uint8_t(attributeFlags_ | KvDbAttributeFlags::kLockPosition)
                           : uint8_t(attributeFlags_ & ~KvDbAttributeFlags::kLockPosition);
}

void KvDbAttributeImpl::writeDwgAttribute(KvDbDwgFiler& filer, const KvDbObject& self) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool multiline = version > KvDb::kDwgAC1027 && isMTextAttribute();
  if (version > KvDb::DwgVersion(27)) filer.writeUInt8(attributeVersion_);
  if (version > KvDb::kDwgAC1027) filer.writeUInt8(uint8_t(multiline ? attributeKind() : 1));
  if (multiline) {
    // The held text's entity fields are the attribute's, whenever it was last synchronised.
    KvDbMTextImpl::of(multilineText_.get())->copyCommonProperties(*this);
    multilineText_->writeDwgFields(filer);
    // An annotative multiline attribute says so in a block of its own: the binary extended data
    // of "AcadAnnotative" (1000 "AnnotativeData", 1002 "{", 1070 1, 1070 1, 1002 "}"), the
    // application's id and a 0.
    if (kvdbIsAnnotativeByContextData(&self)) {
      filer.writeInt16(int16_t(sizeof kAnnotativeDataBlock));
      filer.writeBytes(kAnnotativeDataBlock, sizeof kAnnotativeDataBlock);
      filer.writeHardPointerRef(annotativeApplicationId());
      filer.writeInt16(0);
    } else {
      filer.writeInt16(0);
    }
  }
  filer.writeString(tag_);
  filer.writeInt16(multiline ? int16_t(0) : fieldLength_);
  filer.writeUInt8(fetchFlags());
  if (version > KvDb::kDwgAC1018) filer.writeBool(isLockPosition());
}

void KvDbAttributeImpl::readDwgAttribute(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > KvDb::DwgVersion(27)) attributeVersion_ = filer.readUInt8();
  if (version > KvDb::kDwgAC1027) {
    const uint8_t kind = filer.readUInt8();
    if (kind != 1) {
      if (!multilineText_) multilineText_ = KvDbMText::createInstance();
      KvDbMTextImpl* m = KvDbMTextImpl::of(multilineText_.get());
      m->heldByAttribute_ = 1;
      m->database_ = filer.database() ? filer.database() : database_;
      multilineText_->readDwgFields(filer);
      const int16_t size = filer.readInt16();
      if (size != 0) {
        // The block's length comes from the file: bytes the record does not hold are refused
        // before any memory is taken for them.
        const uint16_t length = uint16_t(size);
        kvdbRequireDwgRecords(filer, length, 8);
        KvArray<uint8_t> dropped;
        dropped.resize(length);
        filer.readBytes(dropped.writableData(), length);
        filer.readSoftPointerRef(annotativeAppId_);
        filer.readInt16();
      }
      tag_ = filer.readString();
      filer.readInt16();
      putFlags(filer.readUInt8());
      putLockPosition(filer.readBool());
      return;
    }
    multilineText_ = nullptr;
  }
  tag_ = filer.readString();
  fieldLength_ = filer.readInt16();
  putFlags(filer.readUInt8());
  if (version > KvDb::kDwgAC1018) putLockPosition(filer.readBool());
}

bool KvDbAttributeImpl::readDxfAttributeGroup(KvDbDxfFiler& filer, int32_t code) {
  switch (code) {
    case 2: {
      KvString tag;
      filer.readString(tag);
      tag_ = tag;
      return true;
    }
    case 70:
      putFlags(uint8_t(filer.readInt16()));
      return true;
    case 73:
      fieldLength_ = filer.readInt16();
      return true;
    case 74:
      verticalMode_ = uint8_t(filer.readUInt16());
      return true;
    case 280:
      putLockPosition(filer.readInt16() != 0);
      return true;
    default:
      return false;
  }
}

void KvDbAttributeImpl::writeDxfAttributeTail(KvDbDxfFiler& filer) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvDb::FilerKind kind = filer.filerKind();
  if (version > KvDb::kDwgAC1018) filer.writeUInt8(280, isLockPosition() ? 1 : 0);
  if (kind == KvDb::kFileFiler && version > KvDb::kDwgAC1027) {
    filer.writeInt16(71, int16_t(attributeKind()));
    filer.writeInt16(72, 0);
    filer.writePoint3d(11, toWorld(ocsAlignment()));
  }
  if (isMTextAttribute() &&
      (kind == KvDb::kBagFiler || (kind == KvDb::kFileFiler && version > KvDb::kDwgAC1027))) {
    filer.writeEmbeddedObjectStart();
    multilineText_->writeDxfMTextGroups(filer, true);
  }
}

void KvDbAttributeImpl::endDxfRead(KvDbDxfFiler& filer, KvDbText& self) {
  const KvDb::FilerKind kind = filer.filerKind();
  if ((kind != KvDb::kFileFiler && kind != KvDb::kBagFiler) || !filer.atEmbeddedObjectStart())
    return;
  if (!database_ && !multilineText_) {
    multilineText_ = KvDbMText::createInstance();
    KvDbMTextImpl::of(multilineText_.get())->database_ = filer.database();
  }
  syncMText(self);
  multilineText_->readDxfMTextGroups(filer, true);
}

void KvDbAttributeImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  KvDbTextImpl::downgradeForSave(self, format, version);
  if (!database_ || id_.isNull()) return;
  if (version > KvDb::kDwgAC1027) {
    // The held text is written inside the entity: it says itself that it is annotative.
    const KvSmartPtr<KvDbText> text = KvDbText::cast(self);
    if (text && isMTextAttribute() && isEffectivelyAnnotative(*text))
      kvdbWriteAnnotativeXData(multilineText_.get(), true);
    return;
  }
  if (version <= KvDb::kDwgAC1018 && isLockPosition()) {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    database_->ensureRegApp(KvString(kLockApplication));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, kLockApplication);
    chain->linkNext(KvResBuf::createWithInt16(1070, 0).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    self->setXData(chain.get());
  }
  if (version <= KvDb::kDwgAC1027 && isMTextAttribute()) {
    const KvSmartPtr<KvDbText> text = KvDbText::cast(self);
    if (!text) kvrxThrowNotThatKindOfClass(self->dynamicClass(), KvDbText::staticClass());
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    splitForSave(*text, version);
  }
  // What the older file gets is the entity as it stands, not a change of it: closing it must not
  // report new graphics.
  clearState(KvDbObjectState::kGraphicsModified);
}

void KvDbAttributeImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  upgradeAttributeAfterLoad(self, format, version);
  // Rebuilt from the file's own data: the loaded entity is not a changed one.
  clearState(KvDbObjectState::kGraphicsModified);
}

void KvDbAttributeImpl::upgradeAttributeAfterLoad(KvDbObject* self, int32_t format,
                                                  KvDb::DwgVersion version) {
  KvDbTextImpl::upgradeAfterLoad(self, format, version);
  const KvSmartPtr<KvDbText> text = KvDbText::cast(self);
  if (!text) kvrxThrowNotThatKindOfClass(self->dynamicClass(), KvDbText::staticClass());
  // The held text draws per scale as the entity does.
  // Only a DWG file's held text is read at the entity's stored height; a DXF file's stands as
  // its producer wrote it.
  const bool fromDxf = format != kFileTypeDwg;
  if (version > KvDb::kDwgAC1027) {
    copyScaleContextsToMText(*text);
    if (!fromDxf) scaleHeldTextToCurrentScale(*text);
    copyFieldToHeldText(*text);
    return;
  }
  if (database_ && !id_.isNull()) {
    rebuildAfterLoad(*text, version, fromDxf);
    self->dropEmptyExtensionDictionary();
    copyScaleContextsToMText(*text);
    copyFieldToHeldText(*text);
  }
  const KvResBufPtr data = self->xDataFor(KvString(kLockApplication));
  if (!data) return;
  const KvResBufPtr second = data->nextInChain();
  const KvResBufPtr third = second ? second->nextInChain() : KvResBufPtr();
  // The data come from the file: a record cut short says nothing, and the load goes on.
  if (!third || third->groupCode() != 1070) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  putLockPosition(third->int16Value() != 0);
  // The application name alone removes the application's data.
  self->setXData(KvResBuf::createWithString(1001, kLockApplication).get());
}

// --- attribute ---------------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbAttribute, KvDbBuiltinType::kAttribute, KvDbText, nullptr)

KvDbAttribute::KvDbAttribute() : KvDbText(new KvDbAttributeImpl()) {}

KvDbAttributeImpl* KvDbAttribute::attributeImpl() const {
  return static_cast<KvDbAttributeImpl*>(textImpl());
}

KvString KvDbAttribute::fetchTag() const {
  requireOpenForRead();
  return attributeImpl()->tag_;
}

void KvDbAttribute::putTag(const KvString& tag) {
  requireOpenForWrite();
  attributeImpl()->tag_ = tag;
}

bool KvDbAttribute::isInvisible() const {
  requireOpenForRead();
  return (attributeImpl()->attributeFlags_ & KvDbAttributeFlags::kInvisible) != 0;
}

void KvDbAttribute::putInvisible(bool invisible) {
  requireOpenForWrite();
  KvDbAttributeImpl* impl = attributeImpl();
  impl->putFlags(invisible ? uint8_t(impl->fetchFlags() | KvDbAttributeFlags::kInvisible)
                           : uint8_t(impl->fetchFlags() & ~KvDbAttributeFlags::kInvisible));
}

bool KvDbAttribute::isConstant() const {
  requireOpenForRead();
  return (attributeImpl()->attributeFlags_ & KvDbAttributeFlags::kConstant) != 0;
}

bool KvDbAttribute::isVerifiable() const {
  requireOpenForRead();
  return (attributeImpl()->attributeFlags_ & KvDbAttributeFlags::kVerify) != 0;
}

bool KvDbAttribute::isPreset() const {
  requireOpenForRead();
  return (attributeImpl()->attributeFlags_ & KvDbAttributeFlags::kPreset) != 0;
}

bool KvDbAttribute::isLockPosition() const {
  requireOpenForRead();
  return attributeImpl()->isLockPosition();
}

void KvDbAttribute::putLockPosition(bool locked) {
  requireOpenForWrite();
  attributeImpl()->putLockPosition(locked);
}

uint8_t KvDbAttribute::fetchFlags() const {
  requireOpenForRead();
  return attributeImpl()->fetchFlags();
}

void KvDbAttribute::putFlags(uint8_t flags) {
  requireOpenForWrite();
  attributeImpl()->putFlags(flags);
}

int16_t KvDbAttribute::fetchFieldLength() const {
  requireOpenForRead();
  return attributeImpl()->fieldLength_;
}

void KvDbAttribute::putFieldLength(int16_t length) {
  requireOpenForWrite();
  attributeImpl()->fieldLength_ = length;
}

bool KvDbAttribute::isMTextAttribute() const {
  requireOpenForRead();
  return attributeImpl()->isMTextAttribute();
}

KvSmartPtr<KvDbMText> KvDbAttribute::fetchMText() const {
  requireOpenForRead();
  return attributeImpl()->multilineText_;
}

void KvDbAttribute::putMText(KvDbMText* mtext) {
  requireOpenForWrite();
  attributeImpl()->putMText(KvSmartPtr<KvDbMText>(mtext));
}

void KvDbAttribute::convertIntoMTextAttribute(bool toMultiline) {
  requireOpenForWrite();
  attributeImpl()->convertIntoMText(toMultiline, *this);
}

void KvDbAttribute::syncMText() {
  requireOpenForWrite();
  attributeImpl()->syncMText(*this);
}

void KvDbAttribute::beforeClose() {
  KvDbText::beforeClose();
  attributeImpl()->beforeClose(*this);
}

KvResult KvDbAttribute::setAttributeFromBlock(const KvDbAttributeDefinition* definition,
                                              const KvGeMatrix3d& blockTransform) {
  if (!definition) kvThrowError(eNullObjectPointer);
  requireOpenForWrite();
  definition->requireOpenForRead();
  KvDbObjectPtr ownerObject;
  if (!definition->ownerObjectId().isNull())
    definition->ownerObjectId().openCore(ownerObject, KvDb::openForReading);
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(ownerObject.get());
  const bool blockAnnotative =
      block && annotativeExtensionOf(block.get())->isAnnotative(block.get());
  const KvSmartPtr<KvDbAnnotativeObjectPE> definitionAnnotation =
      annotativeExtensionOf(definition);
  const KvSmartPtr<KvDbAnnotativeObjectPE> ownAnnotation = annotativeExtensionOf(this);
  // An attribute filled from a plain definition of a plain block is plain itself. The state is
  // taken before the definition's extended data, which may say annotative, is copied.
  bool wasAnnotative = ownAnnotation->isAnnotative(this);
  if (!blockAnnotative && !definitionAnnotation->isAnnotative(definition) && wasAnnotative) {
    ownAnnotation->setAnnotative(this, false);
    wasAnnotative = false;
  }
  copyPropertiesFrom(definition);
  if (const KvResBufPtr data = definition->xDataFor()) setXData(data.get());
  putNormal(definition->fetchNormal());
  putPosition(definition->fetchPosition());
  putAlignmentPoint(definition->fetchAlignmentPoint());
  putThickness(definition->fetchThickness());
  putOblique(definition->fetchOblique());
  putRotation(definition->fetchRotation());
  if (definition->fetchHeight() > 0.0) putHeight(definition->fetchHeight());
  putWidthFactor(definition->fetchWidthFactor());
  putMirroredInX(definition->isMirroredInX());
  putMirroredInY(definition->isMirroredInY());
  putTextStyle(definition->fetchTextStyle());
  putHorizontalMode(definition->fetchHorizontalMode());
  putVerticalMode(definition->fetchVerticalMode());
  KvDbAttributeImpl* impl = attributeImpl();
  impl->fieldLength_ = definition->fetchFieldLength();
  impl->tag_ = definition->fetchTag();
  impl->putFlags(definition->fetchFlags());
  impl->putLockPosition(definition->isLockPosition());
  if (const KvSmartPtr<KvDbMText> mtext = definition->fetchMText()) {
    const KvSmartPtr<KvDbMText> copy = KvDbMText::createInstance();
    copy->assignFrom(mtext.get());
    impl->multilineText_ = copy;
    KvDbMTextImpl::of(copy.get())->heldByAttribute_ = 1;
  }
  putTextString(definition->fetchTextString());
  takeScalesFrom(*definition, blockAnnotative, wasAnnotative, blockTransform);
  return applyBlockTransform(blockTransform);
}

// The scales an attribute gets from its definition and block: an annotative definition makes
// the attribute annotative, its height the definition's as the definition's default scale shows
// it; an attribute of an annotative block (or definition) takes the current annotation scale.
void KvDbAttribute::takeScalesFrom(const KvDbAttributeDefinition& definition, bool blockAnnotative,
                                   bool wasAnnotative, const KvGeMatrix3d& blockTransform) {
  const KvSmartPtr<KvDbAnnotativeObjectPE> definitionAnnotation =
      annotativeExtensionOf(&definition);
  const bool definitionAnnotative = definitionAnnotation->isAnnotative(&definition);
  const KvSmartPtr<KvDbAnnotativeObjectPE> ownAnnotation = annotativeExtensionOf(this);
  if (definitionAnnotative && !wasAnnotative) {
    ownAnnotation->setAnnotative(this, true);
    const KvDbObjectContextDataPtr current = attributeImpl()->currentContextData();
    if (!current) {
      if (blockAnnotative) putHeight(definition.fetchHeight());
      return;
    }
    if (!KvDbMTextAttributeObjectContextData::query(current.get()))
      kvrxThrowNotThatKindOfClass(current->dynamicClass(),
                                  KvDbMTextAttributeObjectContextData::staticClass());
    double own = 1.0, standard = 1.0;
    if (current->getScale(own) != eOk || std::fabs(own) <= 1e-10) own = 1.0;
    if (const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(&definition))
      if (const KvDbObjectContextDataPtr held = contexts->defaultContextData(
              &definition, KvString(kvdbAnnotationScalesCollection)))
        if (held->getScale(standard) != eOk || std::fabs(standard) <= 1e-10) standard = 1.0;
    // The definition's own height belongs to its default scale; the height it shows at the
    // current scale is already that height rescaled, so rescaling what was copied above would
    // apply the ratio twice. An annotative block changes nothing here: the definition's
    // accessor shows the stored height at a scale it has no representation for, which is not
    // the height that scale shows.
    const double shown = definition.textImpl()->height_ * standard / own;
    if (shown > 0.0 && std::isfinite(shown)) putHeight(shown);
    return;
  }
  if (!blockAnnotative && !definitionAnnotative) return;
  KvDbDatabase* database = owningDatabase();
  const KvDbObjectContextPtr scale = database ? database->currentAnnotationScale() : nullptr;
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(this);
  if (!contexts) kvrxThrowNotThatKindOfClass(dynamicClass(), KvDbObjectContextPE::staticClass());
  if (scale && !contexts->hasContextData(this, scale.get()))
    contexts->attachContext(this, scale.get());
  if (definitionAnnotative) return;
  const KvDbObjectContextDataPtr current = attributeImpl()->currentContextData();
  if (current && !current->isDefaultRepresentation()) {
    // A block collapsed to a point (or beyond numbers) scales to no height: the one the
    // current scale shows stays.
    const double height = definition.fetchHeight() * blockTransform.largestAxisScale();
    if (height > 0.0 && std::isfinite(height)) putHeight(height);
  }
}

KvResult KvDbAttribute::applyBlockTransform(const KvGeMatrix3d& blockTransform, bool flipInY) {
  requireOpenForWrite();
  KvDbAttributeImpl* impl = attributeImpl();
  const bool mirrorText = impl->database_ ? impl->database_->fetchMIRRTEXT() : false;
  const KvString saved = impl->text_;
  impl->text_ = KvString();
  const KvDbObjectContextDataPtr current = impl->currentContextData();
  const KvSmartPtr<KvDbMTextAttributeObjectContextData> representation =
      KvDbMTextAttributeObjectContextData::query(current.get());
  if (current && !representation)
    kvrxThrowNotThatKindOfClass(current->dynamicClass(),
                                KvDbMTextAttributeObjectContextData::staticClass());
  KvResult result = eOk;
  if (!representation) {
    result = impl->transformStored(*this, blockTransform, mirrorText, flipInY);
  } else if (representation->isDefaultRepresentation()) {
    // The default representation holds the entity's own values and moves with them.
    result = impl->transformStored(*this, blockTransform, mirrorText, flipInY);
    representation->assignFrom(this);
  } else {
    result = transformRepresentation(*impl, *this, *representation, blockTransform, mirrorText,
                                     flipInY);
  }
  impl->text_ = saved;
  if (result == eOk && impl->isMTextAttribute()) impl->syncMText(*this);
  return result;
}

bool KvDbAttributeImpl::isEffectivelyAnnotative(const KvDbText& self) const {
  if (annotativeOverride_) return true;
  // An attribute stands where its block reference does, so it follows the reference's state.
  // The annotative mark decides rather than representations: older files carry only the mark,
  // the representations being composed after the whole drawing is read.
  if (const KvDbObjectId owner = self.ownerObjectId(); !owner.isNull()) {
    const KvDbObjectPtr object = owner.open(KvDb::openForReading);
    if (const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object.get()))
      return KvDbObjectImpl::of(reference.get())->isAnnotativeByXData() || isAnnotativeByXData();
  }
  return isAnnotativeByXData();
}

void KvDbAttribute::putDrawnPerViewport(bool perViewport) const {
  attributeImpl()->annotativeOverride_ = perViewport ? 1 : 0;
}

bool KvDbAttribute::isDrawnPerViewport() const { return attributeImpl()->annotativeOverride_ != 0; }

bool KvDbAttribute::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  KvDbAttributeImpl* impl = attributeImpl();
  if (hiddenByAttributeMode(*impl, *worldDraw)) return true;
  if (worldDraw->regenKind() < kRegenForExplode && impl->isEffectivelyAnnotative(*this))
    return false;
  // A multiline attribute shows its held text laid out as multiline text, not its contents
  // as one line; a field of the attribute that the held text does not have yet is shown too.
  if (const KvSmartPtr<KvDbMText> held = impl->multilineText_) {
    if (hasFields() && !held->hasFields())
      impl->copyFieldToHeldText(const_cast<KvDbAttribute&>(*this));
    KvDbMTextImpl::of(held.get())->heldByAttribute_ = 1;
    return held->drawWorld(worldDraw);
  }
  return KvDbText::onDrawWorld(worldDraw);
}

void KvDbAttribute::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  const KvDbAttributeImpl* impl = attributeImpl();
  // Reached directly or after a world pass that drew nothing, the setting still hides it.
  if (hiddenByAttributeMode(*impl, *viewportDraw)) return;
  if (const KvSmartPtr<KvDbMText> held = impl->multilineText_) {
    held->drawViewport(viewportDraw);
    return;
  }
  textImpl()->drawWithFields(viewportDraw->viewportGeometry(), *viewportDraw, true, *this);
}

void KvDbAttribute::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbText::writeDwgFields(filer);
  attributeImpl()->writeDwgAttribute(filer, *this);
}

void KvDbAttribute::readDwgFields(KvDbDwgFiler& filer) {
  KvDbText::readDwgFields(filer);
  attributeImpl()->readDwgAttribute(filer);
}

void KvDbAttribute::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  KvDbAttributeImpl* impl = attributeImpl();
  impl->writeDxfGroups(filer, *this);
  filer.writeSubclassMarker(KvString(u"AcDbAttribute"));
  filer.writeString(2, impl->tag_);
  filer.writeInt16(70, impl->fetchFlags());
  if (filer.filerKind() == KvDb::kBagFiler) filer.writeInt16(73, impl->fieldLength_);
  filer.writeInt16IfNotDefault(74, impl->verticalMode_, 0);
  impl->writeDxfAttributeTail(filer);
}

KvResult KvDbAttribute::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult text = KvDbText::readDxfFields(filer);
  if (text != eOk) return text;
  if (!filer.atSubclassMarker(KvString(u"AcDbAttribute"))) return eOk;
  KvDbAttributeImpl* impl = attributeImpl();
  const bool before2018 = filer.dwgVersion() < KvDb::DwgVersion(32);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 7: {
        KvString name;
        filer.readString(name);
        impl->setStyleByName(filer, *this, name);
        break;
      }
      case 11: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 41:
        impl->widthFactor_ = filer.readDouble();
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      case 51:
        impl->oblique_ = filer.readAngle();
        break;
      case 71:
        if (before2018) {
          const uint8_t bits = uint8_t(filer.readInt16()) & KvDbTextGeneration::kValidBits;
          impl->generation_ = uint8_t((impl->generation_ & ~KvDbTextGeneration::kValidBits) | bits);
        }
        break;
      case 72:
        if (before2018) impl->horizontalMode_ = uint8_t(filer.readUInt16());
        break;
      case 101:
      case 210:
        break;
      default:
        if (!impl->readDxfAttributeGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->endDxfRead(filer, *this);
  return eOk;
}

void KvDbAttribute::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  KvDbAttributeImpl* impl = attributeImpl();
  // Group 73 is the field length, as readers take it, not the text's vertical mode: that one
  // travels in group 74 alone, so that neither value comes back as the other.
  impl->writeR12Groups(filer, false);
  filer.writeString(2, impl->tag_);
  filer.writeInt16(70, impl->fetchFlags());
  filer.writeInt16IfNotDefault(73, impl->fieldLength_, 0);
  if (filer.dwgVersion() > KvDb::kDwgAC1004)
    filer.writeInt16IfNotDefault(74, impl->verticalMode_, 0);
}

KvResult KvDbAttribute::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbAttributeImpl* impl = attributeImpl();
  impl->putLockPosition(false);
  impl->readR12Groups(
      filer, *this,
      [&](int32_t code) {
        switch (code) {
          case 2: {
            KvString tag;
            filer.readString(tag);
            impl->tag_ = tag;
            return true;
          }
          case 67:
            return true;
          case 70:
            impl->putFlags(uint8_t(filer.readInt16()));
            return true;
          case 71:
            impl->generation_ = uint8_t(filer.readInt16()) & KvDbTextGeneration::kValidBits;
            return true;
          case 73:
            impl->fieldLength_ = filer.readInt16();
            return true;
          case 74:
            impl->verticalMode_ = uint8_t(filer.readUInt16());
            return true;
          default:
            return false;
        }
      },
      false, true);
  return eOk;
}

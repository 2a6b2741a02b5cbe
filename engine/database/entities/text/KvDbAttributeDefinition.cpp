#include "KvDbAttributeDefinition.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbField.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvValue.h"

namespace {

// Whether the definition sits outside any block definition: no owner, or the model or paper
// space block of its database.
bool inSpaceOrFree(const KvDbAttributeDefinitionImpl& impl) {
  if (impl.id_.isNull()) return true;
  const KvDbObjectId owner = impl.ownerId();
  if (owner.isNull() || !impl.database_) return true;
  return owner == impl.database_->modelSpaceBlockId() ||
         owner == impl.database_->paperSpaceBlockId();
}

void setFlag(KvDbAttributeImpl& impl, uint8_t bit, bool on) {
  impl.putFlags(on ? uint8_t(impl.fetchFlags() | bit) : uint8_t(impl.fetchFlags() & ~bit));
}

}  // namespace

KvString KvDbAttributeDefinitionImpl::displayText(const KvDbText&) const {
  return inSpaceOrFree(*this) ? tag_ : text_;
}

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbAttributeDefinition, KvDbBuiltinType::kAttributeDefinition,
                                  KvDbText, nullptr)

KvDbAttributeDefinition::KvDbAttributeDefinition() : KvDbText(new KvDbAttributeDefinitionImpl()) {}

KvDbAttributeDefinitionImpl* KvDbAttributeDefinition::definitionImpl() const {
  return static_cast<KvDbAttributeDefinitionImpl*>(textImpl());
}

KvString KvDbAttributeDefinition::fetchTag() const {
  requireOpenForRead();
  return definitionImpl()->tag_;
}

void KvDbAttributeDefinition::putTag(const KvString& tag) {
  requireOpenForWrite();
  definitionImpl()->tag_ = tag;
}

KvString KvDbAttributeDefinition::fetchPrompt() const {
  requireOpenForRead();
  return definitionImpl()->prompt_;
}

void KvDbAttributeDefinition::putPrompt(const KvString& prompt) {
  requireOpenForWrite();
  definitionImpl()->prompt_ = prompt;
}

bool KvDbAttributeDefinition::isInvisible() const {
  requireOpenForRead();
  return (definitionImpl()->fetchFlags() & KvDbAttributeFlags::kInvisible) != 0;
}

void KvDbAttributeDefinition::putInvisible(bool invisible) {
  requireOpenForWrite();
  setFlag(*definitionImpl(), KvDbAttributeFlags::kInvisible, invisible);
}

bool KvDbAttributeDefinition::isConstant() const {
  requireOpenForRead();
  return (definitionImpl()->fetchFlags() & KvDbAttributeFlags::kConstant) != 0;
}

void KvDbAttributeDefinition::putConstant(bool constant) {
  requireOpenForWrite();
  setFlag(*definitionImpl(), KvDbAttributeFlags::kConstant, constant);
}

bool KvDbAttributeDefinition::isVerifiable() const {
  requireOpenForRead();
  return (definitionImpl()->fetchFlags() & KvDbAttributeFlags::kVerify) != 0;
}

void KvDbAttributeDefinition::putVerifiable(bool verify) {
  requireOpenForWrite();
  setFlag(*definitionImpl(), KvDbAttributeFlags::kVerify, verify);
}

bool KvDbAttributeDefinition::isPreset() const {
  requireOpenForRead();
  return (definitionImpl()->fetchFlags() & KvDbAttributeFlags::kPreset) != 0;
}

void KvDbAttributeDefinition::putPreset(bool preset) {
  requireOpenForWrite();
  setFlag(*definitionImpl(), KvDbAttributeFlags::kPreset, preset);
}

bool KvDbAttributeDefinition::isLockPosition() const {
  requireOpenForRead();
  return definitionImpl()->isLockPosition();
}

void KvDbAttributeDefinition::putLockPosition(bool locked) {
  requireOpenForWrite();
  definitionImpl()->putLockPosition(locked);
}

uint8_t KvDbAttributeDefinition::fetchFlags() const {
  requireOpenForRead();
  return definitionImpl()->fetchFlags();
}

void KvDbAttributeDefinition::putFlags(uint8_t flags) {
  requireOpenForWrite();
  definitionImpl()->putFlags(flags);
}

int16_t KvDbAttributeDefinition::fetchFieldLength() const {
  requireOpenForRead();
  return definitionImpl()->fieldLength_;
}

void KvDbAttributeDefinition::putFieldLength(int16_t length) {
  requireOpenForWrite();
  definitionImpl()->fieldLength_ = length;
}

bool KvDbAttributeDefinition::isMTextAttributeDefinition() const {
  requireOpenForRead();
  return definitionImpl()->isMTextAttribute();
}

KvSmartPtr<KvDbMText> KvDbAttributeDefinition::fetchMText() const {
  requireOpenForRead();
  return definitionImpl()->multilineText_;
}

void KvDbAttributeDefinition::putMText(KvDbMText* mtext) {
  requireOpenForWrite();
  definitionImpl()->putMText(KvSmartPtr<KvDbMText>(mtext));
}

void KvDbAttributeDefinition::convertIntoMTextAttributeDefinition(bool toMultiline) {
  requireOpenForWrite();
  definitionImpl()->convertIntoMText(toMultiline, *this);
}

void KvDbAttributeDefinition::syncMText() {
  requireOpenForWrite();
  definitionImpl()->syncMText(*this);
}

void KvDbAttributeDefinition::beforeClose() {
  KvDbText::beforeClose();
  definitionImpl()->beforeClose(*this);
}

namespace {

constexpr int32_t kExplodeKind = 5;
constexpr int32_t kExtentsKind = 7;
constexpr uint32_t kNotDrawn = 0x10;

// The drawing a definition is shown in: the draw context's, else its own.
KvDbDatabase* showingDatabase(const KvDbAttributeDefinitionImpl& impl, const KvGiCommonDraw* draw) {
  const KvGiContext* context = draw ? draw->drawContext() : nullptr;
  if (context && context->database()) return context->database();
  return impl.database_;
}

bool inSpaceOf(const KvDbAttributeDefinitionImpl& impl, const KvDbDatabase* database) {
  const KvDbObjectId owner = impl.ownerId();
  return database &&
         (owner == database->modelSpaceBlockId() || owner == database->paperSpaceBlockId());
}

// ATTMODE 1 shows the visible constant definitions of a block definition, 2 all of them, 0 none.
bool constantShown(const KvDbAttributeDefinitionImpl& impl, const KvDbDatabase* database) {
  if (!(impl.fetchFlags() & KvDbAttributeFlags::kConstant)) return false;
  const int16_t mode = database ? database->fetchATTMODE() : 1;
  return mode == 2 || (mode == 1 && !(impl.fetchFlags() & KvDbAttributeFlags::kInvisible));
}

// A "TEXT" field marked (data "ACFD_FIELDTEXT_ATTDEF" nonzero) as the definition's own text
// leaves the tag shown; any other field shows its text in place of the tag. A field that does
// not open counts as none: drawing never fails for a field.
bool showsFieldText(const KvDbAttributeDefinition& definition) {
  if (!definition.hasFields()) return false;
  KvDbObjectPtr object;
  try {
    object = definition.openField(KvString(u"TEXT"), KvDb::openForReading);
  } catch (const KvError&) {
    return false;
  }
  const KvDbFieldPtr field = KvDbField::query(object.get());
  if (!field) return false;
  int32_t marked = 0;
  return !field->fetchData(KvString(u"ACFD_FIELDTEXT_ATTDEF")).fetchLong(marked) || marked == 0;
}

enum class Shown { kTag, kValue, kNothing };

Shown whatIsShown(const KvDbAttributeDefinition& definition,
                  const KvDbAttributeDefinitionImpl& impl, const KvGiCommonDraw* draw) {
  if (impl.id_.isNull() || impl.ownerId().isNull()) return Shown::kTag;
  const KvDbDatabase* database = showingDatabase(impl, draw);
  if (inSpaceOf(impl, database)) {
    if (!draw || !draw->drawContext() || draw->regenKind() == kExtentsKind) return Shown::kTag;
    return showsFieldText(definition) ? Shown::kValue : Shown::kTag;
  }
  return constantShown(impl, database) ? Shown::kValue : Shown::kNothing;
}

}  // namespace

bool KvDbAttributeDefinition::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  switch (whatIsShown(*this, *impl, worldDraw)) {
    case Shown::kTag:
      if (worldDraw->regenKind() < kExplodeKind && kvdbIsAnnotativeByContextData(this))
        return false;
      impl->refreshForStyleChange(*this);
      impl->drawText(worldDraw->worldGeometry(), *worldDraw, impl->tag_, KvString(), false, *this);
      return true;
    case Shown::kValue:
      // A multiline default value is shown laid out, as its multiline text, not as one line
      // of codes.
      if (const KvSmartPtr<KvDbMText> held = impl->multilineText_) {
        if (worldDraw->regenKind() < kExplodeKind && impl->isAnnotativeByXData()) return false;
        KvDbMTextImpl::of(held.get())->heldByAttribute_ = 1;
        return held->drawWorld(worldDraw);
      }
      return KvDbText::onDrawWorld(worldDraw);
    case Shown::kNothing:
      break;
  }
  return true;
}

void KvDbAttributeDefinition::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  switch (whatIsShown(*this, *impl, viewportDraw)) {
    case Shown::kTag:
      impl->drawText(viewportDraw->viewportGeometry(), *viewportDraw, impl->tag_, KvString(), true,
                     *this);
      return;
    case Shown::kValue:
      if (const KvSmartPtr<KvDbMText> held = impl->multilineText_) {
        KvDbMTextImpl::of(held.get())->heldByAttribute_ = 1;
        held->drawViewport(viewportDraw);
        return;
      }
      KvDbText::onDrawViewport(viewportDraw);
      return;
    case Shown::kNothing:
      return;
  }
}

uint32_t KvDbAttributeDefinition::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  const uint32_t result = KvDbText::applyTraitsDefault(traits);
  if (result & kNotDrawn) return result;
  const KvDbAttributeDefinitionImpl* impl = definitionImpl();
  // Shown through an external reference, a definition is judged by the drawing being shown:
  // it is in a block there, whatever space it has in its own drawing.
  const KvDbDatabase* database =
      impl->database_ ? impl->database_->outermostDatabase() : nullptr;
  if (impl->id_.isNull() || impl->ownerId().isNull() || inSpaceOf(*impl, database)) return result;
  if (constantShown(*impl, database)) return result;
  return result | kNotDrawn;
}

void KvDbAttributeDefinition::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbText::writeDwgFields(filer);
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  impl->writeDwgAttribute(filer, *this);
  if (filer.dwgVersion() > KvDb::kDwgAC1021) filer.writeUInt8(impl->definitionVersion_);
  filer.writeString(impl->prompt_);
}

void KvDbAttributeDefinition::readDwgFields(KvDbDwgFiler& filer) {
  KvDbText::readDwgFields(filer);
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  impl->readDwgAttribute(filer);
  if (filer.dwgVersion() > KvDb::kDwgAC1021) impl->definitionVersion_ = filer.readUInt8();
  impl->prompt_ = filer.readString();
}

void KvDbAttributeDefinition::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  impl->writeDxfGroups(filer, *this);
  filer.writeSubclassMarker(KvString(u"AcDbAttributeDefinition"));
  filer.writeString(3, impl->prompt_);
  filer.writeString(2, impl->tag_);
  filer.writeInt16(70, impl->fetchFlags());
  if (filer.filerKind() == KvDb::kBagFiler) {
    filer.writeInt16(73, impl->fieldLength_);
    filer.writeInt16(74, impl->verticalMode_);
  } else {
    // Release 13 files too: the text section does not carry a definition's vertical mode.
    filer.writeInt16IfNotDefault(74, impl->verticalMode_, 0);
  }
  impl->writeDxfAttributeTail(filer);
}

KvResult KvDbAttributeDefinition::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult text = KvDbText::readDxfFields(filer);
  if (text != eOk) return text;
  if (!filer.atSubclassMarker(KvString(u"AcDbAttributeDefinition"))) return eOk;
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 3) {
      KvString prompt;
      filer.readString(prompt);
      impl->prompt_ = prompt;
    } else {
      // 11, 71 and 72 repeat what the text section holds.
      impl->readDxfAttributeGroup(filer, code);
    }
  }
  impl->endDxfRead(filer, *this);
  return eOk;
}

void KvDbAttributeDefinition::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  // Group 73 is the field length, as readers take it, not the text's vertical mode: that one
  // travels in group 74 alone, so that neither value comes back as the other.
  impl->writeR12Groups(filer, false);
  filer.writeString(3, impl->prompt_);
  filer.writeString(2, impl->tag_);
  filer.writeInt16(70, impl->fetchFlags());
  filer.writeInt16IfNotDefault(73, impl->fieldLength_, 0);
  if (filer.dwgVersion() > KvDb::kDwgAC1006)
    filer.writeInt16IfNotDefault(74, impl->verticalMode_, 0);
}

KvResult KvDbAttributeDefinition::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbAttributeDefinitionImpl* impl = definitionImpl();
  impl->putLockPosition(false);
  impl->readR12Groups(
      filer, *this,
      [&](int32_t code) {
        switch (code) {
          case 2:
          case 3: {
            KvString value;
            filer.readString(value);
            (code == 2 ? impl->tag_ : impl->prompt_) = value;
            return true;
          }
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
      false, false);
  return eOk;
}

// The multileader's data model, its class and its public queries.
#include "KvDbMLeader.h"

#include <cmath>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbMLeaderAnnotative.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMText.h"
#include "KvError.h"

namespace {

KvRxClass* gClass = nullptr;

// The ids of the block's attribute definitions in entity order; false when the block does not
// open.
bool attributeDefinitionsOf(KvDbObjectId blockId, KvArray<KvDbObjectId>& ids) {
  ids.clear();
  KvDbObjectPtr object;
  if (blockId.isNull() || blockId.openCore(object, KvDb::openForReading) != eOk) return false;
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(object.get());
  if (!block) return false;
  for (const KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr entity = it->entity();
    if (entity && KvSmartPtr<KvDbAttributeDefinition>::queryFrom(entity.get()))
      ids.pushBack(it->objectId());
  }
  return true;
}

}  // namespace

// --- content -----------------------------------------------------------------------------------

void CMLContent::copyBaseFrom(const CMLContent& other) {
  contentType = other.contentType;
  location = other.location;
  normal = other.normal;
  rotation = other.rotation;
}

void MLContent_Block::copyFrom(const CMLContent& other) {
  copyBaseFrom(other);
  const auto* block = dynamic_cast<const MLContent_Block*>(&other);
  if (!block) return;
  blockRecordId = block->blockRecordId;
  scale = block->scale;
  color = block->color;
  transform = block->transform;
}

void MLContent_Text::copyFrom(const CMLContent& other) {
  copyBaseFrom(other);
  const auto* t = dynamic_cast<const MLContent_Text*>(&other);
  if (!t) return;
  text = t->text;
  textStyleId = t->textStyleId;
  direction = t->direction;
  boundaryWidth = t->boundaryWidth;
  boundaryHeight = t->boundaryHeight;
  lineSpacingFactor = t->lineSpacingFactor;
  lineSpacingStyle = t->lineSpacingStyle;
  unfiledValue = t->unfiledValue;
  color = t->color;
  alignment = t->alignment;
  flowDirection = t->flowDirection;
  unfiledByte = t->unfiledByte;
  backgroundColor = t->backgroundColor;
  backgroundScaleFactor = t->backgroundScaleFactor;
  backgroundTransparency = t->backgroundTransparency;
  backgroundFillOn = t->backgroundFillOn;
  backgroundMaskOn = t->backgroundMaskOn;
  columnType = t->columnType;
  autoHeight = t->autoHeight;
  columnWidth = t->columnWidth;
  columnGutter = t->columnGutter;
  columnFlowReversed = t->columnFlowReversed;
  columnSizes = t->columnSizes;
  wordBreak = t->wordBreak;
  spareFlag = t->spareFlag;
}

// --- context -----------------------------------------------------------------------------------

KvDbMLeaderAnnotContextImpl::KvDbMLeaderAnnotContextImpl() = default;

KvDbMLeaderAnnotContextImpl::~KvDbMLeaderAnnotContextImpl() = default;

CMLContent* KvDbMLeaderAnnotContextImpl::setContentType(int16_t kind) {
  if (kind == contentType && content) return content.get();
  content.reset();
  hasTextContent = false;
  hasBlockContent = false;
  if (kind == 1) {
    content = std::make_unique<MLContent_Block>();
    hasBlockContent = true;
  } else if (kind == 2) {
    content = std::make_unique<MLContent_Text>();
    hasTextContent = true;
  } else if (kind < 0 || kind > 3) {
    kind = 0;
  }
  contentType = kind;
  return content.get();
}

CMLContent* KvDbMLeaderAnnotContextImpl::copyContentFrom(const CMLContent& other) {
  content.reset();
  hasTextContent = false;
  hasBlockContent = false;
  if (other.contentType == 1) {
    content = std::make_unique<MLContent_Block>();
    hasBlockContent = true;
  } else if (other.contentType == 2) {
    content = std::make_unique<MLContent_Text>();
    hasTextContent = true;
  } else {
    contentType = 0;
    return nullptr;
  }
  content->copyFrom(other);
  contentType = other.contentType;
  return content.get();
}

void KvDbMLeaderAnnotContextImpl::copyFrom(const KvDbMLeaderAnnotContextImpl& other) {
  if (&other == this) return;
  version = other.version;
  isDefault = other.isDefault;
  leaderRoots = other.leaderRoots;
  contentScale = other.contentScale;
  contentBasePoint = other.contentBasePoint;
  textHeight = other.textHeight;
  arrowheadSize = other.arrowheadSize;
  landingGap = other.landingGap;
  textLeftAttachment = other.textLeftAttachment;
  textRightAttachment = other.textRightAttachment;
  textAlignmentType = other.textAlignmentType;
  blockConnectionType = other.blockConnectionType;
  plane = other.plane;
  planeOrigin = other.planeOrigin;
  planeXAxis = other.planeXAxis;
  planeYAxis = other.planeYAxis;
  planeNormalReversed = other.planeNormalReversed;
  textTopAttachment = other.textTopAttachment;
  textBottomAttachment = other.textBottomAttachment;
  content.reset();
  hasTextContent = false;
  hasBlockContent = false;
  contentType = 0;
  if (other.content) copyContentFrom(*other.content);
}

CMLContent* KvDbMLeaderAnnotContextImpl::contentOfKind(int16_t kind) const {
  if (contentType != kind || !content || content->contentType != kind) return nullptr;
  return content.get();
}

MLContent_Text* KvDbMLeaderAnnotContextImpl::textContent() const {
  return dynamic_cast<MLContent_Text*>(contentOfKind(2));
}

MLContent_Block* KvDbMLeaderAnnotContextImpl::blockContent() const {
  return dynamic_cast<MLContent_Block*>(contentOfKind(1));
}

void KvDbMLeaderAnnotContextImpl::rebuildPlane() {
  KvGeVector3d x = planeXAxis;
  KvGeVector3d y = planeYAxis;
  const double tol = kvgeDefaultTolerance.equalVector;
  const bool xZero = x.isNotLongerThan(tol);
  const bool yZero = y.isNotLongerThan(tol);
  if (xZero && yZero) {
    x = KvGeVector3d(1.0, 0.0, 0.0);
    y = KvGeVector3d(0.0, 1.0, 0.0);
  } else if (xZero) {
    x = y.anyPerpendicular();
  } else if (yZero) {
    y = x.anyPerpendicular();
  }
  try {
    plane.set(planeOrigin, x, y);
  } catch (const KvError&) {
    // Parallel axes span no plane: the world axes through the origin stand in.
    plane.set(planeOrigin, KvGeVector3d(1.0, 0.0, 0.0), KvGeVector3d(0.0, 1.0, 0.0));
  }
}

MLeaderLine* KvDbMLeaderAnnotContextImpl::leaderLineAt(int32_t position) {
  if (position < 0) throw KvError(eInvalidIndex);
  for (int32_t r = 0; r < leaderRoots.length(); ++r) {
    MLeaderRoot& root = leaderRoots.writableAt(r);
    if (position < root.lines.length()) return &root.lines.writableAt(position);
    position -= root.lines.length();
  }
  return nullptr;
}

void KvDbMLeaderAnnotContextImpl::appendRoot(const MLeaderRoot& root) {
  leaderRoots.pushBack(root);
  MLeaderRoot& added = leaderRoots.writableAt(leaderRoots.length() - 1);
  for (int32_t i = 0; i < added.lines.length(); ++i)
    added.lines.writableAt(i).rootIndex = added.rootIndex;
}

// --- implementation ----------------------------------------------------------------------------

KvDbMLeaderImpl::KvDbMLeaderImpl() {
  // Drawing and DXF reading turn "none" into by layer.
  color_ = KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24);
  createContextDataManager();
  contextData.planeXAxis = KvGeVector3d(1.0, 0.0, 0.0);
  contextData.planeYAxis = KvGeVector3d(0.0, 1.0, 0.0);
  contextData.rebuildPlane();
}

KvDbMLeaderImpl::~KvDbMLeaderImpl() = default;

KvDbMLeaderImpl* KvDbMLeaderImpl::of(const KvDbMLeader* leader) {
  return static_cast<KvDbMLeaderImpl*>(KvDbObjectImpl::of(leader));
}

KvDbMLeaderAnnotContextImpl& KvDbMLeaderImpl::contextInUse() {
  if (!annotationScaleEnabled) return contextData;
  // The representation lives as long as the entity's context manager holds it, which outlasts
  // every caller's use of the returned record.
  // A record of another class stands for none rather than raising: every query, drawing and
  // save of the multileader comes through here, and one foreign record must not stop them.
  const KvDbMLeaderObjectContextDataPtr data =
      KvDbMLeaderObjectContextData::query(currentContextData().get());
  return data ? data->mleaderDataImpl()->context : contextData;
}

void KvDbMLeaderImpl::resolveBlockAttributeIds() {
  const MLContent_Block* block = contextData.blockContent();
  if (!block) return;
  KvArray<KvDbObjectId> definitions;
  if (!attributeDefinitionsOf(block->blockRecordId, definitions)) {
    blockAttributes.clear();
    return;
  }
  for (int32_t i = 0; i < blockAttributes.length();) {
    const int32_t at = blockAttributes[i].index - 1;
    if (at >= 0 && at < definitions.length()) {
      blockAttributes.writableAt(i).attributeDefinitionId = definitions[at];
      ++i;
    } else {
      blockAttributes.removeAt(i);
    }
  }
}

void KvDbMLeaderImpl::rebuildBlockAttributes(KvDbObjectId blockRecordId) {
  blockAttributes.clear();
  KvArray<KvDbObjectId> definitions;
  if (!attributeDefinitionsOf(blockRecordId, definitions)) return;
  for (int32_t i = 0; i < definitions.length(); ++i) {
    MLeaderBlockAttribute record;
    record.attributeDefinitionId = definitions[i];
    KvDbObjectPtr object;
    if (definitions[i].openCore(object, KvDb::openForReading) == eOk)
      if (const auto definition = KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object.get()))
        record.text = definition->fetchTextString();
    record.index = int16_t(i + 1);
    blockAttributes.pushBack(record);
  }
}

// --- class -------------------------------------------------------------------------------------

KvRxClass* KvDbMLeader::staticClass() { return gClass; }

void KvDbMLeader::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbMLeader");
  d.parent = KvDbEntity::staticClass();
  d.constructor = &KvDbMLeader::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1021;
  d.maintenanceVersion = 25;
  d.proxyFlags = 1025;
  d.dxfClassName = KvString(u"MULTILEADER");
  d.applicationName = KvString(u"ACDB_MLEADER_CLASS");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
  kvdbAttachMLeaderAnnotativeExtensions();
}

void KvDbMLeader::unregisterClass() {
  kvdbDetachMLeaderAnnotativeExtensions();
  kvrxUnregisterClassFrom(gClass);
}

KvRxClass* KvDbMLeader::dynamicClass() const { return gClass; }

KvRxObject* KvDbMLeader::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbMLeader::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMLeader(), kvAdopt);
}

KvSmartPtr<KvDbMLeader> KvDbMLeader::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbMLeader::KvDbMLeader() : KvDbEntity(new KvDbMLeaderImpl()) {}

KvDbMLeader::~KvDbMLeader() = default;

KvDbMLeaderImpl* KvDbMLeader::mleaderImpl() const { return KvDbMLeaderImpl::of(this); }

// --- queries -----------------------------------------------------------------------------------

int16_t KvDbMLeader::fetchContentType() const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  if (context.contentType != 0) return context.contentType;
  if (impl->contentType == 1 && !context.hasBlockContent) return 1;
  if (impl->contentType == 2 && !context.hasTextContent) return 2;
  return 0;
}

KvCmColor KvDbMLeader::fetchBlockColor() const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (const MLContent_Block* block = impl->contextInUse().blockContent()) return block->color;
  return impl->blockColor;
}

KvGeScale3d KvDbMLeader::fetchBlockScale() const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  const MLContent_Block* block = context.blockContent();
  if (!block || impl->annotationScaleEnabled) return impl->blockScale;
  // A scale of no size read from a file would give an infinite scale: the stored one stands.
  const double f = std::fabs(context.contentScale) > 1e-10 ? 1.0 / context.contentScale : 1.0;
  return KvGeScale3d(block->scale.sx * f, block->scale.sy * f, block->scale.sz * f);
}

KvCmColor KvDbMLeader::fetchLeaderColor() const {
  requireOpenForRead();
  return mleaderImpl()->leaderColor;
}

KvCmColor KvDbMLeader::fetchTextColor() const {
  requireOpenForRead();
  return mleaderImpl()->textColor;
}

KvSmartPtr<KvDbMText> KvDbMLeader::fetchMText() const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  if (context.contentType == 1) return {};
  return impl->mtextContentEntity(this, context, false);
}

double KvDbMLeader::doglegLength(int32_t rootIndex) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  for (const MLeaderRoot& root : context.leaderRoots) {
    if (root.rootIndex != rootIndex) continue;
    if (impl->textAttachmentDirection != 0) return 0.0;
    // A scale of no size read from a file would give an infinite length: the stored one stands.
    return std::fabs(context.contentScale) > 1e-10 ? root.doglegLength / context.contentScale
                                                   : root.doglegLength;
  }
  throw KvError(eInvalidIndex);
}

double KvDbMLeader::doglegLength() const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  if (!context.leaderRoots.isEmpty()) return doglegLength(context.leaderRoots[0].rootIndex);
  return std::fabs(impl->scaleFactor) > 1e-10 ? impl->doglegLength / impl->scaleFactor
                                              : impl->doglegLength;
}

bool KvDbMLeader::hasHorizontalDogleg() const {
  requireOpenForRead();
  const KvDbMLeaderImpl* impl = mleaderImpl();
  return impl->textAttachmentDirection == 0 && impl->doglegEnabled;
}

KvResult KvDbMLeader::selectionMarkersAtSubentPath(const KvArray<KvDbObjectId>& pathIds,
                                                   int32_t index,
                                                   KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  markers.clear();
  if (pathIds.isEmpty()) return eNotApplicable;
  markers.pushBack(index);
  return eOk;
}

void KvDbMLeader::assignFrom(const KvRxObject* source) {
  KvDbEntity::assignFrom(source);
  const KvDbMLeaderPtr other = KvDbMLeader::query(source);
  if (!other || !other->mleaderImpl()->contextIsCurrent) return;
  KvDbMLeaderImpl* impl = mleaderImpl();
  impl->contextIsCurrent = true;
  impl->syncDefaultContext(const_cast<KvDbMLeader*>(other.get()), false);
}

// A block record as a drawable: its entities drawn as nested drawables, the extents they cover
// relative to the block's origin, and the annotative test.
#include <optional>
#include <unordered_map>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectId.h"
#include "KvDbXrefResolver.h"
#include "KvGeExtents3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiPathNode.h"
#include "KvResBuf.h"

namespace {

constexpr uint32_t kBlockRecordDrawable = 0x2;
constexpr uint32_t kSkipFrozenLayers = 0x1;
constexpr uint32_t kSkipLayersOff = 0x2;
// The multi-threading mode in which drawings run in parallel: the status word is shared by
// them, so recursion is told from each drawing's own chain of nested drawables.
constexpr int32_t kParallelDrawingMode = 2;

// Sets a bit of the status word for a scope and clears it on every way out.
class StatusBitScope {
 public:
  StatusBitScope(uint16_t& word, uint16_t bit) : word_(word), bit_(bit) { word_ |= bit_; }
  ~StatusBitScope() { word_ &= uint16_t(~bit_); }
  StatusBitScope(const StatusBitScope&) = delete;
  StatusBitScope& operator=(const StatusBitScope&) = delete;

 private:
  uint16_t& word_;
  uint16_t bit_;
};

bool isAttributeDefinition(const KvDbObject* object) {
  return kvdbDerivesFromBuiltin(object->dynamicClass(), KvDbBuiltinType::kAttributeDefinition);
}

}  // namespace

bool kvdbIsInDrawPath(const KvGiPathNode* chain, KvDbObjectId id) {
  if (id.isNull()) return false;
  for (const KvGiPathNode* node = chain; node; node = node->parent())
    if (node->persistentDrawableId() == id.stub()) return true;
  return false;
}

uint32_t KvDbBlockTableRecord::onApplyTraits(KvGiDrawableTraits*) const {
  return kBlockRecordDrawable;
}

bool KvDbBlockTableRecord::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  kvdbResolveXrefBeforeDraw(this);
  KvDbBlockTableRecordImpl* impl = blockImpl();
  const KvGiContext* context = worldDraw->drawContext();
  KvDbDatabase* database = context && context->database() ? context->database() : owningDatabase();
  KvGiGeometry& geometry = worldDraw->anyGeometry();

  std::optional<StatusBitScope> drawing;
  if (database && database->currentMultiThreadMode() == kParallelDrawingMode) {
    // The chain starts at this block's own node while it is drawn: a block drawn inside itself
    // meets its id again among the drawables it is drawn in.
    const KvGiPathNode* path = geometry.currentPathNode();
    if (path && !id().isNull() && path->persistentDrawableId() == id().stub()) path = path->parent();
    if (kvdbIsInDrawPath(path, id())) return true;
  } else {
    // A block drawn inside itself (a reference to it among its own entities) stops here.
    if (impl->statusWord_ & KvDbBlockStatus::kDrawing) return true;
    drawing.emplace(impl->statusWord_, KvDbBlockStatus::kDrawing);
  }

  // Explosion draws in list order, every other pass in draw order. Without a database there is
  // no draw-order table to follow, and the draw context has no request for one to answer.
  const bool sorted = database && worldDraw->regenKind() != 5;
  const bool resident = !id().isNull();
  const bool partialViewing =
      database && database->hostServices() && database->hostServices()->fetchPartialViewingMode();
  const bool marked = resident && id().stub()->hasFlag(KvDbStubFlags::kUnlocked);
  for (KvDbObjectIteratorPtr it = newEntityIterator(true, true, sorted); !it->done(); it->step()) {
    if (worldDraw->regenAborted()) break;
    if (resident) {
      const KvDbObjectId id = it->objectId();
      if (KvDbStub* stub = id.stub()) {
        if (marked) stub->setFlags(KvDbStubFlags::kUnlocked);
        // Still waiting in the file to be loaded.
        if (stub->hasFlag(KvDbStubFlags::kLoadable)) continue;
        if (partialViewing && stub->hasFlag(KvDbStubFlags::kUnread)) continue;
      }
    }
    const KvDbObjectPtr entity = it->entity(KvDb::openForReading);
    if (!entity) continue;
    if (!resident && isAttributeDefinition(entity.get())) continue;
    geometry.drawNested(entity.get());
  }
  return true;
}

bool KvDbBlockTableRecord::exchangeMeasuringMark(bool on) const {
  uint16_t& status = blockImpl()->statusWord_;
  const bool was = (status & KvDbBlockStatus::kMeasuringExploded) != 0;
  if (on)
    status |= KvDbBlockStatus::kMeasuringExploded;
  else
    status &= uint16_t(~KvDbBlockStatus::kMeasuringExploded);
  return was;
}

KvResult KvDbBlockTableRecord::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  return blockImpl()->geometricExtents(this, extents, 0);
}

KvResult KvDbBlockTableRecordImpl::geometricExtents(const KvDbBlockTableRecord* self,
                                                    KvGeExtents3d& extents, uint32_t filter) const {
  if (statusWord_ & KvDbBlockStatus::kExtents) return eInvalidExtents;
  auto* impl = const_cast<KvDbBlockTableRecordImpl*>(this);
  StatusBitScope measuring(impl->statusWord_, KvDbBlockStatus::kExtents);

  extents = KvGeExtents3d();
  KvResult result = eInvalidExtents;
  std::unordered_map<KvDbStub*, bool> skippedLayers;
  for (KvDbObjectIteratorPtr it = self->newEntityIterator(true, true, false); !it->done();
       it->step()) {
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(it->entity(KvDb::openForReading).get());
    if (!entity) continue;
    if (filter != 0) {
      const KvDbObjectId layer = entity->layerObjectId();
      auto found = skippedLayers.find(layer.stub());
      if (found == skippedLayers.end()) {
        bool skip = false;
        const KvSmartPtr<KvDbLayerTableRecord> record =
            KvSmartPtr<KvDbLayerTableRecord>::queryFrom(layer.open().get());
        if (record) {
          skip = ((filter & kSkipFrozenLayers) && record->isFrozen()) ||
                 ((filter & kSkipLayersOff) && record->isOff());
        }
        found = skippedLayers.emplace(layer.stub(), skip).first;
      }
      if (found->second) continue;
    }
    KvGeExtents3d own;
    if (entity->geometricExtents(own) != eOk) continue;
    extents.includeExtents(own);
    result = eOk;
  }
  if (result == eOk && !origin_.isEqualTo(KvGePoint3d::kOrigin)) {
    const KvGeVector3d shift = origin_.asVector();
    extents = KvGeExtents3d(extents.minPoint - shift, extents.maxPoint - shift);
  }
  return result;
}

bool KvDbBlockTableRecordImpl::isAnnotative(const KvDbBlockTableRecord* self) const {
  KvDbDatabase* database = self->owningDatabase();
  if (self->isAnonymous() && database) {
    // A dynamic block's anonymous representation is annotative as its definition is.
    KvSmartPtr<KvResBuf> last;
    for (KvSmartPtr<KvResBuf> item = self->xDataFor(KvString(u"AcDbBlockRepBTag")); item;
         item = item->nextInChain())
      last = item;
    if (last && last->groupCode() == 1005) {
      const KvDbObjectId definition = database->getObjectIdByHandle(last->handleValue());
      const KvSmartPtr<KvDbBlockTableRecord> record =
          KvDbBlockTableRecord::query(definition.open().get());
      // The definition's own data answers: a chain of representations is not followed.
      if (record) return record->blockImpl()->isAnnotativeByXData();
    }
  }
  return isAnnotativeByXData();
}

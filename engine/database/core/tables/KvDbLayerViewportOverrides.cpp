#include "KvDbLayerViewportOverrides.h"

#include <optional>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbPlotStyleNameText.h"
#include "KvDbXrecord.h"
#include "KvGiCommonDraw.h"
#include "KvGiViewportIdSource.h"

namespace {

constexpr int32_t kBlockTagCode = 102;
constexpr int32_t kViewportCode = 335;
const KvChar kBlockEnd[] = u"}";

// The layer's extension dictionary open for read; null without one or when it does not open.
KvDbDictionaryPtr extensionDictionaryOf(const KvDbLayerTableRecord* layer) {
  const KvDbObjectId id = layer->extensionDictionaryId();
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return nullptr;
  return KvDbDictionary::cast(object.get());
}

bool isViewportItem(const KvDbXrecordIteratorEx& items, KvDbObjectId viewportId) {
  return items.groupCode() == kViewportCode && items.currentHandle() == viewportId.handleValue();
}

std::optional<KvDbXrecordIteratorEx> findOverride(const KvDbLayerTableRecord* layer,
                                                  KvDbObjectId viewportId,
                                                  KvDbLayerOverrideKind kind, bool* found) {
  layer->requireOpenForRead();
  const KvDbLayerOverrideEntry& entry = kvdbLayerOverrideEntry(kind);
  std::optional<KvDbXrecordIteratorEx> items =
      kvdbFindLayerOverride(layer, viewportId, KvString(entry.key), KvString(entry.tag));
  if (found) *found = items.has_value();
  return items;
}

// An override reference names an object of the layer's own database.
KvDbObjectId referenceOf(const KvDbXrecordIteratorEx& items, const KvDbLayerTableRecord* layer) {
  KvDbDatabase* database = layer->owningDatabase();
  return items.current(database)->objectIdValue(database);
}

}  // namespace

const KvDbLayerOverrideEntry& kvdbLayerOverrideEntry(KvDbLayerOverrideKind kind) {
  return kvdbLayerOverrideKinds[static_cast<int>(kind)];
}

// --- lookups ------------------------------------------------------------------------------------

KvSmartPtr<KvDbXrecord> kvdbLayerOverrideXrecord(const KvDbLayerTableRecord* layer,
                                                 const KvString& key) {
  const KvDbDictionaryPtr dictionary = extensionDictionaryOf(layer);
  if (!dictionary) return nullptr;
  const KvDbObjectPtr entry = dictionary->openFor(key, KvDb::openForReading);
  return KvSmartPtr<KvDbXrecord>::queryFrom(entry.get());
}

std::optional<KvDbXrecordIteratorEx> kvdbLayerOverrideIterator(const KvDbLayerTableRecord* layer,
                                                               const KvString& key) {
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbLayerOverrideXrecord(layer, key);
  if (!xrecord) return std::nullopt;
  KvDbXrecordIteratorEx items(*xrecord);
  if (items.done()) return std::nullopt;
  return items;
}

bool kvdbSeekLayerOverride(KvDbXrecordIteratorEx& items, KvDbObjectId viewportId,
                           const KvString& tag) {
  // Every turn moves at least one item forward, so the walk ends with the data.
  while (!items.done()) {
    if (items.groupCode() != kBlockTagCode) {
      items.next();
      continue;
    }
    const int32_t blockStart = items.position();
    if (!items.next()) break;
    if (isViewportItem(items, viewportId)) {
      items.seek(blockStart);
      const bool tagMatches = items.currentString().compareCodeUnits(tag) == 0;
      if (items.next()) items.next();
      if (tagMatches) break;
      continue;  // the item after the handle may open the next block
    }
    if (items.groupCode() != kBlockTagCode) items.next();
  }
  return !items.done();
}

std::optional<KvDbXrecordIteratorEx> kvdbFindLayerOverride(const KvDbLayerTableRecord* layer,
                                                           KvDbObjectId viewportId,
                                                           const KvString& key,
                                                           const KvString& tag) {
  if (viewportId.isNull()) return std::nullopt;
  std::optional<KvDbXrecordIteratorEx> items = kvdbLayerOverrideIterator(layer, key);
  if (!items || !kvdbSeekLayerOverride(*items, viewportId, tag)) return std::nullopt;
  return items;
}

bool kvdbRemoveLayerOverride(KvDbLayerTableRecord* layer, KvDbObjectId viewportId,
                             const KvString& key, const KvString& tag) {
  if (viewportId.isNull()) return false;
  KvSmartPtr<KvDbXrecord> xrecord = kvdbLayerOverrideXrecord(layer, key);
  if (!xrecord) return false;
  KvDbXrecordIteratorEx items(*xrecord);
  int32_t blockStart = -1;
  int32_t blockEnd = -1;
  while (blockEnd < 0 && !items.done()) {
    if (items.groupCode() != kBlockTagCode || items.currentString().compareCodeUnits(tag) != 0) {
      items.next();
      continue;
    }
    blockStart = items.position();
    if (!items.next()) break;
    if (!isViewportItem(items, viewportId)) continue;
    // The block ends at its "}"; another 102 item first means it was never closed, and cutting
    // up to a later "}" would take a block of another viewport with it.
    while (items.next() && items.groupCode() != kBlockTagCode) {
    }
    if (items.done() || items.currentString().compareCodeUnits(KvString(kBlockEnd)) != 0)
      return false;
    items.next();
    blockEnd = items.position();
  }
  if (blockEnd < 0) return false;
  xrecord->upgradeToWrite();
  if (blockStart == 0 && items.done()) {
    xrecord->setErased(true);
    return true;
  }
  layer->requireOpenForWrite();
  items.removeItems(*xrecord, blockStart, blockEnd);
  return true;
}

// --- the layer's queries ------------------------------------------------------------------------

KvCmColor KvDbLayerTableRecord::fetchViewportColor(KvDbObjectId viewportId, bool* found) const {
  const auto items = findOverride(this, viewportId, KvDbLayerOverrideKind::kColor, found);
  if (!items) return layerImpl()->color_;
  KvCmColor color;
  color.setPackedColor(items->currentRaw32());
  return color;
}

KvDbObjectId KvDbLayerTableRecord::fetchViewportLinetypeId(KvDbObjectId viewportId,
                                                           bool* found) const {
  const auto items = findOverride(this, viewportId, KvDbLayerOverrideKind::kLinetype, found);
  return items ? referenceOf(*items, this) : layerImpl()->linetypeIdImpl();
}

int32_t KvDbLayerTableRecord::fetchViewportLineweight(KvDbObjectId viewportId, bool* found) const {
  const auto items = findOverride(this, viewportId, KvDbLayerOverrideKind::kLineweight, found);
  return items ? items->current()->intValue() : fetchLineweight();
}

KvDbObjectId KvDbLayerTableRecord::fetchViewportPlotStyleNameId(KvDbObjectId viewportId,
                                                                bool* found) const {
  const auto items = findOverride(this, viewportId, KvDbLayerOverrideKind::kPlotStyle, found);
  return items ? referenceOf(*items, this) : layerImpl()->plotStyleNameId();
}

uint32_t KvDbLayerTableRecord::fetchViewportTransparency(KvDbObjectId viewportId,
                                                         bool* found) const {
  const auto items = findOverride(this, viewportId, KvDbLayerOverrideKind::kTransparency, found);
  return items ? items->currentRaw32() : fetchTransparency();
}

KvString KvDbLayerTableRecord::fetchViewportPlotStyleName(KvDbObjectId viewportId,
                                                          bool* found) const {
  bool plotStyleFound = false;
  bool colorFound = false;
  const KvDbObjectId plotStyle = fetchViewportPlotStyleNameId(viewportId, &plotStyleFound);
  const KvCmColor color = fetchViewportColor(viewportId, &colorFound);
  if (found) *found = plotStyleFound || colorFound;
  return kvdbPlotStyleNameText(owningDatabase(), plotStyle, color.indexValue());
}

bool KvDbLayerTableRecord::hasViewportOverrides(KvDbObjectId viewportId) const {
  requireOpenForRead();
  for (const KvDbLayerOverrideEntry& entry : kvdbLayerOverrideKinds)
    if (kvdbFindLayerOverride(this, viewportId, KvString(entry.key), KvString(entry.tag)))
      return true;
  return false;
}

bool KvDbLayerTableRecord::hasAnyViewportOverrides() const {
  requireOpenForRead();
  const KvDbDictionaryPtr dictionary = extensionDictionaryOf(this);
  if (!dictionary) return false;
  for (const KvDbLayerOverrideEntry& entry : kvdbLayerOverrideKinds)
    if (dictionary->hasKey(KvString(entry.key))) return true;
  return false;
}

void KvDbLayerTableRecord::removeViewportOverrides(KvDbObjectId viewportId) {
  requireOpenForRead();
  for (const KvDbLayerOverrideEntry& entry : kvdbLayerOverrideKinds)
    kvdbRemoveLayerOverride(this, viewportId, KvString(entry.key), KvString(entry.tag));
  layerImpl()->cacheBits_ = 0;
}

// --- drawing ------------------------------------------------------------------------------------

bool KvDbLayerTableRecord::onDrawWorld(KvGiWorldDraw*) const {
  KvDbLayerTableRecordImpl* r = layerImpl();
  // Whether the layer has viewport overrides is worked out on first use and kept; drawing
  // threads that share the record ask one at a time.
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(r, lock);
  if (!(r->cacheBits_ & KvDbLayerOverrideCache::kChecked)) {
    const bool has = hasAnyViewportOverrides();
    r->cacheBits_ = has ? KvDbLayerOverrideCache::kChecked | KvDbLayerOverrideCache::kHasOverrides
                        : KvDbLayerOverrideCache::kChecked;
  }
  return !(r->cacheBits_ & KvDbLayerOverrideCache::kHasOverrides);
}

void KvDbLayerTableRecord::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  if (!viewportDraw) return;
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(layerImpl(), lock);
  // Plot style names are looked up by id, the kind that names an object directly.
  constexpr int32_t kPlotStyleById = 3;
  const KvDbObjectId viewportId(kvgiViewportObjectId(viewportDraw->viewportInfo()));
  KvGiSubEntityTraits& traits = viewportDraw->traits();
  traits.assignTrueColor(kvcmEntityColorOf(fetchViewportColor(viewportId)));
  traits.assignPlotStyle(kPlotStyleById, fetchViewportPlotStyleNameId(viewportId).stub());
  traits.assignLineType(fetchViewportLinetypeId(viewportId).stub());
  traits.assignLineWeight(fetchViewportLineweight(viewportId));
  traits.assignTransparency(KvCmTransparency(fetchViewportTransparency(viewportId)));
}

// What a viewport keeps for versions that cannot hold it: the MVIEW block of the "ACAD" extended
// data (Release 12 to 14 keep the view, snap, grid and frozen layers there) and the groups of
// the round-trip xrecord "ACAD_XREC_ROUNDTRIP", each opened by a 102 item naming it. Also the
// viewport's audit.
#include <cmath>
#include <optional>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAnnotationScaleReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMessageText.h"
#include "KvDbObjectContext.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewSunConversion.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

using Items = std::vector<KvResBufPtr>;
using VP = KvDbViewport;

constexpr const KvChar* kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";
constexpr const KvChar* kAcad = u"ACAD";
constexpr int32_t kSaveXDataLimit = 32768;

KvResBufPtr str(int32_t code, const KvChar* text) { return KvResBuf::createWithString(code, text); }
KvResBufPtr i16(int32_t code, int32_t v) { return KvResBuf::createWithInt16(code, int16_t(v)); }
KvResBufPtr real(int32_t code, double v) { return KvResBuf::createWithReal(code, v); }
KvResBufPtr point(int32_t code, const KvGePoint3d& p) {
  return KvResBuf::createWithPoint3d(code, p);
}

KvResBufPtr chainOf(const Items& items) {
  for (size_t i = 0; i < items.size(); ++i)
    items[i]->linkNext(i + 1 < items.size() ? items[i + 1].get() : nullptr);
  return items.empty() ? KvResBufPtr() : items.front();
}

Items itemsOf(const KvResBufPtr& chain) {
  Items items;
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    items.push_back(item);
  return items;
}

bool isText(const KvResBufPtr& item, int32_t code, const KvChar* text) {
  return item->groupCode() == code && item->stringValue() == KvString(text);
}

// Index of the first item of the code with exactly the text, or the end.
size_t findText(const Items& items, int32_t code, const KvChar* text, size_t from = 0) {
  for (size_t i = from; i < items.size(); ++i)
    if (isText(items[i], code, text)) return i;
  return items.size();
}

// Index of the next 102 item after at, or the end.
size_t groupEnd(const Items& items, size_t at) {
  for (size_t i = at + 1; i < items.size(); ++i)
    if (items[i]->groupCode() == 102) return i;
  return items.size();
}

// A strict reader of structured extended data: a missing item or another code raises
// eInvalidResBuf, which the owner of the block catches.
class ItemCursor {
 public:
  ItemCursor(const Items& items, size_t at) : items_(items), at_(at) {}
  const KvResBufPtr& take(int32_t code) {
    if (at_ >= items_.size() || items_[at_]->groupCode() != code) throw KvError_InvalidResBuf();
    return items_[at_++];
  }
  bool nextIs(int32_t code) const {
    return at_ < items_.size() && items_[at_]->groupCode() == code;
  }
  size_t position() const { return at_; }
  void skipTo(size_t at) { at_ = at; }

 private:
  const Items& items_;
  size_t at_;
};

bool isInvalidResBuf(const KvError& error) { return error.resultCode() == eInvalidResBuf; }

bool refersToLiveObject(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

// The MVIEW block (1000 "MVIEW" to the second closing "}") from the fields; frozen layers that
// open as layers, by name or by handle.
Items mviewItems(const KvDbViewportImpl* impl, const KvArray<KvDbObjectId>& frozen,
                 bool referenceForm) {
  const auto bit = [impl](uint32_t b) { return impl->hasStatus(b) ? 1 : 0; };
  Items items = {
      str(1000, u"MVIEW"),
      str(1002, u"{"),
      i16(1070, 16),
      point(1010, impl->target),
      point(1010, KvGePoint3d(impl->viewDirection.x, impl->viewDirection.y, impl->viewDirection.z)),
      real(1040, impl->twistAngle),
      real(1040, impl->viewHeight),
      real(1040, impl->viewCenter.x),
      real(1040, impl->viewCenter.y),
      real(1040, impl->lensLength),
      real(1040, impl->frontClipDistance),
      real(1040, impl->backClipDistance),
      i16(1070, int32_t(impl->statusFlags & 0x1F)),
      i16(1070, impl->circleZoomPercent),
      i16(1070, bit(VP::kFastZoom)),
      i16(1070, bit(VP::kUcsIconVisible) | (bit(VP::kUcsIconAtOrigin) << 1)),
      i16(1070, bit(VP::kSnapOn)),
      i16(1070, bit(VP::kGridOn)),
      i16(1070, bit(VP::kIsometricSnap)),
      i16(1070, impl->snapIsoPair),
      real(1040, impl->snapAngle),
      real(1040, impl->snapBase.x),
      real(1040, impl->snapBase.y),
      real(1040, impl->snapSpacing.x),
      real(1040, impl->snapSpacing.y),
      real(1040, impl->gridSpacing.x),
      real(1040, impl->gridSpacing.y),
      i16(1070, bit(VP::kHiddenLinePlot)),
      str(1002, u"{"),
  };
  const KvArray<KvDbObjectId> copy = frozen;
  for (const KvDbObjectId& id : copy) {
    KvDbObjectPtr object;
    if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) continue;
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::cast(object.get());
    if (!layer) continue;
    items.push_back(
        KvResBuf::createWithString(1003, referenceForm ? id.handleText() : layer->fetchName()));
  }
  items.push_back(str(1002, u"}"));
  items.push_back(str(1002, u"}"));
  return items;
}

// The layer of the name in the viewport's database; null when there is none.
KvDbObjectId layerNamed(KvDbDatabase* database, const KvString& name) {
  if (!database) return {};
  KvDbObjectPtr table;
  if (database->layerTableId().openCore(table, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> layers = KvDbSymbolTable::cast(table.get());
  return layers ? layers->fetchRecordId(name) : KvDbObjectId();
}

bool opensAsLayer(KvDbObjectId id) {
  KvDbObjectPtr object;
  return !id.isNull() && id.openCore(object, KvDb::openForReading) == eOk &&
         KvDbLayerTableRecord::query(object.get());
}

// Applies the MVIEW block that starts at items[at] (1000 "MVIEW") and returns the index after
// its second "}". Values are stored as they stand for both consumers, not through the setters:
// the audit repairs a value out of range, where a setter's error would stop the load. Layers
// named in the block replace the frozen list of a caller that sets extended data, and join the
// list that a loaded file already gave. Raises eInvalidResBuf on a damaged block; fields applied before
// the fault keep their values.
size_t applyMview(KvDbViewportImpl* impl, const Items& items, size_t at, bool replaceFrozen) {
  ItemCursor c(items, at + 1);
  c.take(1002);
  c.take(1070);
  impl->target = c.take(1010)->point3dValue();
  const KvGePoint3d direction = c.take(1010)->point3dValue();
  impl->viewDirection = KvGeVector3d(direction.x, direction.y, direction.z);
  impl->twistAngle = c.take(1040)->doubleValue();
  const double viewHeight = c.take(1040)->doubleValue();
  // A caller's block gets the same guard as a loaded one: a height of 0 leaves no view to draw.
  if (viewHeight > 1e-10) impl->viewHeight = viewHeight;
  impl->viewCenter.x = c.take(1040)->doubleValue();
  impl->viewCenter.y = c.take(1040)->doubleValue();
  impl->lensLength = c.take(1040)->doubleValue();
  impl->frontClipDistance = c.take(1040)->doubleValue();
  impl->backClipDistance = c.take(1040)->doubleValue();
  const int16_t viewMode = c.take(1070)->int16Value();
  impl->statusFlags = (impl->statusFlags & ~0x1Fu) | uint32_t(viewMode & 0x1F);
  impl->circleZoomPercent = c.take(1070)->int16Value();
  impl->putStatus(VP::kFastZoom, c.take(1070)->int16Value() != 0);
  const int16_t icon = c.take(1070)->int16Value();
  impl->putStatus(VP::kUcsIconVisible, (icon & 1) != 0);
  impl->putStatus(VP::kUcsIconAtOrigin, (icon & 2) != 0);
  impl->putStatus(VP::kSnapOn, c.take(1070)->int16Value() != 0);
  impl->putStatus(VP::kGridOn, c.take(1070)->int16Value() != 0);
  impl->putStatus(VP::kIsometricSnap, c.take(1070)->int16Value() != 0);
  impl->snapIsoPair = c.take(1070)->int16Value();
  impl->snapAngle = c.take(1040)->doubleValue();
  impl->snapBase.x = c.take(1040)->doubleValue();
  impl->snapBase.y = c.take(1040)->doubleValue();
  const double snapX = c.take(1040)->doubleValue();
  const double snapY = c.take(1040)->doubleValue();
  if (std::fabs(snapX) > 1e-10 && std::fabs(snapY) > 1e-10)
    impl->snapSpacing = KvGeVector2d(snapX, snapY);
  impl->gridSpacing.x = c.take(1040)->doubleValue();
  impl->gridSpacing.y = c.take(1040)->doubleValue();
  impl->putStatus(VP::kHiddenLinePlot, c.take(1070)->int16Value() != 0);
  c.take(1002);
  // Layers come by name in every chain: the extended-data store keeps 1003 items as layer handles
  // and translates them both ways, so no chain reaching here holds a handle. A deep clone copies
  // the stored data, which never keeps a block, so no clone meets these items either.
  KvArray<KvDbObjectId> layers;
  while (c.nextIs(1003)) {
    const KvDbObjectId layer = layerNamed(impl->database_, c.take(1003)->stringValue());
    if (opensAsLayer(layer)) layers.pushBack(layer);
  }
  if (replaceFrozen) impl->frozenLayerIds.clear();
  impl->addFrozenLayers(layers);
  for (int closing = 0; closing < 2; ++closing) {
    size_t i = c.position();
    while (i < items.size() && items[i]->groupCode() != 1002)
      ++i;
    c.skipTo(i);
    if (!isText(c.take(1002), 1002, u"}")) throw KvError_InvalidResBuf();
  }
  return c.position();
}

// The MVIEW step after loading: the block is applied and the "ACAD" section stored back without
// it. A damaged block is dropped with everything after it.
void takeMviewXData(KvDbViewport* self, KvDbViewportImpl* impl) {
  const KvResBufPtr stored = impl->KvDbObjectImpl::xDataForApp(KvString(kAcad));
  Items items = itemsOf(stored);
  const size_t at = findText(items, 1000, u"MVIEW");
  if (at == items.size()) return;
  size_t end = items.size();
  try {
    end = applyMview(impl, items, at, false);
  } catch (const KvError& error) {
    if (!isInvalidResBuf(error)) throw;
  }
  items.erase(items.begin() + long(at), items.begin() + long(end));
  self->requireOpenForWrite(false, true);
  // Stored under the save step's limit, not the public setter's: a section that was saved up to
  // 32768 bytes must not be lost on the way back.
  impl->KvDbObjectImpl::setXDataChain(chainOf(items).get(), false, kSaveXDataLimit);
}

// Saved with visual fidelity, an older version draws each annotation scale's objects from a
// layer of that scale: a floating viewport hides the layers of every scale but its own. The
// versions are those that decompose annotative objects into such layers.
void freezeLayersOfOtherScales(KvDbViewport* viewport, KvDbViewportImpl* impl, int32_t format,
                               KvDb::DwgVersion version) {
  if (version >= KvDb::kDwgAC1024) return;
  if (version <= KvDb::kDwgAC1014 && !(format == kFileTypeDwg && version > KvDb::kDwgAC1009))
    return;
  KvDbDatabase* database = impl->database_;
  if (!database) return;
  if (KvDbHostAppServices* host = database->hostServices(); host && host->fetchSAVEFIDELITY() == 0)
    return;
  if (viewport->isOverallPaperViewport()) return;
  const KvSmartPtr<KvDbObjectContext> scale = viewport->annotationScaleFromXrecord();
  if (!scale) return;
  const KvDbObjectId own = scale->uniqueIdentifier();
  KvDbObjectPtr table;
  if (database->layerTableId().openCore(table, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbSymbolTable> layers = KvDbSymbolTable::cast(table.get());
  if (!layers) return;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = layers->newIterator(); !it->done(); it->step()) {
    const KvDbObjectId layer = it->recordId();
    const KvDbObjectId layerScale = kvdbAnnotationScaleReference(layer);
    if (layerScale.isNull() || layerScale == own) continue;
    if (!impl->frozenLayerIds.contains(layer)) impl->frozenLayerIds.pushBack(layer);
  }
}

// Round-trip groups ---------------------------------------------------------------------------

KvResBufPtr idItem(int32_t code, KvDbObjectId id) { return KvResBuf::createWithObjectId(code, id); }

void appendGroup(Items& into, const KvChar* name, std::initializer_list<KvResBufPtr> values) {
  into.push_back(str(102, name));
  for (const KvResBufPtr& v : values)
    into.push_back(v);
}

// "UCS": 74, 71, 10 origin, 10 x axis, 10 y axis, 146, optional 340 and 341, 79; then the
// "VIEW" group must follow. Raises eInvalidResBuf on a fault; returns the end of "VIEW".
size_t applyUcsGroup(KvDbViewportImpl* impl, const Items& items, size_t at) {
  ItemCursor c(items, at + 1);
  impl->ucsIconAtUcsOrigin = c.take(74)->int16Value() != 0;
  impl->ucsSavedWithViewport = c.take(71)->int16Value() != 0;
  impl->ucsOrigin = c.take(10)->point3dValue();
  const KvGePoint3d x = c.take(10)->point3dValue();
  const KvGePoint3d y = c.take(10)->point3dValue();
  impl->ucsXAxis = KvGeVector3d(x.x, x.y, x.z);
  impl->ucsYAxis = KvGeVector3d(y.x, y.y, y.z);
  impl->elevation = c.take(146)->doubleValue();
  if (c.nextIs(340)) impl->namedUcsId = c.take(340)->objectIdValue(impl->database_);
  if (c.nextIs(341)) impl->ucsBaseId = c.take(341)->objectIdValue(impl->database_);
  impl->ucsOrthoType = c.take(79)->int16Value();
  if (!isText(c.take(102), 102, u"VIEW")) throw KvError_InvalidResBuf();
  impl->putRenderMode(c.take(281)->int8Value());
  return c.position();
}

// The value item after a 102 item when it has the code; null otherwise.
const KvResBuf* valueAfter(const Items& items, size_t at, int32_t code) {
  if (at + 1 >= items.size() || items[at + 1]->groupCode() != code) return nullptr;
  return items[at + 1].get();
}

void eraseRange(Items& items, size_t from, size_t to) {
  items.erase(items.begin() + long(from), items.begin() + long(std::min(to, items.size())));
}

// Sets the clip entity read from a round trip, with the viewport as the entity's persistent
// reactor when the entity opens.
void restoreClipEntity(KvDbViewport* self, KvDbViewportImpl* impl, KvDbObjectId clip) {
  impl->clipEntityId = clip;
  impl->putStatus(VP::kNonRectClipOn, !clip.isNull());
  KvDbObjectPtr object;
  if (clip.isNull() || self->id().isNull() ||
      clip.openCore(object, KvDb::openForWriting, true) != eOk)
    return;
  if (object->isKindOf(KvDbEntity::staticClass()) && !object->hasPersistentReactor(self->id()))
    object->attachPersistentReactor(self->id());
}

// The "NONRECTVIEWCLIP" group: the clip entity by handle. A group whose value is missing or of
// another code is dropped whole rather than raised: one damaged round-trip group must not fail
// the load of the whole drawing.
void takeNonRectClipXData(Items& items, KvDbViewport* self, KvDbViewportImpl* impl) {
  const size_t at = findText(items, 102, u"NONRECTVIEWCLIP");
  if (at >= items.size()) return;
  if (const KvResBuf* handle = valueAfter(items, at, 330)) {
    restoreClipEntity(self, impl, handle->objectIdValue(impl->database_));
    eraseRange(items, at, at + 2);
  } else {
    eraseRange(items, at, groupEnd(items, at));
  }
}

// The "NEWVIEWCONTROL" group: each 280 up to the next group switches the viewport off (0x1),
// locks its display (0x2) or, without 0x4, clears the new view control.
void takeNewViewControlXData(Items& items, KvDbViewportImpl* impl) {
  const size_t at = findText(items, 102, u"NEWVIEWCONTROL");
  if (at >= items.size()) return;
  const size_t end = groupEnd(items, at);
  for (size_t i = at + 1; i < end; ++i) {
    if (items[i]->groupCode() != 280) continue;
    const int16_t v = items[i]->int16Value();
    // Set on the data itself: converting a file just read, there is no view to hide or undo.
    if (v & 0x1) impl->putStatus(VP::kViewportOff, true);
    if (v & 0x2) impl->putStatus(VP::kDisplayLocked, true);
    if (!(v & 0x4)) impl->putStatus(VP::kNewViewControl, false);
  }
  eraseRange(items, at, end);
}

void consumeRoundTrip(KvDbViewport* self, KvDbViewportImpl* impl) {
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!xrecord) return;
  KvResult status = eOk;
  Items items = itemsOf(xrecord->dataChain(impl->database_, &status));
  KvDbDatabase* database = impl->database_;

  // "UCS" with its "VIEW": a fault drops the chain from "UCS" on.
  if (const size_t at = findText(items, 102, u"UCS"); at < items.size()) {
    try {
      eraseRange(items, at, applyUcsGroup(impl, items, at));
    } catch (const KvError& error) {
      if (!isInvalidResBuf(error)) throw;
      items.resize(at);
    }
  }
  // A Release 13 save writes "VIEW" without a "UCS" group before it.
  if (const size_t at = findText(items, 102, u"VIEW"); at < items.size()) {
    if (const KvResBuf* mode = valueAfter(items, at, 281)) {
      impl->putRenderMode(mode->int8Value());
      eraseRange(items, at, at + 2);
    } else {
      eraseRange(items, at, at + 1);
    }
  }
  takeNonRectClipXData(items, self, impl);
  takeNewViewControlXData(items, impl);
  if (const size_t at = findText(items, 102, u"SHADEPLOT"); at < items.size()) {
    // Only a 70 is taken as the mode, not any next item: a value of another kind (or the next
    // group's 102) is no shade plot mode, and the damaged group goes whole.
    if (const KvResBuf* mode = valueAfter(items, at, 70)) {
      impl->shadePlotMode = mode->int16Value();
      eraseRange(items, at, at + 2);
    } else {
      eraseRange(items, at, groupEnd(items, at));
    }
  }
  struct Single {
    const KvChar* name;
    int32_t code;
    void (*apply)(KvDbViewportImpl*, const KvResBuf&, KvDbDatabase*);
  };
  static constexpr Single kSingles[] = {
      {u"BACKGROUND", 330,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase* d) {
         i->backgroundId = v.objectIdValue(d);
       }},
      {u"VISUALSTYLE", 340,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase* d) {
         i->visualStyleId = v.objectIdValue(d);
       }},
      {u"GRIDDISPLAY", 70,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         const uint32_t bits = uint32_t(v.int16Value() & 0xF) << 18;
         i->statusFlags = (i->statusFlags & ~(0xFu << 18)) | bits;
       }},
      {u"GRIDMAJOR", 70,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         i->gridMajor = v.int16Value();
       }},
      {u"DEFAULTLIGHTING", 280,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         i->defaultLightingOn = v.int16Value() != 0;
       }},
      {u"DEFAULTLIGHTINGTYPE", 70,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         i->defaultLightingType = uint8_t(v.int16Value());
       }},
      {u"BRIGHTNESS", 141,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         i->brightness = v.doubleValue();
       }},
      {u"CONTRAST", 142,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase*) {
         i->contrast = v.doubleValue();
       }},
      {u"SUNID", 360,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase* d) {
         i->sunId = v.objectIdValue(d);
       }},
      {u"SHADEPLOTID", 330,
       [](KvDbViewportImpl* i, const KvResBuf& v, KvDbDatabase* d) {
         i->shadePlotId = v.objectIdValue(d);
       }},
  };
  for (const Single& single : kSingles) {
    if (items.empty()) break;
    const size_t at = findText(items, 102, single.name);
    if (at == items.size()) continue;
    if (const KvResBuf* value = valueAfter(items, at, single.code)) {
      single.apply(impl, *value, database);
      eraseRange(items, at, at + 2);
    } else {
      eraseRange(items, at, at + 1);
    }
  }
  // The sun goes back under the viewport whether or not a "SUNID" group named it: a sun the
  // viewport refers to is always the viewport's own.
  KvDbObjectPtr sun;
  if (!impl->sunId.isNull() && impl->sunId.openCore(sun, KvDb::openForWriting) == eOk && sun)
    sun->assignOwnerId(impl->id_);

  if (items.empty()) {
    kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
  } else {
    xrecord->upgradeToWrite();
    xrecord->storeResBufChain(chainOf(items).get(), database);
  }
}

}  // namespace

// --- the MVIEW block as callers see the extended data -----------------------------------------

KvSmartPtr<KvResBuf> KvDbViewportImpl::xDataWithMview(bool include,
                                                      const KvString& application) const {
  const KvResBufPtr built = include ? buildMviewXData(false) : KvResBufPtr();
  const KvResBufPtr stored = KvDbObjectImpl::xDataForApp(application);
  if (!built) return stored;
  if (!stored) return built;
  Items items = itemsOf(stored);
  Items block = itemsOf(built);
  const size_t at = findText(items, 1001, kAcad);
  if (at < items.size())
    items.insert(items.begin() + long(at) + 1, block.begin() + 1, block.end());
  else
    items.insert(items.begin(), block.begin(), block.end());
  return chainOf(items);
}

KvSmartPtr<KvResBuf> KvDbViewportImpl::xDataForApp(const KvString& application) const {
  const bool include = application.isEmpty() || application.compareIgnoringCase(kAcad) == 0;
  return xDataWithMview(include, application);
}

void KvDbViewportImpl::writeXDataDxf(KvDbDxfFiler& filer) const {
  // Only a bag filer, which copies the object, carries the block; a file keeps what is stored.
  // The block is built with layer names, so the filer's own item writer serves; no writer that
  // turns layer handles back into names is needed.
  if (filer.filerKind() != KvDb::kBagFiler) {
    KvDbObjectImpl::writeXDataDxf(filer);
    return;
  }
  for (KvResBufPtr item = xDataWithMview(true, KvString()); item; item = item->nextInChain())
    filer.writeResBuf(*item);
}

void KvDbViewportImpl::setXDataChain(const KvResBuf* chain, bool byId, int32_t limit) {
  if (!chain) {
    KvDbObjectImpl::setXDataChain(chain, byId, limit);
    return;
  }
  Items items;
  // Worked on as a copy: the caller's chain stays as it was.
  for (KvResBufPtr item(const_cast<KvResBuf*>(chain)); item; item = item->nextInChain()) {
    KvResBufPtr copy = KvResBuf::create(item->groupCode());
    copy->assignFrom(item.get());
    items.push_back(copy);
  }
  const size_t at = findText(items, 1000, u"MVIEW");
  if (at < items.size()) {
    size_t end = items.size();
    try {
      end = applyMview(this, items, at, true);
    } catch (const KvError& error) {
      if (!isInvalidResBuf(error)) throw;
    }
    // A damaged block is cut off with everything after it.
    items.erase(items.begin() + long(at), items.begin() + long(end));
  }
  KvDbObjectImpl::setXDataChain(chainOf(items).get(), byId, limit);
}

KvResBufPtr KvDbViewportImpl::buildMviewXData(bool referenceForm) const {
  Items items = mviewItems(this, frozenLayerIds, referenceForm);
  items.insert(items.begin(), str(1001, kAcad));
  return chainOf(items);
}

void KvDbViewportImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  KvDbViewport* viewport = static_cast<KvDbViewport*>(self);
  if (version <= KvDb::kDwgAC1006) {
    // The oldest versions know viewports only on a layout's sheet.
    const KvDbObjectId owner = self->ownerObjectId();
    bool keep = !(database_ && owner == database_->modelSpaceBlockId());
    if (keep && !owner.isNull()) {
      KvDbObjectPtr object;
      if (owner.openCore(object, KvDb::openForReading) == eOk && object) {
        const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
        if (!block)
          kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
        keep = !block->owningLayoutId().isNull();
      }
    }
    if (!keep) {
      self->requireOpenForWrite(false, true);
      self->setErased(true);
      return;
    }
  }
  KvDbEntityImpl::downgradeForSave(self, format, version);
  KvDbObjectPtr sun;
  if (!sunId.isNull() && sunId.openCore(sun, KvDb::openForWriting) == eOk && sun)
    KvDbObjectImpl::of(sun.get())->downgradeForSave(sun.get(), format, version);
  freezeLayersOfOtherScales(viewport, this, format, version);

  const bool roundTrip = kvdbSaveRoundTrip(self);
  if (version <= KvDb::kDwgAC1014) {
    KvArray<KvDbObjectId> frozen;
    viewport->fetchFrozenLayers(frozen);
    Items items = itemsOf(KvDbObjectImpl::xDataForApp(KvString(kAcad)));
    if (items.empty()) items.push_back(str(1001, kAcad));
    for (const KvResBufPtr& item : mviewItems(this, frozen, false))
      items.push_back(item);
    kvdbRecordXDataChange(self);
    KvDbObjectImpl::setXDataChain(chainOf(items).get(), false, kSaveXDataLimit);
    if (format != kFileTypeDwg || !roundTrip) return;
    Items chain;
    if (version >= KvDb::kDwgAC1013) {
      chain.push_back(str(102, u"UCS"));
      chain.push_back(i16(74, ucsIconAtUcsOrigin ? 1 : 0));
      chain.push_back(i16(71, ucsSavedWithViewport ? 1 : 0));
      chain.push_back(point(10, ucsOrigin));
      chain.push_back(point(10, KvGePoint3d(ucsXAxis.x, ucsXAxis.y, ucsXAxis.z)));
      chain.push_back(point(10, KvGePoint3d(ucsYAxis.x, ucsYAxis.y, ucsYAxis.z)));
      chain.push_back(real(146, elevation));
      if (refersToLiveObject(namedUcsId)) chain.push_back(idItem(340, namedUcsId));
      if (refersToLiveObject(ucsBaseId)) chain.push_back(idItem(341, ucsBaseId));
      chain.push_back(i16(79, ucsOrthoType));
    }
    appendGroup(chain, u"VIEW", {KvResBuf::createWithInt8(281, int8_t(renderMode))});
    if (!clipEntityId.isNull()) appendGroup(chain, u"NONRECTVIEWCLIP", {idItem(330, clipEntityId)});
    const int8_t control =
        int8_t((hasStatus(VP::kViewportOff) ? 1 : 0) | (hasStatus(VP::kDisplayLocked) ? 2 : 0) |
               (hasStatus(VP::kNewViewControl) ? 4 : 0));
    appendGroup(chain, u"NEWVIEWCONTROL", {KvResBuf::createWithInt8(280, control)});
    if (const KvSmartPtr<KvDbXrecord> xrecord =
            kvdbExtensionRecord(self, KvString(kRoundTripKey), true))
      xrecord->appendResBufChain(chainOf(chain).get(), database_);
  }
  if (!roundTrip) return;
  if (version <= KvDb::kDwgAC1015 && shadePlotMode != 0) {
    Items chain;
    appendGroup(chain, u"SHADEPLOT", {i16(70, shadePlotMode)});
    if (const KvSmartPtr<KvDbXrecord> xrecord =
            kvdbExtensionRecord(self, KvString(kRoundTripKey), true))
      xrecord->appendResBufChain(chainOf(chain).get(), database_);
  }
  if (version <= KvDb::kDwgAC1018) {
    Items chain;
    if (refersToLiveObject(backgroundId))
      appendGroup(chain, u"BACKGROUND", {idItem(330, backgroundId)});
    if (refersToLiveObject(visualStyleId))
      appendGroup(chain, u"VISUALSTYLE", {idItem(340, visualStyleId)});
    appendGroup(chain, u"GRIDDISPLAY", {i16(70, int32_t((statusFlags >> 18) & 0xF))});
    appendGroup(chain, u"GRIDMAJOR", {i16(70, gridMajor)});
    appendGroup(chain, u"DEFAULTLIGHTING",
                {KvResBuf::createWithInt8(280, defaultLightingOn ? 1 : 0)});
    appendGroup(chain, u"DEFAULTLIGHTINGTYPE", {i16(70, defaultLightingType)});
    appendGroup(chain, u"BRIGHTNESS", {real(141, brightness)});
    appendGroup(chain, u"CONTRAST", {real(142, contrast)});
    if (refersToLiveObject(sunId)) appendGroup(chain, u"SUNID", {idItem(360, sunId)});
    if (refersToLiveObject(shadePlotId))
      appendGroup(chain, u"SHADEPLOTID", {idItem(330, shadePlotId)});
    const KvSmartPtr<KvDbXrecord> xrecord =
        kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
    if (!xrecord) return;
    xrecord->appendResBufChain(chainOf(chain).get(), database_);
    // A version whose viewports cannot own a sun keeps it under the xrecord.
    if (sun) kvdbPassSunTo(sun.get(), xrecord->id());
  }
}

void KvDbViewportImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbViewport* viewport = static_cast<KvDbViewport*>(self);
  takeMviewXData(viewport, this);
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  self->requireOpenForWrite(false, true);
  consumeRoundTrip(viewport, this);
  // Every load drops what is no layer from the frozen list, with or without round-trip data: a
  // file without them may name other objects there just as well.
  for (int32_t i = frozenLayerIds.length() - 1; i >= 0; --i)
    if (!opensAsLayer(frozenLayerIds[i])) frozenLayerIds.removeAt(i);
  kvdbUpgradeSunAfterLoad(sunId, format, version);
  resolveVisualStyleAfterLoad(self, format, version);
}

// ---- audit ----------------------------------------------------------------------------------

void KvDbViewportImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  using namespace KvDbViewportMessages;
  KvDbViewport* viewport = static_cast<KvDbViewport*>(self);
  const bool fixing = info.isFixing();
  int32_t found = 0;
  const KvString notPositive = kvdbMessageText(self, kNotPositive);
  const auto size = [&](double& value, int32_t message) {
    if (value > 1e-10) return;
    ++found;
    info.printError(self, kvdbMessageText(self, message, value), notPositive,
                    kvdbMessageText(self, kSetToReal, 1.0));
    if (fixing) value = 1.0;
  };
  size(width, kWidth);
  size(height, kHeight);

  const double snapDefault = database_ && database_->fetchMEASUREMENT() == 1 ? 10.0 : 0.5;
  if (snapSpacing.x < 1e-13) {
    ++found;
    info.printError(self, kvdbMessageText(self, kSnapX, snapSpacing.x), notPositive,
                    kvdbMessageText(self, kSetToReal, snapDefault));
    if (fixing) snapSpacing.x = snapSpacing.y >= 1e-13 ? snapSpacing.y : snapDefault;
  }
  if (snapSpacing.y < 1e-13) {
    ++found;
    info.printError(self, kvdbMessageText(self, kSnapY, snapSpacing.y), notPositive,
                    kvdbMessageText(self, kSetToReal, snapDefault));
    if (fixing) snapSpacing.y = snapSpacing.x;
  }

  if (database_ && viewport->isOverallPaperViewport()) {
    const KvDbObjectId zero = layerNamed(database_, KvString(u"0"));
    const KvDbObjectId layer = viewport->layerObjectId();
    if (!zero.isNull() && layer != zero) {
      ++found;
      const KvString setTo = kvdbMessageText(self, kSetToDefaultLayer, u"0");
      info.printError(self, kvdbMessageText(self, kLayerId, layer.handleText().c_str()), setTo,
                      setTo);
      if (fixing) putLayerId(zero, true);
    }
  }

  if (ucsSavedWithViewport) {
    const bool xBad = !(ucsXAxis.length() > 1e-10);
    const bool yBad = !(ucsYAxis.length() > 1e-10);
    if (xBad || yBad) {
      ++found;
      info.printError(self, kvdbMessageText(self, kSavedUcs), kvdbMessageText(self, kInvalid),
                      KvString());
      if (fixing) {
        if (!xBad) {
          ucsYAxis = ucsXAxis.anyPerpendicular();
        } else if (!yBad) {
          ucsXAxis = ucsYAxis.anyPerpendicular();
        } else {
          ucsXAxis = KvGeVector3d(1.0, 0.0, 0.0);
          ucsYAxis = KvGeVector3d(0.0, 1.0, 0.0);
        }
      }
    }
  }

  if (hasStatus(VP::kNonRectClipOn) && !clipEntityId.canLoad()) {
    ++found;
    if (fixing) putStatus(VP::kNonRectClipOn, false);
  }

  if (found > 0) {
    info.addErrorsFound(found);
    if (fixing) info.addErrorsFixed(found);
  }
}

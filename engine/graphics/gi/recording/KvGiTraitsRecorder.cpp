#include "KvGiTraitsRecorder.h"

#include <bit>

#include "KvGiConveyorContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiHatchPattern.h"
#include "KvGiMetafiler.h"
#include "KvRaise.h"

namespace tb = KvGiTraitsRecorderBits;

int32_t kvgiPopCount(uint32_t mask) { return std::popcount(mask); }

// --- owned traits ------------------------------------------------------------------------------

void KvGiOwnedTraitsData::setMapper(const KvGiMapper* mapper) {
  mapper_ = mapper ? std::make_unique<KvGiMapper>(*mapper) : nullptr;
  data_.mapper = mapper_.get();
}

void KvGiOwnedTraitsData::setModifiers(const KvGiDgLinetypeModifiers* modifiers) {
  modifiers_ = modifiers ? std::make_unique<KvGiDgLinetypeModifiers>(*modifiers) : nullptr;
  data_.lineStyleModifiers = modifiers_.get();
}

void KvGiOwnedTraitsData::setFill(KvGiFill* fill) {
  KvSmartPtr<KvGiFill> copy;
  if (fill) {
    const KvRxObjectPtr duplicate = fill->duplicate();
    if (duplicate) {
      auto* asFill = dynamic_cast<KvGiFill*>(duplicate.get());
      if (!asFill) kvrxThrowNotThatKindOfClass(duplicate->dynamicClass(), KvGiFill::staticClass());
      copy = asFill;
    }
  }
  fill_ = copy;
  data_.fill = fill_.get();
}

void KvGiOwnedTraitsData::assignDeep(const KvGiSubEntityTraitsData& from) {
  if (&from == &data_) return;
  data_ = from;
  data_.mapper = nullptr;
  data_.lineStyleModifiers = nullptr;
  data_.fill = nullptr;
  setMapper(from.mapper);
  setModifiers(from.lineStyleModifiers);
  setFill(from.fill);
}

// --- change detection --------------------------------------------------------------------------

namespace {

bool mappersDiffer(const KvGiMapper* a, const KvGiMapper* b) {
  if (!a || !b) return (a == nullptr) != (b == nullptr);
  return *a != *b;
}

bool modifiersDiffer(const KvGiDgLinetypeModifiers* a, const KvGiDgLinetypeModifiers* b) {
  if (!a || !b) return (a == nullptr) != (b == nullptr);
  return !(*a == *b);
}

}  // namespace

bool KvGiTraitsRecorder::checkFillPlane(KvGiSubEntityTraits& traits) {
  KvGeVector3d normal;
  const bool present = traits.getFillPlane(normal);
  if (present == fillPlaneValid &&
      (!present || normal.equalsComponentwise(fillPlane, 1e-10)))
    return false;
  fillPlaneValid = present;
  fillPlane = present ? normal : KvGeVector3d();
  return true;
}

uint32_t KvGiTraitsRecorder::changedTraits(const KvGiSubEntityTraitsData& n,
                                           KvGiSubEntityTraits* traits, bool useLiveScale) {
  const KvGiSubEntityTraitsData& s = snapshotData();
  uint32_t mask = pendingMask;
  if (!(s.trueColor == n.trueColor)) mask |= tb::kTrueColor;
  if (s.fillType != n.fillType) mask |= tb::kFillType;
  // The layer record carries the colour.
  if (s.layer != n.layer) mask = (mask & ~(tb::kTrueColor | tb::kLayer)) | tb::kLayer;
  if (useLiveScale && traits) {
    if (s.lineType != n.lineType || s.lineTypeScale != traits->getLineTypeScale())
      mask |= tb::kLineType;
  } else if (s.lineType != n.lineType || s.lineTypeScale != n.lineTypeScale) {
    mask |= tb::kLineType;
  }
  if (s.lineWeight != n.lineWeight) mask |= tb::kLineWeight;
  if (s.plotStyleNameType != n.plotStyleNameType || s.plotStyleId != n.plotStyleId)
    mask |= tb::kPlotStyle;
  if (s.material != n.material) mask |= tb::kMaterial;
  if (mappersDiffer(s.mapper, n.mapper)) mask |= tb::kMapper;
  if (s.visualStyle != n.visualStyle) mask |= tb::kVisualStyle;
  if (s.transparency.serializeOut() != n.transparency.serializeOut()) mask |= tb::kTransparency;
  if (s.drawFlags != n.drawFlags) mask |= tb::kDrawFlags;
  if (s.lockFlags != n.lockFlags) mask |= tb::kLockFlags;
  const uint16_t word = s.selectionWord ^ n.selectionWord;
  if (word & KvGiSubEntityTraitsData::kSelectionGeom) mask |= tb::kSelectionGeom;
  if (s.shadowFlags != n.shadowFlags) mask |= tb::kShadowFlags;
  if (word & KvGiSubEntityTraitsData::kSectionable) mask |= tb::kSectionable;
  if (word & 0xFF) mask |= tb::kSelectionFlags;
  if (!(s.secondaryTrueColor == n.secondaryTrueColor)) mask |= tb::kSecondaryColor;
  if (modifiersDiffer(s.lineStyleModifiers, n.lineStyleModifiers)) mask |= tb::kLineStyleModifiers;
  if (s.fill != n.fill) mask |= tb::kFill;
  if (s.auxiliaryData.get() != n.auxiliaryData.get()) mask |= tb::kAuxData;
  if (traits && checkFillPlane(*traits)) mask |= tb::kFillPlane;
  return mask;
}

uint32_t KvGiTraitsRecorder::markDataOverrides(const KvGiEdgeData* edges,
                                               const KvGiFaceData* faces,
                                               const KvGiVertexData* vertices) {
  uint32_t mask = 0;
  if (edges) {
    if (edges->colors() || edges->trueColors()) mask |= tb::kTrueColor;
    if (edges->layers()) mask |= tb::kLayer;
    if (edges->linetypes()) mask |= tb::kLineType;
  }
  if (faces) {
    if (faces->colors || faces->trueColors) mask |= tb::kTrueColor;
    if (faces->layers) mask |= tb::kLayer;
    if (faces->materials) mask |= tb::kMaterial;
    if (faces->mappers) mask |= tb::kMapper;
    if (faces->transparencies) mask |= tb::kTransparency;
  }
  if (vertices && vertices->trueColors) mask |= tb::kTrueColor;
  pendingMask = mask;
  return mask;
}

// --- recording ---------------------------------------------------------------------------------

void KvGiTraitsRecorder::copyIntoSnapshot(uint32_t bit, const KvGiSubEntityTraitsData& n,
                                          double lineTypeScale) {
  KvGiSubEntityTraitsData& s = snapshot_.owned().data();
  switch (bit) {
    case tb::kTrueColor: s.trueColor = n.trueColor; break;
    case tb::kFillType: s.fillType = n.fillType; break;
    case tb::kLayer:
      s.assignLayer(n.layer);
      s.trueColor = n.trueColor;
      break;
    case tb::kLineType:
      s.lineType = n.lineType;
      s.lineTypeScale = lineTypeScale;
      break;
    case tb::kLineWeight: s.lineWeight = n.lineWeight; break;
    case tb::kPlotStyle:
      s.plotStyleNameType = n.plotStyleNameType;
      s.plotStyleId = n.plotStyleId;
      break;
    case tb::kMaterial: s.material = n.material; break;
    case tb::kMapper: snapshot_.owned().setMapper(n.mapper); break;
    case tb::kVisualStyle: s.visualStyle = n.visualStyle; break;
    case tb::kTransparency: s.transparency = n.transparency; break;
    case tb::kDrawFlags: s.drawFlags = n.drawFlags; break;
    case tb::kLockFlags: s.lockFlags = n.lockFlags; break;
    case tb::kSelectionGeom:
    case tb::kSectionable: {
      const uint16_t b = bit == tb::kSelectionGeom ? KvGiSubEntityTraitsData::kSelectionGeom
                                                   : KvGiSubEntityTraitsData::kSectionable;
      s.selectionWord = uint16_t((s.selectionWord & ~b) | (n.selectionWord & b));
      break;
    }
    case tb::kShadowFlags: s.shadowFlags = n.shadowFlags; break;
    case tb::kSelectionFlags:
      s.selectionWord = uint16_t((s.selectionWord & 0xFF00) | (n.selectionWord & 0xFF));
      break;
    case tb::kSecondaryColor: s.secondaryTrueColor = n.secondaryTrueColor; break;
    case tb::kLineStyleModifiers: snapshot_.owned().setModifiers(n.lineStyleModifiers); break;
    case tb::kFill: snapshot_.owned().setFill(n.fill); break;
    case tb::kAuxData: s.auxiliaryData = n.auxiliaryData; break;
    default: break;
  }
}

namespace {

// The order in which difference records are written. The fill plane goes first, having no
// flushing form, so that every batch ends with the record that flushes.
constexpr uint32_t kRecordOrder[] = {
    tb::kFillPlane,    tb::kTrueColor,    tb::kFillType,         tb::kLayer,
    tb::kLineType,     tb::kLineWeight,   tb::kPlotStyle,        tb::kMaterial,
    tb::kMapper,       tb::kVisualStyle,  tb::kTransparency,     tb::kDrawFlags,
    tb::kLockFlags,    tb::kSelectionGeom, tb::kShadowFlags,     tb::kSectionable,
    tb::kSelectionFlags, tb::kSecondaryColor, tb::kLineStyleModifiers, tb::kFill,
    tb::kAuxData};

}  // namespace

bool KvGiTraitsRecorder::record(KvGiMetafiler& metafiler, const KvGiSubEntityTraitsData& data,
                                KvGiSubEntityTraits* traits, uint32_t contextFlags) {
  if (!enabled) return false;
  const bool liveScale = (contextFlags & 0x800) != 0 && traits;
  uint32_t mask = 0;
  if (hasSnapshot) {
    mask = changedTraits(data, traits, liveScale);
    if (mask == 0) return false;
    if (kvgiPopCount(mask) < 10) {
      int32_t counter = kvgiPopCount(mask);
      KvGiTraitsRecorder* owner = kind_ == kByBlock ? this : nullptr;
      for (uint32_t bit : kRecordOrder) {
        if (!(mask & bit)) continue;
        if (bit == tb::kFillPlane) {
          --counter;
          if (!traits) continue;
          KvGeVector3d normal;
          const bool present = traits->getFillPlane(normal);
          metafiler.addRecord(new RecTraitsSub(bit, false, data, data.lineTypeScale,
                                               present ? &normal : nullptr, owner));
          continue;
        }
        const double scale = liveScale ? traits->getLineTypeScale() : data.lineTypeScale;
        metafiler.addRecord(new RecTraitsSub(bit, counter == 1, data, scale, nullptr, owner));
        --counter;
        copyIntoSnapshot(bit, data, scale);
      }
      pendingMask = 0;
      return true;
    }
  } else if (traits && checkFillPlane(*traits)) {
    mask = tb::kFillPlane;
  }
  snapshot_.owned().assignDeep(data);
  if (traits && (mask & tb::kFillPlane)) {
    KvGeVector3d normal;
    const bool present = traits->getFillPlane(normal);
    metafiler.addRecord(new RecTraitsSub(tb::kFillPlane, false, data, data.lineTypeScale,
                                         present ? &normal : nullptr,
                                         kind_ == kByBlock ? this : nullptr));
  }
  addFullSnapshot(metafiler, traits, contextFlags);
  hasSnapshot = true;
  pendingMask = 0;
  return true;
}

void KvGiTraitsRecorder::addFullSnapshot(KvGiMetafiler& metafiler, KvGiSubEntityTraits* traits,
                                         uint32_t contextFlags) {
  if (kind_ == kByBlock) {
    metafiler.addRecord(new RecByLayerTraits(*this, snapshotData()));
    return;
  }
  auto* r = new RecTraits(snapshotData());
  if ((contextFlags & 0x800) && traits) r->data().lineTypeScale = traits->getLineTypeScale();
  metafiler.addRecord(r);
}

// --- trait records -----------------------------------------------------------------------------

RecTraitsSub::RecTraitsSub(uint32_t bit, bool flushing, const KvGiSubEntityTraitsData& from,
                           double lineTypeScale, const KvGeVector3d* fillPlane,
                           KvGiTraitsRecorder* byBlockOwner)
    : bit_(bit), flushing_(flushing), byBlockOwner_(byBlockOwner) {
  KvGiSubEntityTraitsData& v = values_.data();
  switch (bit) {
    case tb::kMapper: values_.setMapper(from.mapper); break;
    case tb::kLineStyleModifiers: values_.setModifiers(from.lineStyleModifiers); break;
    // A fill of another class raises here, before the record is linked: no fill-less record is
    // left behind to replay as "no fill".
    case tb::kFill: values_.setFill(from.fill); break;
    case tb::kAuxData: v.auxiliaryData = from.auxiliaryData; break;
    case tb::kFillPlane:
      hasPlane_ = fillPlane != nullptr;
      if (fillPlane) plane_ = *fillPlane;
      break;
    default: {
      // The plain fields; only the ones of this bit are replayed.
      const KvRxObjectPtr keep = v.auxiliaryData;
      v = from;
      v.mapper = nullptr;
      v.lineStyleModifiers = nullptr;
      v.fill = nullptr;
      v.auxiliaryData = keep;
      v.lineTypeScale = lineTypeScale;
      break;
    }
  }
}

void RecTraitsSub::play(KvGiConveyorGeometry&, KvGiConveyorContext* context) const {
  KvGiSubEntityTraits* t = nullptr;
  if (byBlockOwner_)
    t = &byBlockOwner_->snapshot();
  else if (context)
    t = &context->traits();
  if (!t) return;
  const KvGiSubEntityTraitsData& v = values_.data();
  switch (bit_) {
    case tb::kTrueColor: t->assignTrueColor(v.trueColor); break;
    case tb::kFillType: t->assignFillType(v.fillType); break;
    case tb::kLayer:
      t->assignLayer(v.layer);
      t->assignTrueColor(v.trueColor);
      break;
    case tb::kLineType:
      t->assignLineType(v.lineType);
      t->assignLineTypeScale(v.lineTypeScale);
      break;
    case tb::kLineWeight: t->assignLineWeight(v.lineWeight); break;
    case tb::kPlotStyle: t->assignPlotStyle(v.plotStyleNameType, v.plotStyleId); break;
    case tb::kMaterial: t->assignMaterial(v.material); break;
    case tb::kMapper: t->assignMapper(v.mapper); break;
    case tb::kVisualStyle: t->assignVisualStyle(v.visualStyle); break;
    case tb::kTransparency: t->assignTransparency(v.transparency); break;
    case tb::kDrawFlags: t->assignDrawFlags(v.drawFlags); break;
    case tb::kSelectionGeom:
      t->assignSelectionGeom((v.selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0);
      break;
    case tb::kShadowFlags: t->assignShadowFlags(v.shadowFlags); break;
    case tb::kSectionable:
      t->assignSectionable((v.selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0);
      break;
    case tb::kSelectionFlags: t->assignSelectionFlags(uint8_t(v.selectionWord & 0xFF)); break;
    case tb::kFillPlane: t->assignFillPlane(hasPlane_ ? &plane_ : nullptr); break;
    case tb::kSecondaryColor: t->assignSecondaryTrueColor(v.secondaryTrueColor); break;
    case tb::kLineStyleModifiers: t->assignLineStyleModifiers(v.lineStyleModifiers); break;
    case tb::kFill: t->assignFill(v.fill); break;
    case tb::kLockFlags: t->assignLockFlags(v.lockFlags); break;
    case tb::kAuxData: t->assignAuxData(v.auxiliaryData.get()); break;
    default: break;
  }
  if (flushing_ && !byBlockOwner_ && context) context->flushTraits();
}

void RecTraits::play(KvGiConveyorGeometry&, KvGiConveyorContext* context) const {
  if (!context) return;
  KvGiSubEntityTraits& t = context->traits();
  const KvGiSubEntityTraitsData& v = values_.data();
  t.assignTrueColor(v.trueColor);
  t.assignFillType(v.fillType);
  t.assignLayer(v.layer);
  t.assignLineType(v.lineType);
  t.assignLineTypeScale(v.lineTypeScale);
  t.assignLineWeight(v.lineWeight);
  t.assignPlotStyle(v.plotStyleNameType, v.plotStyleId);
  t.assignMaterial(v.material);
  t.assignMapper(v.mapper);
  t.assignVisualStyle(v.visualStyle);
  t.assignTransparency(v.transparency);
  t.assignDrawFlags(v.drawFlags);
  t.assignLockFlags(v.lockFlags);
  t.assignSelectionGeom((v.selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0);
  t.assignShadowFlags(v.shadowFlags);
  t.assignSectionable((v.selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0);
  t.assignSelectionFlags(uint8_t(v.selectionWord & 0xFF));
  t.assignSecondaryTrueColor(v.secondaryTrueColor);
  t.assignLineStyleModifiers(v.lineStyleModifiers);
  t.assignFill(v.fill);
  t.assignAuxData(v.auxiliaryData.get());
  context->flushTraits();
}

RecByLayerTraits::RecByLayerTraits(KvGiTraitsRecorder& owner, const KvGiSubEntityTraitsData& data)
    : owner_(&owner) {
  values_.assignDeep(data);
}

void RecByLayerTraits::play(KvGiConveyorGeometry&, KvGiConveyorContext* context) const {
  owner_->snapshot().owned().assignDeep(values_.data());
  // What follows resolves its by-block attributes against the recorded block traits.
  if (context) context->assignByBlockTraits(&owner_->snapshotData());
}

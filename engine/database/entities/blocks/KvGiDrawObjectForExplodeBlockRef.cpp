// The explode of what a block reference draws: its block's entities as placed copies that take
// the reference's properties where they ask for them, then its attributes as text.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimension.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextData.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbPoint.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewExtents.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClipBoundary.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiOrthoClipperExImpl.h"

namespace {

constexpr double kTol = 1e-10;
constexpr int32_t kInvisible = 1;
constexpr int32_t kLineWeightByBlock = -2;
constexpr int32_t kLineWeightByLayer = -1;

template <class T>
KvSmartPtr<T> as(const KvRxObject* object) {
  return KvSmartPtr<T>::queryFrom(object);
}

// "\H2.5;" as "\H1.00000x;" for a source height of 2.5: the code's value relative to the source's
// own height, so that the copy's new height carries it. Relative codes ("\H2x;") and escaped
// backslashes stay as they are; a value that does not read as a number is left alone.
std::u16string relativeHeightCodes(const std::u16string& contents, double sourceHeight) {
  std::u16string out;
  out.reserve(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    const char16_t c = contents[i];
    if (c != u'\\' || i + 1 >= contents.size()) {
      out += c;
      continue;
    }
    const char16_t code = contents[i + 1];
    if (code != u'H') {
      out += c;
      out += code;
      ++i;
      continue;
    }
    const size_t end = contents.find(u';', i + 2);
    if (end == std::u16string::npos) {
      out.append(contents, i, std::u16string::npos);
      break;
    }
    const std::u16string value = contents.substr(i + 2, end - i - 2);
    std::string narrow;
    bool plain = !value.empty();
    for (const char16_t v : value) {
      if (v > 0x7F) plain = false;
      narrow += char(v);
    }
    double number = 0.0;
    const char last = narrow.empty() ? '\0' : narrow.back();
    const auto parsed = plain
                            ? std::from_chars(narrow.data(), narrow.data() + narrow.size(), number)
                            : std::from_chars_result{narrow.data(), std::errc::invalid_argument};
    if (last == 'x' || last == 'X' || parsed.ec != std::errc() ||
        parsed.ptr != narrow.data() + narrow.size() || !(std::abs(sourceHeight) > kTol)) {
      out.append(contents, i, end - i + 1);
    } else {
      char digits[64];
      const auto written = std::to_chars(digits, digits + sizeof digits, number / sourceHeight,
                                         std::chars_format::fixed, 5);
      out += u"\\H";
      for (const char* d = digits; d < written.ptr; ++d)
        out += char16_t(*d);
      out += u"x;";
    }
    i = end;
  }
  return out;
}

bool layerFrozen(KvDbObjectId layerId) {
  KvDbObjectPtr object;
  if (layerId.isNull() || layerId.openCore(object, KvDb::openForReading, false) != eOk)
    return false;
  const KvSmartPtr<KvDbLayerTableRecord> layer = as<KvDbLayerTableRecord>(object.get());
  return layer && layer->isFrozen();
}

bool uniformOrthogonal(const KvGeMatrix3d& m) {
  const KvGeVector3d x = m.axisX(), y = m.axisY(), z = m.axisZ();
  const double lx = x.length(), ly = y.length(), lz = z.length();
  const double scale = std::max({lx, ly, lz});
  if (!(scale > kTol)) return false;
  const double slack = kTol * scale;
  return std::abs(lx - ly) <= slack && std::abs(ly - lz) <= slack &&
         std::abs(x.dotProduct(y)) <= slack * scale && std::abs(y.dotProduct(z)) <= slack * scale &&
         std::abs(x.dotProduct(z)) <= slack * scale;
}

}  // namespace

// --- nested copies ----------------------------------------------------------------------------

KvDbObjectId KvGiDrawObjectForExplodeGeometry::findTextStyleId(const KvGiTextStyle& style) {
  const KvDbObjectId found = KvGiDrawObjectForExplode::findTextStyleId(style);
  if (!found.isNull() || !database()) return found;
  return createTextStyle(style);
}

void KvGiDrawObjectForExplodeGeometry::addNestedCopy(const KvDbEntity& source,
                                                     const KvSmartPtr<KvDbEntity>& copy) {
  if (const KvSmartPtr<KvDbMText> placed = as<KvDbMText>(copy.get())) {
    const KvSmartPtr<KvDbMText> own = as<KvDbMText>(&source);
    const double height = own ? own->fetchTextHeight() : 0.0;
    if (own && std::abs(placed->fetchTextHeight() - height) > kTol) {
      const KvString contents = placed->fetchContents();
      const std::u16string text(contents.c_str(), size_t(contents.length()));
      if (text.find(u"\\H") != std::u16string::npos || text.find(u"\\h") != std::u16string::npos)
        placed->putContents(KvString(std::u16string_view(relativeHeightCodes(text, height))));
    }
  } else if (const KvSmartPtr<KvDbDimension> dimension = as<KvDbDimension>(copy.get())) {
    // The measurement text shows what the dimension measured before it was placed.
    const KvSmartPtr<KvDbDimension> own = as<KvDbDimension>(&source);
    const KvGeMatrix3d& m = modelToWorld();
    double scale = std::max({m.axisX().length(), m.axisY().length(), m.axisZ().length()});
    if (own && !uniformOrthogonal(m)) {
      const double measured = own->fetchMeasurement();
      if (std::abs(measured) > kTol) scale = dimension->fetchMeasurement() / measured;
    }
    if (own && std::abs(scale - 1.0) > kTol && scale > kTol) {
      // The source's own values: the copy, outside the drawing, cannot read its style.
      dimension->putDimscale(own->fetchDimscale() * scale);
      dimension->putDimlfac(own->fetchDimlfac() / scale);
    }
    if (own) takeVariableTextHeight(*own, *dimension);
  }
  addObject(KvDbObjectPtr(copy.get()));
}

// --- clip boundaries ----------------------------------------------------------------------------

void KvGiDrawObjectForExplodeGeometry::pushClipRegion(KvGiClipBoundary* boundary,
                                                      KvGiAbstractClipBoundary* extended) {
  // The frame shows where a clip lies; it is no geometry of the drawable, so it does not
  // become entities, whether it is to be seen (XCLIPFRAME) or not (the explode draws hidden
  // drawables).
  KvGiBaseVectorizer& v = vectorizer();
  struct Restore {
    KvGiBaseVectorizer& v;
    uint32_t flags;
    KvGiClipBoundary* boundary;
    bool frame;
    ~Restore() {
      v.setVectorizerFlags(flags);
      if (boundary) boundary->drawBoundary = frame;
    }
  } restore{v, v.vectorizerFlags(), boundary, boundary && boundary->drawBoundary};
  v.setVectorizerFlags(restore.flags & ~KvGiBaseVectorizer::kDrawHiddenDrawables);
  if (boundary) boundary->drawBoundary = false;
  vectorizerPushClip(boundary, extended);
  ++clipDepth_;
}

void KvGiDrawObjectForExplodeGeometry::popClipRegion() {
  if (clipDepth_ == 0) return;
  --clipDepth_;
  vectorizerPopClip();
}

int32_t KvGiDrawObjectForExplodeGeometry::clipSideOf(const KvDbEntity& entity,
                                                     bool* measured) const {
  if (measured) *measured = false;
  const auto* processor =
      dynamic_cast<const KvGiModelToViewProcImpl*>(&vectorizer().modelToViewProc());
  if (!processor || !processor->clipper() || !processor->isClipping()) return 0;
  const KvGeMatrix3d placed =
      processor->eyeToOutputTransform() * processor->worldToEyeTransform() * modelToWorld();
  KvGeExtents3d box;
  try {
    if (!kvdbFastGeometricExtents(&entity, box) || !box.isValidExtents()) return 0;
  } catch (const KvError&) {
    return 0;
  }
  if (measured) *measured = true;
  // A box says nothing reliable under a perspective: such entities are clipped as drawn.
  if (placed.isPerspective()) return 0;
  return processor->clipper()->checkExtentsVisibility(kvdbTransformedBox(box, placed));
}

void KvGiDrawObjectForExplodeGeometry::takeVariableTextHeight(const KvDbDimension& source,
                                                              KvDbDimension& copy) {
  // A style of fixed height would keep the text from following DIMSCALE: the height goes to
  // DIMTXT and the copy takes a style of the same fonts whose height varies.
  const KvDbObjectId styleId = source.fetchDimtxsty();
  KvDbObjectPtr object;
  if (styleId.isNull() || styleId.openCore(object, KvDb::openForReading) != eOk) return;
  const auto record = KvDbTextStyleTableRecord::query(object.get());
  if (!record || !(std::abs(record->fetchTextSize()) > kTol)) return;
  copy.putDimtxt(record->fetchTextSize());
  KvGiTextStyle style;
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  record->fetchFont(typeface, bold, italic, charset, pitch);
  if (!typeface.isEmpty()) style.assignTypeface(typeface, bold, italic, charset, pitch);
  if (!record->fetchFileName().isEmpty()) style.assignFontFile(record->fetchFileName());
  style.assignBigFontFile(record->fetchBigFontFileName());
  style.assignVertical(record->isVertical());
  style.assignMirroredX(record->isBackwards());
  style.assignMirroredY(record->isUpsideDown());
  style.assignTextHeight(0.0);
  const KvDbObjectId variable = findTextStyleIdWithSize(style);
  if (variable.isNull()) return;
  const auto made =
      KvDbTextStyleTableRecord::query(variable.openOrThrow(KvDb::openForWriting).get());
  if (made && made->fetchTextSize() != 0.0) made->putTextSize(0.0);
  copy.putDimtxsty(variable);
}

void KvGiDrawObjectForExplodeGeometry::nestedCopyFailed(const KvDbEntity& entity, KvResult) {
  // What cannot be placed as a copy (a stretched lightweight polyline, arc or text) goes as its
  // pieces, each placed in turn; what has none goes as its drawing, placed by the vectorizer.
  KvArray<KvDbObjectPtr> pieces;
  if (entity.explodeEntity(pieces) == eOk && !pieces.isEmpty()) {
    for (const KvDbObjectPtr& piece : pieces)
      if (const KvSmartPtr<KvDbEntity> part = KvDbEntity::cast(piece.get())) drawNested(part.get());
    return;
  }
  drawThroughVectorizer(&entity);
}

// --- the block reference's properties -----------------------------------------------------------

void KvGiDrawObjectForExplodeBlockRefGeometry::setViewportId(KvDbObjectId id) {
  KvGiDrawObjectForExplodeGeometry::setViewportId(id);
  frozenLayers_.clear();
  if (id.isNull()) return;
  const KvDbObjectPtr object = id.openOrThrow();
  const KvSmartPtr<KvDbViewport> viewport = as<KvDbViewport>(object.get());
  if (!viewport)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbViewport::staticClass());
  viewport->fetchFrozenLayers(frozenLayers_);
}

void KvGiDrawObjectForExplodeBlockRefGeometry::takeReferenceProperties(
    const KvDbEntity& reference) {
  refLayerId_ = reference.layerObjectId();
  refLinetypeId_ = reference.fetchLinetypeId();
  refMaterialId_ = reference.fetchMaterialId();
  refLineWeight_ = reference.fetchLineWeight();
  refColor_ = reference.colorValue();
  refVisibility_ = reference.fetchVisibility();
  KvDbDatabase* db = reference.owningDatabase();
  // A reference made for the explode (a viewport's model) is in no drawing: its block's is used.
  if (const KvSmartPtr<KvDbBlockReference> ref = as<KvDbBlockReference>(&reference); !db && ref)
    db = ref->blockRecordId().owningDatabase();
  if (!db) return;
  const KvSmartPtr<KvDbSymbolTable> layers =
      as<KvDbSymbolTable>(db->layerTableId().openOrThrow().get());
  if (layers) layerZeroId_ = layers->fetchRecordId(KvString(u"0"));
  byBlockLinetypeId_ = db->byBlockLinetypeId();
  byLayerLinetypeId_ = db->byLayerLinetypeId();
  byBlockMaterialId_ = db->byBlockMaterialId();
  byLayerMaterialId_ = db->byLayerMaterialId();
}

void KvGiDrawObjectForExplodeBlockRefGeometry::applyBlockRefProperties(KvDbEntity& e) const {
  if (!layerZeroId_.isNull() && e.layerObjectId() == layerZeroId_ && !refLayerId_.isNull())
    e.putLayerId(refLayerId_, true, false);
  // The reference's own layer resolves what the reference takes by layer, for an entity on
  // another layer; one on the reference's layer keeps "by layer", which resolves alike.
  KvSmartPtr<KvDbLayerTableRecord> layer;
  if (!refLayerId_.isNull() && e.layerObjectId() != refLayerId_) {
    KvDbObjectPtr object;
    if (refLayerId_.openCore(object, KvDb::openForReading, false) == eOk)
      layer = as<KvDbLayerTableRecord>(object.get());
  }
  if (!byBlockLinetypeId_.isNull() && e.fetchLinetypeId() == byBlockLinetypeId_) {
    KvDbObjectId linetype = refLinetypeId_;
    if (linetype == byLayerLinetypeId_ && layer) linetype = layer->fetchLinetypeId();
    if (!linetype.isNull()) e.putLinetypeId(linetype, true);
  }
  if (e.fetchLineWeight() == kLineWeightByBlock) {
    int32_t weight = refLineWeight_;
    if (weight == kLineWeightByLayer && layer) weight = layer->fetchLineweight();
    e.putLineWeight(weight, true);
  }
  if (!byBlockMaterialId_.isNull() && e.fetchMaterialId() == byBlockMaterialId_) {
    KvDbObjectId material = refMaterialId_;
    if (material == byLayerMaterialId_ && layer) material = layer->fetchMaterialId();
    if (!material.isNull()) e.putMaterialId(material, true);
  }
  if (e.colorValue().followsBlock()) {
    KvCmColor color = refColor_;
    if (color.followsLayer() && layer) color = layer->fetchColor();
    e.setColorValue(color, true);
  }
  if (refVisibility_ == kInvisible && e.fetchVisibility() != kInvisible)
    e.putVisibility(kInvisible, true);
}

void KvGiDrawObjectForExplodeBlockRefGeometry::drawEntity(const KvDbEntity* entity) {
  takeReferenceProperties(*entity);
  KvGiDrawObjectForExplodeGeometry::drawEntity(entity);
}

void KvGiDrawObjectForExplodeBlockRefGeometry::addObject(const KvDbObjectPtr& object) {
  if (const KvSmartPtr<KvDbEntity> entity = as<KvDbEntity>(object.get()))
    applyBlockRefProperties(*entity);
  KvGiDrawObjectForExplodeGeometry::addObject(object);
}

bool KvGiDrawObjectForExplodeBlockRefGeometry::drawNested(const KvGiDrawable* drawable) {
  const KvSmartPtr<KvDbEntity> entity = as<KvDbEntity>(drawable);
  if (entity) {
    if (as<KvDbAttributeDefinition>(entity.get())) return true;
    if (frozenLayers_.contains(entity->layerObjectId())) return true;
    // Without the vectorizer's leave to draw frozen layers (a viewport's explode), an entity on a
    // layer frozen in the drawing is not drawn.
    if (!(vectorizer().vectorizerFlags() & KvGiBaseVectorizer::kDrawLayerFrozen) &&
        layerFrozen(entity->layerObjectId()))
      return true;
  }
  struct Inside {
    bool& flag;
    bool saved;
    ~Inside() { flag = saved; }
  } inside{insideClip_, insideClip_};
  if (entity && isClippingActive()) {
    // Wholly outside: gone; wholly inside: copied whole; crossing: drawn through the clipper.
    bool measured = false;
    const int32_t side = clipSideOf(*entity, &measured);
    if (side < 0) return true;
    // A nested reference with a clip of its own is drawn through both: a whole copy would drop
    // its own clip, which the explode's pieces do not carry.
    const auto nested = as<KvDbBlockReference>(entity.get());
    const bool ownClip = nested && nested->referenceImpl()->activeSpatialFilter(nested.get());
    if (side > 0 && !ownClip) insideClip_ = true;
    if (!measured) {
      // What can be neither measured nor drawn here (a text whose fonts are missing) would be
      // lost to the clipper: it is kept whole instead.
      const int32_t before = collected().length();
      const bool drawn = KvGiDrawObjectForExplodeGeometry::drawNested(drawable);
      if (collected().length() > before) return drawn;
      insideClip_ = true;
    }
  }
  return KvGiDrawObjectForExplodeGeometry::drawNested(drawable);
}

void KvGiDrawObjectForExplodeBlockRefGeometry::pushClipRegion(KvGiClipBoundary* boundary,
                                                              KvGiAbstractClipBoundary* extended) {
  KvGiDrawObjectForExplodeGeometry::pushClipRegion(boundary, extended);
  insideBeforePush_.push_back(insideClip_);
  insideClip_ = false;
}

void KvGiDrawObjectForExplodeBlockRefGeometry::popClipRegion() {
  KvGiDrawObjectForExplodeGeometry::popClipRegion();
  if (insideBeforePush_.empty()) return;
  insideClip_ = insideBeforePush_.back();
  insideBeforePush_.pop_back();
}

// --- dimensions ---------------------------------------------------------------------------------

void KvGiDrawObjectForExplodeDimension::setBlock(const KvDbObject* block,
                                                 const KvGeMatrix3d& placement) {
  block_ = block;
  placement_ = placement;
}

void KvGiDrawObjectForExplodeDimension::drawEntity(const KvDbEntity* entity) {
  if (!block_) {
    KvGiDrawObjectForExplodeBlockRefGeometry::drawEntity(entity);
    return;
  }
  takeReferenceProperties(*entity);
  const KvSmartPtr<KvDbBlockTableRecord> block = as<KvDbBlockTableRecord>(block_);
  if (!block) return;
  KvGiWorldGeometry& geometry = vectorizer().worldGeometry();
  KvGiTransformScope placed(geometry, placement_);
  geometry.drawNested(block.get());
}

bool KvGiDrawObjectForExplodeDimension::drawNested(const KvGiDrawable* drawable) {
  if (const KvSmartPtr<KvDbEntity> entity = as<KvDbEntity>(drawable))
    if (entity->dynamicClass() == KvDbPoint::staticClass()) return true;
  return KvGiDrawObjectForExplodeBlockRefGeometry::drawNested(drawable);
}

// --- the entries ---------------------------------------------------------------------------------

KvResult kvdbExplodeGeometryToEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out) {
  KvGiDrawObjectForExplodeGeometry explode;
  return explode.collectEntities(entity, out);
}

KvResult kvdbExplodeBlockReference(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out,
                                   bool* clippedAway) {
  if (clippedAway) *clippedAway = false;
  const KvSmartPtr<KvDbBlockReference> reference = as<KvDbBlockReference>(entity);
  if (!reference)
    throw KvError_NotThatKindOfClass(entity ? entity->dynamicClass() : nullptr,
                                     KvDbBlockReference::staticClass());
  const int32_t before = out.length();
  KvGiDrawObjectForExplodeBlockRefGeometry explode;
  const KvResult drawn = explode.collectEntities(reference.get(), out);
  // Drawn without error into nothing under a clip: the clip left nothing of the block.
  const bool nothingInside = drawn != eOk && !explode.drawingFailed() &&
                             reference->referenceImpl()->activeSpatialFilter(reference.get());
  if (nothingInside) {
    if (clippedAway) *clippedAway = true;
    explode.takeReferenceProperties(*reference);
  } else if (drawn != eOk) {
    // An empty block still gives its reference's attributes; a block whose entities fail to
    // explode gives nothing.
    const KvSmartPtr<KvDbBlockTableRecord> block =
        as<KvDbBlockTableRecord>(reference->blockRecordId().openOrThrow().get());
    if (!block) return drawn;
    for (KvDbObjectIteratorPtr it = block->newEntityIterator(true, true, false); !it->done();
         it->step())
      if (!as<KvDbAttributeDefinition>(it->entity().get())) return drawn;
    explode.takeReferenceProperties(*reference);
  }
  KvDbDatabase* db = reference->owningDatabase();
  const int16_t mode = db ? db->fetchATTMODE() : 1;
  // The copy of an annotative text shows the drawing's current annotation scale, as the
  // attribute did, when it has a representation for it.
  const auto showCurrentScale = [](KvDbDatabase* database, KvDbMText& copy) {
    if (!database || !KvDbObjectImpl::of(&copy)->contextDataManager()) return;
    const KvDbObjectContextPtr current = database->currentAnnotationScale();
    const KvDbObjectContextPEPtr contexts = current ? kvdbObjectContextPE(&copy) : nullptr;
    if (const KvDbObjectContextDataPtr data =
            contexts ? contexts->contextDataFor(&copy, current.get()) : nullptr)
      KvDbEntityImpl::of(&copy)->applyContextData(&copy, data.get());
  };
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading);
    const KvSmartPtr<KvDbAttribute> attribute = as<KvDbAttribute>(object.get());
    if (!attribute)
      throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                       KvDbAttribute::staticClass());
    KvSmartPtr<KvDbEntity> text;
    if (attribute->isMTextAttribute()) {
      if (const KvSmartPtr<KvDbMText> mtext = attribute->fetchMText()) {
        const KvSmartPtr<KvDbMText> copy = KvDbMText::createInstance();
        // A text given representations holds a manager its class does not make: the copy
        // needs one to take them in.
        if (KvDbObjectImpl::of(mtext.get())->contextDataManager())
          KvDbEntityImpl::of(copy.get())->createContextDataManager();
        copy->assignFrom(mtext.get());
        copy->copyPropertiesFrom(attribute.get());
        showCurrentScale(db, *copy);
        text = KvSmartPtr<KvDbEntity>(copy.get());
      }
    }
    if (!text) {
      const KvSmartPtr<KvDbText> single = KvDbText::createInstance();
      // The stored values and the per-scale representations, so the text shows at every scale
      // what the attribute showed there.
      single->textImpl()->copyTextDataFrom(*attribute);
      text = KvSmartPtr<KvDbEntity>(single.get());
    }
    explode.applyBlockRefProperties(*text);
    if (mode == 0 || (mode == 1 && attribute->isInvisible())) text->putVisibility(kInvisible, true);
    out.pushBack(KvDbObjectPtr(text.get()));
  }
  return out.length() > before ? eOk : eCannotExplodeEntity;
}

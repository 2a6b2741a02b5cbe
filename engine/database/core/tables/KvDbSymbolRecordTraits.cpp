// What the layer, linetype and text style records hand the graphics system when it asks for
// their traits: the properties entities inherit by layer, the dash pattern of a linetype with
// the scale the current annotation scale gives it, and the style text and shapes are drawn in.
#include <cmath>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDgnLSPE.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGiClasses.h"
#include "KvGiLayerTraits.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiTextStyle.h"

namespace {

// Plot styles of a layer are named by id.
constexpr int32_t kPlotStyleById = 3;
// The alignment code of a linetype scaled to fit its curve.
constexpr uint8_t kAlignScaled = 'S';

// The annotation scale factor that divides linetype scales in model space, or 0 when none
// applies: TILEMODE and MSLTSCALE must both be on and the current scale must answer one.
double modelSpaceAnnotationFactor(KvDbDatabase* database) {
  if (!database || !database->fetchTILEMODE() || !database->fetchMSLTSCALE()) return 0.0;
  const KvDbObjectContextManagerPtr manager = database->contextManager();
  KvDbObjectContextCollection* scales =
      manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  const KvDbObjectContextPtr current = scales ? scales->currentContext() : nullptr;
  double factor = 0.0;
  if (!current || current->getScale(factor) != eOk) return 0.0;
  return std::fabs(factor) <= 1e-10 ? 0.0 : factor;
}

}  // namespace

uint32_t KvDbLayerTableRecord::onApplyTraits(KvGiDrawableTraits* traits) const {
  uint32_t flags = KvDbSymbolTableRecord::onApplyTraits(traits);
  KvGiLayerTraits* layer = KvGiLayerTraits::query(traits).get();
  if (!layer) return 0;
  requireOpenForRead();
  // Drawing threads share the record, whose defaults and transparency are worked out on first
  // use and kept: one thread at a time reads them.
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(layerImpl(), lock);
  const auto set = [&flags](uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
  set(KvGiLayerTraits::kLayerZero, layerImpl()->isLayerZero());
  set(KvGiLayerTraits::kFrozen, isFrozen());
  set(KvGiLayerTraits::kOff, isOff());
  set(KvGiLayerTraits::kPlottable, isPlottable());
  set(KvGiLayerTraits::kLocked, isLocked());
  layer->assignColor(kvcmEntityColorOf(fetchColor()));
  layer->assignPlotStyle(kPlotStyleById, fetchPlotStyleNameId().stub());
  layer->assignLineType(fetchLinetypeId().stub());
  layer->assignLineWeight(fetchLineweight());
  layer->assignMaterial(fetchMaterialId().stub());
  layer->assignTransparency(KvCmTransparency(fetchTransparency()));
  return flags;
}

uint32_t KvDbLinetypeTableRecord::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  uint32_t flags = KvDbSymbolTableRecord::onApplyTraits(traits);
  // The drawing that counts is the record's own: a database does not know a host drawing it is
  // attached to as an external reference.
  KvDbDatabase* database = owningDatabase();
  if (database) {
    const KvDbObjectId own = id();
    const auto set = [&flags](uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    set(KvGiLinetypeTraits::kContinuous, !own.isNull() && own == database->continuousLinetypeId());
    set(KvGiLinetypeTraits::kByBlock, !own.isNull() && own == database->byBlockLinetypeId());
    set(KvGiLinetypeTraits::kByLayer, !own.isNull() && own == database->byLayerLinetypeId());
    constexpr uint32_t kSpecial = KvGiLinetypeTraits::kContinuous | KvGiLinetypeTraits::kByBlock |
                                  KvGiLinetypeTraits::kByLayer;
    if (flags & kSpecial) return flags;
  }
  // A host's line style extension may fill the traits in the record's place.
  if (KvDbDgnLSPE::staticClass()) {
    if (const KvSmartPtr<KvDbDgnLSPE> styles = KvSmartPtr<KvDbDgnLSPE>::queryFrom(this)) {
      if (styles->applyLinetypeTraits(this, flags, traits) & 1u) return flags;
    }
  }
  KvGiLinetypeTraits* linetype = KvGiLinetypeTraits::query(traits).get();
  if (!linetype) return flags;
  const KvDbLinetypeTableRecordImpl* impl = linetypeImpl();
  linetype->assignDashes(impl->elements());
  linetype->assignPatternLength(impl->storedPatternLength());
  if (impl->alignment_ == kAlignScaled)
    flags |= KvGiLinetypeTraits::kScaledToFit;
  else
    flags &= ~KvGiLinetypeTraits::kScaledToFit;
  const double factor = modelSpaceAnnotationFactor(database);
  if (factor != 0.0) linetype->assignScale(linetype->getScale() / factor);
  return flags;
}

uint32_t KvDbTextStyleTableRecord::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbSymbolTableRecord::onApplyTraits(traits);
  KvGiTextStyleTraits* style = KvGiTextStyleTraits::query(traits).get();
  if (!style) return flags;
  requireOpenForRead();
  KvGiTextStyle drawn;
  fillGiTextStyle(this, drawn);
  style->assignTextStyle(drawn);
  return flags;
}

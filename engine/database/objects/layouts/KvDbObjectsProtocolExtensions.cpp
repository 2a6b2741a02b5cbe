#include "KvDbObjectsProtocolExtensions.h"

#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbLayout.h"
#include "KvDbMaterial.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbVisualStyle.h"
#include "KvGeExtents3d.h"

namespace {

KvStaticRxObject<KvDbBaseLayoutPEImpl> gLayoutPE;
KvStaticRxObject<KvDbSetBasePlotSettingsPEImpl> gSetPlotSettingsPE;
KvStaticRxObject<KvDbBaseVisualStylePEImpl> gVisualStylePE;
KvStaticRxObject<KvDbBaseMaterialPEImpl> gMaterialPE;

KvDbLayoutPtr layoutOf(const KvRxObject* layout) { return kvdbRequireArgument<KvDbLayout>(layout); }

bool isModel(const KvDbLayout& layout) {
  const KvDbDatabase* db = layout.owningDatabase();
  return db && layout.spaceBlockId() == const_cast<KvDbDatabase*>(db)->modelSpaceBlockId();
}

const KvDbPlotSettingsImpl& settingsOf(const KvDbLayout& layout) {
  layout.requireOpenForRead();
  return *KvDbPlotSettingsImpl::of(&layout);
}

bool isPositiveNumber(double value) { return std::isfinite(value) && value > 0.0; }

// Changes one plot-settings field. Unless told otherwise a layout open for read is made writable
// first and stays so; the change itself needs write access and is recorded for undo. The fields
// are stored here, not through the store operations of KvDbSetPlotSettingsPE, which take any
// value: format-neutral callers get eInvalidInput for a rotation, paper unit or plot type outside
// their ranges and for a scale that is not positive, which the plot setup could not use.
template <class Change>
KvResult changeSettings(KvRxObject* object, bool upgrade, Change change) {
  const KvDbLayoutPtr layout = layoutOf(object);
  if (upgrade && !layout->isOpenForWrite()) layout->upgradeToWrite();
  layout->requireOpenForWrite();
  return change(*KvDbPlotSettingsImpl::of(layout.get()), *layout);
}

}  // namespace

// ---- reading layouts ---------------------------------------------------------------------------

KvString KvDbBaseLayoutPEImpl::layoutName(const KvRxObject* layout) const {
  return layoutOf(layout)->nameText();
}

bool KvDbBaseLayoutPEImpl::isModelLayout(const KvRxObject* layout) const {
  return isModel(*layoutOf(layout));
}

bool KvDbBaseLayoutPEImpl::printsLineweights(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).hasFlag(KvDbPlotLayoutFlags::kLineweightsPlotted);
}

bool KvDbBaseLayoutPEImpl::showsPlotStyles(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).hasFlag(KvDbPlotLayoutFlags::kPlotStylesDisplayed);
}

KvString KvDbBaseLayoutPEImpl::canonicalMediaName(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).mediaName;
}

void KvDbBaseLayoutPEImpl::paperSize(const KvRxObject* layout, double& width,
                                     double& height) const {
  const KvDbPlotSettingsImpl& s = settingsOf(*layoutOf(layout));
  width = s.paperWidth;
  height = s.paperHeight;
}

void KvDbBaseLayoutPEImpl::paperSizeAgain(const KvRxObject* layout, double& width,
                                          double& height) const {
  paperSize(layout, width, height);
}

int16_t KvDbBaseLayoutPEImpl::plotRotation(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).plotRotation;
}

double KvDbBaseLayoutPEImpl::topMargin(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).topMargin;
}

double KvDbBaseLayoutPEImpl::rightMargin(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).rightMargin;
}

double KvDbBaseLayoutPEImpl::bottomMargin(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).bottomMargin;
}

double KvDbBaseLayoutPEImpl::leftMargin(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).leftMargin;
}

bool KvDbBaseLayoutPEImpl::isOverallViewportMissing(const KvRxObject* layout) const {
  const KvDbObjectId viewport = layoutOf(layout)->paperViewportId();
  return viewport.isNull() || viewport.objectErased() || !viewport.canLoad();
}

KvResult KvDbBaseLayoutPEImpl::blockExtents(const KvRxObject* layout,
                                            KvGeExtents3d& extents) const {
  const KvDbObjectPtr object = layoutOf(layout)->spaceBlockId().openOrThrow();
  const auto* block = static_cast<const KvDbBlockTableRecord*>(
      kvdbRequireArgument<KvDbBlockTableRecord>(object.get()).get());
  KvGeExtents3d box;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    KvDbObjectPtr item;
    if (id.openCore(item, KvDb::openForReading, false) != eOk) continue;
    const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(item.get());
    KvGeExtents3d own;
    if (entity && entity->geometricExtents(own) == eOk && own.isValidExtents())
      box.includeExtents(own);
  }
  extents = box;
  return box.isValidExtents() ? eOk : eInvalidExtents;
}

bool KvDbBaseLayoutPEImpl::usesStandardScale(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed);
}

void KvDbBaseLayoutPEImpl::standardScale(const KvRxObject* layout, double& factor) const {
  factor = settingsOf(*layoutOf(layout)).standardScale;
}

void KvDbBaseLayoutPEImpl::customScale(const KvRxObject* layout, double& numerator,
                                       double& denominator) const {
  const KvDbPlotSettingsImpl& s = settingsOf(*layoutOf(layout));
  numerator = s.customScaleNumerator;
  denominator = s.customScaleDenominator;
}

int16_t KvDbBaseLayoutPEImpl::plotType(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).plotType;
}

KvResult KvDbBaseLayoutPEImpl::plotTypeResult(const KvRxObject* layout, int32_t& type) const {
  try {
    type = plotType(layout);
  } catch (const KvError& error) {
    return error.resultCode();
  }
  return eOk;
}

KvString KvDbBaseLayoutPEImpl::plotViewName(const KvRxObject* layout) const {
  return layoutOf(layout)->fetchPlotViewName();
}

void KvDbBaseLayoutPEImpl::plotWindow(const KvRxObject* layout, double& xmin, double& ymin,
                                      double& xmax, double& ymax) const {
  const KvDbPlotSettingsImpl& s = settingsOf(*layoutOf(layout));
  xmin = s.plotWindowMin.x;
  ymin = s.plotWindowMin.y;
  xmax = s.plotWindowMax.x;
  ymax = s.plotWindowMax.y;
}

void KvDbBaseLayoutPEImpl::plotOrigin(const KvRxObject* layout, double& x, double& y) const {
  const KvDbPlotSettingsImpl& s = settingsOf(*layoutOf(layout));
  x = s.plotOrigin.x;
  y = s.plotOrigin.y;
}

int16_t KvDbBaseLayoutPEImpl::plotPaperUnits(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).paperUnits;
}

KvResult KvDbBaseLayoutPEImpl::plotPaperUnitsResult(const KvRxObject* layout,
                                                    int32_t& units) const {
  try {
    units = plotPaperUnits(layout);
  } catch (const KvError& error) {
    return error.resultCode();
  }
  return eOk;
}

KvDbObjectId KvDbBaseLayoutPEImpl::layoutBlockId(const KvRxObject* layout) const {
  return layoutOf(layout)->spaceBlockId();
}

bool KvDbBaseLayoutPEImpl::psLtScale(const KvRxObject* layout) const {
  return layoutOf(layout)->fetchPsltscale();
}

bool KvDbBaseLayoutPEImpl::layoutExtents(const KvRxObject* object, KvGePoint3d& minimum,
                                         KvGePoint3d& maximum) const {
  const KvDbLayoutPtr layout = layoutOf(object);
  if (isModel(*layout)) {
    const KvDbDatabase* db = layout->owningDatabase();
    minimum = db->fetchEXTMIN();
    maximum = db->fetchEXTMAX();
  } else {
    minimum = layout->fetchExtMin();
    maximum = layout->fetchExtMax();
  }
  return minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z;
}

int16_t KvDbBaseLayoutPEImpl::standardScaleType(const KvRxObject* layout) const {
  return settingsOf(*layoutOf(layout)).standardScaleType;
}

// ---- changing plot settings --------------------------------------------------------------------

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotConfigurationName(KvRxObject* layout,
                                                                 const KvString& name) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout& l) {
    s.deviceName = name;
    s.updateFileDependencies(l.owningDatabase());
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotLayoutFlags(KvRxObject* layout,
                                                           uint16_t flags) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.layoutFlags = flags;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPaperMargins(KvRxObject* layout, double left,
                                                        double bottom, double right,
                                                        double top) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.leftMargin = left;
    s.bottomMargin = bottom;
    s.rightMargin = right;
    s.topMargin = top;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPaperSize(KvRxObject* layout, double width,
                                                     double height) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.paperWidth = width;
    s.paperHeight = height;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setCanonicalMediaName(KvRxObject* layout,
                                                              const KvString& name) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.mediaName = name;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotOrigin(KvRxObject* layout,
                                                      const KvGePoint2d& origin) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.plotOrigin = origin;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotPaperUnits(KvRxObject* layout, int16_t units) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    if (units < 0 || units > 2) return eInvalidInput;
    s.paperUnits = units;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotRotation(KvRxObject* layout,
                                                        int16_t rotation) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    if (rotation < 0 || rotation > 3) return eInvalidInput;
    s.plotRotation = rotation;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotType(KvRxObject* layout, int16_t type) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    if (type < 0 || type > 5) return eInvalidInput;
    s.plotType = type;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotWindow(KvRxObject* layout, double xmin, double ymin,
                                                      double xmax, double ymax) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.plotWindowMin = KvGePoint2d(xmin, ymin);
    s.plotWindowMax = KvGePoint2d(xmax, ymax);
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setPlotViewId(KvRxObject* layout,
                                                      KvDbObjectId viewId) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.plotViewId = viewId;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setCustomScale(KvRxObject* layout, double numerator,
                                                       double denominator) const {
  return changeSettings(layout, false, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    if (!isPositiveNumber(numerator) || !isPositiveNumber(denominator)) return eInvalidInput;
    s.customScaleNumerator = numerator;
    s.customScaleDenominator = denominator;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setCurrentStyleSheet(KvRxObject* layout,
                                                             const KvString& name) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout& l) {
    s.styleSheetName = name;
    s.updateFileDependencies(l.owningDatabase());
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setStandardScaleType(KvRxObject* layout,
                                                             int16_t type) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    s.standardScaleType = type;
    return eOk;
  });
}

KvResult KvDbSetBasePlotSettingsPEImpl::setStandardScale(KvRxObject* layout, double factor) const {
  return changeSettings(layout, true, [&](KvDbPlotSettingsImpl& s, KvDbLayout&) {
    if (!isPositiveNumber(factor)) return eInvalidInput;
    s.standardScale = factor;
    return eOk;
  });
}

// ---- visual styles and materials ---------------------------------------------------------------

KvString KvDbBaseVisualStylePEImpl::visualStyleName(const KvRxObject* object) const {
  if (!object) return KvString();
  const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::cast(object);
  const KvDbObjectId owner = style->ownerObjectId();
  if (owner.isNull() || owner.objectErased()) throw KvError(eInvalidOwnerObject);
  const KvDbObjectPtr ownerObject = owner.openOrThrow();
  KvRxClass* dictionaryClass = kvdbBuiltinClass(KvDbBuiltinType::kDictionary);
  if (!ownerObject->isKindOf(dictionaryClass))
    kvrxThrowNotThatKindOfClass(ownerObject->dynamicClass(), dictionaryClass);
  return static_cast<const KvDbDictionary*>(ownerObject.get())->keyOfId(style->id());
}

bool KvDbBaseVisualStylePEImpl::isInternalUseOnly(const KvRxObject* object) const {
  return object && KvDbVisualStyle::cast(object)->isInternalUseOnly();
}

KvString KvDbBaseMaterialPEImpl::materialName(const KvRxObject* object) const {
  return object ? KvDbMaterial::cast(object)->fetchName() : KvString();
}

bool KvDbBaseMaterialPEImpl::isStandardMaterial(const KvRxObject* object) const {
  if (!object) return false;
  const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::cast(object);
  KvDbDatabase* db = material->owningDatabase();
  if (!db) return false;
  const KvDbObjectId id = material->id();
  return id == db->byBlockMaterialId() || id == db->byLayerMaterialId() ||
         id == db->globalMaterialId();
}

// ---- registration ------------------------------------------------------------------------------

void kvdbAttachObjectProtocolExtensions() {
  KvDbLayout::staticClass()->addExtension(KvDbBaseLayoutPE::staticClass(), &gLayoutPE);
  KvDbLayout::staticClass()->addExtension(KvDbSetBasePlotSettingsPE::staticClass(),
                                          &gSetPlotSettingsPE);
  KvDbVisualStyle::staticClass()->addExtension(KvDbBaseVisualStylePE::staticClass(),
                                               &gVisualStylePE);
  KvDbMaterial::staticClass()->addExtension(KvDbBaseMaterialPE::staticClass(), &gMaterialPE);
}

void kvdbDetachObjectProtocolExtensions() {
  if (KvRxClass* c = KvDbMaterial::staticClass())
    c->removeExtension(KvDbBaseMaterialPE::staticClass());
  if (KvRxClass* c = KvDbVisualStyle::staticClass())
    c->removeExtension(KvDbBaseVisualStylePE::staticClass());
  if (KvRxClass* c = KvDbLayout::staticClass()) {
    c->removeExtension(KvDbSetBasePlotSettingsPE::staticClass());
    c->removeExtension(KvDbBaseLayoutPE::staticClass());
  }
}

#include "KvRuntimeInterfaces.h"

KV_RX_DEFINE_MEMBERS(KvFont, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvFontServices, KvRxObject, nullptr)

bool KvFontServices::trueTypeFileName(const KvFontDescriptor&, KvString&,
                                      KvDbBaseHostAppServices*) {
  return false;
}

bool KvFontServices::fontSearchPaths(KvArray<KvString>&, KvDbBaseHostAppServices*) { return false; }

void KvFontServices::collectFiles(KvArray<KvString>&, const KvString&, const KvString&) {}

KvString KvFontServices::mappedFontName(const KvString&, KvDbBaseHostAppServices*) {
  return KvString();
}

KvResult KvFont::loadFromStream(KvStreamBuf*) { return eNotApplicable; }

KvResult KvFont::drawCharacter(uint32_t, KvGePoint2d&, KvGiConveyorGeometry*,
                               const KvCharacterParams&) {
  return eCharacterNotFound;
}

KvResult KvFont::drawCharacterInDraw(uint32_t, KvGePoint2d&, KvGiCommonDraw*,
                                     const KvCharacterParams&) {
  return eCharacterNotFound;
}

void KvFont::characterDecorations(uint32_t, KvGePoint2d&, KvGePoint3d*, KvGePoint3d*,
                                  const KvCharacterParams&) {}
KV_RX_DEFINE_MEMBERS(KvGsModel, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCache, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsLight, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsModule, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsDevice, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsView, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvPsPlotStyleServices, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvPsPlotStyleTable, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvPsPlotStyle, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxThreadPoolService, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvApcAtom, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvApcQueue, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPoolThread, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPoolEvent, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPoolThreadGroup, KvRxObject, nullptr)

void KvApcAtom::run(intptr_t) {}
KV_RX_DEFINE_MEMBERS(KvRxRasterServices, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPdfToRasterServices, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvPdf2ImageConverter, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLayerOverrides, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiAuxiliaryData, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiDrawableSelectPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxOverrule, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbSelectionMethod, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbVisualSelection, KvDbSelectionMethod, nullptr)
KV_RX_DEFINE_MEMBERS(KvSelectionSetIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvSelectionSet, KvRxObject, nullptr)

bool KvRxOverrule::isApplicable(const KvRxObject*) const { return true; }

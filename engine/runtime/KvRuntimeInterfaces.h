#pragma once

// Interfaces whose runtime classes the runtime registers when it starts, for the subsystems that
// implement them: fonts, graphics system, plot styles, raster and PDF services, selection sets,
// overrules, thread pools, units formatting. Each is a class object with its name and parent;
// what the interface offers is declared where it is implemented.

#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvFont, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvFontServices, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsModel, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsCache, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsLight, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsModule, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvGsDevice, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsView, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvPsPlotStyleServices, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvPsPlotStyleTable, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvPsPlotStyle, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvRxThreadPoolService, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvRxRasterServices, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvRxPdfToRasterServices, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvPdf2ImageConverter, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiLayerOverrides, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiAuxiliaryData, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiDrawableSelectPE, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvRxOverrule, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvDbSelectionMethod, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvDbVisualSelection, KvDbSelectionMethod)
KV_RX_DECLARE_INTERFACE(KvSelectionSetIterator, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvSelectionSet, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvUnitsFormatter, KvRxObject)

#ifndef KV_GI_MODULE_CLASSES_H
#define KV_GI_MODULE_CLASSES_H

// The classes that the graphics interface module registers while it is loaded. Those whose
// operations live elsewhere in the graphics pipeline (clipping, linetypes, materials) have only
// their runtime-class members here; the module registers them all so that the class tree is
// complete, and the libraries that implement them install their pseudo-constructors.

#include <span>

#include "KvGiBrep.h"
#include "KvGiClasses.h"
#include "KvGiContextualColors.h"
#include "KvGiDgLinetypeTraits.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiConveyorNodes.h"
#include "KvGiGeometryMetafile.h"
#include "KvGiLinetypeApplier.h"
#include "KvGiLinetyper.h"
#include "KvGiMapperItems.h"
#include "KvGiMaterialItems.h"
#include "KvGiMetafiler.h"
#include "KvGiNoiseGenerator.h"
#include "KvGiPlotGenerator.h"
#include "KvGiPolyline.h"
#include "KvGiProceduralGenerator.h"
#include "KvGiProgressiveMesh.h"
#include "KvGiProjector.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvGiRasterImage;
class KvString;

KV_RX_DECLARE_INTERFACE(KvGiHlrResults, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiHLRemover, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiModelSection, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiSectionGeometryMap, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiSectionGeometryManager, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiOrthoClipper, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiOrthoPrismIntersector, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiOrthoClipperEx, KvGiOrthoClipper)
KV_RX_DECLARE_INTERFACE(KvGiSectionGeometryOutput, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiCuttedGeometryOutput, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiClippedGeometryConnector, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiPerspectivePreprocessor, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiRectIntersDetector, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiSelector, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiSpatialFilter, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiSelectProc, KvGiConveyorNode)
// Loads raster images for the drawing contexts of a class (registered on that class).
class KvGiRasterImageLoaderPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageLoaderPE)
 public:
  // The image of the file that the name (searched for with the hint) stands for in the database,
  // which may be null; null when nothing can be read.
  virtual KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName,
                                                      KvDbDatabase* database,
                                                      int32_t searchHint) const = 0;
};
KV_RX_DECLARE_INTERFACE(KvGiTransientManager, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiTransientManagerPE, KvRxObject)
// Records whatever reaches its geometry and plays it into another geometry on demand.
class KvGiGeometryRecorderPlayer : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiGeometryRecorderPlayer)
 public:
  // The geometry that records; owned by the player.
  virtual KvGiConveyorGeometry& geometry() = 0;
  // Plays everything recorded since the last rewind into the destination.
  virtual void play(KvGiConveyorGeometry& destination) = 0;
  // Starts a new recording; the pages stay allocated.
  virtual void rewind() = 0;
};
KV_RX_DECLARE_INTERFACE(KvGiCollideProc, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiShellToolkit, KvRxObject)

using KvGiClassFunction = void (*)();
// The registrations in load order (parents first) and the removals in unload order.
std::span<const KvGiClassFunction> kvgiModuleClassRegistrations();
std::span<const KvGiClassFunction> kvgiModuleClassRemovals();

#endif  // KV_GI_MODULE_CLASSES_H

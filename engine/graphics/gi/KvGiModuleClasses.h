#ifndef KV_GI_MODULE_CLASSES_H
#define KV_GI_MODULE_CLASSES_H

// The classes that the graphics interface module registers while it is loaded. Those whose
// operations live elsewhere in the graphics pipeline (clipping, linetypes, materials) have only
// their runtime-class members here; the module registers them all so that the class tree is
// complete, and the libraries that implement them install their pseudo-constructors.

#include <span>

#include "KvArray.h"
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
class KvGiDrawable;
// Shows drawables that belong to no database in chosen views of a device, apart from the views'
// regular contents. Drawing modes are 0 to 5; an empty list of viewport ids stands for every view.
class KvGiTransientManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiTransientManager)
 public:
  virtual bool placeTransient(KvGiDrawable* drawable, int32_t mode, int32_t order,
                              const KvArray<uint32_t>& viewportIds) = 0;
  virtual bool removeTransient(KvGiDrawable* drawable, const KvArray<uint32_t>& viewportIds) = 0;
  virtual bool removeTransientGroup(int32_t mode, int32_t order,
                                    const KvArray<uint32_t>& viewportIds) = 0;
  virtual void refreshTransient(KvGiDrawable* drawable, const KvArray<uint32_t>& viewportIds) = 0;
  virtual bool placeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) = 0;
  virtual bool removeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) = 0;
  virtual void refreshChildTransient(KvGiDrawable* child, KvGiDrawable* parent) = 0;
  // 0: mode out of range or no free order; 1: the order is free as it is; 2: the order was
  // replaced by the smallest free one.
  virtual int32_t findFreeOrder(int32_t mode, int32_t& order,
                                const KvArray<uint32_t>& viewportIds) = 0;
  // The device lets the manager go or is going away: when it is the manager's own, everything
  // shown is taken out of its views and the device is forgotten, so a manager that a client
  // still holds never reaches a freed device.
  virtual void detachFromDevice(KvRxObject* /*device*/) {}
};
// Reaches the transient manager of a device.
class KvGiTransientManagerPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiTransientManagerPE)
 public:
  // No new reference; null when the object has none.
  virtual KvGiTransientManager* transientManagerOf(KvRxObject* object) const = 0;
  virtual void assignTransientManager(KvRxObject* object, KvGiTransientManager* manager) const = 0;
};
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

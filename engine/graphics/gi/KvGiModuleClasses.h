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
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvMutex.h"
#include "KvGiDrawable.h"

class KvDbDatabase;
class KvGiRasterImage;
class KvString;

KV_RX_DECLARE_INTERFACE(KvGiHlrResults, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiHLRemover, KvGiConveyorNode)
KV_RX_DECLARE_INTERFACE(KvGiModelSection, KvGiConveyorNode)
class KvGiPathNode;
// The section geometry of one entity under one section: what the vectorizer draws in place of
// the entity while the section is live.
struct KvGiSectionGeometryRecord {
  KvArray<KvSmartPtr<KvGiDrawable>> boundaryEntities;
  KvArray<KvSmartPtr<KvGiDrawable>> fillEntities;
  KvArray<KvSmartPtr<KvGiDrawable>> backgroundEntities;
  KvArray<KvSmartPtr<KvGiDrawable>> foregroundEntities;
  int32_t foregroundFaceTransparency = 50;
  int32_t foregroundEdgeTransparency = 50;
  // For the record's readers.
  KvMutexAux mutex;
};
// The cache of section geometry per section and per entity path; records stay owned by the map
// and valid until it is cleared or destroyed. No lookup may run while it is cleared.
class KvGiSectionGeometryMap : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiSectionGeometryMap)
 public:
  virtual KvGiSectionGeometryRecord* getGeometry(const KvGiDrawable* section,
                                                 const KvGiPathNode* path,
                                                 const KvGiDrawable* entity,
                                                 const KvGeMatrix3d& matrix) = 0;
  virtual void clear() = 0;
};
// The live sections of a drawing as the graphics system meets them.
class KvGiSectionGeometryManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiSectionGeometryManager)
 public:
  // The block's live section with its settings id; null when the block does not own it.
  virtual KvGiObjectId findLiveSection(KvGiObjectId blockId, KvGiObjectId& settingsId) = 0;
  // A live section outside any drawing; top and bottom may be null. The second argument is not
  // read.
  virtual KvSmartPtr<KvGiDrawable> createLiveSection(KvDbDatabase* database, const void* unused,
                                                     const KvArray<KvGePoint3d>& points,
                                                     const KvGeVector3d& verticalDirection,
                                                     const double* topHeight,
                                                     const double* bottomHeight) = 0;
  virtual bool isLiveSection(const KvGiDrawable* drawable) = 0;
  // The entity's section geometry under the matrix into the record; the last argument is not
  // read.
  virtual bool generateForEntity(const KvGiDrawable* section, const KvGiDrawable* entity,
                                 const KvGeMatrix3d& matrix, KvGiSectionGeometryRecord& record,
                                 void* unused) = 0;
  virtual KvSmartPtr<KvGiSectionGeometryMap> createMap() = 0;
  // 1 wholly in front of every segment's plane, -1 wholly behind every one, 0 otherwise, -2 for
  // what is no plane section.
  virtual int32_t classifyExtents(const KvGiDrawable* section, const KvGeExtents3d& box) = 0;
};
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

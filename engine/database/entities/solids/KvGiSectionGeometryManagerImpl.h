// The section geometry service that drawing contexts make by its class name for the views, and
// the cache of section geometry it makes: the graphics system draws a drawing with its live
// section applied through them, each entity cut once per section however often it is drawn.
#ifndef KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H
#define KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H

#include <map>
#include <memory>
#include <vector>

#include "KvGiModuleClasses.h"
#include "KvMutex.h"
#include "KvRxClass.h"

// Holds nothing: any number of maps may be made from it, and each must not outlive it.
class KvGiSectionGeometryManagerImpl : public KvGiSectionGeometryManager {
  KV_RX_DECLARE_MEMBERS(KvGiSectionGeometryManagerImpl)
 public:
  KvGiObjectId findLiveSection(KvGiObjectId blockId, KvGiObjectId& settingsId) override;
  // With either height a volume section; with neither a boundary section when the first point
  // is the last, else a plane section. Live, with settings of its own that show the foreground
  // opaque and no fill hatch. An empty point array raises eInvalidIndex.
  KvSmartPtr<KvGiDrawable> createLiveSection(KvDbDatabase* database, const void* unused,
                                             const KvArray<KvGePoint3d>& points,
                                             const KvGeVector3d& verticalDirection,
                                             const double* topHeight,
                                             const double* bottomHeight) override;
  bool isLiveSection(const KvGiDrawable* drawable) override;
  // The results lie in the entity's own coordinates: a matrix the entity cannot take moves a
  // copy of the section instead. A section in no database gives no boundary, and its foreground
  // takes the entity's common properties.
  bool generateForEntity(const KvGiDrawable* section, const KvGiDrawable* entity,
                         const KvGeMatrix3d& matrix, KvGiSectionGeometryRecord& record,
                         void* unused) override;
  KvSmartPtr<KvGiSectionGeometryMap> createMap() override;
  int32_t classifyExtents(const KvGiDrawable* section, const KvGeExtents3d& box) override;
};

struct KvGiSectionGeometrySlot {
  KvMutexAux mutex;
  std::unique_ptr<KvGiSectionGeometryRecord> record;
};

struct KvGiSectionGeometryEntry {
  std::map<KvGiObjectId, std::unique_ptr<KvGiSectionGeometrySlot>> byDrawableId;
  // Arrays order element by element; a prefix orders before the longer array.
  std::map<std::vector<KvGiObjectId>, std::unique_ptr<KvGiSectionGeometrySlot>> byPath;
  KvMutexAux byDrawableIdMutex;
  KvMutexAux byPathMutex;
};

// A record once made is never made again until clear: the map does not watch the section or the
// entities, and whoever owns it clears it when they change. A failed generation is remembered as
// a slot without record.
class KvGiSectionGeometryMapImpl : public KvGiSectionGeometryMap {
 public:
  explicit KvGiSectionGeometryMapImpl(KvGiSectionGeometryManagerImpl* manager)
      : manager_(manager) {}
  ~KvGiSectionGeometryMapImpl() override { clear(); }

  KvGiSectionGeometryRecord* getGeometry(const KvGiDrawable* section, const KvGiPathNode* path,
                                         const KvGiDrawable* entity,
                                         const KvGeMatrix3d& matrix) override;
  void clear() override;

 private:
  std::map<KvGiObjectId, std::unique_ptr<KvGiSectionGeometryEntry>> storedSections_;
  std::map<const KvGiDrawable*, std::unique_ptr<KvGiSectionGeometryEntry>> transientSections_;
  KvGiSectionGeometryManagerImpl* manager_;
  KvMutexAux mutex_;
};

#endif  // KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H

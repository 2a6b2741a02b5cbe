// What the generation of section geometry and the modeller's share of it hand each other for
// the cut of one entity: the caller's four result lists (filled in place), the intermediate
// cut faces, what is to be produced, and the section with its settings.
#ifndef KV_DB_SECTION_GEOMETRY_CONTEXT_H
#define KV_DB_SECTION_GEOMETRY_CONTEXT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvDbSectionSettings.h"

class KvDbSection;

struct KvDbSectionGeometryContext {
  // The lists are the caller's and must outlive the context; they are emptied here.
  KvDbSectionGeometryContext(KvArray<KvDbEntityPtr>& background, KvArray<KvDbEntityPtr>& foreground,
                             KvArray<KvDbEntityPtr>& boundary, KvArray<KvDbEntityPtr>& fill)
      : backgroundEntities(background),
        foregroundEntities(foreground),
        boundaryEntities(boundary),
        fillEntities(fill) {
    background.clear();
    foreground.clear();
    boundary.clear();
    fill.clear();
  }
  KvDbSectionGeometryContext(const KvDbSectionGeometryContext&) = delete;
  KvDbSectionGeometryContext& operator=(const KvDbSectionGeometryContext&) = delete;

  KvArray<KvDbEntityPtr>& backgroundEntities;
  KvArray<KvDbEntityPtr>& foregroundEntities;
  KvArray<KvDbEntityPtr>& boundaryEntities;
  KvArray<KvDbEntityPtr>& fillEntities;
  // For each piece of the cutting body, the part of it inside the entity's body: the cut faces.
  KvArray<KvDbEntityPtr> workEntities;
  bool backgroundVisible = false;
  bool foregroundVisible = false;
  bool boundaryVisible = false;
  bool fillVisible = false;
  // Set only while the modeller cuts a copy of the entity by the section plane.
  bool redoSectionPass = false;
  // Not owned.
  KvDbSection* section = nullptr;
  KvSmartPtr<KvDbSectionSettings> settings;
  // 1 live section, 2 2D section, 4 3D section.
  int32_t sectionType = 1;
  KvDbEntityPtr entity;
};

#endif  // KV_DB_SECTION_GEOMETRY_CONTEXT_H

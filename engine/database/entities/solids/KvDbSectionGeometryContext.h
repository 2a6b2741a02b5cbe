// What a section's geometry generation and the cut entity's modeller share for one cut: the
// caller's four result lists (filled in place), the cut faces gathered in between and what the
// section's settings ask to be produced. Lives on the generating call's stack.
#ifndef KV_DB_SECTION_GEOMETRY_CONTEXT_H
#define KV_DB_SECTION_GEOMETRY_CONTEXT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvDbSectionSettings.h"

class KvDbSection;

struct KvDbSectionGeometryContext {
  // Empties the four lists and reads the visibilities from the section's settings; with
  // useLiveSettings those of the live section type. Without settings every kind counts as
  // visible and settings stays null (the generation refuses such a section).
  KvDbSectionGeometryContext(KvDbSection* section, bool useLiveSettings,
                             KvArray<KvDbEntityPtr>& background,
                             KvArray<KvDbEntityPtr>& foreground,
                             KvArray<KvDbEntityPtr>& boundary, KvArray<KvDbEntityPtr>& fill);
  KvDbSectionGeometryContext(const KvDbSectionGeometryContext&) = delete;
  KvDbSectionGeometryContext& operator=(const KvDbSectionGeometryContext&) = delete;

  KvArray<KvDbEntityPtr>& backgroundEntities;
  KvArray<KvDbEntityPtr>& foregroundEntities;
  KvArray<KvDbEntityPtr>& boundaryEntities;
  KvArray<KvDbEntityPtr>& fillEntities;
  // Per piece of the exploded cutting body, the part of it inside the cut body: the cut faces.
  KvArray<KvDbEntityPtr> workEntities;
  bool backgroundVisible = true;
  bool foregroundVisible = true;
  bool boundaryVisible = true;
  bool fillVisible = true;
  // Set only while the modeller cuts a copy of the entity by the section plane itself.
  bool redoSectionPass = false;
  KvDbSection* section = nullptr;
  KvSmartPtr<KvDbSectionSettings> settings;
  // 1 live, 2 2D, 4 3D.
  int32_t sectionType = 1;
  KvDbEntityPtr entity;
};

#endif  // KV_DB_SECTION_GEOMETRY_CONTEXT_H

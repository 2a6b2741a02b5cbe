// What the round-trip tests of solid-model data compare: every entity of every block by handle
// and class, the data of the regions, 3D solids, bodies and surfaces (with a surface's
// isoline counts), and the thumbnails of the drawing's
// data storage; and the comparison, which names what differs rather than printing the bytes.
#ifndef KV_SOLID_MODEL_SNAPSHOT_H
#define KV_SOLID_MODEL_SNAPSHOT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDbSymbolTable.h"
#include "KvDsRecordIndex.h"

struct KvSolidModelEntry {
  std::string className;
  std::vector<uint8_t> data;
  int32_t format = -1;
  // A surface's U and V isoline counts; empty for the other classes.
  std::string isolines;
  bool operator==(const KvSolidModelEntry&) const = default;
};

struct KvSolidModelSnapshot {
  std::map<uint64_t, std::string> entities;
  std::map<uint64_t, KvSolidModelEntry> solids;
  std::multimap<uint64_t, std::vector<uint8_t>> thumbnails;
};

inline bool kvIsSolidModelClass(const KvRxClass* c) {
  return c == KvDbRegion::staticClass() || c == KvDb3dSolid::staticClass() ||
         c == KvDbBody::staticClass() ||
         (c && (c == KvDbSurface::staticClass() || c == KvDbPlaneSurface::staticClass()));
}

// Every block's entities, model and paper space included. Each walk is bounded by the
// drawing's handles, so a broken chain cannot loop.
inline KvSolidModelSnapshot kvSolidModelSnapshotOf(KvDbDatabase* drawing) {
  KvSolidModelSnapshot s;
  const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
  const KvDbSymbolTablePtr blocks =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvDbBlockTableRecordPtr::fromObject(it->recordId().openOrThrow().get());
    KvDbObjectId id = block->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = block->nextEntityId(id)) {
      if (id.objectErased()) continue;
      const KvSmartPtr<KvDbObject> object = id.openOrThrow();
      const KvRxClass* c = object->dynamicClass();
      const uint64_t handle = uint64_t(id.handleValue());
      s.entities[handle] = c->className().toAnsi();
      if (kvIsSolidModelClass(c)) {
        const KvDbEntity& e = *KvDbEntity::cast(object.get());
        s.solids[handle] = {c->className().toAnsi(), kvdbModelerDataOf(e), kvdbModelerFormatOf(e),
                            std::string()};
        if (const KvSmartPtr<KvDbSurface> surface = KvDbSurface::query(object.get()))
          s.solids[handle].isolines = std::to_string(surface->fetchUIsolines()) + " " +
                                      std::to_string(surface->fetchVIsolines());
      }
    }
  }
  s.thumbnails = kvdsRecordIndexOf(drawing).records(KvDsRecordIndex::kThumbnailSchema);
  return s;
}

inline std::string kvHandleText(uint64_t handle) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(handle));
  return text;
}

inline void kvExpectSameSolidModels(const KvSolidModelSnapshot& want,
                                    const KvSolidModelSnapshot& got) {
  EXPECT_TRUE(got.entities == want.entities)
      << got.entities.size() << " model-space entities for " << want.entities.size()
      << ", or their handles or classes differ";
  for (const auto& [handle, solid] : want.solids) {
    const auto found = got.solids.find(handle);
    if (found == got.solids.end()) {
      ADD_FAILURE() << solid.className << " " << kvHandleText(handle) << " is gone";
      continue;
    }
    EXPECT_EQ(found->second.className, solid.className) << kvHandleText(handle);
    EXPECT_EQ(found->second.format, solid.format) << kvHandleText(handle);
    EXPECT_EQ(found->second.isolines, solid.isolines) << kvHandleText(handle);
    EXPECT_TRUE(found->second.data == solid.data)
        << solid.className << " " << kvHandleText(handle) << ": " << found->second.data.size()
        << " data bytes back for " << solid.data.size();
  }
  EXPECT_EQ(got.solids.size(), want.solids.size()) << "regions, solids, bodies and surfaces";
  EXPECT_EQ(got.thumbnails.size(), want.thumbnails.size()) << "thumbnails";
  EXPECT_TRUE(got.thumbnails == want.thumbnails) << "thumbnail handles or bytes differ";
}

#endif  // KV_SOLID_MODEL_SNAPSHOT_H

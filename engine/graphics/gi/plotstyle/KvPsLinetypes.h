#ifndef KV_PS_LINETYPES_H
#define KV_PS_LINETYPES_H

// The 30 fixed dash patterns that plot styles name by index (1 to 30; 0 is solid and 31 the
// object's own linetype), made into linetype records for the linetype applier and, for raster
// devices, into dash lengths in pixels and 16-bit stipple masks. One table for the process; its
// parts are built on demand under its lock. The graphics module creates the lock when it loads
// and releases every part when it unloads.

#include <cstdint>
#include <mutex>

#include "KvArray.h"
#include "KvGiLinetype.h"

class KvPsLinetypes {
 public:
  // Bits naming the parts.
  static constexpr uint32_t kRecords = 1;
  static constexpr uint32_t kPixelPatterns = 2;
  static constexpr uint32_t kStippleMasks = 4;
  static constexpr uint32_t kAllParts = 7;
  static constexpr int32_t kIndexCount = 31;

  struct PixelPattern {
    int32_t count = 0;
    int32_t lengths[20] = {};
  };
  struct StippleMask {
    uint16_t factor = 0;
    uint16_t mask = 0xFFFF;
  };

  // The table, after ensure(parts) when parts is not 0.
  static KvPsLinetypes& instance(uint32_t parts);

  // Creates the lock when there is none and builds every named part not yet built (records,
  // then pixel patterns, then masks). With parts 0 only the lock comes to be.
  void ensure(uint32_t parts);
  // False without a lock; else whether every named part is built.
  bool hasParts(uint32_t parts) const;
  // The table when its records are built; else raises eNotInitializedYet.
  KvPsLinetypes& linetypesReady();
  // Nothing without a lock. The records are emptied; the pixel patterns and masks are marked for
  // building again. All three parts (7) also remove the lock.
  void release(uint32_t parts);

  // Read directly by the plot generator while the records are built.
  const KvArray<KvGiLinetype>& records() const { return records_; }
  // Indices 0 to 30; raise eInvalidIndex outside them.
  const PixelPattern& pixelPattern(int32_t index) const;
  const StippleMask& stippleMask(int32_t index) const;

 private:
  KvPsLinetypes() = default;
  void buildRecords();
  void buildPixelPatterns();
  void buildStippleMasks();

  // The lock is always there as an object; whether the table has one is this flag, kept under
  // the object so that creating and removing it race with nothing.
  mutable std::mutex section_;
  bool hasLock_ = false;
  bool initialised_ = false;
  bool recordsBuilt_ = false, pixelsBuilt_ = false, masksBuilt_ = false;
  KvArray<KvGiLinetype> records_;
  PixelPattern pixels_[kIndexCount];
  StippleMask masks_[kIndexCount];
};

#endif  // KV_PS_LINETYPES_H

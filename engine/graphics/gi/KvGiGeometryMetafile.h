// A recorded sequence of primitives and trait changes that replays into any conveyor geometry,
// as often as needed: a singly linked list of records, each owning copies of what it replays.
// The records themselves are made by the metafiler and the traits recorders.
#ifndef KV_GI_GEOMETRY_METAFILE_H
#define KV_GI_GEOMETRY_METAFILE_H

#include <cstddef>
#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiConveyorContext;
class KvGiConveyorGeometry;

class KvGiGeometryMetafile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiGeometryMetafile)
 public:
  class Record {
   public:
    virtual ~Record() = default;
    // Records live in the record storage (the graphics module's allocator while it is loaded).
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;
    // Makes the recorded call again on the geometry (trait records: on the context's traits).
    virtual void play(KvGiConveyorGeometry& geometry, KvGiConveyorContext* context) const = 0;
    // A figure for cache accounting, not an exact allocation size.
    virtual uint64_t memoryUsage() const { return 8; }

    Record* next = nullptr;
  };

  KvGiGeometryMetafile() = default;
  ~KvGiGeometryMetafile() override;
  KvGiGeometryMetafile(const KvGiGeometryMetafile&) = delete;
  KvGiGeometryMetafile& operator=(const KvGiGeometryMetafile&) = delete;

  // The sum of the records' figures; 0 for an empty metafile.
  virtual uint64_t memoryUsage() const;
  // Every record in list order with the same geometry and context.
  void play(KvGiConveyorGeometry& geometry, KvGiConveyorContext* context) const;

  Record* firstRecord() const { return first_; }
  // The list belongs to the metafile from here on.
  void setFirstRecord(Record* record) { first_ = record; }
  Record* lastRecord() const;

  // A new empty metafile holding one reference.
  // A counted metafile in its own store (the graphics module's second allocator while it is
  // loaded), apart from its records; the class object makes the same.
  static KvSmartPtr<KvGiGeometryMetafile> createInstance();

 private:
  Record* first_ = nullptr;
};

#endif  // KV_GI_GEOMETRY_METAFILE_H

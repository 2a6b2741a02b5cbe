// The layer index of a block (DXF "LAYER_INDEX"): per layer name, the number of the block's
// entities on it and an id buffer holding their ids, kept as the file said and written back
// unchanged.
#ifndef KV_DB_LAYER_INDEX_H
#define KV_DB_LAYER_INDEX_H

#include <cstdint>
#include <vector>

#include "KvDbFilteredBlockIterator.h"
#include "KvDbIndex.h"
#include "KvString.h"

class KvDbIdBufferIterator;

class KvDbLayerIndex : public KvDbIndex {
 public:
  // Registered as "AcDbLayerIndex" (DXF "LAYER_INDEX", application "ObjectDBX Classes").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLayerIndex> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerIndex>::fromObject(object);
  }
  static KvSmartPtr<KvDbLayerIndex> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerIndex>::queryFrom(object);
  }
  static KvRxObjectPtr newInstanceForClass();
  static KvSmartPtr<KvDbLayerIndex> createInstance();

  KvDbLayerIndex();
  ~KvDbLayerIndex() override;

  // Null for a null filter, and while the index is not up to date or the filter names a layer
  // the drawing lacks; eNotThatKindOfClass (raised) for a filter that is no layer filter.
  KvSmartPtr<KvDbFilteredBlockIterator> newIterator(const KvDbFilter* filter) const override;

  // The entries as read; appendEntry needs the index open for write, and the index becomes the
  // owner of the id buffer.
  int32_t entryCount() const;
  void entryAt(int32_t index, KvString& layerName, int32_t& entityCount,
               KvDbObjectId& idBuffer) const;
  void appendEntry(const KvString& layerName, int32_t entityCount, KvDbObjectId idBuffer);

  // DWG: the entry count, then per entry its count, name and id buffer (hard owner); only file
  // and id filers carry the entries. DXF: subclass "AcDbLayerIndex", then per entry 8 name,
  // 360 id buffer and 90 count.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbLayerIndexPtr = KvSmartPtr<KvDbLayerIndex>;

// The ids a layer index records for the layers of a filter: layer by layer in the filter's
// order, each layer's ids in the order of its id buffer.
class KvDbLayerIndexIterator : public KvDbFilteredBlockIterator {
  KV_RX_DECLARE_MEMBERS(KvDbLayerIndexIterator)
 public:
  // The open error of an id buffer that does not open (the null id of a layer the index does
  // not list included) is raised.
  static KvSmartPtr<KvDbLayerIndexIterator> create(const KvDbLayerIndex* index,
                                                   const KvDbFilter* filter);

  void start() override;
  KvDbObjectId nextId() override;
  KvDbObjectId currentId() const override;
  bool seekId(KvDbObjectId id) override;
  double expectedHitRatio() const override { return 0.0; }
  bool isAccepted(KvDbObjectId) const override { return true; }

 protected:
  KvDbLayerIndexIterator() = default;
  void build(const KvDbLayerIndex* index, const KvDbFilter* filter);

 private:
  // From the sub-iterator at the place on, the first that holds ids, started; done when none.
  void settleFrom(size_t place);

  KvSmartPtr<KvDbLayerIndex> index_;
  std::vector<KvSmartPtr<KvDbIdBufferIterator>> layers_;
  size_t position_ = 0;  // layers_.size() when done
};

#endif  // KV_DB_LAYER_INDEX_H

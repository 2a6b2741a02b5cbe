// The spatial index of a block (DXF "SPATIAL_INDEX"). Its data is kept opaque; an index read from
// a file takes itself out of its dictionary and erases itself while it is read, so that no
// output carries an index the system cannot keep up to date.
#ifndef KV_DB_SPATIAL_INDEX_H
#define KV_DB_SPATIAL_INDEX_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbIndex.h"

class KvDbSpatialIndex : public KvDbIndex {
 public:
  // Registered as "AcDbSpatialIndex" (DXF "SPATIAL_INDEX", application "AutoCAD 2000").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSpatialIndex> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSpatialIndex>::fromObject(object);
  }
  static KvSmartPtr<KvDbSpatialIndex> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSpatialIndex>::queryFrom(object);
  }
  static KvRxObjectPtr newInstanceForClass();
  static KvSmartPtr<KvDbSpatialIndex> createInstance();

  KvDbSpatialIndex();
  ~KvDbSpatialIndex() override;

  // Serves no filter: null.
  KvSmartPtr<KvDbFilteredBlockIterator> newIterator(const KvDbFilter* filter) const override;

  // The opaque data; putData needs the index open for write.
  void putData(const double reals[6], const KvArray<uint8_t>& bytes,
               const KvArray<KvDbObjectId>& entities);
  void getData(double reals[6], KvArray<uint8_t>& bytes, KvArray<KvDbObjectId>& entities) const;

  // DWG: six reals, the byte count and bytes, the id count and the ids (soft pointers; a file
  // keeps the live ones). DXF: subclass "AcDbSpatialIndex", six 40 groups, 90 id count, 330 per
  // id, 90 byte count, 310 chunks, then 1 "END ACDBSPATIALINDEX BINARY DATA". Reading from a file
  // (and any DXF reading that finds the subclass) removes and erases the index.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 private:
  void dropFromFile();
};

using KvDbSpatialIndexPtr = KvSmartPtr<KvDbSpatialIndex>;

#endif  // KV_DB_SPATIAL_INDEX_H

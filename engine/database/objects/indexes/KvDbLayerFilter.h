// A layer filter (DXF "LAYER_FILTER"): the entities of a block that lie on some layers, a query
// that a layer index of the block answers.
#ifndef KV_DB_LAYER_FILTER_H
#define KV_DB_LAYER_FILTER_H

#include <cstdint>

#include "KvDbSpatialFilter.h"
#include "KvString.h"

class KvDbDatabase;

// Getters need the filter open for read, addLayer open for write.
class KvDbLayerFilter : public KvDbFilter {
 public:
  // Registered as "AcDbLayerFilter" (DXF "LAYER_FILTER", application "ObjectDBX Classes").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLayerFilter> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerFilter>::fromObject(object);
  }
  static KvSmartPtr<KvDbLayerFilter> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerFilter>::queryFrom(object);
  }
  static KvRxObjectPtr newInstanceForClass();
  static KvSmartPtr<KvDbLayerFilter> createInstance();

  KvDbLayerFilter();
  ~KvDbLayerFilter() override;

  int32_t layerCount() const;
  // eInvalidIndex (raised) at or past the count.
  KvString layerName(int32_t index) const;
  // Appends a layer name to the list; the list keeps its order.
  void addLayer(const KvString& name);
  // Whether every name is a layer of the database (the filter's own when null); an empty list
  // is valid, a filter without any database is not.
  bool isValid(const KvDbDatabase* database = nullptr) const;
  // The layer index.
  KvRxClass* indexClass() const override;

  // DWG: the count, then the names. DXF: subclass "AcDbLayerFilter", group 8 per name.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbLayerFilterPtr = KvSmartPtr<KvDbLayerFilter>;

#endif  // KV_DB_LAYER_FILTER_H

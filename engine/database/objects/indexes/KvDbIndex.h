// The indexes of a block's entities, kept as the entries of the dictionary "ACAD_INDEX" in the
// block record's extension dictionary (DXF "INDEX" for the base). The system reads and writes
// them but builds and maintains none.
#ifndef KV_DB_INDEX_H
#define KV_DB_INDEX_H

#include "KvDbDate.h"
#include "KvDbObject.h"

class KvDbBlockTableRecord;
class KvDbFilter;
class KvDbFilteredBlockIterator;
class KvDbIndexChangeLog;

class KvDbIndex : public KvDbObject {
 public:
  // Registered as "AcDbIndex" (DXF "INDEX", application "AutoCAD 2000").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbIndex> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbIndex>::fromObject(object);
  }
  static KvSmartPtr<KvDbIndex> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbIndex>::queryFrom(object);
  }
  static KvRxObjectPtr newInstanceForClass();
  static KvSmartPtr<KvDbIndex> createInstance();

  KvDbIndex();
  ~KvDbIndex() override;

  // The entities the filter selects; the base serves no filter (eNotApplicable, raised).
  virtual KvSmartPtr<KvDbFilteredBlockIterator> newIterator(const KvDbFilter* filter) const;
  // Nothing keeps change logs, so these change nothing.
  virtual void rebuildAll(KvDbIndexChangeLog* changes);
  virtual void rebuildChanged(KvDbIndexChangeLog* changes);

  // Up to date when the index is in a database and its time stamp is not before the database's
  // update time (TDUPDATE).
  bool isUpToDate() const;
  KvDbDate lastUpdated() const;
  void setLastUpdated(const KvDbDate& date);

  // DWG: the time stamp as day and milliseconds. DXF: subclass "AcDbIndex", group 40 with the
  // time stamp as a Julian date.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbIndex(KvDbObjectImpl* impl);
};

using KvDbIndexPtr = KvSmartPtr<KvDbIndex>;

// The number of indexes the block keeps (entries of its "ACAD_INDEX" dictionary); 0 without.
int32_t kvdbBlockIndexCount(const KvDbBlockTableRecord* block);

#endif  // KV_DB_INDEX_H

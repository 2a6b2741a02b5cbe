// The record of the VIEW table: a named view of model or paper space.
#ifndef KV_DB_VIEW_TABLE_RECORD_H
#define KV_DB_VIEW_TABLE_RECORD_H

#include "KvDbAbstractViewTableRecord.h"

// Entry 61 (DXF name "VIEW"). Record flag 0x01 marks a paper-space view. A view carries a UCS
// only while its UCS-associated flag is set.
class KvDbViewTableRecord : public KvDbAbstractViewTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbViewTableRecord> createInstance();
  static KvSmartPtr<KvDbViewTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbViewTableRecord>::queryFrom(object);
  }
  KvDbViewTableRecord();

  bool fetchPaperSpaceView() const;
  void putPaperSpaceView(bool paper);
  bool fetchUcsAssociated() const;
  bool fetchCameraPlottable() const;
  void putCameraPlottable(bool plottable);
  KvDbObjectId fetchLiveSectionId() const;
  void putLiveSectionId(KvDbObjectId id);
  KvDbObjectId fetchCameraId() const;
  void putCameraId(KvDbObjectId id);
  // The UCS values stay, but fetchUcs refuses them until a UCS is put again.
  void disassociateUcs();
  // The 330 item before any 293 item of the xrecord "ADSK_XREC_VTRVIEWINFO"; null otherwise.
  KvDbObjectId fetchViewInfoLinkId() const;

  // Erasing the view erases its camera; closing a changed live view that is new or has a live
  // camera hands it to the camera module, which keeps the camera in step (kvdbSynchronizeViewCamera).
  void beforeClose() override;
  // Taking over another view record's identity exchanges the two records' camera ids.
  void beforeHandOver(KvDbObject* other) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // A paper-space view is written with lens length 50 and a host warning: other programs fail on
  // anything else. The record keeps its own value.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

using KvDbViewTableRecordPtr = KvSmartPtr<KvDbViewTableRecord>;

#endif  // KV_DB_VIEW_TABLE_RECORD_H

// The state of the VIEW and VPORT records.
#ifndef KV_DB_ABSTRACT_VIEW_TABLE_RECORD_IMPL_H
#define KV_DB_ABSTRACT_VIEW_TABLE_RECORD_IMPL_H

#include "KvDbSymbolTableImpl.h"
#include "KvViInfo.h"

class KvDbDxfFiler;

class KvDbAbstractViewTableRecordImpl : public KvDbSymbolTableRecordImpl, public KvViInfo {
 public:
  static KvDbAbstractViewTableRecordImpl* of(const KvDbObject* record);

  // The record base audit, the view block's and the view width.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Whether the record's orthographic UCS follows UCSBASE rather than PUCSBASE.
  virtual bool isModelSpaceView() const { return true; }
  // A viewport always has a UCS; a view only when its UCS flag says so.
  virtual bool ucsIsOptional() const { return false; }
  bool hasUcs() const { return !ucsIsOptional() || ucsSaved_; }
  // One DXF group of the saved UCS (79, 110, 111, 112, 146) that the filer stands after; false,
  // with the value left unread, for any other group.
  bool readUcsDxfGroup(KvDbDxfFiler& filer, int32_t code);

  // VIEW: the UCS is associated with the view; VPORT: the UCS is saved with the viewport.
  bool ucsSaved_ = false;
  double viewWidth_ = 1.0;
};

#endif  // KV_DB_ABSTRACT_VIEW_TABLE_RECORD_IMPL_H

// A multiline text at one annotation scale: a copy of the text's layout record and column
// settings as they are at that scale.
#ifndef KV_DB_MTEXT_OBJECT_CONTEXT_DATA_H
#define KV_DB_MTEXT_OBJECT_CONTEXT_DATA_H

#include "KvDbContextDataClass.h"
#include "KvDbMTextImpl.h"

class KvDbMTextObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  // Of the layout record only the reference and actual sizes, location, direction and
  // attachment are filed; the rest travels with copies.
  KvMTextRendererData layout;
  MTextColumnData columns;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbMTextObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbMTextObjectContextData)

  KvDbMTextObjectContextData();

  double fetchWidth() const;
  void putWidth(double width);
  double fetchDefinedHeight() const;
  void putDefinedHeight(double height);
  double fetchActualHeight() const;
  void putActualHeight(double height);
  double fetchActualWidth() const;
  void putActualWidth(double width);
  KvGePoint3d fetchLocation() const;
  void putLocation(const KvGePoint3d& location);
  KvGeVector3d fetchDirection() const;
  void putDirection(const KvGeVector3d& direction);
  KvGeVector3d fetchNormal() const;
  uint8_t fetchAttachment() const;
  void putAttachment(uint8_t attachment);
  int32_t fetchColumnType() const;
  void putColumnType(int32_t type);
  int32_t fetchColumnCount() const;
  // eInvalidInput, nothing changed, for a count outside 0..100; new heights are 0.
  void putColumnCount(int32_t count);
  bool fetchColumnAutoHeight() const;
  void putColumnAutoHeight(bool autoHeight);
  bool fetchColumnFlowReversed() const;
  void putColumnFlowReversed(bool reversed);
  double fetchColumnWidth() const;
  void putColumnGutter(double gutter);
  // eInvalidIndex for an index outside the heights held.
  double fetchColumnHeight(int32_t index) const;
  void putColumnHeight(int32_t index, double height);

  // Also from a multiline text: its layout record and column settings.
  void assignFrom(const KvRxObject* source) override;
  // The column count comes from files: outside 0..100 the record is refused with
  // eDwgObjectImproperlyRead (DWG) or eBadDxfSequence (DXF) before anything is sized from it.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // The record as an attribute's representation embeds it: no common object groups.
  void writeEmbeddedDxf(KvDbDxfFiler& filer) const;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbMTextObjectContextDataImpl* mtextDataImpl() const {
    return static_cast<KvDbMTextObjectContextDataImpl*>(impl());
  }

 private:
  void writeMTextGroups(KvDbDxfFiler& filer) const;
};
using KvDbMTextObjectContextDataPtr = KvSmartPtr<KvDbMTextObjectContextData>;

#endif  // KV_DB_MTEXT_OBJECT_CONTEXT_DATA_H

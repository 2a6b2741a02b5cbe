// A single-line text (and an attribute or attribute definition) at one annotation scale: its
// position, alignment point, rotation and horizontal mode; attributes with multiline text embed
// the multiline text's representation.
#ifndef KV_DB_TEXT_OBJECT_CONTEXT_DATA_H
#define KV_DB_TEXT_OBJECT_CONTEXT_DATA_H

#include "KvDbContextDataClass.h"
#include "KvDbMTextObjectContextData.h"
#include "KvGePoint2d.h"

class KvDbTextObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  int16_t horizontalMode = 0;
  double rotation = 0.0;
  KvGePoint2d alignmentPoint;
  KvGePoint2d position;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbTextObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbTextObjectContextData)

  KvDbTextObjectContextData();

  virtual KvGePoint2d fetchAlignmentPoint() const;
  virtual int16_t fetchHorizontalMode() const;
  virtual KvGePoint2d fetchPosition() const;
  virtual double fetchRotation() const;
  virtual void putAlignmentPoint(const KvGePoint2d& point);
  virtual void putHorizontalMode(int16_t mode);
  virtual void putPosition(const KvGePoint2d& point);
  virtual void putRotation(double rotation);

  // Also from a text, attribute or attribute definition: its current placement.
  void assignFrom(const KvRxObject* source) override;
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // 70, 50, 10, 11 after the 340, in the same section.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbTextObjectContextDataImpl* textDataImpl() const {
    return static_cast<KvDbTextObjectContextDataImpl*>(impl());
  }

 protected:
  explicit KvDbTextObjectContextData(KvDbTextObjectContextDataImpl* impl);
  // The text part of assignFrom; false when the source is no text.
  bool takeFromText(const KvRxObject* source);
  // The text groups of the section, without the base class's.
  void writeTextGroups(KvDbDxfFiler& filer) const;
  void readTextGroups(KvDbDxfFiler& filer);
};

class KvDbMTextAttributeObjectContextDataImpl : public KvDbTextObjectContextDataImpl {
 public:
  // Embedded: no handle or owner of its own, filed inside the holder's record.
  KvDbMTextObjectContextDataPtr mtextData;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
  // After the context is resolved the embedded data takes it, and the alignment point becomes
  // the embedded location.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

class KvDbMTextAttributeObjectContextData : public KvDbTextObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbMTextAttributeObjectContextData)

  KvDbMTextAttributeObjectContextData();

  // A new reference, or null.
  virtual KvDbMTextObjectContextDataPtr fetchMTextData() const;
  virtual void putMTextData(KvDbMTextObjectContextData* data);
  void setContext(KvDbObjectContext* context) override;

  // Also from an attribute or attribute definition: the text placement, and the multiline
  // text's representation when it carries one.
  void assignFrom(const KvRxObject* source) override;
  // The embedded record follows a flag; DWG writes it only when its context resolves.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // 290, then 101 "Embedded Object" and the embedded record.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbMTextAttributeObjectContextDataImpl* attributeDataImpl() const {
    return static_cast<KvDbMTextAttributeObjectContextDataImpl*>(impl());
  }
};
using KvDbTextObjectContextDataPtr = KvSmartPtr<KvDbTextObjectContextData>;
using KvDbMTextAttributeObjectContextDataPtr = KvSmartPtr<KvDbMTextAttributeObjectContextData>;

#endif  // KV_DB_TEXT_OBJECT_CONTEXT_DATA_H

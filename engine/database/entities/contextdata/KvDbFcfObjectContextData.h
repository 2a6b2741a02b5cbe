// A geometric tolerance frame at one annotation scale: where it is placed and which way its x
// axis points.
#ifndef KV_DB_FCF_OBJECT_CONTEXT_DATA_H
#define KV_DB_FCF_OBJECT_CONTEXT_DATA_H

#include "KvDbContextDataClass.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeMatrix3d;

class KvDbFcfObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  KvGePoint3d location;
  KvGeVector3d direction;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbFcfObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbFcfObjectContextData)

  KvDbFcfObjectContextData();

  virtual KvGeVector3d fetchDirection() const;
  virtual KvGePoint3d fetchLocation() const;
  virtual void putDirection(const KvGeVector3d& direction);
  virtual void putLocation(const KvGePoint3d& location);
  // The location as a point; a mirroring matrix negates the direction, any other multiplies it
  // by the matrix's linear part (not normalised).
  void transformBy(const KvGeMatrix3d& matrix);

  // Also from a tolerance frame: its location and direction.
  void assignFrom(const KvRxObject* source) override;
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // 10 and 11 after the 340, in the same section.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbFcfObjectContextDataImpl* fcfDataImpl() const {
    return static_cast<KvDbFcfObjectContextDataImpl*>(impl());
  }
};
using KvDbFcfObjectContextDataPtr = KvSmartPtr<KvDbFcfObjectContextData>;

#endif  // KV_DB_FCF_OBJECT_CONTEXT_DATA_H

// A block reference at one annotation scale: its insertion point (in the reference's object
// coordinate system), rotation and scale factors.
#ifndef KV_DB_BLK_REF_OBJECT_CONTEXT_DATA_H
#define KV_DB_BLK_REF_OBJECT_CONTEXT_DATA_H

#include <array>

#include "KvDbBlockReferenceContextValues.h"
#include "KvDbContextDataClass.h"
#include "KvGePoint3d.h"

class KvDbBlkRefObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  KvGePoint3d position;
  double rotation = 0.0;
  std::array<double, 3> scaleFactors{1.0, 1.0, 1.0};

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbBlkRefObjectContextData : public KvDbAnnotScaleObjectContextData,
                                    public KvDbBlockReferenceContextValues {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbBlkRefObjectContextData)

  KvDbBlkRefObjectContextData();

  // What the reference's drawing and load take of the representation, the fields below, read
  // while the reference holds it (no open check of its own).
  std::array<double, 3> contextScaleFactors() const override { return blkRefImpl()->scaleFactors; }
  KvGePoint3d contextPosition() const override { return blkRefImpl()->position; }
  double contextRotation() const override { return blkRefImpl()->rotation; }
  void putContextPosition(const KvGePoint3d& position) override {
    blkRefImpl()->position = position;
  }
  void putContextRotation(double rotation) override { blkRefImpl()->rotation = rotation; }
  void putContextScaleFactors(const std::array<double, 3>& factors) override {
    blkRefImpl()->scaleFactors = factors;
  }

  // The setters store the values unchanged.
  virtual KvGePoint3d fetchPosition() const;
  virtual double fetchRotation() const;
  virtual std::array<double, 3> fetchScaleFactors() const;
  virtual void putPosition(const KvGePoint3d& position);
  virtual void putRotation(double rotation);
  virtual void putScaleFactors(const std::array<double, 3>& factors);

  // Also from a block reference (multiple inserts and tables too): its current placement.
  void assignFrom(const KvRxObject* source) override;
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // 50, 10, 41, 42, 43 after the 340, in the same section.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbBlkRefObjectContextDataImpl* blkRefImpl() const {
    return static_cast<KvDbBlkRefObjectContextDataImpl*>(impl());
  }
};
using KvDbBlkRefObjectContextDataPtr = KvSmartPtr<KvDbBlkRefObjectContextData>;

#endif  // KV_DB_BLK_REF_OBJECT_CONTEXT_DATA_H

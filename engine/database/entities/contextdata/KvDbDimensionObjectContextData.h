// A dimension at one annotation scale: its block for that scale, text placement, arrowhead
// flips and the per-scale values of DIMTOFL, DIMSOXD, DIMATFIT, DIMTIX and DIMTMOVE with the
// bits that tell which are overridden; each kind of dimension adds the points that place it.
#ifndef KV_DB_DIMENSION_OBJECT_CONTEXT_DATA_H
#define KV_DB_DIMENSION_OBJECT_CONTEXT_DATA_H

#include "KvDbContextDataClass.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeMatrix3d;

// Bits of the override flags.
namespace KvDbDimensionContextOverride {
inline constexpr uint8_t kDimtofl = 1;
inline constexpr uint8_t kDimsoxd = 2;
inline constexpr uint8_t kDimatfit = 4;
inline constexpr uint8_t kDimtix = 8;
inline constexpr uint8_t kDimtmove = 16;
}  // namespace KvDbDimensionContextOverride

class KvDbDimensionObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  // The block object of a dimension built outside a drawing, whose block has no id yet; never
  // filed, so copies of the record do not carry it.
  KvSmartPtr<KvDbObject> block;
  KvDbObjectId blockId;
  bool extraFlag = false;
  bool defaultTextPosition = false;
  bool dimsoxd = false;
  bool dimtofl = false;
  bool dimtix = false;
  // When set, files hold the second flip inverted.
  bool secondArrowFlipInverted = false;
  bool secondArrowFlipped = false;
  bool firstArrowFlipped = false;
  KvGePoint2d textPosition;
  double textRotation = 0.0;
  int16_t dimatfit = 0;
  int16_t dimtmove = 0;
  uint8_t overrideFlags = 0;
  // The points that place the dimension's kind: one to three, by class.
  KvGePoint3d points[3];

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbDimensionObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbDimensionObjectContextData)

  KvDbDimensionObjectContextData();

  virtual KvDbObjectId fetchBlockId() const;
  // A block id replaces the block object held.
  virtual void putBlockId(KvDbObjectId blockId);
  KvSmartPtr<KvDbObject> fetchBlock() const;
  void putBlock(KvDbObject* block);
  // True when any of the bits is set.
  virtual bool isOverridden(uint8_t bits) const;
  virtual void setOverridden(uint8_t bits, bool on);
  virtual int16_t fetchDimatfit() const;
  virtual bool fetchDimsoxd() const;
  virtual bool fetchDimtix() const;
  virtual int16_t fetchDimtmove() const;
  virtual bool fetchDimtofl() const;
  // Only putDimtofl also sets or clears its override bit.
  virtual void putDimatfit(int16_t value);
  virtual void putDimsoxd(bool value);
  virtual void putDimtix(bool value);
  virtual void putDimtmove(int16_t value);
  virtual void putDimtofl(bool value);
  KvGePoint2d fetchTextPosition() const;
  void putTextPosition(const KvGePoint2d& position);
  double fetchTextRotation() const;
  void putTextRotation(double rotation);
  bool fetchDefaultTextPosition() const;
  void putDefaultTextPosition(bool useDefault);
  bool fetchFirstArrowFlipped() const;
  void putFirstArrowFlipped(bool flipped);
  bool fetchSecondArrowFlipped() const;
  void putSecondArrowFlipped(bool flipped);
  // The kind point at the index (below pointCount).
  KvGePoint3d fetchPoint(int32_t index) const;
  void putPoint(int32_t index, const KvGePoint3d& point);
  // How many kind points the class has; the base class none.
  virtual int32_t pointCount() const;
  // The text position as the point (x, y, 0) and every kind point.
  void transformBy(const KvGeMatrix3d& matrix);

  // Also from a dimension of a kind the class represents: block, text, flips, the overrides of
  // the five variables and the kind points; the dimension's exclusive-block flag is cleared.
  void assignFrom(const KvRxObject* source) override;
  // DIMATFIT and DIMTMOVE are one bit each in DWG.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // "AcDbDimensionObjectContextData" with the block's name (2) and the fields, then the kind's
  // markers and points.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // The subclass markers with the groups of their points; the first marker holds the first
  // points (the large radial's second marker the last two).
  struct KindSection {
    const KvChar* marker;
    int32_t firstPoint;
    int32_t points;
  };

  KvDbDimensionObjectContextDataImpl* dimensionDataImpl() const {
    return static_cast<KvDbDimensionObjectContextDataImpl*>(impl());
  }

 protected:
  explicit KvDbDimensionObjectContextData(KvDbDimensionObjectContextDataImpl* impl);
  // The kind's part of assignFrom: false when the source is not of a kind the class represents;
  // otherwise the points are taken.
  virtual bool takeKindPoints(const KvRxObject* source);
  virtual int32_t kindSections(const KindSection*& sections) const;
};

#define KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(Cls, Parent)                    \
  class Cls : public Parent {                                                \
    KV_DB_DECLARE_CONTEXT_DATA(Cls)                                          \
    Cls() : Cls(new KvDbDimensionObjectContextDataImpl()) {}                 \
    int32_t pointCount() const override;                                     \
                                                                             \
   protected:                                                                \
    explicit Cls(KvDbDimensionObjectContextDataImpl* impl) : Parent(impl) {} \
    bool takeKindPoints(const KvRxObject* source) override;                  \
    int32_t kindSections(const KindSection*& sections) const override;       \
  };                                                                         \
  using Cls##Ptr = KvSmartPtr<Cls>;

// dimLinePoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbAlignedDimensionObjectContextData,
                                     KvDbDimensionObjectContextData)
// arcPoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbAngularDimensionObjectContextData,
                                     KvDbDimensionObjectContextData)
// chordPoint, farChordPoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbDiametricDimensionObjectContextData,
                                     KvDbDimensionObjectContextData)
// definitionPoint, leaderEndPoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbOrdinateDimensionObjectContextData,
                                     KvDbDimensionObjectContextData)
// chordPoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbRadialDimensionObjectContextData,
                                     KvDbDimensionObjectContextData)
// chordPoint, overrideCenter, jogPoint
KV_DB_DECLARE_DIMENSION_CONTEXT_DATA(KvDbRadialDimensionLargeObjectContextData,
                                     KvDbRadialDimensionObjectContextData)

using KvDbDimensionObjectContextDataPtr = KvSmartPtr<KvDbDimensionObjectContextData>;

#endif  // KV_DB_DIMENSION_OBJECT_CONTEXT_DATA_H

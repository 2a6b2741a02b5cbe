// Underlay references: the entities that show an underlay definition's item (a DWF sheet, a DGN
// model, a PDF page) placed by a normal, a position, a rotation and three scales, optionally
// clipped to a boundary whose inside or (inverted) outside is kept, switched off, monochrome,
// faded or with less contrast, and with document layers turned off (the names listed in the
// extended data "AdeskUnderlayLayerOverrideData"). The Navisworks reference places its model by a
// full matrix and draws the model's extents frame.
#ifndef KV_DB_UNDERLAY_REFERENCE_H
#define KV_DB_UNDERLAY_REFERENCE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
struct KvUnderlayLayer;

// Getters need the reference open for read, setters open for write.
class KvDbUnderlayReference : public KvDbEntity {
 public:
  // Flag bits.
  static constexpr uint8_t kClipped = 0x01;
  static constexpr uint8_t kShown = 0x02;
  static constexpr uint8_t kMonochrome = 0x04;
  static constexpr uint8_t kAdjustForBackground = 0x08;
  static constexpr uint8_t kClipInverted = 0x10;

  // "AcDbUnderlayReference" (DXF "UNDERLAYREFERENCE"), abstract.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbUnderlayReference> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbUnderlayReference>::fromObject(object);
  }
  static KvSmartPtr<KvDbUnderlayReference> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbUnderlayReference>::queryFrom(object);
  }
  ~KvDbUnderlayReference() override;

  KvGePoint3d position() const;
  void setPosition(const KvGePoint3d& position);
  KvGeVector3d normal() const;
  void setNormal(const KvGeVector3d& normal);
  double rotation() const;
  void setRotation(double radians);
  KvGeScale3d scaleFactors() const;
  void setScaleFactors(const KvGeScale3d& scale);
  KvDbObjectId definitionId() const;
  void setDefinitionId(KvDbObjectId id);
  uint8_t flags() const;
  void setFlags(uint8_t flags);
  bool isClipped() const;
  bool isClipInverted() const;
  uint8_t contrast() const;
  void setContrast(uint8_t value);
  uint8_t fade() const;
  void setFade(uint8_t value);
  // In the underlay's own 2D space: two points are opposite corners of a rectangle.
  KvArray<KvGePoint2d> clipBoundary() const;
  void setClipBoundary(const KvArray<KvGePoint2d>& points);

  // ocsToWcs(normal) x translation(position) x rotation(rotation, Z) x scaling(scales).
  KvGeMatrix3d transform() const;
  KvGeMatrix3d fetchEcsMatrix() const override;
  // The new placement is matrix x transform(); eCannotScaleNonOrtho for a placement whose axes
  // are no longer perpendicular.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // The kind's frame variable (DWFFRAME, DGNFRAME, PDFFRAME) is not 0, or is 1 for plots;
  // eNoDatabase without a database.
  virtual bool isFrameVisible() const;
  virtual bool isFramePlottable() const;
  // The cached polygon that covers the item's extents minus the clip boundary, else one built
  // from the loaded item; the clip boundary when none can be built.
  KvArray<KvGePoint2d> effectiveInvertedPolygon() const;
  // The loaded item's layers with the on/off state of this reference's overrides.
  uint32_t underlayLayerCount() const;
  KvResult underlayLayer(uint32_t index, KvUnderlayLayer& layer) const;
  // Snapping into the document follows the host's setting of the kind (DWFOSNAP, DGNOSNAP,
  // PDFOSNAP); eNoDatabase without a database.
  bool isContentSnappableDefault() const override;
  // A grip-points extension of the class answers when there is one; else the loaded item, given
  // the placement (insertion x transform() when an insertion matrix comes with the query):
  // eNullObjectId without a definition, eFileNotFound when its document is not loaded.
  KvResult snapPointsDefault(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                             const KvGePoint3d& last, const KvGeMatrix3d& view,
                             KvArray<KvGePoint3d>& points,
                             const KvGeMatrix3d* insertion) const override;
  // Kept for the slot; answers eNotApplicable.
  virtual KvResult unsupportedQuery() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

  // kind: 0 DWF, 1 DGN, 2 PDF.
  explicit KvDbUnderlayReference(int kind);
};

#define KV_DECLARE_UNDERLAY_REFERENCE(ClassName)            \
  class ClassName : public KvDbUnderlayReference {          \
   public:                                                  \
    KV_RX_DECLARE_MEMBERS(ClassName)                        \
    static KvRxObjectPtr pseudoConstructor();               \
    static KvSmartPtr<ClassName> createInstance();          \
    ClassName();                                            \
  };

KV_DECLARE_UNDERLAY_REFERENCE(KvDbDwfReference)
KV_DECLARE_UNDERLAY_REFERENCE(KvDbDgnReference)
KV_DECLARE_UNDERLAY_REFERENCE(KvDbPdfReference)
#undef KV_DECLARE_UNDERLAY_REFERENCE

// "AcDbNavisworksModel" (DXF "Coordination Model"): its DXF groups must come in their order,
// else the loader keeps a proxy.
class KvDbNavisworksReference : public KvDbEntity {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbNavisworksReference)
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbNavisworksReference> createInstance();
  KvDbNavisworksReference();

  KvDbObjectId definitionId() const;
  void setDefinitionId(KvDbObjectId id);
  KvGeMatrix3d modelMatrix() const;
  void setModelMatrix(const KvGeMatrix3d& matrix);
  double unitScale() const;
  void setUnitScale(double scale);
  int16_t formatVersion() const;

  // The model matrix becomes model matrix x matrix.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // DWG: format version, definition, 16 doubles, unit scale. DXF: 100 "AcDbNavisworksModel",
  // 70, 340, sixteen 40, a seventeenth 40.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

// The clip boundary of a lightweight or 2D polyline, transformed by the matrix, as a closed 2D
// polygon without a repeated last point, intersected with current when current has points:
// eInvalidInput when the entity does not open, eNotThatKindOfClass for other entities,
// eDegenerateGeometry for fewer than three points, an intersection that is not one polygon, or a
// polygon that crosses itself.
KvResult kvdbClipBoundaryFromPolyline(KvDbObjectId entity, KvArray<KvGePoint2d>& points,
                                      const KvGeMatrix3d& matrix,
                                      const KvArray<KvGePoint2d>& current);

#endif  // KV_DB_UNDERLAY_REFERENCE_H

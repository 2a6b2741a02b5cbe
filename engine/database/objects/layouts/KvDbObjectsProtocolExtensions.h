// The layout's base protocol extensions: reading a layout's plot settings and extents, and
// changing its plot settings, for the layout helpers and the plot code. The objects module
// attaches both to the layout class.
#ifndef KV_DB_OBJECTS_PROTOCOL_EXTENSIONS_H
#define KV_DB_OBJECTS_PROTOCOL_EXTENSIONS_H

#include "KvDbBaseProtocolExtensions.h"

class KvDbBaseLayoutPEImpl : public KvDbBaseLayoutPE {
 public:
  KvString layoutName(const KvRxObject* layout) const override;
  bool isModelLayout(const KvRxObject* layout) const override;
  bool printsLineweights(const KvRxObject* layout) const override;
  bool showsPlotStyles(const KvRxObject* layout) const override;
  KvString canonicalMediaName(const KvRxObject* layout) const override;
  void paperSize(const KvRxObject* layout, double& width, double& height) const override;
  int16_t plotRotation(const KvRxObject* layout) const override;
  double topMargin(const KvRxObject* layout) const override;
  double rightMargin(const KvRxObject* layout) const override;
  double bottomMargin(const KvRxObject* layout) const override;
  double leftMargin(const KvRxObject* layout) const override;
  bool isOverallViewportMissing(const KvRxObject* layout) const override;
  // The union of the geometric extents of the block's entities that have any.
  KvResult blockExtents(const KvRxObject* layout, KvGeExtents3d& extents) const override;
  bool usesStandardScale(const KvRxObject* layout) const override;
  void standardScale(const KvRxObject* layout, double& factor) const override;
  void customScale(const KvRxObject* layout, double& numerator, double& denominator) const override;
  int16_t plotType(const KvRxObject* layout) const override;
  KvResult plotTypeResult(const KvRxObject* layout, int32_t& type) const override;
  KvString plotViewName(const KvRxObject* layout) const override;
  void plotWindow(const KvRxObject* layout, double& xmin, double& ymin, double& xmax,
                  double& ymax) const override;
  void plotOrigin(const KvRxObject* layout, double& x, double& y) const override;
  void paperSizeAgain(const KvRxObject* layout, double& width, double& height) const override;
  int16_t plotPaperUnits(const KvRxObject* layout) const override;
  KvResult plotPaperUnitsResult(const KvRxObject* layout, int32_t& units) const override;
  KvDbObjectId layoutBlockId(const KvRxObject* layout) const override;
  bool psLtScale(const KvRxObject* layout) const override;
  // The model layout's box is the database's EXTMIN and EXTMAX, any other layout's its own.
  bool layoutExtents(const KvRxObject* layout, KvGePoint3d& minimum,
                     KvGePoint3d& maximum) const override;
  int16_t standardScaleType(const KvRxObject* layout) const override;
};

// Each setter checks its value (eInvalidInput for a rotation outside 0 to 3, paper units outside
// 0 to 2, a plot type outside 0 to 5, a scale that is not a positive finite number), records
// the change for undo and answers eOk.
class KvDbSetBasePlotSettingsPEImpl : public KvDbSetBasePlotSettingsPE {
 public:
  KvResult setPlotConfigurationName(KvRxObject* layout, const KvString& name) const override;
  KvResult setPlotLayoutFlags(KvRxObject* layout, uint16_t flags) const override;
  KvResult setPaperMargins(KvRxObject* layout, double left, double bottom, double right,
                           double top) const override;
  KvResult setPaperSize(KvRxObject* layout, double width, double height) const override;
  KvResult setCanonicalMediaName(KvRxObject* layout, const KvString& name) const override;
  KvResult setPlotOrigin(KvRxObject* layout, const KvGePoint2d& origin) const override;
  KvResult setPlotPaperUnits(KvRxObject* layout, int16_t units) const override;
  KvResult setPlotRotation(KvRxObject* layout, int16_t rotation) const override;
  KvResult setPlotType(KvRxObject* layout, int16_t type) const override;
  KvResult setPlotWindow(KvRxObject* layout, double xmin, double ymin, double xmax,
                         double ymax) const override;
  KvResult setPlotViewId(KvRxObject* layout, KvDbObjectId viewId) const override;
  KvResult setCustomScale(KvRxObject* layout, double numerator, double denominator) const override;
  KvResult setCurrentStyleSheet(KvRxObject* layout, const KvString& name) const override;
  KvResult setStandardScaleType(KvRxObject* layout, int16_t type) const override;
  KvResult setStandardScale(KvRxObject* layout, double factor) const override;
};

// Null objects give the neutral answers of KvDbBaseVisualStylePE.
class KvDbBaseVisualStylePEImpl : public KvDbBaseVisualStylePE {
 public:
  KvString visualStyleName(const KvRxObject* visualStyle) const override;
  bool isInternalUseOnly(const KvRxObject* visualStyle) const override;
};

class KvDbBaseMaterialPEImpl : public KvDbBaseMaterialPE {
 public:
  KvString materialName(const KvRxObject* material) const override;
  bool isStandardMaterial(const KvRxObject* material) const override;
};

// The layout, plot-settings, visual-style and material extensions on their classes; the objects
// module's start and end.
void kvdbAttachObjectProtocolExtensions();
void kvdbDetachObjectProtocolExtensions();

#endif  // KV_DB_OBJECTS_PROTOCOL_EXTENSIONS_H

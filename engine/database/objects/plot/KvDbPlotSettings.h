// One page setup: plot device, paper, plotted area, scale, rotation, offset, plot style table and
// shade plot. Free-standing page setups live in the "ACAD_PLOTSETTINGS" dictionary; every layout
// is one as well. The object stores values without checking them against a device: values that
// need a device, a paper list or a scale table are set through the plot settings validator.
#ifndef KV_DB_PLOT_SETTINGS_H
#define KV_DB_PLOT_SETTINGS_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvGePoint2d.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbPlotSettingsImpl;

class KvDbPlotSettings : public KvDbObject {
 public:
  enum PlotType : int16_t { kDisplay = 0, kExtents, kLimits, kView, kWindow, kLayout };
  enum PlotRotation : int16_t { k0degrees = 0, k90degrees, k180degrees, k270degrees };
  enum PlotPaperUnits : int16_t { kInches = 0, kMillimeters, kPixels };
  enum StdScaleType : int16_t { kScaleToFit = 0 };
  enum ShadePlotType : int16_t {
    kAsDisplayed = 0,
    kWireframe,
    kHidden,
    kRendered,
    kVisualStyle,
    kRenderPreset
  };
  enum ShadePlotResLevel : int16_t {
    kDraft = 0,
    kPreview,
    kNormal,
    kPresentation,
    kMaximum,
    kCustom
  };

  // Registered as "AcDbPlotSettings" (DXF "PLOTSETTINGS", application "ObjectDBX Classes").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbPlotSettings> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbPlotSettings>::fromObject(object);
  }
  static KvRxObjectPtr createInstance();

  KvDbPlotSettings();
  ~KvDbPlotSettings() override;

  // Getters; each needs the object open for read.
  // "None" for the device "none_device" in any letter case.
  KvString fetchDeviceName() const;
  KvString fetchMediaName() const;
  KvString fetchPageSetupName() const;
  void fetchPaperMargins(double& left, double& bottom, double& right, double& top) const;
  double fetchLeftMargin() const;
  double fetchBottomMargin() const;
  double fetchRightMargin() const;
  double fetchTopMargin() const;
  void fetchPaperSize(double& width, double& height) const;
  void fetchPlotOrigin(double& x, double& y) const;
  int16_t fetchPaperUnits() const;
  int16_t fetchPlotRotation() const;
  int16_t fetchPlotType() const;
  int16_t fetchStandardScaleType() const;
  void fetchPlotWindow(double& xmin, double& ymin, double& xmax, double& ymax) const;
  void fetchCustomScale(double& numerator, double& denominator) const;
  double fetchStandardScale() const;
  KvString fetchStyleSheetName() const;
  KvGePoint2d fetchPaperImageOrigin() const;
  // The name of the VIEW record plotted; empty when none, or when the id does not open as one.
  KvString fetchPlotViewName() const;
  int16_t fetchShadePlotMode() const;
  int16_t fetchShadePlotResLevel() const;
  int16_t fetchShadePlotCustomDpi() const;
  KvDbObjectId fetchShadePlotId() const;
  uint16_t fetchLayoutFlags() const;
  bool fetchPlotStylesDisplayed() const;
  bool fetchCenteredOnPaper() const;
  bool fetchHiddenLinesRemoved() const;
  bool fetchStandardScaleUsed() const;
  bool fetchPlotStylesApplied() const;
  bool fetchLineweightsScaled() const;
  bool fetchLineweightsPlotted() const;
  bool fetchViewportsPlottedFirst() const;
  bool fetchModelLayout() const;

  // Setters; each needs the object open for write.
  void putHiddenLinesRemoved(bool on);
  void putModelLayout(bool on);
  // Modes 4 and 5 need an object and are refused with eInvalidInput; other modes clear the id.
  KvResult putShadePlotMode(int16_t mode);
  // The id is kept for modes 4 and 5 only.
  KvResult putShadePlot(int16_t mode, KvDbObjectId id);
  // Whether transparency is plotted: the extended data "PLOTTRANSPARENCY" with (1071, 1). The
  // setter changes nothing when the value is already so; else it registers the application
  // and stores (1071, 1 or 0).
  bool fetchPlotTransparency() const;
  void putPlotTransparency(bool on);
  // Without a loadable shade-plot object the plot is wireframe; a render settings object plots
  // shaded; a visual style plots wireframe for its types 4 and 5, or for unlit faces with
  // isoline edges. Another object raises KvError_NotThatKindOfClass.
  bool isShadePlotWireframe() const;
  bool isShadePlotShaded() const { return !isShadePlotWireframe(); }

  // DWG: the object part, then the plot-settings part (KvDbPlotSettingsImpl::writePlotSettings).
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the object part, then subclass "AcDbPlotSettings" with every item, default or not.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // A record without the subclass marker leaves the object as it was.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbPlotSettingsImpl* plotSettingsImpl() const;

  // Takes over the extended data, the common object data and the plot-settings part of any
  // page setup or layout (a layout keeps its own sheet data), through a memory copy filer: the
  // requested medium travels too, and no file dependency changes. The own reactors and extension
  // dictionary stay. eNullObjectPointer for null, eWrongObjectType for an object that is no
  // page setup, eWrongDatabase for one of another database.
  void assignFrom(const KvRxObject* other) override;

  // A ".pc3" device joins the drawing's file dependencies when the settings are first closed in
  // a drawing; erasing takes the entry back, un-erasing lists it again.
  void beforeClose() override;
  KvResult eraseHook(bool erasing) override;
  // The device's entry goes with the identity: the object taking it over lists it when closed.
  void handOverHook(KvDbObject* newObject) override;

 protected:
  // Takes ownership of the implementation (a class derived from KvDbPlotSettingsImpl).
  explicit KvDbPlotSettings(KvDbPlotSettingsImpl* impl);
};

using KvDbPlotSettingsPtr = KvSmartPtr<KvDbPlotSettings>;

#endif  // KV_DB_PLOT_SETTINGS_H

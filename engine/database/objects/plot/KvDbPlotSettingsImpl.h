// The fields of a page setup, shared by free-standing plot settings and layouts. The validator
// writes them directly.
#ifndef KV_DB_PLOT_SETTINGS_IMPL_H
#define KV_DB_PLOT_SETTINGS_IMPL_H

#include <cstdint>

#include "KvDbFileDependencyLink.h"
#include "KvDbObjectImpl.h"
#include "KvGePoint2d.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbPlotSettings;

namespace KvDbPlotLayoutFlags {
inline constexpr uint16_t kPlotStylesDisplayed = 0x2;
inline constexpr uint16_t kCenteredOnPaper = 0x4;
inline constexpr uint16_t kHiddenLinesRemoved = 0x8;
inline constexpr uint16_t kStandardScaleUsed = 0x10;
inline constexpr uint16_t kPlotStylesApplied = 0x20;
inline constexpr uint16_t kLineweightsScaled = 0x40;
inline constexpr uint16_t kLineweightsPlotted = 0x80;
inline constexpr uint16_t kViewportsPlottedFirst = 0x200;
inline constexpr uint16_t kModelLayout = 0x400;
inline constexpr uint16_t kPaperZoomOnUpdate = 0x1000;
// Standard scale used, plot styles applied, lineweights plotted, viewports plotted first.
inline constexpr uint16_t kDefault = 0x2B0;
}  // namespace KvDbPlotLayoutFlags

// The device a new page setup names; shown as "None".
inline constexpr const KvChar* kvdbNoneDeviceName = u"none_device";
// The extension-dictionary entry of what older versions cannot hold.
inline constexpr const KvChar* kvdbRoundTripXrecordKey = u"ACAD_XREC_ROUNDTRIP";

class KvDbPlotSettingsImpl : public KvDbObjectImpl {
 public:
  KvGePoint2d paperImageOrigin;
  double standardScale = 1.0;
  int16_t standardScaleType = 16;
  KvString styleSheetName;
  int16_t plotType = 5;
  int16_t plotRotation = 0;
  int16_t paperUnits = 0;
  double customScaleDenominator = 1.0;
  double customScaleNumerator = 1.0;
  KvGePoint2d plotWindowMax;
  KvGePoint2d plotWindowMin;
  KvGePoint2d plotOrigin;
  double paperHeight = 0.0;
  double paperWidth = 0.0;
  double topMargin = 0.0;
  double rightMargin = 0.0;
  double bottomMargin = 0.0;
  double leftMargin = 0.0;
  KvDbObjectId plotViewId;
  KvDbObjectId shadePlotId;
  KvString mediaName;
  KvString deviceName{kvdbNoneDeviceName};
  // The media a caller last chose explicitly; never written to a file.
  KvString requestedMediaName;
  KvString pageSetupName;
  uint16_t layoutFlags = KvDbPlotLayoutFlags::kDefault;
  int16_t shadePlotMode = 0;
  int16_t shadePlotResLevel = 2;
  int16_t shadePlotCustomDpi = 300;
  // The plot configuration file the device names and the plot style table, as entries of the
  // drawing's file dependencies.
  KvDbFileDependencyLink deviceLink{KvString(u"Acad:PlotConfig")};
  KvDbFileDependencyLink styleSheetLink{KvString(u"Acad:PlotStyle")};

  // After a file's fields were read: a device that is a ".pc3" file (any case) and the style
  // sheet become the links' files; system printers and "none_device" are never listed.
  void updateFileDependencies(KvDbDatabase* database);
  // The device's part of that alone.
  void updateDeviceDependency(KvDbDatabase* database);

  static KvDbPlotSettingsImpl* of(const KvDbPlotSettings* object);

  // The plot-settings part alone, without the object part: the layout files it after its own
  // object part.
  void writePlotSettings(KvDbDwgFiler& filer, const KvDbPlotSettings& self) const;
  void readPlotSettings(KvDbDwgFiler& filer);

  // Older targets keep the shade plot values they cannot hold in the round-trip xrecord (when
  // the host's SAVEROUNDTRIP is on); reading takes back the groups it knows by their names and
  // leaves every other group in the xrecord.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Whether the settings describe model space: the modelLayout bit here; a layout answers by
  // its block.
  virtual bool isModelLayout() const;

  bool hasFlag(uint16_t bit) const { return (layoutFlags & bit) != 0; }
  void setFlag(uint16_t bit, bool on) {
    layoutFlags = on ? uint16_t(layoutFlags | bit) : uint16_t(layoutFlags & ~bit);
  }
};

#endif  // KV_DB_PLOT_SETTINGS_IMPL_H

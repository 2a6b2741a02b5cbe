// The one way page-setup values are changed consistently: it knows the plot devices, the media
// of the selected device and the plot style tables, checks each value before storing it and
// recomputes what follows from them (scale to fit, paper image origin, centred plot origin).
// Devices and media come from a provider registered on the validator's class
// (KvDbPlotSettingsValidatorPE); without one the only device is "None" with its built-in media.
#ifndef KV_DB_PLOT_SETTINGS_VALIDATOR_H
#define KV_DB_PLOT_SETTINGS_VALIDATOR_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbPlotSettings;
class KvDbPlotSettingsValidatorImpl;

// One paper size of a device; lengths in the entry's own units (0 inches, 1 millimetres, 2
// pixels). Margins of minus infinity are not known yet (a provider fills them).
struct KvDbPlotMedia {
  KvString canonicalName;
  KvString localName;
  double width = 0.0;
  double height = 0.0;
  double leftMargin;
  double topMargin;
  double rightMargin;
  double bottomMargin;
  int32_t units = 1;
  KvDbPlotMedia();
};

// What a host supplies to know devices, media and plot style tables; the system ships none.
class KvDbPlotSettingsValidatorPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbPlotSettingsValidatorPE)
 public:
  // Appends the available devices after "None".
  virtual void appendDeviceNames(KvArray<KvString>& deviceNames) = 0;
  // Fills the (cleared) list with the device's media; not 0 for failure.
  virtual int32_t fillMediaList(const KvString& deviceName, KvArray<KvDbPlotMedia>& media,
                                int32_t reserved) = 0;
  // The device's default medium as a local name.
  virtual void defaultMediaName(const KvString& deviceName, KvString& localName) = 0;
  // Fills the four margins of an entry whose margins are unknown; not 0 for failure.
  virtual int32_t fillMediaMargins(const KvString& deviceName, KvDbPlotMedia& media) = 0;
  virtual void appendStyleSheetNames(KvArray<KvString>& names, KvDbDatabase* database) = 0;
};

class KvDbPlotSettingsValidator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbPlotSettingsValidator)
 public:
  static KvRxObjectPtr pseudoConstructor();
  KvDbPlotSettingsValidator();
  ~KvDbPlotSettingsValidator() override;

  // Every operation but recompute and applyMedia holds the validator's recursive lock. The
  // change operations answer eInvalidInput for null settings or a value they refuse, leaving
  // the settings as they were unless said otherwise; the settings must be open for write. Most
  // end with recompute, whose answer they give.
  //
  // Selects the device ("None" in any letter case is stored as "none_device"; the stored name
  // stays when the medium then fails) and the medium: the given one, else the requested medium
  // when the device has it, else Letter for "None", else the provider's default.
  virtual KvResult changeDevice(KvDbPlotSettings* settings, const KvString& deviceName,
                                const KvString& mediaName);
  virtual KvResult changeMedia(KvDbPlotSettings* settings, const KvString& mediaName);
  virtual KvResult changePlotOrigin(KvDbPlotSettings* settings, double x, double y);
  // 0 or 1 for paper media, 2 for pixel media. When the settings' device or medium cannot be
  // selected the units 0 to 2 are stored all the same and eInvalidInput is answered.
  virtual KvResult changePaperUnits(KvDbPlotSettings* settings, int16_t units);
  virtual KvResult changePlotRotation(KvDbPlotSettings* settings, int16_t rotation);
  virtual KvResult changeCenteredOnPaper(KvDbPlotSettings* settings, bool on);
  // 0 to 5; window (4) needs a window, the model layout refuses layout (5), any other limits (2).
  virtual KvResult changePlotType(KvDbPlotSettings* settings, int16_t type);
  // The corners are ordered; the plot type is not changed.
  virtual KvResult changePlotWindow(KvDbPlotSettings* settings, double x1, double y1, double x2,
                                    double y2);
  // KvError eNoDatabase for settings without a database.
  virtual KvResult changePlotView(KvDbPlotSettings* settings, const KvString& viewName);
  virtual KvResult changeStandardScaleUsed(KvDbPlotSettings* settings, bool on);
  // Both above 0; clears the standard-scale flag.
  virtual KvResult changeCustomScale(KvDbPlotSettings* settings, double numerator,
                                     double denominator);
  // A name of the style sheet list (any case), or empty to clear; no recompute.
  virtual KvResult changeStyleSheet(KvDbPlotSettings* settings, const KvString& name);
  // 0 (scale to fit) to 34, from the standard scale table.
  virtual KvResult changeStandardScaleType(KvDbPlotSettings* settings, int16_t type);
  // The table row whose factor lies within 1e-5 of the value, searched from 34 down to 0.
  virtual KvResult changeStandardScale(KvDbPlotSettings* settings, double scale);
  virtual void deviceNames(KvArray<KvString>& names);
  virtual KvResult mediaNames(KvDbPlotSettings* settings, KvArray<KvString>& names);
  virtual KvString localMediaNameAt(KvDbPlotSettings* settings, int32_t index);
  virtual KvString localMediaName(KvDbPlotSettings* settings, const KvString& canonicalName);
  // The medium of the settings' device closest to the size (units 0 inches, 1 millimetres, 2
  // pixels; with printableArea, the size less the margins), straight or turned; a turned match
  // sets plotRotation 1. Then applyMedia.
  virtual KvResult pickClosestMedia(KvDbPlotSettings* settings, double width, double height,
                                    int16_t units, bool printableArea);
  virtual KvResult styleSheetNames(KvArray<KvString>& names);
  // The device list starts again with "None" alone (and the provider's devices); the settings'
  // device and medium are selected when given.
  virtual void refreshLists(KvDbPlotSettings* settings);
  virtual KvResult changePaperZoomOnUpdate(KvDbPlotSettings* settings, bool on);
  virtual KvResult resetToDefaults(KvDbPlotSettings* settings);
  // The scale when scaled to fit, the paper image origin and the centred plot origin, from the
  // plot type, the paper and the view plotted (the current space's). eNoDatabase without a
  // database, eNullObjectId for a missing viewport table, "*Active" record, paper-space block,
  // layout or overall viewport; nothing changes before the values are known.
  virtual KvResult recompute(KvDbPlotSettings* settings);
  virtual KvResult applyMedia(KvDbPlotSettings* settings, const KvString& mediaName,
                              bool explicitChoice);

 private:
  std::unique_ptr<KvDbPlotSettingsValidatorImpl> impl_;
};

using KvDbPlotSettingsValidatorPtr = KvSmartPtr<KvDbPlotSettingsValidator>;

// The factor of a standard scale type 0 to 34 (type 0, scale to fit, reads 1:1), with its
// numerator and denominator; false for another type.
bool kvdbStandardScale(int16_t type, double& numerator, double& denominator, double& factor);

#endif  // KV_DB_PLOT_SETTINGS_VALIDATOR_H

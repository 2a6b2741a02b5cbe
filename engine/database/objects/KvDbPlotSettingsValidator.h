// The one way page-setup values are changed consistently: it knows the plot devices and the
// media of the selected device and checks each value before storing it. Without a device
// provider the only device is "None".
//
// Today it knows the "None" device with its Letter medium and stores values without recomputing
// derived ones (paper image origin, centred origin, scale to fit).
#pragma once

#include <cstdint>

#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbPlotSettings;

class KvDbPlotSettingsValidator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbPlotSettingsValidator)
 public:
  static KvRxObjectPtr pseudoConstructor();

  // Each answers eInvalidInput for null settings or a value it refuses, leaving the settings as
  // they were; the settings must be open for write.
  //
  // Selects the device ("None" in any letter case is stored as "none_device") and the medium
  // (the given one, else the requested medium when the device has it, else Letter), then takes
  // the medium's paper size and margins in millimetres. The device name stays stored when the
  // medium is refused.
  KvResult changeDevice(KvDbPlotSettings* settings, const KvString& deviceName,
                        const KvString& mediaName);
  // Inches (0) or millimetres (1) for a paper medium.
  KvResult changePaperUnits(KvDbPlotSettings* settings, int16_t units);
  // 0 to 5; window (4) needs a window, the model layout refuses layout (5), any other limits (2).
  KvResult changePlotType(KvDbPlotSettings* settings, int16_t type);
  // Scaled to fit (0); the other standard scales are refused until the scale table is known.
  KvResult changeStandardScaleType(KvDbPlotSettings* settings, int16_t type);
};

using KvDbPlotSettingsValidatorPtr = KvSmartPtr<KvDbPlotSettingsValidator>;

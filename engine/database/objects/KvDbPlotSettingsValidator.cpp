#include "KvDbPlotSettingsValidator.h"

#include "KvDbDatabase.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

struct Medium {
  const KvChar* canonicalName;
  double width, height;
  int16_t units;
  double left, bottom, right, top;
};

// The media of the device "None"; lengths in the medium's units (0 inches).
constexpr Medium kNoneMedia[] = {
    {u"Letter_(8.50_x_11.00_Inches)", 8.5, 11, 0, 0.25, 0.25, 0.2500002, 0.2500002},
};

const KvChar kNoneDevice[] = u"None";

const Medium* findMedium(const KvString& name) {
  for (const Medium& m : kNoneMedia)
    if (name.compareIgnoringCase(m.canonicalName) == 0) return &m;
  return nullptr;
}

bool isNoneDevice(const KvString& name) { return name.compareIgnoringCase(kNoneDevice) == 0; }

// The settings' device as the device list names it ("none_device" is shown as "None").
bool selectsKnownDevice(const KvDbPlotSettings* settings) {
  return isNoneDevice(settings->fetchDeviceName());
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbPlotSettingsValidator, KvRxObject,
                     &KvDbPlotSettingsValidator::pseudoConstructor)

KvRxObjectPtr KvDbPlotSettingsValidator::pseudoConstructor() {
  return KvRxObjectImpl<KvDbPlotSettingsValidator>::createObject();
}

KvResult KvDbPlotSettingsValidator::changeDevice(KvDbPlotSettings* settings,
                                                 const KvString& deviceName,
                                                 const KvString& mediaName) {
  if (!settings || deviceName.isEmpty()) return eInvalidInput;
  settings->requireOpenForWrite();
  if (!isNoneDevice(deviceName)) return eInvalidInput;
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->deviceName = KvString(kvdbNoneDeviceName);
  KvString medium = mediaName;
  if (medium.isEmpty())
    medium = findMedium(p->requestedMediaName) ? p->requestedMediaName
                                               : KvString(kNoneMedia[0].canonicalName);
  const Medium* m = findMedium(medium);
  if (!m) return eInvalidInput;
  if (!mediaName.isEmpty()) p->requestedMediaName = KvString(m->canonicalName);
  p->mediaName = KvString(m->canonicalName);
  KvDbDatabase* db = settings->owningDatabase();
  if (!db)
    p->paperUnits = m->units;
  else if (p->paperUnits == 2 && m->units != 2)
    p->paperUnits = db->fetchMEASUREMENT() != 0 ? 1 : 0;
  else if (p->paperUnits != 2 && m->units == 2)
    p->paperUnits = 2;
  const double f = m->units == 0 ? kMillimetresPerInch : 1.0;
  p->paperWidth = m->width * f;
  p->paperHeight = m->height * f;
  p->leftMargin = m->left * f;
  p->topMargin = m->top * f;
  p->rightMargin = m->right * f;
  p->bottomMargin = m->bottom * f;
  return eOk;
}

KvResult KvDbPlotSettingsValidator::changePaperUnits(KvDbPlotSettings* settings, int16_t units) {
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  const Medium* m = selectsKnownDevice(settings) ? findMedium(p->mediaName) : nullptr;
  if (!m) {
    // Without a known device and medium the units are kept all the same.
    if (units >= 0 && units <= 2) p->paperUnits = units;
    return eInvalidInput;
  }
  const bool pixels = m->units == 2;
  if (pixels ? units != 2 : (units != 0 && units != 1)) return eInvalidInput;
  p->paperUnits = units;
  return eOk;
}

KvResult KvDbPlotSettingsValidator::changePlotType(KvDbPlotSettings* settings, int16_t type) {
  if (!settings || type < 0 || type > KvDbPlotSettings::kLayout) return eInvalidInput;
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  if (type == KvDbPlotSettings::kWindow && p->plotWindowMin.x == 0 && p->plotWindowMin.y == 0 &&
      p->plotWindowMax.x == 0 && p->plotWindowMax.y == 0)
    return eInvalidInput;
  const bool model = settings->fetchModelLayout();
  if (type == (model ? KvDbPlotSettings::kLayout : KvDbPlotSettings::kLimits)) return eInvalidInput;
  settings->requireOpenForWrite();
  p->plotType = type;
  if (type == KvDbPlotSettings::kLayout) {
    p->setFlag(KvDbPlotLayoutFlags::kCenteredOnPaper, false);
    if (p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed) && p->standardScaleType == 0) {
      p->standardScale = 1.0;
      p->customScaleNumerator = 1.0;
      p->customScaleDenominator = 1.0;
    }
  }
  return eOk;
}

KvResult KvDbPlotSettingsValidator::changeStandardScaleType(KvDbPlotSettings* settings,
                                                            int16_t type) {
  if (!settings || type != KvDbPlotSettings::kScaleToFit) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = type;
  p->customScaleNumerator = 1.0;
  p->customScaleDenominator = 1.0;
  p->standardScale = 1.0;
  return eOk;
}

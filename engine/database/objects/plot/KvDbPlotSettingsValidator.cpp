#include "KvDbPlotSettingsValidator.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewportTable.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvRaise.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kZeroTolerance = 1e-10;
constexpr double kScaleMatchTolerance = 1e-5;
constexpr int16_t kLastStandardScale = 34;
const KvChar kNoneDevice[] = u"None";
const KvChar kUserMedia[] = u"none_user_media";
const KvChar kLetterMedia[] = u"Letter_(8.50_x_11.00_Inches)";

struct StandardScale {
  double numerator, denominator, factor;
};

// Numerator paper units per denominator drawing units; the factors are kept as listed.
constexpr StandardScale kStandardScales[] = {
    {1, 1, 1.0},        {1, 1536, 0.0006510416666667}, {1, 768, 0.0013020833333333},
    {1, 384, 0.0026041666666667}, {1, 192, 0.0052083333333333}, {1, 128, 0.0078125},
    {1, 96, 0.0104166666666667},  {1, 64, 0.015625},            {1, 48, 0.0208333333333333},
    {1, 32, 0.03125},   {1, 24, 0.0416666666666667},   {1, 16, 0.0625},
    {1, 12, 0.0833333333333333},  {1, 4, 0.25},        {1, 2, 0.5},
    {1, 1, 1.0},        {1, 1, 1.0},                   {1, 2, 0.5},
    {1, 4, 0.25},       {1, 5, 0.2},                   {1, 8, 0.125},
    {1, 10, 0.1},       {1, 16, 0.0625},               {1, 20, 0.05},
    {1, 30, 0.03333333333333},    {1, 40, 0.025},      {1, 50, 0.02},
    {1, 100, 0.01},     {2, 1, 2.0},                   {4, 1, 4.0},
    {8, 1, 8.0},        {10, 1, 10.0},                 {100, 1, 100.0},
    {1000, 1, 1000.0},  {1, 8, 0.125},
};
static_assert(std::size(kStandardScales) == kLastStandardScale + 1);

struct BuiltinMedium {
  const KvChar* name;
  double width, height;
  int32_t units;
  double left, bottom, right, top;
};

// The media of the device "None", in the order the device lists them.
constexpr BuiltinMedium kNoneMedia[] = {
    {u"Letter_(8.50_x_11.00_Inches)", 8.5, 11, 0, 0.25, 0.25, 0.2500002, 0.2500002},
    {u"Legal_(8.50_x_14.0_Inches)", 8.5, 14, 0, 0.25, 0.25, 0.2500002, 0.2500002},
    {u"ANSI_A_(8.50_x_11.00_Inches)", 8.5, 11, 0, 0.25, 0.75, 0.2500002, 0.7499995},
    {u"ANSI_A_(11.00_x_8.50_Inches)", 11, 8.5, 0, 0.25, 0.75, 0.2500002, 0.7500001},
    {u"ANSI_B_(11.00_x_17.00_Inches)", 11, 17, 0, 0.25, 0.75, 0.2500002, 0.7499995},
    {u"ANSI_B_(17.00_x_11.00_Inches)", 17, 11, 0, 0.25, 0.75, 0.2500002, 0.7499995},
    {u"ANSI_C_(17.00_x_22.00_Inches)", 17, 22, 0, 0.25, 0.75, 0.2500002, 0.7499995},
    {u"ANSI_C_(22.00_x_17.00_Inches)", 22, 17, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ANSI_D_(22.00_x_34.00_Inches)", 22, 34, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ANSI_D_(34.00_x_22.00_Inches)", 34, 22, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ANSI_E_(34.00_x_44.00_Inches)", 34, 44, 0, 0.25, 0.75, 0.249999, 0.7500019},
    {u"ANSI_E_(44.00_x_34.00_Inches)", 44, 34, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ARCH_C_(18.00_x_24.00_Inches)", 18, 24, 0, 0.25, 0.75, 0.2500002, 0.7499995},
    {u"ARCH_C_(24.00_x_18.00_Inches)", 24, 18, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ARCH_D_(24.00_x_36.00_Inches)", 24, 36, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ARCH_D_(36.00_x_24.00_Inches)", 36, 24, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ARCH_E_(36.00_x_48.00_Inches)", 36, 48, 0, 0.25, 0.75, 0.249999, 0.7500019},
    {u"ARCH_E_(48.00_x_36.00_Inches)", 48, 36, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ARCH_E1_(30.00_x_42.00_Inches)", 30, 42, 0, 0.25, 0.75, 0.249999, 0.7500019},
    {u"ARCH_E1_(42.00_x_30.00_Inches)", 42, 30, 0, 0.25, 0.75, 0.249999, 0.7499995},
    {u"ISO_A4_(210.00_x_297.00_MM)", 210, 297, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A4_(297.00_x_210.00_MM)", 297, 210, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A3_(297.00_x_420.00_MM)", 297, 420, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A3_(420.00_x_297.00_MM)", 420, 297, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A2_(420.00_x_594.00_MM)", 420, 594, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A2_(594.00_x_420.00_MM)", 594, 420, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A1_(594.00_x_841.00_MM)", 594, 841, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A1_(841.00_x_594.00_MM)", 841, 594, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A0_(841.00_x_1189.00_MM)", 841, 1189, 1, 7.5, 20, 7.5, 20},
    {u"ISO_A0_(1189.00_x_841.00_MM)", 1189, 841, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B5_(182.00_x_237.00_MM)", 182, 237, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B5_(237.00_x_182.00_MM)", 237, 182, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B4_(250.00_x_354.00_MM)", 250, 354, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B4_(354.00_x_250.00_MM)", 354, 250, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B2_(500.00_x_707.00_MM)", 500, 707, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B2_(707.00_x_500.00_MM)", 707, 500, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B1_(707.00_x_1000.00_MM)", 707, 1000, 1, 7.5, 20, 7.5, 20},
    {u"ISO_B1_(1000.00_x_707.00_MM)", 1000, 707, 1, 7.5, 20, 7.5, 20},
    {u"ISO_C5_(229.00_x_162.00_MM)", 229, 162, 1, 7.5, 20, 7.5, 20},
    {u"700mm_(700.00_x_1000.00_MM)", 700, 1000, 1, 7.5, 20, 7.5, 20},
    {u"VGA_(480.00_x_640.00_Pixels)", 480, 640, 2, 0, 0, 0, 0},
    {u"XGA_(768.00_x_1024.00_Pixels)", 768, 1024, 2, 0, 0, 0, 0},
    {u"Super_VGA_(600.00_x_800.00_Pixels)", 600, 800, 2, 0, 0, 0, 0},
    {u"XGA_Hi-Res_(1200.00_x_1600.00_Pixels)", 1200, 1600, 2, 0, 0, 0, 0},
    {u"Sun_Hi-Res_(1280.00_x_1600.00_Pixels)", 1280, 1600, 2, 0, 0, 0, 0},
    {u"Sun_Standard_(900.00_x_1152.00_Pixels)", 900, 1152, 2, 0, 0, 0, 0},
};
static_assert(std::size(kNoneMedia) == 46);

bool sameIgnoringCase(const KvString& a, const KvString& b) { return a.compareIgnoringCase(b) == 0; }

KvDbPlotMedia builtinMedium(const BuiltinMedium& m) {
  KvDbPlotMedia entry;
  entry.canonicalName = KvString(m.name);
  entry.localName = KvString(m.name);
  entry.localName.replaceAll(u'_', u' ');
  entry.width = m.width;
  entry.height = m.height;
  entry.units = m.units;
  entry.leftMargin = m.left;
  entry.bottomMargin = m.bottom;
  entry.rightMargin = m.right;
  entry.topMargin = m.top;
  return entry;
}

KvString asciiText(const char* text) { return KvString(text, kvCodePageUtf8); }

KvDbPlotSettingsValidatorPE* provider() {
  const KvRxObjectPtr extension = KvDbPlotSettingsValidator::staticClass()->getExtension(
      KvDbPlotSettingsValidatorPE::staticClass());
  // The class keeps the extension object alive while it is registered.
  return dynamic_cast<KvDbPlotSettingsValidatorPE*>(extension.get());
}

void orderedWindow(const KvDbPlotSettings* settings, double& minX, double& minY, double& maxX,
                   double& maxY) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  settings->fetchPlotWindow(x1, y1, x2, y2);
  minX = std::min(x1, x2);
  maxX = std::max(x1, x2);
  minY = std::min(y1, y2);
  maxY = std::max(y1, y2);
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id) {
  if (id.isNull()) kvThrowError(eNullObjectId);
  return KvSmartPtr<T>::fromObject(id.openOrThrow(KvDb::openForReading).get());
}

// The reference object of the plotted view and its stored target.
struct Reference {
  KvDbObjectPtr object;
  KvGePoint3d target;
};

Reference referenceView(KvDbDatabase* database, const KvDbPlotSettings* settings, bool model,
                        int16_t plotType) {
  Reference ref;
  if (model) {
    const auto table = openAs<KvDbViewportTable>(database->viewportTableId());
    const auto record = openAs<KvDbAbstractViewTableRecord>(table->activeViewportId());
    ref.target = record->fetchTarget();
    ref.object = KvDbObjectPtr(record.get());
  } else {
    const auto block = openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId());
    const auto layout = openAs<KvDbLayout>(block->owningLayoutId());
    const KvDbObjectId viewportId = layout->paperViewportId();
    ref.object = viewportId.isNull() ? KvDbObjectPtr() : viewportId.openOrThrow(KvDb::openForReading);
    if (!ref.object) kvThrowError(eNullObjectId);
    const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(ref.object.get());
    // A paper-space viewport's stored target: the view target less the view centre's offset
    // is what the protocol gives without an offset.
    ref.target = view->fetchViewTarget(ref.object.get());
    if (const auto* paper = dynamic_cast<const KvDbPaperViewport*>(ref.object.get()))
      ref.target = paper->fetchViewTarget();
  }
  if (plotType == KvDbPlotSettings::kView) {
    const auto views = openAs<KvDbSymbolTable>(database->viewTableId());
    const auto record =
        openAs<KvDbAbstractViewTableRecord>(views->fetchRecordId(settings->fetchPlotViewName()));
    ref.target = record->fetchTarget();
    ref.object = KvDbObjectPtr(record.get());
  }
  return ref;
}

KvResult recomputeSettings(KvDbPlotSettings* settings) {
  settings->requireOpenForWrite();
  const int16_t plotType = settings->fetchPlotType();
  const bool model = settings->fetchModelLayout();
  KvDbDatabase* database = settings->owningDatabase();
  if (!database) return eNoDatabase;
  const bool scaledToFit =
      settings->fetchStandardScaleUsed() && settings->fetchStandardScaleType() == 0;
  const bool centred = settings->fetchCenteredOnPaper();

  Reference ref;
  KvGePoint3d viewTarget;
  double fieldWidth = 0, fieldHeight = 0;
  KvGeVector3d direction;
  KvGeMatrix3d worldToEye;
  KvGeExtents3d extents;
  bool hasExtents = false;
  try {
    ref = referenceView(database, settings, model, plotType);
    const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(ref.object.get());
    viewTarget = view->fetchViewTarget(ref.object.get());
    fieldWidth = view->fetchFieldWidth(ref.object.get());
    fieldHeight = view->fetchFieldHeight(ref.object.get());
    direction = view->fetchViewDirection(ref.object.get());
    worldToEye = view->fetchWorldToEye(ref.object.get());
    if (plotType == KvDbPlotSettings::kExtents || plotType == KvDbPlotSettings::kLimits)
      hasExtents = view->fetchViewExtents(ref.object.get(), extents);
  } catch (const KvError& error) {
    return error.resultCode();
  } catch (...) {
    return eInvalidInput;
  }

  double paperWidth = 0, paperHeight = 0;
  settings->fetchPaperSize(paperWidth, paperHeight);
  double left = 0, bottom = 0, right = 0, top = 0;
  settings->fetchPaperMargins(left, bottom, right, top);
  const int16_t units = settings->fetchPaperUnits();
  double scale = 0;
  if (settings->fetchStandardScaleUsed()) {
    scale = settings->fetchStandardScale();
  } else {
    double numerator = 0, denominator = 0;
    settings->fetchCustomScale(numerator, denominator);
    scale = numerator / denominator;
  }
  const int16_t rotation = settings->fetchPlotRotation();
  const bool turned = rotation == KvDbPlotSettings::k90degrees ||
                      rotation == KvDbPlotSettings::k270degrees;
  const double printableX = turned ? paperHeight - top - bottom : paperWidth - left - right;
  const double printableY = turned ? paperWidth - left - right : paperHeight - top - bottom;

  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  KvGePoint3d centre;
  const auto fromExtents = [&] {
    minX = extents.minPoint.x;
    minY = extents.minPoint.y;
    maxX = extents.maxPoint.x;
    maxY = extents.maxPoint.y;
    centre = ref.target;
  };
  switch (plotType) {
    case KvDbPlotSettings::kDisplay:
    case KvDbPlotSettings::kView:
      minX = -fieldWidth / 2;
      minY = -fieldHeight / 2;
      maxX = fieldWidth / 2;
      maxY = fieldHeight / 2;
      centre = ref.target;
      break;
    case KvDbPlotSettings::kLimits:
    case KvDbPlotSettings::kExtents: {
      const double length = direction.length();
      const KvGeVector3d unit = length > 0 ? direction * (1.0 / length) : direction;
      const bool plan = std::fabs(unit.x) <= kZeroTolerance &&
                        std::fabs(unit.y) <= kZeroTolerance &&
                        std::fabs(unit.z - 1.0) <= kZeroTolerance;
      if (model && plotType == KvDbPlotSettings::kLimits && plan) {
        const KvGePoint2d a = database->fetchLIMMIN();
        const KvGePoint2d b = database->fetchLIMMAX();
        minX = std::min(a.x, b.x);
        maxX = std::max(a.x, b.x);
        minY = std::min(a.y, b.y);
        maxY = std::max(a.y, b.y);
        centre = ref.target;
      } else if (!model && plotType == KvDbPlotSettings::kLimits) {
        // A paper layout never plots its limits: the validator refuses that type.
      } else if (hasExtents) {
        fromExtents();
      } else if (!model) {
        return eOk;
      }
      break;
    }
    case KvDbPlotSettings::kWindow:
      orderedWindow(settings, minX, minY, maxX, maxY);
      centre = model ? ref.target : viewTarget;
      break;
    case KvDbPlotSettings::kLayout:
      if (!model) return eOk;
      break;
    default:
      break;
  }
  centre = worldToEye * centre;

  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  if (scaledToFit) {
    p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
    p->customScaleNumerator = 1.0;
    p->standardScaleType = 0;
    if (std::fabs(printableX) <= kZeroTolerance || std::fabs(printableY) <= kZeroTolerance) {
      p->customScaleDenominator = 1.0;
    } else {
      const double f = std::max(std::fabs(maxX - minX) / printableX,
                                std::fabs(maxY - minY) / printableY);
      if (std::fabs(f) <= kZeroTolerance)
        p->customScaleDenominator = 1.0;
      else
        p->customScaleDenominator = units == KvDbPlotSettings::kInches ? f * kMillimetresPerInch : f;
    }
    p->standardScale = 1.0 / p->customScaleDenominator;
    scale = p->standardScale;
  }
  const double k = units == KvDbPlotSettings::kInches ? kMillimetresPerInch : 1.0;
  p->paperImageOrigin = KvGePoint2d((centre.x - minX) * k, (centre.y - minY) * k);
  if (centred) {
    const double s = units == KvDbPlotSettings::kInches ? scale * kMillimetresPerInch : scale;
    const double x = minX * s - (minX * s + maxX * s - printableX) * 0.5;
    const double y = minY * s - (minY * s + maxY * s - printableY) * 0.5;
    p->plotOrigin = turned ? KvGePoint2d(y, x) : KvGePoint2d(x, y);
  }
  return eOk;
}

}  // namespace

KvDbPlotMedia::KvDbPlotMedia()
    : leftMargin(-std::numeric_limits<double>::infinity()),
      topMargin(-std::numeric_limits<double>::infinity()),
      rightMargin(-std::numeric_limits<double>::infinity()),
      bottomMargin(-std::numeric_limits<double>::infinity()) {}

bool kvdbStandardScale(int16_t type, double& numerator, double& denominator, double& factor) {
  if (type < 0 || type > kLastStandardScale) return false;
  const StandardScale& row = kStandardScales[type];
  numerator = row.numerator;
  denominator = row.denominator;
  factor = row.factor;
  return true;
}

class KvDbPlotSettingsValidatorImpl {
 public:
  std::recursive_mutex lock;
  KvArray<KvString> styleSheetNames;
  KvArray<KvString> deviceNames;
  KvArray<KvDbPlotMedia> media;
  int32_t selectedMediaIndex = -1;
  int32_t selectedDeviceIndex = -1;

  bool deviceSelected() const {
    return selectedDeviceIndex >= 0 && selectedDeviceIndex < deviceNames.length();
  }
  bool mediumSelected() const {
    return selectedMediaIndex >= 0 && selectedMediaIndex < media.length();
  }
  const KvString& selectedDevice() const { return deviceNames[selectedDeviceIndex]; }

  void ensureDeviceList() {
    if (deviceNames.isEmpty()) deviceNames.pushBack(KvString(kNoneDevice));
  }

  KvResult loadMedia(const KvDbPlotSettings* settings) {
    if (!deviceSelected()) return eInvalidInput;
    const KvString& device = selectedDevice();
    if (device == KvString(kNoneDevice)) {
      media.clear();
      for (const BuiltinMedium& m : kNoneMedia) media.pushBack(builtinMedium(m));
      if (settings && sameIgnoringCase(settings->fetchMediaName(), KvString(kUserMedia)))
        media.pushBack(userMedium(settings));
    } else if (KvDbPlotSettingsValidatorPE* pe = provider()) {
      media.clear();
      if (pe->fillMediaList(device, media, 0) != 0) return eInvalidInput;
    }
    selectedMediaIndex = -1;
    return media.isEmpty() ? eInvalidInput : eOk;
  }

  // The settings' own paper as the medium "none_user_media".
  static KvDbPlotMedia userMedium(const KvDbPlotSettings* settings) {
    KvDbPlotMedia entry;
    entry.canonicalName = KvString(kUserMedia);
    double width = 0, height = 0, left = 0, bottom = 0, right = 0, top = 0;
    settings->fetchPaperSize(width, height);
    settings->fetchPaperMargins(left, bottom, right, top);
    entry.units = settings->fetchPaperUnits();
    const char* unitWord = "Pixels";
    if (entry.units == KvDbPlotSettings::kInches) {
      for (double* v : {&width, &height, &left, &bottom, &right, &top}) *v /= kMillimetresPerInch;
      unitWord = "Inches";
    } else if (entry.units == KvDbPlotSettings::kMillimeters) {
      unitWord = "Millimeters";
    }
    entry.width = width;
    entry.height = height;
    entry.leftMargin = left;
    entry.bottomMargin = bottom;
    entry.rightMargin = right;
    entry.topMargin = top;
    char text[160];
    std::snprintf(text, sizeof text, "Previous paper size (%.2f x %.2f %s)", width, height,
                  unitWord);
    entry.localName = asciiText(text);
    return entry;
  }

  KvResult selectDevice(const KvDbPlotSettings* settings, const KvString& name) {
    ensureDeviceList();
    if (!(deviceSelected() && sameIgnoringCase(selectedDevice(), name))) {
      int32_t found = -1;
      for (int32_t i = 0; i < deviceNames.length() && found < 0; ++i)
        if (sameIgnoringCase(deviceNames[i], name)) found = i;
      if (found < 0) return eInvalidInput;
      selectedDeviceIndex = found;
      if (loadMedia(settings) != eOk) return eInvalidInput;
    }
    if (media.isEmpty() && loadMedia(settings) != eOk) return eInvalidInput;
    return eOk;
  }

  KvResult selectMedium(const KvString& name) {
    if (mediumSelected()) {
      const KvDbPlotMedia& m = media[selectedMediaIndex];
      if (sameIgnoringCase(m.canonicalName, name) || sameIgnoringCase(m.localName, name))
        return eOk;
    }
    for (int32_t i = 0; i < media.length(); ++i)
      if (sameIgnoringCase(media[i].canonicalName, name)) {
        selectedMediaIndex = i;
        return eOk;
      }
    for (int32_t i = 0; i < media.length(); ++i)
      if (sameIgnoringCase(media[i].localName, name)) {
        selectedMediaIndex = i;
        return eOk;
      }
    return eInvalidInput;
  }

  KvResult selectSettings(const KvDbPlotSettings* settings, bool withMedium) {
    if (selectDevice(settings, settings->fetchDeviceName()) != eOk) return eInvalidInput;
    if (withMedium && selectMedium(settings->fetchMediaName()) != eOk) return eInvalidInput;
    return eOk;
  }

  int32_t canonicalIndex(const KvString& name) const {
    for (int32_t i = 0; i < media.length(); ++i)
      if (sameIgnoringCase(media[i].canonicalName, name)) return i;
    return -1;
  }
};

KV_RX_DEFINE_MEMBERS(KvDbPlotSettingsValidatorPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbPlotSettingsValidator, KvRxObject,
                     &KvDbPlotSettingsValidator::pseudoConstructor)

KvRxObjectPtr KvDbPlotSettingsValidator::pseudoConstructor() {
  const KvRxObjectPtr made = KvRxObjectImpl<KvDbPlotSettingsValidator>::createObject();
  // A validator starts with the lists of the provider registered when it is made; the host
  // services make the one validator they hand out on first request and keep it.
  static_cast<KvDbPlotSettingsValidator*>(made.get())->refreshLists(nullptr);
  return made;
}

KvDbPlotSettingsValidator::KvDbPlotSettingsValidator()
    : impl_(std::make_unique<KvDbPlotSettingsValidatorImpl>()) {}

KvDbPlotSettingsValidator::~KvDbPlotSettingsValidator() = default;

using Guard = std::lock_guard<std::recursive_mutex>;

KvResult KvDbPlotSettingsValidator::changeDevice(KvDbPlotSettings* settings,
                                                 const KvString& deviceName,
                                                 const KvString& mediaName) {
  const Guard hold(impl_->lock);
  if (!settings || deviceName.isEmpty()) return eInvalidInput;
  settings->requireOpenForWrite();
  if (impl_->selectDevice(settings, deviceName) != eOk) return eInvalidInput;
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  const bool none = sameIgnoringCase(deviceName, KvString(kNoneDevice));
  const KvString stored = none ? KvString(kvdbNoneDeviceName) : deviceName;
  p->deviceName = stored;
  if (KvDbDatabase* database = settings->owningDatabase()) p->updateDeviceDependency(database);

  KvString medium = mediaName;
  if (medium.isEmpty()) {
    if (impl_->canonicalIndex(p->requestedMediaName) >= 0) {
      medium = p->requestedMediaName;
    } else if (none) {
      medium = KvString(kLetterMedia);
    } else if (KvDbPlotSettingsValidatorPE* pe = provider()) {
      KvString local;
      pe->defaultMediaName(stored, local);
      for (const KvDbPlotMedia& m : impl_->media)
        if (m.localName == local) medium = m.canonicalName;
    }
    if (!medium.isEmpty()) {
      const int32_t index = impl_->canonicalIndex(medium);
      medium = index >= 0 ? impl_->media[index].canonicalName : KvString();
    }
    if (medium.isEmpty() && !impl_->media.isEmpty()) medium = impl_->media[0].canonicalName;
  }
  return applyMedia(settings, medium, !mediaName.isEmpty());
}

KvResult KvDbPlotSettingsValidator::changeMedia(KvDbPlotSettings* settings,
                                                const KvString& mediaName) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  return applyMedia(settings, mediaName, true);
}

KvResult KvDbPlotSettingsValidator::applyMedia(KvDbPlotSettings* settings,
                                               const KvString& mediaName, bool explicitChoice) {
  if (!settings || mediaName.isEmpty()) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  const KvString user(kUserMedia);
  // The "Previous paper size" entry is built from the settings' own values: the list is made
  // again whenever that state changes.
  if (mediaName == user && p->mediaName != user) {
    p->mediaName = user;
    impl_->media.clear();
  } else if (mediaName != user && p->mediaName == user) {
    p->mediaName = KvString();
    impl_->media.clear();
  } else if (mediaName == user && p->mediaName == user) {
    impl_->media.clear();
  }
  if (impl_->selectSettings(settings, false) != eOk) return eInvalidInput;
  if (impl_->selectMedium(mediaName) != eOk) return eInvalidInput;
  if (explicitChoice) p->requestedMediaName = mediaName;
  p->mediaName = mediaName;
  KvDbPlotMedia& m = impl_->media.writableAt(impl_->selectedMediaIndex);
  if (std::isinf(m.topMargin) && m.topMargin < 0)
    if (KvDbPlotSettingsValidatorPE* pe = provider())
      if (const int32_t failure = pe->fillMediaMargins(impl_->selectedDevice(), m))
        return KvResult(failure);
  if (KvDbDatabase* db = settings->owningDatabase(); !db)
    p->paperUnits = int16_t(m.units);
  else if (p->paperUnits == KvDbPlotSettings::kPixels && m.units != KvDbPlotSettings::kPixels)
    p->paperUnits = db->fetchMEASUREMENT() != 0 ? KvDbPlotSettings::kMillimeters
                                                : KvDbPlotSettings::kInches;
  else if (p->paperUnits != KvDbPlotSettings::kPixels && m.units == KvDbPlotSettings::kPixels)
    p->paperUnits = KvDbPlotSettings::kPixels;
  const double f = m.units == KvDbPlotSettings::kInches ? kMillimetresPerInch : 1.0;
  p->paperWidth = m.width * f;
  p->paperHeight = m.height * f;
  p->leftMargin = m.leftMargin * f;
  p->topMargin = m.topMargin * f;
  p->rightMargin = m.rightMargin * f;
  p->bottomMargin = m.bottomMargin * f;
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePlotOrigin(KvDbPlotSettings* settings, double x,
                                                     double y) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl::of(settings)->plotOrigin = KvGePoint2d(x, y);
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePaperUnits(KvDbPlotSettings* settings, int16_t units) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  if (impl_->selectSettings(settings, true) != eOk) {
    if (units >= 0 && units <= 2) p->paperUnits = units;
    return eInvalidInput;
  }
  if (!impl_->deviceSelected() || !impl_->mediumSelected() || units < 0 || units > 2)
    return eInvalidInput;
  const bool pixels = impl_->media[impl_->selectedMediaIndex].units == KvDbPlotSettings::kPixels;
  if (pixels ? units != KvDbPlotSettings::kPixels : units == KvDbPlotSettings::kPixels)
    return eInvalidInput;
  p->paperUnits = units;
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePlotRotation(KvDbPlotSettings* settings,
                                                       int16_t rotation) {
  const Guard hold(impl_->lock);
  if (!settings || rotation < 0 || rotation > 3) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl::of(settings)->plotRotation = rotation;
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changeCenteredOnPaper(KvDbPlotSettings* settings, bool on) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl::of(settings)->setFlag(KvDbPlotLayoutFlags::kCenteredOnPaper, on);
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePlotType(KvDbPlotSettings* settings, int16_t type) {
  const Guard hold(impl_->lock);
  // A negative type is refused as well as one above 5: no plot type lies below 0.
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
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePlotWindow(KvDbPlotSettings* settings, double x1,
                                                     double y1, double x2, double y2) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->plotWindowMin = KvGePoint2d(std::min(x1, x2), std::min(y1, y2));
  p->plotWindowMax = KvGePoint2d(std::max(x1, x2), std::max(y1, y2));
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changePlotView(KvDbPlotSettings* settings,
                                                   const KvString& viewName) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  KvDbDatabase* database = settings->owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  if (viewName.isEmpty()) {
    p->plotViewId = KvDbObjectId();
  } else {
    const KvSmartPtr<KvDbSymbolTable> views = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->viewTableId().openOrThrow(KvDb::openForReading).get());
    const KvDbObjectId viewId = views->fetchRecordId(viewName);
    // An unknown name is refused instead of clearing the view: a mistyped name would otherwise
    // drop the plotted view and still answer success.
    if (viewId.isNull()) return eInvalidInput;
    p->plotViewId = viewId;
  }
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changeStandardScaleUsed(KvDbPlotSettings* settings, bool on) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl::of(settings)->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, on);
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changeCustomScale(KvDbPlotSettings* settings, double numerator,
                                                      double denominator) {
  const Guard hold(impl_->lock);
  if (!settings || !(numerator > 0) || !(denominator > 0)) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->customScaleNumerator = numerator;
  p->customScaleDenominator = denominator;
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changeStyleSheet(KvDbPlotSettings* settings,
                                                     const KvString& name) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  if (name.isEmpty()) {
    p->styleSheetName = KvString();
    // The drawing's list of file dependencies lets go of the old table first.
    if (KvDbDatabase* database = settings->owningDatabase())
      if (p->styleSheetLink.isRegistered()) p->styleSheetLink.remove(true, database);
    p->styleSheetLink = KvDbFileDependencyLink(KvString(u"Acad:PlotStyle"));
    return eOk;
  }
  for (const KvString& known : impl_->styleSheetNames)
    if (sameIgnoringCase(known, name)) {
      p->styleSheetName = name;
      if (KvDbDatabase* database = settings->owningDatabase())
        p->styleSheetLink.update(name, database);
      return eOk;
    }
  return eInvalidInput;
}

KvResult KvDbPlotSettingsValidator::changeStandardScaleType(KvDbPlotSettings* settings,
                                                            int16_t type) {
  const Guard hold(impl_->lock);
  double numerator = 0, denominator = 0, factor = 0;
  if (!settings || !kvdbStandardScale(type, numerator, denominator, factor)) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = type;
  p->customScaleNumerator = numerator;
  p->customScaleDenominator = denominator;
  p->standardScale = factor;
  return recompute(settings);
}

KvResult KvDbPlotSettingsValidator::changeStandardScale(KvDbPlotSettings* settings, double scale) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  for (int16_t type = kLastStandardScale; type >= 0; --type)
    if (std::fabs(kStandardScales[type].factor - scale) <= kScaleMatchTolerance)
      return changeStandardScaleType(settings, type);
  return eInvalidInput;
}

void KvDbPlotSettingsValidator::deviceNames(KvArray<KvString>& names) {
  const Guard hold(impl_->lock);
  impl_->ensureDeviceList();
  for (const KvString& name : impl_->deviceNames) names.pushBack(name);
}

KvResult KvDbPlotSettingsValidator::mediaNames(KvDbPlotSettings* settings,
                                               KvArray<KvString>& names) {
  const Guard hold(impl_->lock);
  if (!settings || impl_->selectSettings(settings, false) != eOk) return eInvalidInput;
  for (const KvDbPlotMedia& m : impl_->media) names.pushBack(m.canonicalName);
  return eOk;
}

KvString KvDbPlotSettingsValidator::localMediaNameAt(KvDbPlotSettings* settings, int32_t index) {
  const Guard hold(impl_->lock);
  if (!settings || impl_->selectSettings(settings, false) != eOk) return KvString();
  if (index < 0 || index >= impl_->media.length()) return KvString();
  return impl_->media[index].localName;
}

KvString KvDbPlotSettingsValidator::localMediaName(KvDbPlotSettings* settings,
                                                   const KvString& canonicalName) {
  const Guard hold(impl_->lock);
  if (!settings || canonicalName.isEmpty() || impl_->selectSettings(settings, false) != eOk)
    return KvString();
  const int32_t index = impl_->canonicalIndex(canonicalName);
  return index >= 0 ? impl_->media[index].localName : KvString();
}

KvResult KvDbPlotSettingsValidator::pickClosestMedia(KvDbPlotSettings* settings, double width,
                                                     double height, int16_t units,
                                                     bool printableArea) {
  const Guard hold(impl_->lock);
  if (!settings || units < 0 || units > 2) return eInvalidInput;
  settings->requireOpenForWrite();
  if (impl_->selectSettings(settings, false) != eOk) return eInvalidInput;
  const double c = units == KvDbPlotSettings::kInches ? kMillimetresPerInch : 1.0;
  const double a = c * width;
  const double b = c * height;
  const bool wantPixels = units == KvDbPlotSettings::kPixels;
  double best = std::numeric_limits<double>::infinity();
  bool turned = false;
  KvString match;
  for (const KvDbPlotMedia& m : impl_->media) {
    if ((m.units == KvDbPlotSettings::kPixels) != wantPixels) continue;
    const double e = m.units == KvDbPlotSettings::kInches ? kMillimetresPerInch : 1.0;
    const double w = e * (printableArea ? m.width - m.leftMargin - m.rightMargin : m.width);
    const double h = e * (printableArea ? m.height - m.topMargin - m.bottomMargin : m.height);
    const double straight = std::fabs(a - w) + std::fabs(b - h);
    const double across = std::fabs(a - h) + std::fabs(b - w);
    if (straight <= best || across < best) {
      match = m.canonicalName;
      turned = across < straight;
      best = std::min(straight, across);
    }
  }
  // A turned match turns the plot; a straight one leaves the rotation as it was.
  if (turned) KvDbPlotSettingsImpl::of(settings)->plotRotation = KvDbPlotSettings::k90degrees;
  return applyMedia(settings, match, true);
}

KvResult KvDbPlotSettingsValidator::styleSheetNames(KvArray<KvString>& names) {
  const Guard hold(impl_->lock);
  for (const KvString& name : impl_->styleSheetNames) names.pushBack(name);
  return eOk;
}

void KvDbPlotSettingsValidator::refreshLists(KvDbPlotSettings* settings) {
  const Guard hold(impl_->lock);
  if (settings) settings->requireOpenForRead();
  impl_->deviceNames.clear();
  impl_->deviceNames.pushBack(KvString(kNoneDevice));
  impl_->media.clear();
  impl_->selectedDeviceIndex = -1;
  impl_->selectedMediaIndex = -1;
  KvDbPlotSettingsValidatorPE* pe = provider();
  if (!pe) return;
  pe->appendDeviceNames(impl_->deviceNames);
  KvDbDatabase* database = settings ? settings->owningDatabase() : nullptr;
  if (settings) impl_->selectSettings(settings, true);
  impl_->styleSheetNames.clear();
  pe->appendStyleSheetNames(impl_->styleSheetNames, database);
}

KvResult KvDbPlotSettingsValidator::changePaperZoomOnUpdate(KvDbPlotSettings* settings, bool on) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl::of(settings)->setFlag(KvDbPlotLayoutFlags::kPaperZoomOnUpdate, on);
  return eOk;
}

KvResult KvDbPlotSettingsValidator::resetToDefaults(KvDbPlotSettings* settings) {
  const Guard hold(impl_->lock);
  if (!settings) return eInvalidInput;
  settings->requireOpenForWrite();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings);
  p->paperImageOrigin = KvGePoint2d();
  p->standardScale = 1.0;
  p->standardScaleType = 0;
  p->styleSheetName = KvString();
  p->customScaleNumerator = 1.0;
  p->customScaleDenominator = 1.0;
  p->plotType = 0;
  p->plotRotation = 0;
  p->paperUnits = 0;
  p->plotWindowMin = KvGePoint2d();
  p->plotWindowMax = KvGePoint2d();
  p->plotOrigin = KvGePoint2d();
  p->paperWidth = p->paperHeight = 0.0;
  p->leftMargin = p->bottomMargin = p->rightMargin = p->topMargin = 0.0;
  p->mediaName = KvString();
  p->deviceName = KvString(kvdbNoneDeviceName);
  p->pageSetupName = KvString();
  return eOk;
}

KvResult KvDbPlotSettingsValidator::recompute(KvDbPlotSettings* settings) {
  if (!settings) return eInvalidInput;
  return recomputeSettings(settings);
}

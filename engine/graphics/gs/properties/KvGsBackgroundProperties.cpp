#include "KvGsBackgroundProperties.h"

#include "KvError.h"
#include "KvGeTolerance.h"
#include "KvGiContext.h"
#include "KvGiVariantValue.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsClassCreation.h"
#include "KvGsInterfaces.h"
#include "KvResult.h"

KV_RX_DEFINE_MEMBERS(KvGsBackgroundProperties, KvGsProperties, kvgsConstructBackgroundProperties)

KvRxObjectPtr kvgsConstructBackgroundProperties() {
  return KvRxObjectImpl<KvGsBackgroundProperties>::createObject();
}

namespace {

// The drawable's own values in a record of its kind; a kind that is not a background raises
// eInvalidInput.
KvGsBackgroundRecord readRecord(const KvGiDrawable& drawable, int32_t kind) {
  const auto read = [&drawable]<class Traits>(Traits*) -> KvGsBackgroundRecord {
    const KvSmartPtr<Traits> traits = Traits::createInstance();
    drawable.applyTraits(traits.get());
    return KvGsBackgroundRecord(traits->data());
  };
  switch (kvgsBackgroundIndexOfKind(kind)) {
    case 0:
      return read(static_cast<KvGiSolidBackgroundTraitsImpl*>(nullptr));
    case 1:
      return read(static_cast<KvGiGradientBackgroundTraitsImpl*>(nullptr));
    case 2:
      return read(static_cast<KvGiImageBackgroundTraitsImpl*>(nullptr));
    case 3:
      return read(static_cast<KvGiGroundPlaneBackgroundTraitsImpl*>(nullptr));
    case 4:
      return read(static_cast<KvGiSkyBackgroundTraitsImpl*>(nullptr));
    case 5:
      return read(static_cast<KvGiIBLBackgroundTraitsImpl*>(nullptr));
    default:
      throw KvError(eInvalidInput);
  }
}

bool near(double a, double b) { return kvgeEqualWithinTol(a, b, 1e-10); }

bool near(const KvGeVector3d& a, const KvGeVector3d& b) {
  return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

bool sameRecord(const KvGiSolidBackgroundTraitsData& a, const KvGiSolidBackgroundTraitsData& b) {
  return !kvgsSolidBackgroundDataDiffers(a, b);
}
bool sameRecord(const KvGiGradientBackgroundTraitsData& a,
                const KvGiGradientBackgroundTraitsData& b) {
  return kvgsGradientBackgroundDataEqual(a, b);
}
bool sameRecord(const KvGiImageBackgroundTraitsData& a, const KvGiImageBackgroundTraitsData& b) {
  return a.imageFileName == b.imageFileName && a.fitToScreen == b.fitToScreen &&
         a.maintainAspectRatio == b.maintainAspectRatio && a.useTiling == b.useTiling &&
         near(a.xOffset, b.xOffset) && near(a.yOffset, b.yOffset) && near(a.xScale, b.xScale) &&
         near(a.yScale, b.yScale);
}
bool sameRecord(const KvGiGroundPlaneBackgroundTraitsData& a,
                const KvGiGroundPlaneBackgroundTraitsData& b) {
  return a.colorSkyZenith == b.colorSkyZenith && a.colorSkyHorizon == b.colorSkyHorizon &&
         a.colorUndergroundHorizon == b.colorUndergroundHorizon &&
         a.colorUndergroundAzimuth == b.colorUndergroundAzimuth &&
         a.colorGroundPlaneNear == b.colorGroundPlaneNear &&
         a.colorGroundPlaneFar == b.colorGroundPlaneFar;
}
bool sameRecord(const KvGiSkyBackgroundTraitsData& a, const KvGiSkyBackgroundTraitsData& b) {
  const KvGiSkyParameters& p = a.skyParameters;
  const KvGiSkyParameters& q = b.skyParameters;
  return p.illumination == q.illumination && near(p.intensityFactor, q.intensityFactor) &&
         near(p.haze, q.haze) && near(p.horizonHeight, q.horizonHeight) &&
         near(p.horizonBlur, q.horizonBlur) && p.groundColor == q.groundColor &&
         p.nightColor == q.nightColor && p.aerialPerspective == q.aerialPerspective &&
         near(p.visibilityDistance, q.visibilityDistance) && near(p.diskScale, q.diskScale) &&
         near(p.glowIntensity, q.glowIntensity) && near(p.diskIntensity, q.diskIntensity) &&
         p.solarDiskSamples == q.solarDiskSamples && near(p.sunDirection, q.sunDirection) &&
         near(p.redBlueShift, q.redBlueShift) && near(p.saturation, q.saturation);
}
bool sameRecord(const KvGiIBLBackgroundTraitsData& a, const KvGiIBLBackgroundTraitsData& b) {
  return a.enable == b.enable && a.iblImageName == b.iblImageName && near(a.rotation, b.rotation) &&
         a.displayImage == b.displayImage && a.secondaryBackground == b.secondaryBackground;
}

bool sameRecord(const KvGsBackgroundRecord& a, const KvGsBackgroundRecord& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& left) {
        return sameRecord(left, std::get<std::decay_t<decltype(left)>>(b));
      },
      a);
}

constexpr uint32_t kFaceColorModeProperty = 2;
constexpr uint32_t kEdgeModelProperty = 7;
constexpr uint32_t kDisplaySettingsProperty = 25;
constexpr uint32_t kBackgroundsDisplayBit = 0x1;

int32_t intProperty(const KvGiVisualStyleDataContainer& style, uint32_t property,
                    int32_t absent) {
  KvGiVariantValue value;
  return style.property(property, value, nullptr) ? value.intValue() : absent;
}

// A flat face colour with isolines only is what a flat wireframe output draws: no background
// behind it.
bool flatWireframeStyle(const KvGiVisualStyleDataContainer& style) {
  return intProperty(style, kFaceColorModeProperty, -1) == 0 &&
         intProperty(style, kEdgeModelProperty, -1) == 1;
}

}  // namespace

bool kvgsSolidBackgroundDataDiffers(const KvGiSolidBackgroundTraitsData& record,
                                    const KvGiSolidBackgroundTraitsData& other) {
  return record.kind != other.kind || record.color != other.color;
}

bool kvgsGradientBackgroundDataEqual(const KvGiGradientBackgroundTraitsData& record,
                                     const KvGiGradientBackgroundTraitsData& other) {
  return record.kind == other.kind && record.colorTop == other.colorTop &&
         record.colorMiddle == other.colorMiddle && record.colorBottom == other.colorBottom &&
         near(record.horizon, other.horizon) && near(record.height, other.height) &&
         near(record.rotation, other.rotation);
}

KvSmartPtr<KvGsBackgroundProperties> KvGsBackgroundProperties::createInstance() {
  return kvgsCreateThroughClass<KvGsBackgroundProperties>();
}

KvGsBackgroundProperties::~KvGsBackgroundProperties() { clearCache(); }

KvSmartPtr<KvGsProperties> KvGsBackgroundProperties::subProperties(uint32_t kind) const {
  if (kind != kBackground) return {};
  return KvSmartPtr<KvGsProperties>(const_cast<KvGsBackgroundProperties*>(this));
}

void KvGsBackgroundProperties::clearCache() {
  record_.reset();
  background_.release();
  secondary_.release();
}

// A background that can no longer be opened counts as changed: the cache is rebuilt from what
// the next update hands over.
bool KvGsBackgroundProperties::isBackgroundChanged() const {
  if (!record_ || !hasDrawable()) return true;
  const KvSmartPtr<KvGiDrawable> opened = openDrawable();
  if (!opened) return true;
  const int32_t kind = int32_t(opened->drawableKind());
  // A drawable that turned into another kind has changed, whatever it now is.
  if (kvgsBackgroundIndexOfKind(kind) != int32_t(record_->index())) return true;
  const KvGsBackgroundRecord fresh = readRecord(*opened, kind);
  if (!sameRecord(fresh, *record_)) return true;
  return kind == kKvGiIBLBackgroundKind && secondary_ && secondary_->isBackgroundChanged();
}

void KvGsBackgroundProperties::update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) {
  if (!(flags & kBackground)) return;
  if (hasDrawable() && (isOtherDrawable(drawable) || isBackgroundChanged())) clearCache();
  if (record_) return;
  KvGiContext* context = view ? view->userContext() : nullptr;
  setDrawable(drawable, context);
  if (!drawable) return;
  const KvSmartPtr<KvGiDrawable> held(drawable);
  const int32_t kind = int32_t(held->drawableKind());
  // Built whole before anything is kept, so that a failure leaves the cache empty.
  auto record = std::make_unique<KvGsBackgroundRecord>(readRecord(*held, kind));
  KvSmartPtr<KvGsBackground> background = kvgsCreateBackground(kvgsBackgroundIndexOfKind(kind));
  KvSmartPtr<KvGsBackgroundProperties> secondary;
  if (const auto* ibl = std::get_if<KvGiIBLBackgroundTraitsData>(record.get())) {
    background->setNestedBackground(this);
    if (ibl->secondaryBackground) {
      KvSmartPtr<KvGiDrawable> other;
      if (openFunction()) {
        other = openFunction()(ibl->secondaryBackground);
      } else if (context) {
        other = context->openDrawable(ibl->secondaryBackground);
      }
      // An image-based lighting never nests another: that keeps the chain one level deep.
      if (other && int32_t(other->drawableKind()) != kKvGiIBLBackgroundKind) {
        secondary = createInstance();
        secondary->update(other.get(), view, flags);
      }
    }
  }
  record_ = std::move(record);
  background_ = std::move(background);
  secondary_ = std::move(secondary);
}

void KvGsBackgroundProperties::display(KvGsBaseVectorizer* vectorizer,
                                       KvGsPropertiesDirectRenderOutput* output, uint32_t flags) {
  if (!(flags & kBackground)) return;
  const KvGsView* view = vectorizer ? vectorizer->gsView() : nullptr;
  if (const auto* options = dynamic_cast<const KvGsViewBackgroundOptions*>(view)) {
    if (options->hiddenLineOption() || options->wireframeOption()) return;
    const KvSmartPtr<KvGiVisualStyleDataContainer> style =
        KvGiVisualStyleDataContainer::createObject();
    if (options->viewportVisualStyle(*style)) {
      const int32_t settings = intProperty(*style, kDisplaySettingsProperty, -1);
      if (!(uint32_t(settings) & kBackgroundsDisplayBit)) return;
      const KvGiContext* context = view->userContext();
      if (context && context->flatWireframeOutput() && flatWireframeStyle(*style)) return;
    }
  }
  if (!background_ || !record_) return;
  const KvSmartPtr<KvGiDrawable> opened = openDrawable();
  if (!opened) return;
  const KvSmartPtr<KvGsBackground> held = background_;
  held->draw(vectorizer, opened.get(), record_.get(), output);
}

int32_t KvGsBackgroundProperties::drawNested(KvGsBaseVectorizer* vectorizer,
                                             const KvGiDrawable* drawable,
                                             const KvGsBackgroundRecord* record,
                                             KvGsPropertiesDirectRenderOutput* output) {
  if (record && record == record_.get()) {
    return secondary_ ? secondary_->drawNested(vectorizer, drawable, record, output) : 0;
  }
  if (!background_ || !record_) return 0;
  const KvSmartPtr<KvGiDrawable> opened = openDrawable();
  if (!opened) return 0;
  auto* nested = dynamic_cast<KvGsNestedBackground*>(background_.get());
  return nested ? nested->drawNested(vectorizer, opened.get(), record_.get(), output) : 0;
}

#include "KvGsRenderSettingsProperties.h"

#include <cmath>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsInterfaces.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsViewImpl.h"

KV_RX_DEFINE_MEMBERS(KvGsRenderSettingsProperties, KvGsProperties,
                     kvgsConstructRenderSettingsProperties)

KvRxObjectPtr kvgsConstructRenderSettingsProperties() {
  return KvRxObjectImpl<KvGsRenderSettingsProperties>::createObject();
}

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-10; }

template <class T, size_t N>
bool sameArrays(const T (&a)[N], const T (&b)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool sameSharedPart(const KvGiRenderSettingsTraitsData& a, const KvGiRenderSettingsTraitsData& b) {
  return a.materialsEnabled == b.materialsEnabled && a.textureSampling == b.textureSampling &&
         a.backFacesEnabled == b.backFacesEnabled && a.shadowsEnabled == b.shadowsEnabled &&
         a.diagnosticBackgroundEnabled == b.diagnosticBackgroundEnabled &&
         near(a.unitScale, b.unitScale);
}

bool sameMentalRayPart(const KvGiMentalRayRenderSettingsTraitsData& a,
                       const KvGiMentalRayRenderSettingsTraitsData& b) {
  return a.samplingMin == b.samplingMin && a.samplingMax == b.samplingMax &&
         a.samplingFilterType == b.samplingFilterType &&
         near(a.samplingFilterWidth, b.samplingFilterWidth) &&
         near(a.samplingFilterHeight, b.samplingFilterHeight) &&
         sameArrays(a.samplingContrastColor, b.samplingContrastColor) &&
         a.shadowMode == b.shadowMode && a.shadowMapsEnabled == b.shadowMapsEnabled &&
         a.rayTracingEnabled == b.rayTracingEnabled &&
         sameArrays(a.rayTraceDepth, b.rayTraceDepth) &&
         a.globalIlluminationEnabled == b.globalIlluminationEnabled &&
         a.giSampleCount == b.giSampleCount && a.giSampleRadiusEnabled == b.giSampleRadiusEnabled &&
         near(a.giSampleRadius, b.giSampleRadius) && a.giPhotonsPerLight == b.giPhotonsPerLight &&
         sameArrays(a.photonTraceDepth, b.photonTraceDepth) &&
         a.finalGatheringEnabled == b.finalGatheringEnabled && a.fgRayCount == b.fgRayCount &&
         sameArrays(a.fgRadiusState, b.fgRadiusState) && near(a.fgMinRadius, b.fgMinRadius) &&
         near(a.fgMaxRadius, b.fgMaxRadius) && near(a.lightLuminanceScale, b.lightLuminanceScale) &&
         a.diagnosticMode == b.diagnosticMode && a.diagnosticGridMode == b.diagnosticGridMode &&
         a.diagnosticGridSize == b.diagnosticGridSize &&
         a.diagnosticPhotonMode == b.diagnosticPhotonMode &&
         a.diagnosticBSPMode == b.diagnosticBSPMode && a.exportMIEnabled == b.exportMIEnabled &&
         a.miFileName == b.miFileName && a.tileSize == b.tileSize && a.tileOrder == b.tileOrder &&
         a.memoryLimit == b.memoryLimit && a.energyMultiplier == b.energyMultiplier &&
         a.mrReservedValue == b.mrReservedValue && a.exposureType == b.exposureType &&
         a.finalGatheringMode == b.finalGatheringMode &&
         near(a.shadowSamplingMultiplier, b.shadowSamplingMultiplier) &&
         a.exportMIMode == b.exportMIMode;
}

bool sameRapidRTPart(const KvGiRapidRTRenderSettingsTraitsData& a,
                     const KvGiRapidRTRenderSettingsTraitsData& b) {
  return a.renderTarget == b.renderTarget && a.renderLevel == b.renderLevel &&
         a.renderTime == b.renderTime && a.lightingModel == b.lightingModel &&
         a.filterType == b.filterType && a.filterWidth == b.filterWidth &&
         a.filterHeight == b.filterHeight;
}

// The record the drawable fills in one traits pass, through whichever family it asks for.
void readSettings(const KvGiDrawable& drawable, KvGiCombinedRenderSettingsTraitsData& out) {
  KvStaticRxObject<KvGiCombinedRenderSettingsTraitsImpl> traits;
  // The drawable sees the combined traits through their first face.
  drawable.applyTraits(&traits.mentalRay());
  KvGsRenderSettingsProperties::storeCombinedSettings(traits.data(), out);
}

}  // namespace

KvCmEntityColor kvgsDiagnosticTileColor(int32_t row, int32_t column) {
  struct Rgb {
    uint8_t red, green, blue;
  };
  static constexpr Rgb kColors[5] = {
      {0, 128, 0}, {0, 0, 128}, {0, 0, 0}, {128, 128, 128}, {128, 0, 0}};
  // In 64 bits and kept non-negative, so that any row and column give a colour.
  const int64_t k = ((int64_t(row) + column + 3) % 5 + 5) % 5;
  const Rgb& c = kColors[k];
  return KvCmEntityColor(0xC2000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 |
                         uint32_t(c.blue));
}

KvGsRenderSettingsProperties::~KvGsRenderSettingsProperties() { clearCache(); }

KvSmartPtr<KvGsProperties> KvGsRenderSettingsProperties::subProperties(uint32_t kind) const {
  if (kind != kRenderSettings) return {};
  return KvSmartPtr<KvGsProperties>(const_cast<KvGsRenderSettingsProperties*>(this));
}

void KvGsRenderSettingsProperties::clearCache() { cache_.reset(); }

void KvGsRenderSettingsProperties::storeCombinedSettings(
    const KvGiCombinedRenderSettingsTraitsData& combined,
    KvGiCombinedRenderSettingsTraitsData& cache) {
  // Each part's assignment takes the shared part with it.
  static_cast<KvGiMentalRayRenderSettingsTraitsData&>(cache) =
      static_cast<const KvGiMentalRayRenderSettingsTraitsData&>(combined);
  static_cast<KvGiRapidRTRenderSettingsTraitsData&>(cache) =
      static_cast<const KvGiRapidRTRenderSettingsTraitsData&>(combined);
  cache.rendererMask = combined.rendererMask;
}

bool KvGsRenderSettingsProperties::isSettingsChanged() const {
  if (!cache_ || !hasDrawable()) return true;
  const KvSmartPtr<KvGiDrawable> reopened = openDrawable();
  if (!reopened) return true;
  KvGiCombinedRenderSettingsTraitsData fresh;
  kvgiInitTraitsData(fresh);
  readSettings(*reopened, fresh);
  const KvGiCombinedRenderSettingsTraitsData& kept = *cache_;
  return !sameMentalRayPart(fresh, kept) || !sameRapidRTPart(fresh, kept) ||
         !sameSharedPart(fresh, kept) || fresh.rendererMask != kept.rendererMask;
}

void KvGsRenderSettingsProperties::update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) {
  if (!(flags & kRenderSettings)) return;
  if (hasDrawable() && (isOtherDrawable(drawable) || isSettingsChanged())) clearCache();
  if (cache_) return;
  setDrawable(drawable, view ? view->userContext() : nullptr);
  if (!drawable) return;
  const KvSmartPtr<KvGiDrawable> held(drawable);
  auto record = std::make_unique<KvGiCombinedRenderSettingsTraitsData>();
  kvgiInitTraitsData(*record);
  readSettings(*held, *record);
  cache_ = std::move(record);
}

void KvGsRenderSettingsProperties::display(KvGsBaseVectorizer* vectorizer,
                                           KvGsPropertiesDirectRenderOutput* output,
                                           uint32_t flags) {
  if (!(flags & kRenderSettings) || !cache_ || !cache_->diagnosticBackgroundEnabled) return;
  drawDiagnosticBackground(vectorizer, output);
}

void KvGsRenderSettingsProperties::drawDiagnosticBackground(
    KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output) {
  const KvGsViewImpl* view = vectorizer ? vectorizer->view() : nullptr;
  if (!view) return;
  KvGePoint2d lowerLeft, upperRight;
  vectorizer->fieldCorners(lowerLeft, upperRight);
  KvGePoint3d corners[4] = {
      KvGePoint3d(lowerLeft.x, lowerLeft.y, 0), KvGePoint3d(upperRight.x, lowerLeft.y, 0),
      KvGePoint3d(upperRight.x, upperRight.y, 0), KvGePoint3d(lowerLeft.x, upperRight.y, 0)};
  const bool direct =
      kvgsDirectOutputSupports(output, KvGsPropertiesDirectRenderOutput::kOutputPolygon);
  if (direct) {
    const KvGeMatrix3d& eyeToOutput = vectorizer->modelToViewProc().eyeToOutputTransform();
    for (KvGePoint3d& p : corners)
      p.applyMatrix(eyeToOutput);
  }
  const KvGeVector3d alongU = corners[1] - corners[0];
  const KvGeVector3d alongV = corners[3] - corners[0];
  const double lengthU = alongU.length();
  const double lengthV = alongV.length();
  // A field without extent has no directions to lay tiles along.
  if (!(lengthU > 1e-300) || !(lengthV > 1e-300)) return;
  const double side = kDiagnosticGridSide;
  const KvGeVector3d stepU = alongU * (1.0 / lengthU) * (lengthU / side);
  const KvGeVector3d stepV = alongV * (1.0 / lengthV) * (lengthV / side);
  for (int32_t row = 0; row < kDiagnosticGridSide; ++row) {
    for (int32_t column = 0; column < kDiagnosticGridSide; ++column) {
      KvGePoint3d tile[4];
      tile[0] = corners[0] + stepU * double(column) + stepV * double(row);
      tile[1] = tile[0] + stepU;
      tile[2] = tile[1] + stepV;
      tile[3] = tile[0] + stepV;
      const KvCmEntityColor color = kvgsDiagnosticTileColor(row, column);
      if (direct) {
        output->outputPolygon(4, tile, color);
      } else {
        vectorizer->traitsFace().assignTrueColor(color);
        vectorizer->viewportGeometry().emitPolygonDevice(4, tile);
      }
    }
  }
}

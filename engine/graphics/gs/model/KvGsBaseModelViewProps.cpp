// The snapshot a model keeps of each viewport index's view, and the change mask that decides
// whether the geometry cached for that index still fits the view.
#include <algorithm>

#include "KvGeTolerance.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseModel.h"
#include "KvGsViewImpl.h"

namespace {

// The change bits, by the field that sets them.
enum : uint32_t {
  kIdsChanged = 0x1,
  kRegenKindChanged = 0x2,
  kRenderModeChanged = 0x4,
  kWorldToDeviceChanged = 0x8,
  kDeviation0Changed = 0x40,
  kDeviation1Changed = 0x80,
  kDeviation4Changed = 0x400,
  kPositionChanged = 0x800,
  kTargetChanged = 0x1000,
  kUpChanged = 0x2000,
  kEyeVectorChanged = 0x4000,
  kCornersChanged = 0x8000,
  kClipChanged = 0x10000,
  kFrozenLayersChanged = 0x20000,
  kViewScalarChanged = 0x40000,
  kViewWordChanged = 0x1000000,
  kViewValueAChanged = 0x2000000,
  kViewValueBChanged = 0x4000000,
  kVisualStyleChanged = 0x8000000,
};

const KvGsBaseModel::ViewProps& neverFilledViewProps() {
  static const KvGsBaseModel::ViewProps props;
  return props;
}

}  // namespace

KvGsBaseModel::ViewProps::ViewProps() {
  for (auto& row : worldToDevice.entry)
    std::fill(std::begin(row), std::end(row), 0.0);
}

uint32_t KvGsBaseModel::ViewProps::regenKindOf(int32_t renderMode) {
  if (renderMode == 2) return 3;
  if (renderMode >= 3 && renderMode <= 6) return 4;
  if (renderMode == -1) return 7;
  return 2;
}

void KvGsBaseModel::ViewProps::fill(KvGsViewImpl& view) {
  const KvGsClientViewInfo info = view.clientViewInfo();
  viewportId = uint32_t(info.viewportId);
  viewportObjectId = info.viewportObjectId;
  renderMode = view.mode();
  regenKind = regenKindOf(renderMode);
  worldToDevice = view.worldToDeviceMatrix();
  position = view.cameraPosition();
  target = view.cameraTarget();
  up = view.cameraUp();
  eyeVector = position - target;
  view.getViewportCorners(corners[0], corners[1]);
  // Deviations of a perspective view depend on the point; the target is where the view looks.
  for (int32_t kind = 0; kind < 5; ++kind)
    deviations[kind] = view.deviation(kind, target, true);
  frontClip = view.hasFrontClip() ? view.frontClip() : kClipOff;
  backClip = view.hasBackClip() ? view.backClip() : kClipOff;
  frozenLayers = view.frozenLayers();
  const KvGsViewImpl::RecordSettings& settings = view.recordSettings();
  viewScalar = settings.scale;
  viewWord = settings.infoValue;
  viewValueA = settings.settings[0];
  viewValueB = settings.settings[1];
  const KvSmartPtr<KvGiVisualStyleDataContainer> style =
      KvGiVisualStyleDataContainer::createObject();
  visualStyle =
      view.viewportVisualStyle(*style) ? uint32_t(style->styleType()) : uint32_t(renderMode);
}

uint32_t KvGsBaseModel::ViewProps::compare(const ViewProps& a, const ViewProps& b) {
  if (a.regenKind == 0 || b.regenKind == 0) return kNeverFilledMask;
  const double tol = kvgeDefaultTolerance.equalPoint;
  const double vectorTol = kvgeDefaultTolerance.equalVector;
  uint32_t mask = 0;
  if (a.viewportId != b.viewportId || a.viewportObjectId != b.viewportObjectId) mask |= kIdsChanged;
  if (a.regenKind != b.regenKind) mask |= kRegenKindChanged;
  if (a.renderMode != b.renderMode) mask |= kRenderModeChanged;
  if (!a.worldToDevice.isEqualTo(b.worldToDevice, tol)) mask |= kWorldToDeviceChanged;
  if (!a.position.isEqualTo(b.position)) mask |= kPositionChanged;
  if (!a.target.isEqualTo(b.target)) mask |= kTargetChanged;
  if (!a.up.equalsComponentwise(b.up, vectorTol)) mask |= kUpChanged;
  if (!a.eyeVector.equalsComponentwise(b.eyeVector, vectorTol)) mask |= kEyeVectorChanged;
  // Deviations 2 and 3 are kept but have no geometry cached under them.
  if (a.deviations[0] != b.deviations[0]) mask |= kDeviation0Changed;
  if (a.deviations[1] != b.deviations[1]) mask |= kDeviation1Changed;
  if (a.deviations[4] != b.deviations[4]) mask |= kDeviation4Changed;
  if (!a.corners[0].isEqualTo(b.corners[0]) || !a.corners[1].isEqualTo(b.corners[1]))
    mask |= kCornersChanged;
  if (a.frontClip != b.frontClip || a.backClip != b.backClip) mask |= kClipChanged;
  if (!(a.frozenLayers == b.frozenLayers)) mask |= kFrozenLayersChanged;
  if (a.viewScalar != b.viewScalar) mask |= kViewScalarChanged;
  if (a.viewWord != b.viewWord) mask |= kViewWordChanged;
  if (a.viewValueA != b.viewValueA) mask |= kViewValueAChanged;
  if (a.viewValueB != b.viewValueB) mask |= kViewValueBChanged;
  if (a.visualStyle != b.visualStyle) mask |= kVisualStyleChanged;
  return mask;
}

uint32_t KvGsBaseModel::updateViewProps(KvGsViewImpl* view) {
  if (!view) return 0;
  ViewProps fresh;
  fresh.fill(*view);
  ViewProps& stored = viewProps_[viewLocalIdOf(view)];
  const uint32_t mask = ViewProps::compare(stored, fresh);
  const bool cachedBefore = stored.regenKind != 0;
  stored = fresh;
  if (cachedBefore && (mask & ViewProps::kInvalidationMask)) invalidateViewGeometry(view, mask);
  return mask;
}

const KvGsBaseModel::ViewProps& KvGsBaseModel::viewProps(uint32_t viewportIndex) const {
  const auto at = viewProps_.find(viewportIndex);
  return at != viewProps_.end() ? at->second : neverFilledViewProps();
}

void KvGsBaseModel::invalidateViewGeometry(KvGsViewImpl* view, uint32_t) {
  if (view) view->invalidateAll();
}

void collectViewportIds(std::set<uint32_t>& ids, KvGsBaseModel* model) {
  ids.clear();
  if (!model) return;
  const std::vector<KvGsViewImpl*>& views = model->views();
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    ids.insert(model->viewLocalIdOf(*it));
}

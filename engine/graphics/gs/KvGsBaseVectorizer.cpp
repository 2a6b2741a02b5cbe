#include "KvGsBaseVectorizer.h"

#include "KvGsMtContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "KvGeExtents3d.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiContext.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiExtCalc.h"
#include "KvGiModuleClasses.h"
#include "KvGiPathNode.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGsPropertiesInterface.h"
#include "KvGsVectorizerBlockRefRecorder.h"
#include "KvGsViewImpl.h"
#include "KvPsPlotStyleData.h"

namespace {

// The standard lineweights in hundredths of a millimetre, thinnest first: the order of the
// entries of a view's table of pixel widths.
constexpr int32_t kStandardLineweights[24] = {0,  5,   9,   13,  15,  18,  20,  25,
                                              30, 35,  40,  50,  53,  60,  70,  80,
                                              90, 100, 106, 120, 140, 158, 200, 211};

// Where a suppressed drawing's output goes: it takes everything and keeps nothing, so it is
// shared by every vectorizer and thread.
KvGiConveyorGeometry& discardedOutput() {
  static KvGiEmptyGeometry sink;
  return sink;
}

// The node a conveyor is built around: made through its registered class when there is one.
template <class Impl, class Interface>
KvSmartPtr<Impl> createNode() {
  if (const KvRxClass* c = Interface::staticClass()) {
    KvRxObjectPtr made = c->newInstance();
    if (Impl* impl = dynamic_cast<Impl*>(made.get())) return KvSmartPtr<Impl>(impl);
  }
  return KvRxObjectImpl<Impl>::createObject();
}

// A drawable of the view at the top of its path: what a caller names it by.
class TopPath : public KvGiPathNode {
 public:
  explicit TopPath(const KvGiDrawable* drawable) : drawable_(drawable) {}
  const KvGiPathNode* parent() const override { return nullptr; }
  KvGiObjectId persistentDrawableId() const override { return drawable_->storedId(); }
  const KvGiDrawable* transientDrawable() const override {
    return drawable_->storedId() ? nullptr : drawable_;
  }
  intptr_t selectionMarker() const override { return 0; }

 private:
  const KvGiDrawable* drawable_;
};

std::vector<const KvGiPathNode*> pathsOf(const std::vector<const KvGiDrawable*>& drawables,
                                         std::vector<TopPath>& storage) {
  storage.clear();
  storage.reserve(drawables.size());
  for (const KvGiDrawable* d : drawables)
    if (d) storage.emplace_back(d);
  std::vector<const KvGiPathNode*> paths;
  for (const TopPath& p : storage) paths.push_back(&p);
  return paths;
}

KvArray<double> deviationsOf(double deviation) {
  KvArray<double> values;
  values.resize(5, deviation);
  return values;
}

}  // namespace

const KvGsView* KvGsBaseVectorizer::gsView() const { return view_; }

bool KvGsBaseVectorizer::displayViewportProperties(KvGsPropertiesDirectRenderOutput* output,
                                                   uint32_t flags) {
  KvGsPropertiesInterface* properties = view_ ? view_->viewportProperties() : nullptr;
  if (!properties) return false;
  properties->display(this, output, flags);
  return true;
}

void KvGsBaseVectorizer::assignViewVisualStyle(const KvGiVisualStyle& style) {
  if (view_) view_->assignViewportVisualStyle(style);
}

bool KvGsBaseVectorizer::regenAborted() const {
  return (vectorizerFlags() & kSelectionStopped) != 0 || KvGiBaseVectorizer::regenAborted();
}

void KvGsBaseVectorizer::drawAll(const std::vector<const KvGiDrawable*>& drawables) {
  for (const KvGiDrawable* d : drawables) {
    if (regenAborted()) break;
    if (d) drawNested(d);
  }
}

bool KvGsBaseVectorizer::drawableExtents(const KvGiDrawable* drawable, KvGeExtents3d& extents) {
  KvGiExtCalc calc;
  calc.bindContext(&drawContext());
  calc.beginDrawing();
  calc.resetExtents();
  calc.drawNested(drawable);
  calc.endDrawing();
  return calc.accumulatedExtents(extents);
}

KvRxObjectPtr KvGsBaseVectorizer::regenerateDrawable(const KvGiDrawable* drawable,
                                                     KvGeExtents3d& extents) {
  extents = KvGeExtents3d();
  if (drawable && !drawableExtents(drawable, extents)) extents = KvGeExtents3d();
  return nullptr;
}

void KvGsBaseVectorizer::runRegenThread(KvGsMtContext& context) {
  // The drawing state a thread sets up here is its own: nothing of it outlives the body.
  context.runThread(uint32_t(regenThreadIndex_ < 0 ? 0 : regenThreadIndex_));
}

void KvGsBaseVectorizer::onRegenDiagnostic(KvRxObject*, const KvError&) {}

std::unique_ptr<KvGsBlockRefRecorder> KvGsBaseVectorizer::createBlockRefRecorder() {
  return std::make_unique<KvGsVectorizerBlockRefRecorder>(*this);
}

void KvGsBaseVectorizer::beginMetafileRecording() {
  if (recording_) return;
  recording_ = true;
  // Nothing here keeps what a piece draws, and a regeneration draws nothing on the way: the
  // output goes nowhere until the piece ends.
  recordingDestination_ = &outputFace().destination();
  outputFace().attachDestination(discardedOutput());
}

KvRxObjectPtr KvGsBaseVectorizer::endMetafileRecording(KvGsNode*& layer) {
  layer = nullptr;
  if (!recording_) return {};
  recording_ = false;
  if (recordingDestination_) outputFace().attachDestination(*recordingDestination_);
  recordingDestination_ = nullptr;
  return {};
}

void KvGsBaseVectorizer::noteRecordedDrawable(const KvGiDrawable* drawable) {
  if (!recording_ || recordingHeld_ || !drawable) return;
  KvGeExtents3d own;
  if (!drawableExtents(drawable, own) || !own.isValidExtents()) return;
  // The box in the drawable's own space, through every corner, into the space it is drawn in.
  const KvGeMatrix3d& toWorld = modelToWorldMatrix();
  KvGeExtents3d box;
  for (int32_t corner = 0; corner < 8; ++corner) {
    const KvGePoint3d p((corner & 1) ? own.maxPoint.x : own.minPoint.x,
                        (corner & 2) ? own.maxPoint.y : own.minPoint.y,
                        (corner & 4) ? own.maxPoint.z : own.minPoint.z);
    box.include(toWorld * p);
  }
  accumulateRegenExtents(box, regenLineweightLevel());
}

void KvGsBaseVectorizer::accumulateRegenExtents(const KvGeExtents3d& box, uint8_t lineweight) {
  if (box.isValidExtents()) regenExtents_.includeExtents(box);
  regenLineweight_ = std::max(regenLineweight_, lineweight);
}

void KvGsBaseVectorizer::drawNestedOfReference(const KvGiDrawable* drawable, int32_t) {
  if (drawable) drawNested(drawable);
}

bool KvGsBaseVectorizer::drawDrawable(uint32_t attributeFlags, const KvGiDrawable* drawable) {
  if (!selection_) return KvGiBaseVectorizer::drawDrawable(attributeFlags, drawable);
  if (regenAborted()) return false;
  bool done = false;
  // Only a rectangle with a description-form reactor outside depth order settles a drawable by
  // its box; other selections would pay for the extents for nothing.
  KvGeExtents3d box;
  if (!selection_->pathFormReactor() && !selection_->depthOrdering() &&
      drawableExtents(drawable, box) && selection_->selectByExtents(box)) {
    done = true;
  } else {
    struct Drawing {
      const KvGiDrawableDesc*& slot;
      const KvGiDrawableDesc* outer;
      ~Drawing() { slot = outer; }
    } scope{drawing_, drawing_};
    drawing_ = currentDrawableDesc();
    done = KvGiBaseVectorizer::drawDrawable(attributeFlags, drawable);
  }
  selection_->commitSelection(0);
  takeStopRequest();
  return done;
}

void KvGsBaseVectorizer::takeStopRequest() {
  auto* desc = const_cast<KvGiDrawableDesc*>(currentDrawableDesc());
  if (desc && (desc->flags & KvGiSelectProcImpl::kStopSelection)) {
    desc->flags &= ~KvGiSelectProcImpl::kStopSelection;
    setVectorizerFlags(vectorizerFlags() | kSelectionStopped);
  }
}

intptr_t KvGsBaseVectorizer::swapSelectionMarker(intptr_t marker) {
  // The sub-entity of the old marker is complete: the node settles it before the path names the
  // new one.
  if (selection_ && marker != selectionMarker() && currentDrawableDesc() &&
      currentDrawableDesc() == drawing_ && !regenAborted()) {
    selection_->commitSelection(KvGiSelectProcImpl::kMarkerBoundary);
    takeStopRequest();
  }
  return KvGiBaseVectorizer::swapSelectionMarker(marker);
}

void KvGsBaseVectorizer::select(const std::vector<const KvGiDrawable*>& drawables,
                                const KvGePoint2d* points, int32_t count, int32_t mode,
                                KvGiSelectionReactor* reactor) {
  if (!reactor || count < 0 || (count > 0 && !points)) return;
  const KvSmartPtr<KvGiSelectProcImpl> node = createNode<KvGiSelectProcImpl, KvGiSelectProc>();
  const uint32_t savedFlags = vectorizerFlags();
  std::vector<KvGePoint2d> given(points, points + count);
  // A single point picks the unit square from it.
  if (given.size() == 1) given.push_back(KvGePoint2d(given[0].x + 1, given[0].y + 1));
  KvGiConveyorGeometry& previous = outputFace().destination();
  outputFace().attachDestination(static_cast<KvGiConveyorGeometry&>(*node));
  beginDrawing();
  node->setDrawContext(this);
  node->setSelection(given.data(), int32_t(given.size()), mode, reactor);
  node->setDeviation(deviationsOf(deviation_));
  selection_ = node.get();
  struct Restore {
    KvGsBaseVectorizer& v;
    KvGiSelectProcImpl* node;
    uint32_t flags;
    KvGiConveyorGeometry& previous;
    ~Restore() {
      v.selection_ = nullptr;
      node->setDrawContext(nullptr);
      v.endDrawing();
      v.outputFace().attachDestination(previous);
      v.setVectorizerFlags(flags);
    }
  } restore{*this, node.get(), savedFlags, previous};
  drawAll(drawables);
  node->commitSelection(KvGiSelectProcImpl::kSelectionEnd);
}

void KvGsBaseVectorizer::collide(KvGiCollisionReactor* reactor,
                                 const KvGiCollisionSettings* settings, bool allAgainstAll,
                                 const std::function<void(KvGiCollideProcImpl&)>& passes) {
  if (!reactor) return;
  const KvSmartPtr<KvGiCollideProcImpl> node = createNode<KvGiCollideProcImpl, KvGiCollideProc>();
  KvGiConveyorGeometry& previous = outputFace().destination();
  outputFace().attachDestination(static_cast<KvGiConveyorGeometry&>(*node));
  beginDrawing();
  node->setDrawContext(this);
  node->setReactor(reactor, settings);
  node->setDeviation(deviationsOf(deviation_));
  node->setExtentsOnly(false);
  if (allAgainstAll) node->setAllAgainstAll(true);
  if (settings && settings->clearance > 0) node->setClearance(settings->clearance);
  passes(*node);
  node->detect();
  node->setDrawContext(nullptr);
  endDrawing();
  outputFace().attachDestination(previous);
}

void KvGsBaseVectorizer::collideAll(const std::vector<const KvGiDrawable*>& drawables,
                                    KvGiCollisionReactor* reactor,
                                    const KvGiCollisionSettings* settings) {
  collide(reactor, settings, true, [&](KvGiCollideProcImpl& node) {
    node.setPhase(0);
    drawAll(drawables);
    node.setPhase(1);
  });
}

void KvGsBaseVectorizer::collideLists(const std::vector<const KvGiDrawable*>& inputs,
                                      const std::vector<const KvGiDrawable*>& checks,
                                      const std::vector<const KvGiDrawable*>& drawables,
                                      KvGiCollisionReactor* reactor,
                                      const KvGiCollisionSettings* settings) {
  collide(reactor, settings, false, [&](KvGiCollideProcImpl& node) {
    std::vector<TopPath> inputPaths, checkPaths;
    node.setPhase(0);
    const std::vector<const KvGiPathNode*> in = pathsOf(inputs, inputPaths);
    node.setInputPaths(in.data(), int32_t(in.size()));
    drawAll(inputs);
    if (!node.inputExtents().isValidExtents()) return;
    node.setPhase(1);
    if (!checks.empty()) {
      const std::vector<const KvGiPathNode*> against = pathsOf(checks, checkPaths);
      node.setCheckPaths(against.data(), int32_t(against.size()));
      drawAll(checks);
    } else if (!settings || !(settings->flags & KvGiCollisionSettings::kWithinInputs)) {
      drawAll(drawables);
    }
  });
}

void KvGsBaseVectorizer::applyLineweightConfig(const LineweightConfig& config) {
  lineweightConfig_ = config;
}

double KvGsBaseVectorizer::lineweightToPixels(double lineweight) const {
  if (!view_ || !(lineweight > 0)) return 1.0;
  double pixels = 0;
  const KvArray<uint8_t> table = view_->lineweightPixels();
  if (!(lineweightConfig_.flags & 1) && !table.isEmpty()) {
    // The table holds one width per standard lineweight, thinnest first, not one per hundredth
    // of a millimetre: a weight between two standard ones takes the thinner one's width.
    int32_t index = 0;
    const auto standard = int32_t(std::size(kStandardLineweights));
    while (index + 1 < standard && kStandardLineweights[index + 1] <= lineweight)
      ++index;
    pixels = table[std::min(index, table.length() - 1)];
  } else {
    pixels = lineweight * view_->lineweightToDcScale() * lineweightConfig_.scale;
  }
  return pixels >= 1.0 ? pixels : 1.0;
}

bool KvGsBaseVectorizer::currentPlotStyle(KvPsPlotStyleData& data) const {
  const KvGiContext& context = drawContext();
  if (!context.isPlotOutput()) return false;
  const KvGiSubEntityTraitsData& traits = effectiveTraits();
  switch (context.plotStyleKind()) {
    case 1: {
      const int32_t index = traits.trueColor.indexValue();
      if (index < 1 || index > 255) return false;
      context.plotStyleByColourIndex(index, data);
      return true;
    }
    case 2:
      if (!traits.plotStyleId) return false;
      context.plotStyleByNameId(traits.plotStyleId, data);
      return true;
    default:
      return false;
  }
}

void KvGsBaseVectorizer::displayView() {
  prepareViewClip();
  startViewDrawing();
  struct Finish {
    KvGsBaseVectorizer& v;
    ~Finish() { v.finishViewDrawing(); }
  } finish{*this};
  drawViewContents(true);
}

void KvGsBaseVectorizer::startViewDrawing() {
  // The view's drawables are drawn in the host's context: it opens the stored ones by id and
  // answers for their database.
  if (view_) bindContext(view_->userContext());
  // A view draws what depends on it too: drawables whose world drawing leaves the rest to their
  // viewport drawing (solids, for one) show there.
  if (view_) setVectorizerFlags(vectorizerFlags() & ~kSkipViewportDraw);
  beginDrawing();
  if (view_) setEyeToOutputTransform(view_->worldToDeviceMatrix());
  if (outputSuppressed() && !suppressedDestination_) {
    suppressedDestination_ = &outputFace().destination();
    outputFace().attachDestination(discardedOutput());
  }
}

void KvGsBaseVectorizer::drawViewContents(bool) {
  if (!view_) return;
  for (const KvGsViewImpl::RootEntry& root : view_->roots()) {
    if (regenAborted()) break;
    KvSmartPtr<KvGiDrawable> drawable = root.drawable;
    if (!drawable && root.drawableId) drawable = drawContext().openDrawable(root.drawableId);
    if (drawable) drawNested(drawable.get());
  }
}

void KvGsBaseVectorizer::finishViewDrawing() {
  if (suppressedDestination_) {
    outputFace().attachDestination(*suppressedDestination_);
    suppressedDestination_ = nullptr;
  }
  endDrawing();
  // The host's context may end with the drawing; the shared default stands in until the next.
  bindContext(nullptr);
}

KvGeMatrix3d KvGsBaseVectorizer::geometryToScreenTransform() const {
  const KvGeMatrix3d worldToDevice = view_ ? view_->worldToDeviceMatrix() : KvGeMatrix3d();
  if (modelToViewProc().hasNoModelTransform()) return worldToDevice;
  return worldToDevice * modelToViewProc().modelToWorldTransform();
}

double KvGsBaseVectorizer::deviationFor(int32_t kind, double factor) const {
  if (!view_) return 0.0;
  // The view's deviation is in world units; the output of a view is in device pixels. A view
  // that keeps no deviation of its own draws to one pixel.
  const double world = view_->deviation(kind, KvGePoint3d(), false);
  const KvGeMatrix3d m = view_->worldToDeviceMatrix();
  const double scale = std::hypot(m.entry[0][0], m.entry[1][0], m.entry[2][0]);
  const double pixels = world > 0 && scale > 0 ? world * scale : 1.0;
  return pixels * factor;
}

bool KvGsBaseVectorizer::saveMetafile(const KvRxObject*, KvGsFiler*) { return false; }

KvRxObjectPtr KvGsBaseVectorizer::loadMetafile(KvGsFiler*) { return {}; }

bool KvGsBaseVectorizer::saveMaterialNodeData(const KvGsMaterialNode*, KvGsFiler*) {
  return false;
}

bool KvGsBaseVectorizer::loadMaterialNodeData(KvGsMaterialNode*, KvGsFiler*) { return false; }

KvRxObjectPtr KvGsBaseVectorizer::updateManagerDeviceReference() const { return {}; }

// A vectorizing device's cache file: its module name, its settings, the record of each view and
// the record of each model its views show; restoring reads them into the device's views, finds
// or makes their models, substitutes the stored pointers and completes the nodes' loading.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsDeviceStateFormat.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsNodeRecordFormat.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"
#include "KvString.h"

using namespace kvgsdevicestate;
using kvgsnoderecord::kKeySize;
using kvgsnoderecord::kListCount;

namespace {

// A model and the ids of the roots the device's views show with it, each id once.
struct ModelRoots {
  KvGsModel* model = nullptr;
  KvArray<KvDbStub*> ids;
  std::set<KvDbStub*> seen;
};

// The models in the order the views first show them (views in device order, roots in view
// order): addresses differ from run to run, and a device restored from a file must store the
// same file again.
std::vector<ModelRoots> modelsOfViews(const KvGsDevice& device) {
  std::vector<ModelRoots> models;
  for (int32_t j = 0; j < device.viewCount(); ++j) {
    const auto* view = dynamic_cast<const KvGsViewImpl*>(device.viewByIndex(j));
    if (!view) continue;
    for (const KvGsViewImpl::RootEntry& root : view->roots()) {
      if (!root.drawableId || !root.model) continue;
      auto it = std::find_if(models.begin(), models.end(),
                             [&](const ModelRoots& m) { return m.model == root.model.get(); });
      if (it == models.end()) {
        models.push_back({root.model.get(), {}, {}});
        it = models.end() - 1;
      }
      if (it->seen.insert(root.drawableId).second) it->ids.pushBack(root.drawableId);
    }
  }
  return models;
}

// Hands out a vectorizer of the model's first view for one call and takes it back.
class FirstViewVectorizer {
 public:
  explicit FirstViewVectorizer(const KvGsBaseModel& model)
      : view_(model.views().empty() ? nullptr : model.views().front()),
        vectorizer_(view_ ? view_->acquireVectorizer() : nullptr) {}
  ~FirstViewVectorizer() {
    if (vectorizer_) view_->releaseVectorizer(vectorizer_);
  }
  FirstViewVectorizer(const FirstViewVectorizer&) = delete;
  FirstViewVectorizer& operator=(const FirstViewVectorizer&) = delete;
  KvGsBaseVectorizer* get() const { return vectorizer_; }

 private:
  const KvGsViewImpl* view_;
  KvGsBaseVectorizer* vectorizer_;
};

KvGsFiler::Substitutor::Kind modelKind() { return kvgsSubstitutionKind<KvGsBaseModel>(); }

}  // namespace

bool KvGsBaseVectorizeDevice::storeClientDeviceState(KvGsFiler*) const { return true; }
bool KvGsBaseVectorizeDevice::restoreClientDeviceState(KvGsFiler*) { return true; }
bool KvGsBaseVectorizeDevice::storeLateClientDeviceState(KvGsFiler*) const { return true; }
bool KvGsBaseVectorizeDevice::restoreLateClientDeviceState(KvGsFiler*) { return true; }

bool KvGsBaseVectorizeDevice::storeDeviceState(KvGsFiler* filer) const {
  if (!filer) return supportsStateStorage();
  if (filer->isWriteSection(kModuleNameSection)) {
    filer->beginWriteSection(kModuleNameSection);
    filer->writeString(moduleFileName());
    filer->endWriteSection();
  }
  if (filer->isWriteSection(kDeviceSection)) {
    filer->beginWriteSection(kDeviceSection);
    int32_t count = 0;
    const uint32_t* colors = currentPalette(count);
    KvArray<int32_t> palette;
    for (int32_t i = 0; i < count; ++i)
      palette.pushBack(int32_t(colors[i]));
    filer->writeInt32Array(palette);
    filer->writeIntPtr(intptr_t(int32_t(backgroundColor())));
    const KvGsDCRect rect = deviceRect();
    filer->writeInt32(rect.xMin);
    filer->writeInt32(rect.yMin);
    filer->writeInt32(rect.xMax);
    filer->writeInt32(rect.yMax);
    if (filer->isWriteSection(kDeviceClientSection)) {
      filer->beginWriteSection(kDeviceClientSection);
      if (!storeClientDeviceState(filer)) return false;
      filer->endWriteSection();
    } else {
      filer->writeSectionListEnd();
    }
    filer->endWriteSection();
  }
  for (int32_t j = 0; j < viewCount(); ++j) {
    const auto* view = dynamic_cast<const KvGsViewImpl*>(viewByIndex(j));
    if (!view || (view->clientViewInfo().viewportFlags & KvGsViewImpl::kNotStoredInfoFlag))
      continue;
    if (!filer->isWriteSection(kViewSection)) continue;
    filer->beginWriteSection(kViewSection);
    filer->writeUInt32(uint32_t(j));
    if (!view->saveViewState(filer)) return false;
    filer->endWriteSection();
  }
  if (filer->isWriteSection(kModelSection)) {
    for (const ModelRoots& entry : modelsOfViews(*this)) {
      const auto* model = dynamic_cast<const KvGsBaseModel*>(entry.model);
      // A model of another kind has no record to write.
      if (!model) return false;
      filer->beginWriteSection(kModelSection);
      filer->writePointer(model);
      filer->writeIdArray(entry.ids);
      const FirstViewVectorizer vectorizer(*model);
      if (!model->saveModelState(filer, vectorizer.get())) return false;
      filer->endWriteSection();
    }
  }
  if (filer->isWriteSection(kLateClientSection)) {
    filer->beginWriteSection(kLateClientSection);
    if (!storeLateClientDeviceState(filer)) return false;
    filer->endWriteSection();
  }
  return true;
}

// What a restore changes, taken before it starts, and what it has made so far.
struct KvGsBaseVectorizeDevice::RestoreState {
  KvArray<uint32_t> palette;
  uint32_t background = 0;
  KvGsDCRectDouble rect;
  std::vector<std::pair<KvGsViewImpl*, KvGsViewImpl::Snapshot>> views;
  // Every model a model section loaded into, with what it was before, in load order.
  std::vector<std::pair<KvSmartPtr<KvGsBaseModel>, KvGsBaseModel::LoadCheckpoint>> models;
  // Views the device does not have: their root-node members wait in the substitutor.
  std::vector<KvSmartPtr<KvGsViewImpl>> scratchViews;
};

bool KvGsBaseVectorizeDevice::restoreDeviceState(KvGsFiler* filer) {
  if (!filer) return supportsStateStorage();
  RestoreState state;
  int32_t count = 0;
  const uint32_t* colors = currentPalette(count);
  state.palette.insertRange(0, colors, colors + count);
  state.background = backgroundColor();
  state.rect = outputRect();
  for (int32_t j = 0; j < viewCount(); ++j)
    if (auto* view = dynamic_cast<KvGsViewImpl*>(viewByIndex(j)))
      state.views.emplace_back(view, view->snapshot());
  bool restored = false;
  try {
    restored = restoreSections(filer, state);
  } catch (...) {
    rollBackRestore(filer, state);
    throw;
  }
  // Nothing read so far is kept on failure: a half-read cache names nodes and models whose
  // records never came, and drawing from it would follow those links.
  if (!restored) rollBackRestore(filer, state);
  return restored;
}

void KvGsBaseVectorizeDevice::rollBackRestore(KvGsFiler* filer, RestoreState& state) {
  // The places the substitutor knows are about to be put back or freed.
  if (KvGsFiler::Substitutor* substitutor = filer->substitutor()) substitutor->clear(nullptr, 0);
  for (auto& [view, snapshot] : state.views)
    view->restoreSnapshot(snapshot);
  // In reverse: a model loaded twice goes back to what it was before its first load.
  for (auto it = state.models.rbegin(); it != state.models.rend(); ++it)
    it->first->rollBackLoad(it->second);
  state.models.clear();
  assignPalette(state.palette.data(), state.palette.length());
  assignBackgroundColor(state.background);
  assignOutputRect(state.rect);
}

bool KvGsBaseVectorizeDevice::restoreModelSection(KvGsFiler* filer, RestoreState& state) {
  const uint32_t key = filer->readPointer();
  KvArray<KvDbStub*> ids;
  filer->readIdArray(ids);
  std::set<KvDbStub*> wanted;
  for (KvDbStub* id : ids)
    if (id) wanted.insert(id);
  KvSmartPtr<KvGsBaseModel> model;
  for (int32_t j = 0; j < viewCount() && !model; ++j) {
    const auto* view = dynamic_cast<const KvGsViewImpl*>(viewByIndex(j));
    if (!view) continue;
    for (const KvGsViewImpl::RootEntry& root : view->roots())
      if (root.drawableId && root.model && wanted.count(root.drawableId))
        if (auto* shown = dynamic_cast<KvGsBaseModel*>(root.model.get())) {
          model = KvSmartPtr<KvGsBaseModel>(shown);
          break;
        }
  }
  if (!model) {
    const KvSmartPtr<KvGsModel> made = makeModel();
    auto* base = dynamic_cast<KvGsBaseModel*>(made.get());
    if (!base) return false;
    model = KvSmartPtr<KvGsBaseModel>(base);
    // The model opens its drawables through this device's context, whatever device is restored
    // after it.
    model->assignDrawableContext(userContext());
  }
  state.models.emplace_back(model, model->loadCheckpoint());
  for (int32_t j = 0; j < viewCount(); ++j) {
    auto* view = dynamic_cast<KvGsViewImpl*>(viewByIndex(j));
    if (!view) continue;
    for (KvGsViewImpl::RootEntry& root : view->roots())
      if (root.drawableId && !root.model && wanted.count(root.drawableId)) {
        root.model = KvSmartPtr<KvGsModel>(model.get());
        view->attachToModel(model.get());
      }
  }
  KvGsBaseModel* value = model.get();
  if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
    substitutor->setValue(&key, &value, kKeySize, true, false, modelKind());
  const FirstViewVectorizer vectorizer(*model);
  return model->loadModelState(filer, vectorizer.get());
}

bool KvGsBaseVectorizeDevice::restoreSections(KvGsFiler* filer, RestoreState& state) {
  // Every pass consumes a section head at least, so the loop ends with the stream.
  for (int32_t type = filer->readSection(); type != -1; type = filer->readSection()) {
    switch (type) {
      case kModuleNameSection: {
        KvString name;
        filer->readString(name);
        // A file another kind of device wrote is not this device's cache.
        if (name != moduleFileName()) return false;
        break;
      }
      case kDeviceSection: {
        KvArray<int32_t> palette;
        filer->readInt32Array(palette);
        KvArray<uint32_t> colors;
        for (int32_t c : palette)
          colors.pushBack(uint32_t(c));
        assignPalette(colors.data(), colors.length());
        assignBackgroundColor(uint32_t(filer->readIntPtr()));
        KvGsDCRect rect;
        rect.xMin = filer->readInt32();
        rect.yMin = filer->readInt32();
        rect.xMax = filer->readInt32();
        rect.yMax = filer->readInt32();
        assignOutputRect(
            {double(rect.xMin), double(rect.yMin), double(rect.xMax), double(rect.yMax)});
        // Opened or passed over alone: the device section's own end mark follows it.
        if (kvgsReadOptionalSection(*filer, kDeviceClientSection))
          if (!restoreClientDeviceState(filer) || !filer->readSectionEnd()) return false;
        break;
      }
      case kViewSection: {
        const uint32_t index = filer->readUInt32();
        KvGsViewImpl* view = nullptr;
        // Only the device's own views take a state: an index from the file never sizes
        // anything, and one past the views reads into a view of its own.
        if (index < uint32_t(viewCount()))
          view = dynamic_cast<KvGsViewImpl*>(viewByIndex(int32_t(index)));
        if (!view) {
          const KvSmartPtr<KvGsView> made = makeView(nullptr);
          KvSmartPtr<KvGsViewImpl> scratch(dynamic_cast<KvGsViewImpl*>(made.get()));
          if (!scratch) scratch = KvGsViewImpl::createNew();
          state.scratchViews.push_back(scratch);
          view = scratch.get();
        }
        if (!view->loadViewState(filer)) return false;
        break;
      }
      case kModelSection:
        if (!restoreModelSection(filer, state)) return false;
        break;
      case kLateClientSection:
        if (!restoreLateClientDeviceState(filer)) return false;
        break;
      default:
        filer->skipSection();
        continue;
    }
    if (!filer->readSectionEnd()) return false;
  }
  // The views here keep no overlays with invalid marks and the device no per-model list of
  // roots: each view's own model list and attached count are all there is to rebuild.
  for (int32_t j = 0; j < viewCount(); ++j)
    if (auto* view = dynamic_cast<KvGsViewImpl*>(viewByIndex(j))) view->rebuildModelBookkeeping();
  // Once applied, the requests are dropped: their places include scratch views that go when
  // this returns, and roots a later change may erase.
  if (!filer->makeSubstitutions(true)) return false;
  // Links substituted from a file may close a loop, which the walks below would never leave.
  std::vector<KvGsBaseModel*> loaded;
  for (const auto& [model, checkpoint] : state.models)
    if (std::find(loaded.begin(), loaded.end(), model.get()) == loaded.end())
      loaded.push_back(model.get());
  for (KvGsBaseModel* model : loaded)
    for (int32_t list = 0; list < kListCount; ++list)
      if (!kvgsChainEnds(model->firstNode(list), [](const KvGsNode* n) { return n->next(); }))
        return false;
  for (KvGsBaseModel* model : loaded)
    for (int32_t list = 0; list < kListCount; ++list)
      for (KvGsNode* node = model->firstNode(list); node; node = node->next())
        if (!node->completeLoading(filer)) return false;
  return true;
}

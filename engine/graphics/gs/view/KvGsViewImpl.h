// The graphics system's own view class: the base of the views its devices make. The database's
// view-extents and plot-view code finds it by its class name, so it answers as a graphics view
// only while the graphics-system module has it registered.
#ifndef KV_GS_VIEW_IMPL_H
#define KV_GS_VIEW_IMPL_H

#include <cstdint>
#include <deque>
#include <vector>

#include "KvArray.h"
#include "KvArrayCompanions.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "KvGsViewBackgroundOptions.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"

class KvGiDrawable;
class KvGiVisualStyle;
class KvGiVisualStyleDataContainer;
class KvGsBaseModel;
class KvGsBaseModelLocalIds;
class KvGsBaseVectorizer;
class KvGsFiler;
class KvGsNode;
class KvGsPropertiesInterface;

class KvGsViewImpl : public KvGsViewWrapperMinimalImpl, public KvGsViewBackgroundOptions {
  KV_RX_DECLARE_MEMBERS(KvGsViewImpl)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvGsViewImpl> createNew();

  ~KvGsViewImpl() override;

  // Bits of the view's state word as its cache record holds it; 0x80 and 0x100 are the
  // background bits of KvGsView, bits 9 and 10 are never stored.
  static constexpr uint32_t kInvalid = 0x1;
  static constexpr uint32_t kBorderShown = 0x4;
  static constexpr uint32_t kFrontClipOn = 0x8;
  static constexpr uint32_t kBackClipOn = 0x10;
  static constexpr uint32_t kPerspective = 0x20;
  static constexpr uint32_t kHidden = 0x40;
  static constexpr uint32_t kNeverStored = 0x600;
  // The client's viewport flag of a view whose state a device does not store.
  static constexpr uint32_t kNotStoredInfoFlag = 0x4;

  // What views that draw the same thing share; not counted. A view without it shares nothing.
  const void* sharedViewData() const { return sharedViewData_; }
  void assignSharedViewData(const void* data) { sharedViewData_ = data; }
  // Whether the other view draws what this one draws: the same device and the same shared view
  // data; a view is always compatible with itself.
  virtual bool isCompatibleWith(const KvGsViewImpl* other) const;

  // A model's view numbering that gave this view a number; the view leaves it when it goes.
  void keepLocalIds(KvGsBaseModelLocalIds* ids);

  // A drawable the view shows, with the model that caches it. A drawable of a database is
  // known by its id (a root restored from a cache file has nothing else until it is opened);
  // any other is held.
  struct RootEntry {
    KvDbStub* drawableId = nullptr;
    KvSmartPtr<KvGiDrawable> drawable;
    KvSmartPtr<KvGsModel> model;
    // The root's node in the model's cache; the model owns it.
    KvGsNode* rootNode = nullptr;
    KvGeExtents3d extents;
    uint32_t value = 0;
    // A KvGsNestedMetafile or what a vectorizer recorded; may be null.
    KvRxObjectPtr geometry;
  };
  // A deque: a restore leaves the address of an entry's root-node member with the filer's
  // substitutor, and later entries must not move it.
  const std::deque<RootEntry>& roots() const { return roots_; }
  std::deque<RootEntry>& roots() { return roots_; }
  // The number of roots that were attached to a model.
  int32_t attachedDrawableCount() const { return attachedCount_; }

  // The view attaches itself to a graphics-system model: the model lists the view and numbers
  // it. The view holds the model while it is attached; attaching twice changes nothing.
  void attachToModel(KvGsBaseModel* model);
  const std::vector<KvSmartPtr<KvGsBaseModel>>& attachedModels() const { return models_; }
  // After roots were given their models from outside (a restored cache): the count of roots
  // with a model is taken afresh and the view attaches to each of their models.
  void rebuildModelBookkeeping();

  bool addDrawable(KvGiDrawable* drawable, KvGsModel* model) override;
  bool eraseDrawable(KvGiDrawable* drawable, KvGsModel* model) override;
  void eraseAllDrawables() override;
  int32_t drawableCount() const override { return int32_t(roots_.size()); }
  void addFrozenLayer(KvDbStub* layer) override;
  void removeFrozenLayer(KvDbStub* layer) override;
  int32_t frozenLayerCount() const override { return frozenLayers_.length(); }
  void thawAllLayers() override { frozenLayers_.clear(); }
  const KvArray<KvDbStub*>& frozenLayers() const { return frozenLayers_; }

  // A view is invalid until what draws it has shown every root (markUpToDate).
  void invalidateAll() override { invalid_ = true; }
  bool isValid() const override { return !invalid_; }
  bool isUpToDate() const override { return !invalid_; }
  void markUpToDate() { invalid_ = false; }

  // The view's state word: the switches the view keeps apart composed into one word.
  uint32_t stateFlags() const;
  void assignStateFlags(uint32_t flags);

  // The settings a view's cache record carries beside its camera, screen place and clipping;
  // the view keeps them for whatever draws it.
  struct RecordSettings {
    uint32_t infoValue = 0;
    bool switches[2] = {false, false};
    double projectionValue = 0.0;
    KvGeVector3d vectors[2];
    KvGeMatrix3d matrices[2];
    double scale = 1.0;
    double deviations[5] = {0, 0, 0, 0, 0};
    KvGeExtents3d overlayExtents;
    KvDbStub* ids[2] = {nullptr, nullptr};
    uint32_t settings[2] = {0, 0};
    KvArray<KvDbStub*> secondIds;
  };
  const RecordSettings& recordSettings() const { return settings_; }
  void assignRecordSettings(const RecordSettings& settings) { settings_ = settings; }

  // The view's cache record; ids go through the filer's database link, the root nodes wait in
  // its substitutor. Geometry that is not a nested metafile needs the view's vectorizer.
  virtual bool saveViewState(KvGsFiler* filer) const;
  virtual bool loadViewState(KvGsFiler* filer);
  // A derived view's own data in the record's client section; nothing here.
  virtual bool saveClientViewState(KvGsFiler* filer) const;
  virtual bool loadClientViewState(KvGsFiler* filer);

  // A vectorizer working for this view, handed back through releaseVectorizer; null when the
  // view has none (this base has none).
  virtual KvGsBaseVectorizer* acquireVectorizer() const { return nullptr; }
  virtual void releaseVectorizer(KvGsBaseVectorizer*) const {}
  // How many threads may regenerate what the view shows: what its device allows while the
  // device's multithreaded regeneration is on, else 1, so that a cache update for the view runs
  // on the calling thread.
  virtual uint32_t regenThreadLimit() const;
  // The view's layout flags; value 2 asks its device to display the views in groups that do
  // not overlap on the screen when it displays them on several threads.
  static constexpr uint32_t kOverlapGroupingLayout = 0x2;
  uint32_t layoutFlags() const { return layoutFlags_; }
  void assignLayoutFlags(uint32_t flags) { layoutFlags_ = flags; }
  // Makes the linetype data cached for what the view draws be computed afresh; the model calls
  // it on its views when a linetype changed. This base caches none: views that draw through a
  // vectorizer of their own pass it on.
  virtual void discardLinetypeCaches() {}

  // Everything the record covers and the roots' models, to put back after a restore that
  // failed part way.
  struct Snapshot;
  Snapshot snapshot() const;
  void restoreSnapshot(const Snapshot& snapshot);

  // The view's update first brings every kind of its properties up to date, then shows itself
  // to each model it is attached to, which invalidates what it cached when the view changed.
  void update() override;
  // Brings the viewport properties up to date for the kinds in the mask (0x01 the viewport
  // itself, which every other kind needs; 0x02 background ... 0x10 render settings), making
  // them on first use through the class registered as "KvGsViewportProperties": raises
  // eNotInitializedYet while that class is not registered and NotThatKindOfClass when it makes
  // something that is not properties.
  void refreshProperties(uint32_t mask);
  // Null until the first refresh.
  KvGsPropertiesInterface* viewportProperties() const { return properties_; }
  // The drawable the properties mirror: the viewport object of the client info opened through
  // the view's context, else a drawable of the view's own that stands for it (the same one each
  // time, so that the properties keep their cache).
  KvSmartPtr<KvGiDrawable> viewportDrawable() const;

  // The style the view draws with: copied in, and the whole view invalidated, only when it
  // differs from the one the view had.
  void assignViewportVisualStyle(const KvGiVisualStyle& style);
  bool viewportVisualStyle(KvGiVisualStyle& style) const override;

  // While either option is on the view shows no background. A render mode other than 1 clears
  // the wireframe option, one other than 2 the hidden-line option.
  static constexpr uint32_t kWireframeOption = 0x4000;
  static constexpr uint32_t kHiddenLineOption = 0x8000;
  bool wireframeOption() const override { return (options_ & kWireframeOption) != 0; }
  bool hiddenLineOption() const override { return (options_ & kHiddenLineOption) != 0; }
  void assignWireframeOption(bool on);
  void assignHiddenLineOption(bool on);
  // Another mode invalidates the view. Mode 1 asked under a context with flat wireframe output
  // is mode 0, unless the wireframe option is on.
  void assignMode(int32_t mode) override;
  uint32_t viewFlags() const override { return KvGsViewWrapperMinimalImpl::viewFlags() | options_; }

 protected:
  KvGsViewImpl();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  bool saveRootGeometry(KvGsFiler* filer, const RootEntry& root) const;
  bool loadRootGeometry(KvGsFiler* filer);

  const void* sharedViewData_ = nullptr;
  std::vector<KvRxObjectPtr> localIds_;
  std::deque<RootEntry> roots_;
  std::vector<KvSmartPtr<KvGsBaseModel>> models_;
  int32_t attachedCount_ = 0;
  KvArray<KvDbStub*> frozenLayers_;
  bool invalid_ = true;
  // Loaded state bits the view has no switch of its own for.
  uint32_t otherFlags_ = 0;
  RecordSettings settings_;
  // The properties object, and the same object as the interface the view calls.
  KvRxObjectPtr propertiesObject_;
  KvGsPropertiesInterface* properties_ = nullptr;
  mutable KvSmartPtr<KvGiDrawable> standIn_;
  KvSmartPtr<KvGiVisualStyleDataContainer> visualStyle_;
  uint32_t options_ = 0;
  uint32_t layoutFlags_ = 0;
};

struct KvGsViewImpl::Snapshot {
  KvGsClientViewInfo info;
  uint32_t flags = 0;
  uint32_t borderColor = 0;
  int32_t borderWeight = 0;
  double frontClip = 0, backClip = 0;
  KvGsDCRectDouble screenRect;
  KvGePoint2d corners[2];
  KvGePoint3d position, target;
  KvGeVector3d up;
  double fieldWidth = 0, fieldHeight = 0, lensLength = 0;
  KvArray<int32_t> clipCounts;
  KvArray<KvGsDCPointDouble> clipPoints;
  double lineweightScale = 0, linetypeScale = 1;
  KvArray<uint8_t> lineweightPixels;
  int32_t mode = 0;
  RecordSettings settings;
  KvArray<KvDbStub*> frozenLayers;
  std::deque<RootEntry> roots;
  std::vector<KvSmartPtr<KvGsBaseModel>> models;
  std::vector<KvRxObjectPtr> localIds;
  int32_t attachedCount = 0;
};

// The corners of any view's field in eye coordinates: the camera target there, less and plus
// half the field's width and height.
void kvgsViewFieldCorners(const KvGsView& view, KvGePoint2d& lowerLeft, KvGePoint2d& upperRight);

#endif  // KV_GS_VIEW_IMPL_H

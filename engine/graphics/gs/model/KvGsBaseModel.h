// The graphics-cache model of the graphics system: it makes the nodes of its drawables and
// keeps the model settings that its cache records store.
#ifndef KV_GS_BASE_MODEL_H
#define KV_GS_BASE_MODEL_H

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGsInterfaces.h"
#include "KvGsNode.h"

class KvGiContext;
class KvGsBaseModelLocalIds;
class KvGsBaseVectorizer;
class KvGsFiler;
class KvGsViewImpl;

// The section that cuts a model's geometry.
struct KvGsModelSectionDefinition {
  bool enabled = false;
  bool topSet = false;
  bool bottomSet = false;
  bool stylePresent = false;
  KvArray<KvGePoint3d> points;
  KvGeVector3d up;
  double top = 0.0;
  double bottom = 0.0;
  KvDbStub* styleId = nullptr;
};

// Hears a model's invalidation hints before the model acts on them; the model does not own it.
class KvGsModelReactor {
 public:
  virtual ~KvGsModelReactor() = default;
  // False: the model neither acts on the hint nor offers it to the reactors after this one.
  virtual bool onInvalidateHint(KvGsModel* model, int32_t hint) = 0;
};

class KvGsBaseModel : public KvGsModel {
 public:
  // Node type codes of createNodeOfKind, as the cache records number them.
  enum NodeType : int32_t {
    kBlockNode = 0,
    kContainerNode = 1,
    kLayerNode = 2,
    kEntityNode = 3,
    kMaterialNode = 4,
    kLightNode = 6,
    kBlockReferenceNode = 7,
    kMInsertBlockNode = 8,
  };

  static KvSmartPtr<KvGsBaseModel> createNew();
  ~KvGsBaseModel() override;

  // Model settings: bits 1 to 6 are boolean settings.
  static constexpr uint32_t kInitialModelFlags = 0xAE;

  // A new node of the kind for the drawable, held by id when holdsId; any other code raises
  // KvError "unexpected gs node type" (a cache file names the kind, so the code is outside input).
  KvSmartPtr<KvGsNode> createNodeOfKind(int32_t type, KvGiDrawable* drawable, bool holdsId);

  // The model's node of a drawable goes in and out through the redirection manager, so that
  // other models' nodes of it stay; without a manager the drawable holds the node itself. A null
  // node removes this model's.
  void storeNodeInDrawable(KvGiDrawable* drawable, KvGsCache* node);
  // This model's node of the drawable, or null; no reference is added.
  KvGsCache* nodeOfDrawable(const KvGiDrawable* drawable) const;
  // The entity node of the drawable: the one stored for it, else a new one the model keeps in its
  // entity list and stores in the drawable (held by id when the drawable is stored).
  KvGsEntityNode* entityNodeFor(const KvGiDrawable* drawable);
  // The same with a new node of the kind (an entity, a block reference or a multiple insert);
  // a node stored for the drawable already is kept whatever its kind.
  KvGsEntityNode* entityNodeFor(const KvGiDrawable* drawable, int32_t kind);
  // The model lets the node go: out of its list, out of the drawable, and freed once nothing
  // else holds it.
  void releaseNode(KvGsNode* node);

  void bindOpenDrawableFn(OpenDrawableFn open) override { open_ = open; }
  OpenDrawableFn openDrawableFn() const { return open_; }
  // The node update is not part of this model yet: it takes the notifications and keeps its
  // nodes as they are.
  void onAdded(KvGiDrawable*, KvDbStub*) override {}
  void onModified(KvGiDrawable*, KvDbStub*) override {}
  void onErased(KvGiDrawable*, KvDbStub*) override {}
  void onUnerased(KvGiDrawable*, KvDbStub*) override {}
  // Hints 0 to 4 (eInvalidInput outside), offered to the reactors in the order they were added.
  void invalidateHint(int32_t hint) override;
  // The hints the two id setters give when the id changes.
  static constexpr int32_t kFirstIdChangeHint = 2;
  static constexpr int32_t kSecondIdChangeHint = 3;
  // A linetype changed: every view of the model drops its cached linetype data.
  static constexpr int32_t kLinetypeChangeHint = 4;
  // A reactor is added once; one not added is not removed.
  void addModelReactor(KvGsModelReactor* reactor);
  void removeModelReactor(KvGsModelReactor* reactor);
  // -3 to 9; eInvalidInput outside.
  void assignRenderType(int32_t type) override;
  int32_t renderType() const override { return renderType_; }
  void enableLightsInBlocks(bool on) override { lightsInBlocks_ = on; }
  bool lightsInBlocksEnabled() const override { return lightsInBlocks_; }

  // A drawable by id: through the drawable context when the model has one, else through the
  // bound open function; null without either.
  KvSmartPtr<KvGiDrawable> openDrawable(KvDbStub* id) const;
  // The context a model restored for a device opens its drawables through: that device's own,
  // held by the model (null lets it go).
  void assignDrawableContext(KvGiContext* context);
  KvGiContext* drawableContext() const;

  // The views that draw the model, in the order they attached; not counted: an attached view
  // holds the model and detaches itself when it goes. Attaching gives the view a local id.
  void attachView(KvGsViewImpl* view);
  void detachView(KvGsViewImpl* view);
  const std::vector<KvGsViewImpl*>& views() const { return views_; }

  // What the model last saw of the view at one viewport index. The cached geometry of that
  // index was made under these properties; compare tells which of them changed.
  struct ViewProps {
    ViewProps();
    // Takes everything from the view; a filled snapshot never holds regenKind 0.
    void fill(KvGsViewImpl& view);
    // The change mask between two snapshots; kNeverFilledMask when either was never filled.
    static uint32_t compare(const ViewProps& a, const ViewProps& b);
    // The regeneration kind a view keeps with its render mode.
    static uint32_t regenKindOf(int32_t renderMode);

    static constexpr uint32_t kNeverFilledMask = 0x3FFFFFFF;
    // Changes the cached geometry depends on: regeneration kind, render mode, frozen layers,
    // the view's first value and the visual style.
    static constexpr uint32_t kInvalidationMask = 0xA020006;
    // What a clip distance reads while that clip is off.
    static constexpr double kClipOff = 1.7976931348623157e308;

    uint32_t viewportId = 0;
    // The viewport object's id as it stands, so that two viewports never compare equal through
    // a shortened id.
    KvDbStub* viewportObjectId = nullptr;
    uint32_t regenKind = 0;
    int32_t renderMode = 0;
    KvGeMatrix3d worldToDevice;
    KvGePoint3d position, target;
    KvGeVector3d up, eyeVector;
    KvGePoint2d corners[2];
    double deviations[5] = {0, 0, 0, 0, 0};
    double frontClip = 0, backClip = 0;
    // Shares the view's buffer.
    KvArray<KvDbStub*> frozenLayers;
    double viewScalar = 0;
    uint32_t viewWord = 0, viewValueA = 0, viewValueB = 0, visualStyle = 0;
  };
  // Takes a fresh snapshot of the view for its viewport index, compares it with the one stored
  // there and stores the fresh one; a mask with any bit of kInvalidationMask invalidates the
  // view's cached geometry, unless the index had no snapshot yet (nothing was cached under it).
  // Attaching a view does this; so does a view's update. Answers the change mask.
  uint32_t updateViewProps(KvGsViewImpl* view);
  // The snapshot stored for a viewport index; a never-filled one for an index not seen.
  const ViewProps& viewProps(uint32_t viewportIndex) const;

  // What loading a model record replaces, taken before a restore so that a restore failing
  // later can put the model back as it was.
  struct LoadCheckpoint {
    KvGsNode* heads[5] = {};
    uint32_t materialCacheCount = 0;
    KvGsNode* materialCacheHead = nullptr;
    uint32_t modelFlags = 0, firstCounter = 0, secondCounter = 0, valueA = 0;
    int32_t valueB = 0, renderType = 0;
    KvGeMatrix3d transform;
    KvDbStub* firstId = nullptr;
    KvDbStub* secondId = nullptr;
    KvGsModelSectionDefinition section;
    size_t nodeCount = 0;
  };
  LoadCheckpoint loadCheckpoint() const;
  // The settings and lists as they were; the nodes adopted since are dropped, and a drawable
  // that was told of one of them forgets it.
  void rollBackLoad(const LoadCheckpoint& checkpoint);

  // The model's node lists, by KvGsNode::listIndex. The model owns every node it adopted; the
  // list links are the nodes' own.
  KvGsNode* firstNode(int32_t list) const;
  void assignFirstNode(int32_t list, KvGsNode* node);
  // The model keeps the node alive and puts it at the head of its kind's list.
  void addNode(const KvSmartPtr<KvGsNode>& node);
  // The model keeps the node alive without linking it.
  void adoptNode(const KvSmartPtr<KvGsNode>& node);
  int64_t adoptedNodeCount() const { return int64_t(nodes_.size()); }
  // The material cache's node count and first node.
  uint32_t materialCacheCount() const { return materialCacheCount_; }
  KvGsNode* materialCacheHead() const { return materialCacheHead_; }
  void assignMaterialCache(uint32_t count, KvGsNode* head) {
    materialCacheCount_ = count;
    materialCacheHead_ = head;
  }

  uint32_t modelFlags() const { return modelFlags_; }
  void assignModelFlags(uint32_t flags) { modelFlags_ = flags; }
  uint32_t firstCounter() const { return firstCounter_.load(); }
  uint32_t secondCounter() const { return secondCounter_.load(); }
  void assignCounters(uint32_t first, uint32_t second) {
    firstCounter_.store(first);
    secondCounter_.store(second);
  }
  uint32_t modelValueA() const { return valueA_; }
  int32_t modelValueB() const { return valueB_; }
  void assignModelValues(uint32_t a, int32_t b) {
    valueA_ = a;
    valueB_ = b;
  }
  const KvGeMatrix3d& modelTransform() const { return transform_; }
  void assignModelTransform(const KvGeMatrix3d& transform) { transform_ = transform; }
  KvDbStub* firstId() const { return firstId_; }
  // A different id gives kFirstIdChangeHint.
  void assignFirstId(KvDbStub* id);
  KvDbStub* secondId() const { return secondId_; }
  // A different id gives kSecondIdChangeHint.
  void assignSecondId(KvDbStub* id);
  const KvGsModelSectionDefinition& sectionDefinition() const { return section_; }
  void assignSectionDefinition(const KvGsModelSectionDefinition& section) { section_ = section; }

  // The model is in its multithreaded display while any display on pool threads runs, so that
  // what it shares between views takes its locks; counted, so that displays may nest.
  void beginMultithreadedDisplay() { multithreadedDisplays_.fetch_add(1); }
  void endMultithreadedDisplay() { multithreadedDisplays_.fetch_sub(1); }
  bool isDisplayingMultithreaded() const { return multithreadedDisplays_.load() > 0; }

  // The model's geometry cached for the view no longer matches what the view shows. The base
  // keeps no geometry per view, so the view is made to draw again.
  virtual void invalidateViewGeometry(KvGsViewImpl* view, uint32_t changeMask);

  // Local view numbers: a view takes the number of a like view it is drawn with, or its own.
  virtual uint32_t viewLocalId(KvGsViewImpl* view, KvGsViewImpl* likeView);
  virtual uint32_t viewLocalIdOf(KvGsViewImpl* view);
  virtual uint32_t localIdsBound() const;
  KvGsBaseModelLocalIds* localIds() const;

  // The model's cache record: settings, client section and the chains of all its nodes. Node
  // links read back wait in the filer's substitutor until its substitutions are made.
  virtual bool saveModelState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const;
  virtual bool loadModelState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer);
  // A derived model's own data; nothing here.
  virtual bool saveClientModelState(KvGsFiler* filer) const;
  virtual bool loadClientModelState(KvGsFiler* filer);
  // Node chains nest inside node records (a container's lights); a restore reads them at most
  // this deep, so that a file cannot run the reader out of stack.
  static constexpr int32_t kChainNestingLimit = 128;

 protected:
  KvGsBaseModel();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  OpenDrawableFn open_ = nullptr;
  int32_t renderType_ = 0;
  bool lightsInBlocks_ = false;
  KvGsNode* heads_[5] = {};
  uint32_t materialCacheCount_ = 0;
  KvGsNode* materialCacheHead_ = nullptr;
  uint32_t modelFlags_ = kInitialModelFlags;
  std::atomic<uint32_t> firstCounter_{0};
  std::atomic<uint32_t> secondCounter_{0};
  uint32_t valueA_ = 0;
  int32_t valueB_ = 7;
  KvGeMatrix3d transform_;
  KvDbStub* firstId_ = nullptr;
  KvDbStub* secondId_ = nullptr;
  KvGsModelSectionDefinition section_;
  KvRxObjectPtr localIds_;
  std::vector<KvSmartPtr<KvGsNode>> nodes_;
  KvRxObjectPtr drawableContext_;
  std::vector<KvGsViewImpl*> views_;
  // By viewport index; a map, since an index is whatever number the view was given.
  std::map<uint32_t, ViewProps> viewProps_;
  std::atomic<int32_t> multithreadedDisplays_{0};
  std::vector<KvGsModelReactor*> reactors_;
  // The chains being read into this model and written of it, one inside the other.
  int32_t chainsBeingRead_ = 0;
  mutable int32_t chainsBeingWritten_ = 0;
  friend bool loadGsNodesChain(KvGsBaseModel* model, KvGsFiler* filer,
                               KvGsBaseVectorizer* vectorizer);
  friend bool saveGsNodesChain(const KvGsNode* first, KvGsFiler* filer,
                               KvGsBaseVectorizer* vectorizer, bool followEntityLinks,
                               bool writeListEnd);
};

// Replaces ids by the viewport index of every view of the model, taken from the last view to
// the first.
void collectViewportIds(std::set<uint32_t>& ids, KvGsBaseModel* model);

// Writes a chain of node sections from first: along the model's list links, or along the
// container's entity links when followEntityLinks (eInvalidIndex at a node that keeps one
// successor per list). False at a node of a class the records do not name, and for chains of a
// model nested past kChainNestingLimit. A node the filer has stored already is passed over.
bool saveGsNodesChain(const KvGsNode* first, KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                      bool followEntityLinks, bool writeListEnd);
// Reads node sections up to the list's end, each node made by the model's factory, adopted by
// the model and announced to the substitutor under its stored key. eInvalidInput for a chain
// nested past kChainNestingLimit.
bool loadGsNodesChain(KvGsBaseModel* model, KvGsFiler* filer, KvGsBaseVectorizer* vectorizer);

#endif  // KV_GS_BASE_MODEL_H

// The graphics cache's nodes: what a model keeps of one drawable between updates. Every kind
// shares the common record of KvGsNode; a model makes them through KvGsBaseModel.
#ifndef KV_GS_NODE_H
#define KV_GS_NODE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvRuntimeInterfaces.h"

class KvDbStub;
class KvGiDrawable;
struct KvGiMaterialTraitsData;
class KvGsBaseModel;
class KvGsBaseVectorizer;
class KvGsFiler;
class KvGsContainerNode;
class KvGsModel;
class KvGsNodeUpdateContext;
struct KvGsLightData;

// A stamp no list rebuild of the process had before; never 0, the mark of a node never listed.
uint64_t kvgsNewListStamp();

class KvGsNode : public KvGsCache {
  KV_RX_DECLARE_MEMBERS(KvGsNode)

 public:
  // Bits of flags().
  static constexpr uint32_t kHoldsId = 0x1;
  static constexpr uint32_t kDrawableLinksBack = 0x10;
  static constexpr uint32_t kInSpatialIndex = 0x400;
  static constexpr uint32_t kSingleThreadOnly = 0x1000;
  static constexpr uint32_t kVisited = 0x2000;
  static constexpr uint32_t kPerViewportNext = 0x400000;
  static constexpr uint32_t kLightViewportOverrides = 0x800000;
  static constexpr uint32_t kDatabaseDependent = 0x4000000;

  // The node's kind as cache records number it: 0 block, 1 container, 2 layer, 3 entity,
  // 4 material, 6 light, 7 block reference, 8 multiple insert.
  virtual int32_t nodeType() const = 0;

  // The model's node list that holds nodes of this kind: light, block-reference and
  // multiple-insert nodes live in the entity list.
  int32_t listIndex() const;

  // The node's cache record: the common record, then what its kind keeps. False stops the
  // store or restore of the whole model.
  virtual bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const;
  virtual bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer);
  // What a kind keeps beyond its record, in a section of its own; nothing here.
  virtual bool saveClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const;
  virtual bool loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer);
  // Once every pointer of every restored model has been substituted.
  virtual bool completeLoading(KvGsFiler* filer);

  // Brings what the node caches for the context's view up to date under the context's current
  // state. parent is the container whose top-level list holds the node (null for nested
  // content); argument is what the owner hands its nodes (its spatial index or a state
  // argument). Nothing here.
  virtual void update(KvGsNodeUpdateContext& context, KvGsContainerNode* parent, void* argument);
  // The drawable: the one held, else the one the model opens by the node's id (held by the
  // answer); null when neither gives one.
  KvSmartPtr<KvGiDrawable> openedDrawable() const;
  // Flags, drawable id, list links and the client section. Links read back are only keys: the
  // members stay null until the substitutor answers them.
  bool saveCommonState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const;
  bool loadCommonState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer);

  // The model of the node; the model owns the node, the node does not hold the model.
  virtual KvGsModel* owningModel() const { return model_; }
  // The drawable is being destroyed: the node forgets it.
  virtual void onDrawableGone() {
    drawable_ = nullptr;
    flags_ &= ~kDrawableLinksBack;
  }
  // The drawable's persistent id when the node holds it by id (flag kHoldsId).
  KvDbStub* drawableId() const { return drawableId_; }
  void assignDrawableId(KvDbStub* id) { drawableId_ = id; }
  // True and the extents when the node has them.
  virtual bool cachedExtents(KvGeExtents3d& out) const;
  // A node of a kind its drawable may outgrow (a block reference's, once blocks are no longer
  // cached or the drawable is no reference any more) may have to be replaced by a plain entity
  // node; whether a new node is wanted then, or none.
  virtual bool mayNeedReplacing() const { return false; }
  virtual bool wantsReplacement() const { return true; }
  // Whether what the node caches can depend on its drawable's database: a node that holds its
  // drawable by id.
  virtual bool reportsDatabaseDependence() const { return (flags_ & kHoldsId) != 0; }
  // While the node's own update runs (a block reference's, which draws its block): a node met
  // then inside that update is not linked or updated again.
  virtual bool isUpdating() const { return false; }

  uint32_t flags() const { return flags_; }
  void assignFlags(uint32_t flags) { flags_ = flags; }
  // The drawable when the node holds it by pointer; not counted.
  KvGiDrawable* drawable() const { return drawable_; }
  KvGsBaseModel* baseModel() const { return base_; }
  KvGsNode* previous() const { return previous_; }
  KvGsNode* next() const { return next_; }
  void linkBetween(KvGsNode* previous, KvGsNode* next) {
    previous_ = previous;
    next_ = next;
  }
  void assignExtents(const KvGeExtents3d& extents) { extents_ = extents; }
  const KvGeExtents3d& extents() const { return extents_; }
  // The widest lineweight level of what the node cached; its owner's level is the highest of
  // its nodes'.
  uint8_t lineweightLevel() const { return lineweight_; }
  void assignLineweightLevel(uint8_t level) { lineweight_ = level; }
  // Marks the node as listed by the list rebuild that the stamp stands for; false when it was
  // listed by it already. Its own word: threads that read the node's other members while the
  // list grows are not disturbed.
  bool markListed(uint64_t stamp) {
    return listStamp_.exchange(stamp, std::memory_order_relaxed) != stamp;
  }

 protected:
  KvGsNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId);

 private:
  KvGsBaseModel* base_;
  KvGsModel* model_;
  KvGiDrawable* drawable_;
  KvDbStub* drawableId_ = nullptr;
  uint32_t flags_;
  KvGsNode* previous_ = nullptr;
  KvGsNode* next_ = nullptr;
  KvGeExtents3d extents_;
  uint8_t lineweight_ = 0;
  std::atomic<uint64_t> listStamp_{0};
};

// Every kind below keeps the common record; the records of each kind grow with the cache
// records that store them.
#define KV_GS_NODE_KIND(Name, Parent, Type)                          \
  class Name : public Parent {                                       \
    KV_RX_DECLARE_MEMBERS(Name)                                      \
   public:                                                           \
    static constexpr int32_t kType = Type;                           \
    int32_t nodeType() const override { return kType; }              \
                                                                     \
   protected:                                                        \
    Name(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId) \
        : Parent(model, drawable, holdsId) {}                        \
    template <class T>                                               \
    friend class KvRxObjectImpl;                                     \
  };

// A layer's node: the layer traits for all viewports and those kept for single viewports.
class KvGsLayerNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsLayerNode)
 public:
  static constexpr int32_t kType = 2;
  int32_t nodeType() const override { return kType; }

  struct LayerTraits {
    uint32_t settings[3] = {};
    // A KvCmEntityColor as its 32-bit value.
    uint32_t color = 0;
    KvDbStub* ids[3] = {};
    uint32_t lastSetting = 0;
    bool operator==(const LayerTraits&) const = default;
  };
  const LayerTraits& allViewportTraits() const { return all_; }
  void assignAllViewportTraits(const LayerTraits& traits) { all_ = traits; }
  const std::vector<LayerTraits>& viewportTraits() const { return perViewport_; }
  void assignViewportTraits(std::vector<LayerTraits> traits) { perViewport_ = std::move(traits); }

  bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;

 protected:
  KvGsLayerNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  LayerTraits all_;
  std::vector<LayerTraits> perViewport_;
};

// An entity's node; besides the model's list it sits in its container's entity list. Its
// cached geometry is a holder of metafiles, each a list of per-layer parts.
class KvGsEntityNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsEntityNode)
 public:
  static constexpr int32_t kType = 3;
  int32_t nodeType() const override { return kType; }

  // Holder flags: the holder keeps an array; the array is indexed by local view id; a metafile
  // in a regeneration slot has its flag 0x2; slots 0 to 2 are filled (bits 3 to 5); two more.
  static constexpr uint8_t kHolderArray = 0x01;
  static constexpr uint8_t kHolderByView = 0x02;
  static constexpr uint8_t kHolderSlotFlag = 0x04;
  static constexpr uint8_t kHolderSlot0 = 0x08;
  static constexpr uint8_t kHolderFlag6 = 0x40;
  static constexpr uint8_t kHolderFlag7 = 0x80;
  static constexpr int32_t kRegenerationSlots = 3;

  class Metafile : public KvRxObject {
   public:
    static KvSmartPtr<Metafile> createNew();
    // One layer's geometry; the geometry is a KvGsNestedMetafile or what a vectorizer recorded.
    struct Part {
      KvGsNode* layer = nullptr;
      KvRxObjectPtr geometry;
      std::unique_ptr<Part> next;
    };
    uint32_t flags = 0;
    KvGeExtents3d extents;
    // The first part lives in the metafile; one with no layer, geometry or successor is none.
    Part first;
    bool hasParts() const { return first.layer || first.geometry || first.next; }

   protected:
    Metafile() = default;
    template <class T>
    friend class KvRxObjectImpl;
  };

  // A metafile that also takes part in its device's update manager: it keeps the device's self
  // reference and the update key of the vectorizer that made it.
  class MetafileEx : public Metafile {
   public:
    // An all-ones key (none set) is kept as 0.
    static KvSmartPtr<MetafileEx> createNew(const KvRxObjectPtr& device, uint64_t updateKey);
    const KvRxObjectPtr& deviceReference() const { return device_; }
    uint64_t updateKey() const { return updateKey_; }
    // The least and greatest selection markers of what the metafile recorded; a pair with no
    // marker known (their AND all ones) is kept as two zeros.
    intptr_t lowestSelectionMarker() const { return markerLow_; }
    intptr_t highestSelectionMarker() const { return markerHigh_; }
    void assignSelectionMarkerLimits(intptr_t low, intptr_t high) {
      const bool unknown = (low & high) == intptr_t(-1);
      markerLow_ = unknown ? 0 : low;
      markerHigh_ = unknown ? 0 : high;
    }

   protected:
    MetafileEx(const KvRxObjectPtr& device, uint64_t updateKey)
        : device_(device), updateKey_(updateKey) {}
    template <class T>
    friend class KvRxObjectImpl;

   private:
    KvRxObjectPtr device_;
    uint64_t updateKey_;
    intptr_t markerLow_ = 0;
    intptr_t markerHigh_ = 0;
  };

  // One metafile's record: flags, extents and its parts, each part's geometry a nested
  // metafile's own record, what the vectorizer stores in a geometry section, or a lone end mark.
  // Depth counts the nested metafiles around the record; a false answer or a null metafile
  // fails the store or the restore. The restored metafile is an extended one when the
  // vectorizer's device keeps an update manager.
  static bool saveMetafileRecord(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                                 const Metafile& metafile, int32_t depth);
  static KvSmartPtr<Metafile> loadMetafileRecord(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                                                 int32_t depth);

  // The next entity of the container's list (the single successor, without kPerViewportNext).
  KvGsNode* nextEntity() const { return nextEntity_; }
  void assignNextEntity(KvGsNode* next) { nextEntity_ = next; }
  // The successors per list, with kPerViewportNext.
  struct ListLink {
    KvGsNode* next = nullptr;
    uint32_t flags = 0;
  };
  const std::vector<ListLink>& listLinks() const { return listLinks_; }
  uint32_t listLinksHeader() const { return listLinksHeader_; }
  void assignListLinks(uint32_t header, std::vector<ListLink> links) {
    listLinksHeader_ = header;
    listLinks_ = std::move(links);
  }
  uint32_t stateWord() const { return state_; }
  void assignStateWord(uint32_t state) { state_ = state; }

  uint8_t holderFlags() const { return holderFlags_; }
  // The single metafile (holder without kHolderArray) and the array (with it).
  const KvSmartPtr<Metafile>& metafile() const { return single_; }
  const std::vector<KvSmartPtr<Metafile>>& metafiles() const { return array_; }
  void assignMetafile(const KvSmartPtr<Metafile>& metafile);
  void assignMetafiles(uint8_t holderFlags, std::vector<KvSmartPtr<Metafile>> metafiles);

  bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;

  // Regenerates the node's drawable with the context's vectorizer: the recorded geometry becomes
  // the node's single metafile, its extents the node's, and both are added to what the context
  // found. A node without a drawable keeps what it had.
  void update(KvGsNodeUpdateContext& context, KvGsContainerNode* parent, void* argument) override;
  // What the last regeneration of the node depended on of the view (view dependency bits).
  uint32_t viewportAwareness() const { return awareness_; }
  void assignViewportAwareness(uint32_t awareness) { awareness_ = awareness; }
  // No metafile with parts.
  virtual bool holdsNoGeometry() const;

 protected:
  KvGsEntityNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  KvGsNode* nextEntity_ = nullptr;
  uint32_t listLinksHeader_ = 0;
  std::vector<ListLink> listLinks_;
  uint32_t state_ = 0;
  uint8_t holderFlags_ = 0;
  KvSmartPtr<Metafile> single_;
  std::vector<KvSmartPtr<Metafile>> array_;
  uint32_t awareness_ = 0;
};

// A material's node: the material's traits as the drawing gave them, and its place in the
// model's material cache.
class KvGsMaterialNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsMaterialNode)
 public:
  static constexpr int32_t kType = 4;
  int32_t nodeType() const override { return kType; }
  ~KvGsMaterialNode() override;

  const KvGiMaterialTraitsData& materialData() const { return *data_; }
  void assignMaterialData(const KvGiMaterialTraitsData& data);
  // The node's two state flags, 0 and 1.
  bool stateFlag(int32_t which) const { return which == 0 ? firstFlag_ : secondFlag_; }
  void assignStateFlags(bool first, bool second) {
    firstFlag_ = first;
    secondFlag_ = second;
  }
  // Neighbours in the model's material cache list (material nodes, or null).
  KvGsNode* previousMaterial() const { return previousMaterial_; }
  KvGsNode* nextMaterial() const { return nextMaterial_; }
  void linkMaterialsBetween(KvGsNode* previous, KvGsNode* next) {
    previousMaterial_ = previous;
    nextMaterial_ = next;
  }

  bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;
  // A material cache link that a forged key put onto a node of another kind fails the restore.
  bool completeLoading(KvGsFiler* filer) override;

 protected:
  KvGsMaterialNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId);
  template <class T>
  friend class KvRxObjectImpl;

 private:
  std::unique_ptr<KvGiMaterialTraitsData> data_;
  bool firstFlag_ = false;
  bool secondFlag_ = false;
  KvGsNode* previousMaterial_ = nullptr;
  KvGsNode* nextMaterial_ = nullptr;
};

// A light's node: the light's transform and traits record, and what viewports override of it. A
// light drawn inside a container may belong to another node, whose record then holds it.
class KvGsLightNode : public KvGsEntityNode {
  KV_RX_DECLARE_MEMBERS(KvGsLightNode)
 public:
  static constexpr int32_t kType = 6;
  int32_t nodeType() const override { return kType; }
  ~KvGsLightNode() override;

  KvGsNode* ownerNode() const { return owner_; }
  void assignOwnerNode(KvGsNode* owner) { owner_ = owner; }

  const KvGeMatrix3d& lightTransform() const { return transform_; }
  void assignLightTransform(const KvGeMatrix3d& transform) { transform_ = transform; }
  // Null while the light has filled no record.
  const KvGsLightData* lightData() const { return data_.get(); }
  void assignLightData(std::unique_ptr<KvGsLightData> data);

  // Ids the light depends on; an entry without its flag stands for no object.
  struct IdPair {
    bool present = false;
    KvDbStub* id = nullptr;
  };
  const std::vector<IdPair>& idPairs() const { return pairs_; }
  void assignIdPairs(std::vector<IdPair> pairs) { pairs_ = std::move(pairs); }

  // Records by viewport key, kept while kLightViewportOverrides is set; an entry may be null.
  using Overrides = std::map<uint32_t, std::unique_ptr<KvGsLightData>>;
  const Overrides& viewportOverrides() const { return overrides_; }
  // Sets kLightViewportOverrides.
  void assignViewportOverride(uint32_t key, std::unique_ptr<KvGsLightData> data);
  // Clears kLightViewportOverrides.
  void clearViewportOverrides();

  bool saveClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;

 protected:
  KvGsLightNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId);
  template <class T>
  friend class KvRxObjectImpl;

 private:
  KvGsNode* owner_ = nullptr;
  KvGeMatrix3d transform_;
  std::unique_ptr<KvGsLightData> data_;
  std::vector<IdPair> pairs_;
  Overrides overrides_;
};

// A container's node: the entity lists of its content, one per viewport or one shared.
class KvGsContainerNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsContainerNode)
 public:
  static constexpr int32_t kType = 1;
  int32_t nodeType() const override { return kType; }

  // Bit of VpData::flags: the entity list is complete for its viewport.
  static constexpr uint32_t kEntityListValid = 0x200;

  struct VpData {
    uint32_t flags = 0;
    KvGsNode* firstEntity = nullptr;
    // Not stored: taken afresh from the links when a cache is restored.
    KvGsNode* lastEntity = nullptr;
    int32_t entityCount = 0;
    int32_t stCount = 0;
    KvGsNode* secondEntity = nullptr;
    std::vector<KvGsNode*> lights;
    // The entities of the list kept for spatial queries (those flagged kInSpatialIndex).
    std::vector<KvGsNode*> spatialIndex;
    int32_t integer = 0;
    KvGeExtents3d extents;
    uint32_t lastValue = 0;
  };
  // Entries may be null: no data for that viewport.
  std::vector<std::unique_ptr<VpData>>& viewportData() { return perViewport_; }
  const std::vector<std::unique_ptr<VpData>>& viewportData() const { return perViewport_; }
  std::unique_ptr<VpData>& sharedData() { return shared_; }
  const std::unique_ptr<VpData>& sharedData() const { return shared_; }
  std::vector<int32_t>& values() { return values_; }
  const std::vector<int32_t>& values() const { return values_; }

  bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;
  // Rebuilds the spatial index of every list from the restored entity links.
  bool completeLoading(KvGsFiler* filer) override;

  // A child drawable joins the node's entities, for one view or for every view (null).
  virtual void insertChildDrawable(KvGiDrawable* child, KvGsView* view, bool unerased);
  // An entity node leaves the node's entities; nodes of other kinds are ignored.
  virtual void detachEntityNode(KvGsNode* node);
  // The child drawables told, in insertion order; not counted: the container's drawable holds
  // them.
  const std::vector<KvGiDrawable*>& childDrawables() const { return children_; }

  // The data of the lists of a viewport index: its own when it has some, else the lists shared
  // by every viewport.
  VpData& viewportDataFor(uint32_t viewport);
  // Guards the lists while threads read and extend them.
  std::mutex& lock() { return lock_; }
  // The node of a child drawable drawn into the container, made through the model when it has
  // none yet (an entity node; null for a drawable that cannot be cached), appended to the list
  // of the viewport under the lock and counted (single-thread-only nodes also by stCount).
  KvGsNode* appendChildNode(const KvGiDrawable* child, uint32_t viewport);
  // The update of the whole container for the context's view: the multithreaded context the
  // installed factory makes runs it on several threads; without one the list is rebuilt when it
  // is not valid and every node of it is updated in order on the calling thread.
  void update(KvGsNodeUpdateContext& context, KvGsContainerNode* parent, void* argument) override;
  // The single-threaded form of update.
  void updateSingleThreaded(KvGsNodeUpdateContext& context);
  // Draws the container's drawable into a list-collecting world draw that appends its nested
  // drawables, between beginListRebuild and finishListRebuild.
  void rebuildList(KvGsNodeUpdateContext& context, VpData& data);
  // A rebuild starts from an empty list; its end marks the list valid. A drawable drawn twice
  // into one rebuild has one place in the list, its first.
  void beginListRebuild(VpData& data);
  // Valid only when complete.
  void finishListRebuild(VpData& data, bool complete);

 protected:
  KvGsContainerNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsNode(model, drawable, holdsId), shared_(std::make_unique<VpData>()) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  bool saveViewportData(KvGsFiler* filer, const VpData& data,
                        KvGsBaseVectorizer* vectorizer) const;
  bool loadViewportData(KvGsFiler* filer, VpData& data, KvGsBaseVectorizer* vectorizer);
  void rebuildSpatialIndex(VpData& data, size_t list) const;

  std::vector<std::unique_ptr<VpData>> perViewport_;
  std::unique_ptr<VpData> shared_;
  std::vector<int32_t> values_;
  std::vector<KvGiDrawable*> children_;
  std::mutex lock_;
  // The stamp of the list rebuild under way, or of the appends since the last one: a node marked
  // with it is in the list already.
  uint64_t rebuildStamp_ = kvgsNewListStamp();
};

#undef KV_GS_NODE_KIND

class KvGsView;


// The material nodes of a model as one list.
class KvGsMaterialCache : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsMaterialCache)

 public:
  static KvRxObjectPtr pseudoConstructor();
  int32_t nodeCount() const { return count_; }
  KvGsMaterialNode* firstNode() const { return first_; }

 private:
  int32_t count_ = 0;
  KvGsMaterialNode* first_ = nullptr;
};

// The block, block-reference and multiple-insert nodes.
#include "KvGsBlockNodes.h"

#endif  // KV_GS_NODE_H

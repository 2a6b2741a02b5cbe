// The layer filter tree of a layer list: the root "All", the built-in "All Used Layers", property
// filters that select layers by an expression, and layer groups that name their layers. The
// tree lives as xrecords under "ACLYDICTIONARY" in the extension dictionary of the layer table
// (nested filters under the same key of their own xrecord's extension dictionary); the older
// "ACAD_LAYERFILTERS" records are read and merged, never written.
#ifndef KV_LY_LAYER_FILTER_H
#define KV_LY_LAYER_FILTER_H

#include <memory>
#include <vector>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDxfFiler;
class KvDbLayerTableRecord;
class KvLyBoolExprImpl;
class KvLyLayerFilter;

using KvLyLayerFilterPtr = KvSmartPtr<KvLyLayerFilter>;

class KvLyLayerFilterImpl {
 public:
  virtual ~KvLyLayerFilterImpl();

  KvString name;
  KvLyLayerFilter* parent = nullptr;  // not counted: the parent holds the child
  std::vector<KvLyLayerFilterPtr> nested;
  KvString expression;
  std::unique_ptr<KvLyBoolExprImpl> parsed;  // null while the expression is empty
  KvDbDatabase* database = nullptr;
};

class KvLyGroupFilterImpl : public KvLyLayerFilterImpl {
 public:
  std::vector<KvDbObjectId> layerIds;  // in insertion order, duplicates allowed
};

// Registered as "AcLyLayerFilter". A property filter: its layers pass its expression and its
// parent.
class KvLyLayerFilter : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvLyLayerFilter)

 public:
  // Through the registered class: eNotInitializedYet when it is not registered.
  static KvLyLayerFilterPtr createInstance();
  static KvRxObjectPtr pseudoConstructor();
  ~KvLyLayerFilter() override;

  virtual const KvString& name() const;
  // Refuses (false, name unchanged) a name holding any of < > / \ " : ; ? * | , = `.
  virtual bool setName(const KvString& name);
  virtual bool allowRename() const { return true; }
  virtual KvLyLayerFilter* parent() const;
  virtual const std::vector<KvLyLayerFilterPtr>& nestedFilters() const;
  // Appends with one reference and becomes the filter's parent; no duplicate or cycle check.
  virtual void addNested(KvLyLayerFilter* filter);
  // Removes the first occurrence and clears the filter's parent, found or not.
  virtual void removeNested(KvLyLayerFilter* filter);
  virtual int32_t invokeAction() { return 0; }
  virtual bool isGenerated() const { return false; }
  virtual bool allowNested() const { return true; }
  virtual bool allowDelete() const { return true; }
  virtual bool isProxy() const { return false; }
  virtual bool isLayerGroup() const { return false; }
  // The layer must be open for read. Evaluating may open the layer's linetype.
  virtual bool accepts(const KvDbLayerTableRecord* layer) const;
  virtual const KvString& filterExpression() const;
  // eInvalidInput leaves the previous expression in place; an empty text removes it.
  virtual KvResult setFilterExpression(const KvString& expression);
  virtual bool isSameFilter(const KvLyLayerFilter* other) const;
  // The items after the class name of a stored filter record.
  virtual KvResult readFrom(KvDbDxfFiler& filer);
  virtual void writeTo(KvDbDxfFiler& filer) const;

  KvLyLayerFilterImpl* impl() const { return impl_.get(); }

 protected:
  KvLyLayerFilter();
  explicit KvLyLayerFilter(KvLyLayerFilterImpl* impl);
  bool parentAccepts(const KvDbLayerTableRecord* layer) const;

 private:
  std::unique_ptr<KvLyLayerFilterImpl> impl_;
};

// "All": every layer.
class KvLyRootFilter : public KvLyLayerFilter {
  KV_RX_DECLARE_MEMBERS(KvLyRootFilter)

 public:
  static KvSmartPtr<KvLyRootFilter> createInstance();
  static KvRxObjectPtr pseudoConstructor();
  bool allowRename() const override { return false; }
  bool isGenerated() const override { return true; }
  bool allowDelete() const override { return false; }
  bool accepts(const KvDbLayerTableRecord* layer) const override;

 protected:
  KvLyRootFilter();
};

// "All Used Layers": the layers in use, whatever its parent and expression say.
class KvLyInUseFilter : public KvLyLayerFilter {
  KV_RX_DECLARE_MEMBERS(KvLyInUseFilter)

 public:
  static KvSmartPtr<KvLyInUseFilter> createInstance();
  static KvRxObjectPtr pseudoConstructor();
  bool allowRename() const override { return false; }
  bool isGenerated() const override { return true; }
  bool allowDelete() const override { return false; }
  bool accepts(const KvDbLayerTableRecord* layer) const override;

 protected:
  KvLyInUseFilter();
};

// Registered as "AcLyLayerGroup": an explicit list of layers.
class KvLyLayerGroup : public KvLyLayerFilter {
  KV_RX_DECLARE_MEMBERS(KvLyLayerGroup)

 public:
  static KvSmartPtr<KvLyLayerGroup> createInstance();
  static KvRxObjectPtr pseudoConstructor();
  bool isLayerGroup() const override { return true; }
  bool accepts(const KvDbLayerTableRecord* layer) const override;
  KvResult readFrom(KvDbDxfFiler& filer) override;
  void writeTo(KvDbDxfFiler& filer) const override;

  void addLayer(KvDbObjectId id);
  // Removes the first equal id.
  bool removeLayer(KvDbObjectId id);
  const std::vector<KvDbObjectId>& layerIds() const;

 protected:
  KvLyLayerGroup();
};

class KvLyLayerFilterManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvLyLayerFilterManager)

 public:
  // The first load reads the drawing; later loads hand out what the last load or save kept.
  virtual KvResult load(KvLyLayerFilterPtr& root, KvLyLayerFilterPtr& current) = 0;
  // Keeps the two and stores the tree (generated filters left out) on the layer table.
  virtual void save(KvLyLayerFilter* root, KvLyLayerFilter* current) = 0;
};

class KvLyLayerFilterManagerImpl : public KvLyLayerFilterManager {
  KV_RX_DECLARE_MEMBERS(KvLyLayerFilterManagerImpl)

 public:
  static KvRxObjectPtr pseudoConstructor();
  // A new manager has no database; its client binds it before the first load or save.
  void setDatabase(KvDbDatabase* database) { database_ = database; }
  KvDbDatabase* database() const { return database_; }

  KvResult load(KvLyLayerFilterPtr& root, KvLyLayerFilterPtr& current) override;
  void save(KvLyLayerFilter* root, KvLyLayerFilter* current) override;

 private:
  KvLyLayerFilterPtr root_;
  KvLyLayerFilterPtr current_;
  KvDbDatabase* database_ = nullptr;
};

using KvLyLayerFilterManagerImplPtr = KvSmartPtr<KvLyLayerFilterManagerImpl>;

// A manager bound to the database.
KvLyLayerFilterManagerImplPtr kvlyCreateLayerFilterManager(KvDbDatabase* database);

// Stored trees nest through extension dictionaries; reading stops descending below this depth.
inline constexpr int kvlyMaxFilterDepth = 64;

// The six classes, registered and removed together by the objects module.
void kvlyRegisterLayerFilterClasses();
void kvlyUnregisterLayerFilterClasses();

#endif  // KV_LY_LAYER_FILTER_H

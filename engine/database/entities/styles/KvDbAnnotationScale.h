// Annotation scale contexts, the in-memory faces of the drawing's SCALE objects, and the two
// collections every database holds them in: "ACDB_ANNOTATIONSCALES" and
// "ACDB_ANNOTATIONSCALE_VIEW_COLLECTION", both keyed by scale name.
#ifndef KV_DB_ANNOTATION_SCALE_H
#define KV_DB_ANNOTATION_SCALE_H

#include <map>

#include "KvDbObjectContext.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbScale;

// The fields of one scale, shared by contexts and SCALE objects. The ratio is paper units over
// drawing units.
class KvDbAnnotationScaleImpl {
 public:
  KvString name;
  double paperUnits = 1.0;
  double drawingUnits = 1.0;
  bool isUnitScale = false;
  // The SCALE record flag: true for a context built on its own.
  bool recordFlag = true;
  // The SCALE object a context mirrors; a SCALE object leaves it null.
  KvDbObjectId scaleId;
};

// Below 1e-10 drawing units a scale has no ratio.
inline constexpr double kvdbScaleUnitsTolerance = 1e-10;

class KvDbAnnotationScale : public KvDbObjectContext {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScale)
 public:
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbAnnotationScale> createInstance();

  // The stored name; when that is empty, the name of the SCALE object when it loads.
  KvString fetchName() const override;
  // Stores the name and renames the SCALE object when it loads (which re-keys both collections).
  KvResult putName(const KvString& name) override;
  KvDbObjectId uniqueIdentifier() const override;
  KvString collectionName() const override;
  void assignFrom(const KvRxObject* source) override;

  // Read through the SCALE object when it loads, else the stored value.
  double fetchPaperUnits() const;
  double fetchDrawingUnits() const;
  // A value <= 0: eInvalidInput, nothing changes. Otherwise stored and written into the SCALE
  // object when it loads.
  KvResult putPaperUnits(double units);
  KvResult putDrawingUnits(double units);
  // eArithmeticOverflow (scale untouched) when the stored drawing units are within 1e-10 of 0;
  // the ratio of a loaded SCALE object is 0 in that case.
  KvResult getScale(double& scale) const override;
  bool fetchRecordFlag() const;
  bool matchesScaleId(KvDbObjectId id) const;

  // The fields themselves, without reading through, for the scale-list upkeep.
  KvDbAnnotationScaleImpl& data() { return data_; }
  const KvDbAnnotationScaleImpl& data() const { return data_; }

 protected:
  KvDbAnnotationScaleImpl data_;
};
using KvDbAnnotationScalePtr = KvSmartPtr<KvDbAnnotationScale>;

class KvDbAnnotationScaleView : public KvDbAnnotationScale {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleView)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbAnnotationScaleView> createInstance();
  KvString collectionName() const override;
};

// What both collections share. Not a runtime class of its own: the two concrete collections are.
class KvDbAnnotationScaleCollectionBase : public KvDbObjectContextCollection {
 public:
  using ContextMap = std::map<KvString, KvDbObjectContextPtr>;

  KvResult putCurrentContext(const KvDbObjectContext* context) override;
  KvResult addContext(KvDbObjectContext* context) override;
  KvResult removeContext(const KvString& name) override;
  // Locking is not supported: eNotImplementedYet.
  KvResult lockContext(const KvDbObjectContext* context) override;
  KvResult unlockContext() override;
  bool fetchLockFlag() const override;
  KvDbObjectContextPtr fetchContext(const KvString& name) const override;
  bool hasContext(const KvString& name) const override;
  void attachDatabase(KvDbDatabase* database) override;

  // The class of the contexts the collection accepts.
  virtual KvRxClass* contextClass() const = 0;
  // A new context of that class.
  virtual KvSmartPtr<KvDbAnnotationScale> makeContext() const = 0;

  // Direct access for the scale-list upkeep: no SCALE objects are made or erased.
  void storeContext(const KvString& name, KvDbObjectContext* context);
  void eraseKey(const KvString& name);
  // The context held under the name is taken out and, when there was one, stored under the new
  // name; the context keeps the name it holds.
  void rekey(const KvString& from, const KvString& to);
  void replaceCurrent(KvDbObjectContext* context);
  KvDbObjectContextPtr storedCurrent() const { return current_; }
  size_t size() const { return contexts_.size(); }
  KvDbDatabase* database() const { return database_; }
  const ContextMap& contexts() const { return contexts_; }

  // Adds a context made from the SCALE object under its name unless the name is held already.
  void addScaleObject(const KvDbScale* scale);

 protected:
  // A plain back reference: the database's manager owns the collection.
  KvDbDatabase* database_ = nullptr;
  KvDbObjectContextPtr current_;
  ContextMap contexts_;
};

class KvDbAnnotationScaleCollection : public KvDbAnnotationScaleCollectionBase {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleCollection)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbAnnotationScaleCollection> createInstance();

  KvString fetchName() const override;
  // Without a current context: eNoDatabase (thrown) without a database; otherwise the database's
  // current annotation scale becomes current.
  KvDbObjectContextPtr currentContext() override;
  KvSmartPtr<KvDbObjectContextCollectionIterator> newIterator() const override;
  KvRxClass* contextClass() const override;
  KvSmartPtr<KvDbAnnotationScale> makeContext() const override;

  // Fills both collections of the list's database from the scale list once, while
  // "ACDB_ANNOTATIONSCALES" is empty. Entries read as proxies are turned back; one that stays a
  // proxy throws eDwgNeedsRecovery unless the database is recovering, when it is reported and
  // erased. A list left empty receives the default scales. The recovery's audit information is
  // the one given, else that of the database's filer controller; null outside a recovery.
  static void syncFromScaleList(KvDbObjectId scaleListId, KvDbAuditInfo* recovery = nullptr);
};

class KvDbAnnotationScaleViewCollection : public KvDbAnnotationScaleCollectionBase {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleViewCollection)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbAnnotationScaleViewCollection> createInstance();

  KvString fetchName() const override;
  // Without a current context: the entry named as the database's current annotation scale. A
  // name the collection lacks is entered with an empty entry and nothing becomes current.
  KvDbObjectContextPtr currentContext() override;
  KvSmartPtr<KvDbObjectContextCollectionIterator> newIterator() const override;
  KvRxClass* contextClass() const override;
  KvSmartPtr<KvDbAnnotationScale> makeContext() const override;
};

// Iterators over a collection's map in name order; they do not keep the collection alive.
class KvDbAnnotationScaleCollectionIterator : public KvDbObjectContextCollectionIterator {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleCollectionIterator)
 public:
  static KvRxObjectPtr pseudoConstructor();
  void start() override;
  bool next() override;
  bool done() const override;
  KvDbObjectContextPtr fetchContext() const override;
  void attach(const KvDbAnnotationScaleCollectionBase::ContextMap* map);

 private:
  const KvDbAnnotationScaleCollectionBase::ContextMap* map_ = nullptr;
  KvDbAnnotationScaleCollectionBase::ContextMap::const_iterator position_;
};

class KvDbAnnotationScaleViewCollectionIterator : public KvDbAnnotationScaleCollectionIterator {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleViewCollectionIterator)
 public:
  static KvRxObjectPtr pseudoConstructor();
};

// The annotation scale collections of the database; null while they are not registered.
KvDbAnnotationScaleCollectionBase* kvdbAnnotationScales(KvDbDatabase* database);
KvDbAnnotationScaleCollectionBase* kvdbAnnotationScaleViews(KvDbDatabase* database);

#endif  // KV_DB_ANNOTATION_SCALE_H

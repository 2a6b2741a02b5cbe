// The base protocol extensions through which format-neutral code (layout helpers, plot code,
// loaders) reaches databases, layers, visual styles, materials, blocks, block references,
// layouts, plot settings, draw-order tables and long transactions that it holds only as plain
// runtime objects: it asks the object's class for the extension and calls it with the object as
// first argument.
//
// Every extension is one static instance without state. An operation casts its object to the
// class it expects and raises KvError_NotThatKindOfClass for another class; a null object raises
// eNullObjectPointer unless the operation states a neutral answer for it. The core declares all
// of them; an extension whose object class lives in a library above the core is implemented and
// attached by that library's module.
#ifndef KV_DB_BASE_PROTOCOL_EXTENSIONS_H
#define KV_DB_BASE_PROTOCOL_EXTENSIONS_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvString.h"
#include "KvTimeStamp.h"

class KvDbDatabaseReactor;
class KvDbLinetypeTableRecord;
class KvDbUnitsFormatter;
class KvCmEntityColor;
class KvGiContext;
class KvGiMapper;
class KvGiMaterialTraitsTaker;
class KvGsDevice;
struct KvGsDCRect;
class KvDbObjectIterator;
class KvDbSymbolTableIterator;
class KvGeExtents3d;
class KvGiLinetype;
class KvGiTextStyle;

// The object as a T: eNullObjectPointer for null, KvError_NotThatKindOfClass for another class.
template <class T>
KvSmartPtr<T> kvdbRequireArgument(const KvRxObject* object) {
  if (!object) throw KvError(eNullObjectPointer);
  return KvSmartPtr<T>::fromObject(object);
}

// ---- iterators ---------------------------------------------------------------------------------

// A runtime iterator in the terms of the extensions: done, next, object. The runtime's own
// operations follow from them (advance answers whether it landed on an element).
class KvDbProtocolIterator : public KvRxIterator {
 public:
  virtual bool done() const = 0;
  // What each iterator answers is its own (see the classes below).
  virtual bool next() = 0;
  // The current element, null at the end.
  virtual KvRxObjectPtr object() const = 0;

  bool finished() const override { return done(); }
  bool advance() override {
    next();
    return !done();
  }
  KvRxObjectPtr currentObject() const override;
};

// Layouts in tab order. next at the end answers true and stays; otherwise it moves on and
// answers false, also when that reaches the end.
class KvDbLayoutIterator : public KvDbProtocolIterator {
 public:
  // The layouts in the order they are to be visited; each is held with a reference.
  explicit KvDbLayoutIterator(std::vector<KvDbObjectPtr> layouts);
  static KvSmartPtr<KvDbLayoutIterator> create(std::vector<KvDbObjectPtr> layouts);
  bool done() const override;
  bool next() override;
  // KvError_InvalidIndex should the position be outside the array while not done.
  KvRxObjectPtr object() const override;

 private:
  std::vector<KvDbObjectPtr> layouts_;
  int32_t position_ = 0;
};

// The records of a symbol table, erased ones skipped. next answers whether it stands on a record
// afterwards; object opens the record for read (null when it cannot be opened).
class SymbolTableIteratorWrapper : public KvDbProtocolIterator {
 public:
  explicit SymbolTableIteratorWrapper(KvSmartPtr<KvDbSymbolTableIterator> iterator);
  bool done() const override;
  bool next() override;
  KvRxObjectPtr object() const override;

 private:
  KvSmartPtr<KvDbSymbolTableIterator> iterator_;
};

// The attributes of a block reference. Erased ones are skipped, and never opened, exactly when
// the skip flag is set.
class AttribIteratorWrapper : public KvDbProtocolIterator {
 public:
  // Starts the iterator at the beginning with the skip flag.
  AttribIteratorWrapper(KvSmartPtr<KvDbObjectIterator> iterator, bool skipErased);
  bool done() const override;
  bool next() override;
  KvRxObjectPtr object() const override;

 private:
  KvSmartPtr<KvDbObjectIterator> iterator_;
  bool skipErased_;
};

// The entries of a long transaction's work set in ascending id order, as the class that keeps
// the work set walks them. start positions on the first entry that passes the filters: an entry
// counts when it is primary or secondary ones are included, and when it is not removed or removed
// ones are included.
class KvDbLongTransWorkSetIterator : public KvRxObject {
 public:
  virtual void start(bool includeRemoved, bool includeSecondary) = 0;
  virtual bool done() const = 0;
  // To the next entry that passes the filters given to start.
  virtual void step() = 0;
  // The null id at the end.
  virtual KvDbObjectId objectId() const = 0;
};

// A long transaction's work set. next answers whether it stands on an entry afterwards; object
// opens the entry's id for read (null when it cannot be opened).
class LongTransWorkSetIteratorWrapper : public KvDbProtocolIterator {
 public:
  // Starts the iterator with the two filters.
  LongTransWorkSetIteratorWrapper(KvSmartPtr<KvDbLongTransWorkSetIterator> iterator,
                                  bool includeRemoved, bool includeSecondary);
  bool done() const override;
  bool next() override;
  KvRxObjectPtr object() const override;

 private:
  KvSmartPtr<KvDbLongTransWorkSetIterator> iterator_;
};

// ---- the database ------------------------------------------------------------------------------

// What the graphics system hears when a database it shows goes away.
class KvDbGsDatabaseUnloadReactor {
 public:
  virtual ~KvDbGsDatabaseUnloadReactor() = default;
  virtual void onDatabaseUnload(KvRxObject* database) = 0;
};

// The annotation scales an object carries: the scales' ids in ascending handle order, and the one
// whose representation is the default (null when none is marked).
struct KvDbAnnotationScaleIds {
  KvArray<KvDbObjectId> scaleIds;
  KvDbObjectId defaultScaleId;
};

// The database extension, attached to the database class. "database" arguments are checked casts
// to KvDbDatabase.
class KvDbBaseDatabasePE : public KvRxObject, public KvGsDbDatabaseBridge {
  KV_RX_DECLARE_MEMBERS(KvDbBaseDatabasePE)
 public:
  KvRxObject* hostServicesOf(const KvRxObject* database) const override = 0;
  virtual KvString fileNameOf(const KvRxObject* database) const = 0;
  virtual void startTransaction(KvRxObject* database) const = 0;
  virtual void abortTransaction(KvRxObject* database) const = 0;
  virtual int32_t startUndoStep(KvRxObject* database) const = 0;
  // Every field of the drawing evaluated for the context code (nested objects and child fields
  // too) by the entities module; eTxError when that module cannot be loaded.
  virtual KvResult evaluateFields(KvRxObject* database, int32_t context) const = 0;
  // Nothing inside a transaction; eUndoOperationNotAvailable with nothing to undo.
  virtual int32_t undo(KvRxObject* database) const = 0;
  // A new drawing context over the database that forgets it when the database goes away.
  virtual KvSmartPtr<KvGiContext> newGiContext(KvRxObject* database) const = 0;
  // Appends the names and two corners (upper right, lower left, z 0) of every view of the layout.
  virtual void namedViewsOfLayout(const KvRxObject* database, KvArray<KvString>& names,
                                  KvArray<KvGePoint3d>& corners, KvDbObjectId layoutId) const = 0;
  // The database's text iterator over the text (length -1: up to its zero) in the style's code
  // page, or DWGCODEPAGE when the style names none; null while no module provides text services.
  virtual KvRxObjectPtr newTextIterator(const KvRxObject* database, const KvChar* text,
                                        int32_t length, bool raw,
                                        const KvGiTextStyle& style) const = 0;
  // The device's palette and background for the layout (null id: the current space); the
  // context must be a KvGiContextForDbDatabase. Answers the device's background setter.
  // A layout helper over the device for the active layout of the context's database (model
  // space while TILEMODE is on), or for the given layout; the context must be a
  // KvGiContextForDbDatabase. The entities module makes the helpers.
  virtual KvSmartPtr<KvGsDevice> setupActiveLayoutViews(KvGsDevice* device,
                                                        KvGiContext* context) const = 0;
  virtual KvSmartPtr<KvGsDevice> setupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                                  KvGiContext* context) const = 0;
  virtual bool applyLayoutPalette(KvGsDevice* device, KvGiContext* context,
                                  KvDbObjectId layoutId, uint32_t background) const = 0;
  // Plot and zoom set-up of a layout helper for the current layout (KvDbPlotViewSetup.h).
  virtual void setupPlotView(KvGsDCRect& paper, KvGsDevice* helper, KvRxObject* database,
                             uint32_t flags, uint32_t dotsPerInch) const = 0;
  virtual void zoomToExtentsForOutput(const KvGsDCRect& deviceRect, KvGsDevice* helper,
                                      KvRxObject* database, KvGeExtents3d& extents,
                                      uint32_t flags) const = 0;
  // The current layout's plot style table for a plotting context (KvDbDatabasePE.h).
  virtual void loadPlotStyleTable(KvGiContext* context, KvRxObject* database) const = 0;
  virtual KvSmartPtr<KvRxIterator> newLayerIterator(const KvRxObject* database) const = 0;
  virtual KvSmartPtr<KvRxIterator> newVisualStyleIterator(KvRxObject* database) const = 0;
  virtual KvDbObjectId visualStyleIdByName(KvRxObject* database, const KvString& name) const = 0;
  // eSetFailed for a name no layout has.
  virtual void setCurrentLayoutByName(KvRxObject* database, const KvString& name) const = 0;
  virtual KvSmartPtr<KvRxIterator> newLayoutIterator(KvRxObject* database) const = 0;
  virtual KvRxObjectPtr openLayoutByName(KvRxObject* database, const KvString& name) const = 0;
  virtual KvDbObjectId layoutOfViewportObject(const KvRxObject* database,
                                              KvDbObjectId objectId) const = 0;
  virtual KvDbObjectId layoutIdByName(KvRxObject* database, const KvString& name) const = 0;
  virtual KvDbObjectId modelLayoutId(const KvRxObject* database) const = 0;
  virtual KvTimeStamp creationDate(const KvRxObject* database) const = 0;
  virtual KvTimeStamp updateDate(const KvRxObject* database) const = 0;
  virtual KvString fingerprintGuid(const KvRxObject* database) const = 0;
  virtual KvString versionGuid(const KvRxObject* database) const = 0;
  virtual int32_t insertionUnits(const KvRxObject* database) const = 0;
  virtual KvDbUnitsFormatter* unitsFormatterOf(KvRxObject* database) const = 0;
  virtual int32_t measurement(const KvRxObject* database) const = 0;
  // True when the linetype could be opened; the annotation scale applies in model space with
  // MSLTSCALE on.
  virtual bool fillGiLinetype(const KvRxObject* ignored, KvDbObjectId linetypeId,
                              KvGiLinetype& linetype) const = 0;
  virtual bool fillGiTextStyle(KvDbObjectId textStyleId, KvGiTextStyle& style) const = 0;
  // Null gives the null id.
  virtual KvDbObjectId objectIdOf(const KvRxObject* object) const = 0;
  virtual KvDbObjectId objectIdByHandle(const KvRxObject* database, uint64_t handle) const = 0;
  virtual uint64_t handleOf(KvDbObjectId id) const = 0;
  virtual KvRxObject* databaseOf(KvDbObjectId id) const = 0;
  virtual KvDbObjectId ownerOf(KvDbObjectId id) const = 0;
  virtual int32_t codePage(const KvRxObject* database) const = 0;
  virtual KvDbObjectId modelSpaceBlockId(const KvRxObject* database) const = 0;
  virtual KvDbObjectId paperSpaceBlockId(const KvRxObject* database) const = 0;
  virtual KvDbObjectId currentLayoutId(const KvRxObject* database) const = 0;
  // While the drawing is brought into a host drawing as an external reference, the host's block
  // record of that reference; the null id otherwise.
  virtual KvDbObjectId attachedObjectId(const KvRxObject* database) const = 0;
  // Null: nothing. Only the low byte of the flag counts.
  virtual void setMultiThreadedRender(KvRxObject* database, int32_t flag) const = 0;
  virtual bool trueQuery(const KvRxObject* database) const = 0;
  virtual bool isProxy(const KvRxObject* object) const = 0;
  // eNotApplicable when the object came back but could not be made writable.
  virtual KvRxObjectPtr openObject(KvDbObjectId id, bool forWrite) const = 0;
  virtual KvRxObjectPtr openObjectForRead(KvDbObjectId id) const = 0;
  virtual bool upgradeToWrite(KvRxObject* object) const = 0;
  virtual void downgradeToRead(KvRxObject* object) const = 0;
  // False when the id does not open or its object carries no annotation scales.
  virtual bool annotationScalesOf(KvDbObjectId id, KvDbAnnotationScaleIds& scales) const = 0;
  // Null database, or no long-transaction manager: the null id.
  virtual KvDbObjectId currentLongTransactionId(const KvRxObject* database) const = 0;
  // The given reactor, or a new one that passes the going-away notice on, added to the database.
  virtual KvSmartPtr<KvDbDatabaseReactor> attachGsUnloadReactor(
      KvRxObject* database, KvDbDatabaseReactor* reactor,
      KvDbGsDatabaseUnloadReactor* unloadReactor) const = 0;
  virtual void detachReactor(KvRxObject* database, KvDbDatabaseReactor* reactor) const = 0;
  // A material named "Material_<n>" (the next n no entry of the target's material dictionary
  // has) in the target, carrying every property the taker recorded; a null taker gives a
  // material of the taker's defaults. The source, the mapping and the colour are not read.
  // eInvalidInput for a target of another class; eNullObjectPointer (raised) for a null one.
  virtual KvResult createMaterial(KvDbObjectId& id, KvRxObject* source, KvRxObject* target,
                                  const KvGiMaterialTraitsTaker* taker, const KvGiMapper* mapping,
                                  const KvCmEntityColor* color) const = 0;
  // Not a database: 0 and the output untouched. Else OBSCUREDCOLOR to the output and
  // OBSCUREDLTYPE as the answer.
  virtual uint16_t obscuredLineSettings(const KvRxObject* object, int16_t& color) const = 0;
  virtual KvRxObject* nullQuery(const KvRxObject* object) const = 0;
  virtual bool falseQuery(const KvRxObject* object) const = 0;
  // eNotImplementedYet.
  virtual void notImplemented() const = 0;
};

// The operations every database extension shares: what a stub alone answers, and opening.
class KvBaseDatabasePEImpl : public KvDbBaseDatabasePE {
 public:
  uint64_t handleOf(KvDbObjectId id) const override;
  // The stub's database without redirection; null for the null id.
  KvRxObject* databaseOf(KvDbObjectId id) const override;
  KvDbObjectId ownerOf(KvDbObjectId id) const override;
  KvRxObjectPtr openObject(KvDbObjectId id, bool forWrite) const override;
  KvRxObjectPtr openObjectForRead(KvDbObjectId id) const override;
  bool upgradeToWrite(KvRxObject* object) const override;
  void downgradeToRead(KvRxObject* object) const override;
  KvRxObject* nullQuery(const KvRxObject* object) const override;
  bool falseQuery(const KvRxObject* object) const override;
  void notImplemented() const override;
  // Shared reading (multithread mode 2) while not loading on several threads; false for an
  // object that is not a database or one that is being loaded.
  bool switchMultithreadedRendering(KvRxObject* database, bool on) const override;
  void markNoOpenLock(KvDbStub* id, bool on) const override;
};

// ---- layers, visual styles, materials ----------------------------------------------------------

// Null objects give the empty string, false, or nothing.
class KvDbBaseLayerPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseLayerPE)
 public:
  virtual KvString layerName(const KvRxObject* layer) const = 0;
  virtual bool isOff(const KvRxObject* layer) const = 0;
  virtual bool isFrozen(const KvRxObject* layer) const = 0;
  // The layer is left in the open mode it came in.
  virtual void setOff(KvRxObject* layer, bool off) const = 0;
  virtual void setFrozen(KvRxObject* layer, bool frozen) const = 0;
  // The layer's linetype unscaled, by-block and by-layer flags untouched; true when the linetype
  // could be opened.
  virtual bool fillGiLinetype(const KvRxObject* layer, KvGiLinetype& linetype) const = 0;
};

class KvDbBaseVisualStylePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseVisualStylePE)
 public:
  // The key of the owning dictionary; eInvalidOwnerObject without a valid owner.
  virtual KvString visualStyleName(const KvRxObject* visualStyle) const = 0;
  virtual bool isInternalUseOnly(const KvRxObject* visualStyle) const = 0;
};

class KvDbBaseMaterialPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseMaterialPE)
 public:
  virtual KvString materialName(const KvRxObject* material) const = 0;
  // One of the database's ByBlock, ByLayer and Global materials.
  virtual bool isStandardMaterial(const KvRxObject* material) const = 0;
};

// ---- blocks and block references ---------------------------------------------------------------

class KvDbBaseBlockPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseBlockPE)
 public:
  // Whether an entity was appended since the block's entity list was last taken as current.
  virtual bool isEntityListChanged(const KvRxObject* block) const = 0;
  virtual bool isExternalReference(const KvRxObject* block) const = 0;
  // The database an external reference has loaded; null when none.
  virtual KvRxObject* xrefDatabase(const KvRxObject* block) const = 0;
  virtual KvDbObjectId layoutId(const KvRxObject* block) const = 0;
  virtual bool isAnonymous(const KvRxObject* block) const = 0;
  virtual KvString blockName(const KvRxObject* block) const = 0;
};

class KvDbBaseBlockRefPE : public KvRxObject, public KvGsDbBlockRefBridge {
  KV_RX_DECLARE_MEMBERS(KvDbBaseBlockRefPE)
 public:
  virtual KvDbObjectId blockRecordId(const KvRxObject* reference) const = 0;
  virtual KvGeMatrix3d blockTransform(const KvRxObject* reference) const = 0;
  virtual KvSmartPtr<KvRxIterator> newAttributeIterator(const KvRxObject* reference,
                                                        bool skipErased) const = 0;
  // Class tests of any object; null answers false.
  virtual bool isAttribute(const KvRxObject* object) const = 0;
  bool trueQuery(const KvRxObject* object) const override = 0;
  bool isMInsert(const KvRxObject* object) const override = 0;
  virtual bool isPlainInsert(const KvRxObject* object) const = 0;
  virtual bool falseQuery(const KvRxObject* object) const = 0;
};

// ---- layouts and plot settings -----------------------------------------------------------------

class KvDbBaseLayoutPE : public KvRxObject, public KvGsDbLayoutBridge {
  KV_RX_DECLARE_MEMBERS(KvDbBaseLayoutPE)
 public:
  virtual KvString layoutName(const KvRxObject* layout) const = 0;
  virtual bool isModelLayout(const KvRxObject* layout) const = 0;
  virtual bool printsLineweights(const KvRxObject* layout) const = 0;
  virtual bool showsPlotStyles(const KvRxObject* layout) const = 0;
  virtual KvString canonicalMediaName(const KvRxObject* layout) const = 0;
  virtual void paperSize(const KvRxObject* layout, double& width, double& height) const = 0;
  virtual int16_t plotRotation(const KvRxObject* layout) const = 0;
  virtual double topMargin(const KvRxObject* layout) const = 0;
  virtual double rightMargin(const KvRxObject* layout) const = 0;
  virtual double bottomMargin(const KvRxObject* layout) const = 0;
  virtual double leftMargin(const KvRxObject* layout) const = 0;
  virtual bool isOverallViewportMissing(const KvRxObject* layout) const = 0;
  // eOk or eInvalidExtents.
  virtual KvResult blockExtents(const KvRxObject* layout, KvGeExtents3d& extents) const = 0;
  virtual bool usesStandardScale(const KvRxObject* layout) const = 0;
  virtual void standardScale(const KvRxObject* layout, double& factor) const = 0;
  virtual void customScale(const KvRxObject* layout, double& numerator,
                           double& denominator) const = 0;
  virtual int16_t plotType(const KvRxObject* layout) const = 0;
  // A KvError on the way becomes the answer.
  virtual KvResult plotTypeResult(const KvRxObject* layout, int32_t& type) const = 0;
  virtual KvString plotViewName(const KvRxObject* layout) const = 0;
  virtual void plotWindow(const KvRxObject* layout, double& xmin, double& ymin, double& xmax,
                          double& ymax) const = 0;
  virtual void plotOrigin(const KvRxObject* layout, double& x, double& y) const = 0;
  virtual void paperSizeAgain(const KvRxObject* layout, double& width, double& height) const = 0;
  virtual int16_t plotPaperUnits(const KvRxObject* layout) const = 0;
  virtual KvResult plotPaperUnitsResult(const KvRxObject* layout, int32_t& units) const = 0;
  virtual KvDbObjectId layoutBlockId(const KvRxObject* layout) const = 0;
  KvDbStub* layoutBlockStub(const KvRxObject* layout) const override {
    return layoutBlockId(layout).stub();
  }
  virtual bool psLtScale(const KvRxObject* layout) const = 0;
  // Whether the two points form a box (minimum <= maximum in x, y and z).
  virtual bool layoutExtents(const KvRxObject* layout, KvGePoint3d& minimum,
                             KvGePoint3d& maximum) const = 0;
  virtual int16_t standardScaleType(const KvRxObject* layout) const = 0;
};

// Every setter but setCustomScale makes a layout open for read writable and leaves it so.
class KvDbSetBasePlotSettingsPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbSetBasePlotSettingsPE)
 public:
  virtual KvResult setPlotConfigurationName(KvRxObject* layout, const KvString& name) const = 0;
  virtual KvResult setPlotLayoutFlags(KvRxObject* layout, uint16_t flags) const = 0;
  virtual KvResult setPaperMargins(KvRxObject* layout, double left, double bottom, double right,
                                   double top) const = 0;
  virtual KvResult setPaperSize(KvRxObject* layout, double width, double height) const = 0;
  virtual KvResult setCanonicalMediaName(KvRxObject* layout, const KvString& name) const = 0;
  virtual KvResult setPlotOrigin(KvRxObject* layout, const KvGePoint2d& origin) const = 0;
  virtual KvResult setPlotPaperUnits(KvRxObject* layout, int16_t units) const = 0;
  virtual KvResult setPlotRotation(KvRxObject* layout, int16_t rotation) const = 0;
  virtual KvResult setPlotType(KvRxObject* layout, int16_t type) const = 0;
  virtual KvResult setPlotWindow(KvRxObject* layout, double xmin, double ymin, double xmax,
                                 double ymax) const = 0;
  virtual KvResult setPlotViewId(KvRxObject* layout, KvDbObjectId viewId) const = 0;
  // Needs the layout open for write already: eNotOpenForWrite otherwise.
  virtual KvResult setCustomScale(KvRxObject* layout, double numerator,
                                  double denominator) const = 0;
  virtual KvResult setCurrentStyleSheet(KvRxObject* layout, const KvString& name) const = 0;
  virtual KvResult setStandardScaleType(KvRxObject* layout, int16_t type) const = 0;
  virtual KvResult setStandardScale(KvRxObject* layout, double factor) const = 0;
};

// ---- draw-order tables and long transactions ---------------------------------------------------

class KvDbBaseSortEntsPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseSortEntsPE)
 public:
  virtual KvDbObjectId blockId(KvRxObject* sortentsTable) const = 0;
};

class KvDbBaseLongTransactionPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseLongTransactionPE)
 public:
  virtual KvDbObjectId workSetBlockId(const KvRxObject* transaction) const = 0;
  virtual KvRxObject* databaseOf(const KvRxObject* transaction) const = 0;
  virtual bool workSetContains(const KvRxObject* transaction, KvDbObjectId id) const = 0;
  virtual KvSmartPtr<KvRxIterator> newWorkSetIterator(const KvRxObject* transaction,
                                                      bool includeRemoved,
                                                      bool includeSecondary) const = 0;
};

// ---- the core's own extensions -----------------------------------------------------------------

// Attached to the layer record class (DWG type 51).
class KvDbBaseLayerPEImpl : public KvDbBaseLayerPE {
 public:
  KvString layerName(const KvRxObject* layer) const override;
  bool isOff(const KvRxObject* layer) const override;
  bool isFrozen(const KvRxObject* layer) const override;
  void setOff(KvRxObject* layer, bool off) const override;
  void setFrozen(KvRxObject* layer, bool frozen) const override;
  bool fillGiLinetype(const KvRxObject* layer, KvGiLinetype& linetype) const override;
};

// Attached to the block table record class (DWG type 49).
class KvDbBaseBlockPEImpl : public KvDbBaseBlockPE {
 public:
  bool isEntityListChanged(const KvRxObject* block) const override;
  bool isExternalReference(const KvRxObject* block) const override;
  KvRxObject* xrefDatabase(const KvRxObject* block) const override;
  KvDbObjectId layoutId(const KvRxObject* block) const override;
  bool isAnonymous(const KvRxObject* block) const override;
  KvString blockName(const KvRxObject* block) const override;
};

// Attached to the draw-order table class ("AcDbSortentsTable").
class KvDbBaseSortEntsPEImpl : public KvDbBaseSortEntsPE {
 public:
  // The stored block when it loads; else the block record owning the table's dictionary, which
  // is then stored.
  KvDbObjectId blockId(KvRxObject* sortentsTable) const override;
};

// The dashes of the linetype record into the description, lengths, offsets and shape scales
// divided by the scale. No dash leaves the pattern length 0 and the dash array empty; either way
// the pattern-length flag ends clear. Flags 0x1 and 0x2 are left to the caller.
void kvdbCopyLinetypeDashes(const KvDbLinetypeTableRecord& record, double scale,
                            KvGiLinetype& linetype);
// What an unopenable linetype gives: no pattern length, no dashes, the length flag clear.
void kvdbClearGiLinetype(KvGiLinetype& linetype);

// The extension classes and the iterators' registration, with the core's own extensions attached
// to their classes; the database core module's start and end.
void kvdbRegisterBaseProtocolExtensions();
void kvdbUnregisterBaseProtocolExtensions();

#endif  // KV_DB_BASE_PROTOCOL_EXTENSIONS_H

// The database's base protocol extension: what format-neutral code asks of a drawing it holds as
// a plain runtime object. It lives with the layouts and materials it hands out; the objects
// module attaches it to the database class.
#ifndef KV_DB_DATABASE_PE_H
#define KV_DB_DATABASE_PE_H

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbMaterial.h"

class KvDbDatabasePE : public KvBaseDatabasePEImpl {
 public:
  KvRxObject* hostServicesOf(const KvRxObject* database) const override;
  KvString fileNameOf(const KvRxObject* database) const override;
  void startTransaction(KvRxObject* database) const override;
  void abortTransaction(KvRxObject* database) const override;
  int32_t startUndoStep(KvRxObject* database) const override;
  // The entities module loaded quietly: none gives eTxError.
  KvResult evaluateFields(KvRxObject* database, int32_t context) const override;
  int32_t undo(KvRxObject* database) const override;
  // A counted KvGiContextForDbDatabase that watches the database.
  KvSmartPtr<KvGiContext> newGiContext(KvRxObject* database) const override;
  KvRxObjectPtr newTextIterator(const KvRxObject* database, const KvChar* text, int32_t length,
                                bool raw, const KvGiTextStyle& style) const override;
  // Paper (a layout whose block is not model space; without a layout, TILEMODE 0) or model: a
  // background whose top byte is 0 gives white on paper and black in model space, else its low
  // 24 bits stand. The device gets the palette for that background (the plot palette when the
  // context plots on a light one) with entry 0 the background; its own background is grey
  // (173, 174, 173) on paper.
  bool applyLayoutPalette(KvGsDevice* device, KvGiContext* context, KvDbObjectId layoutId,
                          uint32_t background) const override;
  // Through the entities module, which raises its loader's error when it cannot be loaded.
  KvSmartPtr<KvGsDevice> setupActiveLayoutViews(KvGsDevice* device,
                                                KvGiContext* context) const override;
  KvSmartPtr<KvGsDevice> setupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                          KvGiContext* context) const override;
  void setupPlotView(KvGsDCRect& paper, KvGsDevice* helper, KvRxObject* database, uint32_t flags,
                     uint32_t dotsPerInch) const override;
  void zoomToExtentsForOutput(const KvGsDCRect& deviceRect, KvGsDevice* helper,
                              KvRxObject* database, KvGeExtents3d& extents,
                              uint32_t flags) const override;
  // Gives a plotting context the plot style table of the current layout: only when the layout
  // applies its plot styles (layout flag 0x20) and the context plots, from the style sheet file
  // the host's file search finds for the layout's style sheet name, through the context's
  // loading. A name that is empty or not found, or a file that does not open, leaves the context
  // as it was. The context must be a KvGiContextForDbDatabase (else the not-that-kind-of-class
  // error).
  void loadPlotStyleTable(KvGiContext* context, KvRxObject* database) const override;
  void namedViewsOfLayout(const KvRxObject* database, KvArray<KvString>& names,
                          KvArray<KvGePoint3d>& corners, KvDbObjectId layoutId) const override;
  KvSmartPtr<KvRxIterator> newLayerIterator(const KvRxObject* database) const override;
  KvSmartPtr<KvRxIterator> newVisualStyleIterator(KvRxObject* database) const override;
  KvDbObjectId visualStyleIdByName(KvRxObject* database, const KvString& name) const override;
  void setCurrentLayoutByName(KvRxObject* database, const KvString& name) const override;
  KvSmartPtr<KvRxIterator> newLayoutIterator(KvRxObject* database) const override;
  KvRxObjectPtr openLayoutByName(KvRxObject* database, const KvString& name) const override;
  KvDbObjectId layoutOfViewportObject(const KvRxObject* database,
                                      KvDbObjectId objectId) const override;
  KvDbObjectId layoutIdByName(KvRxObject* database, const KvString& name) const override;
  KvDbObjectId modelLayoutId(const KvRxObject* database) const override;
  KvTimeStamp creationDate(const KvRxObject* database) const override;
  KvTimeStamp updateDate(const KvRxObject* database) const override;
  KvString fingerprintGuid(const KvRxObject* database) const override;
  KvString versionGuid(const KvRxObject* database) const override;
  int32_t insertionUnits(const KvRxObject* database) const override;
  KvDbUnitsFormatter* unitsFormatterOf(KvRxObject* database) const override;
  int32_t measurement(const KvRxObject* database) const override;
  bool fillGiLinetype(const KvRxObject* ignored, KvDbObjectId linetypeId,
                      KvGiLinetype& linetype) const override;
  bool fillGiTextStyle(KvDbObjectId textStyleId, KvGiTextStyle& style) const override;
  KvDbObjectId objectIdOf(const KvRxObject* object) const override;
  KvDbObjectId objectIdByHandle(const KvRxObject* database, uint64_t handle) const override;
  int32_t codePage(const KvRxObject* database) const override;
  KvDbObjectId modelSpaceBlockId(const KvRxObject* database) const override;
  KvDbObjectId paperSpaceBlockId(const KvRxObject* database) const override;
  KvDbObjectId currentLayoutId(const KvRxObject* database) const override;
  KvDbObjectId attachedObjectId(const KvRxObject* database) const override;
  void setMultiThreadedRender(KvRxObject* database, int32_t flag) const override;
  bool trueQuery(const KvRxObject* database) const override;
  bool isProxy(const KvRxObject* object) const override;
  bool annotationScalesOf(KvDbObjectId id, KvDbAnnotationScaleIds& scales) const override;
  KvDbObjectId currentLongTransactionId(const KvRxObject* database) const override;
  KvSmartPtr<KvDbDatabaseReactor> attachGsUnloadReactor(
      KvRxObject* database, KvDbDatabaseReactor* reactor,
      KvDbGsDatabaseUnloadReactor* unloadReactor) const override;
  void detachReactor(KvRxObject* database, KvDbDatabaseReactor* reactor) const override;
  KvResult createMaterial(KvDbObjectId& id, KvRxObject* source, KvRxObject* target,
                          const KvGiMaterialTraitsTaker* taker, const KvGiMapper* mapping,
                          const KvCmEntityColor* color) const override;
  uint16_t obscuredLineSettings(const KvRxObject* object, int16_t& color) const override;
};

// The database reactor that tells the graphics system when a database goes away; every other
// notice does nothing. It does not own the graphics reactor, which must outlive it.
class KvDbGsXrefUnloadReactor : public KvDbDatabaseReactor {
 public:
  explicit KvDbGsXrefUnloadReactor(KvDbGsDatabaseUnloadReactor* unloadReactor)
      : unloadReactor_(unloadReactor) {
    setWatchesObjects(false);
  }
  void databaseGoingAway(const KvDbDatabase* database) override;

 private:
  KvDbGsDatabaseUnloadReactor* unloadReactor_;
};

// The extension attached to the database class; the objects module's start and end.
void kvdbAttachDatabasePE();
void kvdbDetachDatabasePE();

#endif  // KV_DB_DATABASE_PE_H

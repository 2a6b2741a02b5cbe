#ifndef KV_DB_DATABASE_H
#define KV_DB_DATABASE_H

#include <cstdint>
#include <memory>
#include <span>

#include "KvArray.h"
#include "KvDbDimVarKind.h"
#include "KvDbDwgVersion.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvGuid.h"
#include "KvString.h"

class KvAuditInfo;
class KvCmColor;
class KvCmTransparency;
class KvDbAuditInfo;
class KvDbBlockTableRecord;
class KvDbDatabaseImpl;
class KvDbDatabaseReactor;
class KvDbDictionary;
class KvDbGraph;
class KvDbObjectContext;
class KvDbObjectContextManager;
class KvDbDwgFiler;
class KvDbFilerController;
class KvDbTransactionReactor;
class KvDbUndoFiler;
class KvDbUnitsFormatter;
class KvGeMatrix3d;
class KvGePoint2d;
class KvGePoint3d;
class KvGeVector3d;
class KvResBuf;
struct KvDbSecurityParams;
class KvStreamBuf;
class KvTimeStamp;

// The in-memory drawing: the root object that owns every database-resident object of one drawing
// through its handle tree. The database is itself a database object whose own stub (null handle,
// never in the handle tree) holds one reference for the database's whole life; the release that
// leaves only that reference fires the going-away notifications and deletes the database.
class KvDbDatabase : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDatabase> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDatabase>::fromObject(object);
  }
  static KvSmartPtr<KvDbDatabase> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbDatabase>::queryFrom(object);
  }
  // The pseudo-constructor of the registered class. The count is 2: the result and the own stub.
  static KvRxObjectPtr newInstance();

  KvDbDatabase();
  ~KvDbDatabase() override;
  void release() const override;

  KvDbDatabaseImpl* databaseImpl() const { return dbImpl_; }

  // Makes an object resident: gives it a stub (with the handle, or the next free handle when it
  // is 0) and the owner. Null object, or an object already in this database: the null id.
  // Another database's object: eWrongDatabase. A handle in use: eDuplicateHandle.
  KvDbObjectId addObject(KvDbObject* object, KvDbObjectId owner = KvDbObjectId(),
                         KvDbHandle handle = KvDbHandle());
  // The zero handle gives the null id (eInvalidInput when asked to create).
  KvDbObjectId getObjectIdByHandle(KvDbHandle handle, bool createIfMissing = false);
  int32_t handleTreeCount() const;

  // The drawing's classes beyond the built-in ones, in class-number order: the class at index i
  // has the DWG class number 500 + i; null where the file left a number unused. The list holds a
  // reference to each. The span is valid until the list changes.
  std::span<KvRxClass* const> drawingClasses() const;
  // Null outside the list and for unused numbers.
  KvRxClass* drawingClassAt(int32_t index) const;
  // The first index of the class of that name, -1 when absent.
  int32_t drawingClassIndex(const KvString& className) const;
  // Lists the class at the end unless its name is listed; a listed one moves to the end when
  // asked. eInvalidInput for a null class.
  void addDrawingClass(KvRxClass* c, bool moveToEnd);
  // Puts the class at its number (500 to 65535), as a file's classes section numbers it; numbers
  // the file skips stay unused. eInvalidInput for a null class or a number outside that range.
  void placeClassAtNumber(int32_t number, KvRxClass* c);

  // The controller of the file the database is being read from, or of the current save; the
  // database holds a reference to it.
  KvDbFilerController* filerController() const;
  void setFilerController(KvDbFilerController* controller);
  // Loads what an on-demand load left in the file and lets the loader go (kvdbCompleteLoading).
  // detachFromFile is the same step under the name the converter and the I/O module use.
  void completeLoading();
  void detachFromFile();
  // Whether a controller is set and is loading the objects still on file right now.
  bool hasFilerController() const;

  // Reactors: duplicates allowed; removal takes the first occurrence.
  void addReactor(KvDbDatabaseReactor* reactor);
  void removeReactor(KvDbDatabaseReactor* reactor);

  // Transactions.
  virtual void startTransaction();
  virtual bool flushTransactionChanges();
  virtual void endTransaction();
  virtual void abortTransaction();
  virtual int32_t transactionDepth() const;
  virtual void addTransactionReactor(KvDbTransactionReactor* reactor);
  virtual void removeTransactionReactor(KvDbTransactionReactor* reactor);

  // Undo.
  KvDbUndoFiler* partialUndoFiler();
  void startUndoStep();
  bool hasUndoData() const;
  int32_t undoMarkCount() const;
  // eUndoOperationNotAvailable without undo data.
  void undo();
  void redo();
  void recordUndoGroupMark(bool begin);
  void recordUndoMark();

  // State.
  bool isLoading() const;
  // True while a version conversion runs: the one that follows loading an older file and the
  // down-conversion of a save, until the objects it changed are closed.
  bool isConverting() const;
  // The writer's thumbnail word: the flag bits from 12 up start at bit 8, bit 0x10 becomes bit 0.
  uint32_t thumbnailFlags() const;
  // Tell every listed reactor that the named header variable changed, or that the database is
  // going away. A reactor removed during the walk (by itself or another) is not called after.
  void fireHeaderVarChanged(const KvString& name);
  void fireGoodbye();
  // 0 one thread; 1 loading by several threads, objects read on demand; 2 shared reading of a
  // loaded database, each object opened under a lock of the database's pool and pinned by its
  // stub while it is read. Shared reading nests: asking for it again counts one more entry, and
  // only the leave (for 0 or 1) of the outermost entry ends it, unpinning every object. Entering
  // it first loads whatever is still on file; a failed load leaves the mode unchanged. Any
  // change ends reading on demand. eInvalidInput for another mode.
  int32_t currentMultiThreadMode() const;
  virtual void setMultiThreadMode(int32_t mode);
  virtual KvString fileName() const;
  virtual KvString loadedFileName() const;
  virtual void setFileName(const KvString& name);
  KvDb::DwgVersion fileVersion(int32_t* maintenance = nullptr) const;
  // Records the previous pair for undo (code 1), then stores the new one.
  void setFileVersion(KvDb::DwgVersion version, int32_t maintenance);
  // Records the externally-dependent flag and name of every block (layouts left out),
  // dimension-style and linetype record of an external reference's database (code 15); the
  // undo filer keeps that database alive while the record exists. Nothing for null or this one.
  void recordXrefStateUndo(KvDbDatabase* xrefDatabase);
  // The active long transaction (held counted; null for none). The change is recorded for undo
  // (code 11) with the previous one.
  void setLongTransaction(KvRxObject* transaction);
  KvRxObject* longTransaction() const;
  // The id mapping with which this drawing's objects are being brought into a host drawing as an
  // external reference; pendingLongTransactionId is the host's block record the mapping names
  // (null with no mapping). Held until the transfer ends (kvdbFinishPendingLongTransaction).
  void setPendingLongTransaction(KvDbIdMappingPtr mapping);
  KvDbIdMappingPtr pendingLongTransaction() const;
  KvDbObjectId pendingLongTransactionId() const;
  // Records the contents of an id mapping (code 12), written by writeIdMappingUndo: its clone
  // context, duplicate-record mode and block record, then every pair with its flags, ended by a
  // null key. readIdMappingUndo fills a mapping from them, from the external drawing (keys) to
  // the host (values).
  void recordIdMappingUndo(const KvDbIdMapping& mapping);
  void writeIdMappingUndo(KvDbUndoFiler& filer, const KvDbIdMapping& mapping);
  void readIdMappingUndo(KvDbUndoFiler& filer, KvDbIdMapping& mapping, KvDbDatabase* host,
                         KvDbDatabase* external);
  // Records the values of a chain of dimension variables (code 6): each buffer's group code and
  // value, then a group code 0. A buffer of a kind no dimension variable has raises
  // eInvalidResBuf before anything is written.
  void recordDimVarsUndo(const KvResBuf* chain);
  // Replays a code 6 record whose code the filer has given: stores each value unchecked and
  // records the values it replaced as a new code 6 record.
  void applyDimVarsUndo(KvDbUndoFiler* filer);
  bool hostFlag() const;
  int32_t readFormat() const;
  KvDbHostAppServices* hostServices() const;
  // The drawing an external reference was loaded into (set when the host's block takes this
  // database); null for a drawing of its own. outermostDatabase follows the links to the drawing
  // that is being shown, this one when it has none.
  KvDbDatabase* outerDatabase() const;
  void setOuterDatabase(KvDbDatabase* outer);
  const KvDbDatabase* outermostDatabase() const;
  // The drawing's password and signature settings, as a DWG loader found them; a save protects
  // the drawing with them again. isProtected: a protection flag is set and there is a password
  // or a signer; out, when given, receives the settings.
  void securityParams(KvDbSecurityParams& out) const;
  bool isProtected(KvDbSecurityParams* out = nullptr) const;
  void setSecurityParams(const KvDbSecurityParams& params);
  // The formatter of colours, distances, angles and points with this drawing's settings.
  virtual KvDbUnitsFormatter& unitsFormatter();

  // Header variables. Getters read the header block and never fail. Setters run one protocol:
  // value check (skipped while the database is being undone; a refused value raises
  // KvError_InvalidSysvarValue before anything happens), unchanged test (return at once),
  // will-change notifications (database reactors, the variable's own, the application event),
  // requireOpenForWrite, undo record (class tag, undo code, old value), store, changed
  // notifications in the same order. A NaN is refused by every double setter.
#define KV_HV_GET(NAME, FIELD, TYPE) virtual TYPE fetch##NAME() const;
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE) virtual TYPE fetch##NAME() const;
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK) virtual TYPE fetch##NAME() const;
#include "KvDbHeaderAccessorList.inc"
#define KV_HV_GET(NAME, FIELD, TYPE)
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE) virtual void assign##NAME(PARAM value);
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK) virtual void assign##NAME(PARAM value);
#include "KvDbHeaderAccessorList.inc"
  // The current UCS of model space (UCSORG, UCSXDIR, UCSYDIR, UCSNAME, UCSORTHOVIEW) replaced as
  // one change named "UCS", without checks; the low 16 bits of the view are stored. False when
  // every value equals the stored one (points and axes within 1e-10) and nothing happened.
  bool assignUCS(const KvGePoint3d& origin, const KvGeVector3d& xAxis, const KvGeVector3d& yAxis,
                 KvDbObjectId ucs, int32_t orthoView);
  // The same for paper space (PUCS... variables), named "PUCS".
  bool assignPUCS(const KvGePoint3d& origin, const KvGeVector3d& xAxis, const KvGeVector3d& yAxis,
                  KvDbObjectId ucs, int32_t orthoView);
  // The origin kept for an orthographic view of model space (UCSORGTOP ...) or paper space
  // (PUCSORGTOP ...): 1 top, 2 bottom, 3 front, 4 back, 5 left, 6 right; eInvalidInput otherwise.
  KvGePoint3d ucsOriginForOrthoView(int32_t view) const;
  KvGePoint3d paperUcsOriginForOrthoView(int32_t view) const;
  // Replays the database's own undo records (the header and dimension setters' codes) by calling
  // the setter of the code with the recorded old value; records of other classes go to the base.
  void applyUndoRecord(KvDbUndoFiler* filer) override;

  KvDbHandle fetchHANDSEED() const;
  // The HANDSEED a file gets: the larger of the handle generator's next handle and the stored
  // seed, compared as unsigned 64-bit numbers.
  KvDbHandle nextHandleSeed() const;
  // The header-variables record of DWG files of Release 13 and later, in the filer's version and
  // for its kind. Writing with a file filer records the paper-space block as filed; nothing else
  // changes. A named objects dictionary that opens to another class raises
  // KvError_NotThatKindOfClass; one that is missing or does not open gives null dictionary ids.
  void writeDwgHeader(KvDbDwgFiler& filer);
  // Reads the record; the names of Release 13 and 14 dimension blocks are dropped. Returns 0.
  int32_t readDwgHeader(KvDbDwgFiler& filer);
  // A seed of all ones leaves no handle to give: eDwgNeedsRecovery, nothing changes.
  void assignHANDSEED(KvDbHandle seed);

  // Stored ids of the tables and the named objects dictionary; null until set.
  KvDbObjectId blockTableId() const;
  KvDbObjectId dimStyleTableId() const;
  KvDbObjectId layerTableId() const;
  KvDbObjectId linetypeTableId() const;
  // The special linetypes. ByLayer and ByBlock are cached and taken again from the linetype
  // table's slots when the cached id is null or erased.
  KvDbObjectId byLayerLinetypeId() const;
  KvDbObjectId byBlockLinetypeId() const;
  KvDbObjectId continuousLinetypeId() const;
  KvDbObjectId textStyleTableId() const;
  KvDbObjectId ucsTableId() const;
  KvDbObjectId viewTableId() const;
  KvDbObjectId viewportTableId() const;
  KvDbObjectId regAppTableId() const;
  // The "ACAD" application record, cached; looked up in the APPID table again while the cached
  // id is null, erased or no longer names "ACAD". Null without such a record; an APPID table of
  // another class raises KvError_NotThatKindOfClass.
  KvDbObjectId acadRegAppId() const;
  KvDbObjectId namedObjectsDictionaryId() const;
  // The first record of the text style table (which must open: its error passes out) and of the
  // dimension style table (which may be missing: the null id then); null for an empty table.
  KvDbObjectId firstTextStyleId() const;
  // Layer "0" and layer "Defpoints" of the layer table, cached while their records stand; null
  // without a layer table or such a layer. With create a missing "Defpoints" is added, without
  // an undo record.
  KvDbObjectId zeroLayerId() const;
  KvDbObjectId defpointsLayerId(bool create);
  KvDbObjectId firstDimStyleId() const;
  KvDbObjectId modelSpaceBlockId() const;
  KvDbObjectId paperSpaceBlockId() const;

  // The dictionaries under their keys in the named objects dictionary, cached while they are not
  // erased. With create set a missing one is made empty and stored; without undo records, except
  // for the group dictionary. The colour, table style, multileader style and the two view style
  // dictionaries are made only when their key is absent (an erased entry comes back as it is).
  // KvError_WithId when the named objects dictionary cannot be opened.
  KvDbObjectId groupDictionaryId(bool create);
  KvDbObjectId layoutDictionaryId(bool create);
  KvDbObjectId plotSettingsDictionaryId(bool create);
  KvDbObjectId colorDictionaryId(bool create);
  KvDbObjectId materialDictionaryId(bool create);
  KvDbObjectId visualStyleDictionaryId(bool create);
  KvDbObjectId tableStyleDictionaryId(bool create);
  KvDbObjectId mleaderStyleDictionaryId(bool create);
  // "ACAD_MLINESTYLE"; a dictionary made by create also gets the standard style "Standard".
  KvDbObjectId mlineStyleDictionaryId(bool create);
  KvDbObjectId detailViewStyleDictionaryId(bool create);
  KvDbObjectId sectionViewStyleDictionaryId(bool create);
  // The standard materials under their names in "ACAD_MATERIAL"; null while the dictionary or
  // the entry is missing (making them is the objects module's business).
  KvDbObjectId globalMaterialId();
  KvDbObjectId byBlockMaterialId();
  KvDbObjectId byLayerMaterialId();
  // Neither cached nor ever made: the entry's id or the null id; the image dictionary of no
  // database raises eNoDatabase.
  KvDbObjectId sectionManagerId();
  static KvDbObjectId imageDictionaryId(KvDbDatabase* database);
  // The "ACAD_DATALINK" entry of the named objects dictionary, or the null id; nothing is made.
  KvDbObjectId dataLinkDictionaryId();
  // The layer-state manager the constructor made (a KvDbLayerStateManager, whose class lives in
  // the objects library; null when that library was not loaded then). The database keeps the
  // reference; nothing is made here.
  KvRxObject* layerStateManager() const;
  // The same dictionary opened in the mode. Missing: with openForWriting a new one that owns its
  // entries hard is stored first; otherwise null. An entry of another class raises
  // KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbDictionary> dataLinkDictionary(KvDb::OpenMode mode);

  // The "ACAD_SCALELIST" dictionary, cached while it is not erased. With create set a missing
  // list is made and an empty one receives the default scales (through the entities module).
  KvDbObjectId scaleListDictionaryId(bool create);
  // The "ACAD_PLOTSTYLENAME" dictionary with default, cached while it is not erased. A named
  // objects dictionary that cannot be opened gives the null id instead of an error. With create
  // set a missing one is made, without undo records, holding a placeholder "Normal" that is
  // also its default entry; while the placeholder class is not loaded nothing is made.
  KvDbObjectId plotStyleNameDictionaryId(bool create);
  // The object context manager made with the database, with a new reference.
  KvSmartPtr<KvDbObjectContextManager> contextManager() const;
  // The annotation scale annotations are drawn at: while TILEMODE is on the database's own
  // (storedAnnotationScale); otherwise the scale of the main viewport of the current space's
  // layout, or the database's own when that viewport has none. A layout or main viewport of
  // another class raises KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbObjectContext> currentAnnotationScale();
  // The core setter of CANNOSCALE: null allowed, no value check. The scale list is made and the
  // annotation scales filled first. A scale named like the held one replaces it silently;
  // anything else runs the header-variable protocol (undo code 139 with the held scale's name)
  // and tells the annotation-scale reactors before the changed notifications.
  void assignCANNOSCALE(KvDbObjectContext* scale);
  // The interface setter of the current annotation scale. While TILEMODE is on or a drawing is
  // being loaded it is assignCANNOSCALE. In paper space the scale goes to the main viewport of
  // the current layout, and CANNOSCALE keeps its value; a layout whose main viewport is its
  // overall one (or has none) raises KvError_InvalidSysvarValue naming "CANNOSCALE", and so does
  // a scale the viewport cannot take (null, or no scale of the drawing's list). A main viewport
  // that does not open gives the scale to CANNOSCALE. A layout or viewport of another class
  // raises KvError_NotThatKindOfClass.
  void assignCurrentAnnotationScale(KvDbObjectContext* scale);
  // TILEMODE. An unchanged value does nothing. Otherwise the layout of the model-space block
  // (true) or of the paper-space block (false) becomes current through the layout switch that
  // the objects module provides, which stores the value and announces it; without that module
  // the value is stored and announced directly. No undo record of its own.
  void assignTILEMODE(bool value);

  // The variable's value in stored form, from the system-variable dictionary's getter (no
  // translator). eInvalidInput for a name that is not registered or while the core module is
  // not loaded.
  KvSmartPtr<KvResBuf> readSysVar(const KvString& name);
  // TDCREATE and TDUPDATE: the stored universal times in local time. A conversion that fails with
  // eOutOfRange gives the universal value unchanged; the stored values never change.
  KvTimeStamp localCreationTime() const;
  // STUDENTDRAWING: the educational flag the file readers set.
  bool isStudentDrawing() const;
  // DIMANNO: the current dimension style is annotative by the annotative-object protocol
  // extension of the dimension style record class (parents not searched), whatever the class of
  // the object DIMSTYLE names; false when the style cannot be opened or the class carries none.
  bool dimAnnoValue();
  // CGEOCS: the id of the geographic coordinate system that the drawing's geographic data names;
  // empty when there is none or no coordinate-system extension can make it.
  KvString geoCoordinateSystemId();
  KvTimeStamp localUpdateTime() const;
  // TDUCREATE becomes now (universal), TDUUPDATE one millisecond later within the same day,
  // TDINDWG and TDUSRTIMER day 0 and 1 millisecond. No notification and no undo record.
  void resetDrawingTimes();
  // ANNOTATIVEDWG locks nest: while one is held the variable refuses every value; the unlock
  // that releases the last one gives it back the value it had when the first was taken
  // (directly, without notification or undo). An unlock without a lock does nothing.
  void lockAnnotativeDwg();
  void unlockAnnotativeDwg();
  // How many ANNOTATIVEDWG locks this database holds (KvDbDatabaseImpl::lockAnnotativeDwg). The
  // ANNOTATIVEDWG setter refuses every value while it is above zero.
  int32_t annotativeDwgLockCount() const;

  // The standard contents of a new drawing (measurement 0 imperial, else metric), made in the
  // order that gives them the handles the file formats expect; handle 4 and 0x13 stay unused.
  // While loading, the version is the file's, and a DWG file (read format 0) brings layer "0",
  // "Standard", "ACAD" and "Continuous" itself. Runs once per database; a failure leaves a
  // partly built database for the caller to discard.
  void createDefaultObjects(int32_t measurement);
  // Adds a registered application of that name unless the table holds one (under that name or
  // the one an older save gave it); true when it was added. False without an application table.
  bool ensureRegApp(const KvString& name);

  // Entry points of reading, recovering, auditing and writing. The work is done by the modules
  // "VZ_DbIO" and "VZ_DbEntities", loaded by name; their errors (and the linker's, when a module
  // cannot be loaded) pass through unchanged. auditInfo is null for a normal read and set for a
  // recover. A failed read leaves the database neither loading nor multi-threaded; a failed
  // write leaves no transaction open that the write opened.
  void loadFromStream(KvStreamBuf* stream, bool partialLoad, KvAuditInfo* auditInfo,
                      const KvString& password, bool codePageFlag);
  // fileType: a KvDbFileType (KvDbIOModule.h); dxfPrecision: significant digits of DXF reals.
  void saveToStream(KvStreamBuf* stream, int32_t fileType, KvDb::DwgVersion version,
                    bool saveThumbnail, int32_t dxfPrecision);
  // Audits through the entities module, then prints messages 501 (objects audited) and 502
  // (errors counted, errors fixed) through the audit information. eNullObjectPointer for a null
  // audit information, before any module is loaded.
  void runAudit(KvDbAuditInfo* auditInfo);
  // CTABLESTYLE once the entities module is loaded.
  KvDbObjectId tableStyleIdLoaded();
  // CMLEADERSTYLE after the entities module has made it name a multileader style.
  KvDbObjectId multileaderStyleIdLoaded();
  // CMLEADERSTYLE through its setter, then MLEADERSCALE from the style: 0 for an annotative
  // style, else its scale. An id that does not open as a multileader style leaves MLEADERSCALE.
  void assignCurrentMLeaderStyle(KvDbObjectId id);

  // Purge. Each walks every object reachable from the header and the ownership tree once
  // (loading what is still on file first) and reads the answer from the filing marks; an empty
  // input returns at once. purgeIds keeps the ids that nothing refers to with a hard pointer or
  // hard owner reference. purgeGraph keeps the nodes (object id nodes) whose objects nothing
  // outside the candidate set refers to, directly or through referenced candidates.
  // countHardReferences adds to each counter the hard references to the id at its index.
  virtual KvResult purgeGraph(KvDbGraph& graph);
  virtual KvResult purgeIds(KvArray<KvDbObjectId>& ids);
  virtual void countHardReferences(const KvDbObjectId* ids, uint32_t* counts, int32_t count);

  // The child style of a dimension style for a kind of dimension: the record of the owning table
  // named like the style followed by "$0" (aligned, rotated, arc length), "$2" (angular), "$3"
  // (diameter), "$4" (radial, large radial), "$6" (ordinate) or "$7" (leader, tolerance). The null
  // id for another class, a style that cannot be opened or a child that does not exist; a style
  // id of another class or an owner that is no symbol table raise KvError_NotThatKindOfClass.
  KvDbObjectId dimStyleChildId(KvDbObjectId styleId, const KvRxClass* dimensionClass);
  // Fills the target dimension style record (a KvDbDimVarHolder, stored as one change) with the
  // variables a new dimension of the class takes: the database's own, except where a value only
  // repeats DIMSTYLE's and a child style exists, where the child's wins. styleId receives the
  // child, or DIMSTYLE without one. Returns 0.
  KvResult dimVarsForDimensionClass(const KvRxClass* dimensionClass, KvDbObject* target,
                                    KvDbObjectId& styleId);
  // Copies the database's whole set of current dimension variables (values, colours, style and
  // block ids) over the set of record, a dimension style record (a KvDbDimVarHolder) that must be
  // open for write; nothing else of it changes. KvError_NotThatKindOfClass for another object.
  void copyDimVarsToDimStyle(KvDbObject* record);

  // The layout of a block record (null for an ordinary block); KvError_NotThatKindOfClass for an
  // object that is no block record.
  KvDbObjectId layoutOfBlock(KvDbObjectId blockId);
  // The layout of the current space: model space while TILEMODE is on, else the active paper
  // space block.
  KvDbObjectId currentSpaceLayoutId();
  // The block of the current space: model space while TILEMODE is on, else the active paper
  // space block.
  KvDbObjectId currentSpaceBlockId();
  // Layout operations. Layouts belong to a library above the core, which provides these
  // (KvDbLayoutServices.h); without it each raises KvError "KvDbKvDbLayoutis not loaded".
  // activateLayout makes the layout current (nothing when it is); activateLayoutByName raises
  // eSetFailed for a name no layout has. activeLayoutName names the layout of the current space
  // (includeModel) or of the active paper-space block, empty when the dictionary lacks it.
  // layoutIdByName ignores case (null for none). eraseLayout: eInvalidKey for no such layout,
  // eDelIsModelSpace for "Model", eDelLastLayout for the last paper layout. addLayout makes a
  // paper-space block and a layout for it (blockId receives the block). changeLayoutName:
  // eRenameIsModelSpace, eRenameInvalidLayoutName, eRenameLayoutAlreadyExists.
  void activateLayout(KvDbObjectId layoutId);
  void activateLayoutByName(const KvString& name);
  KvString activeLayoutName(bool includeModel);
  KvDbObjectId layoutIdByName(const KvString& name);
  void eraseLayout(const KvString& name);
  KvDbObjectId addLayout(const KvString& name, KvDbObjectId* blockId = nullptr);
  int32_t layoutCount();
  void changeLayoutName(const KvString& oldName, const KvString& newName);
  // The viewport that is current: the viewport table's "*Active" record while TILEMODE is on,
  // else the main viewport of the current space's layout.
  KvDbObjectId activeViewportId();
  // The database's CANNOSCALE: the held scale; else, after the scale list is made and the scales
  // filled, the scale the variable dictionary names, "1:1" or the first scale, which becomes the
  // held one. Null when the collection holds none.
  KvSmartPtr<KvDbObjectContext> storedAnnotationScale();
  // The entry of "AcDbVariableDictionary" under the name, opened in the mode; with openForWriting
  // a missing dictionary or entry is made (a dictionary variable). Null when absent otherwise.
  // KvError_NotThatKindOfClass for a dictionary or an entry of another class.
  KvSmartPtr<KvDbObject> variableDictionaryEntry(const KvString& name, KvDb::OpenMode mode);

  // Cloning between databases (the id mapping's source into its destination). The standard
  // tables, records and dictionaries of the source are entered as standing for the
  // destination's own, so that clones refer to those instead of dragging copies along; nothing
  // happens within one database. eNoDatabase without a source.
  void mapStandardObjects(KvDbIdMapping& map);
  // Clones the records of the standard tables and the entries of the standard dictionaries.
  void mergeStandardContent(KvDbIdMapping& map);
  void cloneTableRecords(KvDbObjectId sourceTable, KvDbObjectId destinationTable,
                         KvDbIdMapping& map);
  // dictionaryId is one of the cached dictionary operations of this class (create flag).
  void cloneDictionaryEntries(KvDbIdMapping& map, KvDbObjectId (KvDbDatabase::*dictionaryId)(bool));
  // A null object gives null. The clone's id is appended to idStream when one is given.
  KvSmartPtr<KvDbObject> cloneObjectForOtherDatabase(KvDbObject* object, KvDbIdMapping& map,
                                                     KvDbObjectId ownerId,
                                                     KvArray<KvDbObjectId>* idStream, bool primary);
  // Clones each id that opens under the owner as primary object; ids that do not open are left.
  void deepCloneIds(const KvDbObjectId* first, const KvDbObjectId* last, KvDbObjectId ownerId,
                    KvDbIdMapping& map);
  void wblockCloneIds(const KvDbObjectId* first, const KvDbObjectId* last, KvDbObjectId ownerId,
                      KvDbIdMapping& map);
  void wblockCloneIdArray(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                          KvDbIdMapping& map);
  // Copies of chosen objects. The first call with a map (no source database yet) announces the
  // copy (cloneStarting) and begins a transaction on the destination; a call without
  // deferTranslation translates (kvdbTranslateClones), commits and announces the end. Any
  // failure announces the abort, rolls the transaction back and goes on to the caller. The map
  // must be a KvDbIdMappingImpl. Each id that opens is copied as primary under the owner.
  //
  // Within this database: eOwnerNotSet for a null owner, eWrongDatabase for an owner of another
  // database or a map of another source.
  void copyObjectsDeep(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                       KvDbIdMapping& map, bool deferTranslation = false);
  // Into the owner's database, from the map's source database (else the first id's; with
  // neither, nothing happens): eOwnerNotSet for a null owner, eInvalidInput for a duplicate
  // policy other than 1, 2, 4 and 5 (before anything is announced), eWrongDatabase when the
  // map's destination is not the owner's database. A fresh map's context 8 becomes 11. Called on
  // any database: the databases come from the map and the ids.
  void copyObjectsForOtherDatabase(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                                   KvDbIdMapping& map, int32_t duplicatePolicy,
                                   bool deferTranslation = false);
  // Imports the source's block of that name into this database as newName (its model space is
  // moved by minus the source's INSBASE) with every ordinary block, the layer states and the
  // draw order it needs; under an existing name the existing record keeps its id and its
  // references and takes the new contents. eNoDatabase without a source, eInvalidBlockName for
  // an unknown block, eSelfReference when the source holds another block named newName.
  KvDbObjectId importBlock(KvDbDatabase* source, const KvString& blockName,
                           const KvString& newName);
  // A new "AcDbDynamicBlockPurgePreventer", loading "VZ_DynBlock" when the class is unknown; a
  // KvError naming the class when it stays unknown.
  KvRxObjectPtr dynamicBlockPurgePreventer();
  // The database's first transient reactor of the class "KvDbAssocNetCloneCtx"; null when the
  // class is not registered or no such reactor is attached.
  KvSmartPtr<KvRxObject> assocNetCloneContext();

  // The dimension variables, in the order of KvDbDimVarList.inc, getter and setter side by side.
  // A getter hands out the stored value unchecked. A setter checks the value (not while undo or
  // redo restores one) and raises KvError_InvalidSysvarValue naming the variable in lower case
  // before anything changes; an unchanged value returns at once, even without write access.
  // Otherwise it needs write access, records the old value for undo (code 351 + the variable's
  // position), then tells the database reactors, the variable's own reactors and the
  // application event that the upper-case name will change, stores, and tells them it changed.
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  virtual KvDbDimVarKind::kind::Type fetch##NAME() const;       \
  virtual void assign##NAME(KvDbDimVarKind::kind::Type value);
#include "KvDbDimVarList.inc"
  // The obsolete DIMFIT and DIMUNIT, derived from DIMATFIT with DIMTMOVE and DIMLUNIT with
  // DIMFRAC; the assignments split the value into those two, unchecked, without notification
  // and without undo record.
  int32_t fetchDIMFIT() const;
  int32_t fetchDIMUNIT() const;
  void assignDIMFIT(int32_t value);
  void assignDIMUNIT(int32_t value);

 protected:
  explicit KvDbDatabase(KvDbDatabaseImpl* impl);

 private:
  void construct();
  // The steps of importBlock: the new record, and the copy of a block's contents into it.
  KvDbObjectId defineImportedBlock(KvDbDatabase* source, KvDbObjectId sourceBlockId,
                                   const KvString& newName);
  void copyBlockContents(KvDbBlockTableRecord* destination, KvDbBlockTableRecord* source,
                         const KvGeMatrix3d& transform, bool extras);
  void copyLayerStates(KvDbIdMapping& map);
  KvDbDatabaseImpl* dbImpl_;
};

// The class the registered pseudo-constructor makes.
class KvDbDatabaseHelper : public KvDbDatabase {};

// A new instance of a built-in class (the class registered for its DWG type, or null when none
// is): a missing class raises KvError with the text "KvDb" + className + "is not loaded"; an
// instance that is not of the expected class (when given) raises KvError_NotThatKindOfClass; a
// class that creates no instance gives null.
KvRxObjectPtr kvdbCreateBuiltinObject(const KvRxClass* registered, const KvRxClass* expected,
                                      const char* className);

// Puts the clones of the stretch of the source block's draw order that differs from its entity
// order into the same relative order in the destination block. Nothing without a draw order.
void kvdbCopyDrawOrder(KvDbObjectId sourceBlockId, KvDbObjectId destinationBlockId,
                       const KvDbIdMapping& map);

// The process-wide undo switch that the object model's undo recording asks before taking an
// extra step of its own; nothing sets it, so it is always false.
bool kvdbGlobalUndoSwitch();

#endif  // KV_DB_DATABASE_H

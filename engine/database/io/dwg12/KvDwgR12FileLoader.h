// The loader of DWG files of Release 12 and older ("AC1001" to "AC1009").
//
// The file is walked once: header variables, the ten tables, the block definitions and the
// entity section with its jumps into the extra entity section. Every record is read and checked
// then, so that table indices are turned into record names, nameless and repeated names are made
// unique, and records that only exist for a reference nobody makes are pruned before the drawing
// is built; the walk keeps only the place of each record it will build (R12PlanItem). The drawing
// is then built through the Release 12 DXF reading path, which owns the entity classes that this
// library cannot reach (they live above it) and the Release 12 conversions the two formats share:
// a group filer serves the header and tables, then reads each planned record again into the DXF
// groups of its object (values as read, tagged with its file address) just when the build asks
// for it, so that only the record in hand is held. A record the build refuses is named by its
// file address.
#ifndef KV_DWG_R12_FILE_LOADER_H
#define KV_DWG_R12_FILE_LOADER_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvDwgR12FileInfo.h"

class KvR12DwgFiler;

// A record the walk read and the build will read again: an entity record of the file, or the end
// mark of a sequence that the file left open.
struct R12PlanItem {
  enum Type : uint8_t { kRecord, kMadeUpSequenceEnd };
  uint64_t address = 0;
  Type type = kRecord;
  bool inBlock = false;
};

// What one walk of an entity range has read: the spans between its jumps, so that a jump back
// into them is refused.
struct R12Walk {
  size_t spanStart = 0;
  std::vector<std::pair<size_t, size_t>> spans;
  int jumps = 0;
};

class KvDwgR12FileLoader : public KvDbFilerController, public DwgR12FileInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgR12FileLoader)

 public:
  // The reading operation of an entity kind: the record's groups (the common part first, the
  // body, the extended data last) appended to out; false when the record makes no entity. The
  // filer stands after the record's extended data.
  using EntityReader = bool (KvDwgR12FileLoader::*)(KvR12DwgFiler& filer,
                                                    const R12EntityState& entity,
                                                    R12GroupList& out);
  struct R12EntityReaderEntry {
    const char* className;
    EntityReader read;  // null: the kind makes no entity
  };
  // The body of a table record after its common fields.
  using TableRecordReader = void (KvDwgR12FileLoader::*)(KvR12DwgFiler& filer,
                                                         R12TableRecord& record);

  KvDwgR12FileLoader();
  ~KvDwgR12FileLoader() override;

  // Reads the whole file into the database. Errors are KvErrors naming the stream's file:
  // eUnsupportedEarlyDwgVersion for "AC1.2" to "AC2.22", eBadDwgFile for a file that is no
  // Release 12 DWG or whose sections do not fit it, eDwgCRCError for a header or record whose
  // check value is wrong, eIllegalEntityType, eDwgObjectImproperlyRead and eInvalidInput for
  // damaged records, KvError_InvalidIndex for a table index the table does not hold.
  void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) override;
  void loadObjectAt(int64_t offset) override;
  bool supportsPartialLoad() const override { return false; }

  // The version check on the first six bytes; the version number becomes the controller's.
  void open();
  // Every step of a load after open: the file walk, then the build of the drawing.
  void readFile();
  // Entities read per entity kind (index = kind), erased ones excluded; shapes are counted
  // although no shape is built.
  const std::vector<int32_t>& entityCounts() const { return entityCounts_; }

  // The 24 entity kinds, row k for kind k + 1.
  static const R12EntityReaderEntry* entityReaders(size_t* count);
  // The record class of a table kind (1 to 10), and whether a byte names an entity kind.
  static const char* tableClassName(int kind);
  static bool entityKindIsValid(uint8_t kind);

 protected:
  // The whole read of a file once a database is attached: open, then readFile under the
  // progress meter.
  virtual void readDrawingFile();
  // The host message the meter shows while the file is read.
  virtual int32_t progressMessage() const;
  virtual void readHeader();
  void readTables();
  virtual void readTable(int kind);
  virtual void readTableRecord(int kind, KvR12DwgFiler& filer, int32_t index);
  void readBlockRecords();
  void readEntityList();
  // The entity records from the current position up to end (exclusive), each read and planned
  // for the build; block definitions jump within the block section, the entity list into the
  // extra section.
  void readEntityRange(bool inBlock, size_t end);
  // A record read and checked: planned when it makes an entity.
  bool takeRecord(const R12EntityState& entity, bool inBlock);
  // A vertex, attribute or sequence end that no polyline or insert opened: left out, counted for
  // one warning; the recovery reports each.
  virtual void strayMember(const R12EntityState& entity);
  // One record framed and checked. False at an end mark or when a jump leads nowhere; a jump
  // moves the position and may move the end of the range.
  virtual bool readEntity(R12EntityState& entity, bool inBlock, size_t& end, R12Walk& walk);
  // A record of the given length walked: the meter's countdown.
  void countProgress(uint16_t length);
  // Moves the walk to a position a jump gives. A position the walk has read already raises
  // eDwgObjectImproperlyRead naming the section and the address; one outside the file warns and
  // answers false (nothing more to read there). The recovery reports both and answers false.
  virtual bool seekTo(uint64_t position, const char* section, bool visited);
  // The groups of one record read (appended whole to out); false when it makes no entity. A
  // damaged field raises; the recovery reports the record by its address and drops it alone.
  virtual bool readRecordGroups(const R12EntityState& entity, bool inBlock, R12GroupList& out);
  // A check value that leaves a remainder: eDwgCRCError with the text, naming what it checks.
  virtual void checkCrc(const char* section, uint16_t remainder, const char* text);
  // A section that starts at an address outside the file: eBadDwgFile with the text; false
  // (nothing to read) when the loader can go on without the section.
  virtual bool sectionOutsideFile(const char* section, uint64_t address, const char* text);
  // Nameless and repeated names made unique just before the record joins its table as its
  // next record (every caller appends it right after); the table's name index then holds it.
  void completeRecordName(int kind, R12TableRecord& record, int32_t index);
  // A repeated name that neither record may give up without a word: "Duplicate record name".
  virtual void reportDuplicateName(int kind, const std::string& name);
  // The record of the table whose name, ignoring case, is the name; null when none is.
  R12TableRecord* findRecordNamed(int kind, const std::string& name);
  // A record made up after the walk joins the table behind the file's records, found by name
  // as they are.
  void appendMadeUpRecord(int kind, R12TableRecord record);
  // Header values that name table records by index, as names.
  void resolveHeldValues();
  void pruneUnreferencedRecords();
  void buildDrawing();
  // After the build: the header's unnamed values, read with the header, into the drawing.
  void keepUnnamedHeaderValues();
  // After the build: the drawing's viewport entity header records made from table 10, in the
  // file's order, each with its viewport, its link and whether the viewport is on; the one of
  // the header's current viewport becomes the current one, and each viewport records its own
  // record. Left as they are when the drawing already holds such records. A record's viewport
  // is found by the handle its record carried; in a file without handles, by its place among
  // the viewport records the build read, which is the order the drawing made them in.
  void makeViewportHeaderRecords();
  // The viewports of the drawing in the order the build made them (by handle: the drawing
  // numbers objects of a file without handles as it makes them).
  std::vector<KvDbObjectId> viewportsInBuildOrder() const;
  // The record a file refers to by index (marked referenced), as the groups name it: its name.
  // A file without the table refers to the records every drawing has.
  virtual std::string tableRecordId(int kind, int32_t index);
  // After the walk, before unreferenced records are pruned: records the walk made up join their
  // tables.
  virtual void completeTables() {}
  // The handle an entity record is loaded with: its own here; the recovery gives one that an
  // earlier record took a new one.
  virtual uint64_t entityHandle(uint64_t handle) { return handle; }

  // While the build reads the planned records again: what the walk reported is not reported
  // twice, and what it decided (a handle given anew) stands.
  bool replaying_ = false;
  // The file address of the entity record being read.
  size_t recordStart_ = 0;
  // The step of readFile under way, as a failure names it ("reading the tables"); null before
  // the walk and after the build.
  const char16_t* readingStep_ = nullptr;

  [[noreturn]] void raiseForFile(KvResult code, const char* text) const;
  [[noreturn]] void raiseForRecord(KvResult code, size_t address, const char* text) const;
  void warn(const KvString& text) const;

  std::vector<uint8_t> file_;
  size_t position_ = 0;
  // The meter steps once per progressStep_ bytes of entity records walked, about 100 times over
  // the entity, block and extra sections together.
  int64_t progressStep_ = 1;
  int64_t progressCountdown_ = 1;

 private:
  // The common fields an entity body opens with.
  struct R12Common {
    int color = -1;
    std::string linetype;  // empty: by layer
    double elevation = 0.0;
    bool pointsWithoutZ = false;
    double thickness = 0.0;
    uint64_t handle = 0;
    bool paperSpace = false;
  };

  // Per table (kind - 1): the position of each record by its upper-case name, so that checking a
  // name costs the same in a table of ten records as in one of ten thousand. Kept as
  // completeRecordName names the records; the first record of a name holds it.
  std::unordered_map<std::string, size_t> recordsByName_[KvDwgR12Format::kTableCount];

  static const R12EntityReaderEntry entityReaderRows[24];
  static const TableRecordReader tableRecordReaders[KvDwgR12Format::kTableCount + 1];

  // Entity records (KvDwgR12EntityReaders.cpp).
  // The common part: the record's first groups into out, its extended data decoded for the end
  // of the record.
  void readEntityCommon(KvR12DwgFiler& filer, const R12EntityState& entity, const char* type,
                        R12GroupList& out);
  // The fields alone, into common_.
  void readCommonFields(KvR12DwgFiler& filer, const R12EntityState& entity);
  void readXData(const R12EntityState& entity);
  bool readLineEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool read3dLineEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readPointEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readCircleEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readArcEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readSolidOrTraceEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                              R12GroupList& out);
  bool readFaceEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readShapeEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readTextEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readAttributeDefinitionEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                                     R12GroupList& out);
  bool readAttributeEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                           R12GroupList& out);
  // The optional text fields from the first option bit on.
  void readTextOptions(KvR12DwgFiler& filer, uint16_t opts, uint32_t firstBit, int verticalCode,
                       R12GroupList& out);
  bool readBlockBeginEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                            R12GroupList& out);
  bool readBlockEndEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readInsertEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  // The block, insertion point, scales and rotation of an insert record.
  void readBlockReferenceFields(KvR12DwgFiler& filer, const R12EntityState& entity,
                                R12GroupList& out);
  void readBlockReferenceExtrusion(KvR12DwgFiler& filer, const R12EntityState& entity,
                                   R12GroupList& out);
  bool readSequenceEndEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                             R12GroupList& out);
  bool readPolylineEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readVertexEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);
  bool readDimensionEntity(KvR12DwgFiler& filer, const R12EntityState& entity,
                           R12GroupList& out);
  bool readViewportEntity(KvR12DwgFiler& filer, const R12EntityState& entity, R12GroupList& out);

  // Table records (KvDwgR12TableReaders.cpp).
  void readTableRecordCommon(KvR12DwgFiler& filer, R12TableRecord& record);
  void readBlockRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readLinetypeRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readLayerRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readTextStyleRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readViewRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readUcsRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readViewportConfigRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readRegAppRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readDimStyleRecord(KvR12DwgFiler& filer, R12TableRecord& record);
  void readViewportHeaderRecord(KvR12DwgFiler& filer, R12TableRecord& record);

  class DrawingSource;
  friend class DrawingSource;
  // The groups of a planned record, read again from the file.
  void replay(const R12PlanItem& item, R12GroupList& out);
  // The fields after kind, flags and length: layer, options, extended data, body. A record that
  // ends past end or before its fields is eInvalidInput.
  void readRecordFrame(KvR12DwgFiler& filer, R12EntityState& entity, size_t end) const;

  void emitHeader(R12GroupList& out);
  void emitTables(R12GroupList& out);
  void emitActiveViewport(R12GroupList& out);

  R12TableRecord* currentBlock_ = nullptr;
  // The record being read: its common fields, whether it lies in a block definition, and the
  // groups of its extended data, which close the record.
  R12Common common_;
  bool inBlock_ = false;
  R12GroupList xdataGroups_;
  // The groups of a record while the walk checks it (dropped then, kept for its capacity).
  R12GroupList scratch_;
  // The records to build: the block definitions' ranges, then the entity list's.
  std::vector<R12PlanItem> plan_;
  size_t entitiesPlanBegin_ = 0;
  size_t entitiesPlanEnd_ = 0;
  int32_t strays_ = 0;
  R12GroupList heldGroups_;
  std::vector<int32_t> entityCounts_;
  // Viewport records the build has read so far.
  int32_t viewportsBuilt_ = 0;
  uint64_t maxHandle_ = 0;
  double polylineStartWidth_ = 0.0;
  double polylineEndWidth_ = 0.0;
};

// The class through which the I/O module creates the loader of a normal read of Release 12 and
// older files.
class KvDwgR12Loader : public KvDwgR12FileLoader {
  KV_RX_DECLARE_MEMBERS(KvDwgR12Loader)

 public:
  static KvSmartPtr<KvDwgR12Loader> createInstance();
};

#endif  // KV_DWG_R12_FILE_LOADER_H

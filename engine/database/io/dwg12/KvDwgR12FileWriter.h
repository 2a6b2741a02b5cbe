// The writer of Release 12 DWG files ("AC1009"), the only DWG form written for Release 12 and
// older targets.
//
// The database has been converted for the target before the writer runs. The writer lets the
// Release 12 DXF writer walk the drawing into a group filer of its own, so that every object
// is written through its own Release 12 filing (and every newer kind is turned into, or left
// out as, exactly what a Release 12 DXF save makes of it), and turns those groups into the
// records of the DWG layout, the inverse of what the Release 12 loader does with them.
#ifndef KV_DWG_R12_FILE_WRITER_H
#define KV_DWG_R12_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDwgDrawingWriter.h"
#include "KvDwgR12FileInfo.h"
#include "KvDwgR12Records.h"

class KvR12RecordWriter;

class KvDwgR12FileWriter : public KvDbFilerController,
                           public KvDwgDrawingWriter,
                           public DwgR12FileInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgR12FileWriter)

 public:
  using Record = std::vector<R12Group>;
  // The writing operation of an entity class: the record's body from the class's groups. It may
  // set the option word, the elevation, the thickness, flag 0x04 (lines and 3D faces) or 0x80
  // (inserts) and open a sequence.
  using EntityWriter = void (KvDwgR12FileWriter::*)(KvR12RecordWriter& out, const Record& record);
  struct R12EntityWriterEntry {
    const char* className;
    uint8_t r12Kind;
    EntityWriter write;  // null: the class is known and has no Release 12 record
  };
  // The body of a table record after its common fields.
  using TableRecordWriter = void (KvDwgR12FileWriter::*)(KvR12RecordWriter& out,
                                                         const Record& record);

  static KvSmartPtr<KvDwgR12FileWriter> createInstance();
  ~KvDwgR12FileWriter() override;

  // Writes the whole file to the controller's stream at offset 0. Nothing reaches the stream
  // before the file is complete. An entity that cannot be written is left out with its sequence
  // and named to the host with the reason (its error: eInvalidIndex for a reference to a record
  // that is not written, eIncompleteComplexObject for a polyline or an insert with attributes
  // whose sequence end is missing, eInvalidInput for a record that outgrows the 15-bit length a
  // reader accepts even without its extended data); a block's own records that cannot be
  // written, and a failure of the file itself, end the save as KvErrors. Texts cut to their
  // fields, extended data left out and entities Release 12 cannot hold are warnings to the host,
  // counted per reason.
  void writeFile(KvDbDatabase* database) override;
  void loadObjectAt(int64_t offset) override;

  // One record of the Release 12 DXF walk, from its group 0 on; the group filer hands each one
  // over as soon as the next begins.
  void takeRecord(const Record& record);
  // Before an entity of the walk: what the file stands at is kept. After the entity failed:
  // what it gave since is taken out again (the records, the block records held, the sequence
  // and the warnings counted).
  void markWalk();
  void takeBackWalk();

  // The 36 entity classes by name, in the order compareKindNames gives.
  static const R12EntityWriterEntry* entityWriters(size_t* count);
  // The row of a class name, or null.
  static const R12EntityWriterEntry* findEntityKind(std::string_view className);
  // Names compared by code unit as unsigned numbers; a prefix comes first.
  static int compareKindNames(std::string_view a, std::string_view b);
  // The class an entity record of the walk was written from: the record name with the flags
  // that tell polylines, vertices, inserts and dimensions apart.
  static std::string saveAsClassName(const Record& record);

 protected:
  KvDwgR12FileWriter();

 private:
  enum class Section { kNone, kHeader, kTables, kBlocks, kEntities };

  // The entity record in hand.
  struct EntityState {
    uint8_t entityKind = 0;
    uint8_t entityFlags = 0;
    uint8_t entityExtraFlags = 0;
    uint16_t entityOpts = 0;
    double entityElevation = 0.0;
    double entityThickness = 0.0;
    uint64_t entityHandle = 0;
    bool entityInPaperSpace = false;
    std::vector<uint8_t> entityXData;
  };

  void resetState();
  [[noreturn]] void raise(KvResult code, const KvString& text) const;
  // Raises the error naming the entity of the record by its id (by its handle without one).
  [[noreturn]] void raiseForRecord(KvResult code, const Record& record, const KvString& text) const;
  void warn(const KvString& text) const;
  // Counts a warning of a reason; the counts are reported when the file is written. With a class
  // named, the reason is the loss of an entity of that class, told to the host as left out.
  void countWarning(const std::string& reason, const std::string& leftOutClass = std::string());
  void reportCountedWarnings();

  // Table lists.
  int32_t recordIndex(int kind, const std::string& name) const;
  int32_t findRecordIndex(int kind, const std::string& name) const;
  int16_t linetypeIndex(const std::string& name) const;
  // The application's position in table 8, the record added when it is missing; -1 when it
  // cannot be added.
  int32_t applicationIndex(const std::string& name);
  void addRecord(int kind, const std::string& name, uint8_t flags);
  // A text cut to its field is told to the host as eStringTooLong, with the id of the table
  // record being written (none for the header and for a record the drawing cannot name).
  void writeFixedText(std::vector<uint8_t>& out, const std::string& text, size_t width);
  void writeFixedText(KvR12RecordWriter& out, const std::string& text, size_t width);
  // The drawing's record of a table kind and name; null when there is none.
  KvDbObjectId tableRecordId(int kind, const std::string& name) const;
  // The handles of the block begin and block end entities of the block of that name; 0 for a
  // marker the drawing does not have.
  std::pair<uint64_t, uint64_t> blockMarkerHandles(const std::string& name) const;

  // Table records.
  void writeTableRecord(int kind, const Record& record);
  void writeTableRecordCommon(KvR12RecordWriter& out, const Record& record, uint8_t flags);
  void writeLinetypeRecord(KvR12RecordWriter& out, const Record& record);
  void writeLayerRecord(KvR12RecordWriter& out, const Record& record);
  void writeTextStyleRecord(KvR12RecordWriter& out, const Record& record);
  void writeViewRecord(KvR12RecordWriter& out, const Record& record);
  // The render mode of the view of a record's name; 0 without one.
  int16_t viewRenderMode(const std::string& name) const;
  void writeUcsRecord(KvR12RecordWriter& out, const Record& record);
  void writeViewportConfigRecord(KvR12RecordWriter& out, const Record& record);
  void writeRegAppRecord(KvR12RecordWriter& out, const Record& record);
  void writeDimStyleRecord(KvR12RecordWriter& out, const Record& record);
  static const TableRecordWriter tableRecordWriters[KvDwgR12Format::kTableCount + 1];
  static const R12EntityWriterEntry entityWriterRows[36];
  void writeBlockRecords();
  void writeViewportHeaderRecords();

  // Entities.
  // writeEntity; an entity whose record cannot be written is left out, named, with its
  // sequence, and the file goes on without it. A failure of the file itself is raised.
  void writeEntityOrLeaveOut(const Record& record, bool inBlock);
  // At a section's end: an owner whose sequence end is missing is left out.
  void closeSequenceOrLeaveOut();
  // Cuts the top-level entity in hand out of the file and names it to the host.
  void leaveOutRecordInHand(const KvError& error);
  void writeEntity(const Record& record, bool inBlock);
  void checkSequence(const Record& record, const std::string& type);
  void computeEntityFlags(const Record& record);
  void writeEntityCommon(KvR12RecordWriter& out, const Record& record);
  void buildXData(const Record& record);
  void writeLineEntity(KvR12RecordWriter& out, const Record& record);
  void writePointEntity(KvR12RecordWriter& out, const Record& record);
  void writeCircleEntity(KvR12RecordWriter& out, const Record& record);
  void writeArcEntity(KvR12RecordWriter& out, const Record& record);
  void writeSolidOrTraceEntity(KvR12RecordWriter& out, const Record& record);
  void writeFaceEntity(KvR12RecordWriter& out, const Record& record);
  void writeShapeEntity(KvR12RecordWriter& out, const Record& record);
  void writeTextEntity(KvR12RecordWriter& out, const Record& record);
  void writeAttributeDefinitionEntity(KvR12RecordWriter& out, const Record& record);
  void writeAttributeEntity(KvR12RecordWriter& out, const Record& record);
  void writeAttributeBody(KvR12RecordWriter& out, const Record& record, bool withPrompt);
  void writeTextTail(KvR12RecordWriter& out, const Record& record, uint16_t bit, int verticalCode);
  void writeBlockBeginEntity(KvR12RecordWriter& out, const Record& record);
  void writeBlockEndEntity(KvR12RecordWriter& out, const Record& record);
  void writeSequenceEndEntity(KvR12RecordWriter& out, const Record& record);
  void writeInsertFields(KvR12RecordWriter& out, const Record& record);
  void writeBlockReferenceEntity(KvR12RecordWriter& out, const Record& record);
  void writeMInsertEntity(KvR12RecordWriter& out, const Record& record);
  void write2dPolylineEntity(KvR12RecordWriter& out, const Record& record);
  void write3dPolylineEntity(KvR12RecordWriter& out, const Record& record);
  void writePolyFaceMeshEntity(KvR12RecordWriter& out, const Record& record);
  void writePolygonMeshEntity(KvR12RecordWriter& out, const Record& record);
  void write2dVertexEntity(KvR12RecordWriter& out, const Record& record);
  void writeMeshVertexEntity(KvR12RecordWriter& out, const Record& record);
  void writeFaceRecordEntity(KvR12RecordWriter& out, const Record& record);
  void writeDimensionCommon(KvR12RecordWriter& out, const Record& record);
  void writeAngularDimensionEntity(KvR12RecordWriter& out, const Record& record);
  void writeLinearDimensionEntity(KvR12RecordWriter& out, const Record& record);
  void writeOrdinateDimensionEntity(KvR12RecordWriter& out, const Record& record);
  void writeRadialDimensionEntity(KvR12RecordWriter& out, const Record& record);
  void writeDimensionTail(KvR12RecordWriter& out, const Record& record);
  void writeViewportEntity(KvR12RecordWriter& out, const Record& record);
  // An option bit and the field when the value is not its default.
  void writeOptionalReal(KvR12RecordWriter& out, const Record& record, int code, uint16_t bit,
                         double defaultValue = 0.0);
  // The normal when it differs from (0, 0, 1) by more than 1e-10 in some component.
  void writeOptionalNormal(KvR12RecordWriter& out, const Record& record, uint16_t bit);
  // The text style's position for a record's one-byte field: 0 (counted) beyond 255.
  uint8_t styleByte(const Record& record);

  // Assembly.
  void finishSections();
  void writeHeader();
  void writeSecondHeader();
  // The code page texts are written in: DWGCODEPAGE as the header stores it.
  int32_t headerCodePage() const;

  Section section_ = Section::kNone;
  // Header variables by name, each with the groups of its value.
  std::unordered_map<std::string, std::vector<R12Group>> header_;
  std::vector<R12Group> activeViewport_;
  // Table records as they will stand in the file, by kind - 1, and record indexes by upper-case
  // name.
  std::vector<uint8_t> tableBytes_[KvDwgR12Format::kTableCount];
  std::unordered_map<std::string, int32_t> names_[KvDwgR12Format::kTableCount];
  // The blocks section is held until the entities are written: a block may insert one defined
  // after it, and its definition goes behind the tables, whose size the entities settle.
  std::vector<Record> blockRecords_;
  std::vector<uint32_t> blockAddressPositions_;
  // Viewport entities and the file offsets of their records, for the VX records.
  struct ViewportEntry {
    int16_t number;
    bool on;
    uint32_t position;
  };
  std::vector<ViewportEntry> viewports_;
  // The header's current viewport: the number of the viewport whose VX record the drawing holds
  // as its active one, whose handle is kept here (0: the drawing has none, and the first
  // viewport written is the current one).
  int16_t currentViewportNumber_ = 0;
  uint64_t activeViewportHandle_ = 0;
  std::vector<uint8_t> file_;
  EntityState entity_;
  // The file offset of the top-level record being written, and of the one whose sequence is open.
  uint32_t entityRecordStart_ = 0;
  uint64_t entityRecordHandle_ = 0;
  uint32_t sequenceStart_ = 0;
  bool entitySequenceOpen_ = false;
  bool inBlock_ = false;
  std::string openSequence_;  // the owner whose members are being written, empty outside one
  uint64_t lastSequenceHandle_ = 0;
  // An owner left out takes its members with it: they are skipped up to its sequence end.
  bool skippingSequence_ = false;
  bool entitiesBegun_ = false;
  int32_t codePage_ = 0;
  struct CountedWarning {
    std::string reason;
    std::string leftOutClass;
    int32_t count = 0;
  };
  std::vector<CountedWarning> warnings_;
  struct WalkMark {
    size_t fileSize = 0;
    size_t blockRecords = 0;
    size_t viewports = 0;
    int16_t currentViewportNumber = 0;
    EntityState entity;
    uint32_t entityRecordStart = 0;
    uint64_t entityRecordHandle = 0;
    uint32_t sequenceStart = 0;
    bool entitySequenceOpen = false;
    bool inBlock = false;
    std::string openSequence;
    uint64_t lastSequenceHandle = 0;
    bool skippingSequence = false;
    std::vector<CountedWarning> warnings;
  };
  WalkMark walkMark_;
  // The table record being written, for naming its cut texts: its kind (0 outside a record)
  // and its name.
  int recordKind_ = 0;
  std::string recordName_;
};

#endif  // KV_DWG_R12_FILE_WRITER_H

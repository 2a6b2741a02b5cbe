#include "KvDwgR12FileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KvCodePageNames.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfWriter.h"
#include "KvDbHeaderVariables.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"
#include "KvDbVXTable.h"
#include "KvDbRawHeader.h"
#include "KvDwgCrc.h"
#include "KvDwgR12WriterGroups.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvNarrowText.h"
#include "KvNarrowTextCut.h"
#include "KvR12RecordWriter.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

namespace fmt = KvDwgR12Format;
namespace dxf = KvDbDxfFormat;
using namespace kvr12write;

namespace {

constexpr uint32_t kMillisecondsPerDay = 86400000;
// The magnitude from which a coordinate is out of range, as the audit has it.
constexpr double kNoExtent = 1e100;

void putDate(KvR12RecordWriter& b, double julian) {
  double day = std::floor(julian);
  double ms = std::round((julian - day) * kMillisecondsPerDay);
  if (ms >= kMillisecondsPerDay) ms = kMillisecondsPerDay - 1;
  b.writeInt32(int64_t(day));
  b.writeInt32(int64_t(ms));
}

// --- the group filer ----------------------------------------------------------------------------

// Collects what the Release 12 DXF walk writes, record by record, and hands each record to the
// writer when the next one begins. It only writes: reading raises eNotApplicable.
class R12GroupFiler : public KvDbDxfFiler {
 public:
  // Texts are written in the code page the file's header names.
  R12GroupFiler(KvDwgR12FileWriter* writer, KvDbDatabase* database, KvCodePage codePage)
      : writer_(writer), database_(database), codePage_(codePage) {}

  void flush() {
    if (!record_.empty()) writer_->takeRecord(record_);
    record_.clear();
  }
  // The groups of the record being built go unread.
  void discard() { record_.clear(); }

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  // A file filer: complex entities write their members and sequence ends through it.
  KvDb::FilerKind filerKind() const override { return KvDb::kFileFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1009;
  }
  void setController(KvDbFilerController* controller) override { controller_ = controller; }
  KvDbFilerController* controller() const override { return controller_; }
  bool includesDefaults() const override { return false; }

  bool atSubclassDataEnd() override { kvThrowError(eNotApplicable); }
  int nextGroupCode() override { kvThrowError(eNotApplicable); }
  void pushBackItem() override { kvThrowError(eNotApplicable); }
  void readString(KvString&) override { kvThrowError(eNotApplicable); }
  bool readBool() override { kvThrowError(eNotApplicable); }
  int8_t readInt8() override { kvThrowError(eNotApplicable); }
  int16_t readInt16() override { kvThrowError(eNotApplicable); }
  int32_t readInt32() override { kvThrowError(eNotApplicable); }
  int64_t readInt64() override { kvThrowError(eNotApplicable); }
  uint8_t readUInt8() override { kvThrowError(eNotApplicable); }
  uint16_t readUInt16() override { kvThrowError(eNotApplicable); }
  uint32_t readUInt32() override { kvThrowError(eNotApplicable); }
  uint64_t readUInt64() override { kvThrowError(eNotApplicable); }
  KvDbHandle readHandle() override { kvThrowError(eNotApplicable); }
  double readAngle() override { kvThrowError(eNotApplicable); }
  double readDouble() override { kvThrowError(eNotApplicable); }
  void readPoint2d(KvGePoint2d&) override { kvThrowError(eNotApplicable); }
  void readPoint3d(KvGePoint3d&) override { kvThrowError(eNotApplicable); }
  void readVector2d(KvGeVector2d&) override { kvThrowError(eNotApplicable); }
  void readVector3d(KvGeVector3d&) override { kvThrowError(eNotApplicable); }
  void readScale3d(KvGeScale3d&) override { kvThrowError(eNotApplicable); }
  void readBinaryChunk(KvBinaryData&) override { kvThrowError(eNotApplicable); }

  void writeString(int code, const KvString& value) override {
    R12Group& g = begin(code);
    const std::u16string_view units = value.view();
    kvAppendTextAsNarrow(units.data(), int32_t(units.size()), codePage_, codePage_, g.text);
  }
  void writeTagString(int code, const KvString& value) override { writeString(code, value); }
  void writeBool(int code, bool value) override { begin(code).integer = value ? 1 : 0; }
  void writeInt8(int code, int8_t value) override { begin(code).integer = value; }
  void writeUInt8(int code, uint8_t value) override { begin(code).integer = value; }
  void writeInt16(int code, int16_t value) override { begin(code).integer = value; }
  void writeUInt16(int code, uint16_t value) override { begin(code).integer = value; }
  void writeInt32(int code, int32_t value) override { begin(code).integer = value; }
  void writeUInt32(int code, uint32_t value) override { begin(code).integer = value; }
  void writeInt64(int code, int64_t value) override { begin(code).integer = value; }
  void writeUInt64(int code, uint64_t value) override { begin(code).integer = int64_t(value); }
  void writeHandle(int code, KvDbHandle value) override {
    R12Group& g = begin(code);
    g.integer = int64_t(value.value());
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(value.value()));
    g.text = hex;
  }
  void writeObjectId(int code, const KvDbObjectId& id) override {
    writeHandle(code, id.isNull() ? KvDbHandle() : id.handleValue());
  }
  void writeAngle(int code, double radians, int) override { begin(code).real = radians; }
  void writeDouble(int code, double value, int) override { begin(code).real = value; }
  void writePoint2d(int code, const KvGePoint2d& p, int) override {
    begin(code).real = p.x;
    begin(code + 10).real = p.y;
  }
  void writePoint3d(int code, const KvGePoint3d& p, int) override {
    begin(code).real = p.x;
    begin(code + 10).real = p.y;
    begin(code + 20).real = p.z;
  }
  void writeVector2d(int code, const KvGeVector2d& v, int) override {
    begin(code).real = v.x;
    begin(code + 10).real = v.y;
  }
  void writeVector3d(int code, const KvGeVector3d& v, int) override {
    begin(code).real = v.x;
    begin(code + 10).real = v.y;
    begin(code + 20).real = v.z;
  }
  void writeScale3d(int code, const KvGeScale3d& s, int) override {
    begin(code).real = s.sx;
    begin(code + 10).real = s.sy;
    begin(code + 20).real = s.sz;
  }
  void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) override {
    begin(code).text.assign(reinterpret_cast<const char*>(data), length);
  }
  using KvDbDxfFiler::writeBinaryChunk;

 private:
  R12Group& begin(int code) {
    if (code == dxf::kCodeRecordName) flush();
    record_.emplace_back();
    record_.back().code = code;
    return record_.back();
  }

  KvDwgR12FileWriter* writer_;
  KvDbDatabase* database_;
  KvCodePage codePage_;
  KvDbFilerController* controller_ = nullptr;
  std::vector<R12Group> record_;
};

// The table kind of a Release 12 DXF table record name; 0 for none.
int tableKindOf(const std::string& name) {
  static const struct {
    const char* name;
    int kind;
  } kKinds[] = {{"LTYPE", fmt::kLinetypeTable}, {"LAYER", fmt::kLayerTable},
                {"STYLE", fmt::kStyleTable},    {"VIEW", fmt::kViewTable},
                {"UCS", fmt::kUcsTable},        {"VPORT", fmt::kVportTable},
                {"APPID", fmt::kAppIdTable},    {"DIMSTYLE", fmt::kDimStyleTable}};
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  return 0;
}

KvRxObjectPtr newR12Writer() { return KvDwgR12FileWriter::createInstance(); }

// The handle of the viewport that the drawing's active VX record names; 0 without one.
uint64_t activeViewportHandleOf(KvDbDatabase* database) {
  const KvDbObjectId active = kvdbRawHeader(database).ids.currentViewportEntity;
  KvDbObjectPtr object;
  if (active.isNull() || active.openCore(object, KvDb::openForReading) != eOk) return 0;
  const KvSmartPtr<KvDbVXTableRecord> record = KvDbVXTableRecord::query(object.get());
  const KvDbObjectId viewport = record ? record->fetchViewportId() : KvDbObjectId();
  return viewport.isNull() ? 0 : viewport.handle().value();
}

// The walk's take-back: the groups in hand are handed on before an entity and dropped after one
// that failed, and the writer goes back to where it stood.
class WalkTakeBack final : public KvDbDxfTakeBack {
 public:
  WalkTakeBack(KvDwgR12FileWriter& writer, R12GroupFiler& filer) : writer_(writer), filer_(filer) {}
  void markObjectStart() override {
    filer_.flush();
    writer_.markWalk();
  }
  void takeBackObject() override {
    filer_.discard();
    writer_.takeBackWalk();
  }

 private:
  KvDwgR12FileWriter& writer_;
  R12GroupFiler& filer_;
};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR12FileWriter, KvDbFilerController, newR12Writer)

KvSmartPtr<KvDwgR12FileWriter> KvDwgR12FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR12FileWriter>(new KvRxObjectImpl<KvDwgR12FileWriter>(), kvAdopt);
}

KvDwgR12FileWriter::KvDwgR12FileWriter() = default;
KvDwgR12FileWriter::~KvDwgR12FileWriter() = default;

void KvDwgR12FileWriter::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDwgR12FileWriter::raise(KvResult code, const KvString& text) const {
  throw KvError_FileException(code, stream_ ? stream_->sourceName() : KvString(), text);
}

void KvDwgR12FileWriter::raiseForRecord(KvResult code, const Record& record,
                                        const KvString& text) const {
  const KvError_FileException detail(code, stream_ ? stream_->sourceName() : KvString(), text);
  const R12Group* handle = kvR12FindGroup(record, 5);
  uint64_t value = 0;
  if (handle)
    value = handle->integer ? uint64_t(handle->integer)
                            : std::strtoull(handle->text.c_str(), nullptr, 16);
  const KvDbObjectId id =
      database_ && value ? database_->getObjectIdByHandle(KvDbHandle(value)) : KvDbObjectId();
  if (id.isNull()) throw detail;
  KvError named =
      KvError_WithId(code, id, KvString(saveAsClassName(record).c_str(), kvCodePageUtf8));
  named.setPrevious(detail);
  throw named;
}

void KvDwgR12FileWriter::warn(const KvString& text) const {
  if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
    host->reportWarningText(text);
}

void KvDwgR12FileWriter::countWarning(const std::string& reason,
                                      const std::string& leftOutClass) {
  for (CountedWarning& known : warnings_) {
    if (known.reason == reason) {
      ++known.count;
      return;
    }
  }
  warnings_.push_back(CountedWarning{reason, leftOutClass, 1});
}

void KvDwgR12FileWriter::reportCountedWarnings() {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host) return;
  for (const CountedWarning& w : warnings_) {
    if (w.leftOutClass.empty()) {
      const std::string line = w.reason + ": " + std::to_string(w.count);
      host->reportWarningText(KvString(line.c_str(), kvCodePageUtf8));
      continue;
    }
    const std::string line = w.reason + ": " + std::to_string(w.count) + " left out";
    host->reportLeftOut(KvString(w.leftOutClass.c_str(), kvCodePageUtf8), w.count,
                        KvString(line.c_str(), kvCodePageUtf8));
  }
}

int32_t KvDwgR12FileWriter::headerCodePage() const {
  // The header names a code page by its number 1 to 45; any other (none, the system's) is 0,
  // and the texts are written for 0 too, so that what the header says is what they are in.
  const int32_t codePage = database_ ? database_->fetchDWGCODEPAGE() : 0;
  return codePage >= 1 && codePage <= 45 ? codePage : 0;
}

// --- tables -------------------------------------------------------------------------------------

int32_t KvDwgR12FileWriter::findRecordIndex(int kind, const std::string& name) const {
  const auto it = names_[kind - 1].find(upper(name));
  return it == names_[kind - 1].end() ? -1 : it->second;
}

int32_t KvDwgR12FileWriter::recordIndex(int kind, const std::string& name) const {
  const int32_t index = findRecordIndex(kind, name);
  // References are signed 16-bit numbers in the records that hold them.
  if (index < 0 || index > 32767) {
    static const char* kTables[fmt::kTableCount] = {
        "block", "linetype", "layer",       "text style",      "view",
        "UCS",   "viewport", "application", "dimension style", "VX"};
    KvString message;
    message.setFormatted(index < 0 ? u"The %ls \"%ls\" is not among the records of the file."
                                   : u"The %ls \"%ls\" lies beyond the 32,768 records a Release "
                                     u"12 file can refer to.",
                         KvString(kTables[kind - 1], kvCodePageUtf8).c_str(),
                         KvString(name.c_str(), KvCodePage(codePage_)).c_str());
    raise(eInvalidIndex, message);
  }
  return index;
}

int16_t KvDwgR12FileWriter::linetypeIndex(const std::string& name) const {
  const std::string u = upper(name);
  if (u.empty() || u == "BYLAYER") return int16_t(fmt::kLinetypeByLayer);
  if (u == "BYBLOCK") return int16_t(fmt::kLinetypeByBlock);
  return int16_t(recordIndex(fmt::kLinetypeTable, name));
}

int32_t KvDwgR12FileWriter::applicationIndex(const std::string& name) {
  if (name.empty()) return -1;
  int32_t index = findRecordIndex(fmt::kAppIdTable, name);
  if (index < 0) {
    // Extended data may name an application the table does not list (or lists under a shortened
    // Release 12 name): the data keeps its own name through a record of that name, added before
    // the data refers to it. The tables are placed after the entities, so it is always in time.
    if (table(fmt::kAppIdTable).records.size() > 32767) return -1;
    Record record(2);
    record[0].code = 0;
    record[0].text = "APPID";
    record[1].code = 2;
    record[1].text = name;
    writeTableRecord(fmt::kAppIdTable, record);
    index = findRecordIndex(fmt::kAppIdTable, name);
  }
  return index >= 0 && index <= 32767 ? index : -1;
}

void KvDwgR12FileWriter::addRecord(int kind, const std::string& name, uint8_t flags) {
  R12TableDescriptor& t = table(kind);
  names_[kind - 1].emplace(upper(name), int32_t(t.records.size()));
  R12TableRecord r;
  r.name = name;
  r.flags = flags;
  t.records.push_back(std::move(r));
  t.count = int32_t(t.records.size());
}

void KvDwgR12FileWriter::writeFixedText(std::vector<uint8_t>& out, const std::string& value,
                                        size_t width) {
  KvR12RecordWriter w(out);
  writeFixedText(w, value, width);
}

void KvDwgR12FileWriter::writeFixedText(KvR12RecordWriter& out, const std::string& value,
                                        size_t width) {
  const size_t end = std::min(value.find('\0'), value.size());
  // A cut keeps whole characters of the drawing's code page.
  const size_t n =
      size_t(kvrxNarrowTextCut(value.data(), int32_t(std::min<size_t>(end, 0x7FFFFFFF)),
                               int32_t(width), KvCodePage(codePage_)));
  if (n < end) {
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr) {
      const KvDbObjectId record = recordKind_ ? tableRecordId(recordKind_, recordName_)
                                              : KvDbObjectId();
      if (record.isNull())
        host->reportWarningCode(eStringTooLong);
      else
        host->reportObjectWarning(eStringTooLong, record);
    }
  }
  out.writeBytes(value.data(), n);
  out.writeZeros(width - n);
}

KvDbObjectId KvDwgR12FileWriter::tableRecordId(int kind, const std::string& name) const {
  if (!database_) return KvDbObjectId();
  KvDbObjectId tableId;
  switch (kind) {
    case fmt::kLinetypeTable: tableId = database_->linetypeTableId(); break;
    case fmt::kLayerTable: tableId = database_->layerTableId(); break;
    case fmt::kStyleTable: tableId = database_->textStyleTableId(); break;
    case fmt::kViewTable: tableId = database_->viewTableId(); break;
    case fmt::kUcsTable: tableId = database_->ucsTableId(); break;
    case fmt::kVportTable: tableId = database_->viewportTableId(); break;
    case fmt::kAppIdTable: tableId = database_->regAppTableId(); break;
    case fmt::kDimStyleTable: tableId = database_->dimStyleTableId(); break;
    default: return KvDbObjectId();
  }
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.open(KvDb::openForReading).get());
  if (!table) return KvDbObjectId();
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(KvCodePage(codePage_), name.data(), int32_t(name.size()), wide);
  return table->fetchRecordId(name.empty() ? KvString() : KvString(wide.data()));
}

std::pair<uint64_t, uint64_t> KvDwgR12FileWriter::blockMarkerHandles(const std::string& name) const {
  if (!database_ || database_->blockTableId().isNull()) return {};
  KvDbObjectPtr object;
  if (database_->blockTableId().openCore(object, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> blocks = KvDbSymbolTable::query(object.get());
  if (!blocks) return {};
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(KvCodePage(codePage_), name.data(), int32_t(name.size()), wide);
  const KvDbObjectId id = blocks->fetchRecordId(name.empty() ? KvString() : KvString(wide.data()));
  if (id.isNull()) return {};
  const KvSmartPtr<KvDbBlockTableRecord> record =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(id.open(KvDb::openForReading).get());
  if (!record) return {};
  const KvDbObjectId begin = record->blockBeginId(), end = record->blockEndId();
  return {begin.isNull() ? 0 : begin.handle().value(), end.isNull() ? 0 : end.handle().value()};
}

// --- assembly -----------------------------------------------------------------------------------

void KvDwgR12FileWriter::finishSections() {
  if (!entitiesBegun_) {
    // A walk without an entities section still gives a file that reads.
    writeBlockRecords();
    KvR12RecordWriter(file_).writeBytes(fmt::kEntitySectionBegin, sizeof fmt::kEntitySectionBegin);
    entitiesStart_ = entitiesEnd_ = uint32_t(file_.size());
    KvR12RecordWriter(file_).writeBytes(fmt::kEntitySectionEnd, sizeof fmt::kEntitySectionEnd);
  }
  // The applications of the blocks' extended data get their records before the tables are
  // placed, so that the blocks are written at their final offsets.
  for (const Record& record : blockRecords_)
    for (const R12Group& g : record)
      if (g.code == 1001) applicationIndex(g.text);
  writeViewportHeaderRecords();
  // The tables' room: each kind's sentinel and its records, filled once the block addresses are
  // known.
  const size_t tablesPosition = file_.size();
  size_t at = tablesPosition;
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    table(kind).address = uint32_t(at + 32);
    at += 32 + tableBytes_[kind - 1].size();
  }
  file_.resize(at, 0);

  blocksStart_ = uint32_t(file_.size());
  bool skipping = false;
  size_t block = 0;
  std::pair<uint64_t, uint64_t> markers;
  for (const Record& record : blockRecords_) {
    const std::string& type = record.front().text;
    if (type == dxf::kBlock.ascii) {
      closeSequenceOrLeaveOut();
      skipping = isSpaceBlockName(text(record, dxf::kCodeName));
      if (skipping) continue;
      // The definition's offset within the blocks section, bit 30 set.
      const uint32_t at = blockAddressPositions_[block++];
      uint8_t* field = tableBytes_[fmt::kBlockTable - 1].data() + at;
      const uint32_t offset = uint32_t(file_.size() - blocksStart_) | fmt::kBlockAddressFlag;
      for (int i = 0; i < 4; ++i)
        field[i] = uint8_t(offset >> (8 * i));
      markers = blockMarkerHandles(text(record, dxf::kCodeName));
    }
    if (skipping) continue;
    // The walk's BLOCK and ENDBLK records name no handle, yet every record carries its entity's:
    // the block record's markers give theirs.
    const uint64_t marker =
        type == dxf::kBlock.ascii ? markers.first : (type == "ENDBLK" ? markers.second : 0);
    if (marker && !kvR12FindGroup(record, 5)) {
      Record withHandle = record;
      withHandle.push_back(R12Group{5, 0.0, int64_t(marker), std::string()});
      writeEntityOrLeaveOut(withHandle, true);
      continue;
    }
    writeEntityOrLeaveOut(record, true);
  }
  closeSequenceOrLeaveOut();
  blockRecords_.clear();
  blocksSize_ = uint32_t(file_.size() - blocksStart_);

  // The tables into their room: each kind's sentinel, then its records with their check values.
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    R12TableDescriptor& t = table(kind);
    std::memcpy(file_.data() + t.address - 32, fmt::kTableSentinels[kind - 1], 32);
    std::vector<uint8_t>& bytes = tableBytes_[kind - 1];
    const size_t size = size_t(t.recordSize);
    for (size_t r = 0; r + size <= bytes.size(); r += size) {
      const uint16_t check =
          uint16_t(kvdbCrc16(0, bytes.data() + r, size - 2) ^ fmt::kTableCheckXors[kind - 1]);
      bytes[r + size - 2] = uint8_t(check);
      bytes[r + size - 1] = uint8_t(check >> 8);
    }
    if (!bytes.empty()) std::memcpy(file_.data() + t.address, bytes.data(), bytes.size());
  }
  writeSecondHeader();
  writeHeader();
}

// --- the walk -----------------------------------------------------------------------------------

void KvDwgR12FileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!stream_) kvThrowError(eNotInitializedYet);
  database_ = database;
  resetState();
  activeViewportHandle_ = activeViewportHandleOf(database);
  codePage_ = headerCodePage();
  for (int kind = 1; kind <= fmt::kTableCount; ++kind)
    table(kind).recordSize = fmt::kTableRecordSizes[kind - 1];
  file_.assign(fmt::kHeaderSize, 0);

  // The DXF walk writes what the database says it is saved as: Release 12, for this save only.
  struct RestoreVersion {
    KvDbDatabase* database;
    KvDb::DwgVersion version;
    ~RestoreVersion() { kvdbSetFileVersion(database, version); }
  } restore{database, database->fileVersion()};
  kvdbSetFileVersion(database, KvDb::kDwgAC1009);

  const KvSmartPtr<KvDbDxfWriter> walk = KvDbDxfWriter::createInstance();
  const KvSmartPtr<R12GroupFiler> filer(
      new KvRxObjectImpl<R12GroupFiler>(this, database, KvCodePage(codePage_)), kvAdopt);
  walk->setFiler(filer.get());
  walk->reportAsDwg(true);
  // The walk's meter is the save's: it shows the file this writer makes.
  walk->setSavedFileName(stream_->sourceName());
  WalkTakeBack takeBack(*this, *filer);
  walk->setTakeBack(&takeBack);
  struct DropFiler {
    KvDbDxfWriter* walk;
    ~DropFiler() { walk->setFiler(nullptr); }
  } drop{walk.get()};
  walk->writeFile(database);
  filer->flush();
  finishSections();
  reportCountedWarnings();

  // The whole file goes out at once: a failed write leaves nothing behind in the stream.
  stream_->moveTo(0, KvStreamBuf::kBegin);
  for (size_t done = 0; done < file_.size();) {
    const uint32_t piece = uint32_t(std::min<size_t>(file_.size() - done, 1u << 30));
    stream_->writeBytes(file_.data() + done, piece);
    done += piece;
  }
}

void KvDwgR12FileWriter::markWalk() {
  WalkMark& m = walkMark_;
  m.fileSize = file_.size();
  m.blockRecords = blockRecords_.size();
  m.viewports = viewports_.size();
  m.currentViewportNumber = currentViewportNumber_;
  m.entity = entity_;
  m.entityRecordStart = entityRecordStart_;
  m.entityRecordHandle = entityRecordHandle_;
  m.sequenceStart = sequenceStart_;
  m.entitySequenceOpen = entitySequenceOpen_;
  m.inBlock = inBlock_;
  m.openSequence = openSequence_;
  m.lastSequenceHandle = lastSequenceHandle_;
  m.skippingSequence = skippingSequence_;
  m.warnings = warnings_;
}

void KvDwgR12FileWriter::takeBackWalk() {
  WalkMark& m = walkMark_;
  file_.resize(m.fileSize);
  blockRecords_.resize(m.blockRecords);
  viewports_.resize(m.viewports);
  currentViewportNumber_ = m.currentViewportNumber;
  entity_ = m.entity;
  entityRecordStart_ = m.entityRecordStart;
  entityRecordHandle_ = m.entityRecordHandle;
  sequenceStart_ = m.sequenceStart;
  entitySequenceOpen_ = m.entitySequenceOpen;
  inBlock_ = m.inBlock;
  openSequence_ = m.openSequence;
  lastSequenceHandle_ = m.lastSequenceHandle;
  skippingSequence_ = m.skippingSequence;
  warnings_ = m.warnings;
}

void KvDwgR12FileWriter::resetState() {
  // A writer used again starts from nothing of its previous file.
  static_cast<DwgR12FileInfo&>(*this) = DwgR12FileInfo();
  section_ = Section::kNone;
  header_.clear();
  activeViewport_.clear();
  for (int i = 0; i < fmt::kTableCount; ++i) {
    tableBytes_[i].clear();
    names_[i].clear();
  }
  blockRecords_.clear();
  blockAddressPositions_.clear();
  viewports_.clear();
  currentViewportNumber_ = 0;
  activeViewportHandle_ = 0;
  file_.clear();
  entity_ = EntityState();
  entityRecordStart_ = sequenceStart_ = 0;
  entityRecordHandle_ = 0;
  entitySequenceOpen_ = inBlock_ = skippingSequence_ = false;
  openSequence_.clear();
  lastSequenceHandle_ = 0;
  entitiesBegun_ = false;
  warnings_.clear();
}

void KvDwgR12FileWriter::takeRecord(const Record& record) {
  if (record.empty() || record.front().code != dxf::kCodeRecordName) return;
  const std::string& type = record.front().text;
  if (type == dxf::kSection.ascii) {
    const std::string name = text(record, dxf::kCodeName);
    section_ = name == dxf::kHeaderSection.ascii     ? Section::kHeader
               : name == dxf::kTablesSection.ascii   ? Section::kTables
               : name == dxf::kBlocksSection.ascii   ? Section::kBlocks
               : name == dxf::kEntitiesSection.ascii ? Section::kEntities
                                                     : Section::kNone;
    if (section_ == Section::kEntities) {
      writeBlockRecords();
      KvR12RecordWriter(file_).writeBytes(fmt::kEntitySectionBegin,
                                          sizeof fmt::kEntitySectionBegin);
      entitiesStart_ = uint32_t(file_.size());
      entitiesBegun_ = true;
    }
    if (section_ == Section::kHeader) {
      // Groups after "9 $NAME" up to the next 9 belong to that variable.
      std::string name;
      for (size_t i = 1; i < record.size(); ++i) {
        const R12Group& g = record[i];
        if (g.code == dxf::kCodeVariableName) {
          name = g.text;
          header_[name].clear();
        } else if (!name.empty()) {
          header_[name].push_back(g);
        }
      }
    }
    return;
  }
  if (type == dxf::kEndSection.ascii) {
    if (section_ == Section::kEntities) {
      closeSequenceOrLeaveOut();
      entitiesEnd_ = uint32_t(file_.size());
      KvR12RecordWriter(file_).writeBytes(fmt::kEntitySectionEnd, sizeof fmt::kEntitySectionEnd);
    }
    section_ = Section::kNone;
    return;
  }
  switch (section_) {
    case Section::kTables:
      if (const int kind = tableKindOf(type)) writeTableRecord(kind, record);
      return;
    case Section::kBlocks:
      blockRecords_.push_back(record);
      return;
    case Section::kEntities:
      writeEntityOrLeaveOut(record, false);
      return;
    default:
      return;
  }
}

void KvDwgR12FileWriter::writeSecondHeader() {
  KvR12RecordWriter b(file_);
  const size_t sentinel = file_.size();
  b.writeBytes(fmt::kSecondHeaderBegin, sizeof fmt::kSecondHeaderBegin);
  const size_t start = file_.size();
  b.writeInt16(16);
  b.writeInt16(fmt::kSecondHeaderLength);
  b.writeInt32(entitiesStart_);
  b.writeInt32(entitiesEnd_);
  b.writeInt32(blocksStart_);
  b.writeInt32(int64_t(sentinel + 32));
  const uint64_t seed = database_->nextHandleSeed().value();
  b.writeInt16(seed ? 1 : 0);
  for (int i = 0; i < 8; ++i)
    b.writeUInt8(int64_t(seed >> (8 * i)));
  b.writeInt16(fmt::kTableCount);
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    const R12TableDescriptor& t = table(kind);
    b.writeInt16(fmt::kSecondHeaderTableNumbers[kind - 1]);
    b.writeInt16(t.recordSize);
    b.writeInt16(t.count & 0xFFFF);
    b.writeInt32(t.address);
  }
  b.writeInt32(int64_t(sentinel + 48));
  b.writeInt16(kvdbCrc16(0, file_.data() + start, file_.size() - start) ^ fmt::kSecondHeaderCrcXor);
  b.writeBytes(fmt::kSecondHeaderEnd, sizeof fmt::kSecondHeaderEnd);
}

void KvDwgR12FileWriter::writeHeader() {
  std::vector<uint8_t> h;
  h.reserve(fmt::kHeaderSize);
  KvR12RecordWriter b(h);
  auto var = [&](const char* name) -> const std::vector<R12Group>* {
    const auto it = header_.find(name);
    return it == header_.end() || it->second.empty() ? nullptr : &it->second;
  };
  auto i16 = [&](const char* name, int64_t otherwise = 0) {
    const std::vector<R12Group>* v = var(name);
    b.writeInt16(v ? v->front().integer : otherwise);
  };
  auto i8 = [&](const char* name, int64_t otherwise = 0) {
    const std::vector<R12Group>* v = var(name);
    b.writeUInt8(v ? v->front().integer : otherwise);
  };
  auto f = [&](const char* name, double otherwise = 0.0) {
    const std::vector<R12Group>* v = var(name);
    b.writeDouble(v ? v->front().real : otherwise);
  };
  auto pt = [&](const char* name) {
    const std::vector<R12Group>* v = var(name);
    return v ? point(*v, v->front().code) : KvR12Point{};
  };
  auto p3 = [&](const char* name) { b.writePoint3d(pt(name)); };
  auto p2 = [&](const char* name) { b.writePoint2d(pt(name)); };
  // Extents with a coordinate of 1e100 or more are no extents: every reader takes them into the
  // layout of its space, whose audit refuses such a value. They are written as the empty
  // extents of a new drawing, which a reader knows to recompute.
  auto extents = [&](const char* minName, const char* maxName, const KvGePoint3d& emptyMin,
                     const KvGePoint3d& emptyMax) {
    const KvR12Point lo = pt(minName), hi = pt(maxName);
    const auto inRange = [](const KvR12Point& p) {
      return std::fabs(p.x) < kNoExtent && std::fabs(p.y) < kNoExtent && std::fabs(p.z) < kNoExtent;
    };
    if (inRange(lo) && inRange(hi)) {
      b.writePoint3d(lo);
      b.writePoint3d(hi);
    } else {
      b.writePoint3d(KvR12Point{emptyMin.x, emptyMin.y, emptyMin.z});
      b.writePoint3d(KvR12Point{emptyMax.x, emptyMax.y, emptyMax.z});
    }
  };
  const KvDbHeader::Variables fresh;
  auto txt = [&](const char* name) {
    const std::vector<R12Group>* v = var(name);
    return v ? v->front().text : std::string();
  };
  auto date = [&](const char* name) {
    const std::vector<R12Group>* v = var(name);
    putDate(b, v ? v->front().real : 0.0);
  };
  auto descriptor = [&](int kind) {
    const R12TableDescriptor& t = table(kind);
    b.writeInt16(t.recordSize);
    b.writeInt32(t.count);
    b.writeInt32(t.address);
  };
  // A variable that names no record is written as none (the first record for the current layer,
  // text style and dimension style, which the tables always hold) rather than failing the save;
  // a name the tables lack still raises eInvalidIndex.
  auto index = [&](int kind, const char* name, int64_t none) {
    const std::string record = txt(name);
    b.writeInt16(record.empty() ? none : recordIndex(kind, record));
  };
  // A drawing whose viewport table holds no "*Active" record gets a new drawing's view values
  // rather than a failed save: a reader makes its active record from them.
  const std::vector<R12Group>& vp = activeViewport_;
  auto vpReal = [&](int code, double otherwise = 0.0) { b.writeDouble(real(vp, code, otherwise)); };
  auto vpInt = [&](int code, int64_t otherwise = 0) { b.writeInt16(integer(vp, code, otherwise)); };

  b.writeBytes(kvdbDwgVersionString(KvDb::kDwgAC1009), 6);
  b.writeBytes(fmt::kWrittenHeaderPrefix, sizeof fmt::kWrittenHeaderPrefix);
  b.writeInt32(entitiesStart_);
  b.writeInt32(entitiesEnd_);
  b.writeInt32(blocksStart_);
  b.writeInt32(blocksSize_ | fmt::kBlocksSizeFlag);
  b.writeInt32(0);
  b.writeInt32(fmt::kNoExtras);
  for (const int kind :
       {fmt::kBlockTable, fmt::kLayerTable, fmt::kStyleTable, fmt::kLinetypeTable, fmt::kViewTable})
    descriptor(kind);

  p3("$INSBASE");
  i16("$PLINEGEN");
  extents("$EXTMIN", "$EXTMAX", fresh.EXTMIN, fresh.EXTMAX);
  p2("$LIMMIN");
  p2("$LIMMAX");
  b.writePoint3d(KvR12Point{real(vp, 12), real(vp, 22), 0.0});
  vpReal(40, 1.0);
  vpInt(75);
  b.writePoint2d(point(vp, 14, KvR12Point{1.0, 1.0, 0.0}));
  b.writePoint2d(point(vp, 13));
  vpReal(50);
  vpInt(77);
  vpInt(78);
  vpInt(76);
  b.writePoint2d(point(vp, 15));
  i16("$ORTHOMODE");
  i16("$REGENMODE", 1);
  i16("$FILLMODE", 1);
  i16("$QTEXTMODE");
  i16("$DRAGMODE", 2);
  f("$LTSCALE", 1.0);
  f("$TEXTSIZE", 0.2);
  f("$TRACEWID", 0.05);
  index(fmt::kLayerTable, "$CLAYER", 0);
  b.writeUInt8(0x0F);
  b.writeZeros(9);
  i8("$PSLTSCALE", 1);
  b.writeUInt8(0);
  // TREEDEPTH and PINSBASE are no variables of the Release 12 drawing text this header is fed
  // from, yet have fields here: they come from the drawing itself.
  const KvDbHeader::Variables& own = kvdbRawHeader(database_).vars;
  b.writeInt16(own.TREEDEPTH);
  b.writeZeros(10);
  i16("$LUNITS", 2);
  i16("$LUPREC", 4);
  b.writeInt16(0);
  b.writePoint2d(KvR12Point{});
  f("$SKETCHINC", 0.1);
  f("$FILLETRAD");
  i16("$AUNITS");
  i16("$AUPREC");
  index(fmt::kStyleTable, "$TEXTSTYLE", 0);
  i16("$OSMODE");
  i16("$ATTMODE", 1);
  // The menu name: 15 bytes, then the rest in the extension field. The extension goes on where
  // the first field's whole-character cut ended, not at the sixteenth byte or character: in a
  // double-byte code page either would split a character or drop the characters between.
  const std::string menu = txt("$MENU");
  const size_t menuEnd = std::min(menu.find('\0'), menu.size());
  const size_t menuFirst = size_t(kvrxNarrowTextCut(
      menu.data(), int32_t(std::min<size_t>(menuEnd, 0x7FFFFFFF)), 15, KvCodePage(codePage_)));
  writeFixedText(h, menu, 15);
  for (const char* name : fmt::kHeaderDimensionReals)
    f(name);
  for (const char* name : fmt::kHeaderDimensionFlags)
    i8(name);
  i16("$LIMCHECK");
  writeFixedText(h, menuFirst < menuEnd ? menu.substr(menuFirst, menuEnd - menuFirst) : std::string(),
                 45);
  f("$ELEVATION");
  f("$THICKNESS");
  b.writePoint3d(point(vp, 16, KvR12Point{0.0, 0.0, 1.0}));
  b.writeZeros(146);
  i16("$BLIPMODE");
  i8("$DIMZIN");
  f("$DIMRND");
  f("$DIMDLE");
  writeFixedText(h, txt("$DIMBLK"), 31);
  b.writeInt32(0);
  i16("$COORDS", 1);
  i16("$CECOLOR", 256);
  {
    const std::vector<R12Group>* v = var("$CELTYPE");
    b.writeInt16(v ? linetypeIndex(v->front().text) : fmt::kLinetypeByLayer);
  }
  // The local dates, which the loader reads back as such (Release 12 keeps no universal ones).
  date("$TDCREATE");
  date("$TDUPDATE");
  date("$TDINDWG");
  date("$TDUSRTIMER");
  i16("$USRTIMER", 1);
  vpInt(73, 1);
  i16("$SKPOLY");
  b.writeZeros(14);
  f("$ANGBASE");
  i16("$ANGDIR");
  i16("$PDMODE");
  f("$PDSIZE");
  f("$PLINEWID");
  for (const char* name : fmt::kHeaderUserIntegers)
    i16(name);
  for (const char* name : fmt::kHeaderUserReals)
    f(name);
  i8("$DIMALT");
  i8("$DIMALTD", 2);
  i8("$DIMASO", 1);
  i8("$DIMSHO", 1);
  writeFixedText(h, txt("$DIMPOST"), 16);
  writeFixedText(h, txt("$DIMAPOST"), 16);
  f("$DIMALTF", 25.4);
  f("$DIMLFAC", 1.0);
  i16("$SPLINESEGS", 8);
  i16("$SPLFRAME");
  i16("$ATTREQ", 1);
  i16("$ATTDIA");
  f("$CHAMFERA");
  f("$CHAMFERB");
  i16("$MIRRTEXT", 1);
  descriptor(fmt::kUcsTable);
  b.writeInt16(codePage_ >= 1 && codePage_ <= 45 ? codePage_ : 0);
  p3("$UCSORG");
  p3("$UCSXDIR");
  p3("$UCSYDIR");
  b.writePoint3d(point(vp, 17));
  vpReal(42, 50.0);
  vpReal(51);
  vpReal(43);
  vpReal(44);
  b.writeInt16(0);
  i8("$DIMTOFL");
  writeFixedText(h, txt("$DIMBLK1"), 32);
  b.writeUInt8(0);
  writeFixedText(h, txt("$DIMBLK2"), 32);
  b.writeUInt8(0);
  i8("$DIMSAH");
  i8("$DIMTIX");
  i8("$DIMSOXD");
  f("$DIMTVP");
  b.writeZeros(32);
  b.writeUInt8(0);
  b.writeInt16(1);
  {
    // The seed, least significant byte first, as the second header holds it.
    const uint64_t seed = std::strtoull(txt("$HANDSEED").c_str(), nullptr, 16);
    for (int i = 0; i < 8; ++i)
      b.writeUInt8(int64_t(seed >> (8 * i)));
  }
  for (const char* name : fmt::kHeaderSurfaceVariables)
    i16(name);
  descriptor(fmt::kVportTable);
  b.writeInt16(0);
  i16("$SPLINETYPE", 6);
  vpInt(74, 1);
  index(fmt::kUcsTable, "$UCSNAME", -1);
  descriptor(fmt::kAppIdTable);
  b.writeInt16(0);
  b.writeInt16(5);
  b.writeInt16(1);
  descriptor(fmt::kDimStyleTable);
  index(fmt::kDimStyleTable, "$DIMSTYLE", 0);
  b.writeZeros(3);
  i16("$DIMCLRD");
  i16("$DIMCLRE");
  i16("$DIMCLRT");
  i16("$SHADEDGE", 3);
  i16("$SHADEDIF", 70);
  i16("$UNITMODE");
  b.writeInt16(0);
  {
    // The header block's unnamed values, which no DXF group carries.
    const KvDbHeader::DwgOnlyFields& kept = kvdbRawHeader(database_).dwg;
    for (const double value :
         {kept.reservedReal1, kept.reservedReal2, kept.reservedReal3, kept.reservedReal4})
      b.writeDouble(value);
    for (const KvString* value :
         {&kept.reservedText1, &kept.reservedText2, &kept.reservedText3, &kept.reservedText4}) {
      std::string narrow;
      const std::u16string_view units = value->view();
      kvAppendTextAsNarrow(units.data(), int32_t(units.size()), KvCodePage(codePage_),
                           KvCodePage(codePage_), narrow);
      writeFixedText(h, narrow, 32);
    }
  }
  f("$DIMTFAC", 1.0);
  p3("$PUCSORG");
  p3("$PUCSXDIR");
  p3("$PUCSYDIR");
  index(fmt::kUcsTable, "$PUCSNAME", -1);
  i16("$TILEMODE", 1);
  i16("$PLIMCHECK");
  // An active record whose viewport was not written names none: the first one written stands in.
  b.writeInt16(currentViewportNumber_ || viewports_.empty() ? currentViewportNumber_
                                                            : viewports_.front().number);
  extents("$PEXTMIN", "$PEXTMAX", fresh.PEXTMIN, fresh.PEXTMAX);
  p2("$PLIMMIN");
  p2("$PLIMMAX");
  b.writePoint3d(KvR12Point{own.PINSBASE.x, own.PINSBASE.y, own.PINSBASE.z});
  descriptor(fmt::kVxTable);
  i16("$MAXACTVP", 16);
  f("$DIMGAP");
  f("$PELEVATION");
  i16("$VISRETAIN", 1);
  if (h.size() != fmt::kHeaderCrcOffset) kvThrowError(eInvalidInput);
  b.writeInt16(kvdbCrc16(0, h.data(), h.size()) ^ fmt::kHeaderCrcXor);
  std::copy(h.begin(), h.end(), file_.begin());
}

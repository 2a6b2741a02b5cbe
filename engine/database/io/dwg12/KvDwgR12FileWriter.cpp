#include "KvDwgR12FileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KvCodePageNames.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfWriter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvDwgCrc.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvNarrowText.h"
#include "KvNarrowTextCut.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace fmt = KvDwgR12Format;
namespace dxf = KvDbDxfFormat;

namespace {

constexpr uint32_t kMillisecondsPerDay = 86400000;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// --- the groups of one record ---------------------------------------------------------------

const R12Group* find(const std::vector<R12Group>& record, int code) {
  for (const R12Group& g : record)
    if (g.code == code) return &g;
  return nullptr;
}

bool has(const std::vector<R12Group>& record, int code) { return find(record, code) != nullptr; }

double real(const std::vector<R12Group>& record, int code, double otherwise = 0.0) {
  const R12Group* g = find(record, code);
  return g ? g->real : otherwise;
}

int64_t integer(const std::vector<R12Group>& record, int code, int64_t otherwise = 0) {
  const R12Group* g = find(record, code);
  return g ? g->integer : otherwise;
}

std::string text(const std::vector<R12Group>& record, int code) {
  const R12Group* g = find(record, code);
  return g ? g->text : std::string();
}

KvR12Point point(const std::vector<R12Group>& record, int code, KvR12Point otherwise = {}) {
  if (!has(record, code)) return otherwise;
  return KvR12Point{real(record, code), real(record, code + 10), real(record, code + 20)};
}

// --- little-endian output ---------------------------------------------------------------------

class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
  void u8(int64_t v) { out_.push_back(uint8_t(v)); }
  void i16(int64_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(uint64_t(v) >> 8));
  }
  void i32(int64_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(uint64_t(v) >> (8 * i)));
  }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(bits >> (8 * i)));
  }
  void p2(const KvR12Point& p) {
    f64(p.x);
    f64(p.y);
  }
  void p3(const KvR12Point& p) {
    f64(p.x);
    f64(p.y);
    f64(p.z);
  }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  // An int16 length and the bytes; longer texts are cut to what the length can count.
  void counted(const std::string& s) {
    const size_t n = std::min(s.size(), fmt::kLargestCountedText);
    i16(int64_t(n));
    raw(s.data(), n);
  }
  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

void putHandleBytes(Bytes& b, uint64_t handle) {
  // Most significant byte first, without leading zero bytes.
  uint8_t bytes[8];
  int n = 0;
  for (uint64_t h = handle; h; h >>= 8) bytes[n++] = uint8_t(h);
  b.u8(n);
  for (int i = n - 1; i >= 0; --i) b.u8(bytes[i]);
}

void putDate(Bytes& b, double julian) {
  double day = std::floor(julian);
  double ms = std::round((julian - day) * kMillisecondsPerDay);
  if (ms >= kMillisecondsPerDay) ms = kMillisecondsPerDay - 1;
  b.i32(int64_t(day));
  b.i32(int64_t(ms));
}

// --- the group filer ----------------------------------------------------------------------------

// Collects what the Release 12 DXF walk writes, record by record, and hands each record to the
// writer when the next one begins. It only writes: reading raises eNotApplicable.
class R12GroupFiler : public KvDbDxfFiler {
 public:
  R12GroupFiler(KvDwgR12FileWriter* writer, KvDbDatabase* database)
      : writer_(writer), database_(database),
        codePage_(KvCodePage(database->fetchDWGCODEPAGE())) {}

  void flush() {
    if (!record_.empty()) writer_->takeRecord(record_);
    record_.clear();
  }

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

// The entity kind of a Release 12 DXF entity name; 0 for what the format cannot hold.
uint8_t entityKindOf(const std::string& name) {
  static const struct {
    const char* name;
    uint8_t kind;
  } kKinds[] = {{"LINE", fmt::kLine},
                {"POINT", fmt::kPoint},
                {"CIRCLE", fmt::kCircle},
                {"TEXT", fmt::kText},
                {"ARC", fmt::kArc},
                {"TRACE", fmt::kTrace},
                {"SOLID", fmt::kSolid},
                {dxf::kBlock.ascii, fmt::kBlockBegin},
                {dxf::kEndBlock.ascii, fmt::kBlockEnd},
                {"INSERT", fmt::kInsert},
                {"ATTDEF", fmt::kAttDef},
                {"ATTRIB", fmt::kAttrib},
                {"SEQEND", fmt::kSequenceEnd},
                {"POLYLINE", fmt::kPolyline},
                {"VERTEX", fmt::kVertex},
                {"3DFACE", fmt::kFace3d},
                {"DIMENSION", fmt::kDimension},
                {"VIEWPORT", fmt::kViewport}};
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  return 0;
}

// The two spaces, and the sheets of further layouts, which Release 12 has no place for: a
// Release 12 DXF save leaves them out too.
bool isSpaceBlockName(const std::string& name) {
  const std::string u = upper(name);
  for (const char* space : {"$MODEL_SPACE", "$PAPER_SPACE", "*MODEL_SPACE", "*PAPER_SPACE"})
    if (u.rfind(space, 0) == 0) return true;
  return false;
}

KvRxObjectPtr newR12Writer() { return KvDwgR12FileWriter::createInstance(); }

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

// --- the walk -----------------------------------------------------------------------------------

void KvDwgR12FileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!stream_) kvThrowError(eNotInitializedYet);
  database_ = database;
  resetState();
  codePage_ = database->fetchDWGCODEPAGE();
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
  const KvSmartPtr<R12GroupFiler> filer(new KvRxObjectImpl<R12GroupFiler>(this, database),
                                        kvAdopt);
  walk->setFiler(filer.get());
  struct DropFiler {
    KvDbDxfWriter* walk;
    ~DropFiler() { walk->setFiler(nullptr); }
  } drop{walk.get()};
  walk->writeFile(database);
  filer->flush();
  finishSections();

  // The whole file goes out at once: a failed write leaves nothing behind in the stream.
  stream_->moveTo(0, KvStreamBuf::kBegin);
  for (size_t done = 0; done < file_.size();) {
    const uint32_t piece = uint32_t(std::min<size_t>(file_.size() - done, 1u << 30));
    stream_->writeBytes(file_.data() + done, piece);
    done += piece;
  }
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
  blocks_.clear();
  blockAddressPositions_.clear();
  viewports_.clear();
  currentViewportNumber_ = 0;
  file_.clear();
  openSequence_.clear();
  sequenceHandle_.clear();
  entitiesBegun_ = false;
}

void KvDwgR12FileWriter::takeRecord(const std::vector<R12Group>& record) {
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
      Bytes b(file_);
      b.raw(fmt::kEntitySectionBegin, sizeof fmt::kEntitySectionBegin);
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
    if (section_ == Section::kEntities || section_ == Section::kBlocks) checkSequence("");
    if (section_ == Section::kEntities) {
      entitiesEnd_ = uint32_t(file_.size());
      Bytes(file_).raw(fmt::kEntitySectionEnd, sizeof fmt::kEntitySectionEnd);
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
      writeEntity(record, file_, file_.size(), false);
      return;
    default:
      return;
  }
}

// --- tables -------------------------------------------------------------------------------------

int32_t KvDwgR12FileWriter::recordIndex(int kind, const std::string& name) const {
  const auto it = names_[kind - 1].find(upper(name));
  if (it == names_[kind - 1].end() || it->second > 65535) {
    static const char* kTables[fmt::kTableCount] = {"block",    "linetype", "layer",
                                                    "text style", "view",   "UCS",
                                                    "viewport", "application", "dimension style",
                                                    "VX"};
    KvString message;
    message.setFormatted(u"The %ls \"%ls\" is not among the records of the file.",
                         KvString(kTables[kind - 1], kvCodePageUtf8).c_str(),
                         KvString(name.c_str(), KvCodePage(codePage_)).c_str());
    raise(eInvalidIndex, message);
  }
  return it->second;
}

int16_t KvDwgR12FileWriter::linetypeIndex(const std::string& name) const {
  const std::string u = upper(name);
  if (u.empty() || u == "BYLAYER") return int16_t(fmt::kLinetypeByLayer);
  if (u == "BYBLOCK") return int16_t(fmt::kLinetypeByBlock);
  return int16_t(recordIndex(fmt::kLinetypeTable, name));
}

int32_t KvDwgR12FileWriter::applicationIndex(const std::string& name) {
  // Extended data may name an application whose record the table lists under a shortened
  // Release 12 name; the data keeps its own name through a record of that name.
  if (names_[fmt::kAppIdTable - 1].count(upper(name)) == 0) {
    std::vector<R12Group> record(2);
    record[0].code = 0;
    record[0].text = "APPID";
    record[1].code = 2;
    record[1].text = name;
    writeTableRecord(fmt::kAppIdTable, record);
  }
  return recordIndex(fmt::kAppIdTable, name);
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
  const size_t end = value.find('\0');
  const size_t n = std::min(end == std::string::npos ? value.size() : end, width);
  if (n < value.size() && end == std::string::npos) {
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
      host->reportWarningCode(eStringTooLong);
  }
  Bytes b(out);
  b.raw(value.data(), n);
  b.zeros(width - n);
}

void KvDwgR12FileWriter::writeTableRecord(int kind, const std::vector<R12Group>& r) {
  std::vector<uint8_t> out;
  Bytes b(out);
  const std::string name = text(r, 2);
  const uint8_t flags = uint8_t(integer(r, 70) & 0x7F);
  if (kind == fmt::kVportTable && upper(name) == "*ACTIVE" && activeViewport_.empty())
    activeViewport_ = r;
  b.u8(flags);
  writeFixedText(out, name, 32);
  // A record of an external reference names the BLOCK record of that reference.
  int16_t xref = -1;
  const size_t bar = name.find('|', 1);
  if (bar != std::string::npos) {
    const auto it = names_[fmt::kBlockTable - 1].find(upper(name.substr(0, bar)));
    if (it != names_[fmt::kBlockTable - 1].end()) xref = int16_t(it->second);
  }
  b.i16(xref);
  auto p2 = [&](int code) { b.p2(point(r, code)); };
  auto p3 = [&](int code) { b.p3(point(r, code)); };
  auto f = [&](int code, double otherwise = 0.0) { b.f64(real(r, code, otherwise)); };
  switch (kind) {
    case fmt::kLinetypeTable: {
      writeFixedText(out, text(r, 3), 48);
      b.u8(integer(r, 72, 'A'));
      std::vector<double> dashes;
      for (const R12Group& g : r)
        if (g.code == 49 && dashes.size() < 12) dashes.push_back(g.real);
      b.u8(int64_t(dashes.size()));
      f(40);
      for (const double d : dashes) b.f64(d);
      break;
    }
    case fmt::kLayerTable:
      b.i16(integer(r, 62, 7));
      b.i16(linetypeIndex(text(r, 6)));
      break;
    case fmt::kStyleTable:
      f(40);
      f(41, 1.0);
      f(50);
      b.u8(integer(r, 71));
      f(42);
      writeFixedText(out, text(r, 3), 64);
      writeFixedText(out, text(r, 4), 64);
      break;
    case fmt::kViewTable:
      f(40);
      p2(10);
      f(41);
      p3(11);
      b.i16(integer(r, 71) ^ 0x10);
      p3(12);
      f(42, 50.0);
      f(50);
      f(43);
      f(44);
      break;
    case fmt::kUcsTable:
      p3(10);
      p3(11);
      p3(12);
      break;
    case fmt::kVportTable: {
      p2(10);
      p2(11);
      p3(17);
      p3(16);
      f(51);
      f(40);
      p2(12);
      const double aspect = real(r, 41, 1.0);
      b.f64(std::fabs(aspect) > 1e-10 ? 1.0 / aspect : 1.0);
      f(42, 50.0);
      f(43);
      f(44);
      b.i16(integer(r, 71) ^ 0x10);
      for (const int code : {72, 73, 74, 75, 76, 77, 78}) b.i16(integer(r, code));
      f(50);
      p2(13);
      p2(14);
      p2(15);
      break;
    }
    case fmt::kDimStyleTable: {
      for (const int code : fmt::kDimStyleRealCodes) f(code);
      for (const int code : fmt::kDimStyleByteCodes) b.u8(integer(r, code));
      writeFixedText(out, text(r, 3), 16);
      writeFixedText(out, text(r, 4), 16);
      for (const int code : {5, 6, 7}) writeFixedText(out, text(r, code), 33);
      for (const int code : {176, 177, 178}) b.i16(integer(r, code));
      f(146);
      f(147);
      break;
    }
    default:
      break;
  }
  out.resize(size_t(fmt::kTableRecordSizes[kind - 1] - 2), 0);
  addRecord(kind, name, flags);
  std::vector<uint8_t>& bytes = tableBytes_[kind - 1];
  bytes.insert(bytes.end(), out.begin(), out.end());
  bytes.resize(bytes.size() + 2, 0);  // the check value, computed when the table is placed
}

// --- blocks -------------------------------------------------------------------------------------

void KvDwgR12FileWriter::writeBlockRecords() {
  // Every block is listed before any definition is written, so that a block can insert one that
  // comes after it.
  for (const std::vector<R12Group>& record : blockRecords_) {
    if (record.front().text != dxf::kBlock.ascii) continue;
    const std::string name = text(record, dxf::kCodeName);
    if (isSpaceBlockName(name)) continue;
    std::vector<uint8_t> out;
    Bytes b(out);
    const uint8_t flags = uint8_t(integer(record, 70) & 0x7F);
    b.u8(flags);
    writeFixedText(out, name, 32);
    b.i16(-1);
    blockAddressPositions_.push_back(
        uint32_t(tableBytes_[fmt::kBlockTable - 1].size() + out.size()));
    b.i32(fmt::kBlockAddressFlag);
    out.resize(size_t(fmt::kTableRecordSizes[fmt::kBlockTable - 1]), 0);
    tableBytes_[fmt::kBlockTable - 1].insert(tableBytes_[fmt::kBlockTable - 1].end(), out.begin(),
                                             out.end());
    addRecord(fmt::kBlockTable, name, flags);
  }
  bool skipping = false;
  size_t block = 0;
  for (const std::vector<R12Group>& record : blockRecords_) {
    const std::string& type = record.front().text;
    if (type == dxf::kBlock.ascii) {
      checkSequence("");
      skipping = isSpaceBlockName(text(record, dxf::kCodeName));
      if (skipping) continue;
      // The definition's offset within the blocks section, bit 30 set.
      const uint32_t at = blockAddressPositions_[block++];
      uint8_t* field = tableBytes_[fmt::kBlockTable - 1].data() + at;
      const uint32_t offset = uint32_t(blocks_.size()) | fmt::kBlockAddressFlag;
      for (int i = 0; i < 4; ++i) field[i] = uint8_t(offset >> (8 * i));
    }
    if (skipping) continue;
    writeEntity(record, blocks_, blocks_.size(), true);
  }
  checkSequence("");
  blockRecords_.clear();
  blockRecords_.shrink_to_fit();
}

// --- entities -----------------------------------------------------------------------------------

void KvDwgR12FileWriter::checkSequence(const std::string& type) {
  if (openSequence_.empty()) return;
  const bool member = type == "SEQEND" || (openSequence_ == "POLYLINE" && type == "VERTEX") ||
                      (openSequence_ == "INSERT" && type == "ATTRIB");
  if (member) {
    if (type == "SEQEND") openSequence_.clear();
    return;
  }
  KvString message;
  message.setFormatted(u"The %ls with the handle %ls has no sequence end.",
                       KvString(openSequence_.c_str(), kvCodePageUtf8).c_str(),
                       KvString(sequenceHandle_.c_str(), kvCodePageUtf8).c_str());
  openSequence_.clear();
  raise(eIncompleteComplexObject, message);
}

void KvDwgR12FileWriter::writeEntity(const std::vector<R12Group>& r, std::vector<uint8_t>& out,
                                     size_t filePosition, bool inBlock) {
  const std::string& type = r.front().text;
  checkSequence(type);
  const uint8_t kind = entityKindOf(type);
  if (!kind) return;

  uint8_t flags = 0;
  uint16_t opts = 0;
  std::vector<uint8_t> data;
  Bytes d(data);
  // The elevation of the kinds whose points are stored without z.
  double elevation = 0.0;
  bool usesElevation = true;
  auto p2z = [&](int code) {
    const KvR12Point p = point(r, code);
    d.p2(p);
  };
  auto optReal = [&](int code, uint16_t bit) {
    if (!has(r, code)) return;
    opts |= bit;
    d.f64(real(r, code));
  };
  auto optNormal = [&](uint16_t bit) {
    if (!has(r, 210)) return;
    const KvR12Point n = point(r, 210);
    if (n.x == 0.0 && n.y == 0.0 && n.z == 1.0) return;
    opts |= bit;
    d.p3(n);
  };
  // Rotation, width, oblique, style, generation, alignments and normal from the given bit on.
  auto textTail = [&](uint16_t bit, int verticalCode) {
    optReal(50, bit);
    optReal(41, uint16_t(bit << 1));
    optReal(51, uint16_t(bit << 2));
    if (has(r, 7)) {
      const int32_t style = recordIndex(fmt::kStyleTable, text(r, 7));
      if (style > 255)
        raise(eInvalidIndex, KvString(u"A text names a text style beyond the 256 a Release 12 "
                                      u"text record can refer to."));
      opts |= uint16_t(bit << 3);
      d.u8(style);
    }
    if (integer(r, 71)) {
      opts |= uint16_t(bit << 4);
      d.u8(integer(r, 71));
    }
    if (integer(r, 72)) {
      opts |= uint16_t(bit << 5);
      d.u8(integer(r, 72));
    }
    if (has(r, 11)) {
      opts |= uint16_t(bit << 6);
      p2z(11);
    }
    optNormal(uint16_t(bit << 7));
    if (integer(r, verticalCode)) {
      opts |= uint16_t(bit << 8);
      d.u8(integer(r, verticalCode));
    }
  };

  switch (kind) {
    case fmt::kLine:
      usesElevation = false;
      d.p3(point(r, 10));
      d.p3(point(r, 11));
      optNormal(0x01);
      break;
    case fmt::kPoint:
      usesElevation = false;
      d.p3(point(r, 10));
      optNormal(0x01);
      optReal(50, 0x02);
      break;
    case fmt::kCircle:
    case fmt::kArc:
      elevation = point(r, 10).z;
      p2z(10);
      d.f64(real(r, 40));
      if (kind == fmt::kArc) {
        d.f64(real(r, 50));
        d.f64(real(r, 51));
      }
      optNormal(0x01);
      break;
    case fmt::kText:
      elevation = point(r, 10).z;
      p2z(10);
      d.f64(real(r, 40));
      d.counted(text(r, 1));
      textTail(0x01, 73);
      break;
    case fmt::kAttDef:
    case fmt::kAttrib:
      elevation = point(r, 10).z;
      p2z(10);
      d.f64(real(r, 40));
      d.counted(text(r, 1));
      if (kind == fmt::kAttDef) d.counted(text(r, 3));
      d.counted(text(r, 2));
      d.u8(integer(r, 70));
      if (has(r, 73)) {
        opts |= 0x01;
        d.u8(integer(r, 73));
      }
      textTail(0x02, 74);
      break;
    case fmt::kTrace:
    case fmt::kSolid:
      elevation = point(r, 10).z;
      for (const int code : {10, 11, 12, 13}) p2z(code);
      optNormal(0x01);
      break;
    case fmt::kFace3d:
      usesElevation = false;
      for (const int code : {10, 11, 12, 13}) d.p3(point(r, code));
      if (integer(r, 70)) {
        opts |= 0x01;
        d.i16(integer(r, 70));
      }
      break;
    case fmt::kBlockBegin: {
      elevation = point(r, 10).z;
      p2z(10);
      const std::string path = text(r, 1);
      if (!path.empty()) {
        opts |= 0x02;
        d.counted(path);
      }
      break;
    }
    case fmt::kInsert: {
      elevation = point(r, 10).z;
      if (integer(r, 66)) {
        flags |= fmt::kAttributesFollow;
        openSequence_ = "INSERT";
        sequenceHandle_ = text(r, 5);
      }
      d.i16(recordIndex(fmt::kBlockTable, text(r, 2)));
      p2z(10);
      optReal(41, 0x01);
      optReal(42, 0x02);
      optReal(50, 0x04);
      optReal(43, 0x08);
      if (has(r, 70)) {
        opts |= 0x10;
        d.i16(integer(r, 70));
      }
      if (has(r, 71)) {
        opts |= 0x20;
        d.i16(integer(r, 71));
      }
      optReal(44, 0x40);
      optReal(45, 0x80);
      optNormal(0x100);
      break;
    }
    case fmt::kPolyline: {
      elevation = point(r, 10).z;
      openSequence_ = "POLYLINE";
      sequenceHandle_ = text(r, 5);
      if (has(r, 70)) {
        opts |= 0x01;
        d.u8(integer(r, 70));
      }
      optReal(40, 0x02);
      optReal(41, 0x04);
      optNormal(0x08);
      for (int i = 0; i < 5; ++i) {
        if (!has(r, 71 + i)) continue;
        opts |= uint16_t(0x10u << i);
        d.i16(integer(r, 71 + i));
      }
      break;
    }
    case fmt::kVertex: {
      const int64_t vertexFlags = integer(r, 70);
      const bool faceRecord = (vertexFlags & 0x80) && !(vertexFlags & 0x40);
      if (faceRecord) {
        opts |= 0x4000;
      } else {
        elevation = point(r, 10).z;
        p2z(10);
      }
      optReal(40, 0x01);
      optReal(41, 0x02);
      optReal(42, 0x04);
      if (vertexFlags & 0x1F) {
        opts |= 0x08;
        d.u8(vertexFlags & 0x1F);
      }
      optReal(50, 0x10);
      if (faceRecord) {
        for (int i = 0; i < 4; ++i) {
          if (!integer(r, 71 + i)) continue;
          opts |= uint16_t(0x20u << i);
          d.i16(integer(r, 71 + i));
        }
      }
      break;
    }
    case fmt::kDimension: {
      elevation = point(r, 11).z;
      const std::string block = text(r, 2);
      d.i16(block.empty() ? -1 : recordIndex(fmt::kBlockTable, block));
      d.p3(point(r, 10));
      p2z(11);
      if (has(r, 12)) {
        opts |= 0x0001;
        p2z(12);
      }
      opts |= 0x0002;
      d.u8(integer(r, 70));
      if (has(r, 1)) {
        opts |= 0x0004;
        d.counted(text(r, 1));
      }
      for (const int code : {13, 14, 15}) {
        if (!has(r, code)) continue;
        opts |= uint16_t(0x0008u << (code - 13));
        d.p3(point(r, code));
      }
      if (has(r, 16)) {
        opts |= 0x0040;
        p2z(16);
      }
      optReal(40, 0x0080);
      optReal(50, 0x0100);
      optReal(52, 0x0200);
      optReal(53, 0x0400);
      optReal(51, 0x2000);
      optNormal(0x4000);
      if (has(r, 3)) {
        opts |= 0x8000;
        d.i16(recordIndex(fmt::kDimStyleTable, text(r, 3)));
      }
      break;
    }
    case fmt::kViewport: {
      usesElevation = false;
      d.p3(point(r, 10));
      d.f64(real(r, 40));
      d.f64(real(r, 41));
      const int16_t number = int16_t(integer(r, 69));
      d.i16(number);
      if (!inBlock) {
        viewports_.push_back({number, integer(r, 68) != 0, uint32_t(filePosition)});
        if (!currentViewportNumber_) currentViewportNumber_ = number;
      }
      break;
    }
    default:
      break;
  }

  // The common part: layer, options, extra flags with the extended data, then the fields the
  // flags announce.
  std::vector<uint8_t> common;
  Bytes c(common);
  c.i16(recordIndex(fmt::kLayerTable, has(r, 8) ? text(r, 8) : std::string("0")));
  c.i16(opts);
  std::vector<uint8_t> xdata;
  {
    Bytes x(xdata);
    for (size_t i = 0; i < r.size(); ++i) {
      const R12Group& g = r[i];
      if (g.code < 1000) continue;
      switch (g.code) {
        case 1000:
        case 1004: {
          x.u8(g.code - 1000);
          // A byte counts the text: a longer one is cut, and said so; a text keeps whole
          // characters of the drawing's code page, a binary chunk is cut at any byte.
          const int32_t whole = int32_t(std::min<size_t>(g.text.size(), 0x7FFFFFFF));
          const size_t n = g.code == 1000 ? size_t(kvrxNarrowTextCut(g.text.data(), whole, 255,
                                                                     KvCodePage(codePage_)))
                                          : std::min<size_t>(g.text.size(), 255);
          if (n < g.text.size())
            if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
              host->reportWarningCode(eStringTooLong);
          x.u8(int64_t(n));
          x.raw(g.text.data(), n);
          break;
        }
        case 1001:
          x.u8(1);
          x.i16(applicationIndex(g.text));
          break;
        case 1002:
          x.u8(2);
          x.u8(g.text == "}" ? 1 : 0);
          break;
        case 1003:
          x.u8(3);
          x.i16(recordIndex(fmt::kLayerTable, g.text));
          break;
        case 1005: {
          x.u8(5);
          uint64_t h = uint64_t(g.integer);
          if (!h && !g.text.empty()) h = std::strtoull(g.text.c_str(), nullptr, 16);
          for (int k = 7; k >= 0; --k) x.u8(int64_t(h >> (8 * k)));
          break;
        }
        case 1010:
        case 1011:
        case 1012:
        case 1013:
          // The point's y and z follow as their own groups.
          x.u8(g.code - 1000);
          x.f64(g.real);
          for (int k = 1; k <= 2; ++k) {
            const bool follows = i + 1 < r.size() && r[i + 1].code == g.code + 10 * k;
            x.f64(follows ? r[i + 1].real : 0.0);
            if (follows) ++i;
          }
          break;
        case 1040:
        case 1041:
        case 1042:
          x.u8(g.code - 1000);
          x.f64(g.real);
          break;
        case 1070:
          x.u8(70);
          x.i16(g.integer);
          break;
        case 1071:
          x.u8(71);
          x.i32(g.integer);
          break;
        default:
          break;
      }
    }
  }
  if (xdata.size() > fmt::kLargestCountedText) {
    // The record counts its extended data in 15 bits; more is left out rather than cut.
    xdata.clear();
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
      host->reportWarningText(KvString(u"The extended data of the ") +
                              KvString(type.c_str(), kvCodePageUtf8) +
                              KvString(u" with the handle ") +
                              KvString(text(r, 5).c_str(), kvCodePageUtf8) +
                              KvString(u" is too long for a Release 12 record: left out"));
  }
  uint8_t extra = 0;
  if (!xdata.empty()) extra |= fmt::kHasXData;
  const bool paper = !inBlock && integer(r, 67) == 1;
  if (paper) extra |= fmt::kHasPaperSpaceWord;
  if (extra) {
    flags |= fmt::kHasExtraFlags;
    c.u8(extra);
    if (!xdata.empty()) {
      c.i16(int64_t(xdata.size()));
      c.raw(xdata.data(), xdata.size());
    }
  }
  if (has(r, 62) && integer(r, 62) != 256) {
    flags |= fmt::kHasColor;
    c.u8(integer(r, 62));
  }
  if (has(r, 6)) {
    const int16_t linetype = linetypeIndex(text(r, 6));
    if (linetype != fmt::kLinetypeByLayer) {
      flags |= fmt::kHasLinetype;
      c.i16(linetype);
    }
  }
  if (usesElevation && elevation != 0.0) {
    flags |= fmt::kHasElevation;
    c.f64(elevation);
  }
  if (real(r, 39) != 0.0) {
    flags |= fmt::kHasThickness;
    c.f64(real(r, 39));
  }
  if (const R12Group* handle = find(r, 5)) {
    const uint64_t value = std::strtoull(handle->text.c_str(), nullptr, 16);
    if (value) {
      flags |= fmt::kHasHandle;
      putHandleBytes(c, value);
    }
  }
  if (paper) c.i16(1);

  const size_t length = 4 + common.size() + data.size() + 2;
  if (length > fmt::kLargestRecord) {
    KvString message;
    message.setFormatted(u"The %ls with the handle %ls is too large for a Release 12 record.",
                         KvString(type.c_str(), kvCodePageUtf8).c_str(),
                         KvString(text(r, 5).c_str(), kvCodePageUtf8).c_str());
    raise(eInvalidInput, message);
  }
  const size_t start = out.size();
  Bytes o(out);
  o.u8(kind);
  o.u8(flags);
  o.i16(int64_t(length));
  o.raw(common.data(), common.size());
  o.raw(data.data(), data.size());
  o.i16(kvdbCrc16(fmt::kEntityCrcSeed, out.data() + start, length - 2));
  (void)filePosition;
}

// --- assembly -----------------------------------------------------------------------------------

void KvDwgR12FileWriter::finishSections() {
  if (!entitiesBegun_) {
    // A walk without an entities section still gives a file that reads.
    writeBlockRecords();
    Bytes(file_).raw(fmt::kEntitySectionBegin, sizeof fmt::kEntitySectionBegin);
    entitiesStart_ = entitiesEnd_ = uint32_t(file_.size());
    Bytes(file_).raw(fmt::kEntitySectionEnd, sizeof fmt::kEntitySectionEnd);
  }
  // One VX record per paper space viewport entity, holding where that entity's record starts.
  for (const ViewportEntry& v : viewports_) {
    std::vector<uint8_t> out;
    Bytes b(out);
    b.u8(v.on ? 1 : 0);
    b.zeros(32);
    b.i16(-1);
    b.i32(v.position);
    b.i16(v.number);
    out.resize(size_t(fmt::kTableRecordSizes[fmt::kVxTable - 1]), 0);
    tableBytes_[fmt::kVxTable - 1].insert(tableBytes_[fmt::kVxTable - 1].end(), out.begin(),
                                          out.end());
    addRecord(fmt::kVxTable, std::string(), uint8_t(v.on ? 1 : 0));
  }
  // Tables: each kind's sentinel, then its records with their check values.
  Bytes b(file_);
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    b.raw(fmt::kTableSentinels[kind - 1], 32);
    R12TableDescriptor& t = table(kind);
    t.address = uint32_t(file_.size());
    std::vector<uint8_t>& bytes = tableBytes_[kind - 1];
    const size_t size = size_t(t.recordSize);
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
      const uint16_t check =
          uint16_t(kvdbCrc16(0, bytes.data() + at, size - 2) ^ fmt::kTableCheckXors[kind - 1]);
      bytes[at + size - 2] = uint8_t(check);
      bytes[at + size - 1] = uint8_t(check >> 8);
    }
    b.raw(bytes.data(), bytes.size());
  }
  blocksStart_ = uint32_t(file_.size());
  b.raw(blocks_.data(), blocks_.size());
  blocksSize_ = uint32_t(blocks_.size());
  writeSecondHeader();
  writeHeader();
}

void KvDwgR12FileWriter::writeSecondHeader() {
  Bytes b(file_);
  const size_t sentinel = file_.size();
  b.raw(fmt::kSecondHeaderBegin, sizeof fmt::kSecondHeaderBegin);
  const size_t start = file_.size();
  b.i16(16);
  b.i16(fmt::kSecondHeaderLength);
  b.i32(entitiesStart_);
  b.i32(entitiesEnd_);
  b.i32(blocksStart_);
  b.i32(int64_t(sentinel + 32));
  const uint64_t seed = database_->nextHandleSeed().value();
  b.i16(seed ? 1 : 0);
  for (int i = 0; i < 8; ++i) b.u8(int64_t(seed >> (8 * i)));
  b.i16(fmt::kTableCount);
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    const R12TableDescriptor& t = table(kind);
    b.i16(fmt::kSecondHeaderTableNumbers[kind - 1]);
    b.i16(t.recordSize);
    b.i16(t.count & 0xFFFF);
    b.i32(t.address);
  }
  b.i32(int64_t(sentinel + 48));
  b.i16(kvdbCrc16(0, file_.data() + start, file_.size() - start) ^ fmt::kSecondHeaderCrcXor);
  b.raw(fmt::kSecondHeaderEnd, sizeof fmt::kSecondHeaderEnd);
}

void KvDwgR12FileWriter::writeHeader() {
  std::vector<uint8_t> h;
  h.reserve(fmt::kHeaderSize);
  Bytes b(h);
  auto var = [&](const char* name) -> const std::vector<R12Group>* {
    const auto it = header_.find(name);
    return it == header_.end() || it->second.empty() ? nullptr : &it->second;
  };
  auto i16 = [&](const char* name, int64_t otherwise = 0) {
    const std::vector<R12Group>* v = var(name);
    b.i16(v ? v->front().integer : otherwise);
  };
  auto i8 = [&](const char* name, int64_t otherwise = 0) {
    const std::vector<R12Group>* v = var(name);
    b.u8(v ? v->front().integer : otherwise);
  };
  auto f = [&](const char* name, double otherwise = 0.0) {
    const std::vector<R12Group>* v = var(name);
    b.f64(v ? v->front().real : otherwise);
  };
  auto pt = [&](const char* name) {
    const std::vector<R12Group>* v = var(name);
    return v ? point(*v, v->front().code) : KvR12Point{};
  };
  auto p3 = [&](const char* name) { b.p3(pt(name)); };
  auto p2 = [&](const char* name) { b.p2(pt(name)); };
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
    b.i16(t.recordSize);
    b.i32(t.count);
    b.i32(t.address);
  };
  auto index = [&](int kind, const char* name, int64_t none) {
    const std::string record = txt(name);
    b.i16(record.empty() ? none : recordIndex(kind, record));
  };
  const std::vector<R12Group>& vp = activeViewport_;
  auto vpReal = [&](int code, double otherwise = 0.0) { b.f64(real(vp, code, otherwise)); };
  auto vpInt = [&](int code, int64_t otherwise = 0) { b.i16(integer(vp, code, otherwise)); };

  b.raw(kvdbDwgVersionString(KvDb::kDwgAC1009), 6);
  b.raw(fmt::kWrittenHeaderPrefix, sizeof fmt::kWrittenHeaderPrefix);
  b.i32(entitiesStart_);
  b.i32(entitiesEnd_);
  b.i32(blocksStart_);
  b.i32(blocksSize_ | fmt::kBlocksSizeFlag);
  b.i32(0);
  b.i32(fmt::kNoExtras);
  for (const int kind : {fmt::kBlockTable, fmt::kLayerTable, fmt::kStyleTable,
                         fmt::kLinetypeTable, fmt::kViewTable})
    descriptor(kind);

  p3("$INSBASE");
  i16("$PLINEGEN");
  p3("$EXTMIN");
  p3("$EXTMAX");
  p2("$LIMMIN");
  p2("$LIMMAX");
  b.p3(KvR12Point{real(vp, 12), real(vp, 22), 0.0});
  vpReal(40, 1.0);
  vpInt(75);
  b.p2(point(vp, 14, KvR12Point{1.0, 1.0, 0.0}));
  b.p2(point(vp, 13));
  vpReal(50);
  vpInt(77);
  vpInt(78);
  vpInt(76);
  b.p2(point(vp, 15));
  i16("$ORTHOMODE");
  i16("$REGENMODE", 1);
  i16("$FILLMODE", 1);
  i16("$QTEXTMODE");
  i16("$DRAGMODE", 2);
  f("$LTSCALE", 1.0);
  f("$TEXTSIZE", 0.2);
  f("$TRACEWID", 0.05);
  index(fmt::kLayerTable, "$CLAYER", 0);
  b.u8(0x0F);
  b.zeros(9);
  i8("$PSLTSCALE", 1);
  b.u8(0);
  i16("$TREEDEPTH", 3020);
  b.zeros(10);
  i16("$LUNITS", 2);
  i16("$LUPREC", 4);
  b.i16(0);
  b.p2(KvR12Point{});
  f("$SKETCHINC", 0.1);
  f("$FILLETRAD");
  i16("$AUNITS");
  i16("$AUPREC");
  index(fmt::kStyleTable, "$TEXTSTYLE", 0);
  i16("$OSMODE");
  i16("$ATTMODE", 1);
  // The menu name: 15 bytes, then the rest in the extension field.
  const std::string menu = txt("$MENU");
  writeFixedText(h, menu, 15);
  for (const char* name : fmt::kHeaderDimensionReals)
    f(name);
  for (const char* name : fmt::kHeaderDimensionFlags)
    i8(name);
  i16("$LIMCHECK");
  writeFixedText(h, menu.size() > 15 ? menu.substr(15) : std::string(), 45);
  f("$ELEVATION");
  f("$THICKNESS");
  b.p3(point(vp, 16, KvR12Point{0.0, 0.0, 1.0}));
  b.zeros(146);
  i16("$BLIPMODE");
  i8("$DIMZIN");
  f("$DIMRND");
  f("$DIMDLE");
  writeFixedText(h, txt("$DIMBLK"), 31);
  b.i32(0);
  i16("$COORDS", 1);
  i16("$CECOLOR", 256);
  {
    const std::vector<R12Group>* v = var("$CELTYPE");
    b.i16(v ? linetypeIndex(v->front().text) : fmt::kLinetypeByLayer);
  }
  date("$TDCREATE");
  date("$TDUPDATE");
  date("$TDINDWG");
  date("$TDUSRTIMER");
  i16("$USRTIMER", 1);
  vpInt(73, 1);
  i16("$SKPOLY");
  b.zeros(14);
  f("$ANGBASE");
  i16("$ANGDIR");
  i16("$PDMODE");
  f("$PDSIZE");
  f("$PLINEWID");
  for (const char* name : fmt::kHeaderUserIntegers) i16(name);
  for (const char* name : fmt::kHeaderUserReals) f(name);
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
  b.i16(codePage_ >= 1 && codePage_ <= 45 ? codePage_ : 0);
  p3("$UCSORG");
  p3("$UCSXDIR");
  p3("$UCSYDIR");
  b.p3(point(vp, 17));
  vpReal(42, 50.0);
  vpReal(51);
  vpReal(43);
  vpReal(44);
  b.i16(0);
  i8("$DIMTOFL");
  writeFixedText(h, txt("$DIMBLK1"), 32);
  b.u8(0);
  writeFixedText(h, txt("$DIMBLK2"), 32);
  b.u8(0);
  i8("$DIMSAH");
  i8("$DIMTIX");
  i8("$DIMSOXD");
  f("$DIMTVP");
  b.zeros(32);
  b.u8(0);
  b.i16(1);
  {
    // The seed, most significant byte first, as the loader reads it.
    const uint64_t seed = std::strtoull(txt("$HANDSEED").c_str(), nullptr, 16);
    for (int i = 7; i >= 0; --i) b.u8(int64_t(seed >> (8 * i)));
  }
  for (const char* name : fmt::kHeaderSurfaceVariables) i16(name);
  descriptor(fmt::kVportTable);
  b.i16(0);
  i16("$SPLINETYPE", 6);
  vpInt(74, 1);
  index(fmt::kUcsTable, "$UCSNAME", -1);
  descriptor(fmt::kAppIdTable);
  b.i16(0);
  b.i16(5);
  b.i16(1);
  descriptor(fmt::kDimStyleTable);
  index(fmt::kDimStyleTable, "$DIMSTYLE", 0);
  b.zeros(3);
  i16("$DIMCLRD");
  i16("$DIMCLRE");
  i16("$DIMCLRT");
  i16("$SHADEDGE", 3);
  i16("$SHADEDIF", 70);
  i16("$UNITMODE");
  b.i16(0);
  b.zeros(4 * 8 + 4 * 32);
  f("$DIMTFAC", 1.0);
  p3("$PUCSORG");
  p3("$PUCSXDIR");
  p3("$PUCSYDIR");
  index(fmt::kUcsTable, "$PUCSNAME", -1);
  i16("$TILEMODE", 1);
  i16("$PLIMCHECK");
  b.i16(currentViewportNumber_);
  p3("$PEXTMIN");
  p3("$PEXTMAX");
  p2("$PLIMMIN");
  p2("$PLIMMAX");
  p3("$PINSBASE");
  descriptor(fmt::kVxTable);
  i16("$MAXACTVP", 16);
  f("$DIMGAP");
  f("$PELEVATION");
  i16("$VISRETAIN", 1);
  if (h.size() != fmt::kHeaderCrcOffset) kvThrowError(eInvalidInput);
  b.i16(kvdbCrc16(0, h.data(), h.size()) ^ fmt::kHeaderCrcXor);
  std::copy(h.begin(), h.end(), file_.begin());
}

// The table records of a Release 12 DWG file from the table records of the Release 12 DXF walk:
// the common fields, then each table's body, padded to the table's fixed record size.
#include <cmath>

#include "KvDbAbstractViewTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFormat.h"
#include "KvDbSymbolTable.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12WriterGroups.h"
#include "KvR12RecordWriter.h"

namespace fmt = KvDwgR12Format;
using namespace kvr12write;

namespace {

constexpr size_t kNameWidth = 32;
constexpr size_t kMostDashes = 12;

}  // namespace

const KvDwgR12FileWriter::TableRecordWriter
    KvDwgR12FileWriter::tableRecordWriters[fmt::kTableCount + 1] = {
        nullptr,  // the common fields, which every record writer starts with
        nullptr,  // block records come from the blocks section (writeBlockRecords)
        &KvDwgR12FileWriter::writeLinetypeRecord,
        &KvDwgR12FileWriter::writeLayerRecord,
        &KvDwgR12FileWriter::writeTextStyleRecord,
        &KvDwgR12FileWriter::writeViewRecord,
        &KvDwgR12FileWriter::writeUcsRecord,
        &KvDwgR12FileWriter::writeViewportConfigRecord,
        &KvDwgR12FileWriter::writeRegAppRecord,
        &KvDwgR12FileWriter::writeDimStyleRecord,
        nullptr,  // viewport entity headers come from the viewport entities
};

void KvDwgR12FileWriter::writeTableRecord(int kind, const Record& r) {
  const TableRecordWriter body = tableRecordWriters[kind];
  if (!body) return;
  const std::string name = text(r, 2);
  if (kind == fmt::kLinetypeTable) {
    // Release 12 names these two by the marks 32767 and 32766, not by records.
    const std::string u = upper(name);
    if (u == "BYLAYER" || u == "BYBLOCK") return;
  }
  if (kind == fmt::kVportTable && upper(name) == "*ACTIVE" && activeViewport_.empty())
    activeViewport_ = r;
  const uint8_t flags = uint8_t(integer(r, 70) & 0x7F);
  std::vector<uint8_t> bytes;
  KvR12RecordWriter out(bytes);
  struct NamedRecord {
    KvDwgR12FileWriter& writer;
    ~NamedRecord() { writer.recordKind_ = 0; }
  } named{*this};
  recordKind_ = kind;
  recordName_ = name;
  writeTableRecordCommon(out, r, flags);
  (this->*body)(out, r);
  // The record writers stay within the record; the last two bytes are the check value, computed
  // when the table is placed.
  bytes.resize(size_t(fmt::kTableRecordSizes[kind - 1]), 0);
  addRecord(kind, name, flags);
  std::vector<uint8_t>& table = tableBytes_[kind - 1];
  table.insert(table.end(), bytes.begin(), bytes.end());
}

void KvDwgR12FileWriter::writeTableRecordCommon(KvR12RecordWriter& out, const Record& r,
                                                uint8_t flags) {
  const std::string name = text(r, 2);
  out.writeUInt8(flags);
  writeFixedText(out, name, kNameWidth);
  // A record of an external reference names the BLOCK record of that reference; one whose
  // reference block is not written depends on none (-1) rather than failing the save.
  int32_t xref = -1;
  const size_t bar = name.find('|', 1);
  if (bar != std::string::npos) xref = findRecordIndex(fmt::kBlockTable, name.substr(0, bar));
  out.writeInt16(xref);
}

void KvDwgR12FileWriter::writeLinetypeRecord(KvR12RecordWriter& out, const Record& r) {
  writeFixedText(out, text(r, 3), 48);
  out.writeUInt8(integer(r, 72, 'A'));
  std::vector<double> dashes;
  for (const R12Group& g : r)
    if (g.code == 49 && dashes.size() < kMostDashes) dashes.push_back(g.real);
  out.writeUInt8(int64_t(dashes.size()));
  out.writeDouble(real(r, 40));
  for (const double d : dashes)
    out.writeDouble(d);
}

void KvDwgR12FileWriter::writeLayerRecord(KvR12RecordWriter& out, const Record& r) {
  out.writeInt16(integer(r, 62, 7));
  const std::string linetype = text(r, 6);
  const std::string u = upper(linetype);
  int32_t index = fmt::kLinetypeByLayer;
  if (u == "BYBLOCK") {
    index = fmt::kLinetypeByBlock;
  } else if (!u.empty() && u != "BYLAYER") {
    index = findRecordIndex(fmt::kLinetypeTable, linetype);
    // A linetype the file has no record of draws as "Continuous", which must be there.
    if (index < 0) index = recordIndex(fmt::kLinetypeTable, "CONTINUOUS");
  }
  out.writeInt16(index);
  out.writeInt16(0);
}

void KvDwgR12FileWriter::writeTextStyleRecord(KvR12RecordWriter& out, const Record& r) {
  out.writeDouble(real(r, 40));
  out.writeDouble(real(r, 41, 1.0));
  out.writeDouble(real(r, 50));
  out.writeUInt8(integer(r, 71) & 0x06);
  out.writeDouble(real(r, 42));
  writeFixedText(out, text(r, 3), 64);
  // A shape file has no big font: the field stays zero.
  if ((integer(r, 70) & 0x01) == 0) writeFixedText(out, text(r, 4), 64);
}

void KvDwgR12FileWriter::writeViewRecord(KvR12RecordWriter& out, const Record& r) {
  out.writeDouble(real(r, 40));
  out.writePoint2d(point(r, 10));
  out.writeDouble(real(r, 41));
  out.writePoint3d(point(r, 11));
  // The view's own mode, stored with bit 4 flipped, rather than 0 (which a reader takes as mode
  // 0x10): so that the mode reads back as it was.
  out.writeInt16(integer(r, 71) ^ 0x10);
  out.writePoint3d(point(r, 12));
  out.writeDouble(real(r, 42, 50.0));
  out.writeDouble(real(r, 50));
  out.writeDouble(real(r, 43));
  out.writeDouble(real(r, 44));
  out.writeInt16(viewRenderMode(text(r, 2)));
}

int16_t KvDwgR12FileWriter::viewRenderMode(const std::string& name) const {
  // Release 12 DXF carries no render mode, so the walk's record has none: the view of the
  // record's name, which the tables hold as the file names it, gives it.
  if (!database_ || database_->viewTableId().isNull()) return 0;
  KvDbObjectPtr object;
  if (database_->viewTableId().openCore(object, KvDb::openForReading) != eOk) return 0;
  const KvSmartPtr<KvDbSymbolTable> views = KvDbSymbolTable::query(object.get());
  if (!views) return 0;
  const KvDbObjectId id = views->fetchRecordId(KvString(name.c_str(), KvCodePage(codePage_)));
  if (id.isNull()) return 0;
  const KvSmartPtr<KvDbAbstractViewTableRecord> view =
      KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(id.open(KvDb::openForReading).get());
  return view ? int16_t(view->fetchRenderMode()) : 0;
}

void KvDwgR12FileWriter::writeUcsRecord(KvR12RecordWriter& out, const Record& r) {
  out.writePoint3d(point(r, 10));
  out.writePoint3d(point(r, 11));
  out.writePoint3d(point(r, 12));
}

void KvDwgR12FileWriter::writeViewportConfigRecord(KvR12RecordWriter& out, const Record& r) {
  out.writePoint2d(point(r, 10));
  out.writePoint2d(point(r, 11));
  out.writePoint3d(point(r, 17));
  out.writePoint3d(point(r, 16));
  out.writeDouble(real(r, 51));
  out.writeDouble(real(r, 40));
  out.writePoint2d(point(r, 12));
  // The record keeps height over width; the DXF record width over height.
  const double aspect = real(r, 41, 1.0);
  out.writeDouble(std::fabs(aspect) > 1e-10 ? 1.0 / aspect : 1.0);
  out.writeDouble(real(r, 42, 50.0));
  out.writeDouble(real(r, 43));
  out.writeDouble(real(r, 44));
  out.writeInt16(integer(r, 71) ^ 0x10);
  for (const int code : {72, 73, 74, 75, 76, 77, 78})
    out.writeInt16(integer(r, code));
  out.writeDouble(real(r, 50));
  out.writePoint2d(point(r, 13));
  out.writePoint2d(point(r, 14));
  out.writePoint2d(point(r, 15));
}

void KvDwgR12FileWriter::writeRegAppRecord(KvR12RecordWriter&, const Record&) {}

void KvDwgR12FileWriter::writeDimStyleRecord(KvR12RecordWriter& out, const Record& r) {
  for (const int code : fmt::kDimStyleRealCodes)
    out.writeDouble(real(r, code));
  for (const int code : fmt::kDimStyleByteCodes)
    out.writeUInt8(integer(r, code));
  writeFixedText(out, text(r, 3), 16);
  writeFixedText(out, text(r, 4), 16);
  for (const int code : {5, 6, 7})
    writeFixedText(out, text(r, code), 33);
  for (const int code : {176, 177, 178})
    out.writeInt16(integer(r, code));
  out.writeDouble(real(r, 146));
  out.writeDouble(real(r, 147));
}

void KvDwgR12FileWriter::writeBlockRecords() {
  // Every block is listed before any entity is written, so that an entity can insert a block
  // whatever the order of the definitions.
  for (const Record& record : blockRecords_) {
    if (record.front().text != KvDbDxfFormat::kBlock.ascii) continue;
    const std::string name = text(record, KvDbDxfFormat::kCodeName);
    if (isSpaceBlockName(name)) continue;
    std::vector<uint8_t> bytes;
    KvR12RecordWriter out(bytes);
    const uint8_t flags = uint8_t(integer(record, 70) & 0x7F);
    out.writeUInt8(flags);
    writeFixedText(out, name, kNameWidth);
    out.writeInt16(-1);
    std::vector<uint8_t>& table = tableBytes_[fmt::kBlockTable - 1];
    blockAddressPositions_.push_back(uint32_t(table.size() + bytes.size()));
    // Filled with the definition's offset once the blocks section is written.
    out.writeInt32(fmt::kBlockAddressFlag);
    bytes.resize(size_t(fmt::kTableRecordSizes[fmt::kBlockTable - 1]), 0);
    table.insert(table.end(), bytes.begin(), bytes.end());
    addRecord(fmt::kBlockTable, name, flags);
  }
}

void KvDwgR12FileWriter::writeViewportHeaderRecords() {
  // One record per paper space viewport entity, holding where that entity's record starts. The
  // records are made for the entities, so none links to another.
  for (const ViewportEntry& v : viewports_) {
    std::vector<uint8_t> bytes;
    KvR12RecordWriter out(bytes);
    out.writeUInt8(v.on ? 1 : 0);
    out.writeZeros(kNameWidth);
    out.writeInt16(-1);
    out.writeInt32(v.position);
    out.writeInt16(0);
    bytes.resize(size_t(fmt::kTableRecordSizes[fmt::kVxTable - 1]), 0);
    std::vector<uint8_t>& table = tableBytes_[fmt::kVxTable - 1];
    table.insert(table.end(), bytes.begin(), bytes.end());
    addRecord(fmt::kVxTable, std::string(), uint8_t(v.on ? 1 : 0));
  }
}

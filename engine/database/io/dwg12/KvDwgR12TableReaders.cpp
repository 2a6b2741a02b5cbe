// The reading operations of Release 12 table records, one per table, paired with the writing
// operations of KvDwgR12TableWriters.cpp: the fixed-size records become the DXF groups of their
// table records, and the names the drawing needs unique and non-empty are settled.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLoadSteps.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbVXTable.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12WriterGroups.h"
#include "KvError.h"

namespace fmt = KvDwgR12Format;

using L = KvDwgR12FileLoader;

namespace {

constexpr size_t kNameWidth = 32;

}  // namespace

const L::TableRecordReader L::tableRecordReaders[fmt::kTableCount + 1] = {
    &L::readTableRecordCommon, &L::readBlockRecord,      &L::readLinetypeRecord,
    &L::readLayerRecord,       &L::readTextStyleRecord,  &L::readViewRecord,
    &L::readUcsRecord,         &L::readViewportConfigRecord, &L::readRegAppRecord,
    &L::readDimStyleRecord,    &L::readViewportHeaderRecord,
};

void L::readTables() {
  for (const int kind : {fmt::kBlockTable, fmt::kLinetypeTable, fmt::kLayerTable,
                         fmt::kVportTable, fmt::kUcsTable, fmt::kAppIdTable, fmt::kViewTable,
                         fmt::kStyleTable, fmt::kDimStyleTable, fmt::kVxTable})
    readTable(kind);
  resolveHeldValues();
}

void L::readTable(int kind) {
  R12TableDescriptor& d = table(kind);
  if (d.count <= 0) return;
  if (d.recordSize <= 0) raiseForFile(eBadDwgFile, "A table has records of no size.");
  const uint64_t start = d.address;
  const uint64_t bytes = uint64_t(d.count) * uint64_t(d.recordSize);
  // The count is bounded by the bytes the file holds before anything is sized from it.
  if (start > file_.size() || bytes > file_.size() - start) {
    char text[96];
    std::snprintf(text, sizeof text, "The %s records lie outside the file.",
                  tableClassName(kind));
    raiseForFile(eBadDwgFile, text);
  }
  d.records.reserve(size_t(d.count));
  // Each record from its own slot: one that reads less or more than its size moves no other.
  for (int32_t i = 0; i < d.count; ++i) {
    const size_t at = size_t(start + uint64_t(i) * uint64_t(d.recordSize));
    KvR12DwgFiler record(file_.data() + at, size_t(d.recordSize));
    readTableRecord(kind, record, i);
  }
}

void L::readTableRecord(int kind, KvR12DwgFiler& f, int32_t index) {
  R12TableRecord r;
  r.address = uint64_t(table(kind).address) + uint64_t(index) * uint64_t(table(kind).recordSize);
  const TableRecordReader common = tableRecordReaders[0];
  const TableRecordReader body = tableRecordReaders[kind];
  (this->*common)(f, r);
  // Records of older versions are shorter than the newest layout: the fields they lack keep
  // their defaults.
  try {
    (this->*body)(f, r);
  } catch (const KvError& e) {
    if (e.resultCode() != eEndOfFile) throw;
  }
  if (r.xrefIndex >= 0 && r.name.find('|') != std::string::npos && kind != fmt::kBlockTable) {
    if (size_t(r.xrefIndex) < table(fmt::kBlockTable).records.size()) {
      recordAt(fmt::kBlockTable, r.xrefIndex);
      r.flags |= fmt::kRecordXrefDependent;
    }
  }
  completeRecordName(kind, r, index);
  table(kind).records.push_back(std::move(r));
}

void L::readTableRecordCommon(KvR12DwgFiler& f, R12TableRecord& r) {
  r.flags = uint8_t(f.readUInt8() & ~fmt::kRecordXrefResolved);
  r.name = f.readFixedText(kNameWidth);
  if (fileVersion_ > 13) r.xrefIndex = f.readInt16();
}

void L::readBlockRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  r.blockOffset = f.readUInt32() & fmt::kAddressMask;
}

void L::readLinetypeRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  g.addText(3, f.readFixedText(48));
  g.addInteger(72, f.readUInt8());
  int count = f.readUInt8();
  if (count > 12) count = 12;
  const double length = f.readDouble();
  R12GroupList dashes;
  int read = 0;
  for (; read < count; ++read) {
    if (f.remaining() < 8) break;
    dashes.addReal(49, f.readDouble());
  }
  g.addInteger(73, read);
  g.addReal(40, length);
  g.append(std::move(dashes));
}

void L::readLayerRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  const int16_t color = f.readInt16();
  // A record kept only when referenced is given colour 7 without a word; any other colour
  // goes as stored (negative when off) to the layer's reader, which repairs one outside 1..255
  // and reports it.
  if (r.flags & fmt::kRecordKeptIfReferenced)
    g.addInteger(62, color < 0 ? -7 : 7);
  else
    g.addInteger(62, color);
  const int16_t linetype = f.readInt16();
  const size_t bar = r.name.find('|', 1);
  if (held_.visRetain || bar == std::string::npos) {
    if (linetype == fmt::kLinetypeByBlock)
      g.addText(6, "BYBLOCK");
    else if (linetype >= 0 && linetype != fmt::kLinetypeByLayer)
      r.linetypeIndex = linetype;  // resolved for the layers that stay
  }
}

void L::readTextStyleRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  g.addReal(40, f.readDouble());
  double width = f.readDouble();
  if (width <= 0.0) width = 1.0;
  g.addReal(41, width);
  g.addAngle(50, f.readDouble());
  g.addInteger(71, f.readUInt8() & 0x06);
  g.addReal(42, f.readDouble());
  g.addText(3, f.readFixedText(64));
  if (r.flags & 0x01)
    r.shapeFile = g.groups().back().text;
  else
    g.addText(4, f.readFixedText(64));
}

void L::readViewRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  const double height = f.readDouble();
  const KvR12Point center = f.readPoint2d();
  const double width = f.readDouble();
  const KvR12Point dir = f.readPoint3d();
  g.addReal(40, height);
  g.addPoint(10, center, false);
  g.addReal(41, width);
  g.addPoint(11, dir);
  if (fileVersion_ < 12) return;
  const int16_t mode = f.readInt16();
  g.addPoint(12, f.readPoint3d());
  g.addReal(42, f.readDouble());
  g.addAngle(50, f.readDouble());
  g.addReal(43, f.readDouble());
  g.addReal(44, f.readDouble());
  g.addInteger(71, mode ^ 0x10);
  // Release 12 DXF has no group for the render mode: the view's Release 12 reading takes the
  // later files' group from these records alone. The modes run from 0 to 6.
  const int16_t render = f.readInt16();
  if (render > 0 && render <= 6) g.addInteger(281, render);
}

void L::readUcsRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  g.addPoint(10, f.readPoint3d());
  g.addPoint(11, f.readPoint3d());
  g.addPoint(12, f.readPoint3d());
}

void L::readViewportConfigRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  g.addPoint(10, f.readPoint2d(), false);
  g.addPoint(11, f.readPoint2d(), false);
  g.addPoint(17, f.readPoint3d());
  g.addPoint(16, f.readPoint3d());
  g.addAngle(51, f.readDouble());
  g.addReal(40, f.readDouble());
  g.addPoint(12, f.readPoint2d(), false);
  const double heightByWidth = f.readDouble();
  g.addReal(41, std::fabs(heightByWidth) > 1e-10 ? 1.0 / heightByWidth : 1.0);
  g.addReal(42, f.readDouble());
  g.addReal(43, f.readDouble());
  g.addReal(44, f.readDouble());
  g.addInteger(71, f.readInt16() ^ 0x10);
  g.addInteger(72, f.readInt16());
  g.addInteger(73, f.readInt16() != 0);
  g.addInteger(74, f.readInt16() & 3);
  g.addInteger(75, f.readInt16() != 0);
  g.addInteger(76, f.readInt16() != 0);
  g.addInteger(77, f.readInt16());
  g.addInteger(78, f.readInt16());
  g.addAngle(50, f.readDouble());
  g.addPoint(13, f.readPoint2d(), false);
  g.addPoint(14, f.readPoint2d(), false);
  g.addPoint(15, f.readPoint2d(), false);
}

void L::readRegAppRecord(KvR12DwgFiler&, R12TableRecord& r) {
  r.flags &= uint8_t(~(fmt::kRecordXrefDependent | fmt::kRecordXrefResolved));
}

void L::readDimStyleRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  R12GroupList& g = r.groups;
  for (const int code : fmt::kDimStyleRealCodes) g.addReal(code, f.readDouble());
  for (const int code : fmt::kDimStyleByteCodes) g.addInteger(code, f.readUInt8());
  g.addText(3, f.readFixedText(16));
  g.addText(4, f.readFixedText(16));
  for (const int code : {5, 6, 7}) {
    const std::string block = f.readFixedText(33);
    if (!block.empty()) g.addText(code, block);
  }
  for (const int code : {176, 177, 178}) g.addInteger(code, f.readInt16());
  g.addReal(146, f.readDouble());
  g.addReal(147, f.readDouble());
}

void L::readViewportHeaderRecord(KvR12DwgFiler& f, R12TableRecord& r) {
  int64_t offset = f.readInt32();
  const int16_t link = f.readInt16();
  if (offset != -1 && (offset & int64_t(fmt::kJumpToExtras)))
    offset = int64_t(extrasStart_) + (offset & 0x7FFFFFFF);
  r.viewportOffset = offset;
  // A record without a viewport links to nothing.
  r.viewportLink = offset != -1 && link > 0 ? link : 0;
}

void L::makeViewportHeaderRecords() {
  const std::vector<R12TableRecord>& records = table(fmt::kVxTable).records;
  if (records.empty() || !database_) return;
  KvDbObjectId& tableId = kvdbRawHeader(database_).ids.vxTable;
  KvSmartPtr<KvDbVXTable> vxTable;
  if (tableId.isNull()) {
    vxTable = KvDbVXTable::createInstance();
    tableId = database_->addObject(vxTable.get(), KvDbObjectId());
  } else {
    vxTable = KvSmartPtr<KvDbVXTable>::fromObject(tableId.openOrThrow(KvDb::openForWriting).get());
    if (!vxTable->newIterator()->done()) return;
  }
  // Links name records by their position in the file's table; pruned records take no place in
  // the drawing and are linked to by nobody.
  std::vector<KvSmartPtr<KvDbVXTableRecord>> made(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].erased) continue;
    made[i] = KvDbVXTableRecord::createInstance();
    vxTable->addRecord(made[i].get());
    made[i]->setViewportOn((records[i].flags & 0x01) != 0);
  }
  // Without handles the records name their viewports by the order the build read them in.
  std::vector<KvDbObjectId> inOrder;
  if (!held_.handlesPresent && viewportsBuilt_ > 0) {
    inOrder = viewportsInBuildOrder();
    if (inOrder.size() != size_t(viewportsBuilt_)) {
      KvString text;
      text.setFormatted(u"%d viewport records were read but the drawing holds %d viewports; the "
                        u"viewport entity header records are left without their viewports.",
                        int(viewportsBuilt_), int(inOrder.size()));
      warn(text);
      inOrder.clear();
    }
  }
  KvRxClass* viewportClass = kvdbBuiltinClass(KvDbBuiltinType::kViewport);
  for (size_t i = 0; i < records.size(); ++i) {
    const R12TableRecord& r = records[i];
    if (!made[i]) continue;
    const size_t link = size_t(r.viewportLink);
    if (link > 0 && link < made.size() && link != i && made[link])
      made[i]->putNextRecordId(made[link]->id());
    KvDbObjectId viewport;
    if (r.viewportHandle)
      viewport = database_->getObjectIdByHandle(KvDbHandle(r.viewportHandle));
    else if (r.viewportOrdinal > 0 && size_t(r.viewportOrdinal) <= inOrder.size())
      viewport = inOrder[size_t(r.viewportOrdinal) - 1];
    if (viewport.isNull()) continue;
    // A handle that a damaged file gave twice may name another kind of object.
    const KvRxClass* found = viewport.objectClass();
    if (!viewportClass || !found || !found->derivesFrom(viewportClass)) {
      KvString text;
      text.setFormatted(u"Viewport entity header record %d names an object that is no viewport; "
                        u"the record is left without its viewport.",
                        int(i));
      warn(text);
      continue;
    }
    made[i]->putViewportId(viewport);
    // The file keeps the link in the name; the drawing names the first viewport's record "1".
    made[i]->putName(r.viewportNumber == 1 ? KvString(u"1") : KvString());
    if (r.viewportNumber == held_.currentViewport)
      kvdbRawHeader(database_).ids.currentViewportEntity = made[i]->id();
    // The viewport class lives above this library: the module that owns it links the viewport
    // back to its record, when it is loaded (the save-time rebuild does so otherwise).
    kvdbRunObjectStep(kvdbLinkViewportToVXRecordStep, made[i].get(), 0);
  }
}

std::vector<KvDbObjectId> L::viewportsInBuildOrder() const {
  std::vector<KvDbObjectId> viewports;
  KvRxClass* viewportClass = kvdbBuiltinClass(KvDbBuiltinType::kViewport);
  if (!viewportClass || !database_ || database_->blockTableId().isNull()) return viewports;
  const KvSmartPtr<KvDbSymbolTable> blocks =
      KvDbSymbolTable::cast(database_->blockTableId().openOrThrow().get());
  if (!blocks) return viewports;
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done();
       it->step()) {
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(it->recordId().openOrThrow().get());
    if (!block) continue;
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      const KvRxClass* found = id.objectClass();
      if (found && found->derivesFrom(viewportClass)) viewports.push_back(id);
    }
  }
  std::sort(viewports.begin(), viewports.end(), [](const KvDbObjectId& a, const KvDbObjectId& b) {
    return a.handle() < b.handle();
  });
  return viewports;
}

// --- names --------------------------------------------------------------------------------------

R12TableRecord* L::findRecordNamed(int kind, const std::string& name) {
  const std::unordered_map<std::string, size_t>& names = recordsByName_[kind - 1];
  const auto it = names.find(kvr12write::upper(name));
  std::vector<R12TableRecord>& records = table(kind).records;
  return it == names.end() || it->second >= records.size() ? nullptr : &records[it->second];
}

void L::appendMadeUpRecord(int kind, R12TableRecord record) {
  std::vector<R12TableRecord>& records = table(kind).records;
  recordsByName_[kind - 1].emplace(kvr12write::upper(record.name), records.size());
  records.push_back(std::move(record));
}

void L::completeRecordName(int kind, R12TableRecord& record, int32_t index) {
  using kvr12write::upper;
  if (kind == fmt::kVxTable) return;
  std::unordered_map<std::string, size_t>& names = recordsByName_[kind - 1];
  const size_t position = table(kind).records.size();
  auto taken = [&](const std::string& candidate) { return names.count(upper(candidate)) != 0; };
  auto join = [&] { names.emplace(upper(record.name), position); };
  if (kind == fmt::kBlockTable) {
    if (record.name.empty()) {
      // Anonymous blocks need names of their own in the drawing the groups build.
      record.flags |= 0x01;
      int n = index;
      std::string name;
      do name = "*U" + std::to_string(n++);
      while (taken(name));
      record.name = name;
      join();
      return;
    }
    if (record.name[0] == '*') {
      join();
      return;
    }
  } else if (record.name.empty()) {
    record.name = "$TEMP_REC" + std::to_string(index);
    if (kind == fmt::kVportTable) {
      join();
      return;
    }
  } else if (kind == fmt::kVportTable) {
    join();
    return;
  }
  const auto found = names.find(upper(record.name));
  if (found == names.end()) {
    join();
    return;
  }
  // A reference, unlike the iterator, outlives the index growing.
  size_t& holder = found->second;
  R12TableRecord& existing = table(kind).records[holder];
  std::string candidate = record.name;
  const std::string suffix = "_" + std::to_string(index);
  while (taken(candidate)) candidate += suffix;
  const bool existingOptional = existing.flags & fmt::kRecordKeptIfReferenced;
  const bool recordOptional = record.flags & fmt::kRecordKeptIfReferenced;
  const std::string repeated = record.name;
  // The record kept only when referenced gives way: the other keeps the name the file gave it.
  if (existingOptional) {
    existing.name = candidate;
    const size_t existingPosition = holder;
    holder = position;
    names.emplace(upper(candidate), existingPosition);
  } else {
    record.name = candidate;
    join();
  }
  if (!existingOptional && !recordOptional) reportDuplicateName(kind, repeated);
}

void L::reportDuplicateName(int kind, const std::string& name) {
  // The class alone names the record, without a handle: the record becomes an object only when
  // the drawing is built from the groups, after every name is settled.
  KvString text;
  text.setFormatted(u"%ls: Duplicate record name \"%ls\" - Repaired",
                    KvString(tableClassName(kind), kvCodePageUtf8).c_str(),
                    KvString(name.c_str(), kvCodePageUtf8).c_str());
  warn(text);
}

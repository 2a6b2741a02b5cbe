// A table's record as Release 2010 and later files hold it, taken apart field by field by a reader
// of its own that trusts nothing: the common entity and block reference fields, the preserved
// values, the table content with its columns, rows, cells, contents, formats and merged ranges,
// the break data and the row ranges. Every count in front of a list must be the number of items
// the list holds, each in the part of the record its kind goes to (data, strings, handles), and
// the three parts must end where their last item does, the record's padding clear. 2018 files
// hold the record of 2013 files, as the 2018 drawings of the program that made the format do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KvBitData.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbField.h"
#include "KvDbFileType.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDwgPagedFileParts.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvMemoryStream.h"
#include "KvqCorpusSupport.h"
#include "KvValue.h"

namespace kvdwgtablerecordformattest {

namespace {

// What the hold read of the table's lists.
struct TableCounts {
  int32_t columns = -1;
  int32_t rows = -1;
  int32_t mergedRanges = -1;
  int32_t fieldIds = -1;
  int32_t fieldContents = 0;
  int32_t rowRanges = -1;
  int32_t cellStyles = -1;
  std::vector<std::array<int32_t, 4>> ranges;
};

// The strict reader: each field read from its part, each count checked against what follows it.
// The first breach found is kept; reading goes on only as long as nothing has been found.
class TableRecordHold : public TableCounts {
 public:
  TableRecordHold(KvDwgR24FileSplitStream& in, KvDb::DwgVersion version)
      : in_(in), version_(version) {}

  std::string breach;
  uint64_t paddingBits = 0;  // of the handle part, after its last reference

  enum class Kind { kTable, kTemplate, kStyle };
  // The fields of a table entity's record, of a table content object's (a table template) or of
  // a table style's.
  void holdRecord(Kind kind = Kind::kTable) {
    try {
      if (kind == Kind::kTemplate) {
        commonObjectFields();
        contentBlocks(false);
      } else if (kind == Kind::kStyle) {
        commonObjectFields();
        styleFields();
      } else {
        commonEntityFields();
        blockReferenceFields();
        tableFields();
      }
    } catch (const KvError& e) {
      fail("a read failed (" + std::string(e.fullText().toAnsi()) + ") at data bit " +
           std::to_string(in_.bitPosition()));
    }
    if (!breach.empty()) return;
    if (in_.bitPosition() != in_.endOfData())
      fail("the data end at bit " + std::to_string(in_.endOfData()) + ", the fields at bit " +
           std::to_string(in_.bitPosition()));
    else if (!in_.stringsFullyRead())
      fail("strings are left in the string part after the last field");
    else if (in_.handleBitsLeft() >= 8)
      fail(std::to_string(in_.handleBitsLeft()) + " bits of handles are left after the last field");
    // What is left is the padding to the record's last byte, which must be clear.
    paddingBits = in_.handleBitsLeft();
    while (breach.empty() && in_.handleBitsLeft() > 0)
      if (in_.handleStream().readB()) fail("the padding after the handles is not clear");
  }

 private:
  void fail(const std::string& what) {
    if (breach.empty()) breach = what;
  }
  // A count read in front of a list: never negative, and each item takes at least the bits
  // given of the data that is left.
  int32_t count(const char* what, int64_t leastBits) {
    const int32_t n = in_.readInt32();
    if (n < 0) {
      fail(std::string(what) + " count " + std::to_string(n));
      throw KvError(eDwgObjectImproperlyRead);
    }
    if (leastBits > 0 && int64_t(n) * leastBits > int64_t(in_.endOfData() - in_.bitPosition())) {
      fail(std::string(what) + " count " + std::to_string(n) + " is more than the " +
           std::to_string(in_.endOfData() - in_.bitPosition()) + " data bits left can hold");
      throw KvError(eDwgObjectImproperlyRead);
    }
    return n;
  }
  void reference(const char* what, uint8_t expectedCode = 0) {
    uint8_t code = 0;
    in_.handleStream().readHandleRef(code);
    if (expectedCode && code != expectedCode)
      fail(std::string(what) + " reference has the code " + std::to_string(code) + ", not " +
           std::to_string(expectedCode));
  }
  void color() {  // the full form: index, packed colour, flags, then the names it announces
    in_.readInt16();
    in_.readInt32();
    const uint8_t flags = in_.readUInt8();
    if (flags & 1) in_.readString();
    if (flags & 2) in_.readString();
  }

  // The newer record of a table style: the table-level cell style, then the named cell styles,
  // the first three keyed 1, 2 and 3.
  void styleFields() {
    in_.readUInt8();
    in_.readString();
    in_.readInt32();
    in_.readInt32();
    reference("template", 3);
    tableFormat();
    in_.readInt32();
    in_.readInt32();
    in_.readString();
    cellStyles = count("cell style", 20);
    for (int32_t i = 0; i < cellStyles && breach.empty(); ++i) {
      const int32_t key = in_.readInt32();
      tableFormat();
      const int32_t id = in_.readInt32();
      in_.readInt32();
      in_.readString();
      if (i < 3 ? key != i + 1 : key != id)
        fail("cell style entry " + std::to_string(i) + " has the key " + std::to_string(key));
    }
  }

  void commonObjectFields() {
    reference("owner");
    const int32_t reactors = count("reactor", 0);
    for (int32_t i = 0; i < reactors; ++i)
      reference("reactor", 4);
    if (!in_.readBool()) reference("extension dictionary", 3);
    if (version_ > KvDb::DwgVersion(29)) in_.readBool();  // data storage
  }

  void commonEntityFields() {
    const int mode = (in_.readBool() ? 2 : 0) | (in_.readBool() ? 1 : 0);
    if (mode == 0) reference("owner");
    const int32_t reactors = count("reactor", 0);
    for (int32_t i = 0; i < reactors; ++i)
      reference("reactor", 4);
    if (!in_.readBool()) reference("extension dictionary", 3);
    if (version_ > KvDb::DwgVersion(29)) in_.readBool();  // data storage
    const int16_t colorWord = in_.readInt16();
    if (colorWord & 0x8000) {
      if (colorWord & 0x4000)
        reference("colour");
      else
        in_.readInt32();
    }
    if (colorWord & 0x2000) in_.readInt32();
    in_.readDouble();  // linetype scale
    reference("layer", 5);
    if (linetypeLikeFlags() == 3) reference("linetype", 5);
    if (linetypeLikeFlags() == 3) reference("material", 5);
    in_.readUInt8();  // shadows
    const int low = in_.readBool() ? 1 : 0;
    const int high = in_.readBool() ? 2 : 0;
    if ((low | high) == 3) reference("plot style", 5);
    for (int i = 0; i < 3; ++i)
      if (in_.readBool()) reference("visual style", 5);
    in_.readInt16();  // invisibility
    in_.readUInt8();  // lineweight
  }
  int linetypeLikeFlags() { return (in_.readBool() ? 2 : 0) | (in_.readBool() ? 1 : 0); }

  void blockReferenceFields() {
    in_.readPoint3d();
    const bool first = in_.readBool();
    const bool second = in_.readBool();
    if (!(first && second)) {
      if (second) {
        in_.readDoubleWithDefault(1.0);
        in_.readDoubleWithDefault(1.0);
      } else {
        const double x = in_.readRawDouble();
        if (!first) {
          in_.readDoubleWithDefault(x);
          in_.readDoubleWithDefault(x);
        }
      }
    }
    in_.readDouble();    // rotation
    in_.readVector3d();  // normal
    reference("block record", 5);
    if (in_.readBool()) {
      const int32_t owned = count("attribute", 0);
      for (int32_t i = 0; i < owned; ++i)
        reference("attribute", 3);
      reference("sequence end", 3);
    }
  }

  void tableFields() {
    in_.readUInt8();
    reference("preserved");
    in_.readInt32();
    if (version_ >= KvDb::DwgVersion(30))
      in_.readInt32();
    else
      in_.readBool();
    contentBlocks(true);
    in_.readInt16();
    breakData();
  }

  // The linked data, the linked table data, the formatted table data and the table content, as
  // a table entity embeds them or an object of its own (a table template) holds them after its
  // common fields.
  void contentBlocks(bool embedded) {
    in_.readString();
    in_.readString();
    columns = count("column", 12);
    for (int32_t c = 0; c < columns && breach.empty(); ++c) {
      in_.readString();
      in_.readInt32();
      dataMap();
      tableFormat();
      in_.readInt32();
      in_.readDouble();
    }
    rows = count("row", 12);
    for (int32_t r = 0; r < rows && breach.empty(); ++r) {
      const int32_t cells = count("cell", 16);
      if (cells != columns)
        fail("row " + std::to_string(r) + " counts " + std::to_string(cells) + " cells in " +
             std::to_string(columns) + " columns");
      for (int32_t c = 0; c < cells && breach.empty(); ++c)
        cell();
      in_.readInt32();
      dataMap();
      tableFormat();
      in_.readInt32();
      in_.readDouble();
    }
    fieldIds = count("field id", 0);
    for (int32_t i = 0; i < fieldIds; ++i)
      reference("field", 3);
    // An object of its own lists its fields always, a table's own content only in files after
    // 2010: once for each field content of its cells.
    const int32_t listed = !embedded || version_ > KvDb::DwgVersion(29) ? fieldContents : 0;
    if (fieldIds != listed)
      fail("the field id count is " + std::to_string(fieldIds) + " where the cells hold " +
           std::to_string(fieldContents) + " field contents");
    tableFormat();
    mergedRanges = count("merged range", 8);
    for (int32_t i = 0; i < mergedRanges && breach.empty(); ++i) {
      const int32_t top = in_.readInt32(), left = in_.readInt32();
      const int32_t bottom = in_.readInt32(), right = in_.readInt32();
      ranges.push_back({top, left, bottom, right});
      if (top < 0 || left < 0 || bottom < top || right < left || bottom >= rows ||
          right >= columns)
        fail("merged range " + std::to_string(i) + " (" + std::to_string(top) + "," +
             std::to_string(left) + ")-(" + std::to_string(bottom) + "," + std::to_string(right) +
             ") is not a range of the " + std::to_string(rows) + " x " + std::to_string(columns) +
             " grid");
    }
    reference("table style", 5);
  }

  void breakData() {
    in_.readVector3d();
    if (in_.readInt32() != 0) {
      in_.readInt32();
      in_.readInt32();
      in_.readDouble();
      in_.readInt32();
      in_.readInt32();
      const int32_t positions = count("break position", 0);
      for (int32_t i = 0; i < positions; ++i) {
        in_.readVector3d();
        in_.readDouble();
        in_.readInt32();
      }
    }
    rowRanges = count("row range", 0);
    for (int32_t i = 0; i < rowRanges; ++i) {
      in_.readVector3d();
      in_.readInt32();
      in_.readInt32();
    }
  }

  void dataMap() {
    const int32_t entries = count("data map entry", 4);
    for (int32_t i = 0; i < entries; ++i) {
      in_.readString();
      value();
    }
  }
  void countedBytes(const char* what) {
    const int32_t n = count(what, 8);
    for (int32_t i = 0; i < n; ++i)
      in_.readUInt8();
  }
  void value() {
    const int32_t flags = in_.readInt32();
    const int32_t type = in_.readInt32();
    if ((flags & 1) == 0) {
      switch (type) {
        case KvValue::dtUnknown:
        case KvValue::dtLong: in_.readInt32(); break;
        case KvValue::dtDouble: in_.readDouble(); break;
        case KvValue::dtString:
        case KvValue::dtDate:
        case KvValue::dtPoint2d:
        case KvValue::dtPoint3d:
        case KvValue::dtGeneral: countedBytes("value byte"); break;
        case KvValue::dtObjectId: reference("value"); break;
        default: break;
      }
    }
    in_.readInt32();
    in_.readString();
    in_.readString();
  }
  void tableFormat() {
    in_.readInt32();
    if (in_.readInt16() == 0) return;
    in_.readInt32();
    in_.readInt32();
    color();
    for (int i = 0; i < 5; ++i)
      in_.readInt32();
    in_.readString();
    in_.readDouble();
    in_.readDouble();
    in_.readInt32();
    color();
    reference("text style", 5);
    in_.readDouble();
    if (in_.readInt16() == 1)
      for (int i = 0; i < 6; ++i)
        in_.readDouble();
    const int32_t grids = count("grid format", 8);
    for (int32_t i = 0; i < grids && breach.empty(); ++i) {
      if (in_.readInt32() == 0) continue;
      in_.readInt32();
      in_.readInt32();
      color();
      in_.readInt32();
      reference("grid linetype", 5);
      in_.readInt32();
      in_.readDouble();
    }
  }
  void cell() {
    in_.readInt32();
    in_.readString();
    in_.readInt32();
    dataMap();
    if (in_.readInt32() != 0) {
      reference("data link", 5);
      in_.readInt32();
      in_.readInt32();
      in_.readInt32();
    }
    const int32_t contents = count("content", 6);
    for (int32_t i = 0; i < contents && breach.empty(); ++i) {
      const int32_t kind = in_.readInt32();
      if (kind == 1) value();
      if (kind == 2) ++fieldContents;
      if (kind == 2 || kind == 4) reference("content", 5);
      const int32_t attributes = count("attribute", 2);
      for (int32_t a = 0; a < attributes; ++a) {
        reference("attribute definition", 4);
        in_.readString();
        if (in_.readInt32() != a + 1)
          fail("attribute " + std::to_string(a) + " of a content is not numbered " +
               std::to_string(a + 1));
      }
      if (in_.readInt16() != 0) {
        for (int k = 0; k < 4; ++k)
          in_.readInt32();
        in_.readString();
        in_.readDouble();
        in_.readDouble();
        in_.readInt32();
        color();
        reference("content text style", 5);
        in_.readDouble();
      }
    }
    tableFormat();
    in_.readInt32();
    if (in_.readInt32() == 0) return;
    in_.readInt32();
    in_.readDouble();
    in_.readDouble();
    const int32_t geometries = count("content geometry", 22);
    reference("table geometry", 4);
    for (int32_t g = 0; g < geometries; ++g) {
      in_.readVector3d();
      in_.readVector3d();
      for (int k = 0; k < 4; ++k)
        in_.readDouble();
      in_.readInt32();
    }
  }

  KvDwgR24FileSplitStream& in_;
  KvDb::DwgVersion version_;
};

using kvdwgpagedfileparts::FileRecord;
using kvdwgpagedfileparts::PagedFileParts;

// A record of a 2010 or later file opened as its readers open it, its own handle read: false
// when the record is not the handle's.
bool openRecord(KvDwgR24FileSplitStream& in, const PagedFileParts& parts, const FileRecord& record,
                uint64_t handle) {
  const uint64_t bits = 8 * uint64_t(record.bytes.length());
  if (record.bytes.isEmpty() || record.handleBits > bits) return false;
  in.setController(parts.controller());
  in.openObjectForRead(record.bytes, bits);
  in.setRecordEndOfData(bits - record.handleBits);
  in.readObjectType();
  in.seekHandleStream();
  return in.readHandle().value() == handle;
}

// Extended data lies in the data part, each application's bytes counted in front of them.
void skipExtendedData(KvDwgR24FileSplitStream& in) {
  for (int16_t size = in.readInt16(); size != 0; size = in.readInt16()) {
    uint8_t code = 0;
    in.readHandleRef(code);
    for (int16_t i = 0; i < size; ++i)
      in.readUInt8();
  }
}

// A table's record of a 2010 or later file in its pieces: the graphics its entity part carries,
// and after them the fields in their three parts (data, strings, handles) as bit texts.
struct TableRecordPieces {
  std::string failure;  // empty when the record was found and taken apart
  std::string breach;   // what the hold found in the record
  std::vector<uint8_t> graphics;
  std::string fields, strings, handles;
};

std::string bitText(const KvBitData& bits) {
  std::string text;
  text.reserve(size_t(bits.bitCount));
  for (uint64_t i = 0; i < bits.bitCount; ++i)
    text.push_back((bits.bytes[int32_t(i / 8)] >> (7 - i % 8)) & 1 ? '1' : '0');
  return text;
}

// The record's parts, held: the handles without the padding after their last reference.
TableRecordPieces tableRecordPieces(KvMemoryStream* file, KvDb::DwgVersion version,
                                    uint64_t handle) {
  TableRecordPieces pieces;
  const PagedFileParts parts(file, version);
  const FileRecord record = parts.record(handle);
  KvStaticRxObject<KvDwgR24FileSplitStream> in, held;
  if (!openRecord(in, parts, record, handle) || !openRecord(held, parts, record, handle)) {
    pieces.failure = "the object map names no record of the table";
    return pieces;
  }
  for (KvDwgR24FileSplitStream* stream : {&in, &held}) {
    skipExtendedData(*stream);
    if (stream->readBool()) {
      pieces.graphics.resize(size_t(stream->readInt64()));
      for (uint8_t& byte : pieces.graphics)
        byte = stream->readUInt8();
    }
  }
  TableRecordHold hold(held, version);
  hold.holdRecord();
  pieces.breach = hold.breach;
  KvBitData bits;
  in.readRemainingBits(bits);
  pieces.fields = bitText(bits);
  in.stringStream().readRemainingBits(bits);
  pieces.strings = bitText(bits);
  in.handleStream().readRemainingBits(bits);
  pieces.handles = bitText(bits);
  pieces.handles.resize(pieces.handles.size() - size_t(hold.paddingBits));
  return pieces;
}

// Where two bit texts part, or "" when they are the same.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  return "they part at bit " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size());
}

// The same fields, strings and handles in two records (their graphics aside).
void expectSameFields(const TableRecordPieces& a, const TableRecordPieces& b) {
  EXPECT_EQ(firstDifference(a.fields, b.fields), "") << "in the fields";
  EXPECT_EQ(firstDifference(a.strings, b.strings), "") << "in the strings";
  EXPECT_EQ(firstDifference(a.handles, b.handles), "") << "in the handles";
}

// Every cell of a table as a reader sees it: its state, each content's kind, value type and
// text (a field's and a block's object by handle) and the merged range it lies in.
std::string cellsOf(const KvDbTable* table) {
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  const int32_t rows = content->numRows(), columns = content->numColumns();
  std::string text = std::to_string(rows) + " x " + std::to_string(columns) + "\n";
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      text += std::to_string(r) + "," + std::to_string(c) + " state " +
              std::to_string(content->fetchCellState(r, c));
      for (int32_t i = 0; i < content->numContents(r, c); ++i) {
        text += " | kind " + std::to_string(content->fetchContentType(r, c, i)) + " type " +
                std::to_string(content->fetchValue(r, c, i, 0).dataType()) + " \"" +
                content->fetchText(r, c, i).toAnsi() + "\"";
        const KvDbObjectId field = content->fetchFieldId(r, c, i);
        if (!field.isNull()) text += " field " + std::string(field.handleText().toAnsi());
        const KvDbObjectId block = content->fetchBlockTableRecordId(r, c, i);
        if (!block.isNull()) text += " block " + std::string(block.handleText().toAnsi());
      }
      if (content->isMergedCell(r, c)) {
        const KvCellRange m = content->fetchMergedRange(r, c);
        text += " | merged " + std::to_string(m.topRow) + "," + std::to_string(m.leftColumn) +
                "-" + std::to_string(m.bottomRow) + "," + std::to_string(m.rightColumn);
      }
      text += "\n";
    }
  return text;
}

// The cells of every table of the drawing, by the table's handle.
std::map<uint64_t, std::string> tablesOf(KvDbDatabase* drawing) {
  std::map<uint64_t, std::string> tables;
  forEachBlockEntityId(drawing, [&](const KvDbObjectId& id) {
    if (const KvDbTablePtr table = KvDbTable::query(id.openOrThrow().get()))
      tables[id.handle().value()] = cellsOf(table.get());
  });
  return tables;
}

// A cell text of many lines in its cell, longer than one DXF string group.
const char* const kLongText =
    "A cell text far longer than its cell is wide, which the table wraps over many lines: it "
    "names the parts of the drawing, their sizes and their materials, and says where each one "
    "goes, so that whoever reads the table needs no other sheet to build what it shows, and more.";

constexpr KvDb::DwgVersion kTableVersions[] = {KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                               KvDb::kDwgAC1032};

class KvDwgTableRecordFormat : public KvDbDrawingEngineTest<> {
 protected:
  // A table made by the engine in model space: 6 rows and 12 columns of texts, a number, a long
  // text, a field, and merged cells across rows, across columns and over both.
  KvDbObjectId addMergedTable() {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId added =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(table.get());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(6, 12);
    for (int32_t r = 0; r < 6; ++r)
      for (int32_t c = 0; c < 12; ++c)
        table->putTextString(
            r, c, KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    table->tableContent()->putValue(5, 11, KvValue(2.5));
    table->putTextString(2, 1, KvString(kLongText));
    // A field in a cell: files after 2010 list it again as the table's field.
    const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
    field->putFieldCode(KvString(u"shown"), 0);
    KvValue shown;
    shown.assignString(KvString(u"the field's value"));
    field->putValue(shown);
    table->putFieldId(4, 3, database->addObject(field.get(), added));
    table->mergeCells(0, 0, 0, 11);
    table->mergeCells(1, 3, 0, 0);
    table->mergeCells(1, 2, 2, 5);
    table->mergeCells(4, 5, 6, 11);
    table->mergeCells(3, 3, 7, 8);
    return added;
  }

  // The table's record in the drawing saved as the version, held: what the hold found (empty
  // when the record keeps every rule), with the counts it read.
  std::string holdTable(KvDbDatabase* drawing, const KvDbObjectId& id, KvDb::DwgVersion version,
                        TableCounts* counts = nullptr) {
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing, kFileTypeDwg, version);
    if (!file) return "the save failed";
    return holdTableIn(file.get(), id.handle().value(), version, counts);
  }
  // The same for the record of the handle in a file of the version, a table's or the kind's.
  static std::string holdTableIn(KvMemoryStream* file, uint64_t handle, KvDb::DwgVersion version,
                                 TableCounts* counts = nullptr,
                                 TableRecordHold::Kind kind = TableRecordHold::Kind::kTable) {
    const PagedFileParts parts(file, version);
    KvStaticRxObject<KvDwgR24FileSplitStream> in;
    if (!openRecord(in, parts, parts.record(handle), handle))
      return "the object map names no record of the handle";
    skipExtendedData(in);
    if (kind == TableRecordHold::Kind::kTable && in.readBool()) {
      const int64_t graphics = in.readInt64();
      for (int64_t i = 0; i < graphics; ++i)
        in.readUInt8();
    }
    TableRecordHold hold(in, version);
    hold.holdRecord(kind);
    if (counts) *counts = hold;
    return hold.breach;
  }

  // The table's record held in the drawing saved as each of the versions, keeping every rule,
  // and the counts it read handed to check.
  template <class Check>
  void holdTableInEachVersion(KvDbDatabase* drawing, const KvDbObjectId& id, Check check) {
    for (const KvDb::DwgVersion version : kTableVersions) {
      SCOPED_TRACE("version " + std::to_string(int(version)));
      TableCounts counts;
      EXPECT_EQ(holdTable(drawing, id, version, &counts), "");
      check(counts);
    }
  }

  // Each record of the class of the DXF name in the drawing saved as each of the versions, held
  // as the kind and handed to check; the records held are as many as the classes section counts.
  // The fewest records held in one version go to *fewest.
  template <class Check>
  void holdEachRecordOf(KvDbDatabase* drawing, const char* dxfName, TableRecordHold::Kind kind,
                        const std::string& what, Check check, int* fewest = nullptr) {
    for (const KvDb::DwgVersion version : kTableVersions) {
      SCOPED_TRACE("version " + std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing, kFileTypeDwg, version);
      ASSERT_TRUE(file);
      const PagedFileParts parts(file.get(), version);
      const int32_t number = parts.classNumber(dxfName);
      ASSERT_GE(number, 500);
      int held = 0;
      for (const auto& [handle, address] : parts.addresses()) {
        const FileRecord record = parts.record(handle);
        if (parts.typeOf(record) != number) continue;
        SCOPED_TRACE(what + " " + std::to_string(handle));
        KvStaticRxObject<KvDwgR24FileSplitStream> in;
        ASSERT_TRUE(openRecord(in, parts, record, handle));
        skipExtendedData(in);
        TableRecordHold hold(in, version);
        hold.holdRecord(kind);
        EXPECT_EQ(hold.breach, "");
        check(hold);
        ++held;
      }
      EXPECT_EQ(held, parts.classes().at(number).instances);
      if (fewest && (version == kTableVersions[0] || held < *fewest)) *fewest = held;
    }
  }
};

}  // namespace

// A table of 6 rows and 12 columns with merged cells across rows, across columns and over both,
// texts and a number in its cells: its record has as many cells in each row as it has columns,
// the merged ranges it counts, each inside the grid, and parts that end with their last field.
TEST_F(KvDwgTableRecordFormat, ATableWithMergedCellsHoldsItsCountsInEveryRecord) {
  const KvDbObjectId id = addMergedTable();
  holdTableInEachVersion(database.get(), id, [](const TableCounts& counts) {
    EXPECT_EQ(counts.rows, 6);
    EXPECT_EQ(counts.columns, 12);
    EXPECT_EQ(counts.mergedRanges, 5);
    EXPECT_EQ(counts.rowRanges, 1);
    EXPECT_EQ(counts.fieldContents, 1);
  });
}

// A 2018 file holds a table in the record of 2013 files: the 2018 drawings of the other program
// do (the corpus test below), and no field of the table's record depends on a version after
// 2013. The same table saved as 2013 and as 2018 gives the same fields bit for bit, holds the
// 2013-and-later fields where they belong (the 32-bit preserved value in place of the bit of 2010
// files, the fields listed again after the grid), and reads back from the 2018 file with every
// cell the same, the long text and the field among them.
TEST_F(KvDwgTableRecordFormat, ATableIn2018FilesKeepsThe2013RecordAndReadsBackCellForCell) {
  const KvDbObjectId id = addMergedTable();
  const uint64_t handle = id.handle().value();
  const std::string cells = cellsOf(KvDbTable::query(id.openOrThrow().get()).get());
  ASSERT_NE(cells.find(kLongText), std::string::npos);
  ASSERT_NE(cells.find("the field's value\" field "), std::string::npos);
  TableCounts counts;
  ASSERT_EQ(holdTable(database.get(), id, KvDb::kDwgAC1032, &counts), "");
  EXPECT_EQ(counts.fieldIds, 1);
  const KvSmartPtr<KvMemoryStream> of2013 =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1027);
  const KvSmartPtr<KvMemoryStream> of2018 =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_TRUE(of2013 && of2018);
  const TableRecordPieces a = tableRecordPieces(of2013.get(), KvDb::kDwgAC1027, handle);
  const TableRecordPieces b = tableRecordPieces(of2018.get(), KvDb::kDwgAC1032, handle);
  ASSERT_EQ(a.failure, "");
  ASSERT_EQ(b.failure, "");
  expectSameFields(a, b);
  EXPECT_EQ(a.graphics, b.graphics);
  of2018->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(of2018.get());
  ASSERT_TRUE(loaded);
  const KvDbObjectId read = loaded->getObjectIdByHandle(id.handle(), false);
  ASSERT_FALSE(read.isNull());
  const KvDbTablePtr table = KvDbTable::query(read.openOrThrow().get());
  ASSERT_TRUE(table);
  EXPECT_EQ(cellsOf(table.get()), cells);
}

// The table of the development corpus's 2018 drawing: its own record, as the other program wrote
// it, keeps every rule of the hold to its last field (so the 2018 record holds no field that a
// 2013 one lacks) but for the padding after its handles, which that program leaves uncleared;
// so does the record of its table style, with its three cell styles.
// Saved again as 2018 it is its own record: the same graphics, fields, strings and handles, the
// padding cleared. Saved as 2013 and that file saved as 2018, it has the same fields, strings and
// handles; the one difference is the entity's graphics, which a save for an older version records
// anew from the table (the other program's graphics repeat the colour, lineweight, linetype and
// marker in front of every line and text, and its font wraps a text our substitute font breaks).
TEST_F(KvDwgTableRecordFormat, TheCorpus2018TableComesBackFromIts2013CopyWithItsOwnFields) {
  const std::string path = corpusFolder() + "/AC1032_autosan-Drawing2.dwg";
  if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no development corpus drawing " << path;
  const uint64_t handle = 0x45F;
  const std::vector<uint8_t> bytes = readWholeFile(path);
  const KvSmartPtr<KvMemoryStream> original = KvMemoryStream::createNew(4096);
  original->writeBytes(bytes.data(), uint32_t(bytes.size()));
  original->moveTo(0, KvStreamBuf::kBegin);
  const TableRecordPieces own = tableRecordPieces(original.get(), KvDb::kDwgAC1032, handle);
  ASSERT_EQ(own.failure, "");
  EXPECT_EQ(own.breach, "the padding after the handles is not clear");
  ASSERT_FALSE(own.graphics.empty());
  TableCounts style;
  EXPECT_EQ(holdTableIn(original.get(), 0x87, KvDb::kDwgAC1032, &style,
                        TableRecordHold::Kind::kStyle),
            "the padding after the handles is not clear");
  EXPECT_EQ(style.cellStyles, 3);
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
  ASSERT_TRUE(drawing);
  const std::map<uint64_t, std::string> cells = tablesOf(drawing.get());
  ASSERT_EQ(cells.count(handle), 1u);
  EXPECT_EQ(cells.at(handle).substr(0, 6), "4 x 3\n");
  EXPECT_EQ(holdTable(drawing.get(), drawing->getObjectIdByHandle(KvDbHandle(handle), false),
                      KvDb::kDwgAC1032),
            "");

  const KvSmartPtr<KvMemoryStream> again =

      saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_TRUE(again);
  const TableRecordPieces kept = tableRecordPieces(again.get(), KvDb::kDwgAC1032, handle);
  ASSERT_EQ(kept.failure, "");
  EXPECT_EQ(kept.graphics, own.graphics);
  expectSameFields(kept, own);

  const KvSmartPtr<KvMemoryStream> of2013 =

      saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1027);
  ASSERT_TRUE(of2013);
  const KvSmartPtr<KvDbDatabase> older = loadDrawing(of2013.get());
  ASSERT_TRUE(older);
  EXPECT_EQ(tablesOf(older.get()), cells);
  const KvSmartPtr<KvMemoryStream> back = saveDrawing(older.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_TRUE(back);
  const TableRecordPieces copy = tableRecordPieces(back.get(), KvDb::kDwgAC1032, handle);
  ASSERT_EQ(copy.failure, "");
  EXPECT_EQ(copy.breach, "");
  expectSameFields(copy, own);
  // The named difference: graphics recorded anew, which draw the same grid lines and texts.
  EXPECT_FALSE(copy.graphics.empty());
  EXPECT_NE(copy.graphics, own.graphics);
  back->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(back.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(tablesOf(loaded.get()), cells);
}

// Every drawing of the development corpus that holds a table, saved as 2018 and read back: each
// table is there with every cell the same, and its record keeps every rule of the hold.
TEST_F(KvDwgTableRecordFormat, EveryCorpusTableReadsBackFrom2018CellForCell) {
  const std::filesystem::path corpus = std::filesystem::path(corpusFolder()).parent_path();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  // The DWG drawings in which the other reader counts tables, and the DXF drawings that hold a
  // table record (its name on a line of its own, or ending a string of binary DXF).
  std::vector<std::string> paths;
  for (const auto& [name, kinds] : independentCounts(corpusFolder()))
    if (kinds.count("ACAD_TABLE")) paths.push_back((corpus / "dwg" / name).string());
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "dxf")) {
    const std::vector<uint8_t> bytes = readWholeFile(entry.path().string());
    static const std::string kName = "ACAD_TABLE";
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), kName.begin(), kName.end())) != bytes.end(); ++at) {
      const auto after = at + std::ptrdiff_t(kName.size());
      if (after != bytes.end() && (*after == '\r' || *after == '\n' || *after == 0)) {
        paths.push_back(entry.path().string());
        break;
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  int drawings = 0, tables = 0;
  for (const std::string& path : paths) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    SCOPED_TRACE(path);
    const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
    file->writeBytes(bytes.data(), uint32_t(bytes.size()));
    file->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    try {
      drawing->loadFromStream(file.get(), false, nullptr, KvString(), false);
    } catch (const KvError&) {
      continue;  // drawings our reader refuses are the damaged-corpus tests' concern
    }
    const std::map<uint64_t, std::string> cells = tablesOf(drawing.get());
    if (cells.empty()) continue;
    ++drawings;
    tables += int(cells.size());
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1032);
    ASSERT_TRUE(saved);
    for (const auto& [handle, grid] : cells)
      EXPECT_EQ(holdTableIn(saved.get(), handle, KvDb::kDwgAC1032), "")
          << "table " << std::hex << handle;
    saved->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(saved.get());
    ASSERT_TRUE(loaded);
    const std::map<uint64_t, std::string> back = tablesOf(loaded.get());
    EXPECT_EQ(back.size(), cells.size());
    for (const auto& [handle, grid] : cells) {
      const auto found = back.find(handle);
      if (found == back.end()) {
        ADD_FAILURE() << "table " << std::hex << handle << " is not read back";
        continue;
      }
      EXPECT_EQ(found->second, grid) << "table " << std::hex << handle;
    }
  }
  // The corpus holds tables in 2007, 2010 and 2018 drawings.
  EXPECT_GE(drawings, 7);
  EXPECT_GE(tables, 100);
}

// The eighth table of the development corpus's drawing of tables, 6 rows by 12 columns with many
// merged cells, as its record goes to 2010, 2013 and 2018 files.
TEST_F(KvDwgTableRecordFormat, TheCorpusTableWithManyMergedCellsHoldsItsCounts) {
  const std::string path = corpusFolder() + "/AC1024_AutoCAD-mpTables-Tables.dwg";
  if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no development corpus drawing " << path;
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
  ASSERT_TRUE(drawing);
  const KvDbObjectId id = drawing->getObjectIdByHandle(KvDbHandle(0x5B9), false);
  ASSERT_FALSE(id.isNull());
  ASSERT_TRUE(KvDbTable::query(id.openOrThrow().get()));
  holdTableInEachVersion(drawing.get(), id, [](const TableCounts& counts) {
    EXPECT_EQ(counts.rows, 6);
    EXPECT_EQ(counts.columns, 12);
    EXPECT_EQ(counts.mergedRanges, 13);
  });
}

// The table templates of the same drawing, which its table styles own in these files: each
// template's record holds the counts of its grid as a table's does.
TEST_F(KvDwgTableRecordFormat, TheCorpusTableTemplatesHoldTheirCounts) {
  const std::string path = corpusFolder() + "/AC1024_AutoCAD-mpTables-Tables.dwg";
  if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no development corpus drawing " << path;
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
  ASSERT_TRUE(drawing);
  int fewest = 0;
  ASSERT_NO_FATAL_FAILURE(holdEachRecordOf(
      drawing.get(), "TABLETEMPLATE", TableRecordHold::Kind::kTemplate, "table template",
      [](const TableRecordHold& hold) {
        EXPECT_GE(hold.rows, 1);
        EXPECT_GE(hold.columns, 1);
      },
      &fewest));
  EXPECT_GT(fewest, 0);
}

// The table styles of the same drawing, each with its cell styles, as the newer record holds them.
TEST_F(KvDwgTableRecordFormat, TheCorpusTableStylesHoldTheirCellStyles) {
  const std::string path = corpusFolder() + "/AC1024_AutoCAD-mpTables-Tables.dwg";
  if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no development corpus drawing " << path;
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
  ASSERT_TRUE(drawing);
  holdEachRecordOf(drawing.get(), "TABLESTYLE", TableRecordHold::Kind::kStyle, "table style",
                   [](const TableRecordHold& hold) { EXPECT_GE(hold.cellStyles, 3); });
}

}  // namespace kvdwgtablerecordformattest


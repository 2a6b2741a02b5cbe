// Release 12 family DWG files made byte by byte from the file layout, for the tests and the fuzz
// target of the R12 loader: older versions and damaged layouts, which the program's writer never
// makes.
#ifndef KV_DWG_R12_TEST_FILE_H
#define KV_DWG_R12_TEST_FILE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KvDwgCrc.h"
#include "KvDwgR12Format.h"

namespace KvDwgR12TestFile {

namespace fmt = KvDwgR12Format;

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& i8(int value) {
    v.push_back(uint8_t(value));
    return *this;
  }
  Bytes& i16(int value) {
    i8(value & 0xFF);
    return i8((value >> 8) & 0xFF);
  }
  Bytes& i32(int64_t value) {
    i16(int(value & 0xFFFF));
    return i16(int((value >> 16) & 0xFFFF));
  }
  Bytes& d(double value) {
    uint8_t b[8];
    std::memcpy(b, &value, 8);
    v.insert(v.end(), b, b + 8);
    return *this;
  }
  Bytes& pt(double x, double y) { return d(x).d(y); }
  Bytes& pt(double x, double y, double z) { return d(x).d(y).d(z); }
  Bytes& text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) i8(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  Bytes& str(const std::string& s) {
    i16(int(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const Bytes& other) {
    v.insert(v.end(), other.v.begin(), other.v.end());
    return *this;
  }
  size_t size() const { return v.size(); }
};

// One entity record: the common part comes from the fields, the body is given.
struct Record {
  uint8_t kind = 0;
  uint8_t flags = 0;
  int16_t layer = 0;
  uint16_t opts = 0;
  uint8_t extra = 0;
  Bytes xdata;
  int color = -1;
  int linetype = -1;
  bool hasElevation = false;
  double elevation = 0.0;
  uint64_t handle = 0;
  bool paperSpace = false;
  Bytes body;
};

class R12File {
 public:
  explicit R12File(const char* version = "AC1009", int16_t extent = 205)
      : version_(version), extent_(extent) {
    number_ = std::string(version) == "AC1009" ? 16 : std::string(version) == "AC1006" ? 13 : 11;
  }

  int number() const { return number_; }

  // A table record with its own fields behind flags, name and (version 14 on) xref index.
  void record(int kind, uint8_t flags, const std::string& name, const Bytes& fields = Bytes()) {
    tables_[kind].push_back({flags, name, fields, -1});
  }
  // A block record whose definition holds these entity records (block begin and end added).
  void block(const std::string& name, std::vector<Record> entities, uint8_t flags = 0) {
    tables_[fmt::kBlockTable].push_back({flags, name, Bytes(), int(blocks_.size())});
    blocks_.push_back(std::move(entities));
  }
  Bytes encode(const Record& r) const {
    Bytes common;
    if (r.color >= 0) common.i8(r.color);
    if (r.linetype >= 0) {
      if (number_ > 13)
        common.i16(r.linetype);
      else
        common.i8(r.linetype);
    }
    uint8_t flags = r.flags;
    if (r.hasElevation) {
      flags |= fmt::kHasElevation;
      common.d(r.elevation);
    }
    if (r.color >= 0) flags |= fmt::kHasColor;
    if (r.linetype >= 0) flags |= fmt::kHasLinetype;
    if (r.handle && number_ >= 12) {
      flags |= fmt::kHasHandle;
      Bytes h;
      for (int shift = 56; shift >= 0; shift -= 8)
        if ((r.handle >> shift) || h.size() || shift == 0) h.i8(int((r.handle >> shift) & 0xFF));
      common.i8(int(h.size())).raw(h);
    }
    uint8_t extra = r.extra;
    if (r.xdata.size()) extra |= fmt::kHasXData;
    if (r.paperSpace) {
      extra |= fmt::kHasPaperSpaceWord;
      common.i16(1);
    }
    if (extra) flags |= fmt::kHasExtraFlags;
    Bytes head;
    head.i16(r.layer).i16(r.opts);
    if (extra) head.i8(extra);
    if (extra & fmt::kHasXData) head.i16(int(r.xdata.size())).raw(r.xdata);
    const size_t crc = number_ > 13 ? 2 : 0;
    const size_t length = 4 + head.size() + common.size() + r.body.size() + crc;
    Bytes out;
    out.i8(r.kind).i8(flags).i16(int(length)).raw(head).raw(common).raw(r.body);
    if (crc) out.i16(kvdbCrc16(fmt::kEntityCrcSeed, out.v.data(), out.size()));
    return out;
  }
  void entity(const Record& r) { entities_.push_back(encode(r)); }
  // Raw bytes in the entity section (jumps, damaged records).
  void entityBytes(const Bytes& b) { entities_.push_back(b); }
  void extraBytes(const Bytes& b) { extras_.push_back(b); }
  void headerInt16(size_t offset, int value) { header16_[offset] = value; }

  std::string build() const;
  // Offsets of the sections in the last build.
  mutable size_t entitiesStart = 0;
  mutable size_t extrasStart = 0;

 private:
  struct TableRecord {
    uint8_t flags;
    std::string name;
    Bytes fields;
    int blockIndex;
  };
  std::string version_;
  int16_t extent_;
  int number_;
  std::map<int, std::vector<TableRecord>> tables_;
  std::vector<std::vector<Record>> blocks_;
  std::vector<Bytes> entities_;
  std::vector<Bytes> extras_;
  std::map<size_t, int> header16_;
};

inline void put16(std::vector<uint8_t>& b, size_t at, int value) {
  b[at] = uint8_t(value & 0xFF);
  b[at + 1] = uint8_t((value >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& b, size_t at, int64_t value) {
  put16(b, at, int(value & 0xFFFF));
  put16(b, at + 2, int((value >> 16) & 0xFFFF));
}

inline std::string R12File::build() const {
  std::vector<uint8_t> b(fmt::kHeaderCrcOffset + 2, 0);
  std::memcpy(b.data(), version_.data(), version_.size());
  put16(b, fmt::kHeaderExtentOffset, extent_);
  for (const auto& [offset, value] : header16_) put16(b, offset, value);
  // The entity section.
  b.insert(b.end(), fmt::kEntitySectionBegin, fmt::kEntitySectionBegin + 16);
  entitiesStart = b.size();
  for (const Bytes& e : entities_) b.insert(b.end(), e.v.begin(), e.v.end());
  const size_t entitiesEnd = b.size();
  b.insert(b.end(), fmt::kEntitySectionEnd, fmt::kEntitySectionEnd + 32);
  // The block entity section, one definition after the other.
  std::vector<size_t> blockOffsets;
  Bytes blockSection;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    blockOffsets.push_back(blockSection.size());
    Record begin;
    begin.kind = fmt::kBlockBegin;
    begin.body.pt(0.0, 0.0);
    blockSection.raw(encode(begin));
    for (const Record& r : blocks_[i]) blockSection.raw(encode(r));
    Record end;
    end.kind = fmt::kBlockEnd;
    blockSection.raw(encode(end));
  }
  // The tables: descriptor offsets by kind.
  const std::map<int, size_t> descriptors = {
      {fmt::kBlockTable, 44},    {fmt::kLayerTable, 54},     {fmt::kStyleTable, 64},
      {fmt::kLinetypeTable, 74}, {fmt::kViewTable, 84},      {fmt::kUcsTable, 0x3EF},
      {fmt::kVportTable, 0x500}, {fmt::kAppIdTable, 0x512},  {fmt::kDimStyleTable, 0x522},
      {fmt::kVxTable, 0x69F}};
  for (const auto& [kind, records] : tables_) {
    const size_t size = size_t(fmt::kTableRecordSizes[kind - 1]);
    b.insert(b.end(), fmt::kTableSentinels[kind - 1], fmt::kTableSentinels[kind - 1] + 32);
    const size_t address = b.size();
    for (const TableRecord& r : records) {
      Bytes rec;
      rec.i8(r.flags).text(r.name, 32);
      if (number_ > 13) rec.i16(-1);
      if (r.blockIndex >= 0)
        rec.i32(int64_t(blockOffsets[size_t(r.blockIndex)]) | 0x40000000);
      else
        rec.raw(r.fields);
      rec.v.resize(size, 0);
      b.insert(b.end(), rec.v.begin(), rec.v.end());
    }
    const size_t at = descriptors.at(kind);
    put16(b, at, int(size));
    put32(b, at + 2, int64_t(records.size()));
    put32(b, at + 6, int64_t(address));
  }
  const size_t blocksStart = b.size();
  b.insert(b.end(), blockSection.v.begin(), blockSection.v.end());
  extrasStart = b.size();
  for (const Bytes& e : extras_) b.insert(b.end(), e.v.begin(), e.v.end());
  const size_t extrasSize = b.size() - extrasStart;
  put32(b, 20, int64_t(entitiesStart));
  put32(b, 24, int64_t(entitiesEnd));
  put32(b, 28, int64_t(blocksStart));
  put32(b, 32, int64_t(blockSection.size()) | 0x40000000);
  put32(b, 36, int64_t(extrasStart));
  put32(b, 40, int64_t(extrasSize));
  put16(b, fmt::kHeaderCrcOffset,
        kvdbCrc16(0, b.data(), fmt::kHeaderCrcOffset) ^ fmt::kHeaderCrcXor);
  return std::string(b.begin(), b.end());
}

}  // namespace KvDwgR12TestFile

#endif  // KV_DWG_R12_TEST_FILE_H

#include "KvDsDataStorageReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvDsDatabaseStorage.h"
#include "KvDsObject.h"
#include "KvDsDataStorageFormat.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

using namespace KvDsFormat;

namespace {

class Reader {
 public:
  explicit Reader(KvStreamBuf& stream) : stream_(stream), size_(stream.size()) {}

  void seek(uint64_t at) {
    if (at > size_) kvThrowError(eDwgObjectImproperlyRead);
    stream_.moveTo(int64_t(at), KvStreamBuf::kBegin);
  }
  uint64_t position() { return stream_.position(); }
  uint64_t remaining() { return size_ - std::min(size_, position()); }
  uint64_t size() const { return size_; }
  void bytes(void* out, uint64_t count) {
    if (count > remaining()) kvThrowError(eDwgObjectImproperlyRead);
    stream_.readBytes(out, uint32_t(count));
  }
  uint32_t u32() {
    uint8_t b[4];
    bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint64_t u64() {
    const uint64_t low = u32();
    return low | uint64_t(u32()) << 32;
  }
  // A count of items of itemSize bytes each, bounded by the bytes that remain.
  uint32_t count(uint64_t itemSize) {
    const uint32_t n = u32();
    if (uint64_t(n) * itemSize > remaining()) kvThrowError(eDwgObjectImproperlyRead);
    return n;
  }
  std::string cString() {
    std::string text;
    for (;;) {
      uint8_t c;
      bytes(&c, 1);
      if (c == 0) return text;
      if (text.size() == kMaxNameSize - 1) kvThrowError(eDwgObjectImproperlyRead);
      text.push_back(char(c));
    }
  }

 private:
  KvStreamBuf& stream_;
  uint64_t size_;
};

struct SegmentHeader {
  uint64_t start = 0;
  uint32_t size = 0;
  uint32_t tableWord = 0;  // schidx, schdat: string table; in units of 16 bytes
  uint32_t dataWord = 0;   // _data_: data area; in units of 16 bytes
};

struct DatIdxEntry {
  uint32_t segment, entryOffset, schema;
  uint32_t number;  // its place in datidx
};

class DataStorage {
 public:
  DataStorage(KvStreamBuf& stream, KvDsRecordIndex& index, bool leaveInFile,
              KvDsLeftOut* leftOut, std::vector<KvDs::SearchSchemaEntry>* searchList)
      : in_(stream),
        index_(index),
        leaveInFile_(leaveInFile),
        leftOut_(leftOut),
        searchList_(searchList) {}

  void read() {
    uint32_t header[kHeaderWords];
    for (uint32_t& word : header)
      word = in_.u32();
    // The segment index sized from the stream header: its own header comes first.
    in_.seek(uint64_t(header[kWordSegIdxOffset]) + kSegmentHeaderSize);
    const uint32_t entries = header[kWordSegIdxEntries];
    if (uint64_t(entries) * kSegIdxEntrySize > in_.remaining()) kvThrowError(eDwgObjectImproperlyRead);
    segments_.resize(entries);
    for (auto& s : segments_) {
      s.first = in_.u64();
      s.second = in_.u32();
    }
    readSchemaNames(header[kWordSchIdxSegment]);
    readDataIndex(header[kWordDatIdxSegment]);
    readDataSegments();
    if (searchList_) readSearch(header[kWordSearchSegment]);
    listSchemasLeftOut();
  }

 private:
  SegmentHeader openSegment(uint32_t index) {
    if (index >= segments_.size()) kvThrowError(eInvalidIndex);
    SegmentHeader h;
    h.start = segments_[index].first;
    in_.seek(h.start);
    uint8_t raw[kSegmentHeaderSize];
    in_.bytes(raw, kSegmentHeaderSize);
    auto word = [&raw](int at) {
      uint32_t v;
      std::memcpy(&v, raw + at, 4);
      return v;
    };
    h.size = word(kSegmentSizeAt);
    h.tableWord = word(kSegmentTableWordAt);
    h.dataWord = word(kSegmentDataWordAt);
    return h;
  }

  void readSchemaNames(uint32_t segment) {
    const SegmentHeader h = openSegment(segment);
    const uint32_t schemas = in_.count(12);
    in_.u32();
    std::vector<uint32_t> nameOfSchema;
    for (uint32_t i = 0; i < schemas; ++i) {
      nameOfSchema.push_back(in_.u32());
      in_.u32();
      in_.u32();
    }
    in_.seek(h.start + uint64_t(h.tableWord) * 16);
    const uint32_t names = in_.count(1);
    std::vector<std::string> table;
    for (uint32_t i = 0; i < names; ++i)
      table.push_back(in_.cString());
    for (uint32_t i = 0; i < schemas; ++i) {
      if (nameOfSchema[i] >= table.size()) kvThrowError(eInvalidIndex);
      const std::string& name = table[nameOfSchema[i]];
      nameOfSchema_[i] = name;
      if (name == KvDs::kSolidSchemaName) kindOfSchema_[i] = KvDsRecordIndex::kSolidSchema;
      if (name == KvDs::kThumbnailSchemaName) kindOfSchema_[i] = KvDsRecordIndex::kThumbnailSchema;
    }
  }

  void readDataIndex(uint32_t segment) {
    openSegment(segment);
    const uint32_t n = in_.count(12);
    in_.u32();
    for (uint32_t i = 0; i < n; ++i) {
      DatIdxEntry e;
      e.segment = in_.u32();
      e.entryOffset = in_.u32();
      e.schema = in_.u32();
      e.number = i;
      dataIndex_.push_back(e);
    }
  }

  // The lists of the segment as written; each count is bounded by the bytes its items take at
  // the least.
  void readSearch(uint32_t segment) {
    openSegment(segment);
    auto numbers = [this](std::vector<int64_t>& out) {
      const uint64_t n = in_.u64();
      if (n > in_.remaining() / 8) kvThrowError(eDwgObjectImproperlyRead);
      out.resize(size_t(n));
      for (int64_t& k : out)
        k = int64_t(in_.u64());
    };
    std::vector<KvDs::SearchSchemaEntry> list(in_.count(20));
    for (KvDs::SearchSchemaEntry& entry : list) {
      entry.schemaIndex = int32_t(in_.u32());
      numbers(entry.recordNumbers);
      entry.handleTables.resize(in_.count(4));
      in_.u32();
      for (auto& table : entry.handleTables) {
        table.resize(in_.count(16));
        for (KvDs::SearchSchemaEntry::HandleEntry& h : table) {
          h.handle = int64_t(in_.u64());
          numbers(h.recordNumbers);
        }
      }
    }
    *searchList_ = std::move(list);
  }

  void readDataSegments() {
    std::map<uint32_t, std::vector<DatIdxEntry>> bySegment;
    for (const DatIdxEntry& e : dataIndex_)
      if (e.segment != 0) bySegment[e.segment].push_back(e);
    for (const auto& [segment, group] : bySegment)
      readDataSegment(segment, group);
  }

  struct Entry {
    const DatIdxEntry* index;
    uint64_t handle;
    uint32_t offset;
  };

  void readDataSegment(uint32_t segment, const std::vector<DatIdxEntry>& group) {
    const SegmentHeader h = openSegment(segment);
    const uint64_t body = h.start + kSegmentHeaderSize;
    std::vector<Entry> present;
    for (const DatIdxEntry& e : group) {
      in_.seek(body + e.entryOffset);
      if (in_.u32() != kDataEntrySize) {
        // The format reads such an entry as absent; its record is lost, so it is named.
        leaveOut({&e, 0, 0}, KvDsLeftOutRecord::Reason::kDamagedEntry);
        continue;
      }
      in_.u32();
      const uint64_t handle = in_.u64();
      present.push_back({&e, handle, in_.u32()});
    }
    const uint64_t dataArea = h.start + uint64_t(h.dataWord) * 16;
    for (size_t i = 0; i < present.size(); ++i) {
      const Entry& e = present[i];
      int64_t span = int64_t(h.size) - int64_t(e.offset) - int64_t(h.dataWord) * 16;
      if (i + 1 < present.size() && present[i + 1].offset >= e.offset)
        span = int64_t(present[i + 1].offset) - int64_t(e.offset);
      in_.seek(dataArea + e.offset);
      const uint32_t s = in_.u32();
      const auto kind = kindOfSchema_.find(e.index->schema);
      const bool wanted = kind != kindOfSchema_.end();
      const bool inlineRecord = span >= int64_t(s) + 4;
      if (!inlineRecord && s != kBlobMarker) {
        leaveOut(e, KvDsLeftOutRecord::Reason::kDamagedSize);
        continue;
      }
      if (!wanted) {
        // Nothing of the data of a record the drawing does not keep is read (a blob's pages are
        // not visited), so damage there cannot end the read of the others.
        if (!inlineRecord) readPageList();
        leaveOut(e, KvDsLeftOutRecord::Reason::kOtherSchema);
        continue;
      }
      std::vector<uint8_t> data;
      if (inlineRecord) {
        // The span comes from the segment's own size word: the size is bounded by the bytes
        // that are really there before anything is sized from it.
        if (s > in_.remaining()) kvThrowError(eDwgObjectImproperlyRead);
        if (leaveInFile_) {
          index_.registerLocatedRecord(kind->second, KvDbHandle(e.handle), in_.position(), s);
          continue;
        }
        data.resize(s);
        in_.bytes(data.data(), s);
      } else {
        if (leaveInFile_) {
          index_.registerLocatedBlob(kind->second, KvDbHandle(e.handle), locateBlob());
          continue;
        }
        data = readBlob();
      }
      index_.add(kind->second, KvDbHandle(e.handle), std::move(data));
    }
  }

  void leaveOut(const Entry& e, KvDsLeftOutRecord::Reason reason) {
    if (!leftOut_) return;
    const auto name = nameOfSchema_.find(e.index->schema);
    leftOut_->records.push_back({name == nameOfSchema_.end() ? std::string() : name->second,
                                 e.handle, reason, e.index->number});
    if (reason == KvDsLeftOutRecord::Reason::kOtherSchema)
      schemasWithRecordsLeftOut_.insert(e.index->schema);
  }

  // A save writes the built-in schemas only: any other goes, named once, by its records where
  // it has some that are left out, else by itself.
  void listSchemasLeftOut() {
    if (!leftOut_) return;
    for (const auto& [index, name] : nameOfSchema_)
      if (!KvDs::kvdsIsBuiltinSchemaName(name) && !schemasWithRecordsLeftOut_.count(index))
        leftOut_->schemas.push_back(name);
  }

  struct PageList {
    uint64_t total = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pages;  // blob01 segment index, data size
  };

  PageList readPageList() {
    PageList list;
    list.total = in_.u64();
    const uint32_t pages = in_.count(8);
    for (int i = 0; i < 5; ++i)
      in_.u32();
    for (uint32_t i = 0; i < pages; ++i) {
      const uint32_t segment = in_.u32();
      list.pages.emplace_back(segment, in_.u32());
    }
    return list;
  }

  // Where the data of each page of a blob lie: behind its segment's framing, as many bytes as
  // the segment itself says (the page list's sizes are not used), which must fit the segment;
  // together no more than the blob's total, which no more than the stream holds. Only the
  // framing's size word is read.
  std::vector<std::pair<uint64_t, uint64_t>> pageRuns(const PageList& list) {
    if (list.total > in_.size()) kvThrowError(eDwgObjectImproperlyRead);
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    uint64_t sum = 0;
    for (const auto& page : list.pages) {
      if (page.first >= segments_.size()) kvThrowError(eInvalidIndex);
      const auto& [offset, segmentSize] = segments_[page.first];
      in_.seek(offset + kBlobPageFraming - 8);
      const uint64_t size = in_.u64();
      if (segmentSize < kBlobPageFraming || size > segmentSize - kBlobPageFraming ||
          size > list.total - sum)
        kvThrowError(eDwgObjectImproperlyRead);
      sum += size;
      runs.emplace_back(offset + kBlobPageFraming, size);
    }
    return runs;
  }

  // The blob's pages as runs of the stream: nothing of the data is touched before the record
  // is wanted.
  std::unique_ptr<KvDs::DataInFileAsBlob> locateBlob() {
    auto blob = std::make_unique<KvDs::DataInFileAsBlob>();
    for (const auto& [position, size] : pageRuns(readPageList()))
      blob->addPage(position, size);
    return blob;
  }

  std::vector<uint8_t> readBlob() {
    std::vector<uint8_t> data;
    for (const auto& [position, size] : pageRuns(readPageList())) {
      in_.seek(position);
      const size_t at = data.size();
      if (size > in_.remaining()) kvThrowError(eDwgObjectImproperlyRead);
      data.resize(at + size_t(size));
      in_.bytes(data.data() + at, size);
    }
    return data;
  }

  Reader in_;
  KvDsRecordIndex& index_;
  const bool leaveInFile_;
  std::vector<std::pair<uint64_t, uint32_t>> segments_;
  std::map<uint32_t, int32_t> kindOfSchema_;
  std::map<uint32_t, std::string> nameOfSchema_;
  KvDsLeftOut* leftOut_;
  std::set<uint32_t> schemasWithRecordsLeftOut_;
  std::vector<KvDs::SearchSchemaEntry>* searchList_;
  std::vector<DatIdxEntry> dataIndex_;
};

}  // namespace

void kvdsReadDataStorage(KvStreamBuf& stream, KvDsRecordIndex& index, bool leaveInFile,
                         KvDsLeftOut* leftOut,
                         std::vector<KvDs::SearchSchemaEntry>* searchList) {
  stream.moveTo(0, KvStreamBuf::kBegin);
  DataStorage(stream, index, leaveInFile, leftOut, searchList).read();
}

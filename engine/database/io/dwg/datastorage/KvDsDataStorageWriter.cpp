#include "KvDsDataStorageWriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "KvDsDataStorageFormat.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvFlatFiler.h"
#include "KvStreamBuf.h"

using namespace KvDsFormat;

namespace {

class Out {
 public:
  size_t position() const { return bytes_.size(); }
  void u16(uint16_t v) { little(v, 2); }
  void u32(uint32_t v) { little(v, 4); }
  void u64(uint64_t v) { little(v, 8); }
  void raw(const uint8_t* data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
  void fill(uint8_t c, size_t n) { bytes_.insert(bytes_.end(), n, c); }
  void cString(const std::string& text) {
    raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fill(0, 1);
  }
  void put32(size_t at, uint32_t v) { putLittle(at, v, 4); }
  void put64(size_t at, uint64_t v) { putLittle(at, v, 8); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  void putLittle(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  std::vector<uint8_t> bytes_;
};

// Appends whatever is written to it to a byte vector, so that a fixed-width filer can write the
// schema bodies straight into the stream being built.
class AppendStream : public KvStreamBuf {
 public:
  explicit AppendStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t position() override { return bytes_.size(); }
  uint64_t size() override { return bytes_.size(); }
  void writeByte(uint8_t value) override { bytes_.push_back(value); }
  void writeBytes(const void* buffer, uint32_t count) override {
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), data, data + count);
  }

 private:
  std::vector<uint8_t>& bytes_;
};

uint32_t checked32(uint64_t v) {
  if (v > UINT32_MAX) kvThrowError(eInvalidInput);
  return uint32_t(v);
}

struct Segment {
  const char* name;
  uint32_t index = 0;
  bool blob = false;
  size_t start = 0;
  uint32_t tableWord = 0;
  uint32_t dataWord = 0;
};

// The pages of one blob: all but the last of the regular size, the last taking the rest
// together with one full page.
struct BlobPlan {
  uint64_t total = 0;
  uint32_t pageCount = 1;
  uint64_t regularSize = 0;
  uint64_t lastSize = 0;
  std::vector<std::pair<uint32_t, uint32_t>> pages;  // segment index, data size

  explicit BlobPlan(uint64_t size) : total(size) {
    if (size < kBlobPageSize) {
      regularSize = lastSize = size;
      return;
    }
    pageCount = checked32(size / kBlobPageSize);
    regularSize = kBlobPageSize;
    lastSize = size - (pageCount - 1) * kBlobPageSize;
    if (pageCount == 1) regularSize = lastSize;
  }
};

class Writer {
 public:
  Writer(const KvDsRecordIndex& index, const std::vector<KvDs::SchemaPtr>& schemas,
         const std::vector<KvDs::AttributeInstance>& attributeInstances,
         const std::vector<KvDs::SearchSchemaEntry>& searchList)
      : index_(index),
        schemas_(schemas),
        attributeInstances_(attributeInstances),
        searchList_(searchList) {}

  std::vector<uint8_t> write() {
    out_.fill(0, kHeaderAreaSize);
    segIdx_ = {{0, 0}, {0, 0}};
    writeDataSegments(KvDsRecordIndex::kSolidSchema);
    writeDataSegments(KvDsRecordIndex::kThumbnailSchema);
    writeDatIdx();
    writeSchDat();
    writeSchIdx();
    writeSearch();
    writeSegIdx();
    header_[kWordStreamSize] = checked32(out_.position());
    for (int i = 0; i < kHeaderWords; ++i)
      out_.put32(size_t(i) * 4, header_[i]);
    return std::move(out_.bytes());
  }

 private:
  Segment begin(const char* name, bool blob = false) {
    Segment s;
    s.name = name;
    s.index = uint32_t(segIdx_.size());
    s.blob = blob;
    s.start = out_.position();
    out_.fill(kHeaderFill, kSegmentHeaderSize);
    return s;
  }

  // Pads the segment, writes its header and, unless it is segidx (whose entry is set before it
  // is written), appends its entry.
  void finish(const Segment& s, bool listed = true) {
    const size_t length = out_.position() - s.start;
    out_.fill(kSegmentFill, (kSegmentAlignment - length % kSegmentAlignment) % kSegmentAlignment);
    const uint32_t size = checked32(out_.position() - s.start);
    Out header;
    header.u16(kSegmentSignature);
    header.raw(reinterpret_cast<const uint8_t*>(s.name), kSegmentNameSize);
    header.u32(s.index);
    header.u32(s.blob ? 1 : 0);
    header.u32(s.blob ? kBlobSegmentSizeWord : size);
    header.u32(0);
    header.u32(1);
    header.u32(0);
    header.u32(s.tableWord);
    header.u32(s.dataWord);
    std::copy(header.bytes().begin(), header.bytes().end(), out_.bytes().begin() + ptrdiff_t(s.start));
    if (listed) segIdx_.emplace_back(s.start, size);
  }

  // Pads with the table filler to the next multiple of 16 from the segment's start; the string
  // table starts there.
  void beginStringTable(Segment& s) {
    const size_t length = out_.position() - s.start;
    out_.fill(kTableFill, (kTableAlignment - length % kTableAlignment) % kTableAlignment);
    s.tableWord = checked32((out_.position() - s.start) / kTableAlignment);
  }

  BlobPlan writeBlob(const std::vector<uint8_t>& data) {
    BlobPlan plan(data.size());
    uint64_t offset = 0;
    for (uint32_t page = 0; page < plan.pageCount; ++page) {
      const uint64_t size = page + 1 < plan.pageCount ? plan.regularSize : plan.lastSize;
      Segment s = begin("blob01", true);
      s.dataWord = page;
      out_.u64(plan.total);
      out_.u64(offset);
      out_.u32(page);
      out_.u32(plan.pageCount);
      out_.u64(size);
      out_.raw(data.data() + offset, size_t(size));
      finish(s);
      plan.pages.emplace_back(s.index, uint32_t(size));
      offset += size;
    }
    return plan;
  }

  // Hands the record's bytes to use: those of in-memory data as they are, others read for the
  // call alone, so that no more than one record's bytes are held beside the stream.
  template <class Use>
  void withData(const KvDs::DataLocator& locator, Use use) const {
    if (locator.inMemory()) {
      use(static_cast<const KvDs::DataInMemory&>(locator).bytes());
      return;
    }
    use(index_.dataOf(locator));
  }

  void writeDataSegments(int32_t schema) {
    const auto& records = index_.locators(schema);
    // A blob's pages come before the segment that refers to them.
    std::map<size_t, BlobPlan> blobs;
    size_t i = 0;
    for (const auto& record : records) {
      if (record.second->size() > kBlobThreshold)
        withData(*record.second,
                 [&](const std::vector<uint8_t>& bytes) { blobs.emplace(i, writeBlob(bytes)); });
      ++i;
    }
    const size_t n = records.size();
    Segment s = begin("_data_");
    const size_t body = out_.position();
    out_.fill(kEntryFill, 16 * ((kDataEntrySize * n + 16) / 16));
    s.dataWord = checked32((out_.position() - s.start) / 16);
    const size_t dataArea = out_.position();
    i = 0;
    for (const auto& [handle, locator] : records) {
      const size_t entry = body + kDataEntrySize * i;
      out_.put32(entry, kDataEntrySize);
      out_.put32(entry + 4, 1);
      out_.put64(entry + 8, handle);
      out_.put32(entry + 16, checked32(out_.position() - dataArea));
      const auto blob = blobs.find(i);
      if (blob == blobs.end()) {
        withData(*locator, [this](const std::vector<uint8_t>& bytes) {
          out_.u32(uint32_t(bytes.size()));
          out_.raw(bytes.data(), bytes.size());
        });
      } else {
        const BlobPlan& plan = blob->second;
        out_.u32(kBlobMarker);
        out_.u64(plan.total);
        out_.u32(plan.pageCount);
        out_.u32(8 * plan.pageCount + 32);
        out_.u32(uint32_t(plan.regularSize));
        out_.u32(uint32_t(plan.lastSize));
        out_.u32(0);
        out_.u32(0);
        for (const auto& [segment, size] : plan.pages) {
          out_.u32(segment);
          out_.u32(size);
        }
      }
      datIdx_.push_back({s.index, uint32_t(kDataEntrySize * i), uint32_t(schema)});
      ++i;
    }
    finish(s);
  }

  void writeDatIdx() {
    Segment s = begin("datidx");
    header_[kWordDatIdxSegment] = s.index;
    out_.u32(uint32_t(datIdx_.size()));
    out_.u32(0);
    for (const auto& e : datIdx_)
      for (uint32_t word : e)
        out_.u32(word);
    finish(s);
  }

  // The attribute instances, then each schema's body as the schema writes it, then the table of
  // property names the bodies refer to by position.
  void writeSchDat() {
    Segment s = begin("schdat");
    const size_t body = out_.position();
    for (const KvDs::AttributeInstance& a : attributeInstances_) {
      schIdxAttributes_.push_back({uint32_t(a.attributeSchema), s.index,
                                   checked32(out_.position() - body)});
      out_.u32(uint32_t(a.first));
      out_.u32(uint32_t(a.second));
    }
    std::vector<std::string> propertyNames;
    std::map<std::string, uint32_t> nameIndex;
    for (const KvDs::SchemaPtr& schema : schemas_)
      for (KvDs::SchemaProperty& p : schema->properties) {
        const std::string name = p.name.toAnsi();
        const auto entry = nameIndex.emplace(name, uint32_t(propertyNames.size()));
        if (entry.second) propertyNames.push_back(name);
        p.nameIndex = int32_t(entry.first->second);
      }
    KvStaticRxObject<AppendStream> stream(out_.bytes());
    KvStaticRxObject<KvFlatFiler> filer;
    filer.attachStream(&stream, KvDb::kDwgAC1027);
    uint32_t position = 0;
    for (const KvDs::SchemaPtr& schema : schemas_) {
      schemaNames_.push_back(schema->name.toAnsi());
      schIdxSchemas_.push_back({position++, s.index, checked32(out_.position() - body)});
      schema->writeBody(filer);
    }
    filer.detachStream();
    beginStringTable(s);
    out_.u32(uint32_t(propertyNames.size()));
    for (const std::string& name : propertyNames)
      out_.cString(name);
    finish(s);
  }

  void writeSchIdx() {
    Segment s = begin("schidx");
    header_[kWordSchIdxSegment] = s.index;
    out_.u32(uint32_t(schIdxSchemas_.size()));
    out_.u32(0);
    for (const auto& e : schIdxSchemas_)
      for (uint32_t word : e)
        out_.u32(word);
    out_.u64(kSchIdxMarker);
    out_.u32(uint32_t(schIdxAttributes_.size()));
    out_.u32(0);
    // Attribute entries put the schema index last.
    for (const auto& e : schIdxAttributes_) {
      out_.u32(e[1]);
      out_.u32(e[2]);
      out_.u32(e[0]);
    }
    beginStringTable(s);
    out_.u32(uint32_t(schemaNames_.size()));
    for (const std::string& name : schemaNames_)
      out_.cString(name);
    finish(s);
  }

  void writeSearch() {
    Segment s = begin("search");
    header_[kWordSearchSegment] = s.index;
    out_.u32(checked32(searchList_.size()));
    auto numbers = [this](const std::vector<int64_t>& recordNumbers) {
      out_.u64(recordNumbers.size());
      for (int64_t k : recordNumbers)
        out_.u64(uint64_t(k));
    };
    for (const KvDs::SearchSchemaEntry& entry : searchList_) {
      out_.u32(uint32_t(entry.schemaIndex));
      numbers(entry.recordNumbers);
      out_.u32(checked32(entry.handleTables.size()));
      out_.u32(0);
      for (const auto& table : entry.handleTables) {
        out_.u32(checked32(table.size()));
        for (const KvDs::SearchSchemaEntry::HandleEntry& h : table) {
          out_.u64(uint64_t(h.handle));
          numbers(h.recordNumbers);
        }
      }
    }
    finish(s);
  }

  void writeSegIdx() {
    const size_t start = out_.position();
    const uint64_t size = kSegIdxEntrySize * segIdx_.size() + kSegmentHeaderSize;
    segIdx_[1] = {start, size + (kSegmentAlignment - size % kSegmentAlignment) % kSegmentAlignment};
    Segment s = begin("segidx");
    s.index = 1;
    header_[kWordSegIdxOffset] = checked32(start);
    header_[kWordSegIdxEntries] = checked32(segIdx_.size());
    for (const auto& [offset, entrySize] : segIdx_) {
      out_.u64(offset);
      out_.u32(uint32_t(entrySize));
    }
    finish(s, false);
  }

  const KvDsRecordIndex& index_;
  const std::vector<KvDs::SchemaPtr>& schemas_;
  const std::vector<KvDs::AttributeInstance>& attributeInstances_;
  const std::vector<KvDs::SearchSchemaEntry>& searchList_;
  Out out_;
  uint32_t header_[kHeaderWords] = {kStreamSignature, kHeaderAreaSize, 2, 2, 0, 1, kHeaderAreaSize};
  std::vector<std::pair<uint64_t, uint64_t>> segIdx_;
  std::vector<std::array<uint32_t, 3>> datIdx_;
  std::vector<std::array<uint32_t, 3>> schIdxSchemas_;
  std::vector<std::array<uint32_t, 3>> schIdxAttributes_;
  std::vector<std::string> schemaNames_;
};

}  // namespace

std::vector<uint8_t> kvdsDataStorageBytes(
    const KvDsRecordIndex& index, const std::vector<KvDs::SchemaPtr>& schemas,
    const std::vector<KvDs::AttributeInstance>& attributeInstances,
    const std::vector<KvDs::SearchSchemaEntry>& searchList) {
  return Writer(index, schemas, attributeInstances, searchList).write();
}

std::vector<uint8_t> kvdsDataStorageBytes(const KvDsRecordIndex& index) {
  std::vector<KvDs::SchemaPtr> schemas;
  std::vector<KvDs::AttributeInstance> attributeInstances;
  KvDs::kvdsMakeBuiltinSchemas(schemas, attributeInstances);
  return kvdsDataStorageBytes(index, schemas, attributeInstances, KvDs::kvdsMakeSearchList(index));
}

void kvdsWriteDataStorage(const KvDs::DatabaseStorage& storage, KvStreamBuf& out) {
  const std::vector<uint8_t> bytes = kvdsDataStorageBytes(
      storage.records, storage.schemas, storage.attributeInstances, storage.searchList);
  constexpr size_t kChunk = size_t(1) << 30;
  for (size_t at = 0; at < bytes.size(); at += kChunk)
    out.writeBytes(bytes.data() + at, uint32_t(std::min(kChunk, bytes.size() - at)));
}

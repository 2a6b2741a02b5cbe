// Where the bytes of one data-storage record are: in memory, or still in the file's
// data-storage section (one run of bytes, or the pages of a blob), read when first wanted.
#ifndef KV_DS_DATA_LOCATOR_H
#define KV_DS_DATA_LOCATOR_H

#include <cstdint>
#include <vector>

#include "KvStreamBuf.h"

class KvFlatFiler;

namespace KvDs {

// Data longer than this go into blob pages when a section is written.
inline constexpr uint64_t kvdsBlobThreshold = 0x40000;
// Page size of the memory streams that hold a record's data.
inline constexpr uint32_t kvdsBlobPageSize = 0xFFFB0;

class DataLocator {
 public:
  virtual ~DataLocator() = default;
  // The record's bytes. An in-file record reads them through the filer, which must be attached
  // to the section stream its positions count in; without one it raises eNotApplicable. The
  // file is only read: a record can be read any number of times. A run that does not lie
  // inside the stream raises eDwgObjectImproperlyRead before anything is allocated for it.
  virtual std::vector<uint8_t> data(KvFlatFiler* filer) const = 0;
  // The same bytes as a memory stream positioned at its start (needs KvMemoryStream
  // registered).
  KvStreamBufPtr openData(KvFlatFiler* filer) const;
  // Whether the bytes are held here rather than in the file.
  virtual bool inMemory() const { return false; }
  // How many bytes data() gives.
  virtual uint64_t size() const = 0;
};

class DataInMemory : public DataLocator {
 public:
  explicit DataInMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // The filer is not used.
  std::vector<uint8_t> data(KvFlatFiler*) const override { return bytes_; }
  bool inMemory() const override { return true; }
  uint64_t size() const override { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Hands the bytes over; the locator is empty afterwards.
  std::vector<uint8_t> release() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A record stored inline: its data bytes at a position of the section stream.
class DataInFileAsRecord : public DataLocator {
 public:
  DataInFileAsRecord(uint64_t position, uint32_t size) : position_(position), size_(size) {}
  std::vector<uint8_t> data(KvFlatFiler* filer) const override;
  uint64_t size() const override { return size_; }
  uint64_t position() const { return position_; }

 private:
  uint64_t position_;
  uint32_t size_;
};

// A record stored as a blob: the data of its pages, in page order, each a run of the section
// stream (the position of the page's data bytes, behind its segment's framing, and their count).
class DataInFileAsBlob : public DataLocator {
 public:
  struct PagePosition {
    uint64_t position = 0;
    uint64_t size = 0;
  };
  DataInFileAsBlob() = default;
  void addPage(uint64_t position, uint64_t size);
  const std::vector<PagePosition>& pages() const { return pages_; }
  std::vector<uint8_t> data(KvFlatFiler* filer) const override;
  uint64_t size() const override { return total_; }

 private:
  std::vector<PagePosition> pages_;
  uint64_t total_ = 0;
};

}  // namespace KvDs

#endif  // KV_DS_DATA_LOCATOR_H

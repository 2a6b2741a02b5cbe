// A named section of a 2007-format file as a seekable byte stream. Its data is cut into pages of
// the section's page size; reading loads a page on first access (Reed-Solomon correction, CRC,
// decryption, decompression, checksum), writing stores each page as soon as it is full. A
// section is either read or written, never both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvStreamBuf.h"

class KvDwgR21FileController;
class KvDwgR21ReedSolomon;

class KvDwgR21PagedStream : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvDwgR21PagedStream)

 public:
  // One page of the section's data, in order of offset. A gap (id 0, nothing stored) covers
  // data the section map leaves out and reads as zeros.
  struct PageRecord {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t pageId = 0;
    uint64_t uncompressedSize = 0;
    uint64_t storedSize = 0;
    uint64_t checksum = 0;
    uint64_t crc = 0;
    bool gap = false;
    // uncompressedSize bytes once loaded, or the page being written.
    std::unique_ptr<uint8_t[]> data;
  };

  bool atEnd() override;
  uint64_t position() override;
  uint64_t size() override;
  // Stores the page being written (the last, partly filled one).
  void truncateHere() override;
  void toStart() override;
  // A target past the length raises eEndOfFile, an unknown origin eInvalidInput.
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  // Reads at or past the length raise eEndOfFile and read nothing; a damaged page raises
  // eDwgCRCError, eInvalidInput or eDwgNeedsRecovery and keeps no data, so a later access
  // tries again.
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

  // Reads one descriptor of the section map and builds the page records; eDwgNeedsRecovery for
  // one that does not fit the map or describes impossible pages.
  void readSectionInfo(KvStreamBuf& sectionMap);
  void writeSectionInfo(KvStreamBuf& sectionMap) const;
  // Length 0 and no pages; written bytes start a new page.
  void resetForWriting();

  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  uint64_t pageSize() const { return pageSize_; }
  void setPageSize(uint64_t size) { pageSize_ = size; }
  uint64_t encrypted() const { return encrypted_; }
  void setEncrypted(uint64_t value) { encrypted_ = value; }
  uint64_t encoding() const { return encoding_; }
  void setEncoding(uint64_t value) { encoding_ = value; }
  uint64_t hash() const { return hash_; }
  void setHash(uint64_t value) { hash_ = value; }
  uint64_t reserved() const { return reserved_; }
  bool compress() const { return compress_; }
  void setCompress(bool on) { compress_ = on; }
  const std::vector<PageRecord>& pages() const { return pages_; }

  KvDwgR21FileController* controller() const { return controller_; }
  void setController(KvDwgR21FileController* controller) { controller_ = controller; }

 protected:
  explicit KvDwgR21PagedStream(KvDwgR21FileController* controller) : controller_(controller) {}

 private:
  void loadPage(PageRecord& page);
  void flushPage();
  void appendPage();
  // Moves to the next page when the position reached the end of the current one.
  void advanceIfDone();

  std::string name_;
  uint64_t length_ = 0;
  uint64_t pageSize_ = 0;
  uint64_t encrypted_ = 0;
  uint64_t hash_ = 0;
  uint64_t reserved_ = 0;
  uint64_t encoding_ = 4;
  bool compress_ = false;
  std::vector<PageRecord> pages_;
  // The current page (pages_.size() past the last) and the position in it.
  size_t page_ = 0;
  uint64_t inPage_ = 0;
  KvDwgR21FileController* controller_;
};

// The named section object kept in the controller's section list.
class KvDwgR21FileSection : public KvDwgR21PagedStream {
 protected:
  using KvDwgR21PagedStream::KvDwgR21PagedStream;
};

using KvDwgR21FileSectionPtr = KvSmartPtr<KvDwgR21FileSection>;

// A data page as the file stores it (before its padding to 32 bytes): the stored bytes
// (compressed or not, encrypted or not) zero-filled to a multiple of 8, then either interleaved
// code words of the code (encoding 4) or followed by the parities of their blocks; the pad
// bytes complete a short last word or block.
std::vector<uint8_t> kvdbR21CodeDataPage(std::vector<uint8_t> stored, uint64_t encoding,
                                         const KvDwgR21ReedSolomon& code, const uint8_t* pad);

// A new empty section bound to the controller.
KvDwgR21FileSectionPtr kvdbNewR21FileSection(KvDwgR21FileController* controller);

// A named section of a 2007-format file as a seekable byte stream. Its data is cut into pages of
// the section's page size; reading loads a page on first access (Reed-Solomon correction, CRC,
// decryption, decompression, checksum), writing stores each page as soon as it is full. A
// section is either read or written, never both.
#ifndef KV_DWG_R21_PAGED_STREAM_H
#define KV_DWG_R21_PAGED_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvDwgR21PageCodec.h"
#include "KvStreamBuf.h"

class KvDwgR21FileController;
class KvDwgR21ReedSolomon;

// What one thread of a multi-threaded load owns for reading pages: the coded bytes as read, the
// stored bytes after correction, and a codec.
struct KvDwgR21ThreadPageTools {
  std::vector<uint8_t> readBuffer;
  std::vector<uint8_t> workBuffer;
  KvDwgR21PageCodec codec;
};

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
    // uncompressedSize bytes once loaded, or the page being written. Set only once the page
    // passed every check.
    std::unique_ptr<uint8_t[]> data;
    // One of the section's page locks while several threads read the section.
    std::mutex* lock = nullptr;
  };

  // A reading position: a page and the offset in it; the end is the page count.
  struct Cursor {
    size_t page = 0;
    uint64_t inPage = 0;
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
  // tries again. In the controller's recovery mode a damaged page is told to the controller
  // instead and is either kept as it decompressed or read as zeros.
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
  // Drops the loaded data of a page read from the file (an index of pages()); it loads again
  // when read. A page being written, a page under a lock and an index past the pages stay.
  void releasePageData(size_t page);

  // Positions, seeks and reads through a cursor of the caller's, by the rules of the stream's
  // own operations: one cursor per thread of a multi-threaded load.
  uint64_t cursorPosition(const Cursor& c) const;
  uint64_t moveCursor(Cursor& c, int64_t offset, SeekOrigin origin) const;
  // Reads with the thread's own tools; each page is loaded once under its lock (the file's lock
  // when none was assigned), the file itself read under the file lock only.
  void readShared(Cursor& c, void* destination, uint32_t count, KvDwgR21ThreadPageTools& tools);
  // Gives every page a lock of its own for multi-threaded loading; the locks live as long as the
  // section. Must run before any thread reads.
  void assignPageLocks();
  // Loads one page with a thread's buffers and codec: the file is read under the controller's
  // file lock, the page's data is set only after its checksum passed.
  void loadPageShared(PageRecord& page, KvDwgR21ThreadPageTools& tools);

  KvDwgR21FileController* controller() const { return controller_; }
  void setController(KvDwgR21FileController* controller) { controller_ = controller; }

 protected:
  explicit KvDwgR21PagedStream(KvDwgR21FileController* controller) : controller_(controller) {}

 private:
  void loadPage(PageRecord& page);
  // The load of both: raw receives the coded bytes, stored the bytes after correction; the
  // file lock is held around the file access, and around the crypt service when shared. With
  // intact given, a CRC or checksum that does not match clears it instead of raising
  // eDwgCRCError, and the data are taken as they decompress.
  void loadPageWith(PageRecord& page, std::vector<uint8_t>& raw, std::vector<uint8_t>& stored,
                    KvDwgR21PageCodec& codec, bool shared, bool* intact);
  template <class PageOf>
  void readWithCursor(Cursor& c, void* destination, uint32_t count, PageOf pageOf);
  void flushPage();
  void appendPage();
  // Moves to the next page when the position reached the end of the current one.
  void advanceIfDone(Cursor& c) const;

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
  Cursor cursor_;
  // One per page once assignPageLocks ran.
  std::vector<std::unique_ptr<std::mutex>> pageLocks_;
  KvDwgR21FileController* controller_;
};

// The named section object kept in the controller's section list.
class KvDwgR21FileSection : public KvDwgR21PagedStream {
 protected:
  using KvDwgR21PagedStream::KvDwgR21PagedStream;
};

using KvDwgR21FileSectionPtr = KvSmartPtr<KvDwgR21FileSection>;

// One thread's cursor over a shared section for multi-threaded object loading: reads and seeks
// by the section's rules with the thread's own page tools; writing is unsupported. The section
// is held; the tools must outlive the helper.
class KvDwgR21PagedStreamMTHelper : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvDwgR21PagedStreamMTHelper)

 public:
  // A helper for thread threadIndex at the section's start; eInvalidIndex when the index is
  // outside the tools.
  static KvSmartPtr<KvDwgR21PagedStreamMTHelper> create(
      KvDwgR21PagedStream* section, std::vector<std::unique_ptr<KvDwgR21ThreadPageTools>>& tools,
      size_t threadIndex);

  bool atEnd() override;
  uint64_t position() override;
  uint64_t size() override;
  void toStart() override;
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  // eUnsupportedMethod.
  void truncateHere() override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

 protected:
  KvDwgR21PagedStreamMTHelper(KvDwgR21PagedStream* section, KvDwgR21ThreadPageTools* tools)
      : section_(section), tools_(tools) {}

 private:
  KvSmartPtr<KvDwgR21PagedStream> section_;
  KvDwgR21ThreadPageTools* tools_;
  KvDwgR21PagedStream::Cursor cursor_;
};

// A data page as the file stores it (before its padding to 32 bytes): the stored bytes
// (compressed or not, encrypted or not) zero-filled to a multiple of 8, then either interleaved
// code words of the code (encoding 4) or followed by the parities of their blocks; the pad
// bytes complete a short last word or block.
std::vector<uint8_t> kvdbR21CodeDataPage(std::vector<uint8_t> stored, uint64_t encoding,
                                         const KvDwgR21ReedSolomon& code, const uint8_t* pad);

// A new empty section bound to the controller.
KvDwgR21FileSectionPtr kvdbNewR21FileSection(KvDwgR21FileController* controller);

#endif  // KV_DWG_R21_PAGED_STREAM_H

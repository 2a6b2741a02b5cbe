// A named section of a 2004-format file as a seekable byte stream. Its data is cut into pages
// of one page data size; reading loads a page on first access (header, checksums, decryption,
// decompression), writing stores each page as soon as it is full. A section is either read or
// written, never both.
#ifndef KV_DWG_R18_PAGED_STREAM_H
#define KV_DWG_R18_PAGED_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvDwgR18PageCodec.h"
#include "KvStreamBuf.h"

class KvDwgR18FileController;
class KvMutexPool;
struct KvDwgR18DataPageHeader;

// What one thread of a multi-threaded load owns for reading pages: a buffer for stored page
// bytes and a codec.
struct KvDwgR18ThreadPageTools {
  std::vector<uint8_t> buffer;
  KvDwgR18PageCodec codec;
  // The page this thread read last, as it found it under the page's lock: a loaded page keeps
  // its bytes for as long as the records hold their locks, so the thread reads it again without
  // the lock, which a record read byte by byte would otherwise take for every byte.
  const void* lastSection = nullptr;
  size_t lastRecord = 0;
  const uint8_t* lastPage = nullptr;
};

class KvDwgR18PagedStream : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvDwgR18PagedStream)

 public:
  // One page of the section's data, in order of start offset: record i starts at
  // i x page data size.
  struct PageRecord {
    // 0 for a page not stored in the file (it reads as zeros).
    int32_t number = 0;
    uint32_t storedSize = 0;
    uint64_t start = 0;
    // Page data size bytes once loaded or created.
    std::unique_ptr<uint8_t[]> buffer;
    // How many bytes of the page hold data.
    uint32_t used = 0;
    // Taken from a pool for multi-threaded loading; kept for the record's life.
    std::recursive_mutex* lock = nullptr;
  };

  // A reading position: a record and the offset in it; the end is the record count.
  struct Cursor {
    size_t record = 0;
    uint32_t inPage = 0;
  };

  bool atEnd() override;
  uint64_t position() override;
  // The data size.
  uint64_t size() override;
  // Finishes a written section: a partly filled page that holds a non-zero byte is zero-filled
  // and stored; one of zero bytes only is not stored and reads back as zeros.
  void truncateHere() override;
  void toStart() override;
  // A target past the data size raises eEndOfFile, an unknown origin eInvalidInput.
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  // Reads at or past the data size raise eEndOfFile and read nothing; a damaged page raises
  // eDwgNeedsRecovery (or the decompressor's error) and keeps no buffer, so a later access
  // tries again.
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  // The bytes from the position to the end of its page (never past the data size), loaded as a
  // read would load them, and their count; null with a count of 0 at the end and on a page not
  // stored. They stay valid until the page is released or the stream changes.
  const uint8_t* bytesInPage(uint32_t& available);
  // Moves the position on by count of the bytes bytesInPage offered, as reading them would.
  void skipInPage(uint32_t count);

  // Reads one section description of the section map and builds the page records. Raises
  // eDwgNeedsRecovery for a description that does not fit the stream or the file.
  void readSectionInfo(KvStreamBuf& sectionMap);
  // Writes the description with the records that have a page number.
  void writeSectionInfo(KvStreamBuf& sectionMap) const;
  // Data size 0, current page at the end, and one fresh record after the existing ones.
  void resetForWriting();
  // Every stored page of the section becomes a gap of the file.
  void freePages();
  // Prepares a stored section for more data behind what it holds: the data size goes up to the
  // next page boundary (the stored pages stay as they are, the rest of the last reads as zeros)
  // and writing continues in a new page there.
  void beginAppending();
  // Drops the loaded data of the stored pages; they load again when read.
  void releasePageBuffers();
  // The same for the page of one record (an index of records()); an index past them is ignored.
  void releasePageBuffer(size_t record);
  // For every record with a page number, its stored bytes as stored (compressed, encrypted);
  // other entries stay empty. Returns how many entries were filled.
  size_t readRawPages(std::vector<std::vector<uint8_t>>& pages);
  std::vector<uint8_t> readRawPage(int32_t pageNumber);

  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  uint64_t dataSize() const { return dataSize_; }
  uint32_t pageDataSize() const { return pageDataSize_; }
  void setPageDataSize(uint32_t size) { pageDataSize_ = size; }
  int32_t reserved() const { return reserved_; }
  void setReserved(int32_t value) { reserved_ = value; }
  int32_t compression() const { return compression_; }
  void setCompression(int32_t value) { compression_ = value; }
  int32_t sectionNumber() const { return sectionNumber_; }
  void setSectionNumber(int32_t value) { sectionNumber_ = value; }
  int32_t encryption() const { return encryption_; }
  void setEncryption(int32_t value) { encryption_ = value; }
  bool releaseAfterWrite() const { return releaseAfterWrite_; }
  void setReleaseAfterWrite(bool value) { releaseAfterWrite_ = value; }
  const std::vector<PageRecord>& records() const { return records_; }

  // Positions, seeks and reads through a cursor of the caller's, by the rules of the stream's
  // own operations: one cursor per thread of a multi-threaded load.
  uint64_t cursorPosition(const Cursor& c) const;
  bool cursorAtEnd(const Cursor& c) const;
  uint64_t moveCursor(Cursor& c, int64_t offset, SeekOrigin origin) const;
  void moveCursorToEnd(Cursor& c) const;
  // Reads with the thread's own tools; each page is loaded once under its lock (the file's lock
  // when none was assigned), the file itself read under the file lock only.
  void readShared(Cursor& c, void* destination, uint32_t count, KvDwgR18ThreadPageTools& tools);
  // Gives every record a lock from the pool for multi-threaded loading, and hands them back.
  void assignPageLocks(KvMutexPool& pool);
  void releasePageLocks(KvMutexPool& pool);

  KvDwgR18FileController* controller() const { return controller_; }
  // The controller must outlive the section or be replaced before the next access.
  void setController(KvDwgR18FileController* controller) { controller_ = controller; }

 protected:
  explicit KvDwgR18PagedStream(KvDwgR18FileController* controller) : controller_(controller) {}

 private:
  bool compressed() const;
  // The page is in the page index and holds the stored bytes (and a stored section's page data).
  bool pageFitsFile(int32_t number, uint32_t storedSize) const;
  void loadPage(PageRecord& record);
  void loadPageShared(PageRecord& record, KvDwgR18ThreadPageTools& tools);
  void readStoredBytes(PageRecord& record, KvDwgR18DataPageHeader& header,
                       std::vector<uint8_t>& bytes, bool lockFile);
  // Checks, decrypts and decompresses the stored bytes; a shared load (one of several threads)
  // takes the crypt service and the recovery report under the file lock.
  void finishPage(PageRecord& record, const KvDwgR18DataPageHeader& header,
                  std::vector<uint8_t>& bytes, KvDwgR18PageCodec& codec, bool shared);
  template <class PageOf>
  void readWithCursor(Cursor& c, void* destination, uint32_t count, PageOf pageOf);
  void writePage(PageRecord& record);
  void appendPage();
  // Moves to the next record when the current one is used up.
  void advanceIfFull();

  std::string name_;
  uint64_t dataSize_ = 0;
  uint32_t pageDataSize_ = 0;
  int32_t reserved_ = 1;
  int32_t compression_ = 2;
  int32_t sectionNumber_ = 0;
  int32_t encryption_ = 0;
  bool releaseAfterWrite_ = false;
  std::vector<PageRecord> records_;
  Cursor cursor_;
  KvDwgR18FileController* controller_;
};

// The named section object kept in the section dictionary.
class KvDwgR18FileSection : public KvDwgR18PagedStream {
 protected:
  using KvDwgR18PagedStream::KvDwgR18PagedStream;
};

using KvDwgR18FileSectionPtr = KvSmartPtr<KvDwgR18FileSection>;

// A new empty section bound to the controller.
KvDwgR18FileSectionPtr kvdbNewR18FileSection(KvDwgR18FileController* controller);

// One thread's cursor over a shared section for multi-threaded object loading: reads and seeks
// by the section's rules with the thread's own page tools; writing is unsupported. The section
// and the tools must outlive the helper.
class KvDwgR18PagedStreamMTHelper : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvDwgR18PagedStreamMTHelper)

 public:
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
  KvDwgR18PagedStreamMTHelper(KvDwgR18PagedStream* section, KvDwgR18ThreadPageTools* tools);

 private:
  KvSmartPtr<KvDwgR18PagedStream> section_;
  KvDwgR18ThreadPageTools* tools_;
  KvDwgR18PagedStream::Cursor cursor_;
};

// A helper for thread threadIndex, positioned at the section's end; eInvalidIndex when the
// index is outside the tools.
KvSmartPtr<KvDwgR18PagedStreamMTHelper> kvdbCreateR18PagedStreamMTHelper(
    KvDwgR18PagedStream* section, std::vector<std::unique_ptr<KvDwgR18ThreadPageTools>>& tools,
    size_t threadIndex);

#endif  // KV_DWG_R18_PAGED_STREAM_H

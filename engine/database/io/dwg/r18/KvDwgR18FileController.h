// The paged file underneath the 2004-format loader and writer: the file header block, the page
// list with its gaps and page compression; its page map and section map are read by
// KvDwgR18MapReader and written by KvDwgR18MapWriter. Open a file with openContainer and read
// each named section ("AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects", ...)
// through findSection.
#ifndef KV_DWG_R18_FILE_CONTROLLER_H
#define KV_DWG_R18_FILE_CONTROLLER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvDwgFileSecurity.h"
#include "KvDwgR18FileInfo.h"
#include "KvDwgR18PageCodec.h"
#include "KvDwgR18PageHeaders.h"
#include "KvMutex.h"
#include "KvRxObject.h"

class KvStreamBuf;
class KvDwgR18FileSection;

class KvDwgR18FileController : public KvDwgFileSecurity {
 public:
  // A fresh file information: header reset, no pages, no sections.
  KvDwgR18FileController();
  virtual ~KvDwgR18FileController();
  KvDwgR18FileController(const KvDwgR18FileController&) = delete;
  KvDwgR18FileController& operator=(const KvDwgR18FileController&) = delete;

  // Reads the plain header, the header block, the page map and the section map of a file. The
  // controller keeps one reference to the stream. Damage raises eDwgNeedsRecovery, a header
  // block CRC mismatch eDwgCRCError.
  KvDwgR18PlainHeader openContainer(KvStreamBuf* file);
  // The first part of openContainer: the plain header and the header block, no map.
  KvDwgR18PlainHeader openHeaders(KvStreamBuf* file);
  // The named section, or null when the file has none of that name; it reads while the
  // controller and its file stream live.
  KvDwgR18FileSection* findSection(const char* name) const;

  KvStreamBuf* fileStream() const { return file_.get(); }
  void setFileStream(KvStreamBuf* file);
  const std::shared_ptr<KvDwgR18FileInfo>& fileInfo() const { return info_; }
  // Takes over file information that a load left (sections are rebound to this controller).
  void setFileInfo(std::shared_ptr<KvDwgR18FileInfo> info);

  // The 108 bytes of the header block: write fills and scrambles them from the file
  // information; read descrambles them in place and fills it. A wrong file id raises
  // eDwgNeedsRecovery, a CRC mismatch eDwgCRCError.
  void writeFileHeader(uint8_t* block) const;
  void readFileHeader(uint8_t* block);

  // Fill the page list, its index and the gap tree, and the section dictionary, each through a
  // KvDwgR18MapReader on this controller.
  void readPageMap();
  void readSectionMap();
  // A page's file offset and size from the page index; eDwgNeedsRecovery for an unknown page.
  uint64_t pageFileOffset(int32_t pageNumber) const;
  uint32_t pageFileSize(int32_t pageNumber) const;

  // Writing the maps and the header after the last section, each through a
  // KvDwgR18MapWriter on this controller (its contracts are there).
  void writeSectionMap();
  void writePageMap();
  void finishFileHeader(const KvDwgR18PlainHeader& plain);

  // The page list: allocate a page (into a gap when one is given), find a gap for a page of a
  // size, turn a page into a gap (false for an unknown number).
  int32_t addPage(uint32_t size, uint64_t offset, IncSaveNamespace::GapsTreeNode* gap);
  bool findGapForPage(uint32_t size, uint64_t& offset, IncSaveNamespace::GapsTreeNode*& gap);
  bool freePage(int32_t pageNumber);
  // Binds every section of the dictionary to this controller.
  void attachSections();
  // Feeds the stored bytes of every page of every section, in dictionary and record order, to
  // the signature service's input, except the sections numbered 0 ("AcDb:Header") and
  // leaveOut (the signature's own section).
  void hashPagesForSignature(int32_t leaveOut,
                             const std::function<void(const uint8_t*, size_t)>& feed);

  void decompressPage(const uint8_t* in, size_t length, uint8_t* out, size_t capacity);
  void decompressArray(const std::vector<uint8_t>& in, std::vector<uint8_t>& out,
                       size_t expectedLength);
  void compressPage(const uint8_t* in, size_t length, std::vector<uint8_t>& out);
  void compressArray(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

  // Encrypted sections go through the drawing's security part under the password's key; true
  // when the bytes were changed. Without an established password an encrypted page raises
  // eDwgFileIsEncrypted (eDecryptionError without a crypt service), as does a refused
  // operation eDecryptionError.
  virtual bool decryptPageData(std::vector<uint8_t>& bytes);
  virtual bool encryptPageData(std::vector<uint8_t>& bytes);

  // In recovery a data page whose header cannot be read is freed before the error propagates.
  bool recoveryMode() const { return recoveryMode_; }
  void setRecoveryMode(bool on) { recoveryMode_ = on; }
  // Told in recovery of a page of a section that fails its checks: its data is kept (it failed
  // only its checksums) or left out (reads as zeros).
  virtual void pageDamaged(const std::string& /*section*/, int32_t /*pageNumber*/,
                           bool /*dataKept*/) {}
  // Told in recovery of a map whose checksum does not match but whose data decompresses.
  virtual void systemPageDamaged(const char* /*map*/) {}

  // The buffer for stored page bytes that single-threaded page loads and writes share.
  std::vector<uint8_t>& pageBuffer() { return pageBuffer_; }
  // The file's length, read once per container.
  uint64_t fileLength() const { return fileLength_; }
  // The codec of single-threaded page loads and writes.
  KvDwgR18PageCodec& codec() { return codec_; }
  // Serialises every seek and read of the file while several threads load pages.
  KvMutex& fileLock() { return fileLock_; }

 private:
  void mergeWithNeighbours(IncSaveNamespace::PageList::iterator gap);
  // Counts padding bytes in front of the entry at before in the size of the entry ahead of it.
  void absorbPadding(IncSaveNamespace::PageList::iterator before, uint64_t padding);
  IncSaveNamespace::PageList::iterator insertGap(IncSaveNamespace::PageList::iterator before,
                                                 uint32_t size, uint64_t offset);
  int32_t newGapNumber();

  KvDwgR18PageCodec codec_;
  KvMutex fileLock_;
  std::shared_ptr<KvDwgR18FileInfo> info_;
  KvSmartPtr<KvStreamBuf> file_;
  uint64_t fileLength_ = 0;
  std::vector<uint8_t> pageBuffer_;
  bool recoveryMode_ = false;
};

// Brings the file position to the next multiple of 32 with header-mask bytes from mask
// position 0.
void kvdbPadToPageBoundary(KvStreamBuf& file, const uint8_t* mask);

#endif  // KV_DWG_R18_FILE_CONTROLLER_H

// The page coding of Release 2007 system pages: data in blocks of 255 bytes, each carrying
// dataBytesPerBlock bytes of data and the rest Reed-Solomon parity.
#ifndef KV_DWG_R21_PAGE_CODER_H
#define KV_DWG_R21_PAGE_CODER_H

#include <cstdint>

class KvDwgR21PageCoder {
 public:
  // eInvalidInput for 0 or for more than a block holds.
  explicit KvDwgR21PageCoder(uint32_t dataBytesPerBlock);

  uint32_t dataBytesPerBlock() const { return k_; }

  // The size of a page that holds n bytes of data: n rounded up to 8, doubled, spread over
  // blocks of k data bytes at 255 bytes per block; at least 1024 and a multiple of 32.
  // eOutOfRange when the size does not fit 64 bits.
  uint64_t pageSize(uint64_t n) const;

 private:
  uint32_t k_;
};

#endif  // KV_DWG_R21_PAGE_CODER_H

// The page compression of the 2004 container: a byte-oriented LZ77 format of literal runs and
// back references into the output, ended by 0x11 0x00 0x00. One page at a time; nothing carries
// over between pages. A codec is not shared between threads.
#ifndef KV_DWG_R18_PAGE_CODEC_H
#define KV_DWG_R18_PAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KvDwgR18PageCodec {
 public:
  KvDwgR18PageCodec();
  ~KvDwgR18PageCodec();
  KvDwgR18PageCodec(const KvDwgR18PageCodec&) = delete;
  KvDwgR18PageCodec& operator=(const KvDwgR18PageCodec&) = delete;

  // Replaces out with the compressed form of in[0, length): one greedy pass with a hash table
  // of earlier positions, at most two probes per position.
  void compress(const uint8_t* in, size_t length, std::vector<uint8_t>& out);

  // Decodes in[0, length) into out[0, capacity) and returns how many bytes were produced; the
  // bytes after them keep their contents. An empty input produces nothing. Data that ends
  // before its end marker, an item that reads past the input, copies outside the output or
  // refers before its start, and an opcode below 0x10 raise eDwgObjectImproperlyRead; an
  // opcode read while the output is full, or a leading literal run longer than the output,
  // raises eInvalidInput.
  size_t decompress(const uint8_t* in, size_t length, uint8_t* out, size_t capacity);

  static constexpr uint32_t kHashSlots = 0x8000;

 private:
  // Base + position + 1 of an earlier input byte per slot; at or below the page's base is an
  // empty slot. Made by the first compression.
  std::unique_ptr<uint32_t[]> table_;
  // The base of the next page: past every entry made so far.
  uint32_t nextBase_ = 0;
};

#endif  // KV_DWG_R18_PAGE_CODEC_H

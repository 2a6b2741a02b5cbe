// The page compression of the 2007 container: an LZ77 code of literal runs and back references
// whose literal bytes are stored in a permuted order. One page at a time; a codec is not shared
// between threads.
#ifndef KV_DWG_R21_PAGE_CODEC_H
#define KV_DWG_R21_PAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KvDwgR21PageCodec {
 public:
  KvDwgR21PageCodec();
  ~KvDwgR21PageCodec();
  KvDwgR21PageCodec(const KvDwgR21PageCodec&) = delete;
  KvDwgR21PageCodec& operator=(const KvDwgR21PageCodec&) = delete;

  // Replaces out with the compressed form of in[0, length); empty for an empty input. Callers
  // store the plain bytes when the result is not shorter.
  void compress(const uint8_t* in, size_t length, std::vector<uint8_t>& out);

  // Decodes in[0, length) into out[0, capacity) and returns how many bytes were produced; input
  // that ends early just produces fewer bytes (the page checksum catches it). A run or match
  // that would write past the capacity, read past the input or refer before the output's start,
  // and an instruction that is neither, raise eInvalidInput.
  size_t decompress(const uint8_t* in, size_t length, uint8_t* out, size_t capacity);

  // Buckets of four earlier positions, chosen by 17 bits of the next three bytes.
  static constexpr uint32_t kBuckets = 0x20000;
  static constexpr uint32_t kSlots = 4;
  static constexpr size_t kMaxMatchLength = 0x100FF;
  static constexpr size_t kMaxMatchOffset = 0xFFFF;

 private:
  bool findMatch(size_t cursor);
  void tryMatch(size_t candidate, size_t cursor);
  void writeMatch(size_t length, size_t offset, bool afterLiterals);
  void writeLiteralLength(size_t count);

  size_t literalLength(uint8_t op);
  uint8_t next();

  // Position + 1 per slot; 0 is an empty slot. Allocated by the first compression.
  std::unique_ptr<uint32_t[]> table_;
  const uint8_t* in_ = nullptr;
  size_t inLength_ = 0;
  size_t inPos_ = 0;
  std::vector<uint8_t>* out_ = nullptr;
  size_t bestLength_ = 0;
  size_t bestOffset_ = 0;
};

// Copies a literal run of the compressed form into plain order, and the inverse.
void kvdbR21CopyLiterals(uint8_t* destination, const uint8_t* source, size_t count);
void kvdbR21StoreLiterals(uint8_t* destination, const uint8_t* source, size_t count);

#endif  // KV_DWG_R21_PAGE_CODEC_H

#ifndef KV_RC4_STREAM_H
#define KV_RC4_STREAM_H

#include <cstddef>
#include <cstdint>

// RC4's key schedule and key stream, which encrypted drawings use. The state is wiped when the
// stream is destroyed, so no copy of the key outlives its use.
class KvRc4Stream {
 public:
  // keyLength is 1 to 256 bytes.
  KvRc4Stream(const uint8_t* key, size_t keyLength);
  ~KvRc4Stream();
  KvRc4Stream(const KvRc4Stream&) = delete;
  KvRc4Stream& operator=(const KvRc4Stream&) = delete;

  // XORs the next length bytes of the key stream into data.
  void apply(uint8_t* data, size_t length);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

#endif  // KV_RC4_STREAM_H

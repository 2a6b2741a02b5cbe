#include "KvRc4Stream.h"

#include <cstring>
#include <utility>

#include "KvRaise.h"

KvRc4Stream::KvRc4Stream(const uint8_t* key, size_t keyLength) {
  // The schedule cycles through the key by taking indices modulo its length: an empty key has
  // no bytes to cycle through, and a constructor has no answer to give but an error.
  if (!key || keyLength == 0) kvThrowError(eInvalidInput);
  for (int k = 0; k < 256; ++k)
    s_[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = uint8_t(j + s_[k] + key[size_t(k) % keyLength]);
    std::swap(s_[k], s_[j]);
  }
}

KvRc4Stream::~KvRc4Stream() {
  explicit_bzero(s_, sizeof s_);
  i_ = j_ = 0;
}

void KvRc4Stream::apply(uint8_t* data, size_t length) {
  for (size_t n = 0; n < length; ++n) {
    i_ = uint8_t(i_ + 1);
    j_ = uint8_t(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[n] ^= s_[uint8_t(s_[i_] + s_[j_])];
  }
}

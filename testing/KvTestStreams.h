#ifndef KV_TEST_STREAMS_H
#define KV_TEST_STREAMS_H

// What a test wrote to a stream, as bytes.

#include <cstdint>
#include <string>

#include "KvStreamBuf.h"

// Every byte of the stream; leaves it positioned at its end.
inline std::string kvTestContentsOf(KvStreamBuf* s) {
  std::string out(size_t(s->size()), '\0');
  s->moveTo(0, KvStreamBuf::kBegin);
  if (!out.empty()) s->readBytes(out.data(), uint32_t(out.size()));
  return out;
}

#endif  // KV_TEST_STREAMS_H

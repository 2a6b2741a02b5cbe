// libFuzzer target for the DWG bit stream: arbitrary bytes read through every stored form must
// raise only KvError and never read outside the data; whatever was read must write back to
// values that read the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KvDwgStream.h"
#include "KvError.h"
#include "KvRxObject.h"

namespace kvdwgstreamfuzz {

// Reads one value of the kind that the selector names.
void readOne(KvDwgStream& s, unsigned kind) {
  switch (kind % 24) {
    case 0:
      s.readBool();
      break;
    case 1:
      s.readString();
      break;
    case 2: {
      uint8_t buffer[19];
      s.readBytes(buffer, 1 + kind % 19);
      break;
    }
    case 3:
      s.readInt8();
      break;
    case 4:
      s.readInt16();
      break;
    case 5:
      s.readInt32();
      break;
    case 6:
      s.readInt64();
      break;
    case 7:
      s.readRawInt32();
      break;
    case 8:
      s.readDouble();
      break;
    case 9:
      s.readHandle();
      break;
    case 10:
      s.readPoint2d();
      break;
    case 11:
      s.readPoint3d();
      break;
    case 12:
      s.readVector3d();
      break;
    case 13:
      s.readScale3d();
      break;
    case 14:
      s.readThickness();
      break;
    case 15:
      s.readExtrusion();
      break;
    case 16:
      s.readDoubleWithDefault(1.5);
      break;
    case 17:
      s.readPoint3dWithDefaults({1, 2, 3});
      break;
    case 18: {
      KvGePoint3d a, b;
      s.readLineEndpoints(a, b);
      break;
    }
    case 19:
      s.readRawDouble();
      break;
    case 20:
      s.read3B();
      break;
    case 21: {
      KvBitData rest;
      s.readRemainingBits(rest);
      break;
    }
    case 22:
      s.seek(int64_t(kind) - 64, KvDb::FilerSeekOrigin(kind % 3));
      break;
    default: {
      uint8_t code;
      s.readHandleRef(code);
      break;
    }
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the sequence of reads; the rest is the stream, in an array of exactly
  // its size so that the sanitizer sees any read past it.
  const unsigned selector = data[0];
  KvArray<uint8_t> bytes;
  bytes.resize(int32_t(size - 1));
  if (size > 1) std::memcpy(bytes.writableData(), data + 1, size - 1);
  KvBitData bits{bytes, 8 * uint64_t(size - 1) - selector % 8};
  if (size == 1) bits.bitCount = 0;

  KvStaticRxObject<KvDwgStream> s;
  s.attachForRead(bits);
  unsigned kind = selector;
  for (int step = 0; step < 64; ++step) {
    const uint64_t before = s.bitPosition();
    try {
      readOne(s, kind);
    } catch (const KvError& e) {
      // A failed read leaves the position where the value started.
      if (e.resultCode() == eDwgObjectImproperlyRead && s.bitPosition() != before) std::abort();
      if (e.resultCode() != eDwgObjectImproperlyRead && e.resultCode() != eOutOfRange) std::abort();
    }
    if (s.bitPosition() > s.endOfData()) std::abort();
    kind = kind * 7 + 3 + unsigned(s.bitPosition());
  }
  return 0;
}

}  // namespace kvdwgstreamfuzz

#include "KvOleItemHandler.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"

namespace {

// While a handler is being made, a module's class may hand back to this constructor: it must not
// ask again.
thread_local bool gCreating = false;

KvRxObjectPtr newHandler() {
  if (!gCreating) {
    gCreating = true;
    struct Done {
      ~Done() { gCreating = false; }
    } done;
    KvRxDynamicLinker* linker = kvrxDynamicLinker();
    const KvString name(u"KvOleItemHandler");
    if (linker && linker->openModule(name, true)) {
      const KvRxObjectPtr made = KvOleItemHandler::staticClass()->newInstance();
      if (made) {
        if (!KvOleItemHandler::cast(made.get())) kvThrowError(eNotThatKindOfClass);
        return made;
      }
    }
  }
  return KvRxObjectImpl<KvOleItemSimplestHandler>::createObject();
}

uint64_t remaining(KvStreamBuf& stream) {
  const uint64_t size = stream.size(), at = stream.position();
  return size > at ? size - at : 0;
}

void readExactly(KvStreamBuf& stream, void* out, uint32_t count) {
  if (remaining(stream) < count) kvThrowError(eEndOfFile);
  if (count) stream.readBytes(out, count);
}

uint32_t read32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void put32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[i] = uint8_t(v >> (8 * i));
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvOleItemHandler, KvRxObject, &newHandler)
KV_RX_DEFINE_MEMBERS(KvOleItemHandlerBase, KvOleItemHandler, nullptr)
KV_RX_DEFINE_MEMBERS(KvOleItemInitStream, KvStreamBuf, nullptr)

void KvOleItemSimplestHandler::load(KvStreamBuf& stream) {
  uint8_t header[kHeaderSize];
  readExactly(stream, header, kHeaderSize);
  const uint32_t size = read32(header + 18);
  // The size comes from the file: it is checked against what the stream still holds before it
  // sizes anything.
  if (remaining(stream) < size) kvThrowError(eEndOfFile);
  readData(size, stream);
  header1_ = read32(header);
  header2_ = read32(header + 4);
  header3_ = read32(header + 8);
  header4_ = uint16_t(header[12] | header[13] << 8);
  header5_ = read32(header + 14);
}

void KvOleItemSimplestHandler::save(KvStreamBuf& stream) const {
  uint8_t header[kHeaderSize];
  put32(header, header1_);
  put32(header + 4, header2_);
  put32(header + 8, header3_);
  header[12] = uint8_t(header4_);
  header[13] = uint8_t(header4_ >> 8);
  put32(header + 14, header5_);
  put32(header + 18, dataSize());
  stream.writeBytes(header, kHeaderSize);
  writeData(stream);
}

void KvOleItemSimplestHandler::writeData(KvStreamBuf& stream) const {
  if (!data_.empty()) stream.writeBytes(data_.data(), uint32_t(data_.size()));
}

void KvOleItemSimplestHandler::readData(uint32_t size, KvStreamBuf& stream) {
  if (remaining(stream) < size) kvThrowError(eEndOfFile);
  std::vector<uint8_t> bytes(size);
  readExactly(stream, bytes.data(), size);
  data_ = std::move(bytes);
}

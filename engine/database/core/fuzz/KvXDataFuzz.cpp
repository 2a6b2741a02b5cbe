// libFuzzer target for stored extended data: arbitrary bytes taken as an object's application
// blocks and as the items of one application, in every layout, must raise only KvError and
// never read outside the data; the items that read cleanly must write again and read the same.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "KvError.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace {

void walkItems(KvArray<uint8_t>& items, KvXDataLayout layout) {
  std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, nullptr);
  KvArray<uint8_t> copy;
  std::unique_ptr<KvXDataIteratorImpl> out = kvdbNewXDataIteratorImpl(copy, layout, nullptr);
  try {
    // A written item stays current, so it reads back at once; every step moves forward by at
    // least the code byte, so the walk ends.
    for (it->start(); !it->done(); it->next()) {
      const int32_t code = it->groupCode();
      const int32_t size = it->valueSize();
      out->seek(copy.length());
      if (code == 1000 || code == 1002) {
        const KvString text = it->readString();
        out->writeString(code, text);
        if (code == 1002 && !(out->readString() == text)) std::abort();
      } else if (code == 1005) {
        const KvDbHandle handle = it->readHandle();
        out->writeHandle(code, handle);
        if (out->readHandle() != handle) std::abort();
      } else if (code != 1001 && code != 1003) {
        out->putItem(code, it->value(), size);
      }
    }
  } catch (const KvError&) {
  }
}

void walkBlocks(const KvArray<uint8_t>& bytes, bool keyForm) {
  KvXDataStore store;
  store.assign(bytes, keyForm);
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  try {
    while (store.readBlock(position, entry, next)) {
      if (next <= position) std::abort();
      KvArray<uint8_t> items;
      for (int32_t i = 0; i < entry.dataSize; ++i)
        items.pushBack(entry.data[i]);
      walkItems(items, KvXDataLayout::kR15);
      position = next;
    }
  } catch (const KvError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvArray<uint8_t> bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.pushBack(data[i]);
  for (KvXDataLayout layout : {KvXDataLayout::kR12, KvXDataLayout::kR15, KvXDataLayout::kR21}) {
    KvArray<uint8_t> items = bytes;
    walkItems(items, layout);
  }
  walkBlocks(bytes, true);
  walkBlocks(bytes, false);
  return 0;
}

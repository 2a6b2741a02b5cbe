// libFuzzer target for stored extended data: bytes taken as an object's application blocks and
// as the items of one application, in every layout, must raise only KvError and never read
// outside the data; the items that read cleanly must write again and read the same, and blocks
// keyed by application must write again to the very bytes they were read from.
//
// Input: byte 0 picks one of the stores and item lists our writer made (bit 7 clear), or takes
// the rest of the input as it is (bit 7 set); for a seed, the rest is a list of edits
// (KvFuzzEdits.h) applied to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/KvDwgR12TestXDataTables.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace kvxdatafuzz {

// Any key above 0 is an application of its own; names are those of the tables.
class Applications : public KvXDataApplications {
 public:
  uint32_t keyOf(const KvString& name) const override {
    return name == KvString(u"ACAD") ? 1 : (name == KvString(u"QM_APP") ? 2 : 0);
  }
  KvString nameOf(uint32_t key) const override {
    return KvString(key == 1 ? u"ACAD" : (key == 2 ? u"QM_APP" : u""));
  }
  uint32_t registerApplication(const KvString& name) override { return keyOf(name); }
  KvDbObjectId recordOf(uint32_t) const override { return KvDbObjectId(); }
  uint32_t keyOfRecord(KvDbObjectId) const override { return 0; }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }
};

const KvDwgR12TestXDataTables kTables;
const Applications kApplications;

KvArray<uint8_t> arrayOf(const std::string& bytes) {
  KvArray<uint8_t> a = KvArray<uint8_t>::constructWithCapacity(int32_t(bytes.size()));
  for (char c : bytes)
    a.pushBack(uint8_t(c));
  return a;
}

std::string stringOf(const KvArray<uint8_t>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), size_t(a.length()));
}

// One item of every kind, in the layout.
KvArray<uint8_t> seedItems(KvXDataLayout layout) {
  KvArray<uint8_t> items;
  std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, &kTables);
  auto append = [&](int32_t code, const void* value, int32_t size) {
    it->seek(items.length());
    it->putItem(code, value, size);
  };
  auto text = [&](int32_t code, const char16_t* value) {
    it->seek(items.length());
    it->writeText(code, KvString(value));
  };
  text(1001, u"QM_APP");
  text(1002, u"{");
  text(1000, u"note \u00e9");
  const uint8_t int16[] = {0x05, 0x00};
  append(1070, int16, 2);
  const uint8_t int32[] = {0x70, 0x11, 0x01, 0x00};
  append(1071, int32, 4);
  double point[3] = {1.5, -2.0, 3.25};
  append(1010, point, 24);
  append(1040, point, 8);
  const uint8_t chunk[] = {3, 0x0A, 0x0B, 0x0C};
  append(1004, chunk, 4);
  it->seek(items.length());
  it->writeHandle(1005, KvDbHandle(0x1F2));
  it->seek(items.length());
  it->writeHandle(1003, KvDbHandle(0x2A));
  text(1002, u"}");
  return items;
}

// Two blocks in key form (through applications) or name form (without).
KvArray<uint8_t> seedStore(const KvArray<uint8_t>& items, bool keyForm) {
  KvXDataStore store;
  int32_t position = 0;
  for (const char16_t* name : {u"ACAD", u"QM_APP"}) {
    KvXDataBlockEntry entry;
    entry.applicationName = KvString(name);
    entry.dataSize = items.length();
    entry.data = items.data();
    store.writeBlock(position, entry, keyForm ? &kApplications : nullptr);
  }
  return store.bytes();
}

// What our writer makes: item lists of each layout, then stores of the default layout.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> made = [] {
    std::vector<std::string> out;
    for (KvXDataLayout layout : {KvXDataLayout::kR12, KvXDataLayout::kR15, KvXDataLayout::kR21})
      out.push_back(stringOf(seedItems(layout)));
    const KvArray<uint8_t> items = seedItems(KvXDataLayout::kR15);
    out.push_back(stringOf(seedStore(items, true)));
    out.push_back(stringOf(seedStore(items, false)));
    return out;
  }();
  return made;
}

void walkItems(KvArray<uint8_t>& items, KvXDataLayout layout) {
  std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, &kTables);
  KvArray<uint8_t> copy;
  std::unique_ptr<KvXDataIteratorImpl> out = kvdbNewXDataIteratorImpl(copy, layout, &kTables);
  try {
    // A written item stays current, so it reads back at once; every step moves forward by at
    // least the code byte, so the walk ends.
    for (it->start(); !it->done(); it->next()) {
      const int32_t code = it->groupCode();
      const int32_t size = it->itemSize();
      out->seek(copy.length());
      if (code == 1000 || code == 1001 || code == 1002) {
        const KvString text = it->readText();
        out->writeText(code, text);
        // Narrow texts are written in the system code page, whatever page they were read in,
        // and need not come back; braces, 16-bit texts and table indexes must.
        const bool exact = code == 1002 || layout == KvXDataLayout::kR21 ||
                           (code == 1001 && layout == KvXDataLayout::kR12);
        if (exact && !(out->readText() == text)) std::abort();
      } else if (code == 1003 || code == 1005) {
        const KvDbHandle handle = it->readHandle();
        out->writeHandle(code, handle);
        if (out->readHandle() != handle) std::abort();
      } else {
        out->putItem(code, it->value(), size);
        if (out->itemSize() != size || std::memcmp(out->value(), it->value(), size_t(size)))
          std::abort();
      }
    }
  } catch (const KvError&) {
  }
}

void walkBlocks(const KvArray<uint8_t>& bytes, bool keyForm) {
  KvXDataStore store;
  store.assign(bytes, keyForm);
  KvXDataStore again;
  int32_t out = 0;
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  try {
    while (store.readBlock(position, entry, next)) {
      if (next <= position || store.blockSize(position) != next - position) std::abort();
      KvArray<uint8_t> items;
      for (int32_t i = 0; i < entry.dataSize; ++i)
        items.pushBack(entry.data[i]);
      walkItems(items, store.usesWideText() ? KvXDataLayout::kR21 : KvXDataLayout::kR15);
      // A keyed block of items writes back to the bytes it came from.
      if (keyForm && entry.applicationKey != 0 && entry.dataSize > 0) {
        KvXDataBlockEntry copy;
        copy.applicationKey = entry.applicationKey;
        copy.dataSize = entry.dataSize;
        copy.data = items.data();
        const int32_t at = out;
        again.writeBlock(out, copy, &kApplications);
        if (out - at != next - position ||
            std::memcmp(again.bytes().data() + at, bytes.data() + position, size_t(out - at)))
          std::abort();
      }
      position = next;
    }
  } catch (const KvError&) {
  }
  // Taking the first block away leaves the bytes of the others as they were.
  try {
    if (store.readBlock(0, entry, next)) {
      const int32_t size = next;
      store.resizeBlock(0, 0);
      if (store.bytes().length() != bytes.length() - size ||
          std::memcmp(store.bytes().data(), bytes.data() + size, size_t(bytes.length() - size)))
        std::abort();
    }
  } catch (const KvError&) {
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvArray<uint8_t> bytes;
  if (data[0] & 0x80) {
    for (size_t i = 1; i < size; ++i)
      bytes.pushBack(data[i]);
  } else {
    const std::vector<std::string>& files = seeds();
    bytes = arrayOf(kvApplyFuzzEdits(files[data[0] % files.size()], data, size));
  }
  for (KvXDataLayout layout : {KvXDataLayout::kR12, KvXDataLayout::kR15, KvXDataLayout::kR21}) {
    KvArray<uint8_t> items = bytes;
    walkItems(items, layout);
  }
  walkBlocks(bytes, true);
  walkBlocks(bytes, false);
  return 0;
}

}  // namespace kvxdatafuzz

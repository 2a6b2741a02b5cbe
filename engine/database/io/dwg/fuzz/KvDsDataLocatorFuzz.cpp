// libFuzzer target for the data-storage records left in their stream behind locators: a stream
// made by our writer (inline records, a blob, thumbnails) with the input's edits
// applied, or the input itself, is read with its records left in it, and every record is then
// taken through its locator. Every step must end in a result or a KvError, never in a crash, a
// hang, a read past the data or an allocation sized from a damaged word; an unedited stream must
// give its records back byte for byte.
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvFlatMemStream.h"

namespace kvdsdatalocatorfuzz {

using Bytes = std::vector<uint8_t>;

Bytes dataOf(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = uint8_t(seed + i * 31);
  return b;
}

KvDsRecordIndex seedIndex() {
  KvDsRecordIndex index;
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F), dataOf(5, 1));
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x30), dataOf(0x40001, 2));
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x31), Bytes());
  index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22), dataOf(70, 3));
  return index;
}

const KvDsRecordIndex& seedRecords() {
  static const KvDsRecordIndex index = seedIndex();
  return index;
}

const Bytes& seedStream() {
  static const Bytes stream = kvdsDataStorageBytes(seedRecords());
  return stream;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Bytes stream;
  bool edited = false;
  if (data[0] & 1) {
    // Edits of the writer's stream: a 32-bit place (modulo the stream) and a 32-bit word each,
    // so that the parser behind the indexes is reached with one damaged word at a time.
    stream = seedStream();
    for (size_t at = 1; at + 8 <= size; at += 8) {
      uint32_t place, value;
      std::memcpy(&place, data + at, 4);
      std::memcpy(&value, data + at + 4, 4);
      const size_t to = place % (stream.size() - 3);
      std::memcpy(stream.data() + to, &value, 4);
      edited = true;
    }
  } else {
    stream.assign(data + 1, data + size);
  }
  try {
    KvSmartPtr<KvFlatMemStream> in = KvFlatMemStream::createNew(stream.data(), stream.size(), 0);
    KvDsRecordIndex index;
    index.retainSection(in.get(), nullptr);
    std::vector<KvDs::SearchSchemaEntry> searchList;
    kvdsReadDataStorage(*in, index, true, nullptr, &searchList);
    if ((data[0] & 1) && !edited && searchList != KvDs::kvdsMakeSearchList(seedRecords()))
      __builtin_trap();
    for (int32_t schema : {KvDsRecordIndex::kSolidSchema, KvDsRecordIndex::kThumbnailSchema}) {
      for (const auto& [handle, locator] : index.locators(schema)) {
        try {
          const Bytes bytes = index.dataOf(*locator);
          if (bytes.size() != locator->size()) __builtin_trap();
        } catch (const KvError&) {
        }
      }
      if ((data[0] & 1) && !edited && index.records(schema) != seedRecords().records(schema))
        __builtin_trap();
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "jard\n_data_\nsegidx\nschidx\nschdat\ndatidx\nsearch\nblob01\n\xB1\x6B\x10\xBB\n"
         "AcDb3DSolid_ASM_Data\nAcDb_Thumbnail_Schema\n";
}

}  // namespace kvdsdatalocatorfuzz

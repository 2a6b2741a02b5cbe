// libFuzzer target for the readers of a table's round-trip record: arbitrary bytes, made into a
// chain of result buffers of the groups the record uses, walked by the 2008 and the pre-2007
// part readers, must end where the chain ends or at a part marker, never crash, hang or
// allocate without bound.
#include <cstdint>

#include "KvDbTable.h"
#include "KvDbTableImpl.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvtableroundtripfuzz {

constexpr int32_t kCodes[] = {102, 70, 90, 40, 10, 330, 360, 361, 91, 92, 93, 94, 95, 96, 97, 1, 2, 3};
const KvChar* const kTexts[] = {u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY", u"ACAD_ROUNDTRIP_PRE2007_TABLE",
                                u"ACAD_ROUNDTRIP_PRE2007_TABLECELL", u"%lu2", u""};

// Two bytes an item: the group, then its value.
KvResBufPtr chainOf(const uint8_t* data, size_t size) {
  KvResBufPtr head;
  KvResBufPtr tail;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int32_t code = kCodes[data[i] % (sizeof kCodes / sizeof kCodes[0])];
    const int32_t value = int8_t(data[i + 1]);
    KvResBufPtr item;
    switch (code) {
      case 102:
      case 1:
      case 2:
      case 3:
        item = KvResBuf::createWithString(code, kTexts[uint8_t(value) % 5]);
        break;
      case 70:
        item = KvResBuf::createWithInt16(code, int16_t(value));
        break;
      case 40:
        item = KvResBuf::createWithReal(code, value * 0.5);
        break;
      case 10:
        item = KvResBuf::createWithPoint3d(code, KvGePoint3d(value, 0.0, 0.0));
        break;
      case 330:
      case 360:
      case 361:
        item = KvResBuf::createWithObjectId(code, KvDbObjectId());
        break;
      default:
        // Counts of any size: the readers take what the chain holds.
        item = KvResBuf::newWithInt32(code, value < 0 ? value * 1000000 : value);
        break;
    }
    if (!head)
      head = item;
    else
      tail->linkNext(item.get());
    tail = item;
  }
  return head;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzDrawing();
  const KvResBufPtr chain = chainOf(data, size);
  const KvDbTablePtr table = KvDbTable::createInstance();
  KvDbTableImpl* impl = table->tableImpl();
  try {
    KvTableBreakData breaks;
    for (const KvResBuf* item = chain.get(); item;) {
      bool cells = false;
      const KvResBuf* next = item->groupCode() == 102 && item->stringValue() == kTexts[1]
                                 ? impl->readRoundTripPre2007(table.get(), item, cells)
                                 : impl->readRoundTrip2008(table.get(), item, 0, breaks);
      item = next == item ? item->nextInChain().get() : next;
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvtableroundtripfuzz

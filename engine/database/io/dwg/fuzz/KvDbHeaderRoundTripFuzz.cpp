// libFuzzer target for the round-trip records of older drawings: arbitrary entries of the
// "ACDBHEADERROUNDTRIPXREC" dictionary and an arbitrary "DWGPROPS" xrecord, as a file may carry
// them, must be read without any error escaping: a bad value becomes a warning and the records
// leave the named objects dictionary.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHeaderRoundTripXrecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvQuietSystemServices.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbheaderroundtripfuzz {

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) && kvrxLoadModuleByName(KvString(kvdbCoreModuleName));
  }();
  if (!started) std::abort();
}

constexpr const KvChar* kKeys[] = {
    u"TSTACKALIGN", u"TSTACKSIZE",   u"HYPERLINKBASE", u"STYLESHEET", u"LAYOUTDICT", u"PLOTSETDICT",
    u"LWETCUNION",  u"INSUNITS",     u"CEPSNID",       u"PSVPSCALE",  u"PUCSBASE",   u"UCSORTHOREF",
    u"PUCSORGTOP",  u"UCSORTHOVIEW", u"DIMSTYLEDATA",  u"COLORDICT",  u"SOMETHING",  u"DWGPROPS",
};
constexpr int32_t kCodes[] = {1, 2, 9, 10, 40, 70, 90, 300, 309, 340, 1000, 1002, 1070, 1040};
constexpr const KvChar* kTexts[] = {u"DSTYLE", u"{", u"}", u"=", u"a=b", u"", u"dstyle", u"=x"};

// Reads the input front to back; past its end every read gives zero.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t word(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v = v << 8 | byte();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

KvResBufPtr item(Input& in, KvDbObjectId someObject) {
  const int32_t code = kCodes[in.byte() % std::size(kCodes)];
  const KvResBufPtr b = KvResBuf::create(code);
  switch (code) {
    case 10: {
      const uint64_t bits = in.word(8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      b->storePoint3d(KvGePoint3d(d, -d, 0.5));
      break;
    }
    case 40:
    case 1040: {
      const uint64_t bits = in.word(8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      b->storeDouble(d);
      break;
    }
    case 70:
    case 1070:
      b->storeInt16(int16_t(in.word(2)));
      break;
    case 90:
      b->storeInt32(int32_t(in.word(4)));
      break;
    case 340: {
      const uint8_t pick = in.byte();
      b->storeHandle(pick & 1 ? someObject.handle() : KvDbHandle(pick));
      break;
    }
    default:
      b->storeString(kTexts[in.byte() % std::size(kTexts)]);
      break;
  }
  return b;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  const KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
  ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
  KvDbObjectId record;
  {
    const KvSmartPtr<KvDbUCSTableRecord> r = KvDbUCSTableRecord::createInstance();
    r->putName(u"Front");
    record = KvDbSymbolTable::cast(ids.ucsTable.openOrThrow(KvDb::openForWriting).get())
                 ->addRecord(r.get());
  }
  {
    const KvDbDictionaryPtr named =
        KvDbDictionary::cast(ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
    const KvDbDictionaryPtr roundTrip = KvDbDictionary::createInstance();
    named->store(kvdbHeaderRoundTripKey, roundTrip.get());
    Input in(data, size);
    // Each entry: a key, an item count, the items; the chains are bounded by the input.
    while (!in.done()) {
      const KvChar* key = kKeys[in.byte() % std::size(kKeys)];
      const int count = in.byte() % 8;
      KvResBufPtr head, last;
      for (int i = 0; i < count && !in.done(); ++i) {
        const KvResBufPtr next = item(in, record);
        last = head ? last->linkNext(next.get()) : (head = next);
      }
      const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
      (key[0] == u'D' && key[1] == u'W' ? named : roundTrip)->store(key, x.get());
      x->storeResBufChain(head.get());
    }
  }
  try {
    kvdbReadHeaderRoundTripXrecord(database.get());
    kvdbReadDwgPropsXrecord(database.get());
  } catch (const KvError& e) {
    std::fprintf(stderr, "error escaped: %d\n", int(e.resultCode()));
    std::abort();
  }
  return 0;
}

}  // namespace kvdbheaderroundtripfuzz

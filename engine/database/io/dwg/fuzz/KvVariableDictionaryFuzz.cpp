// libFuzzer target for the header round trip's readers of the named objects dictionary: arbitrary
// texts stored under the variable dictionary's keys, and an arbitrary fill-colour chunk of
// "ACAD_2007HEADERVARS_RT", must be taken over or reported, never crash. The readers may only
// raise the errors that end a load: a chunk that is too short or holds no colour.
//
// Input: byte 0 picks the reader (bit 0), adds round-trip records "COLORDICT" (bit 1) and
// "MATERIALDICT" (bit 2) holding the handle of its high four bits (0 and the handles of the
// objects made here included), and puts an object of another class under "INDEXCTL" (bit 3);
// then entries of one key byte (a row of the table, or one of the stored short keys) and a text
// up to the next newline; after a zero byte, the chunk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "KvArray.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbVariableDictionary.h"
#include "KvDbVariableDictionaryRows.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvQuietSystemServices.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvvariabledictionaryfuzz {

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

KvString keyFor(uint8_t byte) {
  const auto rows = kvdbVariableRows();
  if (byte < rows.size()) return KvString(rows[byte].key);
  return KvString(byte % 2 ? kvdbObscuredColorStoredKey : u"INDEXCTL");
}


extern "C" const char* kvFuzzAlphabet() {
  return "\n\n\x01\x05\x10\x2a\x4d 0123456789-.;,eE+RGB:BYLAYERBYBLOCK";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  startOnce();
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvSmartPtr<KvDbDictionary> named = KvDbDictionary::createInstance();
  database->databaseImpl()->header_.ids.namedObjectsDictionary = database->addObject(named.get());

  size_t at = 1;
  KvSmartPtr<KvDbDictionary> cache;
  while (at < size && data[at] != 0) {
    const KvString key = keyFor(data[at++]);
    KvString text;
    while (at < size && data[at] != '\n' && data[at] != 0)
      text += KvChar(data[at++]);
    if (at < size && data[at] == '\n') ++at;
    kvdbOpenVariableEntry(database.get(), cache, key, KvDb::openForWriting)->setValueText(text);
  }
  KvBinaryData chunk;
  for (size_t i = at + 1; i < size; ++i)
    chunk.append(data[i]);
  if (at < size) {
    KvSmartPtr<KvDbDictionary> dimVars = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_2007HEADERVARS_RT"), dimVars.get());
    KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    dimVars->store(KvString(u"DIMTFILLCLR"), record.get());
    const KvResBufPtr item = KvResBuf::create(1004);
    item->storeByteArray(chunk);
    record->storeResBufChain(item.get(), database.get());
  }
  const uint8_t options = data[0];
  if (options & 0x6) {
    KvSmartPtr<KvDbDictionary> roundTrip = KvDbDictionary::createInstance();
    named->store(KvString(u"ACDBHEADERROUNDTRIPXREC"), roundTrip.get());
    for (const auto& [bit, key] : {std::pair{0x2, u"COLORDICT"}, std::pair{0x4, u"MATERIALDICT"}}) {
      if (!(options & bit)) continue;
      KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
      roundTrip->store(KvString(key), record.get());
      const KvResBufPtr item = KvResBuf::create(340);
      item->storeHandle(KvDbHandle(options >> 4));
      record->storeResBufChain(item.get(), database.get());
    }
  }
  if (options & 0x8) {
    if (!cache) {
      cache = KvDbDictionary::createInstance();
      named->store(KvString(kvdbVariableDictionaryKey), cache.get());
    }
    if (!cache->hasKey(KvString(u"INDEXCTL")))
      cache->store(KvString(u"INDEXCTL"), KvDbXrecord::createInstance().get());
  }
  named = nullptr;
  cache = nullptr;

  if (data[0] % 2)
    kvdbReadVariableDictionary(database.get());
  else
    kvdbReadR2004VariableDictionary(database.get());
  try {
    kvdbReadR2007DimVars(database.get());
  } catch (const KvError& e) {
    const KvResult r = e.resultCode();
    if (r != eInvalidInput && r != eEndOfFile) {
      std::fprintf(stderr, "unexpected error %d\n", int(r));
      std::abort();
    }
  }
  return 0;
}

}  // namespace kvvariabledictionaryfuzz

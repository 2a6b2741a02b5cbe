// libFuzzer target for the items a proxy keeps: arbitrary bits read item by item through the
// proxy's own DXF filer must raise only the stream's errors and never read outside the data;
// whatever was read must store into another proxy's data and read back as the same codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvError.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace {

using Filer = KvStaticRxObject<KvProxy2OrigDxfFiler>;

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

// Text conversions need the runtime and copies the core's result buffers; both live for the whole
// fuzzing process.
void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) && kvrxLoadModuleByName(KvString(kvdbCoreModuleName));
  }();
  if (!started) std::abort();
}

// Every code of the data, copied into target; false when the data ended in a bad item.
bool copyAll(KvProxyStuff& source, KvProxyStuff& target, std::vector<int>& codes) {
  Filer in;
  in.openForRead(nullptr, source);
  Filer out;
  out.openForWrite(nullptr, target);
  bool complete = true;
  try {
    // Every item takes at least two bits, so the data bounds the loop.
    while (!in.atEndOfObject()) {
      const int code = in.nextGroupCode();
      codes.push_back(code);
      in.pushBackItem();
      kvdbCopyDxfItems(in, out, true);
    }
  } catch (const KvError& e) {
    const KvResult r = e.resultCode();
    if (r != eDwgObjectImproperlyRead && r != eInvalidIndex && r != eInvalidInput) {
      std::fprintf(stderr, "unexpected error %d\n", int(r));
      std::abort();
    }
    complete = false;
  }
  out.finish();
  return complete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  startOnce();
  KvProxyStuff source(false);
  source.data().bytes.resize(int32_t(size - 1));
  if (size > 1) std::memcpy(source.data().bytes.writableData(), data + 1, size - 1);
  source.data().bitCount = size > 1 ? 8 * uint64_t(size - 1) - data[0] % 8 : 0;
  // Ids the items name come from the references in order; a few null ones let some through.
  source.references().resize(data[0] % 4);

  KvProxyStuff copy(false);
  // Half the inputs keep strings apart in the copy.
  copy.setFormatVersion(data[0] & 0x80 ? KvDb::kDwgAC1021 : KvDb::kDwgAC1015, 0);
  std::vector<int> codes;
  if (!copyAll(source, copy, codes)) return 0;
  KvProxyStuff again(false);
  std::vector<int> copied;
  if (!copyAll(copy, again, copied) || copied != codes) std::abort();
  return 0;
}

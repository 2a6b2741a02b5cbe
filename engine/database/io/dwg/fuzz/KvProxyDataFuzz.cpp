// libFuzzer target for the data a proxy keeps and the DWG forms it travels in. Every read must
// end with the data taken or a KvError, never read outside its bytes nor size anything from a
// count alone.
//
// Input: byte 0 picks the surface (bits 0-1) and, for the record forms, the version (bits 2-4);
// the rest is either raw items (surface 0) or edits applied to a record our writer made (groups
// of four bytes: a 16-bit position scaled to the record, a value and an operation).
//  0: items read one by one through the proxy's own DXF filer; whatever was read must store into
//     another proxy's data and read back as the same codes.
//  1: a file record: the proxy header of the version, the data bits and the references, read
//     back through a split object stream as the loaders do; what reads must write and read again
//     with the same data.
//  2: the in-memory copy form, read back as undo and cloning do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbFilerController.h"
#include "KvDwgFileSplitStream.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvProxyClass.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace kvproxydatafuzz {

using Filer = KvStaticRxObject<KvProxy2OrigDxfFiler>;
using KvDb::DwgVersion;

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

class Loader : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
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

void expectFileError(const KvError& e) {
  const KvResult r = e.resultCode();
  if (r != eDwgObjectImproperlyRead && r != eInvalidIndex && r != eInvalidInput &&
      r != eNoClassId && r != eOutOfRange && r != eDataTooLarge && r != eInvalidKey &&
      r != eDwgNeedsRecovery) {
    std::fprintf(stderr, "unexpected error %d\n", int(r));
    std::abort();
  }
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
    expectFileError(e);
    complete = false;
  }
  out.finish();
  return complete;
}

void fuzzItems(const uint8_t* data, size_t size) {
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
  if (!copyAll(source, copy, codes)) return;
  KvProxyStuff again(false);
  std::vector<int> copied;
  if (!copyAll(copy, again, copied) || copied != codes) std::abort();
}

// A drawing whose class list names the proxy's class, with objects its references name.
struct Drawing {
  Drawing() {
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    original = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(u"KvFuzzProxied");
    d.dxfClassName = KvString(u"KVFUZZPROXIED");
    original->describe(d);
    database->addDrawingClass(original.get(), false);
    for (int i = 0; i < 3; ++i)
      targets.push_back(database->addObject(KvDbDictionary::createInstance().get()));
  }
  KvSmartPtr<Loader> loaderFor(DwgVersion version) const {
    KvSmartPtr<Loader> loader(new KvRxObjectImpl<Loader>(), kvAdopt);
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    return loader;
  }
  // The proxy data our writer starts from: items for the versions before 2000, bits after.
  KvProxyStuff seedData(DwgVersion version) const {
    KvProxyStuff seed(false);
    seed.setOriginalClass(original.get());
    seed.setFormatVersion(version, 7);
    if (version <= KvDb::kDwgAC1014) {
      Filer items;
      items.openForWrite(database.get(), seed);
      items.writeSubclassMarker(KvString(u"KvFuzzProxied"));
      items.writeString(1, KvString(u"name"));
      items.writeInt32(90, 12345);
      items.writeDouble(40, 0.5);
      items.writeObjectId(330, targets[0]);
      items.writeObjectId(360, targets[1]);
      items.finish();
      seed.setDataIsDxf(true);
    } else {
      const uint8_t bits[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x80};
      for (const uint8_t b : bits)
        seed.data().bytes.append(b);
      seed.data().bitCount = 33;
      seed.references() = {{targets[0], kProxySoftPointer},
                           {targets[1], kProxyHardPointer},
                           {targets[2], kProxyHardOwner}};
    }
    return seed;
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvProxyClass> original;
  std::vector<KvDbObjectId> targets;
};

// A proxy record as a Release 13 to 2004 split stream holds it: the end-of-data word, the
// proxy part and the handle part.
std::string writtenRecord(KvProxyStuff& proxy, Loader& loader) {
  KvStaticRxObject<KvDwgFileSplitStream> out;
  out.setController(&loader);
  KvArray<uint8_t> data;
  KvArray<uint8_t> handles;
  out.openSplitForWrite(data, handles);
  out.beginSizePlaceholder();
  proxy.writeDwgData(out);
  out.finishWrite();
  return std::string(reinterpret_cast<const char*>(data.data()), size_t(data.length()));
}

// The record read back into a new proxy; false after a KvError.
bool readRecord(const std::string& record, Loader& loader, KvProxyStuff& proxy) {
  KvArray<uint8_t> bytes;
  for (const char c : record)
    bytes.append(uint8_t(c));
  KvStaticRxObject<KvDwgFileSplitStream> in;
  in.setController(&loader);
  try {
    in.openObjectForRead(bytes, 8 * uint64_t(bytes.length()));
    in.seekHandleStream();
    return proxy.readDwgData(in) == eOk;
  } catch (const KvError& e) {
    expectFileError(e);
    return false;
  }
}

constexpr DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                    KvDb::kDwgAC1018, KvDb::kDwgAC1024, DwgVersion(31),
                                    KvDb::kDwgAC1032, KvDb::kDwgAC1015};

void fuzzRecord(const uint8_t* data, size_t size) {
  static const Drawing drawing;
  const DwgVersion version = kVersions[(data[0] >> 2) & 7];
  const KvSmartPtr<Loader> loader = drawing.loaderFor(version);
  KvProxyStuff seed = drawing.seedData(version);
  const std::string record = kvApplyFuzzEdits(writtenRecord(seed, *loader), data, size);
  KvProxyStuff read(false);
  if (!readRecord(record, *loader, read)) return;
  // Items for a version that keeps strings apart are written afresh (this stream has no string
  // part to keep them in): their bits change by design.
  if (read.dataIsDxf() && version > KvDb::DwgVersion(25)) return;
  // What was read writes again, and that reads back alike.
  KvProxyStuff again(false);
  std::string rewritten;
  try {
    rewritten = writtenRecord(read, *loader);
  } catch (const KvError& e) {
    expectFileError(e);
    return;
  }
  if (!readRecord(rewritten, *loader, again) || again.data().bitCount != read.data().bitCount ||
      again.data().bytes != read.data().bytes ||
      again.references().size() != read.references().size()) {
    std::fprintf(stderr, "v%d format %d dxf %d bits %llu/%llu refs %zu/%zu\n", int(version),
                 int(read.formatVersion()), int(read.dataIsDxf()),
                 (unsigned long long)read.data().bitCount, (unsigned long long)again.data().bitCount,
                 read.references().size(), again.references().size());
    std::abort();
  }
}

void fuzzCopyForm(const uint8_t* data, size_t size) {
  static const Drawing drawing;
  KvProxyStuff seed = drawing.seedData(KvDb::kDwgAC1032);
  seed.stringData() = seed.data();
  KvStaticRxObject<KvDwgStream> out;
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  seed.writeDwgData(out);
  out.finishWrite();
  const std::string edited = kvApplyFuzzEdits(
      std::string(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.length())), data, size);
  KvArray<uint8_t> input;
  for (const char c : edited)
    input.append(uint8_t(c));
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(input);
  KvProxyStuff copy(false);
  copy.setOriginalClass(drawing.original.get());
  try {
    copy.readDwgData(in);
  } catch (const KvError& e) {
    if (e.resultCode() != eNotThatKindOfClass) expectFileError(e);
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  startOnce();
  switch (data[0] & 3) {
    case 1:
      fuzzRecord(data, size);
      break;
    case 2:
      fuzzCopyForm(data, size);
      break;
    default:
      fuzzItems(data, size);
      break;
  }
  return 0;
}

}  // namespace kvproxydatafuzz

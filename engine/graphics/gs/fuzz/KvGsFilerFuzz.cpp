// libFuzzer target for the graphics-cache filer: arbitrary bytes, and edits of a cache file that
// the filer itself writes, read back section by section with every typed read, nested to a
// bound, pointer keys handed to the substitutor and settled at the end. Reading must end, never
// read outside the stream, and refuse bad input only with eInvalidInput (or the stream's own
// eEndOfFile); every string and array read must fit in the bytes the stream had.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGsFiler.h"
#include "KvGsFilerV100Impl.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsfilerfuzz {

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvGsFiler::registerClass();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The records of one section: each kind of value the readers of the cache take.
void writeRecord(KvGsFiler& filer, int salt) {
  filer.writeString(KvString(u"node"));
  filer.writeAnsiString(KvAnsiString("abc"));
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 1 + salt % 3; ++i)
    points.pushBack(KvGePoint3d(i, -i, 0.5 * i));
  filer.writePoint3dArray(points);
  KvArray<KvDbStub*> ids;
  ids.pushBack(nullptr);
  filer.writeIdArray(ids);
  KvBinaryData bytes;
  bytes.pushBack(uint8_t(salt));
  filer.writeUInt8Array(bytes);
  KvVector<int32_t> vector;
  vector.pushBack(salt);
  filer.writeInt32Vector(vector);
  static int objects[4];
  filer.writePointer(&objects[salt % 4]);
  filer.writePointer(&objects[(salt + 1) % 4]);
  filer.writeClassName(&filer);
  filer.writeDatabaseHash(nullptr);
}

std::vector<uint8_t> seedFile() {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  for (int s = 0; s < 3; ++s) {
    filer->beginWriteSection(5 + s);
    writeRecord(*filer, s);
    filer->beginWriteSection(9);
    writeRecord(*filer, s + 1);
    filer->endWriteSection();
    filer->endWriteSection();
  }
  std::vector<uint8_t> bytes(size_t(stream->size()));
  stream->toStart();
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

struct Reading {
  KvGsFiler& filer;
  uint64_t size;
  std::vector<void*> places;
  std::vector<int> targets;
};

void readRecord(Reading& r) {
  KvString s;
  r.filer.readString(s);
  if (uint64_t(s.length()) * 2 > r.size) fail("a string longer than the stream");
  KvAnsiString a;
  r.filer.readAnsiString(a);
  if (uint64_t(a.length()) > r.size) fail("a narrow string longer than the stream");
  KvArray<KvGePoint3d> points;
  r.filer.readPoint3dArray(points);
  if (uint64_t(points.length()) * 24 > r.size) fail("more points than the stream holds");
  KvArray<KvDbStub*> ids;
  r.filer.readIdArray(ids);
  for (KvDbStub* id : ids)
    if (id) fail("an id without a database");
  KvBinaryData bytes;
  r.filer.readUInt8Array(bytes);
  KvVector<int32_t> vector;
  r.filer.readInt32Vector(vector);
  // The first key names a new object, the second a place that waits for one.
  const uint32_t made = r.filer.readPointer();
  const uint32_t wanted = r.filer.readPointer();
  void* value = &r.targets[made % r.targets.size()];
  r.filer.substitutor()->setValue(&made, &value, 4, true, false);
  r.places.push_back(nullptr);
  if (r.places.size() < r.places.capacity())
    r.filer.substitutor()->requestPlainSubstitution(&r.places.back(), &wanted, 4, true, true);
  r.filer.readClassInstance(KvGsFiler::staticClass());
  r.filer.checkDatabaseHash(nullptr);
}

void readSections(Reading& r, int depth) {
  // Every section read consumes its head: the stream's size bounds the loop.
  for (int32_t type = r.filer.readSection(); type >= 0; type = r.filer.readSection()) {
    if (type == 9 || (type >= 5 && type <= 7)) {
      readRecord(r);
      // The inner list ends at this section's end mark, which its reader then confirms.
      if (depth < 8) {
        readSections(r, depth + 1);
        r.filer.unreadEndMark();
      }
      r.filer.readSectionEnd();
    } else {
      r.filer.skipSection();
    }
  }
}

// True when the file read whole and every request found its object.
bool readFile(const std::vector<uint8_t>& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
  if (!filer) return false;
  Reading r{*filer, bytes.size(), {}, std::vector<int>(4)};
  // Places must not move while requests point at them.
  r.places.reserve(64);
  bool whole = true;
  try {
    readSections(r, 0);
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput && e.resultCode() != eEndOfFile) fail("unexpected error");
    whole = false;
  }
  const bool resolved = filer->makeSubstitutions(true);
  for (void* place : r.places)
    if (place && (place < &r.targets.front() || place > &r.targets.back()))
      fail("a place holds something that is not a made object");
  return whole && resolved;
}

}  // namespace kvgsfilerfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsfilerfuzz;
  startOnce();
  const std::vector<uint8_t> raw(data, data + size);
  readFile(raw);
  // The same bytes as edits of a well-formed file: pairs of (offset, byte).
  static const std::vector<uint8_t> seed = seedFile();
  // The file as written must read back whole, every pointer resolved.
  static const bool seedReads = readFile(seed);
  if (!seedReads) fail("the written file does not read back");
  std::vector<uint8_t> edited = seed;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  readFile(edited);
  return 0;
}

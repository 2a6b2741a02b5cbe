// What the tests of whole DWG files share: memory streams named like files, the little-endian
// reading of the container's fields, and an object's state as its complete DWG record of the
// newest version says it is, the oracle of the field-by-field comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"

namespace kvdwgfiletest {

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

inline KvSmartPtr<NamedStream> namedStream(const std::string& bytes, const char16_t* name) {
  KvSmartPtr<NamedStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->name = KvString(name);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

inline std::string contentOf(KvStreamBuf* stream) {
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

inline uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

class SnapshotController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// An object as its complete DWG record of the newest version says it is: class and fields,
// references as handles.
struct ObjectState {
  std::string className;
  std::vector<uint8_t> fields;
  bool operator==(const ObjectState&) const = default;
};

inline void PrintTo(const ObjectState& s, std::ostream* os) {
  *os << s.className << " (" << s.fields.size() << " bytes:";
  for (size_t i = 0; i < s.fields.size() && i < 48; ++i)
    *os << ' ' << std::hex << int(s.fields[i]);
  *os << ")";
}

inline ObjectState stateOf(KvDbDatabase* database, KvDbObject* object) {
  KvSmartPtr<SnapshotController> controller(new KvRxObjectImpl<SnapshotController>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvArray<uint8_t> bytes;
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.attachForWrite(bytes);
  object->writeToDwgFiler(out);
  out.finishWrite();
  KvDbFilerController::clearFilingMarks(database);
  controller->forgetDatabase();
  database->setFilerController(nullptr);
  return {object->dynamicClass()->className().toAnsi(), {bytes.begin(), bytes.end()}};
}

}  // namespace kvdwgfiletest

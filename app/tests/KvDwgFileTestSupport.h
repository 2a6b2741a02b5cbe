// What the tests of whole DWG files share: named memory streams (errors name the file), typed
// opening, and an object's complete record as the oracle of round trips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"

class KvNamedMemoryStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

// A stream over a copy of the bytes, at its start, answering the name.
inline KvSmartPtr<KvNamedMemoryStream> kvtestNamedStream(const void* bytes, size_t size,
                                                         const char16_t* name) {
  KvSmartPtr<KvNamedMemoryStream> s(new KvRxObjectImpl<KvNamedMemoryStream>(), kvAdopt);
  s->name = KvString(name);
  if (size) s->writeBytes(bytes, uint32_t(size));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

class KvTestSnapshotController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// The object as its complete DWG record of the newest version says it is: its fields, with
// references as handles.
inline std::vector<uint8_t> kvtestDwgRecordOf(KvDbDatabase* database, KvDbObject* object) {
  KvSmartPtr<KvTestSnapshotController> controller(new KvRxObjectImpl<KvTestSnapshotController>(),
                                                  kvAdopt);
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
  return {bytes.begin(), bytes.end()};
}

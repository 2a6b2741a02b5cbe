// The classes a drawing lists besides the built-in DWG classes.
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbProxyData.h"
#include "KvError.h"

namespace {

// The classes section numbers its classes from here; type numbers are 16-bit.
constexpr int32_t kFirstDrawingClassNumber = 500;
constexpr int32_t kLastClassNumber = 0xFFFF;

}  // namespace

void KvDbDatabaseImpl::recordClassOf(const KvDbObject* object) {
  KvRxClass* c = object->dynamicClass();
  if (!c) return;
  if (const KvDbDwgClassMap* map = kvdbDwgClassMap()) {
    if (map->isDirectNumberClass(c)) return;
    // A proxy files under the class it stands for. One whose data has not named it yet is
    // recorded once its data is read.
    if (c == map->builtinClass(KvDbDwgClassMap::kProxyObjectNumber) ||
        c == map->builtinClass(KvDbDwgClassMap::kProxyEntityNumber)) {
      const KvDbProxyData* data = kvdbProxyDataOf(object);
      if (!data) throw KvError(eNoClassId);
      c = data->originalClass();
      if (!c) return;
      if (map->isDirectNumberClass(c)) return;
    }
  }
  const KvString name = c->className();
  if (classDictionary_.indexOf(name) >= 0) return;
  // The class itself, not a KvProxyClass made to stand for it: the classes-section writers take
  // names, flags and versions from any runtime class and keep proxy-only counts for proxies. No
  // classes-changed mark either: an incremental save compares the count of drawing classes it
  // kept with the drawing's and saves in full when they differ.
  classDictionary_.append(name, c);
}

void KvDbDatabase::placeClassAtNumber(int32_t number, KvRxClass* c) {
  if (!c || number < kFirstDrawingClassNumber || number > kLastClassNumber)
    throw KvError(eInvalidInput);
  // The file's number is the class's number: nothing else moves, numbers the file skips stay
  // gaps, and a name listed elsewhere as well keeps its first position for lookups.
  databaseImpl()->classDictionary_.placeAt(number - kFirstDrawingClassNumber, c->className(), c);
}

void KvDbDatabase::addDrawingClass(KvRxClass* c, bool moveToEnd) {
  if (!c) throw KvError(eInvalidInput);
  KvRxClassesDictionaryImpl& classes = databaseImpl()->classDictionary_;
  const KvString name = c->className();
  const int32_t listed = classes.indexOf(name);
  // The class itself is listed, not a proxy class filled from it: the writers take a known
  // class's entry from the registered class in any case, and only a proxy class carries what a
  // file said of a class.
  if (listed < 0)
    classes.append(name, c);
  else if (moveToEnd)
    classes.moveToEnd(listed);
}

std::span<KvRxClass* const> KvDbDatabase::drawingClasses() const {
  return databaseImpl()->classDictionary_.classes();
}

KvRxClass* KvDbDatabase::drawingClassAt(int32_t index) const {
  const std::span<KvRxClass* const> classes = drawingClasses();
  return index >= 0 && size_t(index) < classes.size() ? classes[size_t(index)] : nullptr;
}

int32_t KvDbDatabase::drawingClassIndex(const KvString& className) const {
  return databaseImpl()->classDictionary_.indexOf(className);
}

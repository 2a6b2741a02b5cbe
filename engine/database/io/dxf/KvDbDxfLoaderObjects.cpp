// The OBJECTS section: the objects in file order, the first of them the named objects
// dictionary.
#include "KvDbDxfLoader.h"

#include "KvDbDatabase.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbObjectImpl.h"
#include "KvDbRawHeader.h"
#include "KvError.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

void KvDbDxfLoader::readObjectsSection() {
  entitySection_ = false;
  KvDbDxfFiler& filer = *filer_;
  bool first = true;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
    const KvString name = readRecordName();
    if (isEndSection(name)) return;
    const KvSmartPtr<KvDbObject> object = loadNamedObject(name);
    while (filer.nextGroupCode() != kCodeRecordName) {
    }
    filer.pushBackItem();
    if (object && first) {
      kvdbRawHeader(database_).ids.namedObjectsDictionary = KvDbObjectImpl::of(object.get())->id_;
      first = false;
    }
  }
}

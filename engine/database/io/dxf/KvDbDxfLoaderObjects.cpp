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
    if (isName(upper(filer.readStringValue()), kEndSection.text)) return;
    filer.pushBackItem();
    const KvSmartPtr<KvDbObject> object = loadObject();
    while (filer.nextGroupCode() != kCodeRecordName) {
    }
    filer.pushBackItem();
    if (object && first) {
      kvdbRawHeader(database_).ids.namedObjectsDictionary = KvDbObjectImpl::of(object.get())->id_;
      first = false;
    }
  }
}

// The CLASSES section: every entry registers a class of the file and reads the records of its
// DXF name.
#include "KvDbDxfLoader.h"

#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvRxClass.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

void KvDbDxfLoader::readClassesSection() {
  KvDbDxfFiler& filer = *filer_;
  // Objects name their class by its place in the section (proxies by group 91), and a writer
  // fills a number it leaves unused with a repeat of another entry: every entry takes the
  // number of its place, a repeated one too, so that those after it keep theirs.
  int32_t number = KvDbDwgTypeNumbers::kFirstDrawingClass;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
    const KvString value = upper(filer.readStringValue());
    if (isName(value, kEndSection.text)) return;
    if (!isName(value, kClass.text)) kvThrowError(eBadDxfSequence);
    const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::createInstance();
    KvRxClassDescription d;
    bool zombie = false;
    bool entity = false;
    for (int code = filer.nextGroupCode(); code != kCodeRecordName; code = filer.nextGroupCode()) {
      switch (code) {
        case kCodeClassDxfName:
          d.dxfClassName = filer.readStringValue();
          break;
        case kCodeClassName:
          d.name = filer.readStringValue();
          break;
        case kCodeClassApplication:
          d.applicationName = filer.readStringValue();
          break;
        case kCodeClassProxyFlags:
          d.proxyFlags = int32_t(filer.readUInt32());
          break;
        case kCodeClassWasZombie:
          zombie = filer.readUInt8() != 0;
          break;
        case kCodeClassIsEntity:
          entity = filer.readUInt8() != 0;
          break;
        default:
          break;
      }
    }
    filer.pushBackItem();
    proxy->describe(d);
    proxy->setWasZombie(zombie ? 1 : 0);
    proxy->setEntity(entity);
    registerFileClass(proxy.get(), number++, proxy->instanceCount());
    classDictionary_.putAt(d.dxfClassName, proxy.get());
  }
}

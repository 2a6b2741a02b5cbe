// What the I/O module's dispatch (KvDbIOModuleImpl.cpp), its read (KvDbIOModuleRead.cpp) and
// its save (KvDbIOModuleWrite.cpp) share: errors that name the file, controllers created
// through their registered class and the events service. Internal to the
// module; nothing outside these files includes it.
#ifndef KV_DB_IOMODULE_STEPS_H
#define KV_DB_IOMODULE_STEPS_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbFilerController.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxEvent.h"
#include "KvString.h"

class KvDbDatabase;

namespace KvDbIOModuleSteps {

[[noreturn]] void raiseForFile(KvResult code, const KvString& fileName, const char* text);

// The runtime class registered under the name, or null.
KvRxClass* registeredClass(const char* name);

// A new controller of the registered class; eNotImplementedYet naming the format when no module
// registers one yet.
template <class Controller>
KvSmartPtr<Controller> createRegistered(const char* className, const KvString& fileName,
                                        const char* missingText) {
  KvRxClass* c = registeredClass(className);
  if (!c) raiseForFile(eNotImplementedYet, fileName, missingText);
  const KvRxObjectPtr object = c->newInstance();
  auto* typed = dynamic_cast<Controller*>(object.get());
  if (!typed) kvrxThrowNotThatKindOfClass(c, KvDbFilerController::staticClass());
  return KvSmartPtr<Controller>(typed);
}

// A code page the system cannot convert makes the texts of older files unreadable; it is a
// warning, not an error, since everything else of the drawing is still good.
void warnOfMissingCodePage(KvDbDatabase* database, KvDb::DwgVersion version);

KvSmartPtr<KvRxEventImpl> eventObject();

}  // namespace KvDbIOModuleSteps

#endif  // KV_DB_IOMODULE_STEPS_H

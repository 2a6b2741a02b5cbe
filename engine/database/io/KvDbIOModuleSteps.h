// What the I/O module's dispatch (KvDbIOModuleImpl.cpp), its read (KvDbIOModuleRead.cpp) and
// its save (KvDbIOModuleWrite.cpp) share: errors that name the file, controllers created
// through their registered class and the events service. Internal to the
// module; nothing outside these files includes it.
#ifndef KV_DB_IOMODULE_STEPS_H
#define KV_DB_IOMODULE_STEPS_H

#include <cstdint>

#include "KvDbDwgReleases.h"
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

// A new controller of the class that a row of the release table names, created through that
// registered class as the module's seam gives it: eNotImplementedYet with the text, naming the
// file, while no module registers the class; KvError_NotThatKindOfClass when what the class makes
// is no filer controller.
KvSmartPtr<KvDbFilerController> createThroughClass(KvDbControllerClass rowClass,
                                                   const KvString& fileName,
                                                   const char* missingText);

// A code page the system cannot convert makes the texts of older files unreadable; it is a
// warning, not an error, since everything else of the drawing is still good.
void warnOfMissingCodePage(KvDbDatabase* database, KvDb::DwgVersion version);

KvSmartPtr<KvRxEventImpl> eventObject();

}  // namespace KvDbIOModuleSteps

#endif  // KV_DB_IOMODULE_STEPS_H

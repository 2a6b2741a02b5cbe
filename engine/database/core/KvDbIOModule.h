// The file I/O module as the database's entry points see it: the module that reads and writes
// drawings is loaded by name, so the core knows it only through this interface.
#pragma once

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbFilerController;
class KvDbObject;
class KvResBuf;
class KvStreamBuf;

// The name under which the module table holds the file I/O module.
inline constexpr const KvChar* kvdbIOModuleName = u"VZ_DbIO";

class KvDbIOModule : public KvRxModule {
 public:
  // Reads a drawing from the stream into the database. auditInfo is null for a normal read and
  // set for a recover; password is empty when the file has none.
  virtual void readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                           KvAuditInfo* auditInfo, const KvString& password, bool codePageFlag) = 0;
  // Writes the database. fileType: 0 DWG, 1 ASCII DXF, 2 binary DXF; dxfPrecision: significant
  // digits of reals in DXF.
  virtual void writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                            KvDb::DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) = 0;
  // The loader that reads the stream, chosen by its first bytes, with the stream attached; the
  // recovering loader where the format has one. A module without loaders raises
  // eNotImplementedYet.
  virtual KvSmartPtr<KvDbFilerController> openDrawingLoader(KvStreamBuf* stream, bool recover);
  // The object's DXF groups as a result-buffer chain, with the extended data of the applications
  // named (one name or a wildcard pattern; empty: none). A module without the bag filer raises
  // eNotImplementedYet.
  virtual KvSmartPtr<KvResBuf> copyObjectThroughBagFiler(const KvDbObject* object,
                                                         const KvString& applications);
};

// The module loaded by name with a reference held by the result. A module that cannot be loaded
// raises the linker's error; one that is not an I/O module raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbIOModule> kvdbLoadIOModule();

// The file I/O module as the database's entry points see it: the module that reads and writes
// drawings is loaded by name, so the core knows it only through this interface.
#ifndef KV_DB_IOMODULE_H
#define KV_DB_IOMODULE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbDate.h"
#include "KvDbDwgVersion.h"
#include "KvDbFileType.h"
#include "KvResult.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbFilerController;
class KvDbHostAppServices;
class KvDbObject;
class KvDbPreviewImage;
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
  // Writes the database. fileType: a KvDbFileType; dxfPrecision: significant digits of reals in
  // DXF.
  virtual void writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                            KvDb::DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) = 0;
  // The loader that reads the stream, chosen by its first bytes, with the stream attached; the
  // recovering loader where the format has one. A module without loaders raises
  // eNotImplementedYet.
  virtual KvSmartPtr<KvDbFilerController> openDrawingLoader(KvStreamBuf* stream, bool recover);
  // A new proxy object (for an entity, a proxy entity) that holds the object's own data as a
  // file of the version and maintenance release holds it, for saving in the object's place; the
  // object itself is not changed. A module without proxies raises eNotImplementedYet.
  virtual KvSmartPtr<KvDbObject> makeProxyObjectForSave(KvDbObject* object,
                                                        KvDb::DwgVersion version,
                                                        int32_t maintenance);
  virtual KvSmartPtr<KvDbObject> makeProxyEntityForSave(KvDbEntity* entity,
                                                        KvDb::DwgVersion version,
                                                        int32_t maintenance);
  // The object's DXF groups as a result-buffer chain, with the extended data of the applications
  // named (one name or a wildcard pattern; empty: none). A module without the bag filer raises
  // eNotImplementedYet.
  virtual KvSmartPtr<KvResBuf> copyObjectThroughBagFiler(const KvDbObject* object,
                                                         const KvString& applications);
  // The date the file says the drawing was last saved, read without loading the drawing: the
  // summary information of files of the 2004 format and later (2007 included); the empty date
  // for every other format.
  virtual KvDbDate readModifiedDate(KvStreamBuf* stream);
  // The drawing's header variables alone, in a new database that the host makes without default
  // contents; no object is read and the ids the header names have none. DWG files of Release 13
  // and later; null for every other format. The loader's errors name the file.
  virtual KvSmartPtr<KvDbDatabase> readHeaderOnly(KvStreamBuf* stream, KvDbHostAppServices* host);
  // The preview images the file holds, read without the drawing into the holder (emptied first);
  // a damaged or missing preview leaves it empty.
  virtual void readPreview(KvStreamBuf* stream, KvDbPreviewImage& holder);
  // Turns a proxy (open for write) back into an object of the class it stands for when that
  // class is registered. loader: the controller of the load that read the proxy, or null. The
  // result is eOk also when the proxy stays; eObjectToBeDeleted when it could not be restored
  // and was dropped from the database.
  virtual KvResult restoreFromProxy(KvDbObject* proxy, KvDbFilerController* loader);
  // The entity's graphics recorded as proxy graphics for a file of the version, into bytes.
  virtual void saveProxyGraphics(const KvDbEntity* entity, KvArray<uint8_t>& bytes,
                                 KvDb::DwgVersion version);
  // One object that is both the ASCII DXF filer and the DXF loader (writer) of a run over the
  // stream into (out of) the database, returned as its controller face; version 25 until the
  // file or the caller sets another.
  virtual KvSmartPtr<KvDbFilerController> createDxfLoader(KvDbDatabase* database,
                                                          KvStreamBuf* stream);
  virtual KvSmartPtr<KvDbFilerController> createDxfWriter(KvDbDatabase* database,
                                                          KvStreamBuf* stream);
  // A new ASCII DXF filer without a controller.
  virtual KvSmartPtr<KvDbDxfFiler> createAsciiDxfFiler();
};

// The module loaded by name with a reference held by the result. A module that cannot be loaded
// raises the linker's error; one that is not an I/O module raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbIOModule> kvdbLoadIOModule();

// The proxy that stands for an object in a file of a version that cannot hold its class, made by
// the I/O module from the object's data (a proxy entity for an entity) as the version and
// maintenance release file it (callers pass 0 for the release). The proxy is not yet in the
// database: the caller gives it the object's identity. Errors of loading the module or of
// filing the object are raised.
void kvdbMakeProxyForSave(KvSmartPtr<KvDbObject>& proxy, KvDbObject* object,
                          KvDb::DwgVersion version, int32_t maintenance);
// What the version conversion of a class that older versions cannot hold does to travel through
// such a save: a proxy made for the version takes the object's identity with its extended data
// and extension dictionary, and is converted in its place. The object must be resident and open
// for write; afterwards it is out of the database (the save's rollback brings it back).
void kvdbSaveAsProxy(KvDbObject* object, int32_t format, KvDb::DwgVersion version);

#endif  // KV_DB_IOMODULE_H

// The I/O module "VZ_DbIO": picks the loader for a drawing stream and the writer for a file type
// and version, and runs the steps every load and every save needs around them.
#ifndef KV_DB_IOMODULE_IMPL_H
#define KV_DB_IOMODULE_IMPL_H

#include <cstdint>

#include "KvDbDrawingSniffer.h"
#include "KvDbDwgReleases.h"
#include "KvDbDwgVersion.h"
#include "KvDwgDrawingWriter.h"
#include "KvDbFilerController.h"
#include "KvDbIOModule.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbDxfFiler;
class KvStreamBuf;

class KvDbIOModuleImpl : public KvDbIOModule {
 public:
  // Registers the filer and controller classes of the formats; eExtendedError when they are
  // registered already. onUnload takes them out (eNotInitializedYet without a load).
  void onLoad() override;
  void onUnload() override;

  void readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                   KvAuditInfo* auditInfo, const KvString& password, bool codePageFlag) override;
  void writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                    KvDb::DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) override;
  KvSmartPtr<KvDbFilerController> openDrawingLoader(KvStreamBuf* stream, bool recover) override;
  KvSmartPtr<KvDbObject> makeProxyObjectForSave(KvDbObject* object, KvDb::DwgVersion version,
                                                int32_t maintenance) override;
  KvSmartPtr<KvDbObject> makeProxyEntityForSave(KvDbEntity* entity, KvDb::DwgVersion version,
                                                int32_t maintenance) override;
  KvSmartPtr<KvResBuf> copyObjectThroughBagFiler(const KvDbObject* object,
                                                 const KvString& applications) override;
  KvDbDate readModifiedDate(KvStreamBuf* stream) override;
  KvSmartPtr<KvDbDatabase> readHeaderOnly(KvStreamBuf* stream, KvDbHostAppServices* host) override;
  void readPreview(KvStreamBuf* stream, KvDbPreviewImage& holder) override;
  KvResult restoreFromProxy(KvDbObject* proxy, KvDbFilerController* loader) override;
  // The entity's graphics recorded as a proxy graphics stream for the version (the R14 form for
  // 21 and below).
  void saveProxyGraphics(const KvDbEntity* entity, KvArray<uint8_t>& bytes,
                         KvDb::DwgVersion version) override;
  KvSmartPtr<KvDbFilerController> createDxfLoader(KvDbDatabase* database,
                                                  KvStreamBuf* stream) override;
  KvSmartPtr<KvDbFilerController> createDxfWriter(KvDbDatabase* database,
                                                  KvStreamBuf* stream) override;
  KvSmartPtr<KvDbDxfFiler> createAsciiDxfFiler() override;

 private:
  bool loaded_ = false;
};

// The entry of the static module table for the name kvdbIOModuleName.
KvRxModule* kvdbIOModuleEntry(const KvString& name);

// The loader chosen for a stream, with what the sniffing found.
struct KvDbOpenedLoader {
  KvSmartPtr<KvDbFilerController> loader;
  KvDbDrawingSniff sniff;
};

// Reads the first bytes of the stream (leaving it at 0, or at the first item of a binary DXF
// file) and creates the loader: for DWG the one the release table names for the version and the
// recover flag, through its registered class, with the file's version; for DXF the DXF loader
// with the filer of the encoding. The stream is attached. Errors name the stream's file:
// eInvalidInput for a null stream, eInvalidFileVersion for an unknown DWG version text,
// eUnknownFileType for bytes that are no drawing, eNotImplementedYet for a format whose loader is
// not registered ("DWG AC1015 reading is not supported yet"), KvError_NotThatKindOfClass for a
// class that makes no controller.
KvDbOpenedLoader kvdbOpenDrawingLoader(KvStreamBuf* stream, bool recover);

// Whether a save prepares a preview: asked for, and not DWG of version 16 and below, and not DXF
// of version 21 and below, whose files have no place for one.
bool kvdbSaveWantsThumbnail(bool asked, int32_t fileType, KvDb::DwgVersion version);
// The filer of a DXF save: for kFileTypeAsciiDxf an ASCII filer with the precision, for
// kFileTypeBinaryDxf a binary filer (which has no precision). eInvalidInput for any other type.
KvSmartPtr<KvDbDxfFiler> kvdbCreateDxfFilerForSave(int32_t fileType, int32_t precision);
// MSLTSCALE of files before this release (AC1021 before maintenance 15) reads as 0.
bool kvdbFileLacksMsltscale(KvDb::DwgVersion version, int32_t maintenance);

// The whole read: the loader, its load, and the steps after it (header round trip, recompose
// set, audit when recovering, version 33 for DWG of Release 13 and later, after-load steps of
// other modules, WIPEOUTFRAME of files up to AC1024, the database-read event).
void kvdbReadDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                     KvAuditInfo* auditInfo, const KvString& password);
// The whole save: the save events, the down-conversion for the target inside a transaction that
// is rolled back afterwards (also when the write fails: the database keeps what it had), the
// writer of the type and version. Failures raise after the rollback.
void kvdbWriteDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                      KvDb::DwgVersion version, bool saveThumbnail, int32_t dxfPrecision);

#endif  // KV_DB_IOMODULE_IMPL_H

#include "KvDbIOModuleImpl.h"

#include <algorithm>
#include <cstdio>

#include "KvBagFiler.h"
#include "KvCodePageNames.h"
#include "KvCodePageTable.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbIOModuleSteps.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbPreviewImage.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyForSave.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvDwgFileClasses.h"
#include "KvDwgR18FileLoader.h"
#include "KvError.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataSaver.h"
#include "LSFileFiler.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

using KvDb::DwgVersion;
using namespace KvDbIOModuleSteps;

namespace {

// Message numbers of the host's message table.
constexpr int32_t kMissingCodePageTableMessage = 852;

}  // namespace

// -----------------------------------------------------------------------------------------------
// What the read and the save share

namespace KvDbIOModuleSteps {

[[noreturn]] void raiseForFile(KvResult code, const KvString& fileName, const char* text) {
  throw KvError_FileException(code, fileName, KvString(text));
}

KvSmartPtr<KvDbFilerController> createThroughClass(KvDbControllerClass rowClass,
                                                   const KvString& fileName,
                                                   const char* missingText) {
  KvRxClass* c = kvdbIOModuleSeam().classOf(rowClass);
  // eNotImplementedYet, not eNotInitializedYet, on purpose: the user reads "this format has no
  // reader or writer here", which the text names with the file, and callers test this code.
  if (!c) raiseForFile(eNotImplementedYet, fileName, missingText);
  const KvRxObjectPtr object = c->newInstance();
  auto* typed = dynamic_cast<KvDbFilerController*>(object.get());
  if (!typed) kvrxThrowNotThatKindOfClass(c, KvDbFilerController::staticClass());
  return KvSmartPtr<KvDbFilerController>(typed);
}

void warnOfMissingCodePage(KvDbDatabase* database, DwgVersion version) {
  if (version >= KvDb::kDwgAC1021) return;
  const KvCodePage codePage = KvCodePage(database->fetchDWGCODEPAGE());
  if (kvrxIsCodePageAvailable(codePage)) return;
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return;
  const KvString name = kvCodePageName(codePage);
  services->reportWarning(
      kMissingCodePageTableMessage,
      kvdbDatabaseMessageText(database, kMissingCodePageTableMessage, name.c_str()));
}

KvSmartPtr<KvRxEventImpl> eventObject() {
  const KvSmartPtr<KvRxEvent> events = kvrxEventService();
  return KvSmartPtr<KvRxEventImpl>(dynamic_cast<KvRxEventImpl*>(events.get()));
}

}  // namespace KvDbIOModuleSteps

// -----------------------------------------------------------------------------------------------
// Dispatch tables

bool kvdbSaveWantsThumbnail(bool asked, int32_t fileType, DwgVersion version) {
  if (!asked) return false;
  if (fileType == kFileTypeDwg) return version > KvDb::kDwgAC1009;
  return version > KvDb::kDwgAC1014;
}

KvSmartPtr<KvDbDxfFiler> kvdbCreateDxfFilerForSave(int32_t fileType, int32_t precision) {
  if (fileType == kFileTypeAsciiDxf) {
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setPrecision(precision);
    return KvSmartPtr<KvDbDxfFiler>(filer.get());
  }
  if (fileType == kFileTypeBinaryDxf)
    return KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get());
  kvThrowError(eInvalidInput);
}

bool kvdbFileLacksMsltscale(DwgVersion version, int32_t maintenance) {
  return version < KvDb::kDwgAC1021 || (version == KvDb::kDwgAC1021 && maintenance < 15);
}

// -----------------------------------------------------------------------------------------------
// Opening

KvDbOpenedLoader kvdbOpenDrawingLoader(KvStreamBuf* stream, bool recover) {
  if (!stream) kvThrowError(eInvalidInput);
  const KvString fileName = stream->sourceName();
  uint8_t head[kvdbDrawingSniffLength] = {};
  stream->moveTo(0, KvStreamBuf::kBegin);
  const uint64_t size = stream->size();
  const uint32_t count = uint32_t(std::min<uint64_t>(size, kvdbDrawingSniffLength));
  if (count) stream->readBytes(head, count);
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvDbOpenedLoader result;
  result.sniff = kvdbSniffDrawing(head, count);
  const KvDbDrawingSniff& sniff = result.sniff;
  switch (sniff.format) {
    case KvDbDrawingFormat::kUnknownDwgVersion: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown DWG version \"%s\".", sniff.versionText);
      raiseForFile(eInvalidFileVersion, fileName, text);
    }
    case KvDbDrawingFormat::kNotADrawing:
      raiseForFile(eUnknownFileType, fileName,
                   count ? "The file is neither a DWG nor a DXF file." : "The file is empty.");
    case KvDbDrawingFormat::kBinaryDxf:
    case KvDbDrawingFormat::kAsciiDxf: {
      const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
      KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
      if (sniff.format == KvDbDrawingFormat::kBinaryDxf)
        filer = KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbBinaryDxfFilerImpl::createInstance().get());
      else
        filer = KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbAsciiDxfFilerImpl::createInstance().get());
      loader->setStream(stream);
      loader->setFiler(filer.get());
      if (auto* binary = dynamic_cast<KvDbBinaryDxfFilerImpl*>(filer.get()))
        binary->startReading();  // past the sentinel, with the width of its group codes
      result.loader = KvSmartPtr<KvDbFilerController>(loader.get());
      return result;
    }
    case KvDbDrawingFormat::kDwg:
      break;
  }
  // The sniffing knows the version, so the table has its row.
  const KvDbDwgRelease* release = kvdbDwgReleaseReading(sniff.version);
  char missing[64];
  std::snprintf(missing, sizeof missing, "DWG %s reading is not supported yet", sniff.versionText);
  result.loader = createThroughClass(release->loaderFor(recover), fileName, missing);
  int32_t maintenance = 0;
  result.loader->version(&maintenance);
  result.loader->setVersion(sniff.version, maintenance);
  result.loader->setStream(stream);
  return result;
}

// -----------------------------------------------------------------------------------------------
// The module

void KvDbIOModuleImpl::onLoad() {
  if (loaded_) kvThrowError(eExtendedError);
  kvdbRegisterDwgFileClasses();
  try {
    kvdbRegisterDxfFilerClasses();
    try {
      KvDbProxyObject::registerClass();
      try {
        KvDbProxyEntity::registerClass();
        try {
          kvdbRegisterProxySupport();
          kvdbAttachGrDataExtension();
        } catch (...) {
          KvDbProxyEntity::unregisterClass();
          throw;
        }
      } catch (...) {
        KvDbProxyObject::unregisterClass();
        throw;
      }
    } catch (...) {
      kvdbUnregisterDxfFilerClasses();
      throw;
    }
  } catch (...) {
    kvdbUnregisterDwgFileClasses();
    throw;
  }
  loaded_ = true;
}

void KvDbIOModuleImpl::onUnload() {
  if (!loaded_) kvThrowError(eNotInitializedYet);
  loaded_ = false;
  kvdbDetachGrDataExtension();
  kvdbUnregisterProxySupport();
  KvDbProxyEntity::unregisterClass();
  KvDbProxyObject::unregisterClass();
  kvdbUnregisterDxfFilerClasses();
  kvdbUnregisterDwgFileClasses();
}

void KvDbIOModuleImpl::readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                                   KvAuditInfo* auditInfo, const KvString& password, bool) {
  kvdbReadDrawing(database, stream, partialLoad, auditInfo, password);
}

void KvDbIOModuleImpl::writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                                    DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) {
  kvdbWriteDrawing(database, stream, fileType, version, saveThumbnail, dxfPrecision);
}

KvSmartPtr<KvDbFilerController> KvDbIOModuleImpl::openDrawingLoader(KvStreamBuf* stream,
                                                                    bool recover) {
  return kvdbOpenDrawingLoader(stream, recover).loader;
}

KvSmartPtr<KvDbObject> KvDbIOModuleImpl::makeProxyObjectForSave(KvDbObject* object,
                                                                DwgVersion version,
                                                                int32_t maintenance) {
  return kvdbMakeProxyObjectForSave(object, version, maintenance);
}

KvSmartPtr<KvDbObject> KvDbIOModuleImpl::makeProxyEntityForSave(KvDbEntity* entity,
                                                                DwgVersion version,
                                                                int32_t maintenance) {
  return kvdbMakeProxyEntityForSave(entity, version, maintenance);
}

KvSmartPtr<KvResBuf> KvDbIOModuleImpl::copyObjectThroughBagFiler(const KvDbObject* object,
                                                                  const KvString& applications) {
  return kvdbObjectToResBufChain(object, applications);
}

KvDbDate KvDbIOModuleImpl::readModifiedDate(KvStreamBuf* stream) {
  const KvSmartPtr<KvDbFilerController> loader = kvdbOpenDrawingLoader(stream, false).loader;
  // Files of the 2004 format and later keep the date in their summary information; the loaders
  // of older DWG formats answer the empty date, DXF has no loader of this kind. The 2007 loader
  // answers the date its file holds too, on purpose: the empty date there would say "never
  // saved" of a file that records when it was.
  if (auto* dwg = dynamic_cast<KvDwgFileLoader*>(loader.get())) return dwg->fileDate();
  return KvDbDate();
}

KvSmartPtr<KvDbDatabase> KvDbIOModuleImpl::readHeaderOnly(KvStreamBuf* stream,
                                                          KvDbHostAppServices* host) {
  const KvSmartPtr<KvDbFilerController> loader = kvdbOpenDrawingLoader(stream, false).loader;
  KvSmartPtr<KvDbDatabase> database;
  loader->readHeaderOnly(database, host);
  return database;
}

void KvDbIOModuleImpl::readPreview(KvStreamBuf* stream, KvDbPreviewImage& holder) {
  holder.clear();
  const KvSmartPtr<KvDbFilerController> loader = kvdbOpenDrawingLoader(stream, false).loader;
  // A DWG loader finds the preview through the image seeker of the file header; the DXF loader
  // searches the file for its thumbnail section.
  if (dynamic_cast<KvDwgInController*>(loader.get())) {
    loader->setStreamAndPreview(stream, &holder);
    loader->readThumbnail();
    return;
  }
  loader->readThumbnailAt(&holder);
}

KvResult KvDbIOModuleImpl::restoreFromProxy(KvDbObject* proxy, KvDbFilerController* loader) {
  if (!proxy) kvThrowError(eNullObjectPointer);
  return kvdbRestoreFromProxy(proxy, loader);
}

void KvDbIOModuleImpl::saveProxyGraphics(const KvDbEntity* entity, KvArray<uint8_t>& bytes,
                                         KvDb::DwgVersion version) {
  if (!entity) kvThrowError(eNullObjectPointer);
  kvdbRecordProxyGraphics(entity, version, bytes);
}

KvSmartPtr<KvDbFilerController> KvDbIOModuleImpl::createDxfLoader(KvDbDatabase* database,
                                                                  KvStreamBuf* stream) {
  return LSFileFiler<KvDbDxfLoader>::create(database, stream);
}

KvSmartPtr<KvDbFilerController> KvDbIOModuleImpl::createDxfWriter(KvDbDatabase* database,
                                                                  KvStreamBuf* stream) {
  return LSFileFiler<KvDbDxfWriter>::create(database, stream);
}

KvSmartPtr<KvDbDxfFiler> KvDbIOModuleImpl::createAsciiDxfFiler() {
  return KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
}

KvRxModule* kvdbIOModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbIOModuleImpl>::entry(name);
}

// The annotation scale a paper-space viewport records in its extension dictionary: an xrecord
// whose 340 item points at a SCALE object of the drawing's scale list.

#include "KvDbAnnotationScaleLookup.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbObjectContext.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace {

// The xrecord's data: a format number, then the scale.
constexpr int32_t kFormatCode = 90;
constexpr int32_t kFormat = 1;
constexpr int32_t kScaleCode = 340;

}  // namespace

KvSmartPtr<KvDbObjectContext> KvDbViewport::annotationScaleFromXrecord() const {
  return kvdbAnnotationScaleFromXrecord(this, KvString(kvdbAnnotationScaleXrecordKey));
}

KvResult KvDbViewport::putAnnotationScale(const KvDbObjectContext* scale) {
  requireOpenForWrite();
  if (!scale) return eInvalidInput;
  const KvString name = scale->fetchName();
  const KvSmartPtr<KvDbObjectContext> held = annotationScaleFromXrecord();
  if (held && held->fetchName().compareCodeUnits(name) == 0) return eOk;
  KvDbDatabase* database = owningDatabase();
  if (!database) return eNoDatabase;
  const KvDbObjectId scaleId = kvdbListedScaleIdByName(database, name);
  if (scaleId.isNull()) return eInvalidInput;

  const KvResBufPtr chain = KvResBuf::newWithInt32(kFormatCode, kFormat);
  chain->linkNext(KvResBuf::createWithObjectId(kScaleCode, scaleId).get());
  openExtensionXrecord(KvString(kvdbAnnotationScaleXrecordKey), 1)
      ->storeResBufChain(chain.get(), database);
  kvdbLoadEntitiesModule()->fireObjectAnnotationScaleChanged(database, this, scale, !held);
  return eOk;
}

#include "KvDbEntityAudit.h"

#include <cstdarg>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMessageText.h"
#include "KvDbObjectId.h"
#include "KvDbResidentObject.h"
#include "KvDbSymbolTable.h"
#include "KvEntityContainer.h"
#include "KvError.h"
#include "KvResultMessages.h"
#include "KvRxDictionary.h"
#include "KvRxDictionaryChanges.h"

namespace {

constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgSetToDefaultLayer = 556;
constexpr int32_t kMsgSetToDefaultLinetype = 557;
constexpr int32_t kMsgColorIndex = 570;
constexpr int32_t kMsgColorIndexRange = 572;
constexpr int32_t kMsgNamedReal = 577;
constexpr int32_t kMsgColorValue = 579;
constexpr int32_t kMsgLayerId = 580;
constexpr int32_t kMsgLinetypeId = 581;
constexpr int32_t kMsgPlotStyleId = 583;
constexpr int32_t kMsgColorSetToByLayer = 597;
constexpr int32_t kMsgPlotStyleSetToByLayer = 598;
constexpr int32_t kMsgMaterialId = 599;
constexpr int32_t kMsgMaterialSetToByLayer = 600;

KvString hostText(KvDbHostAppServices* host, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  const KvString text = host ? host->formatMessageTextV(id, &args) : kvrxFormatMessageV(id, &args);
  va_end(args);
  return text;
}

// The object of the id open for read, erased ones excluded; null when it does not open, also when
// opening raises (a damaged reference counts as a wrong one, and the audit goes on).
KvDbObjectPtr openQuietly(KvDbObjectId id) {
  if (id.isNull()) return KvDbObjectPtr();
  try {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectPtr();
    return object;
  } catch (const KvError&) {
    return KvDbObjectPtr();
  }
}

// Whether the id names a record of the class, as a read open would tell. Every entity names its
// layer and linetype, a few records that stay in memory: such a record is asked without being
// opened and closed once per entity.
template <class Record>
bool namesRecord(KvDbObjectId id) {
  // A record of the class answers the query with itself; the class test spares the reference
  // the query's answer takes and gives back, and a record of exactly the class (nearly every
  // one) is told by one comparison, without the call that asks the class chain. Anything else
  // asks the query as before.
  if (const KvDbObject* resident = kvdbResidentObject(id)) {
    const KvRxClass* recordClass = Record::staticClass();
    const KvRxClass* own = resident->dynamicClass();
    if (own && (own == recordClass || own->derivesFrom(recordClass))) return true;
    if (Record::query(resident)) return true;
  }
  return bool(Record::query(openQuietly(id).get()));
}

bool dictionaryHolds(KvDbObjectId dictionaryId, KvDbObjectId id) {
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(openQuietly(dictionaryId).get());
  return dictionary && dictionary->hasId(id);
}

// Whether the object is a material, as kvdbIsOfNamedClassIfKnown tells it from the class
// registry. The answer depends on the object's class and the registry alone, and the entities
// of a drawing name materials of one class: the class last found to be one is kept, with the
// registry's count of changes it was found under, and any other class or count asks again.
bool isMaterialObject(const KvDbObject* object) {
  struct Found {
    const KvRxClass* materialClass = nullptr;
    uint64_t registryChanges = 0;
  };
  thread_local Found last;
  const KvRxClass* own = object->dynamicClass();
  const uint64_t changes = kvrxDictionaryChanges();
  if (own && own == last.materialClass && changes == last.registryChanges) return true;
  // One key string for every entity: the class registry answers a key it was last asked at
  // once, where a new string costs a search of all classes.
  static const KvString materialClass(u"AcDbMaterial");
  if (!kvdbIsOfNamedClassIfKnown(object, materialClass)) return false;
  if (own) last = {own, changes};
  return true;
}

KvDbObjectId layerZeroOf(KvDbDatabase* database) {
  const KvSmartPtr<KvDbSymbolTable> layers =
      KvDbSymbolTable::cast(openQuietly(database->layerTableId()).get());
  return layers ? layers->fetchRecordId(KvString(u"0")) : KvDbObjectId();
}

}  // namespace

bool kvdbAuditColorIndex(int16_t& index, KvAuditInfo& info, KvDbHostAppServices* host,
                         const KvDbObject* object, const KvString& name, const KvString& detail) {
  if (index >= 0 && index <= 256) return true;
  info.addErrorsFound(1);
  KvString shown;
  if (object) {
    shown = kvdbObjectDescription(object);
    for (const KvString* part : {&name, &detail})
      if (!part->isEmpty()) shown = shown + KvString(u": ") + *part;
  }
  info.printErrorText(shown, hostText(host, kMsgColorIndex, int(index)),
                      hostText(host, kMsgColorIndexRange), hostText(host, kMsgColorSetToByLayer));
  if (info.isFixing()) {
    index = KvCmEntityColor::kIndexByLayer;
    info.addErrorsFixed(1);
  }
  return false;
}

bool kvdbAuditColorValue(KvCmColor& color, KvAuditInfo& info, KvDbHostAppServices* host,
                         const KvDbObject* object, const KvString& name, const KvString& detail) {
  if (color.methodCode() != KvCmEntityColor::kByACI) return true;
  int16_t index = color.indexValue();
  if (kvdbAuditColorIndex(index, info, host, object, name, detail)) return true;
  if (info.isFixing()) color.changeMethod(KvCmEntityColor::kByLayer);
  return false;
}

bool kvdbAuditColorValueCall(KvCmColor& color, KvAuditInfo& info, KvDbHostAppServices* host) {
  return kvdbAuditColorValue(color, info, host);
}

void KvDbEntityImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  KvDbDatabase* database = database_;
  if (!database) return;
  KvDbHostAppServices* host = database->hostServices();
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  // Formatted only for a finding: most entities have none, and the text costs a lookup and a
  // format through the host.
  auto invalid = [self] { return kvdbMessageText(self, kMsgInvalid); };
  auto report = [&](const KvString& name, const KvString& value, const KvString& fix) {
    ++errors;
    info.printErrorText(kvdbObjectDescription(self), name, value, fix);
  };

  // Plot style by id: the id must be an entry of "ACAD_PLOTSTYLENAME", which is made when the
  // drawing has none, so that the entry can be looked for at all.
  if (plotStyleType_ == 3) {
    const KvDbObjectId dictionary = database->plotStyleNameDictionaryId(true);
    // A missing id stands for the dictionary's default entry, as the accessor reads it.
    const KvDbObjectId plotStyle = effectivePlotStyleId();
    const bool valid = openQuietly(plotStyle) && !dictionary.isNull() &&
                       dictionaryHolds(dictionary, plotStyle);
    if (!valid) {
      const KvString handle = plotStyle.handleText();
      report(kvdbMessageText(self, kMsgPlotStyleId, handle.c_str()), invalid(),
             kvdbMessageText(self, kMsgPlotStyleSetToByLayer));
      if (fixing) putPlotStyleName(0, KvDbObjectId(), false);
    }
  }

  // Colour methods above true colour carry an index; the index check counts its own finding.
  if (color_.colorMethod() > KvCmEntityColor::kByColor) {
    int16_t index = color_.indexValue();
    if (!kvdbAuditColorIndex(index, info, host, self)) {
      info.printErrorText(kvdbObjectDescription(self), kvdbMessageText(self, kMsgColorValue),
                          KvString(), KvString());
      if (fixing) {
        KvCmEntityColor repaired;
        repaired.assignColorIndex(index);
        color_ = repaired;
        putColorId(KvDbObjectId());
      }
    }
  }

  if (!(linetypeScale_ > 0.0)) {
    report(kvdbMessageText(self, kMsgNamedReal, u"LinetypeScale", linetypeScale_),
           kvdbMessageText(self, kMsgNotPositive), kvdbMessageText(self, kMsgSetToReal, 1.0));
    if (fixing) putLinetypeScale(1.0, false);
  }

  const KvDbObjectId linetype = effectiveLinetypeId();
  if (!linetype.isNull() || !database->byLayerLinetypeId().isNull()) {
    if (!namesRecord<KvDbLinetypeTableRecord>(linetype)) {
      const KvString handle = linetype.handleText();
      report(kvdbMessageText(self, kMsgLinetypeId, handle.c_str()), invalid(),
             kvdbMessageText(self, kMsgSetToDefaultLinetype, u"ByLayer"));
      if (fixing) {
        const KvDbObjectId byLayer = database->byLayerLinetypeId();
        putLinetypeId(byLayer);
        if (KvEntityContainer* c = subEntityContainer()) c->propagateLinetype(byLayer);
      }
    }
  }

  // A null layer is layer "0", as the layer accessor reads it.
  if (layerId_.isNull()) layerId_ = layerZeroOf(database);
  if (!namesRecord<KvDbLayerTableRecord>(layerId_)) {
    const KvString handle = layerId_.handleText();
    report(kvdbMessageText(self, kMsgLayerId, handle.c_str()), invalid(),
           kvdbMessageText(self, kMsgSetToDefaultLayer, u"0"));
    if (fixing) putLayerId(layerZeroOf(database), true);
  }

  const bool materialStored = !materialId().isNull();
  const KvDbObjectId material = materialOfKind();
  if (!material.isNull()) {
    // Nearly every entity names the same few materials, which stay in memory: their class is
    // asked without an open and a close per entity, as the layer's and the linetype's are.
    const KvDbObject* resident = kvdbResidentObject(material);
    bool isMaterial = resident && isMaterialObject(resident);
    if (!isMaterial) {
      const KvDbObjectPtr object = openQuietly(material);
      isMaterial = object && isMaterialObject(object.get());
    }
    // A material named by its kind alone was just found as an entry of the material
    // dictionary: only a stored id needs the dictionary asked whether it holds it.
    const bool valid =
        isMaterial &&
        (!materialStored || dictionaryHolds(database->materialDictionaryId(false), material));
    if (!valid) {
      const KvString handle = material.handleText();
      report(kvdbMessageText(self, kMsgMaterialId, handle.c_str()), invalid(),
             kvdbMessageText(self, kMsgMaterialSetToByLayer));
      if (fixing) {
        putMaterialId(database->byLayerMaterialId(), true);
        setMaterialKind(0);
      }
    }
  }

  if (errors == 0) return;
  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}

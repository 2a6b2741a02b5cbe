// The audit of a layer record: the colour, linetype, plot style and material that objects on the
// layer take by layer.
#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToInt = 552;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgSetToByAci = 569;
constexpr int32_t kMsgColorIndex = 570;
constexpr int32_t kMsgColorMethod = 571;
constexpr int32_t kMsgNotIndexRange = 573;
constexpr int32_t kMsgNotColorMethod = 574;
constexpr int32_t kMsgLinetypeId = 581;
constexpr int32_t kMsgSetToDefaultLinetype = 557;
constexpr int32_t kMsgPlotStyleNameId = 583;
constexpr int32_t kMsgMaterialId = 599;
constexpr int32_t kMsgSetToGlobal = 601;

constexpr uint8_t kMethodTrueColor = 0xC2;
constexpr uint8_t kMethodIndex = 0xC3;
constexpr uint8_t kMethodForeground = 0xC5;
constexpr int16_t kForegroundIndex = 7;

KvDbObjectPtr openQuietly(KvDbObjectId id, bool openErased = false) {
  KvDbObjectPtr object;
  if (id.isNull()) return object;
  try {
    if (id.openCore(object, KvDb::openForReading, openErased) != eOk) object = nullptr;
  } catch (const KvError&) {
    // An invalid index or any other failure to open counts as a reference that does not open.
    object = nullptr;
  }
  return object;
}

KvDbDictionaryPtr openDictionary(KvDbObjectId id) {
  const KvDbObjectPtr object = openQuietly(id);
  return object ? KvDbDictionary::castByBuiltinClass(object.get()) : KvDbDictionaryPtr();
}

}  // namespace

void KvDbLayerTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvString recordText = kvdbObjectDescription(self);
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& validation, const KvString& repair) {
    ++errors;
    info.printErrorText(recordText, value, validation, repair);
  };
  auto writable = [&] {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    self->requireOpenForWrite();
  };

  // Colour: a true colour, an index of 1 to 255, or the foreground colour (index 7).
  const uint8_t method = color_.methodCode();
  const int16_t index = color_.indexValue();
  bool colorError = true;
  if (method == kMethodTrueColor) {
    colorError = false;
  } else if (method == kMethodIndex) {
    colorError = index < 1 || index > 255;
    if (colorError)
      report(kvdbMessageText(self, kMsgColorIndex, int(index)),
             kvdbMessageText(self, kMsgNotIndexRange), kvdbMessageText(self, kMsgSetToInt, 7));
  } else if (method == kMethodForeground) {
    colorError = index != kForegroundIndex;
    if (colorError)
      report(kvdbMessageText(self, kMsgColorIndex, int(index)), KvString(u"kACIforeground"),
             kvdbMessageText(self, kMsgSetToInt, 7));
  } else {
    report(kvdbMessageText(self, kMsgColorMethod, int(method)),
           kvdbMessageText(self, kMsgNotColorMethod), kvdbMessageText(self, kMsgSetToByAci));
  }
  if (colorError && fixing) {
    writable();
    KvCmColor seven;
    seven.setIndexColor(kForegroundIndex);
    color_ = seven;
  }

  // Linetype: a linetype record, not ByLayer or ByBlock, and not one of an external reference
  // when the layer is none.
  // A null id stands for "Continuous" in a drawing that lacks it: the linetype table's audit
  // reports that, and there is nothing better to set here.
  const KvDbObjectId linetype = database_ ? linetypeIdImpl() : KvDbObjectId();
  if (!linetype.isNull()) {
    bool bad = linetype == database_->byLayerLinetypeId() ||
               linetype == database_->byBlockLinetypeId();
    if (!bad) {
      const KvDbObjectPtr object = openQuietly(linetype);
      bad =
          !object ||
          !kvdbDerivesFromBuiltin(object->dynamicClass(), KvDbBuiltinType::kLinetypeTableRecord) ||
          (!(flags_ & KvDbRecordFlags::kXrefDependent) &&
           (KvDbSymbolTableRecordImpl::of(object.get())->flags_ & KvDbRecordFlags::kXrefDependent));
    }
    if (bad) {
      const KvString handle = linetype.handleText();
      report(kvdbMessageText(self, kMsgLinetypeId, handle.c_str()),
             kvdbMessageText(self, kMsgInvalid),
             kvdbMessageText(self, kMsgSetToDefaultLinetype, u"Continuous"));
      if (fixing) {
        writable();
        linetypeId_ = database_->continuousLinetypeId();
      }
    }
  }

  // Plot style: an entry of the plot style name dictionary, which the check makes when missing.
  // Only an id the layer holds is checked: an unset one takes the dictionary's default whenever
  // it is asked for. An id that names no object at all is written by no filer; the DXF loader
  // leaves such ids on the layers of files without plot styles, and reporting them would report
  // each such file again at every conversion. One of the two handles at the top is another
  // matter: no drawing holds an object there, so the reference is damage, and the DXF writer
  // would carry it on.
  const bool held = plotStyleNameId_.canLoad() ||
                    (!plotStyleNameId_.isNull() && !plotStyleNameId_.handle().leavesRoomAbove());
  const KvDbObjectId plotStyle = database_ && held ? plotStyleNameId_ : KvDbObjectId();
  if (!plotStyle.isNull()) {
    const KvDbObjectId dictionaryId = database_->plotStyleNameDictionaryId(true);
    const KvDbObjectPtr dictionaryObject = openQuietly(dictionaryId);
    if (dictionaryObject && !dynamic_cast<KvDbDictionaryWithDefault*>(dictionaryObject.get()))
      throw KvError_NotThatKindOfClass(dictionaryObject->dynamicClass(),
                                       KvDbDictionaryWithDefault::staticClass());
    const auto* dictionary = static_cast<KvDbDictionaryWithDefault*>(dictionaryObject.get());
    // The default entry is what an unset id stands for: it is valid as long as it is listed.
    const bool listed = dictionary && dictionary->hasId(plotStyle);
    if (!listed || (plotStyle != dictionary->defaultId() && !openQuietly(plotStyle))) {
      const KvString handle = plotStyle.handleText();
      report(kvdbMessageText(self, kMsgPlotStyleNameId, handle.c_str()),
             kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToNull));
      if (fixing) {
        writable();
        plotStyleNameId_ = KvDbObjectId();
      }
    }
  }

  // Material: a live material of the material dictionary, or an erased one.
  const KvDbObjectId material = database_ ? materialIdImpl() : KvDbObjectId();
  if (!material.isNull()) {
    const KvDbObjectPtr object = openQuietly(material, true);
    bool bad = !object || !kvdbIsOfNamedClassIfKnown(object.get(), KvString(u"AcDbMaterial"));
    if (!bad && !object->isMarkedErased()) {
      const KvDbDictionaryPtr materials = openDictionary(database_->materialDictionaryId(false));
      bad = !materials || !materials->hasId(material);
    }
    if (bad) {
      const KvDbObjectId global = database_->globalMaterialId();
      const KvString handle = material.handleText();
      report(kvdbMessageText(self, kMsgMaterialId, handle.c_str()),
             kvdbMessageText(self, kMsgInvalid),
             kvdbMessageText(self, global.isNull() ? kMsgSetToNull : kMsgSetToGlobal));
      if (fixing) {
        writable();
        materialId_ = global;
      }
    }
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

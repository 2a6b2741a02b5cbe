// What layers keep of themselves in older file versions. Release 2004 and older cannot hold the
// hidden names ("*ADSK_SYSTEM_LIGHTS"); DWG files of Release 14 to 2004 keep the properties
// their version lacks in the round-trip xrecord "ACAD_XREC_ROUNDTRIP" as tagged pairs (DXF files
// of Release 13 to 2004 keep only the hidden name there):
//   102 "LINEWEIGHT" 280 index, 102 "PLOTSTYLENAMESTR" 1 text, 102 "PLOTBIT" 280 0  (R14)
//   102 "COLORACI" 70 nearest index, 102 "COLORTRUE" 90 packed, 102 "COLORNAME" 1 name (2000)
//   102 "MATERIAL" 340 material, 102 "HIDDENNAME" 1 the hidden name ("*...")             (2004)
#include <functional>

#include "KvCmEntityColor.h"
#include "KvDbAnnotationScaleReference.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbPlotStyleNameText.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kLineWeightTag[] = u"LINEWEIGHT";
const KvChar kPlotStyleTag[] = u"PLOTSTYLENAMESTR";
const KvChar kPlotBitTag[] = u"PLOTBIT";
const KvChar kColorIndexTag[] = u"COLORACI";
const KvChar kTrueColorTag[] = u"COLORTRUE";
const KvChar kColorNameTag[] = u"COLORNAME";
const KvChar kMaterialTag[] = u"MATERIAL";
// The hidden name a layer had before an older version made it an ordinary one.
const KvChar kHiddenNameTag[] = u"HIDDENNAME";
const KvChar kLightsName[] = u"ADSK_SYSTEM_LIGHTS";
const KvChar kConstraintsName[] = u"ADSK_CONSTRAINTS";
const KvChar kHiddenConstraintsName[] = u"*ADSK_CONSTRAINTS";
const KvChar kHiddenLightsName[] = u"*ADSK_SYSTEM_LIGHTS";
const KvChar kOldConstraintsName[] = u"*LayerNameForDynamicConstraint";
const KvChar kLightsDescription[] = u"Special layer for Autodesk lights, do not use";
const KvChar kExemptApp[] = u"ACAD_EXEMPT_FROM_CAD_STANDARDS";
constexpr int32_t kRoundTripMergeStyle = 1;
constexpr int8_t kDefaultLineWeightIndex = 31;
// Counters tried for a free name; a table cannot hold more records than handles, and this bound
// keeps a table that refuses every name from looping.
constexpr int32_t kMaxNameCounter = 1 << 20;

const KvChar kDescriptionApp[] = u"AcAecLayerStandard";

// "ADSK_SYSTEM_LIGHTS", alone or with the counter a save appended.
bool isLightsName(const KvString& name) {
  const KvString base(kLightsName);
  if (name.length() < base.length() || name.firstChars(base.length()) != base) return false;
  for (int32_t i = base.length(); i < name.length(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

// The layer's description: the second 1000 item of its "AcAecLayerStandard" data.
KvString description(const KvDbObject* self) {
  const KvResBufPtr chain = self->xDataFor(KvString(kDescriptionApp));
  int seen = 0;
  for (KvResBufPtr item = chain ? chain->nextInChain() : nullptr; item; item = item->nextInChain())
    if (item->groupCode() == 1000 && ++seen == 2) return item->stringValue();
  return KvString();
}

void appendTagged(KvResBufPtr& head, KvResBufPtr& tail, const KvChar* tag, KvResBufPtr value) {
  const KvResBufPtr marker = KvResBuf::createWithString(102, tag);
  marker->linkNext(value.get());
  if (tail)
    tail->linkNext(marker.get());
  else
    head = marker;
  tail = value;
}

// The tag's position in the chain: the item before it (null when it is the first) and the tag.
struct Found {
  KvResBufPtr before;
  KvResBufPtr tag;
};

Found findTag(const KvResBufPtr& head, const KvChar* tag) {
  Found f;
  for (KvResBufPtr item = head; item; f.before = item, item = item->nextInChain())
    if (item->groupCode() == 102 && item->stringValue() == KvString(tag)) {
      f.tag = item;
      return f;
    }
  return Found{};
}

// Cuts the chain before the tag: the tag and everything after it are lost.
void cutAt(KvResBufPtr& head, const Found& f) {
  if (f.before)
    f.before->linkNext(nullptr);
  else
    head = nullptr;
}

void unlinkPair(KvResBufPtr& head, const Found& f, const KvResBufPtr& value) {
  if (f.before)
    f.before->linkNext(value->nextInChain().get());
  else
    head = value->nextInChain();
}

}  // namespace

bool KvDbLayerTableRecordImpl::keepsHiddenName() const {
  return name_ == KvString(kHiddenConstraintsName) || name_ == KvString(kHiddenLightsName);
}

void KvDbLayerTableRecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  auto* layer = static_cast<KvDbLayerTableRecord*>(self);
  KvString hiddenName;
  // 1. Hidden names: older versions show them as ordinary layers.
  if (version <= KvDb::kDwgAC1018 && !name_.isEmpty() && name_.c_str()[0] == u'*') {
    const KvString stripped = name_.substring(1);
    if (stripped.isEmpty()) {
      self->setErased(true);
      return;
    }
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(ownerId().openOrThrow(KvDb::openForReading).get());
    if (!table) throw KvError(eNotThatKindOfClass);
    if (stripped == KvString(kLightsName)) {
      layer->putDescription(KvString(kLightsDescription));
      layer->putFrozen(true);
      layer->putLocked(true);
    }
    KvString name = stripped;
    for (int32_t counter = 1; !table->fetchRecordId(name).isNull(); ++counter) {
      if (counter > kMaxNameCounter) throw KvError(eDuplicateRecordName);
      name.setFormatted(u"%ls%d", stripped.c_str(), counter);
    }
    hiddenName = name_;
    layer->putName(name);
  }
  // 2. The round trip.
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (version > KvDb::kDwgAC1009 && (!host || host->fetchSAVEROUNDTRIP())) {
    KvResBufPtr head, tail;
    // The properties travel in DWG only; a DXF reader of that version shows them its own way.
    const bool dwg = format == kFileTypeDwg;
    if (dwg && version <= KvDb::kDwgAC1014) {
      if (lineweightIndex_ != kDefaultLineWeightIndex)
        appendTagged(head, tail, kLineWeightTag,
                     KvResBuf::createWithInt8(280, int8_t(lineweightIndex_)));
      // A drawing with colour-dependent plot styles names them by the colour, which the
      // older version shows anyway: only named plot styles are kept.
      const bool named = database_ && !database_->databaseImpl()->header_.vars.PSTYLEMODE;
      const KvString plotStyle =
          named ? kvdbPlotStyleNameText(database_, plotStyleNameId_, color_.indexValue())
                : KvString();
      if (!plotStyle.isEmpty() && plotStyle.compareIgnoringCase(KvString(u"Normal")) != 0)
        appendTagged(head, tail, kPlotStyleTag, KvResBuf::createWithString(1, plotStyle));
      if (!isPlottable()) appendTagged(head, tail, kPlotBitTag, KvResBuf::createWithInt8(280, 0));
    }
    if (dwg && version <= KvDb::kDwgAC1015 && color_.methodCode() == KvCmEntityColor::kByColor) {
      appendTagged(head, tail, kColorIndexTag,
                   KvResBuf::createWithInt16(
                       70, kvcmNearestColorIndex(color_.redValue(), color_.greenValue(),
                                                 color_.blueValue())));
      appendTagged(head, tail, kTrueColorTag,
                   KvResBuf::newWithInt32(90, int32_t(color_.packedColor())));
      if (!color_.colorNameValue().isEmpty())
        appendTagged(head, tail, kColorNameTag,
                     KvResBuf::createWithString(1, color_.colorNameValue()));
    }
    if (dwg && version <= KvDb::kDwgAC1018 && !materialId_.isNull())
      appendTagged(head, tail, kMaterialTag, KvResBuf::createWithObjectId(340, materialId_));
    // Without it a hidden layer (a camera's, say) would come back as an ordinary one, from DXF
    // as from DWG.
    if (!hiddenName.isEmpty())
      appendTagged(head, tail, kHiddenNameTag, KvResBuf::createWithString(1, hiddenName));
    if (head)
      if (const KvSmartPtr<KvDbXrecord> xrecord =
              kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle))
        xrecord->storeResBufChain(head.get(), database_);
  }
  // 3. The record base: names an older version cannot hold.
  KvDbSymbolTableRecordImpl::downgradeForSave(self, format, version);
  // 4. DXF of Release 14 and older knows no exemption from CAD standards.
  if (format != kFileTypeDwg && version <= KvDb::kDwgAC1014 &&
      self->xDataFor(KvString(kExemptApp))) {
    const KvResBufPtr only = KvResBuf::createWithString(1001, kExemptApp);
    self->setXData(only.get());
  }
}

KvString KvDbLayerTableRecordImpl::restoreRoundTrip(KvDbObject* self) {
  KvString hiddenName;
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return hiddenName;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return hiddenName;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary || !dictionary->hasKey(KvString(kRoundTripKey))) return hiddenName;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
      dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get());
  if (!xrecord) return hiddenName;
  KvResBufPtr head = xrecord->dataChain(database_);

  // Takes the tag and its value out and hands the value to restore; a value that is missing,
  // of another group (when code is given) or unreadable cuts the chain before the tag.
  auto take = [&](const KvChar* tag, int32_t code,
                  const std::function<void(const KvResBuf&)>& restore) {
    const Found f = findTag(head, tag);
    if (!f.tag) return;
    const KvResBufPtr value = f.tag->nextInChain();
    try {
      if (!value || (code != 0 && value->groupCode() != code)) throw KvError_InvalidResBuf();
      restore(*value);
      unlinkPair(head, f, value);
    } catch (const KvError&) {
      cutAt(head, f);
      if (database_)
        if (KvDbHostAppServices* host = database_->hostServices())
          host->reportObjectWarning(eInvalidResBuf, id_);
    }
  };

  take(kLineWeightTag, 280, [&](const KvResBuf& v) { lineweightIndex_ = v.int8Value(); });
  take(kPlotStyleTag, 1, [&](const KvResBuf& v) {
    const KvString name = v.stringValue();
    if (!database_) return;
    const KvDbObjectId dictionaryOfStyles = database_->plotStyleNameDictionaryId(false);
    if (dictionaryOfStyles.isNull()) return;
    const KvDbDictionaryPtr styles =
        KvDbDictionary::castByBuiltinClass(dictionaryOfStyles.openOrThrow().get());
    if (styles && styles->hasKey(name)) plotStyleNameId_ = styles->idFor(name);
  });
  take(kPlotBitTag, 280, [&](const KvResBuf& v) { plottable_ = v.int8Value() != 0; });

  int16_t compared = color_.indexValue();
  take(kColorIndexTag, 0, [&](const KvResBuf& v) { compared = v.int16Value(); });
  const bool unchanged = compared == color_.indexValue();
  take(kTrueColorTag, 0, [&](const KvResBuf& v) {
    const uint32_t packed = uint32_t(v.intValue());
    if (unchanged) color_.setPackedColor(packed);
  });
  take(kColorNameTag, 0, [&](const KvResBuf& v) {
    const KvString name = v.stringValue();
    if (unchanged) color_.assignNames(name, KvString());
  });
  take(kMaterialTag, 0, [&](const KvResBuf& v) {
    if (database_) materialId_ = v.objectIdValue(database_);
  });
  take(kHiddenNameTag, 1, [&](const KvResBuf& v) { hiddenName = v.stringValue(); });

  if (head) {
    xrecord->storeResBufChain(head.get(), database_);
  } else {
    xrecord->setErased(true);
    dictionary->removeKey(KvString(kRoundTripKey));
  }
  object = nullptr;
  self->dropEmptyExtensionDictionary();
  return hiddenName;
}

void KvDbLayerTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
  if (id_.isNull() || self->isMarkedErased()) return;
  auto* layer = static_cast<KvDbLayerTableRecord*>(self);
  const KvString hiddenName = restoreRoundTrip(self);
  // Special layers get their hidden names back. A name already taken leaves the layer as it is.
  // The lights layer is known by the description the save gave it, not by its name alone: a
  // drawing may have its own "ADSK_SYSTEM_LIGHTS" beside the hidden one, which then went into
  // the file with a number after its name.
  try {
    if (!hiddenName.isEmpty() && hiddenName != name_) layer->putName(hiddenName);
  } catch (const KvError&) {
  }
  try {
    if (name_ == KvString(kHiddenLightsName) && description(self) == KvString(kLightsDescription)) {
      layer->putDescription(KvString());
      layer->putLocked(false);
      layer->putFrozen(false);
    } else if (name_ == KvString(kOldConstraintsName)) {
      layer->putName(KvString(kHiddenConstraintsName));
    } else if ((isLightsName(name_) && description(self) == KvString(kLightsDescription)) ||
               name_ == KvString(kConstraintsName)) {
      const KvString hidden =
          isLightsName(name_) ? KvString(kHiddenLightsName) : KvString(kHiddenConstraintsName);
      layer->putDescription(KvString());
      layer->putLocked(false);
      layer->putFrozen(false);
      layer->putName(hidden);
    }
  } catch (const KvError&) {
  }
  // A layer that stands for an annotation scale of an older version retires: the current layer
  // moves to the layer the entities were on before. The first reference names the scale, which
  // is no layer; the layer is the second.
  KvDbObjectId former;
  const KvDbObjectId reference = kvdbAnnotationScaleReference(id_, &former);
  if (reference.isNull() || !database_) return;
  KvDbObjectId& current = database_->databaseImpl()->header_.vars.CLAYER;
  if (current == id_)
    current = former != id_ && !former.objectErased() &&
                      KvDbLayerTableRecord::cast(former.open().get())
                  ? former
                  : kvdbZeroLayerId(database_);
  if (KvDbStub* stub = id_.stub()) stub->setFlags(KvDbStubFlags::kErased);
}

#include "KvDbToneOperatorXrecords.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvDbXrecord.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiViewportTraits.h"
#include "KvResBuf.h"
#include "KvResult.h"
#include "KvString.h"

namespace {

constexpr KvChar kGeneralKey[] = u"ADSK_XREC_TONE_OPERATOR_INFO";
constexpr KvChar kPhotographicKey[] = u"ADSK_XREC_PHOTOGRAPHIC_TONE_OPERATOR_INFO";

// The data of the xrecord under the key; present is false when there is no such xrecord. An
// entry of another kind under the key (a damaged drawing) counts as none.
KvResBufPtr storedChain(const KvDbObject* object, const KvChar* key, bool& present) {
  present = false;
  const KvDbObjectId extension = object->extensionDictionaryId();
  KvDbObjectPtr opened;
  if (extension.isNull() || extension.openCore(opened, KvDb::openForReading) != eOk) return nullptr;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(opened.get());
  if (!dictionary) return nullptr;
  const KvDbObjectId entry = dictionary->idFor(KvString(key));
  if (entry.isNull() || entry.openCore(opened, KvDb::openForReading) != eOk) return nullptr;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(opened.get());
  if (!xrecord) return nullptr;
  present = true;
  // What decodes before damage is kept; the rest of a damaged xrecord is lost to it anyway.
  KvResult status = eOk;
  return xrecord->dataChain(object->owningDatabase(), &status);
}

KvCmEntityColor trueColour(const KvResBuf& rgb) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) |
                         (uint32_t(rgb.intValue()) & 0xFFFFFF));
}

void readGeneral(KvGiToneOperatorParameters& p, KvResBufPtr item) {
  for (; item; item = item->nextInChain()) {
    switch (item->groupCode()) {
      case 41:
        p.setBrightness(item->doubleValue());
        break;
      case 42:
        p.setLevel2(item->doubleValue());
        break;
      case 43:
        p.setLevel3(item->doubleValue());
        break;
      case 70:
        p.setOption1(item->int16Value() != 0);
        break;
      case 71:
        p.setOption2(item->int16Value() != 0);
        break;
      case 72:
        p.setOption3(item->int16Value() != 0);
        break;
      case 73:
        p.setOption4(item->int16Value() != 0);
        break;
      case 74:
        p.setExteriorDaylightMode(
            KvGiToneOperatorParameters::ExteriorDaylightMode(uint16_t(item->int16Value())));
        break;
      case 62: {
        // The index stands for the colour only when no true colour follows it; an index
        // outside the palette names no colour.
        KvResBufPtr next = item->nextInChain();
        if (next && next->groupCode() == 420) {
          p.setColour(trueColour(*next));
          item = next;
        } else if (const int16_t index = item->int16Value(); index >= 1 && index <= 255) {
          p.setColour(KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | uint32_t(index)));
        }
        break;
      }
      case 420:
        p.setColour(trueColour(*item));
        break;
      default:  // 40, the end of the colour (291) and anything unknown
        break;
    }
  }
}

void readPhotographic(KvGiPhotographicExposureParameters& p, KvResBufPtr item, bool generalStored) {
  bool brightnessSeen = false;
  for (; item; item = item->nextInChain()) {
    switch (item->groupCode()) {
      case 40:
        p.setExposure(item->doubleValue());
        break;
      case 41:
        if (brightnessSeen) {
          p.setTemperature(item->doubleValue());
        } else {
          brightnessSeen = true;
          if (!generalStored) p.setBrightness(item->doubleValue());
        }
        break;
      case 70:
        if (!generalStored) p.setOption1(item->int16Value() != 0);
        break;
      default:
        break;
    }
  }
}

class ChainBuilder {
 public:
  ChainBuilder& add(const KvResBufPtr& item) {
    if (!head_)
      head_ = item;
    else
      tail_->linkNext(item.get());
    tail_ = item;
    return *this;
  }
  ChainBuilder& flag(int32_t code, bool on) {
    return add(KvResBuf::createWithInt16(code, on ? 1 : 0));
  }
  ChainBuilder& real(int32_t code, double value) {
    return add(KvResBuf::createWithReal(code, value));
  }
  const KvResBufPtr& chain() const { return head_; }

 private:
  KvResBufPtr head_;
  KvResBufPtr tail_;
};

uint32_t rgbOf(const KvCmEntityColor& colour) {
  return colour.isByColor() ? colour.color() & 0xFFFFFF : kvcmLookupRgb(colour.indexValue());
}

void replaceData(KvDbObject* object, const KvChar* key, const ChainBuilder& data) {
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbXrecordAtKey(object, KvString(key), true);
  xrecord->storeResBufChain(data.chain().get(), object->owningDatabase());
}

const KvGiToneOperatorParameters& defaults() {
  static const KvGiToneOperatorParametersStatic parameters;
  return parameters;
}

}  // namespace

bool kvdbReadToneOperatorXrecords(KvSmartPtr<KvGiToneOperatorParameters>& parameters,
                                  const KvDbObject* object) {
  bool generalStored = false;
  bool photographicStored = false;
  const KvResBufPtr general = storedChain(object, kGeneralKey, generalStored);
  const KvResBufPtr photographic = storedChain(object, kPhotographicKey, photographicStored);
  if (!generalStored && !photographicStored) return false;
  if (photographicStored) {
    KvSmartPtr<KvGiPhotographicExposureParameters> made =
        KvRxObjectImpl<KvGiPhotographicExposureParameters>::createObject();
    readGeneral(*made, general);
    readPhotographic(*made, photographic, generalStored);
    parameters = KvSmartPtr<KvGiToneOperatorParameters>(made.get());
  } else {
    KvSmartPtr<KvGiToneOperatorParameters> made =
        KvRxObjectImpl<KvGiToneOperatorParameters>::createObject();
    readGeneral(*made, general);
    parameters = made;
  }
  return true;
}

void kvdbWriteToneOperatorXrecords(KvDbObject* object,
                                   const KvGiToneOperatorParameters& parameters) {
  const KvGiToneOperatorParameters& p = parameters;
  ChainBuilder general;
  general.flag(70, p.option1())
      .real(40, 0.0)
      .flag(71, p.option2())
      .flag(72, p.option3())
      .add(KvResBuf::createWithInt16(62, p.colour().indexValue()))
      .add(KvResBuf::newWithInt32(420, int32_t(rgbOf(p.colour()))))
      .add(KvResBuf::createWithBool(291, false))
      .flag(73, p.option4())
      .real(41, p.brightness())
      .real(42, p.level2())
      .real(43, p.level3())
      .add(KvResBuf::createWithInt16(74, int16_t(p.exteriorDaylightMode())));
  replaceData(object, kGeneralKey, general);

  const KvGiPhotographicExposureParameters* photographic = kvgiPhotographicParameters(&p);
  if (!photographic) return;
  ChainBuilder exposure;
  exposure.flag(70, p.option1())
      .real(41, p.brightness())
      .real(40, photographic->exposure())
      .real(41, photographic->temperature())
      .real(42, 0.0)
      .real(43, 0.0);
  replaceData(object, kPhotographicKey, exposure);
}

void kvdbFetchToneOperatorParameters(const KvDbObject* object,
                                     KvGiToneOperatorParameters& parameters) {
  object->requireOpenForRead();
  KvSmartPtr<KvGiToneOperatorParameters> stored;
  if (kvdbReadToneOperatorXrecords(stored, object))
    kvgiCopyToneOperatorParameters(parameters, *stored);
  else
    kvgiCopyToneOperatorParameters(parameters, defaults());
}

void kvdbPutToneOperatorParameters(KvDbObject* object,
                                   const KvGiToneOperatorParameters& parameters) {
  object->requireOpenForWrite();
  kvdbWriteToneOperatorXrecords(object, parameters);
}

void kvdbApplyToneOperatorToTraits(const KvDbObject* object, KvGiViewportTraits* traits) {
  KvSmartPtr<KvGiToneOperatorParameters> stored;
  if (kvdbReadToneOperatorXrecords(stored, object))
    traits->setToneOperatorParameters(*stored);
  else
    traits->setToneOperatorParameters(defaults());
}

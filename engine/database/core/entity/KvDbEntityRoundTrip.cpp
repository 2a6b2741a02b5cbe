// What an older DWG version cannot hold of an entity's common properties travels in round-trip
// records of its "ACAD" extended data. Each record is a 1000 name followed by its values, and
// each is inserted right after 1001 "ACAD", so the chain reads the last one written first:
//   "RTEdgeStyle" 1005, "RTFaceStyle" 1005, "RTVisualStyle" 1005  (2007 and older)
//   "RTShadowFlags" 1070 the shadow bits, "RTMaterial" 1005         (2004 and older)
//   "RTTcAl" 1070 the nearest index in the low byte plus 0xD200 for a named colour (0x9200
//     otherwise), 1071 the packed colour, 1000 the named colour's key ("$$NoName$$" without one)
//                                                                     (2000 and older)
//   "RTLwPs" 1070 the lineweight index + 128                         (Release 14 and older)
// An older program that recolours the entity leaves an index that no longer matches "RTTcAl",
// which is then dropped.
#include <functional>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDwgVersion.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbNamedColors.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvXDataStore.h"

namespace {

const KvChar kAcadApp[] = u"ACAD";
const KvChar kLineWeight[] = u"RTLwPs";
const KvChar kTrueColor[] = u"RTTcAl";
const KvChar kMaterial[] = u"RTMaterial";
const KvChar kShadows[] = u"RTShadowFlags";
const KvChar kVisualStyle[] = u"RTVisualStyle";
const KvChar kFaceStyle[] = u"RTFaceStyle";
const KvChar kEdgeStyle[] = u"RTEdgeStyle";
const KvChar kBounds[] = u"ASC_BOUNDS";
const KvChar kHatch[] = u"HATCH";
const KvChar kNoName[] = u"$$NoName$$";
constexpr uint16_t kNamedFlags = 0xD200;
constexpr uint16_t kUnnamedFlags = 0x9200;
constexpr uint16_t kNamedBit = 0x4000;
constexpr int16_t kLineWeightBias = 128;

bool isName(const KvResBuf* item, const KvChar* name) {
  return item && item->groupCode() == 1000 && item->stringValue() == KvString(name);
}

bool isAnyRecordName(const KvResBuf* item) {
  for (const KvChar* name : {kLineWeight, kTrueColor, kMaterial, kShadows, kVisualStyle, kFaceStyle,
                             kEdgeStyle, kBounds})
    if (isName(item, name)) return true;
  return false;
}

KvDbHostAppServices* hostOf(const KvDbEntityImpl* impl) {
  return impl->database_ ? impl->database_->hostServices() : nullptr;
}

// The item before the record's name, or null when the chain has no such record.
KvResBufPtr itemBefore(const KvResBufPtr& chain, const KvChar* name) {
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    if (isName(item->nextInChain().get(), name)) return item;
  return nullptr;
}

bool isOpeningBrace(const KvResBuf* item) {
  return item && item->groupCode() == 1002 && item->stringValue() == KvString(u"{");
}

// The item before the list of hatches the entity bounds: an "ASC_BOUNDS" name followed by
// "HATCH" or by the list's opening brace. A block reference standing in for a hatch carries an
// "ASC_BOUNDS" of its own inside the hatch's data, followed by the count of its loops, which
// names the hatch's boundaries and is the hatch's to read.
KvResBufPtr boundsListBefore(const KvResBufPtr& chain) {
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
    const KvResBufPtr name = item->nextInChain();
    if (!isName(name.get(), kBounds)) continue;
    const KvResBufPtr next = name->nextInChain();
    if (isName(next.get(), kHatch) || isOpeningBrace(next.get())) return item;
  }
  return nullptr;
}

// Puts the record right after 1001 "ACAD" (made when the entity has no "ACAD" data) and stores
// the data at once.
void insertRecord(KvDbObject* self, const KvResBufPtr& record) {
  KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
  chain->insertChain(record.get());
  self->setXData(chain.get());
}

KvResBufPtr recordWith(const KvChar* name, const KvResBufPtr& value) {
  const KvResBufPtr record = KvResBuf::createWithString(1000, name);
  record->linkNext(value.get());
  return record;
}

}  // namespace

void KvDbEntityImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  // An annotative entity that a version without annotation scaling cannot hold gives its place
  // to per-scale copies; the copies and their reference are converted on their own.
  if (database_ && !id_.isNull())
    if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
            KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(self))
      if (annotative->decomposeForSave(self, format, int32_t(version))) return;
  if (format != kFileTypeDwg || version <= KvDb::kDwgAC1009) return;
  if (KvDbHostAppServices* host = hostOf(this))
    if (!host->fetchSAVEROUNDTRIP()) return;
  if (version <= KvDb::kDwgAC1014 && lineWeightIndex_ != kvdbLineWeightIndexByLayer)
    insertRecord(self, recordWith(kLineWeight,
                                  KvResBuf::createWithInt16(
                                      1070, int16_t(int8_t(lineWeightIndex_) + kLineWeightBias))));
  if (version <= KvDb::kDwgAC1015) {
    const KvCmColor color = effectiveColor();
    if (color.methodCode() == KvCmEntityColor::kByColor) {
      const bool named = !colorId().isNull() && !color.colorNameValue().isEmpty();
      const uint16_t nearest =
          uint16_t(kvcmNearestColorIndex(color.redValue(), color.greenValue(), color.blueValue()));
      const KvResBufPtr flags =
          KvResBuf::createWithInt16(1070, int16_t((named ? kNamedFlags : kUnnamedFlags) | nearest));
      flags->linkNext(KvResBuf::newWithInt32(1071, int32_t(color.packedColor())).get())
          ->linkNext(
              KvResBuf::createWithString(1000, named ? color.namedColorKey() : KvString(kNoName))
                  .get());
      insertRecord(self, recordWith(kTrueColor, flags));
    }
  }
  if (version <= KvDb::kDwgAC1018) {
    // A material named by its kind alone travels as the standard material of that kind.
    const KvDbObjectId material = materialOfKind();
    if (!material.isNull() && (!database_ || material != database_->byLayerMaterialId()))
      insertRecord(self, recordWith(kMaterial, KvResBuf::createWithObjectId(1005, material)));
    if (const uint8_t shadows = entityFlags_ & KvDbEntityFlags::kShadowBits)
      insertRecord(self, recordWith(kShadows, KvResBuf::createWithInt16(1070, int16_t(shadows))));
  }
  if (version <= KvDb::kDwgAC1021) {
    const KvChar* names[3] = {kVisualStyle, kFaceStyle, kEdgeStyle};
    for (int kind = 0; kind < 3; ++kind)
      if (const KvDbObjectId style = entityVisualStyleId(kind); !style.isNull())
        insertRecord(self, recordWith(names[kind], KvResBuf::createWithObjectId(1005, style)));
  }
}

bool KvDbEntityImpl::restoreRoundTripData(KvDbObject* self) {
  // Most entities carry no extended data at all (a DXF read leaves them an empty store): every
  // load would otherwise name the application and search for it once per entity.
  if (!xData_ || xData_->bytes().isEmpty()) return false;
  const KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (!chain) return false;
  KvDbHostAppServices* host = hostOf(this);
  bool changed = false;
  // A record whose values do not follow its name stays where it is, reported; an error raised
  // while one record is restored is reported the same way. Either way the other records are
  // still restored: a damaged record never fails the load.
  auto warn = [&](KvResult code) {
    if (host) host->reportObjectWarning(code, id_);
  };
  // Finds the record, checks the first value's group and, when it fits, hands the record's
  // first value to restore, which answers the last item of the record. The record is then
  // unlinked.
  auto take = [&](const KvChar* name, int32_t valueCode,
                  const std::function<KvResBufPtr(const KvResBufPtr&)>& restore) {
    const KvResBufPtr before = itemBefore(chain, name);
    if (!before) return;
    const KvResBufPtr value = before->nextInChain()->nextInChain();
    if (!value || value->groupCode() != valueCode) {
      warn(eInvalidResBuf);
      return;
    }
    try {
      const KvResBufPtr last = restore(value);
      if (!last) {
        warn(eInvalidResBuf);
        return;
      }
      before->linkNext(last->nextInChain().get());
      changed = true;
    } catch (const KvError& e) {
      warn(e.resultCode());
    }
  };
  auto resolve = [&](const KvResBufPtr& value) {
    return database_ ? value->objectIdValue(database_) : KvDbObjectId();
  };

  take(kLineWeight, 1070, [&](const KvResBufPtr& value) {
    const int32_t index = value->int16Value() - kLineWeightBias;
    // An index outside the table (a weight that was no standard one) reads as ByLayer whether it
    // is stored or not; the entity's own index stays.
    if (index >= 0 && index < 32) lineWeightIndex_ = uint8_t(index);
    return value;
  });

  // Associative hatches bounded by this entity, as older programs recorded them: their list
  // follows a "HATCH" name, or opens at once as a save of a hatch for Release 13 or older writes
  // it into each boundary object.
  if (const KvResBufPtr before = boundsListBefore(chain)) {
    KvResBufPtr open = before->nextInChain()->nextInChain();
    if (isName(open.get(), kHatch)) open = open->nextInChain();
    if (isOpeningBrace(open.get())) {
      KvResBufPtr item = open->nextInChain();
      std::vector<KvDbObjectId> reactors;
      while (item && !(item->groupCode() == 1002 && item->stringValue() == KvString(u"}"))) {
        if (item->groupCode() == 1005) {
          try {
            const KvDbObjectId id = resolve(item);
            if (!id.isNull()) reactors.push_back(id);
          } catch (const KvError& e) {
            warn(e.resultCode());
          }
        }
        item = item->nextInChain();
      }
      if (item) {
        before->linkNext(item->nextInChain().get());
        changed = true;
        for (const KvDbObjectId id : reactors)
          self->attachPersistentReactor(id);
      } else {
        warn(eInvalidResBuf);
      }
    } else {
      warn(eInvalidResBuf);
    }
  }

  take(kTrueColor, 1070, [&](const KvResBufPtr& flags) -> KvResBufPtr {
    const KvResBufPtr packed = flags->nextInChain();
    if (!packed || packed->groupCode() != 1071) return nullptr;
    KvResBufPtr last = packed;
    KvString key;
    if (const KvResBufPtr k = packed->nextInChain();
        k && k->groupCode() == 1000 && !isAnyRecordName(k.get())) {
      key = k->stringValue();
      last = k;
    }
    const uint16_t word = uint16_t(flags->int16Value());
    // Only a colour the older program left alone comes back.
    if ((word & 0xFF) != uint16_t(color_.indexValue())) return last;
    KvCmColor restored;
    restored.setPackedColor(uint32_t(packed->intValue()));
    color_ = restored.entityColor();
    putColorId(KvDbObjectId());
    if ((word & kNamedBit) && !key.isEmpty() && database_) {
      const KvDbObjectId id = kvdbFindOrCreateColorObject(database_, key, restored);
      if (!id.isNull()) putColorId(id);
    }
    return last;
  });

  take(kMaterial, 1005, [&](const KvResBufPtr& value) {
    const KvDbObjectId id = resolve(value);
    if (!id.isNull()) putMaterialId(id, false);
    return value;
  });

  take(kShadows, 1070, [&](const KvResBufPtr& value) {
    const uint8_t bits = uint8_t(value->int16Value()) & KvDbEntityFlags::kShadowBits;
    entityFlags_ = uint8_t((entityFlags_ & ~KvDbEntityFlags::kShadowBits) | bits);
    return value;
  });

  const KvChar* styles[3] = {kVisualStyle, kFaceStyle, kEdgeStyle};
  for (int kind = 0; kind < 3; ++kind)
    take(styles[kind], 1005, [&](const KvResBufPtr& value) {
      putEntityVisualStyleId(kind, resolve(value));
      return value;
    });

  if (changed) self->setXData(chain.get());
  return changed;
}

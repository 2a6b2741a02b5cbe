// The true colour of an entity saved to a DWG file of Release 13 to 2000, which holds only a
// colour index: the "RTTcAl" record of the entity's "ACAD" extended data, right after 1001 "ACAD":
//   1000 "RTTcAl", 1070 the nearest index in the low byte plus 0xD200 for a named colour (0x9200
//   otherwise), 1071 the packed colour, 1000 the named colour's key ("$$NoName$$" without one).
// An older program that recolours the entity leaves an index that no longer matches the record,
// which is then dropped.
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDwgVersion.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbNamedColors.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kAcadApp[] = u"ACAD";
const KvChar kMarker[] = u"RTTcAl";
const KvChar kNoName[] = u"$$NoName$$";
constexpr uint16_t kNamedFlags = 0xD200;
constexpr uint16_t kUnnamedFlags = 0x9200;
constexpr uint16_t kNamedBit = 0x4000;

bool isMarker(const KvResBufPtr& item) {
  return item && item->groupCode() == 1000 && item->stringValue() == KvString(kMarker);
}

KvDbHostAppServices* hostOf(const KvDbEntityImpl* impl) {
  return impl->database_ ? impl->database_->hostServices() : nullptr;
}

}  // namespace

void KvDbEntityImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (format != 0 || version <= KvDb::kDwgAC1009 || version > KvDb::kDwgAC1015) return;
  if (KvDbHostAppServices* host = hostOf(this))
    if (!host->fetchSAVEROUNDTRIP()) return;
  const KvCmColor color = effectiveColor();
  if (color.methodCode() != KvCmEntityColor::kByColor) return;
  const bool named = !colorId_.isNull() && !color.colorNameValue().isEmpty();
  const uint16_t nearest =
      uint16_t(kvcmNearestColorIndex(color.redValue(), color.greenValue(), color.blueValue()));
  KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
  const KvResBufPtr record = KvResBuf::createWithString(1000, kMarker);
  KvResBufPtr tail = record;
  tail = tail->linkNext(
      KvResBuf::createWithInt16(1070, int16_t((named ? kNamedFlags : kUnnamedFlags) | nearest))
          .get());
  tail = tail->linkNext(KvResBuf::newWithInt32(1071, int32_t(color.packedColor())).get());
  tail->linkNext(
      KvResBuf::createWithString(1000, named ? color.namedColorKey() : KvString(kNoName)).get());
  chain->insertChain(record.get());
  self->setXData(chain.get());
}

bool KvDbEntityImpl::restoreTrueColor(KvDbObject* self) {
  const KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  KvResBufPtr before = chain;
  while (before && !isMarker(before->nextInChain()))
    before = before->nextInChain();
  if (!before) return false;
  const KvResBufPtr flags = before->nextInChain()->nextInChain();
  const KvResBufPtr packed = flags ? flags->nextInChain() : KvResBufPtr();
  if (!flags || !packed || flags->groupCode() != 1070 || packed->groupCode() != 1071) {
    // A record whose values are missing stays as it is, reported.
    if (KvDbHostAppServices* host = hostOf(this))
      host->reportWarningText(host->messageText(eInvalidResBuf) + KvString(u"\n") +
                              id_.handleText());
    return false;
  }
  KvResBufPtr last = packed;
  KvString key;
  if (const KvResBufPtr k = packed->nextInChain(); k && k->groupCode() == 1000 && !isMarker(k)) {
    key = k->stringValue();
    last = k;
  }
  const uint16_t word = uint16_t(flags->int16Value());
  const uint32_t value = uint32_t(packed->intValue());
  before->linkNext(last->nextInChain().get());
  self->setXData(chain.get());
  // Only a colour the older program left alone comes back.
  if ((word & 0xFF) != uint16_t(color_.indexValue())) return true;
  KvCmColor restored;
  restored.setPackedColor(value);
  color_ = restored.entityColor();
  colorId_ = KvDbObjectId();
  if ((word & kNamedBit) && !key.isEmpty() && database_) {
    const KvDbObjectId id = kvdbFindOrCreateColorObject(database_, key, restored);
    if (!id.isNull()) colorId_ = id;
  }
  return true;
}

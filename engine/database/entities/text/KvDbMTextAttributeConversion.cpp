// Multiline attributes and attribute definitions in files up to 2013, which cannot hold their
// multiline text: before such a file is written the entity is split into one single-line entity
// per line (the entity itself keeps the first), and records in its extension dictionary keep what
// rebuilds it; reading such a file back turns the records into the multiline text again and
// erases the extra entities. Without the text layout engine, the lines are the contents'
// paragraphs and stacked fractions, placed at the standard line pitch below the first.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbMText.h"
#include "KvDbMTextAttributeCodes.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextImpl.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr KvChar kRecordKey[] = u"ACAD_MLATT";
constexpr KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
constexpr KvChar kHeightName[] = u"ACAD_MATT_HEIGHT";
// The distance between the baselines of two lines of multiline text, in text heights, at a
// line spacing factor of 1.
constexpr double kLinePitch = 5.0 / 3.0;

// The tag of the n-th entity of a split ("%ls_%03d").
KvString splitTag(const KvString& tag, int32_t n) {
  char number[16];
  std::snprintf(number, sizeof number, "_%03d", n);
  return tag + KvString(number, kvCodePageUndefined);
}

// The lines of the contents in single-line codes; a last empty line (contents that end with a
// break) is left out.
std::vector<KvString> splitLines(const KvString& contents) {
  const KvString text = kvdbMTextCodesToPercentCodes(contents, true, false);
  std::vector<KvString> lines;
  const std::u16string_view s = text.view();
  size_t from = 0;
  while (true) {
    const size_t at = s.find(u"\\P", from);
    if (at == std::u16string_view::npos) {
      lines.emplace_back(s.substr(from));
      break;
    }
    lines.emplace_back(s.substr(from, at - from));
    from = at + 2;
  }
  if (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// The baseline start of the first line: the top-left corner of the text box one text height
// down. The box's width comes from the last layout stored with the text (0 when none).
KvGePoint3d firstBaseline(const KvDbMText& mtext) {
  const KvMTextRendererData& d = KvDbMTextImpl::of(&mtext)->data_;
  const KvGeVector3d x = d.xDirection.unitCopy();
  const KvGeVector3d up = d.normal.cross(x).unitCopy();
  const int32_t column = d.horizontalMode();
  const int32_t row = d.verticalMode();
  KvGePoint3d corner = d.location - x * (d.actualWidth * 0.5 * column);
  if (row == 2) corner = corner + up * (d.actualHeight * 0.5);
  if (row == 1) corner = corner + up * d.actualHeight;
  return corner - up * d.textHeight;
}

KvSmartPtr<KvDbDictionary> openExtensionDictionary(KvDbObject* self) {
  const KvDbObjectId id = self->extensionDictionaryId();
  if (id.isNull()) return KvSmartPtr<KvDbDictionary>();
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(object.get());
  if (!dictionary) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dictionary;
}

KvSmartPtr<KvDbText> openText(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbText> text = KvDbText::cast(object.get());
  if (!text) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbText::staticClass());
  return text;
}

}  // namespace

void KvDbAttributeImpl::splitForSave(KvDbText& self, KvDb::DwgVersion version) {
  self.requireOpenForWrite();
  const KvSmartPtr<KvDbMText> mtext = multilineText_;
  const bool attribute = isAttributeEntity(self);
  const KvString tag = tag_;
  const std::vector<KvString> lines = splitLines(mtext->fetchContents());
  const KvGeVector3d x = mtext->fetchDirection().unitCopy();
  const KvGeVector3d down = -mtext->fetchNormal().cross(x).unitCopy();
  const double pitch = kLinePitch * mtext->fetchTextHeight() *
                       KvDbMTextImpl::of(mtext.get())->data_.lineSpacingFactor;
  const KvGePoint3d first = firstBaseline(*mtext);
  const double height = mtext->fetchTextHeight();

  // The owner takes the extra entities: a block reference its attributes, a block definition.
  KvDbObjectPtr owner;
  if (lines.size() > 1) {
    owner = self.ownerObjectId().openOrThrow(KvDb::openForWriting);
    const bool fits = owner->isKindOf(attribute ? KvDbBlockReference::staticClass()
                                                : KvDbBlockTableRecord::staticClass());
    if (!fits) kvrxThrowNotThatKindOfClass(owner->dynamicClass(), nullptr);
  }

  // The entity keeps the first line.
  multilineText_ = nullptr;
  if (attribute) horizontalMode_ = verticalMode_ = 0;
  tag_ = splitTag(tag, 1);
  text_ = lines.front();
  const KvGePoint3d start = convertedFromRecord_ ? savedPosition_ : first;
  const KvGePoint3d ocs = toOcs(start);
  position_ = KvGePoint2d(ocs.x, ocs.y);
  if (horizontalMode_ == 0 && verticalMode_ == 0) alignment_ = position_;

  std::vector<KvDbObjectId> extra;
  for (size_t i = 1; i < lines.size(); ++i) {
    const KvSmartPtr<KvDbText> line =
        KvDbText::cast(self.dynamicClass()->newInstance().get());
    line->assignFrom(&self);
    KvDbAttributeImpl* impl = static_cast<KvDbAttributeImpl*>(line->textImpl());
    impl->tag_ = splitTag(tag, int32_t(i + 1));
    impl->text_ = lines[i];
    impl->putLockPosition(true);
    impl->convertedFromRecord_ = 0;
    line->putPosition(start + down * (pitch * double(i)));
    if (impl->horizontalMode_ == 0 && impl->verticalMode_ == 0) impl->alignment_ = impl->position_;
    if (attribute) {
      extra.push_back(KvDbBlockReference::cast(owner.get())
                          ->appendAttribute(KvDbAttribute::cast(line.get()).get()));
    } else {
      extra.push_back(KvDbBlockTableRecord::query(owner.get())->addEntity(line.get()));
    }
  }

  const KvSmartPtr<KvDbXrecDxfFiler> filer = KvDbXrecDxfFiler::createForWrite(database_, version);
  filer->writeInt16(70, int16_t(attribute ? 2 : 4));
  filer->writeInt16(70, 0);
  filer->writeInt16(70, int16_t(extra.size()));
  for (const KvDbObjectId& id : extra)
    filer->writeObjectId(340, id);
  filer->writeDouble(40, 1.0);
  filer->writeString(2, tag);
  filer->writeString(1, KvString(u"Embedded Object"));
  mtext->writeDxfMTextGroups(*filer, true);
  const KvResBufPtr chain = filer->takeChain();
  self.openExtensionXrecord(KvString(kRecordKey), 1)->storeResBufChain(chain.get(), database_);

  // Kept beside what the text's own conversion may have put under the same key.
  const KvResBufPtr roundTrip = KvResBuf::createWithString(102, kHeightName);
  roundTrip->linkNext(KvResBuf::createWithReal(140, height).get());
  self.openExtensionXrecord(KvString(kRoundTripKey), 1)
      ->appendResBufChain(roundTrip.get(), database_);
}

void KvDbAttributeImpl::rebuildAfterLoad(KvDbText& self, KvDb::DwgVersion version) {
  const KvSmartPtr<KvDbDictionary> dictionary = openExtensionDictionary(&self);
  if (!dictionary || !dictionary->hasKey(KvString(kRecordKey))) return;
  dictionary->upgradeToWrite();
  const KvDbObjectPtr recordObject =
      dictionary->openFor(KvString(kRecordKey), KvDb::openForWriting);
  const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::cast(recordObject.get());
  if (!record) kvrxThrowNotThatKindOfClass(recordObject->dynamicClass(), KvDbXrecord::staticClass());
  if (!self.isOpenForWrite()) self.upgradeToWrite();

  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  KvDbMTextImpl* m = KvDbMTextImpl::of(mtext.get());
  m->database_ = database_;
  m->heldByAttribute_ = 1;

  const KvResBufPtr data = record->dataChain(database_);
  const KvSmartPtr<KvDbXrecDxfFiler> filer =
      KvDbXrecDxfFiler::createForRead(database_, version, data.get());
  std::vector<KvString> recordLines{text_};
  KvString joined = text_;
  std::vector<KvDbObjectId> extra;
  KvString tag = tag_;
  // The header groups come in their order; a record cut short keeps what it had.
  if (filer->nextGroupCode() == 70) filer->readInt16();
  if (filer->nextGroupCode() == 70) filer->readInt16();
  if (filer->nextGroupCode() == 70 && filer->readInt16() != 0) {
    while (filer->nextGroupCode() == 340) {
      KvDbObjectId id;
      filer->readObjectId(id);
      // A line erased in the older program is left out of the joined text. Only entities of
      // the split's own kind and owner are lines of it, each once: a reference to anything
      // else (the entity itself, another text, another class) is not the split's to erase.
      if (id.isNull() || id == self.id() || id.objectErased()) continue;
      if (std::find(extra.begin(), extra.end(), id) != extra.end()) continue;
      KvDbObjectPtr candidate;
      if (id.openCore(candidate, KvDb::openForReading) != eOk) continue;
      const KvSmartPtr<KvDbText> line = KvSmartPtr<KvDbText>::queryFrom(candidate.get());
      if (!line || line->dynamicClass() != self.dynamicClass() ||
          line->ownerObjectId() != self.ownerObjectId())
        continue;
      const KvString text = line->fetchTextString();
      joined += KvString(u"\\P") + text;
      recordLines.push_back(text);
      extra.push_back(id);
    }
    filer->pushBackItem();
  }
  while (!filer->atEndOfObject()) {
    const int32_t code = filer->nextGroupCode();
    if (code == 2) filer->readString(tag);
    if (code == 1) break;
  }
  m->copyCommonProperties(*this);
  mtext->readDxfMTextGroups(*filer, true);

  // The height the split saw, unless the older program changed the entity's.
  if (dictionary->hasKey(KvString(kRoundTripKey))) {
    const KvDbObjectPtr object = dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting);
    if (const KvSmartPtr<KvDbXrecord> roundTrip = KvDbXrecord::cast(object.get())) {
      for (KvResBufPtr item = roundTrip->dataChain(database_); item; item = item->nextInChain()) {
        if (item->groupCode() != 102 || !(item->stringValue() == KvString(kHeightName))) continue;
        const KvResBufPtr value = item->nextInChain();
        if (value && value->groupCode() == 140 && value->doubleValue() > 0.0)
          mtext->putTextHeight(value->doubleValue());
        break;
      }
      dictionary->removeKey(KvString(kRoundTripKey));
      roundTrip->setErased(true);
    }
  }

  // Lines edited in the older program win over the saved contents.
  std::vector<KvString> savedLines = splitLines(mtext->fetchContents());
  bool unchanged = savedLines.size() == recordLines.size();
  for (size_t i = 0; unchanged && i < savedLines.size(); ++i) {
    KvString a = savedLines[i];
    KvString b = recordLines[i];
    unchanged = a.trimTrailingSpace() == b.trimTrailingSpace();
  }
  const KvString contents = mtext->fetchContents();
  if (!unchanged && !(kvdbMTextCodesToPercentCodes(contents, true, false) == joined) &&
      !(kvdbMTextCodesToPercentCodes(contents, false, false) == joined))
    mtext->putContents(kvdbPercentCodesToMTextCodes(joined, false));
  if (mtext->fetchContents().isEmpty() && isAttributeEntity(self)) mtext->putContents(joined);

  tag_ = tag;
  height_ = mtext->fetchTextHeight();
  if (!textStyleId_.isNull()) mtext->putTextStyle(textStyleId_);
  rotation_ = mtext->fetchRotation();
  savedPosition_ = toWorld(ocsPosition());
  convertedFromRecord_ = 1;
  horizontalMode_ = uint8_t(mtext->fetchHorizontalMode());
  verticalMode_ = uint8_t(mtext->fetchVerticalMode());
  const KvGePoint3d alignment = toOcs(mtext->fetchLocation());
  alignment_ = KvGePoint2d(alignment.x, alignment.y);
  multilineText_ = mtext;
  text_ = mtext->fetchContents();
  syncMText(self);

  dictionary->removeKey(KvString(kRecordKey));
  record->setErased(true);
  for (const KvDbObjectId& id : extra)
    openText(id)->setErased(true);
}

// Multiline attributes and attribute definitions in files up to 2013, which cannot hold their
// multiline text: before such a file is written the entity is split into one single-line entity
// per laid-out line (the entity itself keeps the first), its text field is cut into one field per
// line, and records in its extension dictionary keep what rebuilds it; reading such a file back
// turns the records into the multiline text again and erases the extra entities.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntityImpl.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbMTextAttributeCodes.h"
#include "KvDbMTextAttributeSplit.h"
#include "KvDbMTextImpl.h"
#include "KvDbAnnotationScale.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextImpl.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvMTextIterator.h"
#include "KvRaise.h"

namespace {

constexpr KvChar kRecordKey[] = u"ACAD_MLATT";
constexpr KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
constexpr KvChar kHeightName[] = u"ACAD_MATT_HEIGHT";
constexpr KvChar kSplitFieldKey[] = u"MATT_ATTR_FIELDS";
constexpr KvChar kTextFieldKey[] = u"TEXT";

// The tag of the n-th entity of a split ("%ls_%03d").
KvString splitTag(const KvString& tag, int32_t n) {
  char number[16];
  std::snprintf(number, sizeof number, "_%03d", n);
  return tag + KvString(number, kvCodePageUndefined);
}

KvSmartPtr<KvDbText> openText(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbText> text = KvDbText::cast(object.get());
  if (!text) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbText::staticClass());
  return text;
}

// The reference to child index of a text field's code.
KvString childReference(int32_t index) {
  return KvString(u"%<\\_FldIdx ") + KvString(std::to_string(index).c_str(), kvCodePageUndefined) +
         KvString(u">%");
}

KvString replaceAll(const KvString& text, const KvString& from, const KvString& to) {
  std::u16string out(text.view());
  const std::u16string_view f = from.view(), t = to.view();
  if (f.empty()) return text;
  for (size_t at = out.find(f); at != std::u16string::npos; at = out.find(f, at + t.size()))
    out.replace(at, f.size(), t);
  return KvString(out);
}

KvSmartPtr<KvDbField> asField(const KvDbObjectPtr& object) {
  if (!object) return KvSmartPtr<KvDbField>();
  const KvSmartPtr<KvDbField> field = KvDbField::query(object.get());
  if (!field) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbField::staticClass());
  return field;
}

KvDbAttributeImpl* attributeData(KvDbText* text) {
  return static_cast<KvDbAttributeImpl*>(text->textImpl());
}

// The contents without codes, for comparing what two texts show.
KvString shownText(const KvString& contents) {
  KvMTextRendererData data;
  data.contents = contents;
  data.textHeight = 1.0;
  return plainText(data, nullptr, KvGiTextStyle(), false);
}

// The field kept while the entity was split comes back as its "TEXT" field when the lines still
// show what it shows; lines edited in the older program give a field of the lines' own codes.
void restoreSplitField(KvDbText& self, const std::vector<KvDbObjectId>& lines,
                       const KvString& firstLine) {
  const KvSmartPtr<KvDbDictionary> fields = self.openFieldDictionary(KvDb::openForWriting);
  if (!fields || !fields->hasKey(KvString(kSplitFieldKey))) return;
  const KvSmartPtr<KvDbField> own =
      asField(self.openField(KvString(kTextFieldKey), KvDb::openForWriting));
  KvString merged = own ? own->fetchFieldCode() : firstLine;
  int32_t k = own ? own->childCount() : 0;
  KvSmartPtr<KvDbField> main = own;
  KvSmartPtr<KvDbText> mainHolder;
  for (const KvDbObjectId& id : lines) {
    const KvSmartPtr<KvDbText> line = openText(id);
    const KvSmartPtr<KvDbField> field =
        asField(line->openField(KvString(kTextFieldKey), KvDb::openForWriting));
    if (!field) {
      merged += KvString(u"\\P") + line->fetchTextString();
      continue;
    }
    const int32_t count = field->childCount();
    if (!main) {
      merged += KvString(u"\\P") + field->fetchFieldCode();
      main = field;
      mainHolder = line;
      k += count;
      continue;
    }
    KvString code = field->fetchFieldCode();
    for (int32_t j = count - 1; j >= 0; --j)
      code = replaceAll(code, childReference(j), childReference(j + k));
    merged += KvString(u"\\P") + code;
    // Copies join the first field: the line, its field and their children are erased after.
    for (int32_t j = 0; j < count; ++j) {
      const KvSmartPtr<KvDbField> child = field->openChildAt(j, KvDb::openForReading);
      if (!child) continue;
      const KvRxObjectPtr copy = child->duplicate();
      const KvSmartPtr<KvDbField> duplicate = KvSmartPtr<KvDbField>::queryFrom(copy.get());
      if (!duplicate) continue;
      duplicate->fieldImpl()->children.clear();
      duplicate->fieldImpl()->heldChildren.clear();
      KvDbField::cloneChildrenInto(child.get(), duplicate.get());
      main->putField(KvString(), duplicate.get());
    }
    k += count;
  }
  const KvSmartPtr<KvDbField> kept =
      asField(fields->openFor(KvString(kSplitFieldKey), KvDb::openForWriting));
  if (!kept) return;
  KvString keptCode = kept->fetchFieldCode();
  for (KvString next = replaceAll(keptCode, KvString(u" \\P"), KvString(u"\\P"));
       !(next == keptCode); next = replaceAll(keptCode, KvString(u" \\P"), KvString(u"\\P")))
    keptCode = next;
  // Both sides as shown: the lines' decorations, as format codes, are no edit of the text.
  const KvString keptShown = shownText(replaceAll(keptCode, KvString(u"\\P"), KvString()));
  const KvString linesShown = shownText(replaceAll(kvdbPercentCodesToMTextCodes(merged, true),
                                                   KvString(u"\\P"), KvString()));
  fields->removeKey(KvString(kSplitFieldKey));
  if (keptShown == linesShown) {
    int32_t options = 0x3f;
    if (own) {
      options = own->fetchEvaluationOptions();
      self.removeField(own->id());
      own->setErased(true);
    }
    kvdbPutFieldEvaluationOptionsDeep(kept.get(), options);
    fields->store(KvString(kTextFieldKey), kept.get());
    return;
  }
  // Nothing of the kept field is shown any more: it goes, and the lines' codes stay.
  kept->setErased(true);
  if (!main) return;
  main->putFieldCode(merged, KvDbFieldSetOption::keepChildren | KvDbFieldSetOption::textField);
  if (own) return;
  mainHolder->removeField(main->id());
  self.putField(KvString(kTextFieldKey), main.get());
}

}  // namespace

// --- the line splitter -------------------------------------------------------------------------

MTextLineSplitter::MTextLineSplitter(const KvString& tag_, KvDbText* source_, bool createMode_)
    : tag(tag_), createMode(createMode_), source(source_) {
  if (createMode) startNewEntity(source);
}

KvSmartPtr<KvDbText> MTextLineSplitter::duplicateSource() {
  const KvRxObjectPtr made = source->dynamicClass()->newInstance();
  const KvSmartPtr<KvDbText> copy = KvSmartPtr<KvDbText>::queryFrom(made.get());
  if (!copy) kvrxThrowNotThatKindOfClass(made->dynamicClass(), KvDbText::staticClass());
  // A source given representations holds a manager its class does not make: the copy needs
  // one to take them in.
  if (KvDbObjectImpl::of(source)->contextDataManager())
    KvDbEntityImpl::of(copy.get())->createContextDataManager();
  copy->assignFrom(source);
  attributeData(copy.get())->convertedFromRecord_ = 0;
  return copy;
}

void MTextLineSplitter::startNewEntity(KvDbText* entity) {
  entities.push_back(KvSmartPtr<KvDbText>(entity));
  KvDbAttributeImpl* data = attributeData(entity);
  const bool attribute = KvDbAttributeImpl::isAttributeEntity(*source);
  data->multilineText_ = nullptr;
  data->tag_ = splitTag(tag, int32_t(entities.size()));
  data->text_ = KvString();
  if (entities.size() == 1) return;
  // Later lines are locked in place beside the first, in the same owner.
  data->putLockPosition(true);
  const KvDbObjectPtr owner = source->ownerObjectId().openOrThrow(KvDb::openForWriting);
  if (attribute) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(owner.get());
    if (!reference)
      kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbBlockReference::staticClass());
    reference->appendAttribute(KvDbAttribute::cast(entity).get());
  } else {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(owner.get());
    if (!block)
      kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbBlockTableRecord::staticClass());
    block->addEntity(entity);
  }
}

int MTextLineSplitter::onFragment(const MTextFragmentInfo& fragment, void* data) {
  static_cast<MTextLineSplitter*>(data)->handle(fragment);
  return 1;
}

void MTextLineSplitter::handle(const MTextFragmentInfo& f) {
  if (first) firstLocation = f.location;
  lastTypeface = !f.typeface.isEmpty();
  KvDbText* current = createMode ? entities.back().get() : nullptr;
  // The parts of a split stack sit on lines of their own.
  const bool newLine =
      f.underlineAsLine || f.overlineAsLine || (pending && previous.overlineAsLine);
  if (newLine) {
    if (createMode && !first) {
      const KvSmartPtr<KvDbText> next = duplicateSource();
      startNewEntity(next.get());
      current = next.get();
    }
    pending = false;
  }
  first = false;
  KvString text;
  if (createMode) {
    text = attributeData(current)->text_;
    if (text.isEmpty()) {
      // Each line's own place in the file form; the entity's representations keep theirs.
      KvDbAttributeImpl* line = attributeData(current);
      current->requireOpenForWrite();
      const KvGePoint3d p = line->toOcs(f.location);
      line->position_ = KvGePoint2d(p.x, p.y);
      line->elevation_ = p.z;
    }
  }
  appendFragmentText(text, f, newLine || lineEnded);
  if (createMode) attributeData(current)->text_ = text;
  if (f.endsLine) {
    if (createMode) {
      const KvSmartPtr<KvDbText> next = duplicateSource();
      startNewEntity(next.get());
    }
    pending = false;
    lineEnded = true;
  } else {
    previous = f;
    pending = true;
    lineEnded = false;
  }
}

void MTextLineSplitter::appendFragmentText(KvString& text, const MTextFragmentInfo& f,
                                           bool newLine) {
  const bool pu = pending && previous.hasUnderline;
  const bool po = pending && previous.hasOverline;
  if (f.underlineAsLine && f.hasUnderline) {
    if (pu) text += u"%%u";
    if (po) text += u"%%o";
    text += f.text;
    lines.push_back(text);
    return;
  }
  if (pu && !f.hasUnderline) text += u"%%u";
  if (po && !f.hasOverline) text += u"%%o";
  if (f.hasUnderline && !pu) text += u"%%U";
  if (f.hasOverline && !po) text += u"%%O";
  text += f.text;
  if (newLine || lines.empty())
    lines.push_back(text);
  else
    lines.back() += text;
}

// --- fields over the lines ---------------------------------------------------------------------

void kvdbPutFieldEvaluationOptionsDeep(KvDbField* field, int32_t options) {
  if (!field) return;
  field->putEvaluationOptions(options);
  for (int32_t i = 0; i < field->childCount(); ++i)
    kvdbPutFieldEvaluationOptionsDeep(field->openChildAt(i, KvDb::openForWriting).get(), options);
}

int32_t kvdbMakeLineField(KvDbText* entity, const KvString& lineCode, KvDbField* field,
                          int32_t firstChild) {
  const KvSmartPtr<KvDbField> line = KvDbField::create();
  std::vector<KvSmartPtr<KvDbField>> children;
  KvString code = lineCode;
  // A field has at most as many children as its code can name; the loop ends at the first
  // index the line does not refer to.
  for (int32_t j = firstChild; j - firstChild <= int32_t(code.length()); ++j) {
    const KvString reference = childReference(j);
    if (code.view().find(reference.view()) == std::u16string_view::npos) break;
    code = replaceAll(code, reference, childReference(int32_t(children.size())));
    if (const KvSmartPtr<KvDbField> child = field ? field->openChildAt(j, KvDb::openForReading)
                                                  : KvSmartPtr<KvDbField>()) {
      const KvRxObjectPtr copy = child->duplicate();
      const KvSmartPtr<KvDbField> duplicate = KvSmartPtr<KvDbField>::queryFrom(copy.get());
      if (!duplicate)
        kvrxThrowNotThatKindOfClass(copy ? copy->dynamicClass() : nullptr,
                                    KvDbField::staticClass());
      // The copy's own children are made afresh: the ones it took over are the source's.
      duplicate->fieldImpl()->children.clear();
      duplicate->fieldImpl()->heldChildren.clear();
      KvDbField::cloneChildrenInto(child.get(), duplicate.get());
      children.push_back(duplicate);
    }
  }
  if (children.empty()) return 0;
  line->putEvaluationOptions(0x3f);
  entity->putField(KvString(kTextFieldKey), line.get());
  line->putFieldCode(code, KvDbFieldSetOption::textField, &children);
  return int32_t(children.size());
}

void kvdbDistributeAttributeFields(KvDbText* source, MTextLineSplitter& splitter) {
  const KvSmartPtr<KvDbDictionary> fields = source->openFieldDictionary(KvDb::openForWriting);
  if (!fields || !fields->hasKey(KvString(kSplitFieldKey))) return;
  const KvSmartPtr<KvDbField> field =
      asField(fields->openFor(KvString(kSplitFieldKey), KvDb::openForReading));
  if (!field) return;
  const KvString code = kvdbMTextCodesToPercentCodes(field->fetchFieldCode(), false, true);
  const size_t m = splitter.entities.size();
  int32_t k = 0;
  size_t i = 0;
  const std::u16string_view all = code.view();
  size_t from = 0;
  const auto give = [&](std::u16string_view piece) {
    if (i >= m) return;
    KvDbText* target = i == 0 ? source : splitter.entities[i].get();
    k += kvdbMakeLineField(target, KvString(piece), field.get(), k);
  };
  for (size_t at = all.find(u"\\P"); at != std::u16string_view::npos;
       at = all.find(u"\\P", from)) {
    give(all.substr(from, at - from));
    ++i;
    from = at + 2;
  }
  give(all.substr(from));
  // Lines beyond the field's pieces go.
  if (i + 1 < m) {
    for (size_t e = m - 1; e >= i + 1; --e) {
      splitter.entities[e]->setErased(true);
      splitter.entities.pop_back();
    }
    KvDbText* last = splitter.entities.back().get();
    if (KvDbAttributeImpl::isAttributeEntity(*last) && last->hasFields())
      if (const KvSmartPtr<KvDbField> own =
              asField(last->openField(KvString(kTextFieldKey), KvDb::openForReading)))
        attributeData(last)->text_ = own->composeFieldCode(KvDbFieldCodeOption::valueText);
  }
}

// --- save and load -----------------------------------------------------------------------------

double KvDbAttributeImpl::defaultAnnotationScale() const {
  const KvDbObjectContextDataManager* own = contextDataManager();
  const KvDbContextDataSubManager* scales =
      own ? own->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  const KvDbObjectContextDataPtr standard = scales ? scales->defaultData() : nullptr;
  KvDbObjectContext* context = standard ? standard->context() : nullptr;
  if (!context) return 1.0;
  const KvSmartPtr<KvDbAnnotationScale> scale = KvDbAnnotationScale::query(context);
  if (!scale)
    kvrxThrowNotThatKindOfClass(context->dynamicClass(), KvDbAnnotationScale::staticClass());
  double ratio = 1.0;
  return scale->getScale(ratio) == eOk ? ratio : 1.0;
}

void KvDbAttributeImpl::clearHeldScaleContexts() {
  if (!multilineText_) return;
  const KvString collection(kvdbAnnotationScalesCollection);
  const KvDbObjectContextDataManager* own = contextDataManager();
  const KvDbContextDataSubManager* scales = own ? own->subManager(collection) : nullptr;
  // Only what copyScaleContextsToMText gives back is taken away.
  if (!scales || scales->entries().empty()) return;
  KvDbObjectContextDataManager* manager =
      KvDbMTextImpl::of(multilineText_.get())->contextDataManager();
  if (KvDbContextDataSubManager* held = manager ? manager->subManager(collection) : nullptr)
    held->removeAllContextData(true);
}

void KvDbAttributeImpl::copyScaleContextsToMText(const KvDbText&) {
  if (!multilineText_) return;
  const KvString collection(kvdbAnnotationScalesCollection);
  const KvDbObjectContextDataManager* own = contextDataManager();
  const KvDbContextDataSubManager* scales = own ? own->subManager(collection) : nullptr;
  if (!scales || scales->entries().empty()) return;
  KvDbMTextImpl* held = KvDbMTextImpl::of(multilineText_.get());
  if (!held->contextDataManager()) held->createContextDataManager();
  KvDbObjectContextDataManager* manager = held->contextDataManager();
  KvDbContextDataSubManager* into = manager->subManager(collection);
  if (into) {
    into->removeAllContextData(true);
  } else {
    auto made = std::make_unique<KvDbContextDataSubManager>(collection);
    into = made.get();
    manager->addSubManager(made);
  }
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    KvDbObjectContextDataPtr data = entry.data;
    if (!data && !entry.dataId.isNull())
      data = KvDbObjectContextData::query(entry.dataId.open(KvDb::openForReading).get());
    if (!data) continue;
    const KvDbMTextAttributeObjectContextDataPtr attribute =
        KvDbMTextAttributeObjectContextData::query(data.get());
    if (!attribute)
      kvrxThrowNotThatKindOfClass(data->dynamicClass(),
                                  KvDbMTextAttributeObjectContextData::staticClass());
    if (const KvDbMTextObjectContextDataPtr representation = attribute->fetchMTextData())
      into->addContextData(representation.get());
  }
}

void KvDbAttributeImpl::scaleHeldTextToCurrentScale(KvDbText& self) {
  if (!multilineText_) return;
  const KvDbObjectContextDataPtr current = currentContextData();
  if (!current) return;
  const KvDbMTextAttributeObjectContextDataPtr own =
      KvDbMTextAttributeObjectContextData::query(current.get());
  if (!own)
    kvrxThrowNotThatKindOfClass(current->dynamicClass(),
                                KvDbMTextAttributeObjectContextData::staticClass());
  const KvDbMTextObjectContextDataPtr representation = own->fetchMTextData();
  // Which scale is the default is the entity's to say: its multiline representations follow.
  if (!representation || own->isDefaultRepresentation()) return;
  // The held text's own height, not the one its accessor gives at the current scale: the check
  // is for a text read at the entity's stored height.
  KvDbMTextImpl* held = KvDbMTextImpl::of(multilineText_.get());
  if (std::fabs(held->data_.textHeight - height_) > 1e-10) return;
  double scale = 1.0;
  if (own->getScale(scale) != eOk || std::fabs(scale) <= 1e-10) return;
  // Scales are paper over drawing units: the stored height is the default scale's, and a scale
  // of half its value shows the text twice as high, as the single-line text's height does.
  const double height = height_ * defaultAnnotationScale() / scale;
  held->data_.textHeight = height;
  held->resetLayout();
  // The place of the current scale: its position and alignment point, its rotation.
  const KvGePoint2d position = own->fetchPosition();
  const KvGePoint2d alignment = own->fetchAlignmentPoint();
  KvGePoint3d location;
  if (horizontalMode_ == 0 && verticalMode_ == 0) {
    const double r = own->fetchRotation();
    // One height up from the baseline, the top the multiline text hangs from.
    location = toWorld(KvGePoint3d(position.x - std::sin(r) * height,
                                   position.y + std::cos(r) * height, elevation_));
  } else {
    location = toWorld(KvGePoint3d(alignment.x, alignment.y, elevation_));
  }
  representation->putLocation(location);
  (void)self;
}

void KvDbAttributeImpl::copyFieldToHeldText(KvDbText& self) {
  if (!multilineText_ || self.id().isNull()) return;
  const KvSmartPtr<KvDbField> field =
      asField(self.openField(KvString(kTextFieldKey), KvDb::openForReading));
  if (!field) return;
  // A copy, children and all: the entity's field dictionary stays the one owner of its field,
  // and the held text, which is not in the database, never gives it a second.
  const KvRxObjectPtr copy = field->duplicate();
  const KvSmartPtr<KvDbField> duplicate = KvSmartPtr<KvDbField>::queryFrom(copy.get());
  if (!duplicate) kvrxThrowNotThatKindOfClass(nullptr, KvDbField::staticClass());
  duplicate->fieldImpl()->children.clear();
  duplicate->fieldImpl()->heldChildren.clear();
  KvDbField::cloneChildrenInto(field.get(), duplicate.get());
  multilineText_->putField(KvString(kTextFieldKey), duplicate.get());
}

void KvDbAttributeImpl::splitForSave(KvDbText& self, KvDb::DwgVersion version) {
  self.requireOpenForWrite();
  const bool attribute = isAttributeEntity(self);
  const KvString tag = tag_;

  // The text field waits under a key of its own, not evaluated, while the lines carry pieces.
  if (const KvSmartPtr<KvDbDictionary> fields = self.openFieldDictionary(KvDb::openForWriting)) {
    if (fields->hasKey(KvString(kTextFieldKey))) {
      const KvSmartPtr<KvDbField> field =
          asField(fields->openFor(KvString(kTextFieldKey), KvDb::openForWriting));
      kvdbPutFieldEvaluationOptionsDeep(field.get(), 0);
      fields->removeKey(KvString(kSplitFieldKey));
      fields->renameKey(KvString(kTextFieldKey), KvString(kSplitFieldKey));
    }
  }

  const KvSmartPtr<KvDbMText> mtext = multilineText_;
  // The lines are those of the current scale: its multiline representation lays them out.
  if (const KvDbObjectContextDataPtr current = currentContextData()) {
    const KvDbMTextAttributeObjectContextDataPtr own =
        KvDbMTextAttributeObjectContextData::query(current.get());
    if (!own)
      kvrxThrowNotThatKindOfClass(current->dynamicClass(),
                                  KvDbMTextAttributeObjectContextData::staticClass());
    if (const KvDbMTextObjectContextDataPtr representation = own->fetchMTextData())
      KvDbMTextImpl::of(mtext.get())->applyContextData(mtext.get(), representation.get());
  }
  const int32_t attachment = kvdbAttachmentFromTextModes(horizontalMode_, verticalMode_);
  const bool aligned = horizontalMode_ != 0 || verticalMode_ != 0;
  if (attribute) horizontalMode_ = verticalMode_ = 0;
  MTextLineSplitter splitter(tag, &self, true);

  // From here the held text's own values are those of the current scale, which its layout
  // reads: they are changed in place, where its per-scale setters would change the current
  // scale's representation again instead.
  KvDbMTextImpl* held = KvDbMTextImpl::of(mtext.get());
  const KvGePoint3d location = held->data_.location;
  if (aligned) {
    held->data_.attachment = uint8_t(attachment);
    held->data_.location = self.fetchAlignmentPoint();
    held->resetLayout();
  }
  mtext->explodeFragments(&MTextLineSplitter::onFragment, &splitter);
  const double height = held->data_.textHeight;
  kvdbDistributeAttributeFields(&self, splitter);
  if (aligned) {
    held->data_.location = location;
    held->resetLayout();
  }

  // The file form's own position: the representations keep the multiline text's places, which
  // the per-scale copies of an older file carry back, so the current scale's one stays as it is.
  const auto placeOwn = [&](const KvGePoint3d& world) {
    self.requireOpenForWrite();
    const KvGePoint3d p = toOcs(world);
    position_ = KvGePoint2d(p.x, p.y);
    elevation_ = p.z;
  };
  if (convertedFromRecord_)
    placeOwn(savedPosition_);
  else if (attribute)
    placeOwn(splitter.firstLocation);
  if (horizontalMode_ == 0 && verticalMode_ == 0) alignment_ = position_;

  const KvSmartPtr<KvDbXrecDxfFiler> filer = KvDbXrecDxfFiler::createForWrite(database_, version);
  filer->writeInt16(70, int16_t(attribute ? 2 : 4));
  filer->writeInt16(70, 0);
  // Contents that end with a break leave an empty last line: it is no line of the text, and left
  // in the drawing it would come back from the file as a stray single-line entity.
  if (splitter.entities.size() > 1 &&
      attributeData(splitter.entities.back().get())->text_.isEmpty()) {
    splitter.entities.back()->setErased(true);
    splitter.entities.pop_back();
  }
  filer->writeInt16(70, int16_t(splitter.entities.size() - 1));
  for (size_t i = 1; i < splitter.entities.size(); ++i)
    filer->writeObjectId(340, splitter.entities[i]->id());
  filer->writeDouble(40, defaultAnnotationScale());
  filer->writeString(2, tag);
  filer->writeString(1, KvString(u"Embedded Object"));
  mtext->writeDxfMTextGroups(*filer, true);
  const KvResBufPtr chain = filer->takeChain();
  self.openExtensionXrecord(KvString(kRecordKey), 1)->storeResBufChain(chain.get(), database_);

  // Kept beside what the text's own conversion may have put under the same key.
  const KvResBufPtr roundTrip = KvResBuf::createWithString(102, kHeightName);
  roundTrip->linkNext(KvResBuf::createWithReal(140, height).get());
  if (const KvSmartPtr<KvDbXrecord> record = kvdbRoundTripRecordForSave(&self, 1))
    record->appendResBufChain(roundTrip.get(), database_);
}

void KvDbAttributeImpl::rebuildAfterLoad(KvDbText& self, KvDb::DwgVersion version,
                                         bool fromDxf) {
  // A damaged file's id may name an object of another class: no split record there, and the
  // audit reports the id.
  const KvSmartPtr<KvDbDictionary> dictionary =
      kvdbOpenExtensionDictionary(&self, KvDb::openForReading, false);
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
  // The header groups come in their order; a record cut short keeps what it had. The kind (2 or
  // 4) is passed over: the entity's own class says whether it is an attribute, and a record
  // that says otherwise cannot make a definition's rebuild take an attribute's steps.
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
  const double recordHeight = mtext->fetchTextHeight();
  // The entity's string is its lines joined, as a multiline entity's string reads.
  text_ = joined;

  // The height the split saw, unless the older program changed the entity's.
  if (dictionary->hasKey(KvString(kRoundTripKey))) {
    const KvDbObjectPtr object = dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting);
    if (const KvSmartPtr<KvDbXrecord> roundTrip = KvSmartPtr<KvDbXrecord>::queryFrom(object.get())) {
      for (KvResBufPtr item = roundTrip->dataChain(database_); item; item = item->nextInChain()) {
        if (item->groupCode() != 102 || !(item->stringValue() == KvString(kHeightName))) continue;
        const KvResBufPtr value = item->nextInChain();
        if (!value || value->groupCode() != 140) break;
        const double split = value->doubleValue();
        if (!fromDxf && split > 0.0)
          mtext->putTextHeight(split);
        else if (fromDxf && std::fabs(height_ - split) > 1e-10 && height_ > 0.0)
          mtext->putTextHeight(height_);
        break;
      }
      dictionary->removeKey(KvString(kRoundTripKey));
      roundTrip->setErased(true);
    }
  }

  height_ = mtext->fetchTextHeight();

  // Lines edited in the older program win over the saved contents: the saved text is laid out
  // again and its lines compared with those the file holds. Contents rebuilt from the lines keep
  // a string of one line, its breaks read as spaces.
  const auto rebuildFromLines = [&] {
    const KvString rebuilt = kvdbPercentCodesToMTextCodes(text_, false);
    mtext->putContents(rebuilt);
    text_ = replaceAll(rebuilt, KvString(u"\\P"), KvString(u" "));
  };
  KvGePoint3d firstLocation;
  bool typefaceLast = false;
  const KvString contents = mtext->fetchContents();
  if (!text_.isEmpty() && !contents.isEmpty()) {
    MTextLineSplitter check(tag, &self, false);
    mtext->explodeFragments(&MTextLineSplitter::onFragment, &check);
    firstLocation = check.firstLocation;
    typefaceLast = check.lastTypeface;
    // The save made no entity of an empty last line.
    if (check.lines.size() > recordLines.size() && check.lines.back().isEmpty())
      check.lines.pop_back();
    bool unchanged = check.lines.size() == recordLines.size();
    for (size_t i = 0; unchanged && i < recordLines.size(); ++i) {
      KvString a = check.lines[i];
      KvString b = recordLines[i];
      unchanged = a.trimTrailingSpace() == b.trimTrailingSpace();
    }
    if (unchanged) {
      // The lines started where the text stands without its paragraph indents.
      const KvString plain = kvdbRemoveParagraphIndentCodes(contents);
      if (!plain.isEmpty()) {
        mtext->putContents(plain);
        MTextLineSplitter again(tag, &self, false);
        mtext->explodeFragments(&MTextLineSplitter::onFragment, &again);
        firstLocation = again.firstLocation;
        mtext->putContents(contents);
      }
    } else if (!(kvdbMTextCodesToPercentCodes(contents, true, false) == text_) &&
               !(kvdbMTextCodesToPercentCodes(contents, false, false) == text_)) {
      rebuildFromLines();
    }
  }
  // Contents the record lost come back from the lines, their decoration codes as format codes.
  if (!text_.isEmpty() && mtext->fetchContents().isEmpty()) rebuildFromLines();
  if (text_.isEmpty()) {
    // No line holds text: the entity's own place, which the older program may have moved, says
    // where the multiline text stands.
    const KvString shown = displayText(self);
    if (!shown.isEmpty() && isAttributeEntity(self)) mtext->putContents(shown);
    mtext->putLocation(horizontalMode_ == 0 && verticalMode_ == 0 ? toWorld(ocsPosition())
                                                                  : toWorld(ocsAlignment()));
  }

  tag_ = tag;
  if (!textStyleId_.isNull()) mtext->putTextStyle(textStyleId_);
  rotation_ = mtext->fetchRotation();
  savedPosition_ = toWorld(ocsPosition());
  convertedFromRecord_ = 1;
  horizontalMode_ = uint8_t(mtext->fetchHorizontalMode());
  verticalMode_ = uint8_t(mtext->fetchVerticalMode());
  // An attribute without text whose record left the multiline text nowhere stands at its own
  // alignment point.
  if (isAttributeEntity(self) && (horizontalMode_ != 0 || verticalMode_ != 1) &&
      text_.isEmpty() && mtext->fetchLocation().isEqualTo(KvGePoint3d::kOrigin))
    mtext->putLocation(toWorld(ocsAlignment()));
  multilineText_ = mtext;
  placeRebuiltText(self, recordLines.front(), firstLocation, typefaceLast, recordHeight, fromDxf);
  syncMText(self);

  dictionary->removeKey(KvString(kRecordKey));
  record->setErased(true);
  restoreSplitField(self, extra, recordLines.front());
  for (const KvDbObjectId& id : extra)
    openText(id)->setErased(true);
}

void KvDbAttributeImpl::placeRebuiltText(KvDbText& self, const KvString& firstLine,
                                         const KvGePoint3d& firstLocation, bool typefaceLast,
                                         double recordHeight, bool fromDxf) {
  const KvGePoint3d p = toWorld(ocsPosition());
  const KvGePoint3d location = multilineText_->fetchLocation();
  // Where the older program put the first line is known only as closely as its fonts measure:
  // TrueType-like fonts far less closely than shape fonts.
  const double tol = std::max(std::fabs(firstLocation.x), std::fabs(firstLocation.y)) /
                     (typefaceLast ? 100.0 : 10000.0);
  const auto putAlignment = [&](const KvGePoint3d& world) {
    const KvGePoint3d a = toOcs(world);
    alignment_ = KvGePoint2d(a.x, a.y);
  };
  // The entity's own fields are measured, not a representation's: a single-line text of them,
  // out of the database, gives the position its alignment point makes. Not measurable now, the
  // position stays the one the file gave.
  const auto adjust = [&] {
    const KvSmartPtr<KvDbText> scratch = KvDbText::createInstance();
    KvDbTextImpl* t = static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(scratch.get()));
    t->textStyleId_ = database_ ? effectiveStyle(false) : textStyleId_;
    t->elevation_ = elevation_;
    t->height_ = height_;
    t->rotation_ = rotation_;
    t->widthFactor_ = widthFactor_;
    t->oblique_ = oblique_;
    t->normal_ = normal_;
    t->generation_ = generation_;
    t->horizontalMode_ = horizontalMode_;
    t->verticalMode_ = verticalMode_;
    t->position_ = position_;
    t->alignment_ = alignment_;
    t->text_ = displayText(self);
    try {
      scratch->adjustAlignment(database_);
    } catch (const KvError&) {
      return;
    }
    position_ = t->position_;
  };
  const auto position = [&] { return toWorld(ocsPosition()); };
  const uint8_t h = horizontalMode_, v = verticalMode_;
  if (firstLine.isEmpty() || (h == 0 && v != 2 && v != 3)) {
    if (v != 1) {
      // Nothing to measure: the entity stands where its multiline text does, so that the next
      // synchronisation leaves the text in place.
      putAlignment(location);
      return;
    }
    KvGePoint3d q = location;
    if (fromDxf) {
      // The multiline text's place holds when it is the line's own or a fifth of the text
      // height (a descent) from it; otherwise the line's baseline says where the text stands.
      const double d = p.distanceTo(location);
      if (!(d <= tol || std::fabs(d - recordHeight / 5.0) <= tol)) {
        KvGePoint3d raised = toOcs(p);
        raised.y += height_ / 3.0;
        q = toWorld(raised);
      }
    }
    putAlignment(q);
    adjust();
    return;
  }
  // The first line is what the single-line form measures.
  const KvString saved = text_;
  text_ = firstLine;
  if (p.isEqualTo(firstLocation, KvGeTolerance{tol, tol})) {
    putAlignment(location);
    adjust();
  } else if (v == 1 || v == 2) {
    const KvGePoint3d from = fromDxf ? p : location;
    putAlignment(from);
    adjust();
    const KvGePoint3d p2 = position();
    if ((p - p2).isNotLongerThan(kvgeDefaultTolerance.equalPoint)) {
      putAlignment(location);
      adjust();
    } else {
      // The alignment point that gives the first line the position the file holds, measured
      // there once more so that the position is the one that point gives.
      // Offset from the point measured, not from P: without G that is the text's location.
      putAlignment(from + (p - p2));
      adjust();
    }
  } else if (fromDxf && p.distanceTo(firstLocation) > 10.0 * tol) {
    putAlignment(p);
    adjust();
    const KvGePoint3d p2 = position();
    putAlignment(p + (p - p2));
    adjust();
  } else {
    putAlignment(location);
    adjust();
  }
  text_ = saved;
}

// MText across file versions: what an older version cannot hold travels as blocks of "ACAD"
// extended data and as contents xrecords in the extension dictionary, and comes back after a
// load. Columns are split into one MText a column and merged again on the load; the frame is
// drawn with polylines beside the MText, which the load erases again.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbField.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectFields.h"
#include "KvDbObjectId.h"
#include "KvDbPolyline.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvMTextContentsCodePage.h"
#include "KvMTextLayout.h"
#include "KvMTextRender.h"
#include "KvNarrowText.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvTextConversion.h"

namespace {

constexpr KvChar kAcad[] = u"ACAD";
constexpr KvChar kBordersBegin[] = u"ACAD_MTEXT_TEXT_BORDERS_BEGIN";
constexpr KvChar kBordersEnd[] = u"ACAD_MTEXT_TEXT_BORDERS_END";
constexpr KvChar kColumnInfoBegin[] = u"ACAD_MTEXT_COLUMN_INFO_BEGIN";
constexpr KvChar kColumnInfoEnd[] = u"ACAD_MTEXT_COLUMN_INFO_END";
constexpr KvChar kColumnsBegin[] = u"ACAD_MTEXT_COLUMNS_BEGIN";
constexpr KvChar kColumnsEnd[] = u"ACAD_MTEXT_COLUMNS_END";
constexpr KvChar kLineSpacingBegin[] = u"MTEXTBEGIN";
constexpr KvChar kLineSpacingEnd[] = u"MTEXTEND";
constexpr KvChar kBackgroundBegin[] = u"ACAD_MTEXT_BBRT";
constexpr KvChar kBackgroundEnd[] = u"ACAD_MTEXT_BERT";
constexpr KvChar kDefinedHeightBegin[] = u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN";
constexpr KvChar kDefinedHeightEnd[] = u"ACAD_MTEXT_DEFINED_HEIGHT_END";

constexpr KvChar kContentsKey[] = u"ACAD_MTEXT_RT";
constexpr KvChar kContents2013Key[] = u"ACAD_MTEXT_2013_RT";
constexpr KvChar kContents2008Key[] = u"ACAD_MTEXT_2008_RT";
constexpr KvChar kStrikeKey[] = u"ACAD_MTEXT_STRIKE_RT";

constexpr double kTol = 1e-10;
// The maintenance release whose 2013 DXF files hold contents records of other contents.
constexpr int32_t kUnmatchedContentsMaintenance = 105;

using Item = KvSmartPtr<KvResBuf>;

bool isMarker(const KvResBuf* item, const KvChar* marker) {
  return item && item->groupCode() == 1000 && item->stringValue() == marker;
}

void append(KvResBuf* chain, const Item& item) {
  KvResBuf::lastInChain(chain)->linkNext(item.get());
}
void appendCode(KvResBuf* chain, int16_t code) {
  append(chain, KvResBuf::createWithInt16(1070, code));
}
void appendMarker(KvResBuf* chain, const KvChar* marker) {
  append(chain, KvResBuf::createWithString(1000, marker));
}

[[noreturn]] void invalidBlock() { throw KvError_InvalidResBuf(); }

// The item after the end marker (null at the chain's end): the skip mode of every reader.
Item skipBlock(KvResBuf* begin, const KvChar* endMarker) {
  for (Item item = begin ? begin->nextInChain() : Item(); item; item = item->nextInChain())
    if (isMarker(item.get(), endMarker)) return item->nextInChain();
  return Item();
}

// The narrow form of the contents in the drawing's code page, as older files hold them.
// Contents just read keep the file's own bytes as their narrow form, which is what the checksum
// was taken of: re-encoding the decoded text would differ wherever a segment had a code page of
// its own.
double narrowChecksum(const KvString& text, KvDbDatabase* database) {
  const KvCodePage codePage =
      database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
  return kvrxTextChecksum(KvAnsiString(text, codePage));
}

// The contents without strike-through codes: "\K" and "\k" go, an escaped backslash stays.
KvString withoutStrikeThrough(const KvString& contents) {
  std::u16string out;
  const std::u16string_view in = contents.view();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\\' && i + 1 < in.size()) {
      if (in[i + 1] == u'\\') {
        out += u"\\\\";
        ++i;
        continue;
      }
      if (in[i + 1] == u'K' || in[i + 1] == u'k') {
        ++i;
        continue;
      }
    }
    out += in[i];
  }
  return KvString(out.data(), int32_t(out.size()));
}

bool containsStrikeThrough(const KvString& contents) {
  const std::u16string_view in = contents.view();
  for (size_t i = 0; i + 1 < in.size(); ++i) {
    if (in[i] != u'\\') continue;
    if (in[i + 1] == u'K' || in[i + 1] == u'k') return true;
    ++i;  // the escaped character, a backslash included
  }
  return false;
}

}  // namespace

// --- round-trip block writers --------------------------------------------------------------

void KvDbMTextImpl::writeLineSpacingRecord(KvResBuf* chain) const {
  appendMarker(chain, kLineSpacingBegin);
  if (data_.lineSpacingStyle != 1) {
    appendCode(chain, 73);
    append(chain, KvResBuf::createWithInt16(1070, int16_t(data_.lineSpacingStyle)));
  }
  if (data_.lineSpacingFactor != 1.0) {
    appendCode(chain, 44);
    append(chain, KvResBuf::createWithReal(1040, data_.lineSpacingFactor));
  }
  appendMarker(chain, kLineSpacingEnd);
}

void KvDbMTextImpl::writeBackgroundRecord(KvResBuf* chain) const {
  appendMarker(chain, kBackgroundBegin);
  appendCode(chain, 91);
  append(chain, KvResBuf::newWithInt32(1071, backgroundFlags_));
  appendCode(chain, 46);
  append(chain, KvResBuf::createWithReal(1040, backgroundScaleFactor_));
  appendCode(chain, 64);
  append(chain, KvResBuf::newWithInt32(1071, int32_t(backgroundColor_.packedColor())));
  appendCode(chain, 65);
  append(chain, KvResBuf::createWithString(1000, backgroundColor_.colorNameValue()));
  appendCode(chain, 66);
  append(chain, KvResBuf::createWithString(1000, backgroundColor_.bookNameValue()));
  appendCode(chain, 442);
  append(chain, KvResBuf::newWithInt32(1071, int32_t(backgroundTransparency_)));
  appendMarker(chain, kBackgroundEnd);
}

void KvDbMTextImpl::writeDefinedHeightRecord(KvResBuf* chain) const {
  appendMarker(chain, kDefinedHeightBegin);
  appendCode(chain, 46);
  append(chain, KvResBuf::createWithReal(1040, data_.definedHeight));
  appendMarker(chain, kDefinedHeightEnd);
}

void KvDbMTextImpl::writeColumnInfoRecord(KvResBuf* chain) const {
  const MTextColumnData& c = columns_;
  appendMarker(chain, kColumnInfoBegin);
  appendCode(chain, 75);
  append(chain, KvResBuf::createWithInt16(1070, int16_t(c.columnType)));
  appendCode(chain, 79);
  append(chain, KvResBuf::createWithInt16(1070, c.autoHeight ? 1 : 0));
  appendCode(chain, 76);
  append(chain, KvResBuf::createWithInt16(1070, int16_t(c.columnCount)));
  appendCode(chain, 78);
  append(chain, KvResBuf::createWithInt16(1070, c.flowReversed ? 1 : 0));
  appendCode(chain, 48);
  append(chain, KvResBuf::createWithReal(1040, c.columnWidth));
  appendCode(chain, 49);
  append(chain, KvResBuf::createWithReal(1040, c.gutter));
  const int32_t count = uint16_t(c.columnHeights.length());
  if (c.columnType != 0 && !c.autoHeight && count != 0) {
    appendCode(chain, 50);
    append(chain, KvResBuf::createWithInt16(1070, int16_t(count)));
    for (int32_t i = 0; i < count; ++i)
      append(chain, KvResBuf::createWithReal(1040, c.columnHeights[i]));
  }
  appendMarker(chain, kColumnInfoEnd);
}

// The text frame: its flag and margin factor, and the polylines that draw it for readers that
// know no frame, by handle, for the load to erase them again.
namespace {
void writeTextBordersRecord(const KvDbMTextImpl& impl, KvResBuf* chain,
                            const std::vector<KvDbObjectId>& polylines) {
  appendMarker(chain, kBordersBegin);
  appendCode(chain, 80);
  append(chain, KvResBuf::createWithInt16(1070, impl.backgroundFlags_));
  appendCode(chain, 46);
  append(chain, KvResBuf::createWithReal(1040, impl.backgroundScaleFactor_));
  appendCode(chain, 81);
  append(chain, KvResBuf::createWithInt16(1070, int16_t(polylines.size())));
  for (const KvDbObjectId& id : polylines) {
    appendCode(chain, 5);
    const Item handle = KvResBuf::create(1005);
    handle->storeHandle(id.handleValue());
    append(chain, handle);
  }
  appendMarker(chain, kBordersEnd);
}

// The frame as closed lightweight polylines in the MText's block, in the plane of the text.
// Without a layout (no fonts to measure with) the frame travels in its block alone.
std::vector<KvDbObjectId> addFramePolylines(KvDbObject* self, const KvMTextRendererData& data) {
  std::vector<KvDbObjectId> ids;
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(self);
  if (!mtext || self->ownerObjectId().isNull()) return ids;
  std::vector<std::vector<KvGePoint3d>> rings;
  try {
    rings = kvdbMTextFrameOutlines(*mtext);
  } catch (const KvError&) {
    return ids;
  }
  if (rings.empty()) return ids;
  // Only a block holds entities beside the MText; an MText held elsewhere keeps its frame in
  // the block of extended data alone.
  KvDbObjectPtr owner;
  if (self->ownerObjectId().openCore(owner, KvDb::openForWriting) != eOk || !owner) return ids;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(owner.get());
  if (!block) return ids;
  const KvGeVector3d normal = data.normal.isNotLongerThan(1e-10) ? KvGeVector3d(0.0, 0.0, 1.0)
                                                          : data.normal.unitCopy();
  const KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(normal);
  for (const std::vector<KvGePoint3d>& ring : rings) {
    if (ring.size() < 2) continue;
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    polyline->copyPropertiesFrom(mtext.get(), true);
    polyline->putNormal(normal);
    polyline->putElevation((toOcs * ring.front()).z);
    for (size_t i = 0; i < ring.size(); ++i) {
      const KvGePoint3d p = toOcs * ring[i];
      polyline->insertVertex(uint32_t(i), KvGePoint2d(p.x, p.y), 0.0, -1.0, -1.0);
    }
    polyline->putClosed(true);
    ids.push_back(block->addEntity(polyline.get()));
  }
  return ids;
}
}  // namespace

// The entities of the later columns, by handle, after the count of columns they make with this
// one.
namespace {
void writeColumnsRecord(const MTextColumnData& columns, KvResBuf* chain) {
  appendMarker(chain, kColumnsBegin);
  appendCode(chain, 47);
  append(chain, KvResBuf::createWithInt16(1070, int16_t(columns.columnEntityIds.length() + 1)));
  for (int32_t i = 0; i < columns.columnEntityIds.length(); ++i) {
    const Item handle = KvResBuf::create(1005);
    handle->storeHandle(columns.columnEntityIds[i].handleValue());
    append(chain, handle);
  }
  appendMarker(chain, kColumnsEnd);
}
}  // namespace

// --- fields over columns -------------------------------------------------------------------

namespace {

constexpr KvChar kTextFieldKey[] = u"TEXT";

// The reference to child index of a text field's code.
KvString childReference(int32_t index) {
  return KvString(u"%<\\_FldIdx ") + KvString(std::to_string(index).c_str(), kvCodePageUndefined) +
         KvString(u">%");
}

KvString replaceAll(const KvString& text, const KvString& from, const KvString& to) {
  const std::u16string_view f = from.view(), t = to.view();
  if (f.empty()) return text;
  std::u16string out(text.view());
  for (size_t at = out.find(f); at != std::u16string::npos; at = out.find(f, at + t.size()))
    out.replace(at, f.size(), t);
  return KvString(out);
}

// Which code units of MText contents belong to format codes, braces or field references rather
// than to the text shown: a field's value found there ("1" in "\H1.5x;", "0" in a reference
// made a moment before) is no occurrence of it.
std::vector<bool> codeUnitsOf(std::u16string_view text) {
  static constexpr std::u16string_view kWithArgument = u"AaCcFfHhWwQqTtpSsGbi";
  std::vector<bool> code(text.size(), false);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'{' || c == u'}') {
      code[i] = true;
      continue;
    }
    if (c == u'%' && i + 1 < text.size() && text[i + 1] == u'<') {
      const size_t end = text.find(u">%", i + 2);
      const size_t last = end == std::u16string_view::npos ? text.size() : end + 2;
      for (size_t j = i; j < last; ++j)
        code[j] = true;
      i = last - 1;
      continue;
    }
    if (c != u'\\' || i + 1 >= text.size()) continue;
    const char16_t next = text[i + 1];
    code[i] = true;
    if (next == u'\\' || next == u'{' || next == u'}') {
      ++i;  // an escaped character is shown
      continue;
    }
    code[i + 1] = true;
    size_t j = i + 2;
    if (kWithArgument.find(next) != std::u16string_view::npos) {
      for (; j < text.size() && text[j] != u';'; ++j) {
        code[j] = true;
        if (text[j] == u'\\' && j + 1 < text.size()) code[++j] = true;
      }
      if (j < text.size()) code[j] = true;
      i = j;
      continue;
    }
    i = j - 1;
  }
  return code;
}

// Replaces each shown occurrence of value in text by the reference; false when there is none.
bool replaceShown(KvString& text, const KvString& value, const KvString& reference) {
  const std::u16string_view in = text.view(), v = value.view();
  if (v.empty()) return false;
  const std::vector<bool> code = codeUnitsOf(in);
  std::u16string out;
  bool found = false;
  size_t i = 0;
  while (i < in.size()) {
    if (in.compare(i, v.size(), v) == 0 &&
        std::find(code.begin() + long(i), code.begin() + long(i + v.size()), true) ==
            code.begin() + long(i + v.size())) {
      out += reference.view();
      i += v.size();
      found = true;
      continue;
    }
    out += in[i++];
  }
  if (found) text = KvString(out);
  return found;
}

KvDbFieldPtr textFieldOf(const KvDbObject* holder, KvDb::OpenMode mode) {
  if (!holder->hasFields()) return KvDbFieldPtr();
  const KvDbObjectPtr object = holder->openField(KvString(kTextFieldKey), mode);
  if (!object) return KvDbFieldPtr();
  const KvDbFieldPtr field = KvDbField::query(object.get());
  if (!field) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbField::staticClass());
  return field;
}

KvString fieldValueText(const KvDbField& field) {
  return field.composeFieldCode(KvDbFieldCodeOption::valueText);
}

constexpr uint32_t kTextFieldCode =
    KvDbFieldSetOption::keepChildren | KvDbFieldSetOption::textField;

// A field's code cut for a column, or joined again from the columns: the field shows what it
// showed, so its evaluation state stays as it was rather than turning to modified.
void recodeTextField(KvDbField& field, const KvString& code) {
  const int32_t state = field.fetchState();
  field.putFieldCode(code, kTextFieldCode);
  field.fieldImpl()->state = state;
}

// A field that goes with its text is taken off the drawing's field list too.
void eraseField(KvDbField& field) {
  kvdbRemoveFromFieldList(field.owningDatabase(), field.id());
  field.setErased(true);
}

// The MText's "TEXT" field over the columns it was split into: each later column MText gets a
// text field of its own with copies of the children whose values its text shows, and this one
// keeps the children its first column shows (or loses its field when it shows none of them).
// The children a column does not show are taken out of this field and erased; the save's undo
// gives them back.
void distributeFieldOverColumns(KvDbMText* mtext, const KvArray<KvDbObjectId>& columnIds,
                                const KvArray<KvString>& texts) {
  const KvDbFieldPtr field = textFieldOf(mtext, KvDb::openForWriting);
  if (!field || texts.isEmpty()) return;
  KvDbDatabase* database = mtext->owningDatabase();
  const int32_t c = field->childCount();
  for (int32_t j = 0; j < columnIds.length() && j + 1 < texts.length(); ++j) {
    const KvDbObjectPtr object = columnIds[j].openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbMText> column = KvDbMText::cast(object.get());
    if (!column) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMText::staticClass());
    KvString code = texts[j + 1];
    KvDbFieldPtr own;
    int32_t m = 0;
    for (int32_t i = 0; i < c; ++i) {
      const KvDbFieldPtr child = field->openChildAt(i, KvDb::openForWriting);
      if (!child || !replaceShown(code, fieldValueText(*child), childReference(m))) continue;
      ++m;
      if (!own) {
        own = KvDbField::create();
        column->putField(KvString(kTextFieldKey), own.get());
        own->putEvaluationOptions(63);
        if (!own->hasId() && database) database->addObject(own.get());
      }
      // The copy keeps the child's own evaluation options: the load moves it back into this
      // field, which must come back as it was.
      const KvDbFieldPtr copy = kvdbCloneFieldInDatabase(child.get());
      if (!copy) continue;
      own->putField(KvString(), copy.get());
    }
    if (own) own->putFieldCode(code, kTextFieldCode);
  }
  KvString first = texts[0];
  int32_t d = 0;
  for (; d < c; ++d) {
    const KvDbFieldPtr child = field->openChildAt(d, KvDb::openForReading);
    if (!child || !replaceShown(first, fieldValueText(*child), childReference(d))) break;
  }
  if (d > 0) {
    for (int32_t i = c - 1; i >= d; --i) {
      const KvDbObjectId childId = field->childIdAt(i);
      if (childId.isNull()) continue;
      field->removeField(childId);
      KvDbObjectPtr child;
      if (childId.openCore(child, KvDb::openForWriting) == eOk && child) child->setErased(true);
    }
    recodeTextField(*field, first);
    return;
  }
  // The first column shows none of the values: it keeps no field.
  mtext->removeFieldByKey(KvString(kTextFieldKey));
  eraseField(*field);
  const KvDbObjectId dictionaryId = mtext->extensionDictionaryId();
  KvDbObjectPtr dictionaryObject;
  if (!dictionaryId.isNull() &&
      dictionaryId.openCore(dictionaryObject, KvDb::openForWriting) == eOk)
    if (const KvSmartPtr<KvDbDictionary> dictionary =
            KvDbDictionary::castByBuiltinClass(dictionaryObject.get())) {
      const KvDbObjectId fields = dictionary->removeKey(KvString(u"ACAD_FIELD"));
      KvDbObjectPtr fieldDictionary;
      if (!fields.isNull() && fields.openCore(fieldDictionary, KvDb::openForWriting) == eOk &&
          fieldDictionary)
        fieldDictionary->setErased(true);
    }
  dictionaryObject = nullptr;
  mtext->dropEmptyExtensionDictionary();
}

}  // namespace

KvString KvDbMTextImpl::columnCutKey() const {
  const MTextColumnData& c = columns_;
  std::string key;
  char part[64];
  const auto add = [&](double value) {
    std::snprintf(part, sizeof part, "%a;", value);
    key += part;
  };
  add(c.columnType);
  add(c.columnCount);
  add(c.autoHeight);
  add(c.flowReversed);
  add(c.columnWidth);
  add(c.gutter);
  // Only dynamic columns of manual height go by their heights.
  if (c.columnType == 2 && !c.autoHeight)
    for (int32_t i = 0; i < c.columnHeights.length(); ++i)
      add(c.columnHeights[i]);
  key += "|";
  add(data_.textHeight);
  add(data_.definedHeight);
  add(data_.lineSpacingFactor);
  add(data_.lineSpacingStyle);
  add(data_.attachment);
  add(data_.flowDirection);
  const KvDbObjectId style = textStyleId_.isNull() ? firstTextStyleOf(database_) : textStyleId_;
  std::snprintf(part, sizeof part, "%" PRIx64, uint64_t(style.handleValue().value()));
  key += part;
  return KvString(key.c_str(), kvCodePageUndefined);
}

// Older versions show columns as one MText a column: this one keeps the first column's text and
// each later column becomes an MText of its own beside it, in the same block. The column texts
// joined again are the whole text, so the load that merges them gives back the contents.
void KvDbMTextImpl::splitColumnsForSave(KvDbObject* self, KvResBuf* chain) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(self);
  MTextColumnData& c = columns_;
  // The texts are cut on a copy of the settings: dynamic columns that the text does not fill
  // keep their count and heights in the file, for the load to give them back as they were.
  KvArray<KvString> texts;
  if (mtext && database_) {
    try {
      KvGiContextForDbDatabase context;
      context.attachDatabase(database_, false);
      KvMTextRendererData params = data_;
      MTextColumnData cut = c;
      // Texts cut under other settings, or that are not these contents, are cut again.
      KvString joined;
      for (int32_t i = 0; i < cut.columnTexts.length(); ++i)
        joined += cut.columnTexts[i];
      if (!(columnTextsKey_ == columnCutKey()) || !(joined == data_.contents))
        cut.columnTexts = KvArray<KvString>();
      columnContents(context, database_, params, cut, kvdbMTextInitialProps(*mtext), 33);
      texts = cut.columnTexts;
    } catch (const KvError&) {
      // Without the fonts to lay the text out the columns cannot be cut: the MText stays whole
      // and its columns travel in their settings block alone.
      texts = KvArray<KvString>();
    }
  }
  c.columnTexts = texts;
  columnTextsKey_ = columnCutKey();
  // Columns of the text's own height count as many as the text fills (what a layout makes of
  // the count): the load places the merged text by that count.
  if (c.columnType == 2 && c.autoHeight && !texts.isEmpty()) c.columnCount = texts.length();
  writeColumnInfoRecord(chain);
  // One text fills one column only: the MText stays whole, and its location with it (the load
  // moves it back only when it merges column entities).
  if (!mtext || texts.length() < 2 || c.columnCount <= 1) return;
  const KvDbObjectPtr owner = self->ownerObjectId().openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(owner.get());
  if (!block)
    kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbBlockTableRecord::staticClass());
  self->requireOpenForWrite();
  const int32_t n = c.columnCount;
  const double total = c.gutter * (n - 1) + c.columnWidth * n;
  const KvGeVector3d d = mtext->fetchDirection().unitCopy();
  KvGePoint3d at = mtext->fetchLocation();
  const int32_t horizontal = mtext->fetchHorizontalMode();
  if (horizontal == 1) at = at + d * ((c.columnWidth - total) / 2.0);
  if (horizontal == 2) at = at + d * (c.columnWidth - total);
  mtext->putLocation(at);
  // Each MText of the older file wraps as its column does; the load takes a width other than
  // the column's as dynamic columns of an older program and moves the text by the difference.
  data_.referenceWidth = c.columnWidth;
  data_.contents = texts[0];
  resetLayout();
  c.columnEntityIds.resize(0);
  for (int32_t j = 1; j < texts.length(); ++j) {
    at = at + d * (c.columnWidth + c.gutter);
    const KvSmartPtr<KvDbMText> column = KvDbMText::createInstance();
    column->assignFrom(mtext.get());
    column->putColumnType(0);
    // Without columns the width would be that of all of them.
    column->putWidth(c.columnWidth);
    column->putLocation(at);
    KvDbMTextImpl* columnImpl = column->mtextImpl();
    columnImpl->backgroundFlags_ &= uint8_t(~KvMTextBackground::kTextFrame);
    columnImpl->isColumnPart_ = 1;
    c.columnEntityIds.append(block->addEntity(column.get()));
    column->putContents(texts[j]);
  }
  distributeFieldOverColumns(mtext.get(), c.columnEntityIds, texts);
  writeColumnsRecord(c, chain);
  c.columnEntityIds.resize(0);
}

// --- round-trip block readers --------------------------------------------------------------

namespace {

// Walks a block in apply mode: for each code item, hands (code, value item) to take, which
// answers the item after what it consumed. Other kinds of item go to other (which may accept
// them and answer the next item, or raise). Returns the item after the end marker.
template <class Take, class Other>
Item walkBlock(KvResBuf* begin, const KvChar* endMarker, Take&& take, Other&& other) {
  Item item = begin->nextInChain();
  while (item) {
    if (isMarker(item.get(), endMarker)) return item->nextInChain();
    if (item->groupCode() != 1070) {
      item = other(item);
      continue;
    }
    const int32_t code = item->int16Value();
    Item value = item->nextInChain();
    if (!value) return Item();
    item = take(code, value);
  }
  return Item();
}

Item rejectOther(const Item&) { invalidBlock(); }

}  // namespace

Item KvDbMTextImpl::readLineSpacingRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kLineSpacingEnd);
  return walkBlock(
      begin, kLineSpacingEnd,
      [&](int32_t code, const Item& value) {
        if (code == 44) data_.lineSpacingFactor = value->doubleValue();
        if (code == 73) data_.lineSpacingStyle = uint16_t(value->int16Value());
        return value->nextInChain();
      },
      rejectOther);
}

Item KvDbMTextImpl::readBackgroundRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kBackgroundEnd);
  KvString colorName;
  KvString bookName;
  Item after = walkBlock(
      begin, kBackgroundEnd,
      [&](int32_t code, const Item& value) {
        switch (code) {
          case 46:
            backgroundScaleFactor_ = value->doubleValue();
            break;
          case 64:
            backgroundColor_.setPackedColor(uint32_t(value->intValue()));
            break;
          case 65:
            colorName = value->stringValue();
            break;
          case 66:
            bookName = value->stringValue();
            break;
          case 91:
            backgroundFlags_ = uint8_t(value->intValue());
            break;
          case 442:
            backgroundTransparency_ = uint32_t(value->intValue());
            break;
          default:
            break;
        }
        return value->nextInChain();
      },
      rejectOther);
  if (!colorName.isEmpty()) backgroundColor_.assignNames(colorName, bookName);
  return after;
}

Item KvDbMTextImpl::readDefinedHeightRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kDefinedHeightEnd);
  return walkBlock(
      begin, kDefinedHeightEnd,
      [&](int32_t code, const Item& value) {
        if (code == 46) {
          if (value->groupCode() != 1040) invalidBlock();
          data_.definedHeight = value->doubleValue();
        }
        return value->nextInChain();
      },
      rejectOther);
}

Item KvDbMTextImpl::readColumnInfoRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kColumnInfoEnd);
  MTextColumnData& c = columns_;
  return walkBlock(
      begin, kColumnInfoEnd,
      [&](int32_t code, const Item& value) -> Item {
        switch (code) {
          case 75:
            c.columnType = value->int16Value();
            break;
          case 79:
            c.autoHeight = value->int16Value() == 1 ? 1 : 0;
            break;
          case 76:
            c.columnCount = MTextColumnData::clampedCount(value->int16Value());
            break;
          case 78:
            c.flowReversed = value->int16Value() == 1 ? 1 : 0;
            break;
          case 48:
            c.columnWidth = value->doubleValue();
            break;
          case 49:
            c.gutter = value->doubleValue();
            break;
          case 50: {
            // The heights are items of the chain itself, so the chain bounds the count.
            const int32_t count = uint16_t(value->int16Value());
            Item height = value->nextInChain();
            for (int32_t i = 0; i < count; ++i) {
              if (!height || height->groupCode() != 1040) invalidBlock();
              c.columnHeights.append(height->doubleValue());
              height = height->nextInChain();
            }
            return height;
          }
          default:
            break;
        }
        return value->nextInChain();
      },
      [](const Item& item) -> Item {
        if (item->groupCode() == 1000) return item->nextInChain();
        invalidBlock();
      });
}

Item KvDbMTextImpl::readColumnsRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kColumnsEnd);
  return walkBlock(
      begin, kColumnsEnd, [&](int32_t, const Item& value) { return value->nextInChain(); },
      [&](const Item& item) -> Item {
        if (item->groupCode() != 1005) invalidBlock();
        if (database_) {
          const KvDbObjectId id = database_->getObjectIdByHandle(item->handleValue());
          if (!id.isNull()) columns_.columnEntityIds.append(id);
        }
        return item->nextInChain();
      });
}

Item KvDbMTextImpl::readTextBordersRecord(KvResBuf* begin, bool apply) {
  if (!apply) return skipBlock(begin, kBordersEnd);
  return walkBlock(
      begin, kBordersEnd,
      [&](int32_t code, const Item& value) -> Item {
        switch (code) {
          case 80:
            if (value->int16Value() & KvMTextBackground::kTextFrame)
              backgroundFlags_ |= KvMTextBackground::kTextFrame;
            else
              backgroundFlags_ &= uint8_t(~KvMTextBackground::kTextFrame);
            break;
          case 46:
            if (backgroundFlags_ & KvMTextBackground::kTextFrame)
              backgroundScaleFactor_ = value->doubleValue();
            break;
          case 5: {
            if (value->groupCode() != 1005) invalidBlock();
            // The frame's polylines were made for the older version; the frame is the MText's
            // own again.
            if (database_) {
              const KvDbObjectId id = database_->getObjectIdByHandle(value->handleValue());
              // Only a polyline beside the MText, in its own block, can be its frame: a handle
              // naming anything else is not the frame's to erase.
              bool beside = false;
              if (!id.isNull() && !id.isErasedOrOwnerErased() && id != id_) {
                KvDbObjectPtr candidate;
                beside = id.openCore(candidate, KvDb::openForReading) == eOk && candidate &&
                         candidate->ownerObjectId() == ownerId();
              }
              KvDbObjectPtr polyline;
              if (beside && id.openCore(polyline, KvDb::openForWriting) == eOk && polyline) {
                // Another kind of entity is no frame either; the handles after it still count.
                const KvRxClass* c = polyline->dynamicClass();
                if (c && c->dxfClassName() == u"LWPOLYLINE") polyline->setErased(true);
              }
            }
            break;
          }
          default:
            // Passed over rather than ending the block: the handles after it still name
            // frame polylines that would otherwise stay in the drawing.
            break;
        }
        return value->nextInChain();
      },
      rejectOther);
}

// --- contents xrecords ---------------------------------------------------------------------

void KvDbMTextImpl::writeContentsXrecord(KvDbObject* object, const KvString& key,
                                         const KvString& text, double checksum) {
  const KvSmartPtr<KvDbXrecord> xrecord = object->openExtensionXrecord(key, 1);
  const Item chain = KvResBuf::createWithReal(40, checksum);
  KvDbDatabase* database = object->owningDatabase();
  const KvCodePage codePage =
      database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
  // Unlike DXF contents, every chunk of the xrecord is a group 1.
  const KvArray<KvString> chunks = kvdbMTextContentChunks(text, codePage, false);
  for (int32_t i = 0; i < chunks.length(); ++i)
    if (!chunks[i].isEmpty() || chunks.length() == 1)
      append(chain.get(), KvResBuf::createWithString(1, chunks[i]));
  xrecord->storeResBufChain(chain.get(), database);
}

bool KvDbMTextImpl::restoreFromContentsXrecord(const KvResBuf* data, bool& restored,
                                               KvDbObject* self, KvDbObjectId xrecordId,
                                               KvDb::DwgVersion version, int32_t format) {
  restored = false;
  // DXF files of 2013 from maintenance release 105 carry contents records that do not go with
  // the contents beside them: the record is dropped and the contents stay as read. Binary DXF
  // files are DXF files too.
  if (version > KvDb::kDwgAC1024 && format != kFileTypeDwg && database_ &&
      kvdbLoadedFileMaintenance(database_) == kUnmatchedContentsMaintenance)
    return true;
  if (!data) return false;
  double saved = 0.0;
  std::u16string text;
  KvDbObjectId fieldId;
  for (Item item(const_cast<KvResBuf*>(data)); item; item = item->nextInChain()) {
    if (item->groupCode() == 40) saved = item->doubleValue();
    if (item->groupCode() == 1) {
      text += item->stringValue().view();
      while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    }
    // The field of the contents kept: only one the xrecord owns is the record's to hand over.
    if (item->groupCode() == 360 && database_ && fieldId.isNull()) {
      const KvDbObjectId id = item->objectIdValue(database_);
      KvDbObjectPtr object;
      if (!id.isNull() && !xrecordId.isNull() && id.openCore(object, KvDb::openForReading) == eOk &&
          object && object->ownerObjectId() == xrecordId)
        if (const KvDbFieldPtr field = KvDbField::query(object.get()))
          if (field->isTextFieldWithChildren()) fieldId = id;
    }
  }
  double d = data_.contentsChecksum;
  if (std::fabs(d) <= kTol) d = narrowChecksum(data_.contents, database_);
  const double e = kvrxTextChecksum(data_.contents);
  if (!text.empty() && (std::fabs(saved - d) <= kTol || std::fabs(saved - e) <= kTol)) {
    legacyContents_ = data_.contents;
    data_.contents = KvString(text.data(), int32_t(text.size()));
    restored = true;
    // The contents as they were come with their field; contents the older program changed keep
    // the field they have.
    KvDbObjectPtr object;
    if (self && !fieldId.isNull() && fieldId.openCore(object, KvDb::openForWriting) == eOk &&
        object) {
      const KvString restoredContents = data_.contents;
      if (const KvDbObjectId former = self->removeFieldByKey(KvString(kTextFieldKey));
          !former.isNull()) {
        KvDbObjectPtr old;
        if (former.openCore(old, KvDb::openForWriting) == eOk && old)
          if (const KvDbFieldPtr oldField = KvDbField::query(old.get())) eraseField(*oldField);
      }
      self->putField(KvString(kTextFieldKey), object.get());
      // Storing a text field shows its value; the contents restored are the text as it was.
      data_.contents = restoredContents;
      resetLayout();
    }
  }
  return true;
}

// --- save conversion -----------------------------------------------------------------------

namespace {

// An annotative MText holds the values of its default scale: its setters change the entity,
// while every other scale keeps columns of its own. The default scale's representation is the
// one a file pairs with the entity's record, so the two must agree there.
struct DefaultRepresentation {
  KvDbContextDataEntry* entry = nullptr;
  KvDbMTextObjectContextDataPtr data;
};

DefaultRepresentation defaultRepresentationOf(KvDbMTextImpl& impl) {
  DefaultRepresentation found;
  const KvDbObjectContextDataManager* manager = impl.contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return found;
  for (KvDbContextDataEntry& entry : scales->entries()) {
    if (!entry.data || !entry.data->isDefaultRepresentation()) continue;
    found.data = KvDbMTextObjectContextData::query(entry.data.get());
    if (!found.data)
      kvrxThrowNotThatKindOfClass(entry.data->dynamicClass(),
                                  KvDbMTextObjectContextData::staticClass());
    found.entry = &entry;
    break;
  }
  return found;
}

// Only dynamic columns of manual height hold heights of their own; representations file none
// for the other kinds.
bool hasOwnHeights(const MTextColumnData& c) { return c.columnType == 2 && !c.autoHeight; }

// The column settings one side takes from the other: the kind always, the rest only with
// columns, the heights sized to the count (a writer files as many as the count says).
void copyColumnSettings(const MTextColumnData& from, MTextColumnData& to) {
  to.columnType = from.columnType;
  if (from.columnType == 0) return;
  to.autoHeight = from.autoHeight;
  to.columnCount = MTextColumnData::clampedCount(from.columnCount);
  to.flowReversed = from.flowReversed;
  to.gutter = from.gutter;
  to.columnWidth = from.columnWidth;
  if (hasOwnHeights(from)) to.columnHeights = from.columnHeights;
  if (to.columnHeights.length() < to.columnCount) {
    const int32_t had = to.columnHeights.length();
    to.columnHeights.resize(to.columnCount);
    for (int32_t i = had; i < to.columnCount; ++i)
      to.columnHeights.writableAt(i) = 0.0;
  }
}

bool sameColumnSettings(const MTextColumnData& a, const MTextColumnData& b) {
  if (a.columnType != b.columnType) return false;
  if (a.columnType == 0) return true;
  return a.autoHeight == b.autoHeight && a.columnCount == b.columnCount &&
         a.flowReversed == b.flowReversed && a.gutter == b.gutter &&
         a.columnWidth == b.columnWidth &&
         (!hasOwnHeights(a) || a.columnHeights == b.columnHeights);
}

constexpr int32_t kDwgFormat = 0;
constexpr size_t kDwgStringLimit = 0xFFFF;

// Whether the text fits a DWG string of the version: UTF-16 units from 2007, narrow bytes before.
bool fitsDwgString(const KvString& text, KvDb::DwgVersion version) {
  if (size_t(text.length()) <= kDwgStringLimit / 3) return true;
  if (version >= KvDb::kDwgAC1021) return size_t(text.length()) <= kDwgStringLimit;
  return std::strlen(text.toAnsi()) <= kDwgStringLimit;
}

}  // namespace

void KvDbMTextImpl::syncDefaultRepresentationColumns(KvDbObject* self) {
  const DefaultRepresentation standard = defaultRepresentationOf(*this);
  if (!standard.data) return;
  MTextColumnData& held = standard.data->mtextDataImpl()->columns;
  if (sameColumnSettings(columns_, held)) return;
  // Recorded for the save's rollback, as the other conversions are.
  self->requireOpenForWrite();
  copyColumnSettings(columns_, held);
  // The file is written from the representation the extension dictionary holds.
  KvDbObjectPtr persistent;
  if (standard.entry->dataId.isNull() ||
      standard.entry->dataId.openCore(persistent, KvDb::openForWriting) != eOk || !persistent)
    return;
  if (const KvDbMTextObjectContextDataPtr stored =
          KvDbMTextObjectContextData::query(persistent.get()))
    copyColumnSettings(columns_, stored->mtextDataImpl()->columns);
}

void KvDbMTextImpl::takeDefaultRepresentationColumns() {
  const DefaultRepresentation standard = defaultRepresentationOf(*this);
  if (!standard.data) return;
  const MTextColumnData& held = standard.data->mtextDataImpl()->columns;
  if (sameColumnSettings(held, columns_)) return;
  copyColumnSettings(held, columns_);
  resetLayout();
}

void KvDbMTextImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  // A 2018 file pairs the entity with its default scale's representation, and older versions
  // get a copy of the text per scale made from the representations: the default one takes the
  // entity's columns first, whatever the target.
  if (!id_.isNull()) syncDefaultRepresentationColumns(self);
  KvDbEntityImpl::downgradeForSave(self, format, version);
  // Release 12 has no MTEXT: the layout exploded into TEXT entities and frame polylines takes
  // its place (in a block of their own when there are several). What cannot be exploded (no
  // text) stays, and its writers leave it out with a word. 2018 files hold everything. The MText
  // is not made non-annotative first: an explode draws its own values either way, and the
  // drawing keeps its MText as it was.
  if (version <= KvDb::kDwgAC1009) {
    if (!id_.isNull() && database_) {
      KvResult result = eOk;
      kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
    }
    return;
  }
  if (id_.isNull()) return;
  if (format == kDwgFormat && !fitsDwgString(data_.contents, version)) {
    // A DWG string counts its length in 16 bits; a DXF text joined from chunks can be longer.
    // The entity is left out with a word rather than the save failing whole; the save's
    // rollback brings it back.
    kvdbReportObjectLeftOut(database_, self,
                            u"its text of " +
                                KvString(std::to_string(data_.contents.length()).c_str(),
                                         kvCodePageUtf8) +
                                u" characters is longer than a DWG file can hold");
    self->setErased(true);
    return;
  }
  // Any representation makes the MText annotative here, so no MText has one for the current
  // scale without being annotative: a 2018 file takes its height as it stands.
  if (version > KvDb::kDwgAC1027) return;
  // Recorded for the save's rollback: the drawing keeps its own contents after the save.
  self->requireOpenForWrite();
  Item chain;
  auto chainToWrite = [&]() -> KvResBuf* {
    if (!chain) {
      chain = self->xDataFor(KvString(kAcad));
      if (!chain) chain = KvResBuf::createWithString(1001, kAcad);
    }
    return chain.get();
  };
  if (backgroundFlags_ & KvMTextBackground::kTextFrame)
    writeTextBordersRecord(*this, chainToWrite(), addFramePolylines(self, data_));
  // A column made by a split shows its field's value as the file will hold it.
  if (isColumnPart_)
    if (const KvDbFieldPtr field = textFieldOf(self, KvDb::openForWriting))
      field->evaluate(255, database_);
  if (columns_.columnType != 0 && !isColumnPart_) splitColumnsForSave(self, chainToWrite());
  if (version <= KvDb::kDwgAC1014 &&
      (data_.lineSpacingFactor != 1.0 || data_.lineSpacingStyle != 1))
    writeLineSpacingRecord(chainToWrite());
  // Set once the contents went into an xrecord: they are written in one form only.
  bool contentsKept = false;
  if (version <= KvDb::kDwgAC1024 && containsStrikeThrough(data_.contents)) {
    const KvString plain = withoutStrikeThrough(data_.contents);
    if (!(plain == data_.contents)) {
      writeContentsXrecord(self, KvString(kContents2013Key), data_.contents,
                           kvrxTextChecksum(plain));
      data_.contents = plain;
      contentsKept = true;
    }
  }
  // Paragraph codes of 2007 and later: without a layout to simplify them, the simplified form
  // an older file gave (kept since its load, dropped by any change) goes back into such a file,
  // and the contents travel in their xrecord as the older file had them.
  if (version <= KvDb::kDwgAC1018 && !contentsKept && !legacyContents_.isEmpty() &&
      !(legacyContents_ == data_.contents) && data_.contents.indexOf(u"\\p") >= 0) {
    writeContentsXrecord(self, KvString(kContentsKey), data_.contents,
                         kvrxTextChecksum(legacyContents_));
    data_.contents = legacyContents_;
    contentsKept = true;
  }
  if (version <= KvDb::kDwgAC1015 && (backgroundFlags_ & KvMTextBackground::kFill))
    writeBackgroundRecord(chainToWrite());
  // Paragraph codes and tabs mean nothing to 2000 and older readers: they get the text as its
  // layout shows it (lines, indents and tab stops as codes they know), and the contents travel
  // in their xrecord for a later load to take back. A simplified form an older file gave was
  // used above and is not made again. Contents stripped of strike-through stay as they are: a
  // load reads the 2013 record and then no other, so a simplified form would not come back.
  if (version <= KvDb::kDwgAC1015 && !contentsKept && database_ &&
      (data_.contents.indexOf(u"\\p") >= 0 || data_.contents.indexOf(u"\t") >= 0)) {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(self);
    KvGiContextForDbDatabase context;
    context.attachDatabase(database_, false);
    KvMTextRendererData params = data_;
    params.contents = data_.contents;
    const KvString simplified =
        contentsFromLayout(params, context, kvdbMTextInitialProps(*mtext), 1);
    if (!simplified.isEmpty() && !(simplified == data_.contents)) {
      if (textStyleId_.isNull()) textStyleId_ = firstTextStyleOf(database_);
      writeContentsXrecord(self, KvString(kContentsKey), data_.contents,
                           kvrxTextChecksum(simplified));
      data_.contents = simplified;
    }
  }
  if (std::fabs(data_.definedHeight) > kTol) writeDefinedHeightRecord(chainToWrite());
  if (chain) self->setXData(chain.get());
  clearState(KvDbObjectState::kGraphicsModified);
}

// --- load conversion -----------------------------------------------------------------------

namespace {

// Erases the xrecord under the key and drops an extension dictionary left empty.
void eraseEntry(KvDbObject* self, KvDbDictionary* dictionary, const KvString& key) {
  const KvDbObjectId id = dictionary->removeKey(key);
  KvDbObjectPtr erased;
  if (!id.isNull() && id.openCore(erased, KvDb::openForWriting) == eOk) erased->setErased(true);
  (void)self;
}

KvSmartPtr<KvDbXrecord> xrecordAt(KvDbDictionary* dictionary, const KvString& key) {
  const KvDbObjectId id = dictionary->idFor(key);
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return nullptr;
  return KvDbXrecord::cast(object.get());
}

}  // namespace

void KvDbMTextImpl::refreshContentsAfterLoad() {
  if (data_.contents.isEmpty() || !database_) return;
  const KvDbObjectId style = textStyleId_.isNull() ? firstTextStyleOf(database_) : textStyleId_;
  try {
    KvString unicode;
    kvMTextContentsToUnicode(unicode, data_.contents, database_, style);
    data_.contents = unicode;
  } catch (const KvError&) {
    // No text style to go by: the contents stay as the drawing's code page gave them.
  }
}

void KvDbMTextImpl::fitDynamicColumns(KvDbObject* self) {
  const int32_t a = data_.attachment;
  if (a == 1 || a == 4 || a == 7) return;
  if (columns_.columnType != 2 || columns_.autoHeight || !database_) return;
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(self);
  if (!mtext) return;
  // The columns the contents fill, counted by a layout of a copy of the column settings.
  KvGiContextForDbDatabase context;
  context.attachDatabase(database_, false);
  KvMTextRendererData params = data_;
  MTextColumnData columns = columns_;
  KvMTextPlacedFragments placed;
  layoutInColumns(context, database_, params, columns, kvdbMTextInitialProps(*mtext),
                  data_.textHeight, data_.lineSpacingStyle, placed);
  const int32_t used = columns.columnCount;
  const int32_t before = columns_.columnCount;
  if (used <= 0 || used >= before) return;
  // The layout already places dynamic columns by the columns they fill, so the insertion point
  // stays: moving it by the width given up would move the text.
  data_.referenceWidth = columns_.columnWidth;
  columns_.columnCount = used;
  resetLayout();
}

void KvDbMTextImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  self->requireOpenForWrite(false, true);
  if (version >= 32) {
    // The entity's columns are the default scale's, which its representation holds: a DWG
    // record of an annotative MText files none, and a record may carry another scale's (the
    // scale current when the file was written).
    takeDefaultRepresentationColumns();
    // 2018 files hold the defined height themselves: a block of it is stale.
    Item chain = self->xDataFor(KvString(kAcad));
    bool unlinked = false;
    for (Item before = chain; before && before->nextInChain();) {
      Item item = before->nextInChain();
      if (!isMarker(item.get(), kDefinedHeightBegin)) {
        before = item;
        continue;
      }
      before->linkNext(readDefinedHeightRecord(item.get(), false).get());
      unlinked = true;
    }
    if (unlinked) self->setXData(chain.get());
    fitDynamicColumns(self);
    clearState(KvDbObjectState::kGraphicsModified);
    return;
  }
  if (version < KvDb::kDwgAC1021 && format == kFileTypeDwg)
    data_.contentsChecksum = narrowChecksum(data_.contents, database_);
  // DXF files before 2007 hold their contents as bytes of the drawing's code page too, with
  // segments in the code pages of their fonts: they are re-read as a DWG file's are.
  if (version < KvDb::kDwgAC1021) refreshContentsAfterLoad();

  // Contents xrecords.
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  KvDbObjectPtr dictionaryObject;
  if (!dictionaryId.isNull() &&
      dictionaryId.openCore(dictionaryObject, KvDb::openForWriting) == eOk)
    if (const KvSmartPtr<KvDbDictionary> dictionary =
            KvDbDictionary::castByBuiltinClass(dictionaryObject.get())) {
      bool restored = false;
      auto restoreFrom = [&](const KvChar* key) {
        const KvSmartPtr<KvDbXrecord> xrecord = xrecordAt(dictionary.get(), KvString(key));
        if (!xrecord) return;
        const Item data = xrecord->dataChain(database_);
        if (restoreFromContentsXrecord(data.get(), restored, self, xrecord->id(), version, format))
          eraseEntry(self, dictionary.get(), KvString(key));
      };
      if (!dictionary->idFor(KvString(kContents2013Key)).isNull()) {
        restoreFrom(kContents2013Key);
        if (const KvSmartPtr<KvDbXrecord> strike =
                xrecordAt(dictionary.get(), KvString(kStrikeKey))) {
          // The entities that drew the strike-through for the older program stand beside the
          // MText, in its own block: a reference to anything else is not the record's to erase.
          for (Item item = strike->dataChain(database_); item; item = item->nextInChain()) {
            if (item->groupCode() != 340 || !database_) continue;
            const KvDbObjectId id = item->objectIdValue(database_);
            if (id.isNull() || id == id_ || id.isErasedOrOwnerErased()) continue;
            KvDbObjectPtr entity;
            if (id.openCore(entity, KvDb::openForReading) != eOk || !entity ||
                !KvSmartPtr<KvDbEntity>::queryFrom(entity.get()) ||
                entity->ownerObjectId() != self->ownerObjectId())
              continue;
            entity = nullptr;
            if (id.openCore(entity, KvDb::openForWriting) == eOk && entity) entity->setErased(true);
          }
          eraseEntry(self, dictionary.get(), KvString(kStrikeKey));
        }
      } else {
        restoreFrom(kContentsKey);
        restoreFrom(kContents2008Key);
      }
      dictionaryObject = nullptr;
      self->dropEmptyExtensionDictionary();
    }
  data_.contentsChecksum = 0.0;

  // Round-trip blocks.
  Item chain = self->xDataFor(KvString(kAcad));
  bool unlinked = false;
  bool lineSpacingSeen = false;
  bool backgroundSeen = false;
  for (Item before = chain; before && before->nextInChain();) {
    Item item = before->nextInChain();
    if (!item || item->groupCode() != 1000) {
      before = item;
      continue;
    }
    const KvString marker = item->stringValue();
    using Reader = Item (KvDbMTextImpl::*)(KvResBuf*, bool);
    Reader reader = nullptr;
    bool apply = true;
    std::function<void()> fallback;
    if (marker == kLineSpacingBegin) {
      reader = &KvDbMTextImpl::readLineSpacingRecord;
      apply = !lineSpacingSeen;
      lineSpacingSeen = true;
      const double factor = data_.lineSpacingFactor;
      const uint16_t style = data_.lineSpacingStyle;
      // From 2000 on the record's own fields hold the line spacing and the block is an older
      // program's copy. Before, the block is all a file has, DXF (ASCII or binary) as DWG: the
      // argument here is the file's format, never a reload after a save.
      const bool putBack = version > KvDb::kDwgAC1014;
      fallback = [this] {
        data_.lineSpacingFactor = 1.0;
        data_.lineSpacingStyle = 1;
      };
      Item after;
      try {
        after = (this->*reader)(item.get(), apply);
      } catch (const KvError&) {
        fallback();
        after = readLineSpacingRecord(item.get(), false);
      }
      if (putBack) {
        data_.lineSpacingFactor = factor;
        data_.lineSpacingStyle = style;
      }
      before->linkNext(after.get());
      unlinked = true;
      continue;
    }
    if (marker == kBackgroundBegin) {
      reader = &KvDbMTextImpl::readBackgroundRecord;
      apply = version <= KvDb::kDwgAC1015 && !backgroundSeen;
      backgroundSeen = true;
      fallback = [this] {
        backgroundColor_ = KvCmColor();
        backgroundTransparency_ = 0;
        backgroundScaleFactor_ = 1.5;
        backgroundFlags_ = 0;
      };
    } else if (marker == kColumnInfoBegin) {
      reader = &KvDbMTextImpl::readColumnInfoRecord;
      fallback = [this] {
        const KvArray<KvDbObjectId> entities = columns_.columnEntityIds;
        columns_ = MTextColumnData();
        columns_.columnEntityIds = entities;
      };
    } else if (marker == kColumnsBegin) {
      reader = &KvDbMTextImpl::readColumnsRecord;
      fallback = [this] { columns_.columnEntityIds.resize(0); };
    } else if (marker == kDefinedHeightBegin) {
      reader = &KvDbMTextImpl::readDefinedHeightRecord;
      apply = version <= KvDb::kDwgAC1018;
    } else if (marker == kBordersBegin) {
      reader = &KvDbMTextImpl::readTextBordersRecord;
    }
    if (!reader) {
      before = item;
      continue;
    }
    Item after;
    try {
      after = (this->*reader)(item.get(), apply);
    } catch (const KvError&) {
      if (fallback) fallback();
      after = (this->*reader)(item.get(), false);
    }
    before->linkNext(after.get());
    unlinked = true;
  }

  MTextColumnData& c = columns_;
  if (c.columnType == 2 && c.columnEntityIds.isEmpty() && version <= KvDb::kDwgAC1018 &&
      !c.autoHeight && (c.columnHeights.isEmpty() || data_.textHeight * 0.5 > c.columnHeights[0]))
    c.columnType = 0;

  // Columns saved as separate entities come back into this one, the children of their fields
  // into its field in order. The texts of the columns are kept: a save to an older file while
  // the contents and settings stay cuts the columns where this file had them.
  KvArray<KvString> mergedTexts;
  if (c.columnType != 0 && !c.columnEntityIds.isEmpty()) {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(self);
    if (!mtext) kvrxThrowNotThatKindOfClass(self->dynamicClass(), KvDbMText::staticClass());
    KvDbFieldPtr main = textFieldOf(self, KvDb::openForWriting);
    KvString code = main ? main->fetchFieldCode() : data_.contents;
    int32_t k = main ? main->childCount() : 0;
    // The first column's text as shown, not its field's code: the kept texts are the cut of the
    // contents that a later save compares with the contents.
    mergedTexts.append(data_.contents);
    bool merged = false;
    std::vector<KvDbObjectId> taken;
    for (int32_t i = 0; i < c.columnEntityIds.length(); ++i) {
      // Only MTexts beside this one, in its own block, each once, are its columns: a handle
      // naming anything else (this MText, another class, a text elsewhere) is not the column
      // block's to join and erase.
      const KvDbObjectId columnId = c.columnEntityIds[i];
      if (columnId == id_ || std::find(taken.begin(), taken.end(), columnId) != taken.end())
        continue;
      KvDbObjectPtr object;
      if (columnId.openCore(object, KvDb::openForReading) != eOk || !object) continue;
      if (!KvSmartPtr<KvDbMText>::queryFrom(object.get()) ||
          object->ownerObjectId() != self->ownerObjectId())
        continue;
      object = nullptr;
      if (columnId.openCore(object, KvDb::openForWriting) != eOk || !object) continue;
      const KvSmartPtr<KvDbMText> column = KvSmartPtr<KvDbMText>::queryFrom(object.get());
      if (!column || column.get() == self) continue;
      taken.push_back(columnId);
      column->upgradeOnce(format, version);
      const KvString b = column->mtextImpl()->data_.contents;
      if (const KvDbFieldPtr z = textFieldOf(column.get(), KvDb::openForWriting)) {
        if (!main) {
          main = KvDbField::create();
          mtext->putField(KvString(kTextFieldKey), main.get());
        }
        const int32_t n = z->childCount();
        KvString w;
        if (n > 0) {
          w = z->fetchFieldCode();
          // From the last index down: a renumbered reference is never renumbered again.
          for (int32_t j = n - 1; j >= 0; --j)
            w = replaceAll(w, childReference(j), childReference(j + k));
          for (int32_t j = 0; j < n; ++j) {
            const KvDbObjectId childId = z->childIdAt(0);
            if (childId.isNull()) break;
            z->removeField(childId);
            KvDbObjectPtr child;
            if (childId.openCore(child, KvDb::openForWriting) == eOk && child)
              main->putField(KvString(), child.get());
          }
          k += n;
        } else {
          w = z->composeFieldCode(KvDbFieldCodeOption::keepIdMarkers);
        }
        code += w;
        eraseField(*z);
      } else {
        code += b;
      }
      mergedTexts.append(b);
      data_.contents += b;
      column->setErased(true);
      merged = true;
    }
    if (main && merged) recodeTextField(*main, code);
    if (!merged) mergedTexts = KvArray<KvString>();
    c.columnEntityIds.resize(0);
    const int32_t a = data_.attachment;
    const bool centre = a == 2 || a == 5 || a == 8;
    const bool right = a == 3 || a == 6 || a == 9;
    if (merged && (centre || right)) {
      const int32_t n = c.columnCount;
      const double total = c.gutter * (n - 1) + c.columnWidth * n;
      const double shift = centre ? (total - c.columnWidth) / 2 : total - c.columnWidth;
      const KvGeVector3d d = data_.xDirection.unitCopy();
      data_.location = data_.location + d * shift;
    }
  }
  if (unlinked) self->setXData(chain.get());

  if (c.columnType == 2) {
    double s = data_.referenceWidth - c.columnWidth;
    if (std::fabs(s) > kTol) {
      const int32_t a = data_.attachment;
      if (a == 2 || a == 5 || a == 8)
        s *= 0.5;
      else if (!(a == 3 || a == 6 || a == 9))
        s = 0.0;
      data_.referenceWidth = c.columnWidth;
      if (std::fabs(s) > kTol) data_.location = data_.location - data_.xDirection * s;
    }
    fitDynamicColumns(self);
  }
  data_.contents = kvrxDecodeCharEscapes(data_.contents);
  // The checksum is taken only with merged column texts: it serves no other reader, since the
  // column pass cuts the texts again whenever it holds none.
  if (mergedTexts.length() > 1) {
    for (int32_t i = 0; i < mergedTexts.length(); ++i)
      mergedTexts.writableAt(i) = kvrxDecodeCharEscapes(mergedTexts[i]);
    c.columnTexts = mergedTexts;
    columnTextsKey_ = columnCutKey();
    data_.contentsChecksum = kvrxTextChecksum(data_.contents);
  }
  // The representations and the per-scale copies an older save made are settled once the whole
  // drawing is read (kvdbComposeAnnotativeObjects), when every scale and copy is resident.
  clearState(KvDbObjectState::kGraphicsModified);
}

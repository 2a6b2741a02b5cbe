#include "KvDbRoundTripValues.h"

#include <cstdint>
#include <utility>

#include "KvDbAnnotationScaleLookup.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModule.h"
#include "KvDbObjectContext.h"
#include "KvDbUnitsFormatter.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"

namespace {

constexpr uint32_t kByBlockWord = 0x01000000;
constexpr uint32_t kMethod3Word = 0x03000000;
constexpr uint32_t kByAlphaWord = 0x02000000;
constexpr int32_t kMaxPercent = 90;

bool isWhiteSpace(KvChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The style dictionaries and their default style names.
enum class StyleKind { kTable, kMLeader, kDetailView, kSectionView };

KvDbObjectId styleDictionaryId(StyleKind kind, KvDbDatabase* database) {
  switch (kind) {
    case StyleKind::kTable:
      return database->tableStyleDictionaryId(true);
    case StyleKind::kMLeader:
      return database->mleaderStyleDictionaryId(true);
    case StyleKind::kDetailView:
      return database->detailViewStyleDictionaryId(true);
    case StyleKind::kSectionView:
      break;
  }
  return database->sectionViewStyleDictionaryId(true);
}

const KvChar* defaultStyleName(StyleKind kind, KvDbDatabase* database) {
  if (kind == StyleKind::kTable || kind == StyleKind::kMLeader) return u"Standard";
  return database->fetchMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24";
}

// The id under the default name; null when the dictionary does not open or has no such entry.
KvDbObjectId defaultStyleId(KvDbObjectId dictionaryId, const KvChar* name) {
  const KvDbObjectPtr object = dictionaryId.open(KvDb::openForReading);
  if (!object) return {};
  return KvDbDictionary::cast(object.get())->idFor(KvString(name));
}

KvDbObjectId styleIdByName(StyleKind kind, const KvString& name, KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId dictionaryId = styleDictionaryId(kind, database);
  const bool viewStyle = kind == StyleKind::kDetailView || kind == StyleKind::kSectionView;
  if (viewStyle || name.isEmpty()) {
    const KvDbObjectId fallback = defaultStyleId(dictionaryId, defaultStyleName(kind, database));
    if (name.isEmpty()) return fallback;
  }
  const KvResBufPtr buffer = KvResBuf::createWithString(KvResBufCode::kString, name);
  kvdbTranslateStyleValue(dictionaryId, buffer.get(), kSysVarToStored, nullptr);
  return buffer->objectIdValue(database);
}

KvString styleName(StyleKind kind, KvDbObjectId id, KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvResBufPtr buffer = KvResBuf::createWithObjectId(330, id);
  kvdbTranslateStyleValue(styleDictionaryId(kind, database), buffer.get(), 0, nullptr);
  return buffer->stringValue();
}

}  // namespace

KvString kvdbIntToText(int32_t value) {
  KvString text;
  text.setFormatted(u"%d", value);
  return text;
}

int32_t kvdbIntFromText(const KvString& text) {
  const int32_t length = text.length();
  int32_t i = 0;
  while (i < length && isWhiteSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulated as a magnitude that stops growing once it passes the range of either sign.
  int64_t magnitude = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (text[i] - u'0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

KvString kvdbColorToText(const KvCmColor& color) {
  return KvDbUnitsFormatterImpl::formatColor(color);
}

KvCmColor kvdbColorFromText(const KvString& text) {
  return KvDbUnitsFormatterImpl::parseColor(text);
}

KvString kvdbFormatTransparency(KvCmTransparency transparency) {
  // The reader refuses more than 90 percent, so a more transparent value (the system variable
  // itself allows up to 100) is kept as 90 rather than written as a text that cannot come back.
  if (transparency.method() == KvCmTransparency::kByAlpha &&
      100 - int(transparency.alphaFraction() * 100 + 0.5) > kMaxPercent)
    return kvdbIntToText(kMaxPercent);
  const KvResBufPtr buffer = KvResBuf::create(KvResBufCode::kString);
  kvdbSysVarTransparencyText(transparency, buffer.get());
  return buffer->stringValue();
}

KvCmTransparency kvdbTransparencyFromResBuf(const KvResBuf* buffer, KvDbDatabase*) {
  if (!buffer || buffer->groupCode() != KvResBufCode::kString) throw KvError_InvalidResBuf();
  KvString text = buffer->stringValue();
  text.trimLeadingSpace();
  text.trimTrailingSpace();
  text.toUpper();
  if (text == u"BYLAYER") return KvCmTransparency(0);
  if (text == u"BYBLOCK") return KvCmTransparency(kByBlockWord);
  if (text == u".") return KvCmTransparency(kMethod3Word);
  if (text.isEmpty()) kvThrowError(eInvalidInput);
  int32_t percent = 0;
  for (int32_t i = 0; i < text.length(); ++i) {
    const KvChar c = text[i];
    if (c < u'0' || c > u'9') kvThrowError(eOutOfRange);
    // Capped so that a long run of digits cannot overflow; anything above 90 is refused.
    if (percent <= kMaxPercent) percent = percent * 10 + (c - u'0');
  }
  if (percent > kMaxPercent) kvThrowError(eOutOfRange);
  return KvCmTransparency(kByAlphaWord | uint32_t((100 - percent) * 255 / 100));
}

KvCmTransparency kvdbTransparencyFromText(const KvString& text, KvDbDatabase* database) {
  const KvResBufPtr buffer = KvResBuf::createWithString(KvResBufCode::kString, text);
  return kvdbTransparencyFromResBuf(buffer.get(), database);
}

KvDbObjectId kvdbTableStyleIdByName(const KvString& name, KvDbDatabase* database) {
  return styleIdByName(StyleKind::kTable, name, database);
}
KvDbObjectId kvdbMLeaderStyleIdByName(const KvString& name, KvDbDatabase* database) {
  return styleIdByName(StyleKind::kMLeader, name, database);
}
KvDbObjectId kvdbDetailViewStyleIdByName(const KvString& name, KvDbDatabase* database) {
  return styleIdByName(StyleKind::kDetailView, name, database);
}
KvDbObjectId kvdbSectionViewStyleIdByName(const KvString& name, KvDbDatabase* database) {
  return styleIdByName(StyleKind::kSectionView, name, database);
}

KvString kvdbTableStyleName(KvDbObjectId id, KvDbDatabase* database) {
  return styleName(StyleKind::kTable, id, database);
}
KvString kvdbMLeaderStyleName(KvDbObjectId id, KvDbDatabase* database) {
  return styleName(StyleKind::kMLeader, id, database);
}
KvString kvdbDetailViewStyleName(KvDbObjectId id, KvDbDatabase* database) {
  return styleName(StyleKind::kDetailView, id, database);
}
KvString kvdbSectionViewStyleName(KvDbObjectId id, KvDbDatabase* database) {
  return styleName(StyleKind::kSectionView, id, database);
}
KvString kvdbStyleNameFromId(KvDbStyleDictionary dictionary, KvDbObjectId id,
                             KvDbDatabase* database) {
  switch (dictionary) {
    case KvDbStyleDictionary::kTableStyle:
      return styleName(StyleKind::kTable, id, database);
    case KvDbStyleDictionary::kMLeaderStyle:
      return styleName(StyleKind::kMLeader, id, database);
    case KvDbStyleDictionary::kDetailViewStyle:
      return styleName(StyleKind::kDetailView, id, database);
    case KvDbStyleDictionary::kSectionViewStyle:
      return styleName(StyleKind::kSectionView, id, database);
  }
  kvThrowError(eInvalidInput);
}

KvSmartPtr<KvDbObjectContext> kvdbAnnotationScaleByName(const KvString& name,
                                                        KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectContextManagerPtr manager = database->contextManager();
  KvDbObjectContextCollection* scales =
      manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return {};
  database->scaleListDictionaryId(true);
  kvdbLoadEntitiesModule()->syncAnnotationScales(database);
  return kvdbRequireAnnotationScale(scales->fetchContext(name));
}

KvString kvdbAnnotationScaleName(KvSmartPtr<KvDbObjectContext> scale) {
  const KvSmartPtr<KvDbObjectContext> held = std::move(scale);
  return held ? held->fetchName() : KvString();
}

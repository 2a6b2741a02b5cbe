#include "KvLyFilterExpression.h"

#include <charconv>
#include <string>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvAbstractViewPE.h"
#include "KvDbDatabase.h"
#include "KvDbHeaderVariables.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayout.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectId.h"
#include "KvDbRawHeader.h"
#include "KvError.h"
#include "KvWildcardMatch.h"

namespace {

const KvChar kQuote = u'"';

// Integers in filter texts are written without regard to the process locale.
KvString decimalText(int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  std::u16string wide(digits, end);
  return KvString(std::u16string_view(wide));
}

KvString trimmed(KvString text) {
  text.trimLeadingSpace();
  text.trimTrailingSpace();
  return text;
}

bool startsWithKeyword(const KvString& text, const KvChar* keyword, int32_t length) {
  return text.charCount() >= length && text.substring(0, length).compareIgnoringCase(keyword) == 0;
}

KvString trueFalse(bool value) { return KvString(value ? u"True" : u"False"); }

size_t relationCount(const KvLyAndGroups& groups) {
  size_t count = 0;
  for (const auto& group : groups) count += group->relations().size();
  return count;
}

KvResult parseExpression(const KvString& text, KvLyAndGroups& groups, int depth);

KvResult parseTerm(KvString& text, KvLyAndGroups& groups, int depth) {
  text.trimLeadingSpace();
  if (!text.isEmpty() && text[0] == u'(') {
    if (depth >= kvlyMaxNesting) return eInvalidInput;
    const int32_t close = kvlyFindClosingParenthesis(text);
    if (close < 0) return eInvalidInput;
    const KvResult result = parseExpression(text.substring(1, close - 1), groups, depth + 1);
    text.removeRange(0, close + 1);
    text = trimmed(text);
    return result;
  }
  const int32_t first = text.indexOf(kQuote);
  if (first < 0) return eInvalidInput;
  const int32_t second = text.indexOf(kQuote, first + 1);
  if (second < 0) return eInvalidInput;
  KvLyRelations relations;
  relations.push_back(KvLyRelExprImpl::fromText(text.substring(0, second + 1)));
  groups.push_back(std::make_unique<KvLyAndExprImpl>(std::move(relations)));
  text.removeRange(0, second + 1);
  text = trimmed(text);
  return eOk;
}

// The product of two lists of AND groups: each group of the left joined with each of the right.
KvResult multiply(KvLyAndGroups& current, const KvLyAndGroups& right) {
  if (current.size() * right.size() > kvlyMaxAndGroups) return eInvalidInput;
  const size_t relations =
      relationCount(current) * right.size() + relationCount(right) * current.size();
  if (relations > kvlyMaxExpandedRelations) return eInvalidInput;
  KvLyAndGroups product;
  for (const auto& x : current) {
    for (const auto& y : right) {
      KvLyRelations joined = kvlyCloneRelations(x->relations());
      for (auto& relation : kvlyCloneRelations(y->relations())) joined.push_back(std::move(relation));
      product.push_back(std::make_unique<KvLyAndExprImpl>(std::move(joined)));
    }
  }
  current = std::move(product);
  return eOk;
}

KvResult parseExpression(const KvString& text, KvLyAndGroups& groups, int depth) {
  KvString rest = text;
  KvLyAndGroups result;
  KvLyAndGroups current;
  if (parseTerm(rest, current, depth) != eOk) return eInvalidInput;
  for (;;) {
    if (result.size() + current.size() > kvlyMaxAndGroups) return eInvalidInput;
    if (rest.isEmpty()) {
      for (auto& group : result) groups.push_back(std::move(group));
      for (auto& group : current) groups.push_back(std::move(group));
      return eOk;
    }
    if (startsWithKeyword(rest, u"AND", 3)) {
      rest.removeRange(0, 3);
      KvLyAndGroups right;
      if (parseTerm(rest, right, depth) != eOk) return eInvalidInput;
      if (multiply(current, right) != eOk) return eInvalidInput;
    } else if (startsWithKeyword(rest, u"OR", 2)) {
      // Only the keyword goes, not a third character as well, which would cut the first letter
      // off a relation written right after OR; a blank after it goes with the term's leading
      // white space.
      for (auto& group : current) result.push_back(std::move(group));
      current.clear();
      rest.removeRange(0, 2);
      if (parseTerm(rest, current, depth) != eOk) return eInvalidInput;
    } else {
      return eInvalidInput;
    }
  }
}

// One lineweight's texts, the short forms first; empty for a value outside the list.
std::vector<const KvChar*> lineweightTexts(int32_t lineweight) {
  switch (lineweight) {
    case 0: return {u"0", u"0.0", u"0.00"};
    case 5: return {u"0.05"};
    case 9: return {u"0.09"};
    case 13: return {u"0.13"};
    case 15: return {u"0.15"};
    case 18: return {u"0.18"};
    case 25: return {u"0.25"};
    case 35: return {u"0.35"};
    case 53: return {u"0.53"};
    case 106: return {u"1.06"};
    case 158: return {u"1.58"};
    case 211: return {u"2.11"};
    case 20: return {u"0.2", u"0.20"};
    case 30: return {u"0.3", u"0.30"};
    case 40: return {u"0.4", u"0.40"};
    case 50: return {u"0.5", u"0.50"};
    case 60: return {u"0.6", u"0.60"};
    case 70: return {u"0.7", u"0.70"};
    case 80: return {u"0.8", u"0.80"};
    case 90: return {u"0.9", u"0.90"};
    case 100: return {u"1.0", u"1", u"1.00"};
    case 120: return {u"1.2", u"1.20"};
    case 140: return {u"1.4", u"1.40"};
    case 200: return {u"2", u"2.0", u"2.00"};
    case -1: return {u"ByLayer"};
    case -2: return {u"ByBlock"};
    case -3: return {u"Default"};
    default: return {u""};
  }
}

KvString linetypeName(const KvDbObjectId& id) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbLinetypeTableRecord> linetype = KvDbLinetypeTableRecord::query(object.get());
  if (!linetype)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbLinetypeTableRecord::staticClass());
  return linetype->fetchName();
}

}  // namespace

std::unique_ptr<KvLyRelExprImpl> KvLyRelExprImpl::fromText(const KvString& text) {
  const int32_t index = text.indexOf(u"==");
  KvString name = index >= 0 ? trimmed(text.substring(0, index)) : KvString();
  KvString value = text.substring(index + 2 <= text.charCount() ? index + 2 : text.charCount());
  value.trimLeading(u" \"");
  value.trimTrailing(u" \"");
  return std::make_unique<KvLyRelExprImpl>(name, value);
}

bool KvLyRelExprImpl::matchesLineweight(int32_t lineweight) const {
  for (const KvChar* text : lineweightTexts(lineweight))
    if (kvdbMatchWildcard(KvString(text), value_)) return true;
  return false;
}

bool KvLyRelExprImpl::evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const {
  const KvString& name = propertyName_;
  KvString text;
  if (name == u"USED") {
    text = trueFalse(layer->isInUse());
  } else if (name == u"NAME") {
    text = layer->fetchName();
  } else if (name == u"LOCKED") {
    text = trueFalse(layer->isLocked());
  } else if (name == u"PLOTTABLE") {
    text = trueFalse(layer->isPlottable());
  } else if (name == u"LINETYPE") {
    text = linetypeName(layer->fetchLinetypeId());
  } else if (name == u"LINEWEIGHT") {
    return matchesLineweight(layer->fetchLineweight());
  } else if (name == u"COLOR") {
    text = kvlyFilterColorText(layer->fetchColor());
  } else if (name == u"OFF") {
    text = trueFalse(layer->isOff());
  } else if (name == u"FROZEN") {
    text = trueFalse(layer->isFrozen());
  } else if (name == u"PLOTSTYLENAME") {
    // A null viewport finds no override, so this is the layer's own plot style text.
    text = layer->fetchViewportPlotStyleName(KvDbObjectId());
  } else if (name == u"TRANSPARENCY") {
    text = kvlyTransparencyText(layer->fetchTransparency());
  } else if (name == u"NEWVPFROZEN") {
    text = trueFalse(layer->isFrozenInNewViewports());
  } else if (name.charCount() >= 3 && name.substring(0, 2) == u"VP") {
    return evaluateViewportProperty(layer, database);
  } else {
    return true;
  }
  return kvdbMatchWildcard(text, value_);
}

bool KvLyRelExprImpl::evaluateViewportProperty(const KvDbLayerTableRecord* layer,
                                               KvDbDatabase* database) const {
  if (!database || kvdbRawHeader(database).vars.TILEMODE) return true;
  const KvDbObjectPtr layoutObject =
      database->currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbLayout> layout = KvDbLayout::query(layoutObject.get());
  if (!layout)
    throw KvError_NotThatKindOfClass(layoutObject->dynamicClass(), KvDbLayout::staticClass());
  const KvDbObjectId viewportId = layout->mainViewportId();
  if (viewportId.isNull()) return true;
  // Not cast to the viewport entity class, which lies above this library: the viewport is
  // asked only through its view extension and the layer's per-viewport accessors.
  const KvDbObjectPtr viewport = viewportId.openOrThrow(KvDb::openForReading);

  const KvString& name = propertyName_;
  KvString text;
  if (name == u"VPFROZEN") {
    const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(viewport.get());
    KvArray<KvDbObjectId> frozen;
    view->fetchFrozenLayers(viewport.get(), frozen);
    bool found = false;
    for (const KvDbObjectId& id : frozen) found = found || id == layer->id();
    text = trueFalse(found);
  } else if (name == u"VPCOLOR") {
    text = layer->fetchViewportColor(viewportId).displayText();
  } else if (name == u"VPLINETYPE") {
    text = linetypeName(layer->fetchViewportLinetypeId(viewportId));
  } else if (name == u"VPLINEWEIGHT") {
    return matchesLineweight(layer->fetchViewportLineweight(viewportId));
  } else if (name == u"VPPLOTSTYLENAME") {
    text = layer->fetchViewportPlotStyleName(viewportId);
  } else if (name == u"VPTRANSPARENCY") {
    text = kvlyTransparencyText(layer->fetchViewportTransparency(viewportId));
  } else if (name == u"VPOVERRIDES") {
    text = trueFalse(layer->hasViewportOverrides(viewportId));
  }
  return kvdbMatchWildcard(text, value_);
}

bool KvLyAndExprImpl::evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const {
  bool all = true;
  for (const auto& relation : relations_) all = relation->evaluate(layer, database) && all;
  return all;
}

bool KvLyBoolExprImpl::evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const {
  if (groups_.empty()) return true;
  bool any = false;
  for (const auto& group : groups_) any = group->evaluate(layer, database) || any;
  return any;
}

KvResult kvlyParseFilterExpression(const KvString& text, KvLyAndGroups& groups) {
  KvLyAndGroups parsed;
  const KvResult result = parseExpression(text, parsed, 0);
  if (result != eOk) return result;
  for (auto& group : parsed) groups.push_back(std::move(group));
  return eOk;
}

KvResult kvlyParseFilterTerm(KvString& text, KvLyAndGroups& groups) {
  KvLyAndGroups parsed;
  const KvResult result = parseTerm(text, parsed, 0);
  if (result != eOk) return result;
  for (auto& group : parsed) groups.push_back(std::move(group));
  return eOk;
}

int32_t kvlyFindClosingParenthesis(const KvString& text) {
  int32_t depth = 0;
  bool inQuotes = false;
  const int32_t length = text.charCount();
  for (int32_t i = 0; i < length; ++i) {
    const KvChar c = text[i];
    if (c == kQuote) {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == u'(') {
      ++depth;
    } else if (!inQuotes && c == u')') {
      if (--depth == 0) return i;
    }
  }
  return -1;
}

KvLyRelations kvlyCloneRelations(const KvLyRelations& relations) {
  KvLyRelations copies;
  copies.reserve(relations.size());
  for (const auto& relation : relations)
    copies.push_back(
        std::make_unique<KvLyRelExprImpl>(relation->propertyName(), relation->value()));
  return copies;
}

KvString kvlyFilterColorText(const KvCmColor& color) {
  const KvString name = color.colorNameValue();
  if (!name.isEmpty()) return name;
  switch (color.methodCode()) {
    case 0xC0: return KvString(u"BYLAYER");
    case 0xC1: return KvString(u"BYBLOCK");
    case 0xC2:
      return decimalText(color.redValue()) + u"," + decimalText(color.greenValue()) + u"," +
             decimalText(color.blueValue());
    case 0xC3:
    case 0xC4:
    case 0xC5:
    case 0xC7: return decimalText(color.indexValue());
    case 0xC8: return KvString(u"None");
    default: return KvString();
  }
}

KvString kvlyTransparencyText(uint32_t packedTransparency) {
  const double alpha = KvCmTransparency(packedTransparency).alphaFraction();
  return decimalText(static_cast<int64_t>((1.0 - alpha) * 100.0));
}

KvString kvlyLegacyPatternToExpression(const KvString& patterns, const KvString& prefix) {
  if (patterns.isEmpty() || patterns == u"*") return KvString();
  KvString joined;
  int used = 0;
  int32_t start = 0;
  const int32_t length = patterns.charCount();
  while (start <= length) {
    int32_t comma = patterns.indexOf(u',', start);
    if (comma < 0) comma = length;
    KvString item = patterns.substring(start, comma - start);
    start = comma + 1;
    if (item.isEmpty()) continue;
    if (item[0] != kQuote && item[0] != u'\'') {
      item = KvString(u"\"") + item;
      if (item[item.charCount() - 1] != kQuote) item += kQuote;
    }
    if (used++ > 0) joined += u" OR ";
    joined += prefix + item;
  }
  if (used > 1) return KvString(u"(") + joined + u")";
  return joined;
}

KvString kvlyLegacyFlagsToExpression(int32_t flags) {
  struct Pair {
    int32_t first;
    int32_t second;
    const KvChar* whenSet;
    const KvChar* whenClear;
  };
  static const Pair kPairs[] = {
      {0x1, 0x2, u"OFF==\"True\"", u"OFF==\"False\""},
      {0x4, 0x8, u"FROZEN==\"False\"", u"FROZEN==\"True\""},
      {0x10, 0x20, u"VPFROZEN==\"False\"", u"VPFROZEN==\"True\""},
      {0x40, 0x80, u"NEWVPFROZEN==\"False\"", u"NEWVPFROZEN==\"True\""},
      {0x100, 0x200, u"LOCKED==\"False\"", u"LOCKED==\"True\""},
      {0x400, 0x800, u"PLOTTABLE==\"False\"", u"PLOTTABLE==\"True\""},
  };
  KvString expression;
  for (const Pair& pair : kPairs)
    if (flags & pair.first)
      kvlyAppendCondition(expression, KvString((flags & pair.second) ? pair.whenSet : pair.whenClear));
  return expression;
}

void kvlyAppendCondition(KvString& expression, const KvString& condition) {
  if (condition.isEmpty()) return;
  if (!expression.isEmpty()) expression += u" AND ";
  expression += condition;
}

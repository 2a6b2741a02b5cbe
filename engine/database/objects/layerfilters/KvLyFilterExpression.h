// Layer filter expressions: relations (PROPERTY == "pattern") joined by AND and OR, grouped by
// parentheses, kept in disjunctive form (an OR of AND groups) and evaluated against layers; and
// the translation of the older pattern-list filter records into such a text.
#ifndef KV_LY_FILTER_EXPRESSION_H
#define KV_LY_FILTER_EXPRESSION_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvResult.h"
#include "KvString.h"

class KvCmColor;
class KvDbDatabase;
class KvDbLayerTableRecord;

class KvLyRelExpr {
 public:
  virtual ~KvLyRelExpr() = default;
  // The wildcard pattern after "==", matched without regard to case.
  virtual const KvString& value() const = 0;
  // The word before "=="; compared code unit by code unit.
  virtual const KvString& propertyName() const = 0;
};

class KvLyRelExprImpl : public KvLyRelExpr {
 public:
  KvLyRelExprImpl(const KvString& propertyName, const KvString& value)
      : value_(value), propertyName_(propertyName) {}
  const KvString& value() const override { return value_; }
  const KvString& propertyName() const override { return propertyName_; }

  static std::unique_ptr<KvLyRelExprImpl> fromText(const KvString& text);
  // The database serves only the viewport properties and may be null. Opening a linetype that
  // fails raises its open error.
  bool evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const;
  bool matchesLineweight(int32_t lineweight) const;

 private:
  // Names beginning "VP": the layer as the main viewport of the current layout shows it; every
  // such relation holds without a database or while TILEMODE is on.
  bool evaluateViewportProperty(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const;

  KvString value_;
  KvString propertyName_;
};

using KvLyRelations = std::vector<std::unique_ptr<KvLyRelExprImpl>>;

class KvLyAndExpr {
 public:
  virtual ~KvLyAndExpr() = default;
  virtual const KvLyRelations& relations() const = 0;
};

class KvLyAndExprImpl : public KvLyAndExpr {
 public:
  explicit KvLyAndExprImpl(KvLyRelations relations) : relations_(std::move(relations)) {}
  const KvLyRelations& relations() const override { return relations_; }
  // Every relation is evaluated, also after the result is known; an empty group holds.
  bool evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const;

 private:
  KvLyRelations relations_;
};

using KvLyAndGroups = std::vector<std::unique_ptr<KvLyAndExprImpl>>;

class KvLyBoolExpr {
 public:
  virtual ~KvLyBoolExpr() = default;
  virtual const KvLyAndGroups& andGroups() const = 0;
};

class KvLyBoolExprImpl : public KvLyBoolExpr {
 public:
  explicit KvLyBoolExprImpl(KvLyAndGroups groups) : groups_(std::move(groups)) {}
  const KvLyAndGroups& andGroups() const override { return groups_; }
  // True without groups, else the OR of every group (each one evaluated).
  bool evaluate(const KvDbLayerTableRecord* layer, KvDbDatabase* database) const;

 private:
  KvLyAndGroups groups_;
};

// Bounds on what one expression may grow to. The disjunctive form of a chain of parenthesised
// ORs joined by AND doubles with each factor, and parentheses recurse; past either bound the
// text is refused with eInvalidInput rather than exhausting memory or the stack.
inline constexpr size_t kvlyMaxAndGroups = 4096;
inline constexpr size_t kvlyMaxExpandedRelations = 65536;
inline constexpr int kvlyMaxNesting = 32;

// Appends the expression's AND groups to groups: eOk, or eInvalidInput with groups unchanged.
KvResult kvlyParseFilterExpression(const KvString& text, KvLyAndGroups& groups);
// Parses one term from the front of text (a parenthesised expression or one relation), appends
// its groups and removes what it consumed, trimming the rest.
KvResult kvlyParseFilterTerm(KvString& text, KvLyAndGroups& groups);
// The index of the ")" closing the "(" at index 0 (parentheses inside quotes do not count), or -1.
int32_t kvlyFindClosingParenthesis(const KvString& text);
KvLyRelations kvlyCloneRelations(const KvLyRelations& relations);

// The text of a colour for the COLOR property.
KvString kvlyFilterColorText(const KvCmColor& color);
// The TRANSPARENCY text of a packed transparency: the percentage, truncated.
KvString kvlyTransparencyText(uint32_t packedTransparency);

// The older filter records: a comma-separated pattern list per property and a word of flags.
KvString kvlyLegacyPatternToExpression(const KvString& patterns, const KvString& prefix);
KvString kvlyLegacyFlagsToExpression(int32_t flags);
void kvlyAppendCondition(KvString& expression, const KvString& condition);

#endif  // KV_LY_FILTER_EXPRESSION_H

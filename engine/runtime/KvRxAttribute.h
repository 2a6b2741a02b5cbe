#ifndef KV_RX_ATTRIBUTE_H
#define KV_RX_ATTRIBUTE_H

#include "KvArray.h"
#include "KvRxObject.h"
#include "KvRxValue.h"
#include "KvString.h"

// Attributes annotate a member of the property system with one fact each, named by their class;
// a member holds a reference to each of its attributes.

KV_RX_DECLARE_INTERFACE(KvRxAttribute, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvRxResourceLoader, KvRxObject)

// An attribute that says what it says by its class alone.
#define KV_RX_DECLARE_PLAIN_ATTRIBUTE(Name, Parent) \
  class Name : public Parent {                      \
    KV_RX_DECLARE_MEMBERS(Name)                     \
  };

// An attribute that carries one text, empty when it is created.
#define KV_RX_DECLARE_TEXT_ATTRIBUTE(Name)               \
  class Name : public KvRxAttribute {                    \
    KV_RX_DECLARE_MEMBERS(Name)                          \
                                                         \
   public:                                               \
    const KvString& text() const { return text_; }       \
    void setText(const KvString& text) { text_ = text; } \
                                                         \
   private:                                              \
    KvString text_;                                      \
  };

KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxLocalizedNameAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxAlternateLocalizedNameAttribute, KvRxLocalizedNameAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxLMVAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxFilePathAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxFlagsAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxUnitTypeAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxUseDialogForReferredCollectionAttribute, KvRxAttribute)
KV_RX_DECLARE_PLAIN_ATTRIBUTE(KvRxUiCascadingContextMenuAttribute, KvRxAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxUiPlacementAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxDescriptionAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxRefersToAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxCOMAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxCumulativeAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxAffinityAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxTypePromotionAttribute)
KV_RX_DECLARE_TEXT_ATTRIBUTE(KvRxUnionTypeAttribute)

#undef KV_RX_DECLARE_TEXT_ATTRIBUTE
#undef KV_RX_DECLARE_PLAIN_ATTRIBUTE

// The value a member starts from; void when the attribute is created.
class KvRxDefaultValueAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDefaultValueAttribute)

 public:
  KvRxValue& value() { return value_; }
  const KvRxValue& value() const { return value_; }

 private:
  KvRxValue value_;
};

// The level of a member in a hierarchy of members.
class KvRxHierarchyLevelAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxHierarchyLevelAttribute)

 public:
  void setLevel(const KvString& level) { level_ = level; }
  // The level text as stored; the object is not consulted.
  virtual KvString levelName(const KvRxObject* object) const;

 private:
  KvString level_;
};

// Shows a value that refers to an object by one property of that object.
class KvRxDisplayAsAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDisplayAsAttribute)

 public:
  KvString propertyName() const { return propertyName_; }
  void setPropertyName(const KvString& name) { propertyName_ = name; }
  // The text of the named property of the object that value refers to; empty when the name is
  // empty, the value refers to no object or the object has no member of that name. Raises
  // NotThatKindOfClass when that member is not a property.
  virtual KvString displayText(const KvRxValue& value, bool useFacets) const;

 private:
  KvString propertyName_;
};

// A named value attached at run time.
class KvRxDynamicAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDynamicAttribute)

 public:
  const KvString& text() const { return text_; }
  void setText(const KvString& text) { text_ = text; }
  KvRxValue& value() { return value_; }
  const KvRxValue& value() const { return value_; }

 private:
  KvString text_;
  KvRxValue value_;
};

// A list of objects attached at run time; the attribute holds a reference to each.
class KvRxDynamicCollectionAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDynamicCollectionAttribute)

 public:
  KvArray<KvRxObjectPtr>& objects() { return objects_; }
  const KvArray<KvRxObjectPtr>& objects() const { return objects_; }

 private:
  KvArray<KvRxObjectPtr> objects_;
};

#endif  // KV_RX_ATTRIBUTE_H

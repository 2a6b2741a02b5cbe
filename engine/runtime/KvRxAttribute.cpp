#include "KvRxAttribute.h"

#include "KvRxMember.h"

KvString KvRxHierarchyLevelAttribute::levelName(const KvRxObject*) const { return level_; }

KvString KvRxDisplayAsAttribute::displayText(const KvRxValue& value, bool useFacets) const {
  if (propertyName_.isEmpty()) return KvString();
  const KvRxValueType* type = value.type();
  KvRxObjectPtr object;
  if (const KvRxReferenceAccess* refs = type->referenceAccess())
    object = refs->dereference(value, 0);
  else if (const KvRxObjectAccess* objects = type->objectAccess())
    object = objects->objectOf(value);
  if (!object) return KvString();

  KvRxMemberPtr member = KvRxMemberQueryEngine::instance()->find(
      object.get(), propertyName_.c_str(), nullptr, useFacets);
  if (!member) return KvString();
  KvSmartPtr<KvRxProperty> property = KvRxProperty::cast(member.get());
  KvRxValue read;
  // A property that cannot be read leaves the value void, which shows as the empty text.
  property->getValue(object.get(), read);
  return read.toString(0);
}

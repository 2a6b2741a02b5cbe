#include "KvRxAttribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvRxMember.h"
#include "KvRxPropertySystem.h"
#include "KvRxPropertySystemFixture.h"
#include "KvTestSupport.h"

namespace kvrxattributetest {

namespace {

// A type whose datum is a KvString kept by value; shown as that text.
class TextType final : public KvRxValueType, private KvRxDatumOps {
 public:
  TextType() : KvRxValueType(nullptr, sizeof(KvString)) {}
  const KvRxDatumOps* datumOps() const override { return this; }

 protected:
  KvString toStringBody(const void* d, int32_t) const override {
    return *static_cast<const KvString*>(d);
  }
  bool isEqualBody(const void* a, const void* b) const override {
    return *static_cast<const KvString*>(a) == *static_cast<const KvString*>(b);
  }

 private:
  void construct(void* d, const void* s) const override {
    new (d) KvString(*static_cast<const KvString*>(s));
  }
  void assign(void* d, const void* s) const override {
    *static_cast<KvString*>(d) = *static_cast<const KvString*>(s);
  }
  void destroy(void* d) const override { static_cast<KvString*>(d)->~KvString(); }
};

// A type whose datum is a plain object pointer, reached through object access or through
// reference access; every access is counted.
class PointerType final : public KvRxValueType,
                          private KvRxObjectAccess,
                          private KvRxReferenceAccess {
 public:
  enum Access { kNone, kObject, kReference };
  explicit PointerType(Access access) : KvRxValueType(nullptr, sizeof(void*)), access_(access) {}
  mutable int accessed = 0;
  mutable int lastMode = -1;

  const KvRxObjectAccess* objectAccess() const override {
    return access_ == kObject ? this : nullptr;
  }
  const KvRxReferenceAccess* referenceAccess() const override {
    return access_ == kReference ? this : nullptr;
  }
  KvRxValue valueOf(KvRxObject* o) const { return KvRxValue(this, &o); }

 protected:
  KvString toStringBody(const void*, int32_t) const override { return KvString(); }
  bool isEqualBody(const void* a, const void* b) const override {
    return std::memcmp(a, b, sizeof(void*)) == 0;
  }

 private:
  static KvRxObject* held(const KvRxValue& v) {
    return *static_cast<KvRxObject* const*>(v.datum());
  }
  KvRxObject* objectOf(const KvRxValue& v) const override {
    ++accessed;
    return held(v);
  }
  KvRxObjectPtr dereference(const KvRxValue& v, int32_t mode) const override {
    ++accessed;
    lastMode = mode;
    return KvRxObjectPtr(held(v));
  }
  Access access_;
};

// A property that reads a fixed value.
class FixedProperty : public KvRxProperty {
 public:
  FixedProperty(const char16_t* name, KvRxValue v) : value_(std::move(v)) {
    setName(KvString(name));
  }
  KvResult getValue(const KvRxObject*, KvRxValue& value) const override {
    value = value_;
    return eOk;
  }

 private:
  KvRxValue value_;
};

struct Members {
  std::vector<KvRxMemberPtr> list;
};

void addMembers(KvRxMemberCollectionBuilder& b, void* data) {
  for (const KvRxMemberPtr& m : static_cast<Members*>(data)->list)
    b.add(m.get());
}

class Shown : public KvRxObject {
 public:
  explicit Shown(KvRxClass* c) : class_(c) {}
  KvRxClass* dynamicClass() const override { return class_; }

 private:
  KvRxClass* class_;
};

class KvRxAttributeTest : public KvRxPropertySystemFixture {
 protected:
};

template <class A>
KvSmartPtr<A> made() {
  return A::cast(A::staticClass()->newInstance().get());
}

TEST_F(KvRxAttributeTest, DisplayTextShowsThePropertyOfTheReferredObject) {
  TextType text;
  KvString circleText(u"circle");
  Members members;
  members.list = {
      KvRxMemberPtr(
          KvRxObjectImpl<FixedProperty>::createObject(u"Name", KvRxValue(&text, &circleText))),
      KvRxMemberPtr(KvRxObjectImpl<FixedProperty>::createObject(u"Nothing", KvRxValue())),
      KvRxMember::cast(KvRxEnumTag::staticClass()->newInstance().get()),
  };
  members.list[2]->setName(KvString(u"Tag"));
  KvRxClassDescription d;
  d.name = KvString(u"ShownClass");
  d.parent = KvRxObject::staticClass();
  d.memberConstructor = addMembers;
  d.memberUserData = &members;
  KvRxClass* shownClass = kvrxRegisterClass(d);
  KvSmartPtr<KvRxObject> shown = KvRxObjectImpl<Shown>::createObject(shownClass);

  PointerType byObject(PointerType::kObject), byReference(PointerType::kReference),
      neither(PointerType::kNone);
  KvSmartPtr<KvRxDisplayAsAttribute> display = made<KvRxDisplayAsAttribute>();
  ASSERT_TRUE(display);
  EXPECT_TRUE(display->propertyName().isEmpty());
  EXPECT_TRUE(display->displayText(byObject.valueOf(shown.get()), false).isEmpty());
  EXPECT_EQ(byObject.accessed, 0) << "an empty name does not consult the value";

  display->setPropertyName(KvString(u"Name"));
  EXPECT_EQ(display->displayText(byObject.valueOf(shown.get()), false), circleText);
  EXPECT_EQ(display->displayText(byReference.valueOf(shown.get()), true), circleText);
  EXPECT_EQ(byReference.lastMode, 0);
  EXPECT_TRUE(display->displayText(neither.valueOf(shown.get()), false).isEmpty());
  EXPECT_TRUE(display->displayText(byObject.valueOf(nullptr), false).isEmpty());
  EXPECT_TRUE(display->displayText(KvRxValue(), false).isEmpty());

  display->setPropertyName(KvString(u"Nothing"));
  EXPECT_TRUE(display->displayText(byObject.valueOf(shown.get()), false).isEmpty())
      << "a void value has the empty text";
  display->setPropertyName(KvString(u"Missing"));
  EXPECT_TRUE(display->displayText(byObject.valueOf(shown.get()), false).isEmpty());
  display->setPropertyName(KvString(u"Tag"));
  EXPECT_EQ(errorRaisedBy([&] { display->displayText(byObject.valueOf(shown.get()), false); }),
            eNotThatKindOfClass);
  EXPECT_EQ(shown->referenceCount(), 1) << "every access let go of the object";

  shown = nullptr;
  kvrxUnregisterClass(shownClass);
}

TEST_F(KvRxAttributeTest, LevelNameReturnsTheStoredLevel) {
  KvSmartPtr<KvRxHierarchyLevelAttribute> level = made<KvRxHierarchyLevelAttribute>();
  EXPECT_TRUE(level->levelName(nullptr).isEmpty());
  level->setLevel(KvString(u"Level 2"));
  KvSmartPtr<KvRxObject> other = KvRxObjectImpl<KvRxObject>::createObject();
  EXPECT_EQ(level->levelName(nullptr), KvString(u"Level 2"));
  EXPECT_EQ(level->levelName(other.get()), KvString(u"Level 2"));
}

TEST_F(KvRxAttributeTest, NewAttributesHoldEmptyData) {
  EXPECT_TRUE(made<KvRxDefaultValueAttribute>()->value().isEqualTo(kvrxEmptyValue()));
  EXPECT_TRUE(made<KvRxDynamicCollectionAttribute>()->objects().isEmpty());
  KvSmartPtr<KvRxDynamicAttribute> dynamic = made<KvRxDynamicAttribute>();
  EXPECT_TRUE(dynamic->text().isEmpty());
  EXPECT_TRUE(dynamic->value().isEqualTo(kvrxEmptyValue()));
  EXPECT_TRUE(made<KvRxDescriptionAttribute>()->text().isEmpty());
  EXPECT_TRUE(made<KvRxRefersToAttribute>()->text().isEmpty());
  EXPECT_TRUE(made<KvRxUnionTypeAttribute>()->text().isEmpty());
}

TEST_F(KvRxAttributeTest, AttributesReleaseWhatTheyHoldAndMembersReleaseTheirAttributes) {
  KvSmartPtr<KvRxObject> listed = KvRxObjectImpl<KvRxObject>::createObject();
  KvSmartPtr<KvRxDynamicCollectionAttribute> collection = made<KvRxDynamicCollectionAttribute>();
  collection->objects().pushBack(listed);
  collection->objects().pushBack(listed);
  EXPECT_EQ(listed->referenceCount(), 3);

  KvSmartPtr<KvRxEnumTag> tag = KvRxEnumTag::cast(KvRxEnumTag::staticClass()->newInstance().get());
  tag->attributes().pushBack(KvRxObjectPtr(collection));
  collection = nullptr;
  EXPECT_EQ(listed->referenceCount(), 3) << "the member keeps its attribute";
  tag = nullptr;
  EXPECT_EQ(listed->referenceCount(), 1);
}

}  // namespace

}  // namespace kvrxattributetest

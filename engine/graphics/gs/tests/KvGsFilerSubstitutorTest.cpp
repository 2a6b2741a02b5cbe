// Pointer substitution after a cache file is read: values announced under keys reach the places
// that wait for them, at once or at the final pass, in key order and request order; kinds keep a
// forged key from placing an object of another class; what stays unanswered fails the pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGsFiler.h"
#include "KvGsFilerV100Impl.h"
#include "KvGsFiler_SubstitutorImpl.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace kvgsfilersubstitutortest {

namespace {

using Substitutor = KvGsFiler::Substitutor;

struct NodeA {};
struct NodeB {};

// Records each place it writes, in order, then copies.
class LoggingActuator : public KvGsFiler::SubstitutionActuator {
 public:
  explicit LoggingActuator(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void substitute(void* place, const void* value, KvGsFiler::Copier copier) const override {
    copier(place, value);
    log_.push_back(name_);
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class GsFilerSubstitution : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    object_ = KvSmartPtr<KvGsFiler_SubstitutorImpl>(
        KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject());
    s_ = object_.get();
  }
  void TearDown() override {
    object_ = nullptr;
    kvrxStopRuntime();
  }
  KvFakeSystemServices system_;
  KvSmartPtr<KvGsFiler_SubstitutorImpl> object_;
  Substitutor* s_ = nullptr;
  // Objects whose addresses serve as values.
  int targets_[4] = {};
};

TEST_F(GsFilerSubstitution, ARequestAfterItsValueIsAnsweredAtOnceAndNotKept) {
  const uint32_t key = 7;
  void* value = &targets_[0];
  s_->setValue(&key, &value, 4, true, false);
  void* place = nullptr;
  s_->requestPlainSubstitution(&place, &key, 4, true, true);
  EXPECT_EQ(place, value);
  EXPECT_EQ(s_->unresolvedRequests(), 0);
  // Nothing was recorded: a later value for the key no longer reaches the place.
  void* later = &targets_[1];
  s_->setValue(&key, &later, 4, true, true);
  EXPECT_EQ(place, value);
}

TEST_F(GsFilerSubstitution, RequestsBeforeTheirValueAreAnsweredByTheFinalPass) {
  const uint32_t key = 3;
  void* value = &targets_[2];
  void* place = nullptr;
  s_->requestPlainSubstitution(&place, &key, 4, true, true);
  EXPECT_EQ(place, nullptr);
  EXPECT_EQ(s_->unresolvedRequests(), 1);
  s_->setValue(&key, &value, 4, true, false);
  EXPECT_EQ(place, nullptr);
  s_->substitute(nullptr, 0, true);
  EXPECT_EQ(place, value);
  EXPECT_EQ(s_->unresolvedRequests(), 0);
  // Both registries were emptied: a new request for the key finds no value.
  void* again = &targets_[3];
  s_->requestPlainSubstitution(&again, &key, 4, false, true);
  EXPECT_EQ(again, &targets_[3]);
}

TEST_F(GsFilerSubstitution, RequestsAreAppliedInKeyOrderThenArrivalOrder) {
  std::vector<std::string> log;
  const LoggingActuator first(log, "first"), second(log, "second"), third(log, "third"),
      again(log, "again");
  // Key bytes compare from the first byte: {1,0,0,2} before {2,0,0,1}, although the second is
  // the smaller number read little-endian.
  const uint8_t low[4] = {1, 0, 0, 2}, high[4] = {2, 0, 0, 1};
  void* lowValue = &targets_[0];
  void* highValue = &targets_[1];
  void *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  s_->requestSubstitution(&p3, &third, high, 4, true, false);
  s_->requestSubstitution(&p1, &first, low, 4, true, false);
  s_->requestSubstitution(&p2, &second, low, 4, true, false);
  // The same place once more for the key: ignored, the first actuator stays.
  s_->requestSubstitution(&p1, &again, low, 4, true, false);
  s_->setValue(high, &highValue, 4, true, false);
  s_->setValue(low, &lowValue, 4, true, false);
  s_->substitute(nullptr, 0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(p1, lowValue);
  EXPECT_EQ(p2, lowValue);
  EXPECT_EQ(p3, highValue);
}

TEST_F(GsFilerSubstitution, TheLatestValueOfAKeyIsTheOneApplied) {
  const uint32_t key = 1;
  void* a = &targets_[0];
  void* b = &targets_[1];
  void* place = nullptr;
  s_->requestPlainSubstitution(&place, &key, 4, true, true);
  s_->setValue(&key, &a, 4, true, false);
  s_->setValue(&key, &b, 4, true, false);
  s_->substitute(&key, 4, false);
  EXPECT_EQ(place, b);
  // setValue with a given value and substitute applies that value to the kept requests.
  void* c = &targets_[2];
  s_->setValue(&key, &c, 4, false, true);
  EXPECT_EQ(place, c);
}

TEST_F(GsFilerSubstitution, KeySizesNeverMeetAndOddSizesDoNothing) {
  const uint32_t key4 = 5;
  const uint64_t key8 = 5;
  void* value4 = &targets_[0];
  void* value8 = &targets_[1];
  void* place8 = nullptr;
  void* place4 = nullptr;
  s_->requestPlainSubstitution(&place8, &key8, 8, true, true);
  s_->requestPlainSubstitution(&place4, &key4, 4, true, true);
  s_->setValue(&key4, &value4, 4, true, false);
  s_->substitute(nullptr, 8, false);
  EXPECT_EQ(place8, nullptr);
  s_->setValue(&key8, &value8, 8, true, false);
  s_->substitute(nullptr, 0, false);
  EXPECT_EQ(place8, value8);
  EXPECT_EQ(place4, value4);
  void* odd = &targets_[3];
  s_->requestPlainSubstitution(&odd, &key4, 2, true, true);
  s_->setValue(&key4, &value4, 6, true, true);
  s_->substitute(nullptr, 2, true);
  EXPECT_EQ(odd, &targets_[3]);
}

// Each form of the store and substitute switches, and of clear, on one key (7) that has a kept
// request and a stored value, beside a second key (8) with its own request and value.
TEST_F(GsFilerSubstitution, EachFormOfTheSwitchesAndOfClearReachesWhatItNames) {
  const uint32_t key = 7, other = 8;
  void* stored = &targets_[0];
  void* otherValue = &targets_[1];
  void* given = &targets_[2];
  void* const untouched = &targets_[3];
  enum class Step { kSetValueNullKey, kSetValueNullValue, kSetValueGiven, kSetValueNoSwitch,
                    kRequestStoreOnly, kRequestSubstituteOnly, kRequestNeither, kClearKey,
                    kClearSize, kClearAll };
  const struct {
    const char* what;
    Step step;
    void* place;       // the kept request of key 7 afterwards
    void* otherPlace;  // the kept request of key 8 afterwards
    void* fresh;       // a new place asked with the form's switches, or after clear
  } cases[] = {
      {"setValue without key: every stored key", Step::kSetValueNullKey, stored, otherValue,
       untouched},
      {"setValue without value: the key's stored value", Step::kSetValueNullValue, stored,
       untouched, untouched},
      {"setValue with a value: that value", Step::kSetValueGiven, given, untouched, untouched},
      {"setValue neither storing nor substituting", Step::kSetValueNoSwitch, untouched, untouched,
       untouched},
      {"request store only: kept, not answered", Step::kRequestStoreOnly, untouched, untouched,
       untouched},
      {"request substitute only: answered, not kept", Step::kRequestSubstituteOnly, untouched,
       untouched, stored},
      {"request neither", Step::kRequestNeither, untouched, untouched, untouched},
      {"clear one key", Step::kClearKey, untouched, untouched, untouched},
      {"clear one key size", Step::kClearSize, untouched, untouched, untouched},
      {"clear everything", Step::kClearAll, untouched, untouched, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sub = KvSmartPtr<KvGsFiler_SubstitutorImpl>(
        KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject());
    void* place = untouched;
    void* otherPlace = untouched;
    void* fresh = untouched;
    sub->requestPlainSubstitution(&place, &key, 4, true, false);
    sub->requestPlainSubstitution(&otherPlace, &other, 4, true, false);
    sub->setValue(&key, &stored, 4, true, false);
    sub->setValue(&other, &otherValue, 4, true, false);
    switch (c.step) {
      case Step::kSetValueNullKey: sub->setValue(nullptr, nullptr, 4, false, true); break;
      case Step::kSetValueNullValue: sub->setValue(&key, nullptr, 4, false, true); break;
      case Step::kSetValueGiven: sub->setValue(&key, &given, 4, false, true); break;
      case Step::kSetValueNoSwitch: sub->setValue(&key, &given, 4, false, false); break;
      case Step::kRequestStoreOnly: sub->requestPlainSubstitution(&fresh, &key, 4, true, false);
        break;
      case Step::kRequestSubstituteOnly:
        sub->requestPlainSubstitution(&fresh, &key, 4, false, true);
        break;
      case Step::kRequestNeither: sub->requestPlainSubstitution(&fresh, &key, 4, false, false);
        break;
      case Step::kClearKey: sub->clear(&key, 4); break;
      case Step::kClearSize: sub->clear(nullptr, 4); break;
      case Step::kClearAll: sub->clear(nullptr, 0); break;
    }
    EXPECT_EQ(place, c.place);
    EXPECT_EQ(otherPlace, c.otherPlace);
    EXPECT_EQ(fresh, c.fresh);
    // What stays kept: the pass of key 7 answers its kept requests (the store-only one too)
    // unless a clear removed them; key 8 survives the clear of key 7 alone.
    place = untouched;
    fresh = untouched;
    sub->substitute(&key, 4, false);
    const bool cleared = c.step == Step::kClearKey || c.step == Step::kClearSize ||
                         c.step == Step::kClearAll;
    EXPECT_EQ(place, cleared ? untouched : stored);
    EXPECT_EQ(fresh, c.step == Step::kRequestStoreOnly ? stored : untouched);
    otherPlace = untouched;
    sub->substitute(&other, 4, false);
    EXPECT_EQ(otherPlace, c.step == Step::kClearSize || c.step == Step::kClearAll ? untouched
                                                                                   : otherValue);
  }
}

TEST_F(GsFilerSubstitution, DiscardedRequestsLeaveTheirPlacesAndCountAsUnresolved) {
  const uint32_t key = 9;
  void* place = &targets_[0];
  s_->requestPlainSubstitution(&place, &key, 4, true, true);
  s_->substitute(nullptr, 0, true);
  EXPECT_EQ(place, &targets_[0]);
  EXPECT_EQ(s_->unresolvedRequests(), 1);
  // clear discards deliberately: not counted.
  const auto fresh = KvSmartPtr<KvGsFiler_SubstitutorImpl>(
      KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject());
  fresh->requestPlainSubstitution(&place, &key, 4, true, true);
  fresh->clear(&key, 4);
  EXPECT_EQ(fresh->unresolvedRequests(), 0);
}

TEST_F(GsFilerSubstitution, AValueOfAnotherKindNeverReachesAPlace) {
  const uint32_t key = 4;
  NodeA a;
  NodeA* aPointer = &a;
  NodeB* placeB = nullptr;
  NodeA* placeA = nullptr;
  s_->requestPlainSubstitution(&placeB, &key, 4, true, true, kvgsSubstitutionKind<NodeB>());
  s_->requestPlainSubstitution(&placeA, &key, 4, true, true, kvgsSubstitutionKind<NodeA>());
  s_->setValue(&key, &aPointer, 4, true, false, kvgsSubstitutionKind<NodeA>());
  s_->substitute(nullptr, 0, false);
  EXPECT_EQ(placeA, &a);
  EXPECT_EQ(placeB, nullptr);
  EXPECT_EQ(s_->unresolvedRequests(), 1);
  // Asked at once, the kind is checked too.
  NodeB* late = nullptr;
  s_->requestPlainSubstitution(&late, &key, 4, false, true, kvgsSubstitutionKind<NodeB>());
  EXPECT_EQ(late, nullptr);
  EXPECT_NE(kvgsSubstitutionKind<NodeA>(), kvgsSubstitutionKind<NodeB>());
}

TEST_F(GsFilerSubstitution, ObjectRequestsTakeAReferenceAndKeepTheWholeAddress) {
  const KvSmartPtr<KvGsFilerV100Impl> target(KvRxObjectImpl<KvGsFilerV100Impl>::createObject());
  KvRxObject* raw = target.get();
  const uint32_t key = 12;
  KvRxObject* place = nullptr;
  s_->requestObjectSubstitution(&place, &key, true, true);
  s_->setValue(&key, &raw, 4, true, true);
  // A 4-byte key still carries the full address.
  EXPECT_EQ(place, raw);
  EXPECT_EQ(target->referenceCount(), 2);
  place->release();
}

TEST_F(GsFilerSubstitution, TheFilersPassFailsWhileARequestIsUnanswered) {
  const auto filer = KvSmartPtr<KvGsFiler>(KvRxObjectImpl<KvGsFilerV100Impl>::createObject());
  Substitutor* sub = filer->substitutor();
  ASSERT_NE(sub, nullptr);
  const uint32_t known = 1, missing = 2;
  void* value = &targets_[1];
  void *a = nullptr, *b = nullptr;
  sub->requestPlainSubstitution(&a, &known, 4, true, true);
  sub->setValue(&known, &value, 4, true, false);
  EXPECT_TRUE(filer->makeSubstitutions(false));
  EXPECT_EQ(a, value);
  sub->requestPlainSubstitution(&b, &missing, 4, true, true);
  EXPECT_FALSE(filer->makeSubstitutions(false));
  EXPECT_FALSE(filer->makeSubstitutions(true));
  EXPECT_EQ(b, nullptr);
  // Another substitutor object is accepted only when it offers the interface.
  const KvSmartPtr<KvGsFiler_SubstitutorImpl> other(
      KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject());
  filer->setSubstitutor(other.get());
  EXPECT_EQ(filer->substitutor(), static_cast<Substitutor*>(other.get()));
  EXPECT_TRUE(filer->makeSubstitutions(true));
  try {
    filer->setSubstitutor(filer.get());
    ADD_FAILURE() << "a filer is no substitutor";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

struct ChainNode {
  ChainNode* next = nullptr;
};

TEST_F(GsFilerSubstitution, ChainsRestoredThroughKeysAreCheckedForLoops) {
  // Each case links four nodes by the index of their next one (-1: none) and starts at node 0.
  const struct {
    const char* name;
    int links[4];
    bool ends;
  } cases[] = {
      {"a straight chain", {1, 2, 3, -1}, true},
      {"a single node", {-1, 0, 0, 0}, true},
      {"a node that names itself", {0, -1, -1, -1}, false},
      {"a loop back into the middle", {1, 2, 3, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sub = KvSmartPtr<KvGsFiler_SubstitutorImpl>(
        KvRxObjectImpl<KvGsFiler_SubstitutorImpl>::createObject());
    ChainNode nodes[4];
    // The links as a file holds them: keys 1 to 4 for the nodes, resolved by the final pass.
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t key = i + 1;
      ChainNode* made = &nodes[i];
      sub->setValue(&key, &made, 4, true, false);
      if (c.links[i] >= 0) {
        const uint32_t next = uint32_t(c.links[i]) + 1;
        sub->requestPlainSubstitution(&nodes[i].next, &next, 4, true, true);
      }
    }
    sub->substitute(nullptr, 0, true);
    EXPECT_EQ(sub->unresolvedRequests(), 0);
    EXPECT_EQ(kvgsChainEnds(&nodes[0], [](const ChainNode* n) { return n->next; }), c.ends);
  }
  EXPECT_TRUE(kvgsChainEnds(static_cast<const ChainNode*>(nullptr),
                            [](const ChainNode* n) { return n->next; }));
}

}  // namespace

}  // namespace kvgsfilersubstitutortest

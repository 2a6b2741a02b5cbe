// A model's reactors and the hints they hear: the two id setters give theirs only when the id
// changes, a reactor that refuses ends the call, one removed during a call is not asked, hints
// past 4 are refused, and a restored model's ids tell no one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvRxObject.h"

namespace kvgsbasemodelreactortest {

namespace {

std::vector<uint8_t> reactorBytesOf(KvStreamBuf& stream) {
  std::vector<uint8_t> bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A model reactor that notes the hints it hears and answers as told.
class HintRecorder : public KvGsModelReactor {
 public:
  bool onInvalidateHint(KvGsModel* model, int32_t hint) override {
    heard.push_back(std::to_string(hint) + (model ? "" : "?"));
    if (removeOther) owner->removeModelReactor(removeOther);
    return answer;
  }
  std::vector<std::string> heard;
  bool answer = true;
  KvGsBaseModel* owner = nullptr;
  KvGsModelReactor* removeOther = nullptr;
};

class GsBaseModelReactor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
  }
  void TearDown() override { KvGsFiler::unregisterClass(); }

  KvSmartPtr<KvGsFiler> load(const std::vector<uint8_t>& bytes, KvGsBaseModel& model,
                             bool* answer) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->toStart();
    auto filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
    *answer = filer && model.loadModelState(filer.get(), nullptr) && filer->makeSubstitutions(true);
    return filer;
  }

  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(GsBaseModelReactor, IdSettersGiveTheirHintsToTheModelsReactorsWhenTheIdChanges) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  HintRecorder a;
  HintRecorder b;
  model->addModelReactor(&a);
  model->addModelReactor(&a);  // once only
  model->addModelReactor(&b);
  KvDbStub* one = reinterpret_cast<KvDbStub*>(uintptr_t(0x100));
  KvDbStub* two = reinterpret_cast<KvDbStub*>(uintptr_t(0x200));
  struct Step {
    const char* what;
    bool first;
    KvDbStub* id;
    bool aAnswers;
    const char* aHeard;
    const char* bHeard;
  } const steps[] = {
      {"first id set", true, one, true, "2", "2"},
      {"the same first id", true, one, true, "", ""},
      {"second id set", false, one, true, "3", "3"},
      {"first id changed, a refuses", true, two, false, "2", ""},
      {"second id cleared", false, nullptr, true, "3", "3"},
      {"second id still clear", false, nullptr, true, "", ""},
  };
  for (const Step& s : steps) {
    a.heard.clear();
    b.heard.clear();
    a.answer = s.aAnswers;
    if (s.first)
      model->assignFirstId(s.id);
    else
      model->assignSecondId(s.id);
    EXPECT_EQ(s.first ? model->firstId() : model->secondId(), s.id) << s.what;
    const auto joined = [](const std::vector<std::string>& heard) {
      std::string text;
      for (const std::string& h : heard)
        text += h;
      return text;
    };
    EXPECT_EQ(joined(a.heard), s.aHeard) << s.what;
    EXPECT_EQ(joined(b.heard), s.bHeard) << s.what;
  }

  // A reactor that removes the next one during the call: that one does not hear the hint.
  a.answer = true;
  a.heard.clear();
  b.heard.clear();
  a.owner = model.get();
  a.removeOther = &b;
  model->invalidateHint(4);
  EXPECT_EQ(a.heard, std::vector<std::string>{"4"});
  EXPECT_TRUE(b.heard.empty());
  a.removeOther = nullptr;
  model->removeModelReactor(&a);
  model->assignFirstId(one);
  EXPECT_EQ(a.heard.size(), 1u);
  // Hints past 4 are refused before any reactor hears them.
  model->addModelReactor(&a);
  EXPECT_THROW(model->invalidateHint(5), KvError);
  EXPECT_EQ(a.heard.size(), 1u);

  // A restored model takes its ids from the file without telling anyone.
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  ASSERT_TRUE(model->saveModelState(filer.get(), nullptr));
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  HintRecorder c;
  back->addModelReactor(&c);
  bool loaded = false;
  const auto reader = load(reactorBytesOf(*stream), *back, &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(c.heard.empty());
}


// A view that counts how often it is told to drop its linetype caches, and may make another
// view leave the model while it is told.
class LinetypeCacheView : public KvGsViewImpl {
 public:
  void discardLinetypeCaches() override {
    ++discards;
    if (owner && leaving) owner->detachView(leaving);
  }
  int32_t discards = 0;
  KvGsBaseModel* owner = nullptr;
  KvGsViewImpl* leaving = nullptr;
};

TEST_F(GsBaseModelReactor, TheLinetypeHintMakesEveryViewOfTheModelDropItsLinetypeCaches) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const auto first = KvRxObjectImpl<LinetypeCacheView>::createObject();
  const auto second = KvRxObjectImpl<LinetypeCacheView>::createObject();
  const auto elsewhere = KvRxObjectImpl<LinetypeCacheView>::createObject();
  model->attachView(first.get());
  model->attachView(second.get());
  HintRecorder reactor;
  model->addModelReactor(&reactor);
  struct Case {
    int32_t hint;
    bool reactorAnswers;
    int32_t told;  // times each view of the model is told
  } const cases[] = {{0, true, 0}, {1, true, 0}, {2, true, 0}, {3, true, 0},
                     {4, true, 1}, {4, false, 0}};
  for (const Case& c : cases) {
    first->discards = second->discards = elsewhere->discards = 0;
    reactor.answer = c.reactorAnswers;
    model->invalidateHint(c.hint);
    EXPECT_EQ(first->discards, c.told) << c.hint;
    EXPECT_EQ(second->discards, c.told) << c.hint;
    EXPECT_EQ(elsewhere->discards, 0) << c.hint;
  }
  // A view that leaves the model while an earlier one is told is not told.
  reactor.answer = true;
  first->discards = second->discards = 0;
  first->owner = model.get();
  first->leaving = second.get();
  model->invalidateHint(KvGsBaseModel::kLinetypeChangeHint);
  EXPECT_EQ(first->discards, 1);
  EXPECT_EQ(second->discards, 0);
  EXPECT_EQ(model->views().size(), 1u);
  model->removeModelReactor(&reactor);
  model->detachView(first.get());
}

}  // namespace

}  // namespace kvgsbasemodelreactortest

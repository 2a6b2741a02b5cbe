// Real entities drawn through the base vectorizer into the selection node, committed drawable by
// drawable as a selection conveyor commits them: a window selects exactly the entities inside
// it, a crossing window those too and every entity that crosses its border.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGsBaseVectorizer.h"

namespace kvgiselectprocdrawingtest {
namespace {

// Against the window (0,0)-(10,10), in this order: a LINE inside, a LINE beside it, a CIRCLE
// inside, a CIRCLE across its right side, an ARC inside whose circle would cross the border, an
// ARC outside whose circle crosses it, a TEXT inside and a TEXT running out over the right side.
const std::string kDrawing = kvgiR12Drawing(
    "0\nLINE\n8\n0\n10\n2\n20\n2\n30\n0\n11\n8\n21\n3\n31\n0\n"
    "0\nLINE\n8\n0\n10\n20\n20\n2\n30\n0\n11\n30\n21\n3\n31\n0\n"
    "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n30\n0\n40\n2\n"
    "0\nCIRCLE\n8\n0\n10\n12\n20\n5\n30\n0\n40\n3\n"
    "0\nARC\n8\n0\n10\n5\n20\n6\n30\n0\n40\n5.5\n50\n230\n51\n310\n"
    "0\nARC\n8\n0\n10\n12\n20\n5\n30\n0\n40\n3\n50\n-60\n51\n60\n"
    "0\nTEXT\n8\n0\n10\n1\n20\n8\n30\n0\n40\n0.8\n1\nAB\n"
    "0\nTEXT\n8\n0\n10\n8\n20\n8\n30\n0\n40\n0.8\n1\nABCDEFGH\n");

class Reactor : public KvGiSelectionReactor {
 public:
  explicit Reactor(bool pathForm) : pathForm_(pathForm) {}
  uint32_t selected(const KvGiPathNode& path, const KvGiViewport&) override {
    if (!pathForm_) return kNotImplemented;
    if (path.persistentDrawableId()) ids.push_back(path.persistentDrawableId());
    // Skip the rest of the drawable: one report each.
    return kSkipDrawable;
  }
  bool selected(const KvGiDrawableDesc& desc) override {
    reported.push_back(desc.drawable);
    return true;
  }
  std::vector<const KvGiDrawable*> reported;
  std::vector<KvGiObjectId> ids;

 private:
  bool pathForm_;
};

// The reactor heard of exactly the entities of the given indices, in order: by drawable, or by
// stored id where it took the path form.
void expectSelected(const Reactor& reactor, const std::vector<KvSmartPtr<KvDbEntity>>& entities,
                    const std::vector<int>& selected, bool pathForm) {
  std::vector<const KvGiDrawable*> expected;
  for (int i : selected) expected.push_back(entities[size_t(i)].get());
  if (!pathForm) {
    EXPECT_EQ(reactor.reported, expected);
    return;
  }
  // A path names a stored drawable by its id.
  std::vector<KvGiObjectId> expectedIds;
  for (const KvGiDrawable* d : expected) expectedIds.push_back(d->storedId());
  EXPECT_EQ(reactor.ids, expectedIds);
}

// The vectorizer of a selection conveyor: every drawable ends with a commit, while it is still
// the drawable being drawn.
class SelectingVectorizer : public KvGiBaseVectorizer {
 public:
  bool drawDrawable(uint32_t attributes, const KvGiDrawable* drawable) override {
    const bool done = KvGiBaseVectorizer::drawDrawable(attributes, drawable);
    if (node) node->commitSelection(0);
    return done;
  }
  KvGiSelectProcImpl* node = nullptr;
};

class SelectProcDrawingTest : public KvGiDbPipelineFixture {};

TEST_F(SelectProcDrawingTest, AWindowSelectsExactlyTheEntitiesInside) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 8u);
  struct Case {
    int32_t mode;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {KvGiSelectProcImpl::kWindow, {0, 2, 4, 6}},
      {KvGiSelectProcImpl::kCrossing, {0, 2, 3, 4, 6, 7}},
  };
  for (const Case& c : cases) {
    for (bool pathForm : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (pathForm ? " path" : " desc"));
      KvGiDbDrawingSession<SelectingVectorizer> session(db.get());
      SelectingVectorizer& v = session.vectorizer;
      const KvSmartPtr<KvGiSelectProcImpl> node =
          KvRxObjectImpl<KvGiSelectProcImpl>::createObject();
      node->setDeviation(kvgiUniformDeviations(0.01));
      v.outputFace().attachDestination(static_cast<KvGiConveyorGeometry&>(*node));
      v.node = node.get();
      Reactor reactor(pathForm);
      v.beginDrawing();
      node->setDrawContext(&v);
      const KvGePoint2d window[2] = {{0, 0}, {10, 10}};
      node->setSelection(window, 2, c.mode, &reactor);
      for (const auto& entity : entities) v.drawNested(entity.get());
      node->commitSelection(KvGiSelectProcImpl::kSelectionEnd);
      v.endDrawing();
      node->setDrawContext(nullptr);
      expectSelected(reactor, entities, c.selected, pathForm);
    }
  }
}

// A block of two crossing lines over the unit square, inserted inside the window and across its
// right side.
const std::string kBlocks = kvgiR12Drawing(
    "0\nINSERT\n8\n0\n2\nCROSS\n10\n2\n20\n2\n30\n0\n"
    "0\nINSERT\n8\n0\n2\nCROSS\n10\n9.5\n20\n2\n30\n0\n",
    false,
    "0\nBLOCK\n8\n0\n2\nCROSS\n70\n0\n10\n0\n20\n0\n30\n0\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
    "0\nLINE\n8\n0\n10\n1\n20\n0\n30\n0\n11\n0\n21\n1\n31\n0\n"
    "0\nENDBLK\n8\n0\n");

// Reports the outermost drawable of each hit, once per drawable in a row.
class OutermostReactor : public KvGiSelectionReactor {
 public:
  bool selected(const KvGiDrawableDesc& desc) override {
    const KvGiDrawableDesc* top = &desc;
    while (top->previous) top = top->previous;
    if (reported.empty() || reported.back() != top->drawable) reported.push_back(top->drawable);
    return true;
  }
  std::vector<const KvGiDrawable*> reported;
};

// A window selects the block reference that lies inside it whole, not the one across its border;
// a crossing window both, through the lines of their blocks.
TEST_F(SelectProcDrawingTest, AWindowSelectsTheBlockReferenceInsideIt) {
  const KvSmartPtr<KvDbDatabase> db = read(kBlocks);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 2u);
  for (int32_t mode : {KvGiSelectProcImpl::kWindow, KvGiSelectProcImpl::kCrossing}) {
    SCOPED_TRACE(mode);
    KvGiDbDrawingSession<SelectingVectorizer> session(db.get());
    SelectingVectorizer& v = session.vectorizer;
    const KvSmartPtr<KvGiSelectProcImpl> node = KvRxObjectImpl<KvGiSelectProcImpl>::createObject();
    v.outputFace().attachDestination(static_cast<KvGiConveyorGeometry&>(*node));
    v.node = node.get();
    OutermostReactor reactor;
    v.beginDrawing();
    node->setDrawContext(&v);
    const KvGePoint2d window[2] = {{0, 0}, {10, 10}};
    node->setSelection(window, 2, mode, &reactor);
    for (const auto& entity : entities) v.drawNested(entity.get());
    node->commitSelection(KvGiSelectProcImpl::kSelectionEnd);
    v.endDrawing();
    node->setDrawContext(nullptr);
    std::vector<const KvGiDrawable*> expected = {entities[0].get()};
    if (mode == KvGiSelectProcImpl::kCrossing) expected.push_back(entities[1].get());
    EXPECT_EQ(reactor.reported, expected);
  }
}

// The graphics system's vectorizer does what the test's stand-in above does, and more: real
// entities offered by their extents first (a description-form reactor lets the rectangle settle
// the ones inside it without drawing them), the reactor's stop ending the selection.
TEST_F(SelectProcDrawingTest, TheGsVectorizerSelectsTheSameEntities) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 8u);
  std::vector<const KvGiDrawable*> view;
  for (const auto& entity : entities) view.push_back(entity.get());
  struct Case {
    int32_t mode;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {KvGiSelectProcImpl::kWindow, {0, 2, 4, 6}},
      {KvGiSelectProcImpl::kCrossing, {0, 2, 3, 4, 6, 7}},
  };
  const KvGePoint2d window[2] = {{0, 0}, {10, 10}};
  for (const Case& c : cases) {
    for (bool pathForm : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (pathForm ? " path" : " desc"));
      KvGiDbDrawingSession<KvGsBaseVectorizer> session(db.get());
      KvGsBaseVectorizer& v = session.vectorizer;
      Reactor reactor(pathForm);
      v.select(view, window, 2, c.mode, &reactor);
      expectSelected(reactor, entities, c.selected, pathForm);
    }
  }
  // A reactor that stops at its first hit hears of the first entity only.
  class Stopping : public KvGiSelectionReactor {
   public:
    uint32_t selected(const KvGiPathNode& path, const KvGiViewport&) override {
      if (path.persistentDrawableId()) ids.push_back(path.persistentDrawableId());
      return kStop;
    }
    bool selected(const KvGiDrawableDesc&) override { return true; }
    std::vector<KvGiObjectId> ids;
  } stopping;
  KvGiDbDrawingSession<KvGsBaseVectorizer> session(db.get());
  KvGsBaseVectorizer& v = session.vectorizer;
  v.select(view, window, 2, KvGiSelectProcImpl::kCrossing, &stopping);
  EXPECT_EQ(stopping.ids, std::vector<KvGiObjectId>{entities[0]->storedId()});
}

}  // namespace
}  // namespace kvgiselectprocdrawingtest

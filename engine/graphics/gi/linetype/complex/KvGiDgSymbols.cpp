#include "KvGiDgSymbols.h"

#include "KvGiConveyorContext.h"
#include "KvGiConveyorGeometry.h"
#include "KvRaise.h"

namespace {
template <class Node>
KvSmartPtr<Node> makeRegistered() {
  KvRxClass* c = Node::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made = c->newInstance();
  if (!made) kvThrowError(eNotInitializedYet);
  KvSmartPtr<Node> node = Node::query(made.get());
  if (!node) kvrxThrowNotThatKindOfClass(made->dynamicClass(), c);
  return node;
}
}  // namespace

KvGiDgSymRecorder::KvGiDgSymRecorder()
    : accumulator_(makeRegistered<KvGiExtAccum>()),
      branch_(makeRegistered<KvGiConveyorEmbranchment>()) {
  // Symbols draw on layers that are off or frozen too: the linetype shows them wherever it is.
  flags_ |= kDrawLayerOff | kDrawLayerFrozen;
  // Text reaches the recording as the geometry it draws: a replay moves, turns and scales the
  // recording, and text kept as text would be laid out again in the replaying node's terms.
  setDrawContextFlags(0x10, true);
}

KvGiDgSymRecorder::~KvGiDgSymRecorder() {
  if (branch_) branch_->setDrawContext(nullptr);
  if (accumulator_) accumulator_->setDrawContext(nullptr);
  if (target_) target_->setConveyorContext(nullptr);
}

void KvGiDgSymRecorder::attach(KvGiContext* context, KvGiDgSymContainer* target) {
  bindContext(context);
  target_ = target;
  target_->setConveyorContext(this);
  accumulator_->setDrawContext(this);
  branch_->setDrawContext(this);
  branch_->inputSide().attachSource(outputFace());
  branch_->outputSide().attachDestination(*target_);
  accumulator_->inputSide().attachSource(branch_->secondOutput());
  synced_ = effectiveTraits();
}

void KvGiDgSymRecorder::onTraitAssigned(uint32_t bit) {
  if (!target_) return;
  target_->noteTraits(bit);
  assigned_ |= bit & KvGiDgSymContainer::kSymbolTraits;
}

void KvGiDgSymRecorder::flushTraits() {
  if (!target_) return;
  const KvGiSubEntityTraitsData& now = effectiveTraits();
  KvGiSubEntityTraits& rec = target_->subEntityTraits();
  const uint32_t set = assigned_;
  assigned_ = 0;
  uint32_t written = 0;
  const auto due = [&](uint32_t bit, bool changed) {
    if (!changed && !(set & bit)) return false;
    written |= bit;
    return true;
  };
  if (due(0x1, !(now.trueColor == synced_.trueColor))) rec.assignTrueColor(now.trueColor);
  if (due(0x8, now.fillType != synced_.fillType)) rec.assignFillType(now.fillType);
  if (due(0x10, now.lineWeight != synced_.lineWeight)) rec.assignLineWeight(now.lineWeight);
  if (due(0x1000, now.drawFlags != synced_.drawFlags)) rec.assignDrawFlags(now.drawFlags);
  if (due(0x200000, now.lockFlags != synced_.lockFlags)) rec.assignLockFlags(now.lockFlags);
  if (due(0x20000, !(now.secondaryTrueColor == synced_.secondaryTrueColor)))
    rec.assignSecondaryTrueColor(now.secondaryTrueColor);
  // A change that no setter of the symbol made (a layer's colour coming through) is recorded
  // too; the replay must then save and restore it like the symbol's own.
  target_->noteTraits(written);
  synced_ = now;
  if (written != 0) target_->flushTraits();
}

bool KvGiDgSymRecorder::getExtents(KvGeExtents3d& extents) const {
  return accumulator_->getExtents(extents);
}

bool KvGiDgSymDrawable::record(const KvGiDrawable* drawable, KvGiContext* context) {
  if (!drawable) return false;
  KvGiDgSymRecorder recorder;
  recorder.attach(context, container_.get());
  try {
    recorder.drawNested(drawable);
  } catch (...) {
    return false;
  }
  KvGeExtents3d drawn;
  if (!recorder.getExtents(drawn)) return false;
  extents_ = drawn;
  return true;
}

KvSmartPtr<KvGiDgSymDrawable> KvGiDgSymDrawable::create() {
  return KvRxObjectImpl<KvGiDgSymDrawable>::createObject();
}

KvResult KvGiDgSymDrawable::getGeomExtents(KvGeExtents3d& extents) const {
  extents = extents_;
  return extents_.isValidExtents() ? eOk : eNotApplicable;
}

void KvGiDgSymReader::saveTargetTraits() {
  const uint32_t mask = container_.traitMask();
  const KvGiSubEntityTraits& t = context_.traits();
  if ((mask & 0x1) && keepColor_) saved_.trueColor = t.getTrueColor();
  if (mask & 0x8) saved_.fillType = t.getFillType();
  if ((mask & 0x10) && keepLineweight_) saved_.lineWeight = t.getLineWeight();
  if (mask & 0x1000) saved_.drawFlags = t.getDrawFlags();
  if (mask & 0x200000) saved_.lockFlags = t.getLockFlags();
  if ((mask & 0x20000) && keepColor_) saved_.secondaryTrueColor = t.getSecondaryTrueColor();
}

void KvGiDgSymReader::restoreTargetTraits() {
  uint32_t mask = container_.traitMask();
  KvGiSubEntityTraits& t = context_.traits();
  // The colour goes back through the true colour, which carries an index the symbol replaced.
  if ((mask & 0x1) && keepColor_) t.assignTrueColor(saved_.trueColor);
  if (mask & 0x8) t.assignFillType(saved_.fillType);
  if ((mask & 0x10) && keepLineweight_) t.assignLineWeight(saved_.lineWeight);
  if (mask & 0x1000) t.assignDrawFlags(saved_.drawFlags);
  if (mask & 0x200000) t.assignLockFlags(saved_.lockFlags);
  if ((mask & 0x20000) && keepColor_) t.assignSecondaryTrueColor(saved_.secondaryTrueColor);
  if (!keepColor_) mask &= ~0x20001u;
  if (!keepLineweight_) mask &= ~0x10u;
  if (mask != 0) context_.flushTraits();
}

void KvGiDgSymReader::assignColorIndex(int16_t index) {
  if (!keepColor_) return;
  context_.traits().assignColorIndex(index);
  context_.flushTraits();
}

void KvGiDgSymReader::assignTrueColor(const KvCmEntityColor& color) {
  if (!keepColor_) return;
  context_.traits().assignTrueColor(color);
  context_.flushTraits();
}

void KvGiDgSymReader::assignFillType(int32_t fillType) {
  context_.traits().assignFillType(fillType);
}

void KvGiDgSymReader::assignLineWeight(int32_t lineWeight) {
  if (!keepLineweight_) return;
  context_.traits().assignLineWeight(lineWeight);
  context_.flushTraits();
}

void KvGiDgSymReader::assignDrawFlags(uint32_t flags) {
  // Bit 0x8000 draws in the symbol's own colour: without its colours the symbol loses it too.
  context_.traits().assignDrawFlags(keepColor_ ? flags : flags & ~0x8000u);
  context_.flushTraits();
}

void KvGiDgSymReader::assignLockFlags(uint32_t flags) {
  context_.traits().assignLockFlags(flags);
  context_.flushTraits();
}

void KvGiDgSymReader::assignSecondaryTrueColor(const KvCmEntityColor& color) {
  if (!keepColor_) return;
  context_.traits().assignSecondaryTrueColor(color);
  context_.flushTraits();
}

void kvgiDgReplaySymbol(const KvGiDgSymDrawable& symbol, KvGiConveyorGeometry* destination,
                        KvGiConveyorContext& context, bool keepColor, bool keepLineweight) {
  if (destination == nullptr) return;
  KvGiDgSymContainer& container = symbol.container();
  KvGiDgSymReader reader(context, container, keepColor, keepLineweight);
  KvGiGeometryRecorderTraitsReader player(container.recording(), destination, &context, &reader);
  reader.saveTargetTraits();
  player.replayAll();
  reader.restoreTargetTraits();
}

void kvgiDgRecordSymbols(KvGiDgLinetypeRecord& record, KvGiContext* context,
                         const KvGiDgSymbolOpener& open) {
  if (!open) return;
  for (auto& [id, entry] : record.symbols) {
    const KvSmartPtr<KvGiDrawable> source = open(id);
    if (!source) continue;
    const KvSmartPtr<KvGiDgSymDrawable> symbol = KvGiDgSymDrawable::create();
    if (symbol->record(source.get(), context)) entry = KvSmartPtr<KvGiDrawable>(symbol.get());
  }
}

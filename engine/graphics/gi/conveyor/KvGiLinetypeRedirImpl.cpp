#include "KvGiLinetypeRedirImpl.h"

#include "KvRaise.h"

namespace {

template <class T>
KvSmartPtr<T> makeThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvSmartPtr<T> made = T::cast(c->newInstance().get());
  if (!made) kvThrowError(eNullObjectPointer);
  return made;
}

}  // namespace

KvGiLinetypeRedirImpl::KvGiLinetypeRedirImpl()
    : standard_(makeThroughClass<KvGiLinetyper>()), active_(standard_.get()) {}

KvGiLinetypeRedirImpl::~KvGiLinetypeRedirImpl() = default;

KvGiConveyorGeometry& KvGiLinetypeRedirImpl::target() {
  KvGiConveyorGeometry* g = active_->activeGeometry();
  return g ? *g : *destination_;
}

void KvGiLinetypeRedirImpl::attachSource(KvGiConveyorOutput& source) {
  standard_->inputSide().attachSource(source);
  if (symbol_) symbol_->inputSide().attachSource(source);
  sources_.push_back(&source);
  source.attachDestination(target());
}

void KvGiLinetypeRedirImpl::detachSource(KvGiConveyorOutput& source) {
  standard_->inputSide().detachSource(source);
  if (symbol_) symbol_->inputSide().detachSource(source);
  KvGiConveyorNodeImpl::detachSource(source);
}

void KvGiLinetypeRedirImpl::attachDestination(KvGiConveyorGeometry& destination) {
  standard_->outputSide().attachDestination(destination);
  if (symbol_) symbol_->outputSide().attachDestination(destination);
  KvGiConveyorNodeImpl::attachDestination(destination);
}

// The linetypers answer nothing when given a context here, so the redirector has no answer to
// pass back either.
void KvGiLinetypeRedirImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl::setDrawContext(context);
  toBoth([context](KvGiLinetyper& l) { l.setDrawContext(context); });
}

void KvGiLinetypeRedirImpl::setDeviation(const KvGiDeviation* deviation) {
  deviation_ = deviation;
  toBoth([deviation](KvGiLinetyper& l) { l.setDeviation(deviation); });
}

void KvGiLinetypeRedirImpl::setDeviationValues(const KvArray<double>& values) {
  deviationValues_ = values;
  toBoth([&values](KvGiLinetyper& l) { l.setDeviationValues(values); });
}

uint32_t KvGiLinetypeRedirImpl::setLinetype(KvGiObjectId linetype, double scale,
                                            double second, double third) {
  uint32_t answer = standard_->setLinetype(linetype, scale, second, third);
  if (answer & kNeedsSymbolLinetyper) {
    switchMode(kSymbol);
    answer = symbol_->setLinetype(linetype, scale, second, third);
  } else if (mode_ != kStandard) {
    switchMode(kStandard);
  }
  // Each linetyper re-points the sources it shares with the other at its own geometry when
  // its linetype changes; only the active one may keep them.
  updateSources();
  return answer;
}

void KvGiLinetypeRedirImpl::enable() {
  toBoth([](KvGiLinetyper& l) { l.enable(); });
}

void KvGiLinetypeRedirImpl::disable() {
  toBoth([](KvGiLinetyper& l) { l.disable(); });
}

void KvGiLinetypeRedirImpl::assignFirstOption(uint8_t option) {
  toBoth([option](KvGiLinetyper& l) { l.assignFirstOption(option); });
}

void KvGiLinetypeRedirImpl::assignSecondOption(uint8_t option) {
  toBoth([option](KvGiLinetyper& l) { l.assignSecondOption(option); });
}

void KvGiLinetypeRedirImpl::enableCache() {
  toBoth([](KvGiLinetyper& l) { l.enableCache(); });
}

void KvGiLinetypeRedirImpl::disableCache() {
  toBoth([](KvGiLinetyper& l) { l.disableCache(); });
}

void KvGiLinetypeRedirImpl::clearCache() {
  toBoth([](KvGiLinetyper& l) { l.clearCache(); });
}

void KvGiLinetypeRedirImpl::setLinetypeModifiers(const KvGiDgLinetypeModifiers& modifiers) {
  if (!symbol_) kvThrowError(eNullObjectPointer);
  symbol_->setLinetypeModifiers(modifiers);
}

KvSmartPtr<KvGiDgLinetyper> KvGiLinetypeRedirImpl::makeSymbolLinetyper() const {
  KvSmartPtr<KvGiDgLinetyper> symbol = makeThroughClass<KvGiDgLinetyper>();
  symbol->setDrawContext(drawContextOf());
  symbol->setDeviationValues(deviationValues_);
  symbol->setDeviation(deviation_);
  if (standard_->isEnabled())
    symbol->enable();
  else
    symbol->disable();
  symbol->assignFirstOption(standard_->firstOption());
  symbol->assignSecondOption(standard_->secondOption());
  if (standard_->isCacheEnabled())
    symbol->enableCache();
  else
    symbol->disableCache();
  symbol->outputSide().attachDestination(*destination_);
  for (KvGiConveyorOutput* source : sources_) symbol->inputSide().attachSource(*source);
  return symbol;
}

void KvGiLinetypeRedirImpl::switchMode(int32_t mode) {
  if (mode == mode_) return;
  if (mode == kSymbol) {
    // Made and set up in full before it is kept, so a failure leaves the redirector as it was.
    if (!symbol_) symbol_ = makeSymbolLinetyper();
    active_ = symbol_.get();
  } else if (mode == kStandard) {
    active_ = standard_.get();
  } else {
    kvThrowError(eInvalidInput);
  }
  mode_ = mode;
  updateSources();
}

#include "KvDbSlottedTableIterator.h"

#include "KvError.h"

KvDbSlottedTableIterator::KvDbSlottedTableIterator(const std::vector<KvDbObjectId>* items,
                                                   const KvDbObjectId* firstSlot,
                                                   const KvDbObjectId* secondSlot)
    : KvDbSymbolTableIterator(items), firstSlot_(firstSlot), secondSlot_(secondSlot) {}

void KvDbSlottedTableIterator::start(bool atBeginning, bool skipErasedRecords) {
  KvDbSymbolTableIterator::start(atBeginning, skipErasedRecords);
  // Backward over no ordinary items starts at once on the second slot.
  if (atBeginning)
    phase_ = kFirstSlot;
  else
    phase_ = KvDbSymbolTableIterator::done() ? kSecondSlot : kItems;
}

bool KvDbSlottedTableIterator::done() const {
  if (direction_ > 0) return phase_ == kItems && KvDbSymbolTableIterator::done();
  return phase_ == kBeforeStart;
}

KvDbObjectId KvDbSlottedTableIterator::recordId() const {
  switch (phase_) {
    case kSecondSlot:
      return *secondSlot_;
    case kItems:
      if (KvDbSymbolTableIterator::done()) throw KvError_InvalidIndex();
      return (*items_)[size_t(position_)];
    default:
      return *firstSlot_;
  }
}

bool KvDbSlottedTableIterator::step(bool forward, bool skipErasedRecords) {
  if (forward) {
    direction_ = 1;
    switch (phase_) {
      case kBeforeStart:
        phase_ = kFirstSlot;
        break;
      case kFirstSlot:
        phase_ = kSecondSlot;
        break;
      case kSecondSlot:
        phase_ = kItems;
        KvDbSymbolTableIterator::start(true, skipErasedRecords);
        break;
      default:
        KvDbSymbolTableIterator::step(true, skipErasedRecords);
        break;
    }
  } else {
    switch (phase_) {
      case kItems:
        KvDbSymbolTableIterator::step(false, skipErasedRecords);
        if (KvDbSymbolTableIterator::done()) phase_ = kSecondSlot;
        break;
      case kSecondSlot:
        phase_ = kFirstSlot;
        break;
      case kFirstSlot:
        phase_ = kBeforeStart;
        break;
      default:
        break;
    }
    direction_ = -1;
  }
  return !done();
}

bool KvDbSlottedTableIterator::seekId(KvDbObjectId id) {
  if (!id.isNull() && id == *firstSlot_) {
    phase_ = kFirstSlot;
    return true;
  }
  if (!id.isNull() && id == *secondSlot_) {
    phase_ = kSecondSlot;
    return true;
  }
  if (!KvDbSymbolTableIterator::seekId(id)) return false;
  phase_ = kItems;
  return true;
}

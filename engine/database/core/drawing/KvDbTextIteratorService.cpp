#include "KvDbTextIteratorService.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"

KvSmartPtr<KvDbTextIteratorMaker> kvdbTextIteratorMaker() {
  return kvrxFindService<KvDbTextIteratorMaker>(kvdbTextIteratorMakerService);
}

void kvdbProvideTextIteratorMaker(KvDbTextIteratorMaker* maker) {
  kvrxProvideService(kvdbTextIteratorMakerService, maker);
}

void kvdbWithdrawTextIteratorMaker() { kvrxWithdrawService(kvdbTextIteratorMakerService); }

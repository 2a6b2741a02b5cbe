#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvString.h"

void KvDbDatabaseImpl::startConversionMeter() {
  if (conversionMeter_) conversionMeter_->start(KvString());
}

void KvDbDatabaseImpl::stepConversionMeter() {
  if (conversionMeter_) conversionMeter_->meterProgress();
}

void KvDbDatabaseImpl::stopConversionMeter() {
  if (conversionMeter_) conversionMeter_->stop();
}

#include "KvDbConversionScope.h"

#include <utility>

#include "KvDbDatabase.h"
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

// Follows the conversion scopes rather than the meter's running flag: the header round trip holds
// a scope for exactly as long as it runs the meter, and the writer's object conversion, which
// runs no meter, must report itself as converting as well.
bool KvDbDatabase::isConverting() const { return dbImpl_->conversionDepth_ > 0; }

KvDbConversionScope::KvDbConversionScope(KvDbDatabase* database)
    : impl_(database ? database->databaseImpl() : nullptr) {
  if (impl_) ++impl_->conversionDepth_;
}

KvDbConversionScope::~KvDbConversionScope() {
  if (impl_) --impl_->conversionDepth_;
}

KvDbHostAppProgressMeter* kvdbConversionMeter(const KvDbDatabase* database) {
  return database->databaseImpl()->conversionMeter_.get();
}

void kvdbInstallConversionMeter(KvDbDatabase* database,
                                std::unique_ptr<KvDbHostAppProgressMeter> meter) {
  database->databaseImpl()->conversionMeter_ = std::move(meter);
}

void kvdbStartConversionMeter(KvDbDatabase* database) {
  database->databaseImpl()->startConversionMeter();
}

void kvdbStopConversionMeter(KvDbDatabase* database) {
  database->databaseImpl()->stopConversionMeter();
}

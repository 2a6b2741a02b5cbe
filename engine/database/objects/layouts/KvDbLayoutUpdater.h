// Keeps the layouts in step with the header variables that copy their values: the model
// layout's limits, extents, insertion base and limits check, and the same of the current paper
// layout. One stateless instance serves every database.
#ifndef KV_DB_LAYOUT_UPDATER_H
#define KV_DB_LAYOUT_UPDATER_H

#include "KvDbDatabaseReactor.h"

class KvDbLayoutUpdater : public KvDbDatabaseReactor {
 public:
  static KvDbLayoutUpdater* instance();

  // The instance lives as long as the program: references change nothing.
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  void changedINSBASE(const KvDbDatabase* database) override;
  void changedEXTMIN(const KvDbDatabase* database) override;
  void changedEXTMAX(const KvDbDatabase* database) override;
  void changedLIMMIN(const KvDbDatabase* database) override;
  void changedLIMMAX(const KvDbDatabase* database) override;
  void changedLIMCHECK(const KvDbDatabase* database) override;
  void changedPINSBASE(const KvDbDatabase* database) override;
  void changedPLIMCHECK(const KvDbDatabase* database) override;
  void changedPEXTMIN(const KvDbDatabase* database) override;
  void changedPEXTMAX(const KvDbDatabase* database) override;
  void changedPLIMMIN(const KvDbDatabase* database) override;
  void changedPLIMMAX(const KvDbDatabase* database) override;
  void changedPUCSNAME(const KvDbDatabase* database) override;
  void changedPSLTSCALE(const KvDbDatabase* database) override;

 private:
  KvDbLayoutUpdater() { setWatchesObjects(false); }
};

// Provides and withdraws the step that gives a database the updater (new drawings and full
// reads); run by the objects module.
void kvdbProvideLayoutUpdater();
void kvdbWithdrawLayoutUpdater();

#endif  // KV_DB_LAYOUT_UPDATER_H

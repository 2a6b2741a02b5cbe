#ifndef KV_DWG_R12_TEST_XDATA_TABLES_H
#define KV_DWG_R12_TEST_XDATA_TABLES_H

// Two applications and two layers, as a Release 12 file lists them: ACAD and QM_APP, and the
// layer of handle 2A at index 1; texts in the code page given (ANSI 1252 by default). Shared by
// the extended-data tests and their fuzz target.

#include "KvXDataIteratorImpl.h"

class KvDwgR12TestXDataTables : public KvDwgR12XDataTables {
 public:
  explicit KvDwgR12TestXDataTables(KvCodePage codePage = kvCodePageAnsi1252)
      : codePage_(codePage) {}
  int32_t applicationCount() const override { return 2; }
  KvString applicationName(int32_t index) const override {
    return KvString(index == 0 ? u"ACAD" : u"QM_APP");
  }
  int32_t applicationIndex(const KvString& name) const override {
    return name == KvString(u"ACAD") ? 0 : (name == KvString(u"QM_APP") ? 1 : -1);
  }
  KvDbHandle layerHandle(int32_t index) const override {
    return index == 1 ? KvDbHandle(0x2A) : KvDbHandle();
  }
  int32_t layerIndex(KvDbHandle layer) const override { return layer.value() == 0x2A ? 1 : -1; }
  KvCodePage codePage() const override { return codePage_; }

 private:
  KvCodePage codePage_;
};

#endif  // KV_DWG_R12_TEST_XDATA_TABLES_H

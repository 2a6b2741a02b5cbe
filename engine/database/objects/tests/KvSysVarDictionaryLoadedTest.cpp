// The system-variable dictionary as the loaded modules leave it: every family registered, the
// visual-style variables joining with the objects library whose class they read.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "KvDbDimVarSysVars.h"
#include "KvDbEnvironmentSysVars.h"
#include "KvDbFrameSysVars.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbViewSysVars.h"
#include "KvRxDictionary.h"
#include "KvSysVarInfo.h"

namespace kvsysvardictionaryloadedtest {

namespace {

using SysVarDictionaryLoaded = KvDbObjectsTestRuntime;

}  // namespace

TEST_F(SysVarDictionaryLoaded, HoldsEveryVariableOnceUnderItsUpperCaseName) {
  const KvRxDictionaryPtr variables = kvdbSysVarDict();
  ASSERT_NE(variables.get(), nullptr);
  int32_t count = 0;
  for (KvRxDictionaryIteratorPtr it = variables->createIterator(); !it->finished(); it->advance()) {
    const KvString key = it->currentKey();
    KvString upper = key;
    upper.toUpper();
    EXPECT_EQ(key, upper) << key.toAnsi();
    ++count;
  }
  EXPECT_EQ(count, 469);
  EXPECT_EQ(kvdbSetVarDict()->entryCount(), 0u);
}

}  // namespace kvsysvardictionaryloadedtest

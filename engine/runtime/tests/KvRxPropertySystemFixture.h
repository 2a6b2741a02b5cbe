#ifndef KV_RX_PROPERTY_SYSTEM_FIXTURE_H
#define KV_RX_PROPERTY_SYSTEM_FIXTURE_H

#include <gtest/gtest.h>

#include "KvRxClass.h"
#include "KvRxPropertySystem.h"

// A running property system for each test, with the class of classes registered when no other
// test of the binary has done so.
class KvRxPropertySystemFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    registeredClassOfClasses_ = KvRxClass::staticClass() == nullptr;
    if (registeredClassOfClasses_) KvRxClass::registerClass();
    kvrxInitPropertySystem();
  }
  void TearDown() override {
    kvrxUninitPropertySystem();
    if (registeredClassOfClasses_) KvRxClass::unregisterClass();
  }

 private:
  bool registeredClassOfClasses_ = false;
};

#endif  // KV_RX_PROPERTY_SYSTEM_FIXTURE_H

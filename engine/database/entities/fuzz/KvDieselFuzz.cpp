// libFuzzer target for DIESEL: arbitrary bytes, taken as an expression (each byte one
// character), must evaluate without a crash or a hang, and the output must stay within the
// evaluator's buffer whatever the nesting, the "EVAL" depth or the lengths involved.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvDieselEvaluator.h"

namespace kvdieselfuzz {

// Variables that feed expressions back in, so that "EVAL" and "GETVAR" nest.
class FuzzService : public KvDieselService {
 public:
  bool getVariable(const KvString& name, KvString& value) override {
    if (name == u"LOOP") return value = u"$(EVAL,$(GETVAR,LOOP))", true;
    if (name == u"LONG") return value = KvString(u'x', 300), true;
    return false;
  }
  void getUnitSettings(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e,
                       int32_t* f) override {
    for (int32_t* p : {a, b, c, d, e, f})
      if (p) *p = 2;
  }
  bool getEnvironment(const KvString&, KvString& value) override {
    value.clear();
    return false;
  }
  bool getProperty(const KvString& name, KvString& value) override {
    if (name == u"TITLE") return value = u"$(+,1,1)", true;
    return false;
  }
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string source;
  for (size_t i = 0; i < size; ++i) source += char16_t(data[i]);
  FuzzService service;
  KvDieselEvaluator evaluator(&service);
  std::u16string out;
  evaluator.evaluate(source, out);
  if (out.size() >= size_t(KvDieselEvaluator::kBufferSize)) std::abort();
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "$($(,)\"\"\"+-*/=<>!=AND,OR,XOR,EQ,EVAL,FIX,IF,INDEX,NTH,STRFILL,STRLEN,SUBSTR,UPPER,"
         "EDTIME,GETENV,TIME,GETVAR,LOOP,LONG,ANGTOS,RTOS,GETPROP,TITLE,0,1,2.5,-7,0x1F,010,1e308,"
         "2451545.5,DDDD MONTH YYYY H:MM AM/PM,true,false,";
}

}  // namespace kvdieselfuzz

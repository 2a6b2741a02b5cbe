// DIESEL: the string expression language of reactive text. An expression is text in which calls
// "$(name,argument,...)" are replaced by their results; arguments may hold calls themselves.
// Everything outside the expression (system variables, the environment, drawing properties, unit
// settings) is asked of a KvDieselService.
#ifndef KV_DIESEL_EVALUATOR_H
#define KV_DIESEL_EVALUATOR_H

#include <cstdint>
#include <string>

#include "KvRuntimeTypes.h"
#include "KvString.h"

// What an evaluation may ask of its surroundings. Names come trimmed and upper-cased.
class KvDieselService {
 public:
  virtual ~KvDieselService() = default;
  // The variable's value as text; false when there is no such variable.
  virtual bool getVariable(const KvString& name, KvString& value) = 0;
  // AUNITS, AUPREC, LUNITS, LUPREC, DIMZIN (low byte) and UNITMODE; a null output is skipped.
  virtual void getUnitSettings(int32_t* angularUnits, int32_t* angularPrecision,
                               int32_t* linearUnits, int32_t* linearPrecision,
                               int32_t* zeroSuppression, int32_t* unitMode) = 0;
  // The environment variable's value; false (value empty) when it is not set or not readable.
  virtual bool getEnvironment(const KvString& name, KvString& value) = 0;
  // A drawing property, or a custom one when the name begins with "%"; false when there is none.
  virtual bool getProperty(const KvString& name, KvString& value) = 0;
};

class KvDieselEvaluator {
 public:
  // Every intermediate text and the output are bounded buffers of this many characters, the
  // terminating zero included.
  static constexpr int32_t kBufferSize = 256;
  // Longest output and longest argument list of one call, in characters.
  static constexpr int32_t kMaxText = 236;
  // The name and at most nine arguments.
  static constexpr int32_t kMaxItems = 10;
  // "EVAL" calls active at once on one thread.
  static constexpr int32_t kMaxEvalDepth = 32;
  // Characters of source that one top-level evaluation may read, nested evaluations included:
  // "EVAL" and arguments evaluate texts again, so without a bound a short expression could
  // keep the converter busy for ever.
  static constexpr int64_t kWorkBudget = 4 * 1024 * 1024;

  explicit KvDieselEvaluator(KvDieselService* service) : service_(service) {}

  // Evaluates the source into output (at most kBufferSize - 1 characters). 0: the whole source
  // was evaluated; -1: it ended inside a quoted string; a positive count: the characters of the
  // source read when an error stopped the evaluation (the output then ends in the error text).
  int32_t evaluate(std::u16string_view source, std::u16string& output);

  // The number as DIESEL prints it: "%.12f" without trailing zeros (3, 2.5, 0.333333333333).
  static std::u16string formatReal(double value);

 private:
  enum class Call { kDone, kError, kMalformed };
  int32_t evaluateNested(std::u16string_view source, std::u16string& output);
  Call callFunction(std::u16string_view source, size_t& position, std::u16string& result);
  bool argumentAsText(const std::u16string& argument, std::u16string& text);
  bool argumentAsReal(const std::u16string& argument, double& value);
  bool argumentAsInteger(const std::u16string& argument, int32_t& value);
  // A handler's answer: 1 done, 2 done with an error text written, 0 failed.
  int32_t runFunction(int32_t index, int32_t count, const std::u16string* args,
                      std::u16string& result);
  int32_t editTime(int32_t count, const std::u16string* args, std::u16string& result);
  int32_t formatUnits(bool angle, int32_t count, const std::u16string* args,
                      std::u16string& result);

  KvDieselService* service_;
  int64_t work_ = 0;
  int32_t nesting_ = 0;
};

#endif  // KV_DIESEL_EVALUATOR_H

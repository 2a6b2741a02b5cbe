// The substitutor every graphics-cache filer owns: while a cache file is read, the objects made
// anew are announced under the keys they were written with, and the members that held those keys
// are written once their key's object is known.
#ifndef KV_GS_FILER_SUBSTITUTOR_IMPL_H
#define KV_GS_FILER_SUBSTITUTOR_IMPL_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvGsFiler.h"
#include "KvRxObject.h"

class KvGsFiler_SubstitutorImpl : public KvRxObject, public KvGsFiler::Substitutor {
 public:
  // Adds one reference to the object the place holds after the copy.
  class KvRxObjectSubstitutionActuator : public KvGsFiler::SubstitutionActuator {
   public:
    void substitute(void* place, const void* value, KvGsFiler::Copier copier) const override;
  };

  static const KvGsFiler::SubstitutionActuator& plainActuator();
  static const KvGsFiler::SubstitutionActuator& objectActuator();

  KvGsFiler_SubstitutorImpl() = default;
  ~KvGsFiler_SubstitutorImpl() override;

  void setValue(const void* key, const void* value, int32_t keySize, bool store, bool substitute,
                Kind kind = nullptr) override;
  void requestSubstitution(void* place, const KvGsFiler::SubstitutionActuator* actuator,
                           const void* key, int32_t keySize, bool store, bool substitute,
                           Kind kind = nullptr) override;
  void requestObjectSubstitution(void* place, const void* key, bool store, bool substitute,
                                 Kind kind = nullptr) override;
  void requestPlainSubstitution(void* place, const void* key, int32_t keySize, bool store,
                                bool substitute, Kind kind = nullptr) override;
  void clear(const void* key, int32_t keySize) override;
  void substitute(const void* key, int32_t keySize, bool clear) override;
  int64_t unresolvedRequests() const override;

 private:
  // Keys up to 8 bytes, compared byte by byte from the first as unsigned values; values are
  // addresses.
  using Key = std::array<uint8_t, 8>;
  static_assert(sizeof(void*) <= sizeof(Key));
  struct Value {
    Key bytes{};
    Kind kind = nullptr;
  };
  struct Request {
    void* place = nullptr;
    const KvGsFiler::SubstitutionActuator* actuator = nullptr;
    Kind kind = nullptr;
    bool answered = false;
  };
  using ValueMap = std::map<Key, Value>;
  using RequestMap = std::map<Key, std::vector<Request>>;

  static bool validSize(int32_t keySize) { return keySize == 4 || keySize == 8; }
  static Key keyOf(const void* key, int32_t keySize);
  static Key valueOf(const void* value);
  static KvGsFiler::Copier copierOf(int32_t keySize);
  // Applies the requests of one key that the value's kind answers.
  static void apply(std::vector<Request>& requests, const Value& value, int32_t keySize);
  void discard(RequestMap& requests);

  std::map<int32_t, std::unique_ptr<ValueMap>> values_;
  std::map<int32_t, std::unique_ptr<RequestMap>> requests_;
  int64_t discardedUnanswered_ = 0;
};

#endif  // KV_GS_FILER_SUBSTITUTOR_IMPL_H

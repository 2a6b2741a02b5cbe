#include "KvGsFiler_SubstitutorImpl.h"

#include <cstring>

namespace {

// Values are the addresses of objects made while reading, so they are copied at the width of a
// pointer whatever the width of the key they were filed under.
void copyAddress(void* place, const void* value) { std::memcpy(place, value, sizeof(void*)); }

const KvGsFiler::SubstitutionActuator gPlainActuator;
const KvGsFiler_SubstitutorImpl::KvRxObjectSubstitutionActuator gObjectActuator;

}  // namespace

void KvGsFiler_SubstitutorImpl::KvRxObjectSubstitutionActuator::substitute(
    void* place, const void* value, KvGsFiler::Copier copier) const {
  copier(place, value);
  KvRxObject* object = nullptr;
  std::memcpy(&object, place, sizeof object);
  if (object) object->addReference();
}

const KvGsFiler::SubstitutionActuator& KvGsFiler_SubstitutorImpl::plainActuator() {
  return gPlainActuator;
}
const KvGsFiler::SubstitutionActuator& KvGsFiler_SubstitutorImpl::objectActuator() {
  return gObjectActuator;
}

KvGsFiler_SubstitutorImpl::~KvGsFiler_SubstitutorImpl() { clear(nullptr, 0); }

KvGsFiler_SubstitutorImpl::Key KvGsFiler_SubstitutorImpl::keyOf(const void* key, int32_t keySize) {
  Key bytes{};
  std::memcpy(bytes.data(), key, size_t(keySize));
  return bytes;
}

KvGsFiler::Copier KvGsFiler_SubstitutorImpl::copierOf(int32_t) { return copyAddress; }

KvGsFiler_SubstitutorImpl::Key KvGsFiler_SubstitutorImpl::valueOf(const void* value) {
  Key bytes{};
  std::memcpy(bytes.data(), value, sizeof(void*));
  return bytes;
}

void KvGsFiler_SubstitutorImpl::apply(std::vector<Request>& requests, const Value& value,
                                      int32_t keySize) {
  const KvGsFiler::Copier copier = copierOf(keySize);
  for (Request& request : requests) {
    // A value of another kind leaves the place as it is: the request stays unanswered.
    if (request.kind != value.kind) continue;
    request.actuator->substitute(request.place, value.bytes.data(), copier);
    request.answered = true;
  }
}

void KvGsFiler_SubstitutorImpl::discard(RequestMap& requests) {
  for (const auto& entry : requests)
    for (const Request& request : entry.second)
      if (!request.answered) ++discardedUnanswered_;
  requests.clear();
}

void KvGsFiler_SubstitutorImpl::setValue(const void* key, const void* value, int32_t keySize,
                                         bool store, bool substitute, Kind kind) {
  if (!validSize(keySize)) return;
  if (store && key && value) {
    auto& map = values_[keySize];
    if (!map) map = std::make_unique<ValueMap>();
    (*map)[keyOf(key, keySize)] = Value{valueOf(value), kind};
  }
  if (!substitute) return;
  const auto requestsOfSize = requests_.find(keySize);
  if (requestsOfSize == requests_.end() || !requestsOfSize->second) return;
  RequestMap& requests = *requestsOfSize->second;
  if (key) {
    const auto waiting = requests.find(keyOf(key, keySize));
    if (waiting == requests.end()) return;
    if (value) {
      apply(waiting->second, Value{valueOf(value), kind}, keySize);
      return;
    }
    const auto valuesOfSize = values_.find(keySize);
    if (valuesOfSize == values_.end() || !valuesOfSize->second) return;
    const auto stored = valuesOfSize->second->find(waiting->first);
    if (stored != valuesOfSize->second->end()) apply(waiting->second, stored->second, keySize);
    return;
  }
  this->substitute(nullptr, keySize, false);
}

void KvGsFiler_SubstitutorImpl::requestSubstitution(void* place,
                                                    const KvGsFiler::SubstitutionActuator* actuator,
                                                    const void* key, int32_t keySize, bool store,
                                                    bool substitute, Kind kind) {
  if (!validSize(keySize) || !place || !key || !actuator) return;
  const Key k = keyOf(key, keySize);
  if (substitute) {
    const auto valuesOfSize = values_.find(keySize);
    if (valuesOfSize != values_.end() && valuesOfSize->second) {
      const auto stored = valuesOfSize->second->find(k);
      if (stored != valuesOfSize->second->end() && stored->second.kind == kind) {
        actuator->substitute(place, stored->second.bytes.data(), copierOf(keySize));
        return;
      }
    }
  }
  if (!store) return;
  auto& map = requests_[keySize];
  if (!map) map = std::make_unique<RequestMap>();
  auto& list = (*map)[k];
  for (const Request& request : list)
    if (request.place == place) return;
  list.push_back(Request{place, actuator, kind, false});
}

void KvGsFiler_SubstitutorImpl::requestObjectSubstitution(void* place, const void* key, bool store,
                                                          bool substitute, Kind kind) {
  requestSubstitution(place, &objectActuator(), key, 4, store, substitute, kind);
}

void KvGsFiler_SubstitutorImpl::requestPlainSubstitution(void* place, const void* key,
                                                         int32_t keySize, bool store,
                                                         bool substitute, Kind kind) {
  requestSubstitution(place, &plainActuator(), key, keySize, store, substitute, kind);
}

void KvGsFiler_SubstitutorImpl::clear(const void* key, int32_t keySize) {
  if (keySize == 0) {
    std::vector<int32_t> sizes;
    for (const auto& entry : values_)
      sizes.push_back(entry.first);
    for (int32_t size : sizes)
      clear(key, size);
    sizes.clear();
    for (const auto& entry : requests_)
      sizes.push_back(entry.first);
    for (int32_t size : sizes)
      clear(key, size);
    return;
  }
  if (!validSize(keySize)) return;
  if (!key) {
    values_.erase(keySize);
    requests_.erase(keySize);
    return;
  }
  const Key k = keyOf(key, keySize);
  if (const auto v = values_.find(keySize); v != values_.end() && v->second) v->second->erase(k);
  if (const auto r = requests_.find(keySize); r != requests_.end() && r->second)
    r->second->erase(k);
}

void KvGsFiler_SubstitutorImpl::substitute(const void* key, int32_t keySize, bool clearFlag) {
  if (keySize == 0) {
    std::vector<int32_t> sizes;
    for (const auto& entry : values_)
      sizes.push_back(entry.first);
    for (int32_t size : sizes)
      substitute(key, size, clearFlag);
    if (clearFlag) {
      sizes.clear();
      for (const auto& entry : requests_)
        sizes.push_back(entry.first);
      for (int32_t size : sizes)
        substitute(key, size, clearFlag);
    }
    return;
  }
  if (!validSize(keySize)) return;
  ValueMap* values = nullptr;
  if (const auto v = values_.find(keySize); v != values_.end()) values = v->second.get();
  RequestMap* requests = nullptr;
  if (const auto r = requests_.find(keySize); r != requests_.end()) requests = r->second.get();
  if (key) {
    const Key k = keyOf(key, keySize);
    if (values && requests) {
      const auto stored = values->find(k);
      const auto waiting = requests->find(k);
      if (stored != values->end() && waiting != requests->end())
        apply(waiting->second, stored->second, keySize);
    }
    if (clearFlag) {
      if (values) values->erase(k);
      if (requests) {
        if (const auto waiting = requests->find(k); waiting != requests->end()) {
          for (const Request& request : waiting->second)
            if (!request.answered) ++discardedUnanswered_;
          requests->erase(waiting);
        }
      }
    }
    return;
  }
  if (values && requests) {
    // Both maps are sorted by the key's bytes: one walk pairs them in key order.
    auto stored = values->begin();
    for (auto& waiting : *requests) {
      while (stored != values->end() && stored->first < waiting.first)
        ++stored;
      if (stored == values->end()) break;
      if (stored->first == waiting.first) apply(waiting.second, stored->second, keySize);
    }
  }
  if (clearFlag) {
    if (requests) discard(*requests);
    values_.erase(keySize);
    requests_.erase(keySize);
  }
}

int64_t KvGsFiler_SubstitutorImpl::unresolvedRequests() const {
  int64_t count = discardedUnanswered_;
  for (const auto& size : requests_)
    if (size.second)
      for (const auto& entry : *size.second)
        for (const Request& request : entry.second)
          if (!request.answered) ++count;
  return count;
}

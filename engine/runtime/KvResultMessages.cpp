#include "KvResultMessages.h"

#include "KvString.h"

namespace {

constexpr const KvChar* kMessages[] = {
#include "KvResultMessages.inc"
};
constexpr int32_t kMessageCount = int32_t(sizeof kMessages / sizeof kMessages[0]);
static_assert(kMessageCount == 901);

}  // namespace

const KvChar* kvrxMessageText(int32_t id) {
  return id >= 0 && id < kMessageCount ? kMessages[id] : nullptr;
}

KvString kvrxFormatMessageV(int32_t id, va_list* args) {
  KvString text;
  const KvChar* entry = kvrxMessageText(id);
  if (!entry) {
    text.setFormatted(u"Unknown message (code: %d)", id);
  } else if (args) {
    va_list pass;
    va_copy(pass, *args);
    text.setFormattedV(entry, pass);
    va_end(pass);
  } else {
    text = KvStaticString(entry);
  }
  return text;
}

KvString kvrxFormatMessage(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  KvString text;
  try {
    text = kvrxFormatMessageV(id, &args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}

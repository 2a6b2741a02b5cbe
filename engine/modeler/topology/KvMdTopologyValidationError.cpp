#include "KvMdTopologyValidationError.h"

#include <string>

#include "KvMdTopology.h"

namespace {

constexpr const KvChar* kMessages[] = {
#define KV_MD_TOPOLOGY_ERROR(code, name, message) message,
#include "KvMdTopologyErrorCodes.inc"
#undef KV_MD_TOPOLOGY_ERROR
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == size_t(kMdTopologyErrorCodeCount));

// The table lists every code once and in order, so a code indexes its own message.
constexpr bool codesRunInOrder() {
  int32_t expected = 0;
#define KV_MD_TOPOLOGY_ERROR(code, name, message) \
  if (code != expected++) return false;
#include "KvMdTopologyErrorCodes.inc"
#undef KV_MD_TOPOLOGY_ERROR
  return true;
}
static_assert(codesRunInOrder());

}  // namespace

KvString kvmdTopologyErrorMessage(int32_t code) {
  if (code >= 0 && code < kMdTopologyErrorCodeCount) return KvString(kMessages[code]);
  KvString text;
  text.setFormatted(u"Unknown message (code: %d)", int(code));
  return text;
}

KvString KvMdTopologyValidationError::codeText() const { return kvmdTopologyErrorMessage(code); }

KvString KvMdTopologyValidationError::topologyText() const {
  std::string labels;
  for (const KvMdTopology* topology : topologies) {
    if (!labels.empty()) labels += ' ';
    labels += kvmdTopologyLabel(topology);
  }
  // Labels are a letter, digits and a sign: ASCII in every code page.
  std::u16string wide(labels.begin(), labels.end());
  return KvString(std::u16string_view(wide));
}

KvString KvMdTopologyValidationError::text() const {
  KvString result = codeText();
  result += u": ";
  result += topologyText();
  return result;
}

// Per-viewport layer override records as the tests build and read them: blocks of
// 102 "{<tag>", 335 <viewport>, <value>, 102 "}".
#ifndef KV_LAYER_OVERRIDE_TEST_SUPPORT_H
#define KV_LAYER_OVERRIDE_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"
#include "KvResBuf.h"

using KvTestItems = std::vector<KvResBufPtr>;

inline KvTestItems kvTestOverrideBlock(const KvChar* tag, KvDbObjectId viewport,
                                       KvResBufPtr value) {
  return {KvResBuf::createWithString(102, tag), KvResBuf::createWithObjectId(335, viewport),
          std::move(value), KvResBuf::createWithString(102, u"}")};
}

inline KvTestItems operator+(KvTestItems a, const KvTestItems& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The items linked in order; null for none.
inline KvResBufPtr kvTestChainOf(const KvTestItems& items) {
  for (size_t i = 1; i < items.size(); ++i)
    items[i - 1]->linkNext(items[i].get());
  return items.empty() ? KvResBufPtr() : items.front();
}

// The items as "code:value" texts: 102 texts, integers of the 16- and 32-bit codes the records
// use (70, 370, 420, 440), handles of everything else.
inline std::vector<std::string> kvTestOverrideTexts(const KvResBufPtr& chain) {
  std::vector<std::string> out;
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
    std::string value;
    switch (item->groupCode()) {
      case 102:
        value = item->stringValue().toAnsi();
        break;
      case 70:
      case 370:
      case 420:
      case 440:
        value = std::to_string(item->intValue());
        break;
      default:
        value = std::to_string(item->handleValue().value());
    }
    out.push_back(std::to_string(item->groupCode()) + ":" + value);
  }
  return out;
}

#endif  // KV_LAYER_OVERRIDE_TEST_SUPPORT_H

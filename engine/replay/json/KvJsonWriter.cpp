#include "KvJsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "KvArray.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvJsonData.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

using KvJsonData::JNode;
using KvJsonData::JProperty;
using KvJsonData::JValue;

namespace {
// Trees come from the program's own encoders, but nothing bounds how deep one nests; past this
// depth the recursion of the writer would endanger the stack, so the write stops with an error.
constexpr int32_t kMaxWriteDepth = 10000;
}  // namespace

std::string kvJsonEscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        // Not copied raw as other controls might be: a JSON string may hold no raw control
        // character, and the trace-event file must stay strict JSON.
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04X", unsigned(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

KvJsonWriter::KvJsonWriter() { std::memset(indentation_, ' ', sizeof indentation_); }

void KvJsonWriter::write(const JNode* root, KvStreamBuf& stream) {
  if (!root) throw KvError(eInvalidInput, "Null node");
  stream_ = &stream;
  std::memset(indentation_, ' ', sizeof indentation_);
  prepareIds(root);
  depth_ = 0;
  compact_ = false;
  pendingIndent_ = true;
  writeNode(root);
  writeText("\n", 1);
}

void KvJsonWriter::prepareIds(const JNode* root) {
  ids_.setMissing(0);
  ids_.clear();
  ids_.add(nullptr, -1);
  collectLinkTargets(root, 0);
  ids_.resolve(true);
  for (size_t i = 0; i < ids_.entryCount(); ++i)
    ids_.entryAt(i).value = int32_t(i);
}

void KvJsonWriter::collectLinkTargets(const JNode* node, int32_t level) {
  if (level > kMaxWriteDepth) throw KvError(eInvalidInput, "JSON tree nested too deeply");
  for (const JProperty* p = node->first(); p; p = node->after(p)) {
    const JValue& value = p->value();
    if (value.type() == KvJsonData::kObject || value.type() == KvJsonData::kArray) {
      if (value.node()) collectLinkTargets(value.node(), level + 1);
    } else if (value.type() == KvJsonData::kLink && value.node()) {
      ids_.add(value.node(), -1);
    }
  }
}

void KvJsonWriter::writeText(const char* text, size_t length) {
  if (pendingIndent_) {
    const int64_t spaces = std::min<int64_t>(2 * int64_t(depth_), sizeof indentation_);
    if (spaces > 0) stream_->writeBytes(indentation_, uint32_t(spaces));
    pendingIndent_ = false;
  }
  if (length) stream_->writeBytes(text, uint32_t(length));
}

void KvJsonWriter::writeText(const char* text) { writeText(text, std::strlen(text)); }

void KvJsonWriter::writeBreak() {
  if (compact_) {
    writeText(" ", 1);
  } else {
    writeText("\n", 1);
    pendingIndent_ = true;
  }
}

void KvJsonWriter::writeIdentity(const JNode* target) {
  const int32_t id = ids_.lookup(target);
  if (target && id == 0)
    throw KvError(eInvalidInput, "Trying to write weak link which was missed during preprocessing");
  std::snprintf(scratch_, sizeof scratch_, "\"#%08X\"", unsigned(id));
  writeText(scratch_);
}

void KvJsonWriter::writeNode(const JNode* node) {
  const bool savedCompact = compact_;
  if (node->isCompact()) compact_ = true;
  writeText(node->isArray() ? "[" : "{", 1);
  writeBreak();
  ++depth_;
  if (depth_ > kMaxWriteDepth) throw KvError(eInvalidInput, "JSON tree nested too deeply");
  if (ids_.lookup(node) != 0) {
    writeText("id: ");
    writeIdentity(node);
    writeText(",", 1);
    writeBreak();
  }
  for (const JProperty* p = node->first(); p; p = node->after(p)) {
    if (p->name()) {
      writeText(p->name());
      writeText(": ", 2);
    }
    writeValue(p->value());
    if (!compact_ || node->after(p)) writeText(",", 1);
    writeBreak();
  }
  --depth_;
  writeText(node->isArray() ? "]" : "}", 1);
  compact_ = savedCompact;
}

void KvJsonWriter::writeValue(const JValue& value) {
  switch (value.type()) {
    case KvJsonData::kNone:
      writeText("undefined");
      break;
    case KvJsonData::kString: {
      KvArray<char> utf8;
      const KvChar* text = value.string();
      int32_t length = 0;
      while (text && text[length])
        ++length;
      if (length) kvrxWideToUtf8(text, length, utf8);
      // The conversion leaves a terminating zero in the array.
      const size_t bytes = utf8.length() > 0 ? size_t(utf8.length() - 1) : 0;
      // Escaped, unlike a plain copy of the bytes: a quote or backslash inside would end the
      // string early or start an escape, and the text would read back as other data.
      const std::string escaped = kvJsonEscapeString(std::string_view(utf8.data(), bytes));
      writeText("\"", 1);
      writeText(escaped.data(), escaped.size());
      writeText("\"", 1);
      break;
    }
    case KvJsonData::kNumber: {
      const double x = value.number();
      if (std::fabs(x) < 2147483647.0 && x == double(int32_t(x))) {
        std::snprintf(scratch_, sizeof scratch_, "%d", int(int32_t(x)));
      } else {
        kvrxFormatDoubleNarrow(scratch_, sizeof scratch_, x, 'g', 17, 0);
      }
      writeText(scratch_);
      break;
    }
    case KvJsonData::kBool:
      writeText(value.boolean() ? "true" : "false");
      break;
    case KvJsonData::kObject:
    case KvJsonData::kArray:
      if (value.node())
        writeNode(value.node());
      else
        writeText("undefined");
      break;
    case KvJsonData::kLink:
      writeIdentity(value.node());
      break;
    default:
      break;
  }
}

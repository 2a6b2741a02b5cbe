#include "KvReplayRecord.h"

#include <cmath>
#include <cstdio>

#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvJsonData.h"

namespace KvReplay {

namespace {

const char* const kSectionOrder[] = {"operator", "verdict", "input", "reference", "output"};

// The position of a root property in the record's order.
int orderOf(const char* name) {
  for (int i = 0; i < 5; ++i)
    if (std::string(kSectionOrder[i]) == name) return i;
  return -1;
}

std::string narrowOf(const KvChar* text) {
  if (!text) return std::string();
  return KvString(text).toAnsi();
}

std::string numberText(double x, int precision) {
  char buffer[kvrxFormatDoubleBufferSize];
  kvrxFormatDoubleNarrow(buffer, sizeof buffer, x, 'g', precision, 0);
  return buffer;
}

// The comparison proper, with the report as narrow text.
bool compareNodes(KvJsonData::NodeCursor& a, KvJsonData::NodeCursor& b, std::string& report,
                  double tolerance) {
  using KvJsonData::JProperty;
  a.skip(a.entry());
  b.skip(b.entry());
  // Each turn moves both cursors one property on; the properties are a finite ring.
  for (;;) {
    JProperty* p = a.entry().position;
    JProperty* q = b.entry().position;
    if (p) a.skip(a.entry());
    if (q) b.skip(b.entry());
    if (!p && !q) return true;
    if (p && !q) {
      report += a.pathText(true) + ": old result contains more data.\n";
      return false;
    }
    if (!p && q) {
      report += b.pathText(true) + ": new result contains more data.\n";
      return false;
    }
    const char* pn = p->name();
    const char* qn = q->name();
    const bool sameName = (!pn && !qn) || (pn && qn && std::string(pn) == qn);
    if (!sameName) {
      report += a.pathText(true) + ": different property names \"" + (pn ? pn : "") + "\" != \"" +
                (qn ? qn : "") + "\".\n";
      return false;
    }
    const KvJsonData::JValue& x = p->value();
    const KvJsonData::JValue& y = q->value();
    if (x.type() != y.type()) {
      report += a.pathText(true) + ": different property types " + std::to_string(x.type()) +
                " != " + std::to_string(y.type()) + ".\n";
      return false;
    }
    std::string difference;
    switch (x.type()) {
      case KvJsonData::kNone:
        // Two absent values are the same absence: a tree compared with itself must match.
        break;
      case KvJsonData::kString:
        if (KvString(x.string() ? x.string() : u"")
                .compareCodeUnits(KvString(y.string() ? y.string() : u"")) != 0)
          difference = narrowOf(x.string()) + " != " + narrowOf(y.string());
        break;
      case KvJsonData::kNumber: {
        const double old = x.number();
        const double now = y.number();
        const double d = std::fabs(old - now);
        const double bound = tolerance * std::fmax(std::fmax(std::fabs(old), std::fabs(now)), 1.0);
        // NaN on either side is a difference too.
        if (!(d <= bound))
          difference = numberText(old, 12) + " != " + numberText(now, 12) +
                       " (diff = " + numberText(d, 6) + " < " + numberText(bound, 6) + ")";
        break;
      }
      case KvJsonData::kBool:
        if (x.boolean() != y.boolean())
          difference = std::string(x.boolean() ? "true" : "false") +
                       " != " + (y.boolean() ? "true" : "false");
        break;
      case KvJsonData::kObject:
      case KvJsonData::kArray: {
        a.enterNode(x.node());
        b.enterNode(y.node());
        std::string inner;
        const bool same = compareNodes(a, b, inner, tolerance);
        a.exitNode();
        b.exitNode();
        report += inner;
        if (!same) return false;
        break;
      }
      case KvJsonData::kLink:
        break;
      default:
        difference = "unknown type";
        break;
    }
    if (!difference.empty()) {
      report += a.pathText(true) + ": different value [" + difference + "].\n";
      return false;
    }
  }
}

}  // namespace

const KvReplayNumberName kvReplayVerdictNames[] = {
    {0, "success"}, {1, "notinitialized"}, {3, "validationfailed"}, {4, "runfailed"}, {0, nullptr},
};

const KvReplayNumberName kvReplaySectionNames[] = {
    {kSectionInput, "input"},
    {kSectionOutput, "output"},
    {kSectionReference, "reference"},
    {0, nullptr},
};

namespace {
const char* nameOfNumber(const KvReplayNumberName* table, int32_t number) {
  for (; table->name; ++table)
    if (table->number == number) return table->name;
  return nullptr;
}
}  // namespace

const char* kvReplayVerdictName(int32_t verdict) {
  return nameOfNumber(kvReplayVerdictNames, verdict);
}

const char* kvReplaySectionName(int32_t section) {
  return nameOfNumber(kvReplaySectionNames, section);
}

ReplayRecord::ReplayRecord(Operator& op)
    : document_(std::make_unique<KvJsonData::JFile>(true)),
      root_(document_->root()),
      op_(op),
      operatorName_(op.name()) {
  root_->insertBefore(*document_, "operator", nullptr).setString(*document_, operatorName_.c_str());
}

ReplayRecord::~ReplayRecord() = default;

void ReplayRecord::setVerdict(int32_t verdict) {
  KvJsonData::JProperty* property = KvJsonData::findProperty(root_, "verdict", nullptr);
  const char* name = kvReplayVerdictName(verdict);
  const KvString text(name ? name : "", kvCodePageUtf8);
  if (property) {
    property->value().setString(*document_, text.c_str());
    return;
  }
  KvJsonData::JProperty* after = KvJsonData::findProperty(root_, "operator", nullptr);
  root_->insertAfter(*document_, "verdict", after).setString(*document_, text.c_str());
}

void ReplayRecord::setInput() {
  KvJsonData::JNode* node = op_.writeInput(*document_);
  if (!node) throw KvError(eInvalidInput, "Input is empty");
  setSection(kSectionInput, node);
}

void ReplayRecord::setOutput(bool asReference, bool remove) {
  KvJsonData::JNode* node = remove ? nullptr : op_.writeOutput(*document_, asReference);
  setSection(asReference ? kSectionReference : kSectionOutput, node);
}

void ReplayRecord::setSection(int32_t section, KvJsonData::JNode* node) {
  const char* name = kvReplaySectionName(section);
  if (!name) {
    char text[64];
    std::snprintf(text, sizeof text, "Unknown section %d", int(section));
    throw KvError(eInvalidInput, text);
  }
  KvJsonData::JProperty* property = KvJsonData::findProperty(root_, name, nullptr);
  if (!node) {
    if (property) root_->unlink(property);
    return;
  }
  if (!property) {
    KvJsonData::JProperty* after = nullptr;
    for (int i = orderOf(name) - 1; i >= 0 && !after; --i)
      after = KvJsonData::findProperty(root_, kSectionOrder[i], nullptr);
    root_->insertAfter(*document_, name, after).setObject(node);
    return;
  }
  property->value().setObject(node);
}

Verdict ReplayRecord::validate() { return op_.validate(); }

void compareJsonData(KvJsonData::NodeCursor& oldTree, KvJsonData::NodeCursor& newTree,
                     Verdict& result, double tolerance) {
  result.ok = true;
  std::string report;
  result.ok = compareNodes(oldTree, newTree, report, tolerance);
  if (!report.empty()) {
    KvString text = result.message;
    text += KvString(report.c_str(), kvCodePageUtf8);
    result.message = text;
  }
}

Verdict compareOperatorOutputs(const Operator& op, KvJsonData::JNode* first,
                               KvJsonData::JNode* second, double tolerance) {
  std::unique_ptr<KvJsonData::JFile> present;
  KvJsonData::JNode* oldNode = second ? second : first;
  KvJsonData::JNode* newNode = first;
  if (!second) {
    present = std::make_unique<KvJsonData::JFile>(true);
    newNode = op.writeOutput(*present, false);
  }
  Verdict result;
  // A side without a tree has nothing a cursor could stand on.
  if (!oldNode || !newNode) {
    result.ok = !oldNode && !newNode;
    if (!result.ok)
      result.message =
          oldNode ? u"(NULL): new result is empty.\n" : u"(NULL): old result is empty.\n";
    return result;
  }
  KvJsonData::NodeCursor a, b;
  a.resetTo(oldNode);
  b.resetTo(newNode);
  compareJsonData(a, b, result, tolerance);
  return result;
}

}  // namespace KvReplay

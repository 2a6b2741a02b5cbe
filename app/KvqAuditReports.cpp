#include "KvqAuditReports.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "KvHostPath.h"

namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The position of the first "(HEX)" in the text at or after from, or npos.
size_t handleInParentheses(const std::string& text, size_t from, size_t& end) {
  for (size_t open = text.find('(', from); open != std::string::npos;
       open = text.find('(', open + 1)) {
    size_t at = open + 1;
    while (at < text.size() && isHexDigit(text[at]))
      ++at;
    if (at > open + 1 && at < text.size() && text[at] == ')') {
      end = at + 1;
      return open;
    }
  }
  return std::string::npos;
}

// The class of an object description at the start of the text: "Class(HEX)" or "Class HEX".
std::string describedClass(const std::string& text) {
  size_t end = 0;
  const size_t open = handleInParentheses(text, 0, end);
  if (open != std::string::npos && open > 0 && end == text.size()) return text.substr(0, open);
  const size_t space = text.rfind(' ');
  if (space != std::string::npos && space > 0 && space + 1 < text.size() &&
      std::all_of(text.begin() + long(space) + 1, text.end(), isHexDigit))
    return text.substr(0, space);
  return std::string();
}

// The class of the first object described inside the text ("... AcDbHatch(66A5) ...").
std::string classInside(const std::string& text) {
  size_t end = 0;
  for (size_t open = handleInParentheses(text, 0, end); open != std::string::npos;
       open = handleInParentheses(text, end, end)) {
    size_t start = open;
    while (start > 0 && isNameChar(text[start - 1]))
      --start;
    if (start < open) return text.substr(start, open - start);
  }
  return std::string();
}

// The text without its "(HEX)" handles, each with one space beside it.
std::string withoutHandles(std::string text) {
  size_t end = 0;
  for (size_t open = handleInParentheses(text, 0, end); open != std::string::npos;
       open = handleInParentheses(text, open, end)) {
    if (open > 0 && text[open - 1] == ' ')
      --open;
    else if (open == 0 && end < text.size() && text[end] == ' ')
      ++end;
    text.erase(open, end - open);
  }
  return text;
}

// As a message shows it.
std::string bytesOf(const KvString& text) { return kvHostShown(text); }

}  // namespace

void KvqAuditGroups::add(const std::string& name, const std::string& value) {
  std::string kind = describedClass(name);
  if (kind.empty()) kind = classInside(value);
  if (kind.empty()) kind = name.empty() ? std::string("?") : name;
  Group& group = groups_[{kind, withoutHandles(value)}];
  if (group.count == 0) group.first = met_++;
  ++group.count;
  ++count_;
}

void KvqAuditGroups::addAll(const KvqAuditGroups& other) {
  using Entry = std::pair<const std::pair<std::string, std::string>*, const Group*>;
  std::vector<Entry> inOrder;
  for (const auto& [key, group] : other.groups_)
    inOrder.emplace_back(&key, &group);
  std::sort(inOrder.begin(), inOrder.end(),
            [](const Entry& a, const Entry& b) { return a.second->first < b.second->first; });
  for (const auto& [key, from] : inOrder) {
    Group& group = groups_[*key];
    if (group.count == 0) group.first = met_++;
    group.count += from->count;
  }
  count_ += other.count_;
}

std::string KvqAuditGroups::summary() const {
  using Entry = std::pair<const std::pair<std::string, std::string>*, const Group*>;
  std::vector<Entry> sorted;
  for (const auto& [key, group] : groups_)
    sorted.emplace_back(&key, &group);
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
    if (a.second->count != b.second->count) return a.second->count > b.second->count;
    return a.second->first < b.second->first;
  });
  std::string text;
  int64_t more = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& [key, group] = sorted[i];
    if (i >= kNamedGroups) {
      more += group->count;
      continue;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(group->count) + " " + key->first;
    if (!key->second.empty()) text += " (" + key->second + ")";
  }
  if (more > 0) text += ", and " + std::to_string(more) + " more";
  return text;
}

void KvqAuditReports::printErrorText(const KvString& name, const KvString& value,
                                     const KvString&, const KvString&) {
  since_.push_back({bytesOf(name), bytesOf(value), numFixes()});
}

void KvqAuditReports::addUnfixed(KvqAuditGroups& groups) const {
  int32_t credit = 0;
  int32_t fixesAfter = numFixes();
  std::vector<const Report*> unfixed;
  for (auto report = since_.rbegin(); report != since_.rend(); ++report) {
    credit += fixesAfter - report->fixesBefore;
    fixesAfter = report->fixesBefore;
    if (credit > 0)
      --credit;
    else
      unfixed.push_back(&*report);
  }
  for (auto report = unfixed.rbegin(); report != unfixed.rend(); ++report)
    groups.add((*report)->name, (*report)->value);
}

void KvqAuditReports::printInfo(const KvString&) {
  // A recovery's audit opens with a line of its own, before it audits the first object: what was
  // reported until then came from the read.
  if (numAudited() != 0) return;
  addUnfixed(read_);
  since_.clear();
}

KvqAuditGroups KvqAuditReports::unfixedReports() const {
  KvqAuditGroups groups = read_;
  addUnfixed(groups);
  return groups;
}

KvqAuditGroups KvqAuditReports::auditReports() const {
  KvqAuditGroups groups;
  for (const Report& report : since_)
    groups.add(report.name, report.value);
  return groups;
}

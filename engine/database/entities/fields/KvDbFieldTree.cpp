// The field tree of a text with embedded field codes: one text field ("_text") whose code is the
// text with each embedded field replaced by a child reference, and a child field per embedded
// field. A field with exactly one nested field (or a chain of single nestings) keeps it inline;
// a field with several nested fields side by side gets them as children of its own.
#include <set>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbObjectFields.h"
#include "KvFdFieldEngine.h"

namespace {

using Text = std::u16string;

// Texts handed in come from drawings: the tree they make is bounded in depth, in the number of
// fields and in length, so that neither recursion nor the reference replacement can run away.
constexpr size_t kMaxTextUnits = size_t(1) << 18;
constexpr size_t kMaxFields = size_t(kvdbMaxFieldsWalked);
constexpr int kMaxNesting = kvdbMaxFieldNesting - 1;

const char16_t kStart[] = u"%<\\";
const char16_t kEnd[] = u">%";

struct FieldTextNode {
  Text code;
  Text codeWithReferences;
  KvDbFieldPtr field;
  std::vector<FieldTextNode> children;
};

// A matched pair of markers: the start of "%<\" and the start of its ">%".
struct Span {
  size_t start = 0;
  size_t end = 0;
  std::vector<Span> inner;
  bool isChain() const { return inner.empty() || (inner.size() == 1 && inner[0].isChain()); }
};

class FieldTextParser {
 public:
  FieldTextParser(const KvString& text, KvDbDatabase* database)
      : text_(text.view()), database_(database) {
    root_.code = text_;
  }

  // Every "%<\" and ">%" (each search one past the previous hit). Balanced: at least one start,
  // as many ends, and no prefix of the text closes more fields than it opened.
  static void findMarkers(const Text& text, std::vector<size_t>& starts, std::vector<size_t>& ends,
                          bool& balanced) {
    for (size_t at = text.find(kStart); at != Text::npos; at = text.find(kStart, at + 1))
      starts.push_back(at);
    if (!starts.empty())
      for (size_t at = text.find(kEnd); at != Text::npos; at = text.find(kEnd, at + 1))
        ends.push_back(at);
    balanced = !starts.empty() && starts.size() == ends.size();
    // An end must follow the start it closes by the whole start marker.
    size_t s = 0;
    for (size_t e = 0; balanced && e < ends.size(); ++e) {
      while (s < starts.size() && starts[s] + 3 <= ends[e])
        ++s;
      if (s < e + 1) balanced = false;
    }
  }

  // Pairs the markers into nested spans; false for a text that holds no well-formed fields or
  // exceeds the bounds.
  bool parse() {
    if (text_.size() > kMaxTextUnits) return false;
    std::vector<size_t> starts;
    std::vector<size_t> ends;
    bool balanced = false;
    findMarkers(text_, starts, ends, balanced);
    if (!balanced || starts.size() > kMaxFields) return false;
    std::vector<Span> stack;
    std::vector<Span> top;
    size_t s = 0;
    for (size_t e = 0; e < ends.size(); ++e) {
      while (s < starts.size() && starts[s] + 3 <= ends[e]) {
        if (stack.size() >= size_t(kMaxNesting)) return false;
        stack.push_back(Span{starts[s++], 0, {}});
      }
      Span closed = std::move(stack.back());
      stack.pop_back();
      closed.end = ends[e];
      (stack.empty() ? top : stack.back().inner).push_back(std::move(closed));
    }
    if (!stack.empty() || s != starts.size()) return false;
    for (const Span& span : top)
      root_.children.push_back(nodeOf(span));
    return true;
  }

  KvDbFieldPtr createRootField() {
    buildFields(root_, true);
    root_.field->postToDatabase(database_);
    root_.field->putFieldCode(KvString(std::u16string_view(root_.codeWithReferences)),
                              KvDbFieldSetOption::textField | KvDbFieldSetOption::keepChildren);
    setUpChildren(root_);
    return root_.field;
  }

 private:
  FieldTextNode nodeOf(const Span& span) const {
    FieldTextNode node;
    node.code = text_.substr(span.start, span.end + 2 - span.start);
    if (!span.isChain())
      for (const Span& inner : span.inner)
        node.children.push_back(nodeOf(inner));
    return node;
  }

  void buildFields(FieldTextNode& node, bool create) {
    Text copy = node.code;
    if (create) node.field = KvDbField::create();
    for (size_t i = 0; i < node.children.size(); ++i) {
      FieldTextNode& child = node.children[i];
      const std::string number = std::to_string(i);
      const Text reference = u"%<\\_FldIdx " + Text(number.begin(), number.end()) + u">%";
      for (size_t at = copy.find(child.code); at != Text::npos;
           at = copy.find(child.code, at + reference.size()))
        copy.replace(at, child.code.size(), reference);
      buildFields(child, true);
    }
    node.codeWithReferences = std::move(copy);
  }

  void setUpChildren(FieldTextNode& node) {
    for (FieldTextNode& child : node.children) {
      node.field->putField(KvString(), child.field.get());
      child.field->putEvaluationOptions(63);
      const Text& code = child.codeWithReferences;
      const Text inner = code.size() >= 4 ? code.substr(2, code.size() - 4) : Text();
      child.field->putFieldCode(KvString(std::u16string_view(inner)));
      setUpChildren(child);
    }
    node.field->putEvaluationOptions(63);
    if (database_) node.field->evaluate(255, database_);
  }

  Text text_;
  KvDbDatabase* database_;
  FieldTextNode root_;
};

}  // namespace

KvSmartPtr<KvDbField> kvdbCreateFieldFromText(const KvString& text, KvDbDatabase* database) {
  if (!database) return KvDbFieldPtr();
  FieldTextParser parser(text, database);
  if (!parser.parse()) return KvDbFieldPtr();
  return parser.createRootField();
}

namespace {

// A field taken from its text goes with its children: nothing would own or list them any more.
// The walk is bounded by the ids already met, as a damaged drawing may link fields in a loop.
void eraseFieldTree(KvDbObjectId root, KvDbDatabase* database) {
  std::vector<KvDbObjectId> pending{root};
  std::set<KvDbObjectId> met;
  while (!pending.empty()) {
    const KvDbObjectId id = pending.back();
    pending.pop_back();
    if (id.isNull() || !met.insert(id).second) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
    const KvDbFieldPtr field = KvDbField::query(object.get());
    if (!field) continue;
    for (int32_t i = 0; i < field->childCount(); ++i)
      pending.push_back(field->childIdAt(i));
    kvdbRemoveFromFieldList(database, id);
    field->setErased(true);
  }
}

}  // namespace

void kvdbDropTextField(KvDbObject* object) {
  if (object->hasFields())
    eraseFieldTree(object->removeFieldByKey(KvString(u"TEXT")), object->owningDatabase());
}

void kvdbAttachTextField(KvDbObject* object, const KvString& text) {
  if (const KvDbFieldPtr field = kvdbCreateFieldFromText(text, object->owningDatabase()))
    object->putField(KvString(u"TEXT"), field.get());
}

bool kvdbEvaluateTextField(KvDbDatabase* database, KvDbField* field, KvString& text) {
  if (!field || !field->isTextFieldWithChildren()) return false;
  const KvDbObjectId id = field->id();
  if (id.isNull()) return false;
  KvArray<KvDbObjectId> only;
  only.pushBack(id);
  kvdbEvaluateFields(database, 255, nullptr, &only, KvString(), 1);
  if (!id.canLoad()) return false;
  text = field->composeFieldCode(KvDbFieldCodeOption::valueText);
  return true;
}

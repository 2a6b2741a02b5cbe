// libFuzzer target for replay files: the bytes as JSON text. What reads must write as text that
// reads back and writes again byte for byte; its geometry objects, read at whatever keys they
// stand, are taken or refused, never crash. Malformed text is an answer (KvError).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeSurface.h"
#include "KvJsonTree.h"

namespace kvjsontreefuzz {

void jsonFuzzGeometry(const KvJsonTree& data) {
  const KvJsonNode* root = data.root();
  if (!root || root->kind() != KvJsonNode::Kind::kObject) return;
  for (int32_t i = 0; i < root->propertyCount() && i < 8; ++i) {
    const std::string& name = root->propertyNameAt(i);
    for (int which = 0; which < 3; ++which) {
      KvJsonTree::Reader r = KvJsonTree::Reader::init(data);
      KvGeJsonSerializer s(r);
      try {
        if (which == 0)
          s.readCurve3d(name.c_str());
        else if (which == 1)
          s.readCurve2d(name.c_str());
        else
          s.readSurface(name.c_str());
      } catch (const KvError&) {
      }
    }
  }
}

}  // namespace kvjsontreefuzz

extern "C" const char* kvFuzzAlphabet() {
  return "{}[],:\"0123456789.-+eE truefalsenull\\u"
         "typelineSeg3dcircArc3dplanecylinderspheretorusconenurbCurve3d"
         "origindirectionintervalcenternormalrefVecradiusanglesuAxisvAxisnormalFlipped"
         "degreeknotscontrolPointsweights";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvjsontreefuzz;
  KvJsonTree tree;
  try {
    tree.fromText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const KvError&) {
    return 0;
  }
  const std::string text = tree.toText();
  KvJsonTree again;
  again.fromText(text);
  if (again.toText() != text) std::abort();
  jsonFuzzGeometry(tree);
  return 0;
}

// libFuzzer target for field codes: arbitrary text set as a field's code and composed in every
// form, and handed to kvdbCreateFieldFromText as the contents of a text, must end in a result or
// a KvError, never in a crash, a hang or unbounded work.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"

namespace kvfieldcodefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kvFuzzDrawing<false>();
  // Each input gets a drawing of its own, so that a long run does not grow one.
  const KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  std::u16string text;
  for (size_t i = 2; i < size; ++i)
    text += char16_t(data[i]);
  const KvString code{std::u16string_view(text)};
  try {
    if (data[0] % 2 == 0) {
      const KvDbFieldPtr root = kvdbCreateFieldFromText(code, database.get());
      if (root) root->composeFieldCode(KvDbFieldCodeOption::valueText);
    } else {
      // A field with up to three children and an object reference, composed in the form the
      // second byte asks for.
      std::vector<KvDbFieldPtr> children;
      for (int i = 0; i < data[0] / 2 % 4; ++i) {
        children.push_back(KvDbField::createInstance());
        children.back()->putFieldCode(code);
      }
      const KvDbFieldPtr field = KvDbField::createInstance();
      const uint32_t set = data[0] & 0x80 ? uint32_t(KvDbFieldSetOption::textField) : 0u;
      field->putFieldCode(code, set, &children);
      field->fieldImpl()->objectIds.pushBack(KvDbObjectId());
      const uint32_t options = uint32_t(data[1]) << 5 | (data[1] & 0x1F);
      field->composeFieldCode(options);
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "%<\\>%%<\\>%\\f \"\"_FldIdx 0>%_FldIdx 1>%_ObjIdx 0>%_ObjId 1>%Table(%<\\_ObjId 2>%)"
         "AcVar \\href ____ 0123456789";
}

}  // namespace kvfieldcodefuzz

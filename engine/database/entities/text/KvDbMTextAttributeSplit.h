// Splitting a multiline attribute or attribute definition into single-line entities, one per
// laid-out line of its multiline text, for files that cannot hold the multiline text; and the
// distribution of its text field over the lines.
#ifndef KV_DB_MTEXT_ATTRIBUTE_SPLIT_H
#define KV_DB_MTEXT_ATTRIBUTE_SPLIT_H

#include <cstdint>
#include <vector>

#include "KvGePoint3d.h"
#include "KvMTextFragmentInfo.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbText;
class KvDbField;

// Receives the fragments of KvDbMText::explodeFragments. In create mode the source becomes the
// first single-line entity at once and every further line gets a copy of it, appended to the
// source's owner; otherwise only the line texts (with "%%" decoration codes) are collected.
class MTextLineSplitter {
 public:
  MTextLineSplitter(const KvString& tag, KvDbText* source, bool createMode);
  MTextLineSplitter(const MTextLineSplitter&) = delete;
  MTextLineSplitter& operator=(const MTextLineSplitter&) = delete;

  // Takes the entity as the next line: no multiline text, the numbered tag, an empty string; from
  // the second on locked in place and appended to the source's owner.
  void startNewEntity(KvDbText* entity);
  // The explodeFragments callback; data is the splitter. Always 1 (go on).
  static int onFragment(const MTextFragmentInfo& fragment, void* data);
  void appendFragmentText(KvString& text, const MTextFragmentInfo& fragment, bool newLine);

  // Create mode: the line entities in line order, the source first; they stay open for write
  // while the splitter lives.
  std::vector<KvSmartPtr<KvDbText>> entities;
  std::vector<KvString> lines;
  bool lineEnded = true;
  KvString tag;
  MTextFragmentInfo previous;
  bool pending = false;
  bool createMode = false;
  bool first = true;
  // The last fragment seen is in a typeface (TrueType-like) font.
  bool lastTypeface = false;
  KvDbText* source = nullptr;
  KvGePoint3d firstLocation;

 private:
  void handle(const MTextFragmentInfo& fragment);
  KvSmartPtr<KvDbText> duplicateSource();
};

// The split's line entities get the pieces of the source's kept field ("MATT_ATTR_FIELDS") cut
// at each paragraph break; entities beyond the pieces are erased and dropped from the splitter.
void kvdbDistributeAttributeFields(KvDbText* source, MTextLineSplitter& splitter);
// A text field for one line: the children of field that lineCode refers to from firstChild on,
// renumbered from 0 and duplicated. Stored under "TEXT" of entity when there are any; the
// number of children taken is returned.
int32_t kvdbMakeLineField(KvDbText* entity, const KvString& lineCode, KvDbField* field,
                          int32_t firstChild);
// The evaluation options of the field and of all its children, recursively.
void kvdbPutFieldEvaluationOptionsDeep(KvDbField* field, int32_t options);

#endif  // KV_DB_MTEXT_ATTRIBUTE_SPLIT_H

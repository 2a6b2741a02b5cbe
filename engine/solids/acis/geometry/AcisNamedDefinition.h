// A curve or surface definition standing inline inside a subtype or a law: its word, then its
// fields ("null_curve" / "null_surface" when there is none).
#ifndef ACIS_NAMED_DEFINITION_H
#define ACIS_NAMED_DEFINITION_H

#include <memory>
#include <string>

#include "AcisEntity.h"

namespace ACIS {

class NamedDefinition {
 public:
  explicit NamedDefinition(bool surface) : surface_(surface) {}
  // A word without a definition table is reported to a strict sink and throws code 6.
  void read(File* document, AUXStreamIn& in);
  void write(AUXStreamOut& out) const;
  // A definition made here: its word and fields (null for none, written as the null word).
  void assign(std::string word, std::unique_ptr<TableRecord> fields) {
    word_ = std::move(word);
    fields_ = std::move(fields);
  }
  // The definition's range, when it is a curve whose range is bounded at both ends.
  bool boundedRange(Interval& range) const;
  const std::string& word() const { return word_; }
  // Whether a subtype the definition holds cannot be written at the version.
  bool collectMatching(int32_t version) const;
  const TableRecord* fields() const { return fields_.get(); }
  TableRecord* fields() { return fields_.get(); }

 private:
  bool surface_;
  std::string word_;
  std::unique_ptr<TableRecord> fields_;
};

}  // namespace ACIS

#endif  // ACIS_NAMED_DEFINITION_H

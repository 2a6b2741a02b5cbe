// What the modeller's B-rep builder does with the colours, materials and mappings recorded for
// faces and edges: it hands them to a setter, which turns them into attributes of the new
// elements. The base setter makes none.
#ifndef KV_MD_BREP_BUILDER_ATTRIB_SETTER_H
#define KV_MD_BREP_BUILDER_ATTRIB_SETTER_H

#include <cstdint>
#include <memory>

#include "KvMdAttrib.h"

class KvCmEntityColor;
struct KvMdMaterialMapping;

class KvMdBrepBuilderAttribSetter {
 public:
  // Each pointer is null when nothing of its kind was recorded; userData is the element's tag.
  virtual void setFaceAttributes(const KvCmEntityColor* color, const uint64_t* materialId,
                                 const KvMdMaterialMapping* mapping, uint32_t userData,
                                 KvMdAttribList& attribs);
  virtual void setEdgeAttributes(const KvCmEntityColor* color, uint32_t userData,
                                 KvMdAttribList& attribs);
  virtual ~KvMdBrepBuilderAttribSetter();
};

// The setter the drawing's solids are converted with: a colour becomes a colour attribute, a
// material id and a mapping together one material attribute. The attribute classes must be
// registered (the modeller module): otherwise eNotInitializedYet.
class KvMdBrepBuilderDwgAttribSetter : public KvMdBrepBuilderAttribSetter {
 public:
  void setFaceAttributes(const KvCmEntityColor* color, const uint64_t* materialId,
                         const KvMdMaterialMapping* mapping, uint32_t userData,
                         KvMdAttribList& attribs) override;
  void setEdgeAttributes(const KvCmEntityColor* color, uint32_t userData,
                         KvMdAttribList& attribs) override;
};

std::unique_ptr<KvMdBrepBuilderAttribSetter> kvmdCreateDwgAttribSetter();

#endif  // KV_MD_BREP_BUILDER_ATTRIB_SETTER_H

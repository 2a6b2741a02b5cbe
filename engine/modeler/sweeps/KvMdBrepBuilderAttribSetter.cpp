#include "KvMdBrepBuilderAttribSetter.h"

#include "KvCmEntityColor.h"
#include "KvMdAttribs.h"

void KvMdBrepBuilderAttribSetter::setFaceAttributes(const KvCmEntityColor*, const uint64_t*,
                                                    const KvMdMaterialMapping*, uint32_t,
                                                    KvMdAttribList&) {}

void KvMdBrepBuilderAttribSetter::setEdgeAttributes(const KvCmEntityColor*, uint32_t,
                                                    KvMdAttribList&) {}

KvMdBrepBuilderAttribSetter::~KvMdBrepBuilderAttribSetter() = default;

void KvMdBrepBuilderDwgAttribSetter::setFaceAttributes(const KvCmEntityColor* color,
                                                       const uint64_t* materialId,
                                                       const KvMdMaterialMapping* mapping, uint32_t,
                                                       KvMdAttribList& attribs) {
  if (color) {
    KvSmartPtr<KvMdAcisColorAttrib> attrib = KvMdAcisColorAttrib::createInstance();
    attrib->setColor(*color);
    kvmdAddAttrib(attribs, attrib.get());
  }
  if (materialId || mapping) {
    KvSmartPtr<KvMdAcisMaterialAttrib> attrib = KvMdAcisMaterialAttrib::createInstance();
    if (materialId) attrib->setMaterialId(*materialId);
    if (mapping) attrib->setMaterialMapping(*mapping);
    kvmdAddAttrib(attribs, attrib.get());
  }
}

void KvMdBrepBuilderDwgAttribSetter::setEdgeAttributes(const KvCmEntityColor* color, uint32_t,
                                                       KvMdAttribList& attribs) {
  if (!color) return;
  KvSmartPtr<KvMdAcisColorAttrib> attrib = KvMdAcisColorAttrib::createInstance();
  attrib->setColor(*color);
  kvmdAddAttrib(attribs, attrib.get());
}

std::unique_ptr<KvMdBrepBuilderAttribSetter> kvmdCreateDwgAttribSetter() {
  return std::make_unique<KvMdBrepBuilderDwgAttribSetter>();
}

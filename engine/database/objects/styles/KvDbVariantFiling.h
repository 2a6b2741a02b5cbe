// The filed forms of a typed graphics value (the definition of a generic material texture): the
// DWG form, and the DXF form written through a DXF filer or into the items of a record.
//
// DWG: a 16-bit type, then by type a bit (boolean), 16 bits (integer), a double, a colour, a
// text, or for a table a 16-bit count and per element its name and form. DXF: 291 boolean, 271
// integer, 469 double, 301 text, a colour as 62 (and 420) followed by 291 false, a table as 300
// name and form per element closed by 292 false. Undefined values and elements are not written.
//
// Readers stop at the first group the form cannot hold and leave it for the caller; tables
// nested deeper than 32 levels, and more than 65536 values in all, end the reading, so that
// hostile data cannot recurse or loop without bound.
#ifndef KV_DB_VARIANT_FILING_H
#define KV_DB_VARIANT_FILING_H

#include "KvGiVariantValue.h"
#include "KvResBuf.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

void kvdbWriteVariantDwg(KvDbDwgFiler& filer, const KvGiVariantValue& value);
KvGiVariantValue kvdbReadVariantDwg(KvDbDwgFiler& filer);

void kvdbWriteVariantDxf(KvDbDxfFiler& filer, const KvGiVariantValue& value);
KvGiVariantValue kvdbReadVariantDxf(KvDbDxfFiler& filer);

// Appends the DXF form to the chain that ends at tail; returns the new tail.
KvResBufPtr kvdbAppendVariantItems(KvResBufPtr& head, KvResBufPtr tail,
                                   const KvGiVariantValue& value);
// Reads the DXF form from item on into value; returns the first item not taken.
KvResBufPtr kvdbReadVariantItems(KvResBufPtr item, KvGiVariantValue& value);

#endif  // KV_DB_VARIANT_FILING_H

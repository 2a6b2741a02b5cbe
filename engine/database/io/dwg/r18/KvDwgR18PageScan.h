// The sections of a 2004-format file found again from its data pages, for a recovery that cannot
// read the page map or the section map. Both maps follow the sections in the file, so a file cut
// short has lost them while the pages before the cut are whole.
#ifndef KV_DWG_R18_PAGE_SCAN_H
#define KV_DWG_R18_PAGE_SCAN_H

#include <cstddef>

class KvDwgR18FileController;

// Every data page of the container's file is found by its header (scrambled by its offset,
// checked against its stored bytes); its section number and start offset place it. The pages
// are numbered anew in file order, gathered by section, and each section is named by what its
// data begins with: "AcDb:Header" and "AcDb:Classes" by their begin sentinels,
// "AcDb:AcDbObjects" by its start word, "AcDb:AcDsPrototype_1b" by the data-storage signature,
// "AcDb:Handles" by an object map whose pages pass their CRCs. Sections that are none of these
// are left out. The container's page list and section dictionary are replaced; its file stream
// and header block must be set. Returns the number of sections named.
size_t kvdbRebuildR18SectionsFromPages(KvDwgR18FileController& container);

#endif  // KV_DWG_R18_PAGE_SCAN_H

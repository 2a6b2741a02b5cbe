#ifndef KVQ_DIALOG_IDS_H
#define KVQ_DIALOG_IDS_H

// The numbers of the window's controls: the names its enabling rules and its tests go by.

enum KvqControlId : int {
  kIdIncludeSubdirectories = 1000,
  kIdFileList = 1002,
  kIdAddFiles = 1003,
  kIdAddFolder = 1004,
  kIdAddFolderDwg = 1005,
  kIdAddFolderDxf = 1006,
  kIdRemoveSelected = 1007,
  kIdRemoveAll = 1008,
  kIdConvertNow = 1010,
  kIdStop = 1011,
  kIdExit = 1012,
  kIdTypeDwg = 1013,
  kIdTypeDxf = 1014,
  kIdVersionList = 1015,
  kIdOutputFolder = 1016,
  kIdBrowseOutputFolder = 1017,
  kIdStatusLine = 1018,
  kIdHelp = 1022,
  kIdHyperlink = 1023,
  kIdSameAsSource = 1026,
  kIdTypeBinaryDxf = 1029,
  kIdAbout = 57664,
};

// The main window's title, and the name its single instance goes by.
inline constexpr const char* kvqWindowTitle = "Quillmark Pro";
inline constexpr const char* kvqSingleInstanceName = "QuillmarkPro";

// Where the about box and the main window's link send the user, and what each link shows: the
// e-mail links show what they are for, since the addresses are wider than the room the about box
// gives them; each address shows as its link's tip.
struct KvqContactLinks {
  const char* homePage;
  const char* homePageText;
  const char* support;
  const char* supportText;
  const char* bugReports;
  const char* bugReportsText;
  const char* featureRequests;
  const char* featureRequestsText;
};
inline constexpr KvqContactLinks kvqContactLinks = {
    "https://quillmark-pro.example/",        "quillmark-pro.example",
    "mailto:support@quillmark-pro.example",  "Write to support",
    "mailto:bugs@quillmark-pro.example",     "Send a report",
    "mailto:features@quillmark-pro.example", "Send a request"};

#endif  // KVQ_DIALOG_IDS_H

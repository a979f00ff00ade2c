// A web server's index page through the web listing parser (nginx, the
// three apache index modes, lighttpd and whatever else a page holds).
#include <cstddef>
#include <cstdint>

#include "FolderHelper.h"
#include "FtpTextBytes.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  FolderHelper::GetInstance()->SetToday(wxDateTime(20, wxDateTime::Dec, 2026, 12));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const wxString page = TextFromBytes(reinterpret_cast<const char*>(data), size);
  FolderHelper* helper = FolderHelper::GetInstance();
  FileInfoList entries;
  helper->parseHttp(page, entries);
  for (FtpFileInfo& entry : entries) {
    int ups = 0;
    helper->GetLink(&entry, ups);
  }
  return 0;
}

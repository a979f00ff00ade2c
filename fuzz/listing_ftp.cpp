// A whole FTP LIST answer through the listing parser: the automatic choice
// among the line styles, the name search, the drag buffer and link targets.
// The first byte picks the switches, the rest is the listing.
#include <cstddef>
#include <cstdint>

#include "FolderHelper.h"
#include "FtpTextBytes.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  FolderHelper* helper = FolderHelper::GetInstance();
  // A fixed "now", so dates without a year read the same on every run.
  helper->SetToday(wxDateTime(20, wxDateTime::Dec, 2026, 12));
  for (int slot = RX_BLANK; slot <= RX_LINUX_NO_GROUP; ++slot)
    helper->prepRegExp(static_cast<ERegExIndexes>(slot));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  const wxString listing =
      TextFromBytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FolderHelper* helper = FolderHelper::GetInstance();

  FileInfoList entries;
  helper->parseFtp(listing, entries, (switches & 1) != 0);
  for (FtpFileInfo& entry : entries) {
    int ups = 0;
    helper->GetLink(&entry, ups);
  }
  // The search parses the listing once more: one name is enough.
  if ((switches & 2) && !entries.empty()) helper->findFileName(entries.back().GetName(), listing);
  if (switches & 4) helper->parseToDragBuffer(listing, wxS("/site/folder"));
  if (switches & 8) helper->findFileName(wxS("index.html"), listing);
  return 0;
}

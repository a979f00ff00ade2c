// Hashes one file as an upload list does: a name list of that one file,
// filled and asked for its item's MD5. Prints one line: the seconds the
// hash took and the digest.
// Usage: korvo_md5_driver FILE
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include <wx/filename.h>
#include <wx/init.h>

#include "HRLFileListAccessor.h"
#include "HRLFileListFromMixedSource.h"
#include "Harrowline.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: korvo_md5_driver FILE\n");
        return 2;
    }
    const wxFileName file(wxString::FromUTF8(argv[1]));
    Harrowline client;
    SSyncData request;
    request.sourceKind = 3;
    request.sourcePath = file.GetPath();
    request.names = file.GetFullName();
    client.SetSyncData(request);
    auto list = std::make_shared<HRLFileListFromMixedSource>(&client);
    list->FillList(wxString(), wxString());
    HRLFileListAccessor access(list);
    if (access.GetList().size() != 1)
    {
        std::fprintf(stderr, "korvo_md5_driver: the list holds %zu items\n", access.GetList().size());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string digest = access.GetList().front()->GetHash(false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (digest.empty())
    {
        std::fprintf(stderr, "korvo_md5_driver: no hash\n");
        return 1;
    }
    std::printf("%.6f %s\n", took.count(), digest.c_str());
    return 0;
}

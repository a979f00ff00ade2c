#include "ftpWorkerCmd_MKD.h"

#include <memory>
#include <string>

#include <wx/intl.h>

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "MemoryClass.h"
#include "ftpWorkerMsg.h"

namespace
{
struct HandleCloser
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct ListFreer
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

typedef std::unique_ptr<CURL, HandleCloser> OwnedHandle;
typedef std::unique_ptr<curl_slist, ListFreer> OwnedList;

OwnedList SingleCommand(const wxString& text)
{
    return OwnedList(curl_slist_append(nullptr, text.utf8_str().data()));
}

// Whether a line of the listing (ended by LF or CR LF; the last one may
// have no end) is exactly the given bytes.
bool HoldsLine(const std::string& listing, const std::string& line)
{
    for (size_t begin = 0; begin < listing.size();)
    {
        size_t end = listing.find('\n', begin);
        if (end == std::string::npos)
            end = listing.size();
        size_t stop = end;
        if (stop > begin && listing[stop - 1] == '\r')
            --stop;
        if (listing.compare(begin, stop - begin, line) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

// A name listing holds the folder as a line of its own bytes. Bytes, not
// text: a listing with one name that is not UTF-8 reads as ISO-8859-1 as a
// whole, where the UTF-8 name is not found and a Latin-1 namesake passes
// for it. The buffer is emptied.
bool ListingNames(MemoryClass* memory, const wxString& name)
{
    if (memory == nullptr)
        return false;
    wxString listing;
    const bool utf8 = memory->GetBuffer(&listing);
    const std::string bytes = utf8 ? Utf8Bytes(listing) : Latin1Bytes(listing);
    return !name.empty() && HoldsLine(bytes, Utf8Bytes(name));
}
} // namespace

ftpWorkerCmdMkd::ftpWorkerCmdMkd(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdMkd::~ftpWorkerCmdMkd()
{
    CleanUp();
}

void ftpWorkerCmdMkd::BuildQuoteCommand()
{
    m_existenceTest = &ftpWorkerCmdMkd::TestFolderExists;
    if (AddQuote(wxS("MKD ") + Job()->m_fileName))
        AddQuote(wxS("NOOP"));
}

void ftpWorkerCmdMkd::BuildQuoteCommandSFTP()
{
    m_existenceTest = &ftpWorkerCmdMkd::TestFolderExistsSFTP;
    AddSftpQuote(wxS("mkdir"), {GetSftpPath() + Job()->m_fileName});
}

void ftpWorkerCmdMkd::LogAlreadyThere() const
{
    FTP_LOG(TS_MESSAGE, wxS("Remote directory \"%s\" already exists."), Job()->m_fileName);
}

bool ftpWorkerCmdMkd::TestFolderExists()
{
    // Its own connection: the worker's stays as it is for the MKD.
    OwnedHandle probe(curl_easy_duphandle(Curl()));
    OwnedList commands = SingleCommand(wxS("CWD ") + Job()->m_fileName);
    if (!probe || !commands)
        return false;
    curl_easy_setopt(probe.get(), CURLOPT_POSTQUOTE, commands.get());
    curl_easy_setopt(probe.get(), CURLOPT_NOBODY, 1L);
    if (curl_easy_perform(probe.get()) != CURLE_OK)
        return false;
    LogAlreadyThere();
    return true;
}

bool ftpWorkerCmdMkd::TestFolderExistsSFTP()
{
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    OwnedList commands = SingleCommand(wxS("pwd"));
    const wxString folder = BuildUrl(job->getRemoteUrl() + job->m_fileName + wxS("/"));
    curl_easy_setopt(handle, CURLOPT_URL, folder.utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, commands.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    const bool listed = Connection()->Perform() == CURLE_OK;
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    if (listed)
        LogAlreadyThere();
    return listed;
}

bool ftpWorkerCmdMkd::Exec()
{
    if (RefuseOverHttp() || !ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    curl_easy_setopt(Curl(), CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    if (!m_skipExistenceTest && FolderExists())
    {
        job->setConflictResult(3);
        job->m_resultText = wxString::Format(
            wxGetTranslation(wxS("Remote directory \"%s\" already exists.")), job->m_fileName);
        SetCurlResult(CURLE_OK);
        return true;
    }
    SetCurlResult(CreateFolder());
    return GetCurlResultCode() == CURLE_OK;
}

int ftpWorkerCmdMkd::CreateFolder()
{
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    Replies().clear();
    // The transfer before the commands lists the parent's names into the
    // job: a refusal without a 550 is then judged by that listing.
    job->m_memory = std::make_unique<MemoryClass>(job);
    curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, job->m_memory.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, QuoteList());
    int result = Connection()->Perform();
    if (result == CURLE_OK)
    {
        m_created = true;
        FTP_LOG(TS_VERBOSE, wxS("Remote directory \"%s\" successfully created."), job->m_fileName);
        return result;
    }
    if (result == CURLE_FTP_COULDNT_RETR_FILE)
    {
        if (Replies().count(226) == 0)
            return result;
        // The listing came; send the commands once more without one.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr));
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        result = Connection()->Perform();
        m_created = result == CURLE_OK;
        return result;
    }
    if (result == CURLE_QUOTE_ERROR)
        result = AfterRefusal(result);
    if (result != CURLE_OK)
    {
        FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u (%s)."), result,
                JobNumber(job), wxString::FromUTF8(curl_easy_strerror(static_cast<CURLcode>(result))));
        HeaderLogDump();
    }
    return result;
}

int ftpWorkerCmdMkd::AfterRefusal(int result)
{
    ftpWorkerMsg* job = Job();
    const auto refused = Replies().find(550);
    if (refused == Replies().end())
    {
        if (!ListingNames(job->m_memory.get(), job->m_fileName))
            return result;
        FTP_LOG(TS_MESSAGE, wxS("Remote directory \"%s\" is present in directory listing."),
                job->m_fileName);
        return CURLE_OK;
    }
    wxString reply = refused->second;
    reply.Trim(true);
    job->m_resultText = wxString::Format(wxS("Ftp response 550 on Create Directory \"%s\"- %s."),
                                         job->m_fileName, reply);
    FTP_LOG_TEXT(TS_MESSAGE, job->m_resultText);
    // A 550 names no reason a client can rely on: the folder may be there,
    // or the server may refuse it. Only looking again tells.
    return FolderExists() ? CURLE_OK : result;
}

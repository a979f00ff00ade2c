/*
 * Renames or moves an entry through commands that the quote builders put into a list and that run
 * along with a transfer on the job's folder. If the server refuses with a reply that looks like a
 * ban on changing folders, the list is rebuilt in another form and tried once more. The listing is
 * refreshed only after a success.
 */
#include "ftpWorkerCmd_RENAME.h"

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "ftpWorkerMsg.h"

namespace
{
const wxChar kSeparator[] = wxS(" | ");

wxString AfterLastSlash(const wxString& path)
{
    // "docs/old.txt" gives "old.txt"; a path without a slash comes back whole.
    return path.AfterLast(wxS('/'));
}
}

ftpWorkerCmdRename::ftpWorkerCmdRename(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdRename::~ftpWorkerCmdRename()
{
    CleanUp();
}

void ftpWorkerCmdRename::BuildQuoteCommand()
{
    const ftpWorkerMsg* job = Job();
    wxString log = wxS("Quote: ");
    if (job->getConflictResult() == 3)
    {
        const wxString dele = wxS("DELE ") + job->m_fileName;
        if (!AddQuote(dele))
            return;
        log << dele << kSeparator;
    }
    // Both names are read from the job's folder, where the empty transfer
    // left the server; a new name beginning with "/" names its own path.
    const wxString rnfr = wxS("RNFR ") + AfterLastSlash(job->m_localPath);
    const wxString rnto = wxS("RNTO ") + job->m_fileName;
    if (!AddQuote(rnfr) || !AddQuote(rnto) || !AddQuote(wxS("NOOP")))
        return;
    log << rnfr << kSeparator << rnto;
    FTP_LOG_TEXT(TS_VERBOSE, log);
}

wxString ftpWorkerCmdRename::SftpPath(const wxString& path) const
{
    // With the home folder "/home/u", "~/a.txt" becomes "/home/u/a.txt", while "docs/a.txt" just
    // becomes "/docs/a.txt".
    wxString result = path;
    const size_t tilde = result.find(wxS('~'));
    if (tilde != wxString::npos)
        result.replace(tilde, 1, GetHomeFolder());
    if (!result.StartsWith(wxS("/")))
        result.Prepend(wxS("/"));
    return result;
}

void ftpWorkerCmdRename::BuildQuoteCommandSFTP()
{
    const ftpWorkerMsg* job = Job();
    const wxString source = SftpPath(job->m_localPath);
    const wxString target = SftpPath(job->m_fileName);
    wxString log = wxS("Quote: ");
    // The server refuses to rename onto an existing file.
    if (job->getConflictResult() == 3)
    {
        if (!AddSftpQuote(wxS("rm"), {target}))
            return;
        log << wxS("rm \"") << target << wxS("\"") << kSeparator;
    }
    // Both paths go into one command and start at the root, so neither depends on a current
    // folder.
    if (!AddSftpQuote(wxS("rename"), {source, target}))
        return;
    log << wxS("rename \"") << source << wxS("\" \"") << target << wxS("\"");
    FTP_LOG_TEXT(TS_VERBOSE, log);
}

bool ftpWorkerCmdRename::IsCrossFolderRefusal() const
{
    // The slash serves as the sign that the reply speaks of a path: "550 /pub/new.txt: refused"
    // matches, "550 No such file" does not.
    const auto refused = GetReplies().find(550);
    return refused != GetReplies().end() && refused->second.find(wxS('/')) != wxString::npos;
}

int ftpWorkerCmdRename::RetryLevelByLevel()
{
    // Without clearing, the first commands would run again, and the old 550 could be taken for the
    // answer to this attempt.
    ClearQuoteList();
    Replies().clear();
    const ftpWorkerMsg* job = Job();
    // The roles are swapped against the first try: a move from "/a/x.txt" to "/b/y.txt" now sends
    // the full source path and only "y.txt" as the target.
    if (!AddQuote(wxS("RNFR ") + job->m_localPath)
        || !AddQuote(wxS("RNTO ") + AfterLastSlash(job->m_fileName)) || !AddQuote(wxS("NOOP")))
        return GetCurlResultCode();
    curl_easy_setopt(Curl(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    // The list was built anew, so the handle must be given the new one.
    curl_easy_setopt(Curl(), CURLOPT_POSTQUOTE, QuoteList());
    const int result = Connection()->Perform();
    SetCurlResult(result);
    return result;
}

bool ftpWorkerCmdRename::Exec()
{
    if (RefuseOverHttp() || !ftpWorkerCmdBase::Exec())
        return false;
    int result = PerformAfterNameListing();
    // The replies have to be looked at before the retry, which clears them.
    if (result != CURLE_OK && IsCrossFolderRefusal())
        result = RetryLevelByLevel();
    if (result != CURLE_OK)
    {
        KeepServerRefusal(result);
        return false;
    }
    RefreshListingIfAsked();
    return true;
}

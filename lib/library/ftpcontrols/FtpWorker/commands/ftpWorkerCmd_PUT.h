#ifndef GF_FTPWORKER_FTPWORKERCMDPUT_H
#define GF_FTPWORKER_FTPWORKERCMDPUT_H

#include <memory>

#include "ftpWorkerCmdBase.h"

// Upload (job type 9 over FTP, FTPS and SFTP) of the job's local file.
// With temporary names the data goes to ".#qf#" + name and the server
// commands after the transfer put it in place, so a failed upload leaves
// the old file as it was.
class ftpWorkerCmdPut : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdPut(FtpCurlInfo* curl);
    ~ftpWorkerCmdPut() override;

    bool Exec() override;
    bool GetFeedback() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

private:
    struct ListFree
    {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    bool UsesTempName() const;
    bool AddPostQuote(const wxString& text);
    void AddTimeCommand();
    bool OpenSource();
    curl_off_t ResumePosition(curl_off_t length);
    int Upload();
    int RetryUnderFinalName();
    void ExplainFailure();

    std::unique_ptr<curl_slist, ListFree> m_postList;
};

#endif

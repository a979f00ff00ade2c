#ifndef GF_FTPWORKER_FTPWORKERCMDPOST_H
#define GF_FTPWORKER_FTPWORKERCMDPOST_H

#include <string>

#include "ftpWorkerCmdBaseHttp.h"

// POST (job type 20) of the job's fields as a form. The reply ends up in
// the job's result text, or in its memory buffer (OF_KEEP_BUFFER) when it
// is an attachment and the job has no local path, or, when it is an
// attachment and the job has one, in a file at that path, with the reply
// headers as JSON in the result text (OF_ATTACHMENT stays set).
class ftpWorkerCmdPost : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdPost(FtpCurlInfo* curl);
    ~ftpWorkerCmdPost() override;

    bool Exec() override;
    // name=value pairs in name order joined by "&"; values escaped up to
    // their first zero byte, names as they are.
    std::string MakeParameterList();

private:
    void TakeReplyInMemory();
    void TakeAttachment();
    std::string HeadersAsJson() const;

    std::string m_body;
};

#endif

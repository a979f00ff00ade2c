#ifndef GF_KORVO_HRLRESPHANDLER_REQUESTFEEDBACK_H
#define GF_KORVO_HRLRESPHANDLER_REQUESTFEEDBACK_H

#include <string>
#include <utility>
#include <vector>

#include "HRLRespHandler.h"

// The replies of delete, move and make folder carry nothing of their own:
// the result tells the caller what was done to which item, rebuilt from
// the request sent for the same job.
class HRLRespHandler_RequestFeedback : public HRLRespHandler
{
public:
    bool DoIt() override;

protected:
    // texts: the request's text members copied, each with its default.
    HRLRespHandler_RequestFeedback(std::string action,
                                   std::vector<std::pair<std::string, std::string>> texts);

private:
    std::string m_action;
    std::vector<std::pair<std::string, std::string>> m_texts;
};

class HRLRespHandler_Delete : public HRLRespHandler_RequestFeedback
{
public:
    HRLRespHandler_Delete() : HRLRespHandler_RequestFeedback("delete", {{"path", ""}}) {}
};

class HRLRespHandler_AfterMove : public HRLRespHandler_RequestFeedback
{
public:
    HRLRespHandler_AfterMove()
        : HRLRespHandler_RequestFeedback("move", {{"path", ""}, {"new_path", ""}})
    {
    }
};

class HRLRespHandler_AfterMakeDir : public HRLRespHandler_RequestFeedback
{
public:
    HRLRespHandler_AfterMakeDir()
        : HRLRespHandler_RequestFeedback("mkdir", {{"path", ""}, {"mode", "777"}})
    {
    }
};

#endif

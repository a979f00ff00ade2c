#ifndef GF_KORVO_HRLJSONMSG_H
#define GF_KORVO_HRLJSONMSG_H

#include <string>

#include <json/value.h>

class HRLMsgFactory;

// One request: the header members, the configured supplements, then what
// the build operation adds. Built and written at once.
class HRLJsonMsg
{
public:
    HRLJsonMsg(int requestId, int version, HRLMsgFactory* factory);

    Json::Value& GetValueRef() { return m_value; }
    // Compact JSON, keys in order, one line end.
    std::string Write() const;
    // Copies the supplement members of the request id, then of "all", that
    // the request does not have yet. False when there are none to use.
    bool AddJsonSupplement(int requestId);

private:
    void AddMembersOf(const Json::Value& group);

    Json::Value m_value;
    HRLMsgFactory* m_factory;
};

#endif

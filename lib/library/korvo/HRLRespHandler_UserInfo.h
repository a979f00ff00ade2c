/*
 * Takes the account list of a user-information reply into the client.
 */
#ifndef GF_KORVO_HRLRESPHANDLER_USERINFO_H
#define GF_KORVO_HRLRESPHANDLER_USERINFO_H

#include "HRLRespHandler.h"

class HRLRespHandler_UserInfo : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

#endif

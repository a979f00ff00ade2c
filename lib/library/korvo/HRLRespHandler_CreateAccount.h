/*
 * Declares the reply handler that stores a new login and continues the session.
 */
#ifndef GF_KORVO_HRLRESPHANDLER_CREATEACCOUNT_H
#define GF_KORVO_HRLRESPHANDLER_CREATEACCOUNT_H

#include "HRLRespHandler.h"

class HRLRespHandler_CreateAccount : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

#endif

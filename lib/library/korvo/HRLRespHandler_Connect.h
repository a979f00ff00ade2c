/*
 * Declares the reply handler that refills the client's action and URL maps.
 */
#ifndef GF_KORVO_HRLRESPHANDLER_CONNECT_H
#define GF_KORVO_HRLRESPHANDLER_CONNECT_H

#include "HRLRespHandler.h"

class HRLRespHandler_Connect : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

#endif

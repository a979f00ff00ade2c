#ifndef GF_KORVO_HRLRESPHANDLER_TRANSACTIONCLOSE_H
#define GF_KORVO_HRLRESPHANDLER_TRANSACTIONCLOSE_H

#include "HRLRespHandler.h"

// The answer to the close of a transaction.
class HRLRespHandler_TransactionClose : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
    // The acknowledgement goes last, once the client is ready for the
    // next transaction.
    void AfterDispatch() override;

private:
    bool m_acknowledged = false;
};

#endif

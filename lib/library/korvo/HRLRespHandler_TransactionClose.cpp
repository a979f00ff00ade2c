#include "HRLRespHandler_TransactionClose.h"

#include <wx/intl.h>

#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler_TransactionClose::ValidateMsg()
{
    if (HRLRespHandler::ValidateMsg())
        return true;
    wxString error;
    GetError(error);
    // Refused or not, the transaction is over for this client: it does not
    // wait in the closing state for an answer that will not come, and the
    // next publish can start.
    m_owner->OnFinishedTransaction(false, this);
    m_owner->CallOnFinishedCB(
        HRL_RC_BAD_REPLY, m_job,
        wxGetTranslation(wxS("Transaction could not be closed as requested. The server reported:"))
            + wxS("\n") + error);
    return false;
}

bool HRLRespHandler_TransactionClose::DoIt()
{
    m_acknowledged = false;
    if (!ValidateMsg())
        return false;
    m_owner->OnFinishedTransaction(KorvoJson::IsText(m_reply, "status", "success"), this);
    m_acknowledged = true;
    return true;
}

void HRLRespHandler_TransactionClose::AfterDispatch()
{
    if (!m_acknowledged)
        return;
    m_acknowledged = false;
    m_owner->CallOnFinishedCB(HRL_RC_CLOSED, m_job,
                              wxGetTranslation(wxS("Transaction close request acknowledged.")));
}

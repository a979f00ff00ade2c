/*
 * Starts an upload on the hosting client and records on the task why it could not start. Start
 * asks Refusal first and calls StartSync only when no reason came back, which also means the
 * client exists. DisplayText keeps the label shown for uploads between calls, under its own mutex.
 */
#include "KorvoUploadStart.h"

#include <wx/filename.h>

#include "CommTasker.h"
#include "CommTaskerDat.h"
#include "CommTaskerText.h"
#include "Harrowline.h"
#include "SSyncData.h"
#include "ServerInfo.h"

namespace KorvoUploadStart
{
wxString Refusal(Harrowline* client)
{
    if (client && client->IsConnected())
        return wxString();
    // A client busy at HRL_UPLOADING or beyond gets the wait message; a missing one, or one in an
    // earlier state, counts as not initialized.
    if (client && client->GetState() >= HRL_UPLOADING)
        return CT_TR("A Transaction is in progress, wait or cancel it.");
    return CT_TR("The Korvo system is not initialized.");
}

bool Start(CommTasker& manager, const ServerInfo& server, CommTaskerDat& task,
           const SSyncData& request, const Reasons& reasons)
{
    Harrowline* client = manager.GetKorvoEngine(server.GetServerId());
    const wxString refusal = Refusal(client);
    if (!refusal.empty())
    {
        std::lock_guard<std::recursive_mutex> lock(manager.Mutex());
        if (reasons.refusalAsData)
            task.SetData(refusal);
        else
            task.SetFailMessage(refusal, COMMTAS_WARNING);
        // -5 marks a refusal before anything was sent; a failed StartSync leaves the client's own
        // negative code instead.
        task.SetResultCode(-5);
        return false;
    }
    // The client reports back from here: the mutex stays free.
    const int result = client->StartSync(&request);
    if (result >= 0)
        return true;
    std::lock_guard<std::recursive_mutex> lock(manager.Mutex());
    task.SetResultCode(result);
    task.SetFailMessage(client->DescribeError(result), reasons.refusedSeverity);
    return false;
}

wxString DisplayText::Take(const FileInfoList& list)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_text.empty())
        m_text = CT_TR("Batch Job");
    // A single file "docs/a.txt" is shown as "a.txt".
    if (list.size() == 1)
        m_text = wxFileName(list.front().GetName()).GetFullName();
    return m_text;
}
}

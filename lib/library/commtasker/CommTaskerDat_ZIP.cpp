/*
 * Queues one download job per selected entry, all writing into a single shared archive, and closes
 * that archive once the task's state is final. DoRequest opens the sink through CreateZip before
 * it queues a job, then hands the same sink to each job. Job reports come back through the Handle
 * methods; completed ones pass to Settle, which calls ReleaseZip when the state has reached
 * ST_DONE. ReleaseZip is the one way out for the sink, reached from completion, cancel and
 * destruction alike, and the task's state at that moment decides between keeping and dropping the
 * archive.
 */
#include "CommTaskerDat_ZIP.h"

#include <mutex>
#include <vector>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "MyStreamObject.h"
#include "ServerInfo.h"

namespace
{
// "docs/a.txt" gives "a.txt"; a name without "/" comes back whole.
wxString AfterLastSeparator(const wxString& name)
{
    const int slash = name.Find(wxS('/'), true);
    return slash == wxNOT_FOUND ? name : name.Mid(static_cast<size_t>(slash) + 1);
}
}

CommTaskerDat_ZIP::CommTaskerDat_ZIP(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_GETZIP, handler, userParm)
{
}

CommTaskerDat_ZIP::~CommTaskerDat_ZIP()
{
    // A task destroyed before its state is final still holds the sink here, so the unfinished
    // archive is dropped.
    ReleaseZip();
}

bool CommTaskerDat_ZIP::IsOk()
{
    return !m_fileInfo.empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_ZIP::CreateZip(CommTasker* manager)
{
    std::shared_ptr<MyStreamObject> zip = std::make_shared<MyStreamObject>(GetLocalPath() + GetLocalName());
    std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
    if (!zip->IsOpen())
    {
        SetFailMessage(zip->OpenError(), COMMTAS_ERROR);
        return false;
    }
    // Reached only with an open sink, so a failed open leaves nothing with the manager and m_zip
    // unset.
    manager->KeepSink(zip);
    m_zip = zip;
    return true;
}

bool CommTaskerDat_ZIP::DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    if (m_fileInfo.empty())
    {
        SetFailMessage(CT_TR("There are no files to put into the archive."), COMMTAS_ERROR);
        return false;
    }
    // The archive first: a folder that takes no file queues nothing.
    if (!CreateZip(manager))
        return false;
    // The loop runs over a copy, so the mutex is held only for short stretches and not across the
    // whole queuing.
    std::vector<FtpFileInfo> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetState(ST_STARTED);
        entries = m_fileInfo;
    }
    unsigned long queued = 0;
    for (const FtpFileInfo& entry : entries)
    {
        // The job message must exist before myJob() is filled in below, and it is complete before
        // PostCreateJobMsg hands it on.
        PreCreateJobMsg(engine->GetNewJobNumber(), server, proxyUrl);
        {
            std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
            ftpWorkerMsg* job = myJob();
            m_zip->SetZipRootUrl(job->getRemoteUrl());
            job->setConfirm(CF_NO_CHECK);
            // The job gets a plain pointer; ownership stays with the shared pointers of the task
            // and the manager.
            job->m_streamObject = m_zip.get();
            if (entry.IsFolder())
            {
                job->m_jobType = JT_GETFOLDERZIP;
                // A folder keeps its name as given, while a file below is reduced to its last
                // part.
                job->m_fileName = entry.GetName();
            }
            else
            {
                job->m_jobType = JT_GETBUF3;
                job->m_fileName = AfterLastSeparator(entry.GetName());
                job->setSize(static_cast<double>(entry.GetSize().GetValue()));
            }
        }
        PostCreateJobMsg(manager);
        ++queued;
    }
    return queued != 0;
}

bool CommTaskerDat_ZIP::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(myJobNum());
    return true;
}

bool CommTaskerDat_ZIP::HandleStartedFtpJobMsg()
{
    // Only the first job to start moves the state on and notifies; later starts find
    // ST_TRANSFERRING and change nothing.
    if (GetState() == ST_STARTED)
    {
        SetState(ST_TRANSFERRING);
        NotifyStatus(-1);
    }
    return true;
}

bool CommTaskerDat_ZIP::HandleCompletedJobMsg()
{
    // Settle judges by the task's state, so the shared multi-job handling has to run before it.
    PreHandleMultiJobMsg();
    Settle();
    NotifyStatus(-1);
    return true;
}

void CommTaskerDat_ZIP::FinishAfterQueuing()
{
    // Acts only when jobs were registered and none is still active, for a task not yet final;
    // otherwise a later completion report does the closing.
    if (GetState() >= ST_DONE || GetAssociatedJobNums().empty() || !GetActiveJobNums().empty())
        return;
    ClearMyJob();
    PreHandleMultiJobMsg();
    Settle();
    if (GetState() >= ST_DONE)
        NotifyStatus(-1);
}

void CommTaskerDat_ZIP::Settle()
{
    if (!m_zip)
        return;
    // Taken before the archive is closed, because ReleaseZip gives up m_zip.
    for (const wxString& name : m_zip->TakeSkipped())
        SetFailMessage(wxString::Format(CT_TR("\"%s\" was left out of the archive: its name is not "
                                              "safe to unpack."),
                                        name),
                       COMMTAS_WARNING);
    if (GetState() >= ST_DONE)
        ReleaseZip();
}

void CommTaskerDat_ZIP::ReleaseZip()
{
    if (!m_zip)
        return;
    // The member is emptied first, so a second call returns at once and the archive is finished or
    // discarded only once.
    const std::shared_ptr<MyStreamObject> zip = std::move(m_zip);
    m_zip.reset();
    // A killed task counts as past ST_DONE by its number, so it needs its own test to be
    // discarded.
    if (GetState() < ST_DONE || GetState() == ST_KILLED)
    {
        zip->Discard();
        return;
    }
    wxString error;
    if (!zip->Finish(&error))
    {
        SetFailMessage(error, COMMTAS_ERROR);
        // Closing can fail after all jobs went well; the task then ends in error instead of done.
        SetState(ST_ERROR);
    }
}

int CommTaskerDat_ZIP::CancelTransfer(unsigned long job)
{
    const int cancelled = CommTaskerDat::CancelTransfer(job);
    if (job == kAllJobs && GetOwner())
    {
        std::lock_guard<std::recursive_mutex> lock(GetOwner()->Mutex());
        // CommTaskerList sets ST_KILLED only after this call, so a running task is still below
        // ST_DONE here and its archive is discarded. A task already final is left alone.
        if (GetState() < ST_DONE)
            ReleaseZip();
    }
    return cancelled;
}

wxString CommTaskerDat_ZIP::GetBatchText()
{
    return wxString::Format(wxS(" Zip %u"), static_cast<unsigned>(GetId()));
}

bool CommTaskerDat_ZIP::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}

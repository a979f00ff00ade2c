// The libcurl progress and data callbacks of the command base. They run
// on the worker's thread inside the transfer; other threads change the
// job's state meanwhile (cancel, pause, resume), which each call reads.
#include "ftpWorkerCmdBase.h"

#include <cstdio>

#include <wx/thread.h>

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "MemoryClass.h"
#include "UploadBuffer.h"
#include "ftpWorkerMsg.h"

namespace
{
const std::chrono::milliseconds kNotifyInterval(300);

// Set by a data callback that held the transfer for a paused job. One
// transfer runs per thread at a time, and libcurl calls the callbacks of a
// transfer on the thread that runs it.
thread_local bool t_transferPaused = false;

// True, and the transfer noted as held, when the job is paused: the data
// callback then hands over nothing and returns libcurl's pause value.
bool HoldWhilePaused(const ftpWorkerMsg* job)
{
    if (job == nullptr || job->getState() != ST_PAUSED)
        return false;
    t_transferPaused = true;
    return true;
}

// Still held: paused, or resumed while the client has not yet heard of it.
bool StaysHeld(const ftpWorkerMsg* job)
{
    return job->getState() == ST_PAUSED || job->resumeNoticePending();
}

bool OpenLocalFile(FtpFile* file, const char* mode, const wchar_t* failure)
{
    if (file->Open(mode))
        return true;
    FTP_LOG(TS_ERROR, failure, file->GetPath());
    return false;
}

// libcurl's counters of the job's direction; a total once known stays.
void TakeNumbers(ftpWorkerMsg* job, curl_off_t total, curl_off_t now)
{
    if (job->getBytesTotal() <= 0)
        job->setBytesTotal(static_cast<double>(total));
    if (job->getSize() <= 0)
        job->setSize(static_cast<double>(total));
    job->setBytesDone(static_cast<double>(now));
}
}

bool ftpWorkerCmdBase::HoldIfPaused(const ftpWorkerMsg* job)
{
    return HoldWhilePaused(job);
}

void ftpWorkerCmdBase::ResumePausedTransfer()
{
    if (!t_transferPaused || StaysHeld(m_job))
        return;
    t_transferPaused = false;
    curl_easy_pause(Curl(), CURLPAUSE_CONT);
}

int ftpWorkerCmdBase::ProgressCallback(void* data, curl_off_t dltotal, curl_off_t dlnow,
                                       curl_off_t ultotal, curl_off_t ulnow)
{
    ftpWorkerCmdBase* command = static_cast<ftpWorkerCmdBase*>(data);
    ftpWorkerMsg* job = command->m_job;
    if (command->MustEnd() || job->getState() == ST_KILLED)
    {
        FTP_LOG(TS_MESSAGE, wxS("Transfer of job %d has been KILLED"), AsInt(job->m_jobNumber));
        return 1;
    }
    command->ResumePausedTransfer();
    if (!job->hasListener())
        return 0;
    switch (static_cast<int>(job->m_jobType))
    {
    case JT_GET:
    case JT_GETBUF:
    case JT_GETBUF2:
    case JT_GETBUF3:
    case JT_POST:
        TakeNumbers(job, dltotal, dlnow);
        command->NotifyProgress();
        break;
    case JT_PUT:
        TakeNumbers(job, ultotal, ulnow);
        command->NotifyProgress();
        break;
    case JT_PUTBUF:  // counts its bytes as it hands them out
    case JT_RENAME:
        command->NotifyProgress();
        break;
    case JT_GETFOLDER:
    case JT_PUTFOLDER:
    case JT_MKD:
    case JT_DELE:
    case JT_RMD:
    case JT_RMD_CONTENT:
    case JT_CHMOD:
    case JT_RDIR:
    case JT_HTTPGET:
        break;
    default:
        FTP_LOG(TS_WARNING, wxS("Job:%d has unrecognized task-type: %d"), AsInt(job->m_jobNumber),
                static_cast<int>(job->m_jobType));
        break;
    }
    return 0;
}

void ftpWorkerCmdBase::NotifyProgress()
{
    const wxDateTime start = m_job->m_startTime;
    if (start.IsValid() && start.GetValue() != 0)
        m_job->setElapsed((wxDateTime::UNow() - start).GetMilliseconds());
    ProgressUpdateNotifier();
}

bool ftpWorkerCmdBase::ProgressUpdateNotifier()
{
    const StateType state = m_job->getState();
    if (state == ST_KILLED)
    {
        FTP_LOG(TS_MESSAGE, wxS("Stop processing, because job %d was set to KILLED."),
                AsInt(m_job->m_jobNumber));
        return false;
    }
    if (StaysHeld(m_job))
        return true;
    // The first report of a command and every change of state go out at
    // once; while transferring, one report per interval.
    const auto now = std::chrono::steady_clock::now();
    if (state == ST_TRANSFERRING && m_hasProgressEvent && now - m_lastProgressEvent < kNotifyInterval)
        return true;
    m_hasProgressEvent = true;
    m_lastProgressEvent = now;
    m_job->setStateIfActive(ST_TRANSFERRING);
    if (m_mustEndData == nullptr)
        return true;
    // The client heard of the report in the call above, on this thread:
    // there is nobody to yield to, and on a busy machine a yield of this
    // low-priority thread costs the transfer a turn of the scheduler.
    return !MustEnd();
}

size_t ftpWorkerCmdBase::WriteFileCallback(void* ptr, size_t size, size_t count, void* data)
{
    FtpFile* file = static_cast<FtpFile*>(data);
    if (HoldWhilePaused(file->GetJob()))
        return CURL_WRITEFUNC_PAUSE;
    if (!OpenLocalFile(file, "wb", wxS("Failed to open file %s for writing.")))
        return 0;
    return std::fwrite(ptr, 1, size * count, file->GetFP());
}

size_t ftpWorkerCmdBase::ReadFileCallback(void* ptr, size_t size, size_t count, void* data)
{
    FtpFile* file = static_cast<FtpFile*>(data);
    if (HoldWhilePaused(file->GetJob()))
        return CURL_READFUNC_PAUSE;
    if (!OpenLocalFile(file, "rb", wxS("Failed to open file %s for reading.")))
        return CURL_READFUNC_ABORT;
    const size_t read = std::fread(ptr, 1, size * count, file->GetFP());
    // A read error is not the end of the file: the upload must not end as
    // if it were complete.
    if (read == 0 && std::ferror(file->GetFP()))
    {
        FTP_LOG(TS_ERROR, wxS("Failed to read file %s."), file->GetPath());
        return CURL_READFUNC_ABORT;
    }
    return read;
}

size_t ftpWorkerCmdBase::WriteMemoryCallback(void* ptr, size_t size, size_t count, void* data)
{
    MemoryClass* memory = static_cast<MemoryClass*>(data);
    if (HoldWhilePaused(memory->GetJob()))
        return CURL_WRITEFUNC_PAUSE;
    const size_t n = size * count;
    if (!memory->Append(ptr, static_cast<unsigned long>(n)))
    {
        FTP_LOG(TS_ERROR, wxS("Failed to grow the memory buffer to %lu bytes."),
                memory->GetSize() + static_cast<unsigned long>(n));
        return 0;
    }
    return n;
}

size_t ftpWorkerCmdBase::ReadMemoryCallback(void* ptr, size_t size, size_t count, void* data)
{
    UploadBuffer* upload = static_cast<UploadBuffer*>(data);
    ftpWorkerMsg* job = upload->GetJob();
    if (HoldWhilePaused(job))
        return CURL_READFUNC_PAUSE;
    if (job != nullptr && job->getBytesTotal() <= 0)
        job->setBytesTotal(static_cast<double>(upload->GetRemaining()));
    const unsigned long taken = upload->Take(static_cast<char*>(ptr),
                                             static_cast<unsigned long>(size * count));
    // Counted as handed out: libcurl asks no more once the announced size
    // is reached.
    if (job != nullptr)
        job->setBytesDone(job->getBytesTotal() - static_cast<double>(upload->GetRemaining()));
    return taken;
}

size_t ftpWorkerCmdBase::BlackholeCallback(void* /*ptr*/, size_t size, size_t count, void* /*data*/)
{
    return size * count;
}

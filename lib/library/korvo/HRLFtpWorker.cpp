/*
 * Registers Harrowline's feedback callback with the engine when the worker is constructed.
 */
#include "HRLFtpWorker.h"

#include "Harrowline.h"

HRLFtpWorker::HRLFtpWorker() : FtpWorkerEngine(1)
{
    SetJobCallback(&Harrowline::OnFtpFeedbackCB);
}

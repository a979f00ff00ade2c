#ifndef GF_COMMTASKER_JOBREADYINFO_H
#define GF_COMMTASKER_JOBREADYINFO_H

#include <string>

#include <wx/string.h>

#include "FtpFileInfo.h"

// One finished item of a task: a file the hosting service took, a listing,
// an upload, or a warning of the service.
class JobReadyInfo
{
public:
    // An empty item of a task.
    explicit JobReadyInfo(long taskId);
    // An item read from the hosting client's feedback JSON; IsValid() says
    // whether the text parsed.
    explicit JobReadyInfo(const wxString& feedback);

    const wxString& Path() const { return m_path; }
    const wxString& GetUploadedName() const { return m_uploadedName; }
    const wxString& GetSourcePath() const { return m_sourcePath; }
    const wxString& GetOrgName() const { return m_orgName; }
    int GetErrorCode() const { return m_errorCode; }
    wxString GetErrorDescription() const { return m_errorDescription; }
    bool IsValid() const { return m_valid; }
    const std::string& GetType() const { return m_type; }
    unsigned long GetJobNum() const { return m_jobNum; }

    void SetType(const char* type) { m_type = type ? type : ""; }
    void SetPath(const wxString& path) { m_path = path; }
    void SetOrgName(const wxString& name) { m_orgName = name; }
    void SetJobNum(unsigned long job) { m_jobNum = job; }
    void SetError(int code, const wxString& description);

    FtpFileInfo entry;

private:
    unsigned long m_jobNum = 0;
    std::string m_type;
    wxString m_path;
    wxString m_orgName;
    wxString m_uploadedName;
    wxString m_sourcePath;
    int m_errorCode = 0;
    wxString m_errorDescription;
    bool m_valid = false;
};

#endif

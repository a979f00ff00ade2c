#ifndef GF_FTPWORKER_CAUTOTRANSFERMODEMANAGER_H
#define GF_FTPWORKER_CAUTOTRANSFERMODEMANAGER_H

#include <mutex>
#include <vector>

#include <wx/string.h>

#include "FtpWorkerDefs.h"

// Chooses ASCII or binary for a job in automatic mode from its file name,
// by patterns such as "*.html;*.txt" that the engine hands over. Until it
// has patterns every file goes binary.
class CAutoTransferModeManager
{
public:
    static CAutoTransferModeManager* GetInstance();
    // Drops the patterns: the manager is as new, answering binary.
    static void ReleaseInstance();

    CAutoTransferModeManager() = default;
    ~CAutoTransferModeManager();

    CAutoTransferModeManager(const CAutoTransferModeManager&) = delete;
    CAutoTransferModeManager& operator=(const CAutoTransferModeManager&) = delete;

    // Each text holds one or more patterns separated by ";".
    bool Init(const std::vector<wxString>& patterns);
    void Release();

    ETransferType GetTransferMode(const wxString& fileName, bool checkContent) const;
    bool IsExtensionDefined(const wxString& fileName) const;
    // The content check: no control byte other than white space in the
    // first 1025 bytes, and at most 30% bytes that are not printable.
    bool IsTextFile(const wxString& path) const;
    bool GetFileInfo(const wxString& path, unsigned long& nonPrintable, unsigned long& bytesRead,
                     float& ratio, bool& isBinary) const;

private:
    bool IsExtensionDefinedLocked(const wxString& fileName) const;

    std::vector<wxString> m_patterns;
    bool m_initialised = false;
    mutable std::mutex m_lock;

    static CAutoTransferModeManager* m_pThis;
};

#endif

/*
 * Picks ASCII or binary for a file by matching its name against semicolon-separated patterns and,
 * if asked, by sampling its first bytes. One manager is created on first use and shared; Init must
 * run before GetTransferMode can answer ASCII. One lock guards the shared pointer, another the
 * patterns and the flag. ReleaseInstance takes them in that order, so code holding the second must
 * not ask for the first.
 */
#include "CAutoTransferModeManager.h"

#include <cctype>

#include <wx/filename.h>
#include <wx/wfstream.h>

#include "FtpLog.h"

namespace
{
const unsigned long kInspectedBytes = 1025;
const float kMaxNonPrintableRatio = 0.3f;

// A local static is built on the first call, so the lock is ready even when another static
// object's constructor asks for the manager.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// Line feed, tab, carriage return and vertical tab are text.
bool IsBinaryByte(unsigned char byte)
{
    // DEL and bytes from 128 up pass here; GetFileInfo counts them towards the ratio unless the
    // locale calls them printable or space.
    return byte < 32 && byte != 10 && byte != 9 && byte != 13 && byte != 11;
}

// The forms of a lower-case file name that a pattern may take.
bool PieceMatches(const wxString& piece, const wxString& name)
{
    if (piece == name || piece == wxS("*.*"))
        return true;
    const size_t dot = name.rfind(wxS('.'));
    const wxString stem = dot == wxString::npos ? wxString() : name.substr(0, dot);
    // The last dot splits the name: a.tar.gz gives a.tar and gz. Without a dot the whole name is
    // the extension, so makefile matches *.makefile.
    const wxString extension = dot == wxString::npos ? name : name.substr(dot + 1);
    return piece == stem + wxS(".*") || piece == wxS("*.") + extension;
}

void LogMode(const wxString& fileName, ETransferType mode)
{
    FTP_LOG(TS_VERBOSE, wxS("File: %s. Will be transferred using the mode %s"), fileName,
            mode == TT_ASCII ? wxS("ASCII") : wxS("Binary"));
}
} // namespace

CAutoTransferModeManager* CAutoTransferModeManager::m_pThis = nullptr;

CAutoTransferModeManager* CAutoTransferModeManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (m_pThis == nullptr)
        m_pThis = new CAutoTransferModeManager;
    return m_pThis;
}

void CAutoTransferModeManager::ReleaseInstance()
{
    // Every engine of the process shares the one manager, and a worker of
    // another engine may be asking it for a mode right now: it is emptied,
    // not freed, and the next GetInstance finds it as new.
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (m_pThis != nullptr)
        m_pThis->Release();
}

CAutoTransferModeManager::~CAutoTransferModeManager()
{
    Release();
}

bool CAutoTransferModeManager::Init(const std::vector<wxString>& patterns)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_patterns = patterns;
    // Set even for an empty list: no name matches then, but the content check can still give
    // ASCII.
    m_initialised = true;
    return true;
}

void CAutoTransferModeManager::Release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_initialised = false;
    m_patterns.clear();
}

ETransferType CAutoTransferModeManager::GetTransferMode(const wxString& fileName,
                                                        bool checkContent) const
{
    bool ascii = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The lock is not recursive, so the variant that expects it held is called. It stays held
        // during the file read, which makes Init and Release wait.
        ascii = m_initialised && IsExtensionDefinedLocked(fileName);
        if (m_initialised && !ascii && checkContent)
            ascii = IsTextFile(fileName);
    }
    const ETransferType mode = ascii ? TT_ASCII : TT_BINARY;
    LogMode(fileName, mode);
    return mode;
}

bool CAutoTransferModeManager::IsExtensionDefined(const wxString& fileName) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return IsExtensionDefinedLocked(fileName);
}

bool CAutoTransferModeManager::IsExtensionDefinedLocked(const wxString& fileName) const
{
    const wxString name = wxFileName(fileName, wxPATH_NATIVE).GetFullName().Lower();
    for (const wxString& text : m_patterns)
    {
        const wxString lowered = text.Lower();
        size_t begin = 0;
        while (begin < lowered.length())
        {
            // For *.htm;*.txt the first piece ends at 5, the next starts at 6 and ends at the
            // length, 11; begin becomes 12 and the loop stops.
            size_t end = lowered.find(wxS(';'), begin);
            if (end == wxString::npos)
                end = lowered.length();
            // An empty piece (";a", "a;;b") matches only an empty name.
            if (PieceMatches(lowered.substr(begin, end - begin), name))
                return true;
            begin = end + 1;
        }
    }
    return false;
}

bool CAutoTransferModeManager::IsTextFile(const wxString& path) const
{
    unsigned long nonPrintable = 0;
    unsigned long bytesRead = 0;
    float ratio = 0;
    bool isBinary = false;
    if (!GetFileInfo(path, nonPrintable, bytesRead, ratio, isBinary) || isBinary)
        return false;
    // An empty file is text.
    if (bytesRead == 0)
        return true;
    // With 1025 bytes read, 307 unprintable ones give about 0.2995 and pass; 308 give about 0.3005
    // and fail.
    return static_cast<float>(nonPrintable) / static_cast<float>(bytesRead) <= kMaxNonPrintableRatio;
}

bool CAutoTransferModeManager::GetFileInfo(const wxString& path, unsigned long& nonPrintable,
                                           unsigned long& bytesRead, float& /*ratio*/,
                                           bool& isBinary) const
{
    if (!wxFileName::FileExists(path))
        return false;
    wxFileInputStream stream(path);
    if (!stream.IsOk())
        return false;
    isBinary = false;
    nonPrintable = 0;
    bytesRead = 0;
    // Unsigned, since isprint and isspace are undefined for negative values other than EOF.
    unsigned char bytes[kInspectedBytes];
    stream.Read(bytes, sizeof(bytes));
    const size_t count = stream.LastRead();
    for (size_t i = 0; i < count; ++i)
    {
        if (IsBinaryByte(bytes[i]))
        {
            isBinary = true;
            break;
        }
        if (!std::isprint(bytes[i]) && !std::isspace(bytes[i]))
            ++nonPrintable;
        ++bytesRead;
    }
    return true;
}

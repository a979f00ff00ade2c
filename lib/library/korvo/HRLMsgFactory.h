#ifndef GF_KORVO_HRLMSGFACTORY_H
#define GF_KORVO_HRLMSGFACTORY_H

#include <cstdint>
#include <mutex>
#include <string>

#include <json/value.h>
#include <wx/string.h>

#include "CSingleton.h"

class FileItem;
class Harrowline;
class HRLFileList;
class HRLJsonMsg;

// Holds what every request header needs and builds the requests. Requests
// are built on the caller's thread and on the worker that handles replies,
// so what replies change (session id, manifested flag) is read under a lock.
class HRLMsgFactory : public CSingleton<HRLMsgFactory>
{
public:
    HRLMsgFactory() = default;
    ~HRLMsgFactory() = default;

    void Init(const wxString& applicationId, const wxString& applicationVersion,
              const wxString& platform, Harrowline* owner, const wxString& platformVersion,
              const wxString& language);
    void SetSessionId(const std::string& sessionId);
    std::string GetSessionId() const;
    std::string GetApplicationId() const;
    Json::Value GetSupplements() const;
    bool SupplementsValid() const;

    void AddApplicationInfo(HRLJsonMsg* message) const;
    // The same values as a query string.
    wxString AddApplicationInfo() const;

    // Header, "korvo_account", then the members of membersJson (which
    // replace any of the same name). False when membersJson does not parse.
    bool MakeCommandMsg(int accountId, int requestId, const std::string& membersJson,
                        std::string& requestText);
    std::string MakeConnectMsg();
    std::string MakeCreateAccountMsg();
    std::string MakeFetchUserInfoMsg();
    std::string MakeCloseSessionMsg(int reason);

    // Remote file operations and the folder download ("page" -1: none).
    std::string MakeFetchDirListingMsg(int account, const std::string& path);
    std::string MakeGetFileMsg(int account, const std::string& path);
    std::string MakeDeleteMsg(int account, const std::string& path, bool recursive);
    std::string MakeMoveMsg(int account, const std::string& path, const std::string& newPath);
    std::string MakeCreateDirMsg(int account, const std::string& path, bool recursive,
                                 const std::string& mode);
    std::string MakeDownloadFolderMsg(int account, const wxString& path, bool hash, int page);
    int GetFetchDirListingMsgId() const { return 600000; }
    int GetGetFileMsgId() const { return 700000; }
    int GetDeleteMsgId() const { return 800000; }
    int GetMoveMsgId() const { return 810000; }
    int GetMakeCreateDirMsgId() const { return 820000; }
    int GetDownloadFolderMsgId() const { return 210000; }

    int GetConnectMsgId() const { return 100; }
    int GetCreateAccountMsgId() const { return 500000; }
    int GetFetchUserInfoMsgId() const { return 100000; }
    int GetCloseSessionMsgId() const { return 400000; }

    bool IsManifested() const;
    void SetManifested(bool manifested);

    // Upload transaction (HRLMsgFactoryManifest.cpp). A page names up to
    // maxFiles new items (0: every one) and marks them placed in it; the
    // manifested flag then tells whether it named the last of them.
    std::string MakeManifestMsg(HRLFileList* list, unsigned long maxFiles, int account,
                                int64_t totalBytes);
    // One file object of a page, as the owner's request asks.
    void AddFileItem(FileItem* item, Json::Value& object);
    int GetManifestMsgId() const { return 200000; }

private:
    mutable std::mutex m_lock;
    Harrowline* m_owner = nullptr;
    int m_clientVersion = 0;
    std::string m_sessionId;
    std::string m_applicationId;
    std::string m_applicationVersion;
    std::string m_platform;
    std::string m_platformVersion;
    std::string m_language;
    bool m_manifested = false;
    Json::Value m_supplements;
    bool m_supplementsValid = false;
};

#endif

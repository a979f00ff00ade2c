// Requests of the remote file operations and of the folder download.
#include "HRLMsgFactory.h"

#include "HRLJsonMsg.h"
#include "KorvoJson.h"

namespace
{
// Header, the account and the path: what every file request starts with.
HRLJsonMsg FileRequest(int requestId, HRLMsgFactory* factory, int account,
                       const std::string& path)
{
    HRLJsonMsg message(requestId, 1, factory);
    // The reference points into message, so both members are in the object handed back, and a
    // caller can add its own through GetValueRef() before Write() turns it into text.
    Json::Value& value = message.GetValueRef();
    value["korvo_account"] = account;
    value["path"] = path;
    return message;
}

// The service reads flags as numbers: 1 or 0, never true or false.
int Flag(bool on)
{
    return on ? 1 : 0;
}
}

std::string HRLMsgFactory::MakeFetchDirListingMsg(int account, const std::string& path)
{
    // The common members are the whole request here, so the message is written out at once.
    return FileRequest(GetFetchDirListingMsgId(), this, account, path).Write();
}

std::string HRLMsgFactory::MakeGetFileMsg(int account, const std::string& path)
{
    return FileRequest(GetGetFileMsgId(), this, account, path).Write();
}

std::string HRLMsgFactory::MakeDeleteMsg(int account, const std::string& path, bool recursive)
{
    HRLJsonMsg message = FileRequest(GetDeleteMsgId(), this, account, path);
    message.GetValueRef()["recursive"] = Flag(recursive);
    return message.Write();
}

std::string HRLMsgFactory::MakeMoveMsg(int account, const std::string& path,
                                       const std::string& newPath)
{
    // The common "path" is the place moved from; "new_path" adds the destination.
    HRLJsonMsg message = FileRequest(GetMoveMsgId(), this, account, path);
    message.GetValueRef()["new_path"] = newPath;
    return message.Write();
}

std::string HRLMsgFactory::MakeCreateDirMsg(int account, const std::string& path, bool recursive,
                                            const std::string& mode)
{
    HRLJsonMsg message = FileRequest(GetMakeCreateDirMsgId(), this, account, path);
    message.GetValueRef()["recursive"] = Flag(recursive);
    // The mode goes out as the text it came in, unchecked and without conversion to a number.
    message.GetValueRef()["mode"] = mode;
    return message.Write();
}

std::string HRLMsgFactory::MakeDownloadFolderMsg(int account, const wxString& path, bool hash,
                                                 int page)
{
    // This path comes as a wxString and is turned into UTF-8 first; the other requests take a
    // std::string and pass it on unchanged.
    HRLJsonMsg message =
        FileRequest(GetDownloadFolderMsgId(), this, account, KorvoJson::Utf8Of(path));
    Json::Value& value = message.GetValueRef();
    // A page of -1 means no page was asked for and the member is left out; any other number is
    // sent. NextPage of the folder download passes the reply's page plus one, so after page 1 this
    // sends 2.
    if (page != -1)
        value["page"] = page;
    value["hash"] = Flag(hash);
    return message.Write();
}

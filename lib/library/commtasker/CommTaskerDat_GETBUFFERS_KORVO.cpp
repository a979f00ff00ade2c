/*
 * Changes only the JSON object written for each list entry, so that the inherited request asks for
 * buffers instead of files.
 */
#include "CommTaskerDat_GETBUFFERS_KORVO.h"

#include "KorvoJson.h"

CommTaskerDat_GETBUFFERS_KORVO::CommTaskerDat_GETBUFFERS_KORVO(wxEvtHandler* handler,
                                                               void* userParm)
    : CommTaskerDat_GETFILES_KORVO(handler, userParm)
{
}

void CommTaskerDat_GETBUFFERS_KORVO::AppendEntry(Json::Value& files,
                                                 const FtpFileInfo& entry) const
{
    // Nothing is appended, so a list of folders alone gives an empty "files" array.
    if (entry.IsFolder())
        return;
    Json::Value object(Json::objectValue);
    object["name"] = KorvoJson::Utf8Of(entry.GetName());
    object["destination"] = "";
    object["type"] = "buffer";
    if (entry.IsBinary())
        object["mode"] = "binary";
    object["size"] = static_cast<Json::UInt64>(entry.GetSize().GetValue());
    files.append(object);
}

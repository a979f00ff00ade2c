#ifndef GF_COMMTASKER_COMMTASKERDAT_RENAME_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_RENAME_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Renames or moves an entry of a Korvo site with one move request: the
// local name in the task's remote path goes to the remote name, which is
// a path of the site, or a name relative to the remote path.
class CommTaskerDat_RENAME_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_RENAME_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;

    // The new path of name: below folder unless it starts with "/", with
    // empty and "." segments dropped and ".." taking the segment before it
    // away. Nothing else is read into it ("~" and "$HOME" are names).
    // False when a ".." would climb above "/".
    static bool NewPath(const wxString& folder, const wxString& name, wxString* path);

private:
    // The current and the new path the request named.
    void SentPaths(wxString* path, wxString* newPath) const;
};

#endif

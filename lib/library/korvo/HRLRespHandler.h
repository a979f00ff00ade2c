#ifndef GF_KORVO_HRLRESPHANDLER_H
#define GF_KORVO_HRLRESPHANDLER_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>
#include <wx/string.h>

class Harrowline;
class HRLFileList;

// One entry of a failed reply's "errors" list.
struct SResponseError
{
    int code = 0;
    int severity = 0;
    std::string description;
    std::string localizedDescription;
};

// The base of every reply handler: the checks all replies share, the error
// list of a failed reply and the texts a handler hands on. The client owns
// one object of each kind and runs them one reply at a time.
class HRLRespHandler
{
public:
    HRLRespHandler() = default;
    virtual ~HRLRespHandler() = default;
    HRLRespHandler(const HRLRespHandler&) = delete;
    HRLRespHandler& operator=(const HRLRespHandler&) = delete;

    virtual bool DoIt() = 0;
    const wxString& GetResultString() const { return m_result; }
    // The status check; kinds call it first, then test their own members.
    virtual bool ValidateMsg();
    // Runs once the client has done everything the reply asked for: the
    // place for a callback that lets the caller start the next thing.
    virtual void AfterDispatch() {}

    bool Init(Harrowline* owner, Json::Value reply, unsigned long job, long taskId);
    // The common checks: "status" and "session_id" present.
    bool Init(Harrowline* owner, Json::Value reply);

    // The error text without trailing white space; false when that is empty.
    bool GetError(wxString& text) const;
    void ClearErrors();
    bool HasErrorCode(int code) const;
    int GetFirstServerErrorCode() const;
    std::string GetFirstServerErrorText() const;
    int GetFirstServerErrorSeverity() const;
    const std::vector<SResponseError>& GetErrorList() const { return m_errors; }

    // Items of the client's transfer list (HRLRespHandlerItems.cpp).
    // The item feedback object of the item this reply's job carries.
    bool MakeJsonFeedback(const std::string& action, Json::Value& out);
    bool SubmitItemForUpload(unsigned long id, const std::string& url);
    bool RemoveItemFromListById(unsigned long id);

protected:
    // The progress's files left from the list; the current name cleared too.
    void UpdateFilesLeft(bool clearName);

protected:
    // The status check, then each named member must be present; else the
    // error text becomes missingText.
    bool ValidateWith(std::initializer_list<const char*> members, const wxChar* missingText);

    Json::Value m_reply;
    std::vector<SResponseError> m_errors;
    wxString m_errorText;
    Harrowline* m_owner = nullptr;
    unsigned long m_job = 0;
    long m_taskId = 0;
    wxString m_result;
    // The list a transaction's handler works on, kept alive while it runs.
    std::shared_ptr<HRLFileList> m_list;
};

// Holds the client's list in the handler for one DoIt.
class HRLListHold
{
public:
    HRLListHold(std::shared_ptr<HRLFileList>& slot, std::shared_ptr<HRLFileList> list)
        : m_slot(slot)
    {
        m_slot = std::move(list);
    }
    ~HRLListHold() { m_slot.reset(); }
    HRLListHold(const HRLListHold&) = delete;
    HRLListHold& operator=(const HRLListHold&) = delete;

private:
    std::shared_ptr<HRLFileList>& m_slot;
};

// Accepts any reply that passes the common checks.
class HRLRespHandler_Dummy : public HRLRespHandler
{
public:
    bool DoIt() override { return true; }
};

#endif

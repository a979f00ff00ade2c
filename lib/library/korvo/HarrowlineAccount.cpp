// Opening a session and the user's hosting accounts.
#include "Harrowline.h"

#include "FtpWorkerEngine.h"
#include "HRLFtpWorker.h"
#include "HRLMsgFactory.h"

namespace
{
// Sets up the transfer engine, message factory and request address for a session, then sends the
// connect request, or goes straight to the account request when the URL map is already filled.
// Credentials and authentication method have to be stored before connecting, because the address
// and the switches are built from them. The account records in m_accounts then turn a path's first
// folder into an account and point later requests at that account's API address. State is read and
// changed under the client's lock, while requests are sent after the guard taken here has been
// released.
typedef std::lock_guard<std::recursive_mutex> Guard;

// wxString::Trim cuts one end per call: true the right, false the left.
wxString Trimmed(wxString text)
{
    text.Trim(true);
    text.Trim(false);
    return text;
}
}

int Harrowline::Connect(const wxString& url, const wxString& user, const wxString& password,
                        const wxString& authMethod, long taskId)
{
    // Carries the decision out of the locked block, so that AbortFurtherProcessing runs without
    // this guard held.
    bool abort = false;
    {
        Guard lock(m_lock);
        if (user != m_user || password != m_password)
        {
            abort = m_state == HRL_DOWNLOADING || m_state == HRL_MANIFEST_SENT
                    || m_state == HRL_UPLOADING;
            if (!abort)
                m_state = HRL_DISCONNECTED;
        }
    }
    if (abort)
    {
        AbortFurtherProcessing();
        Guard lock(m_lock);
        // Other credentials mean a new session. Without this reset the overload below could still
        // find a state beyond HRL_CONNECTED and answer HRL_ERR_BUSY.
        m_state = HRL_DISCONNECTED;
    }
    // Both must precede the connect: the credentials go into the request address and the method
    // into the switches.
    SetUser(user, password);
    SetAuthMethod(authMethod);
    return Connect(url, taskId);
}

int Harrowline::Connect(const wxString& url, long taskId)
{
    FtpWorkerEngine* engine = nullptr;
    HRLMsgFactory* factory = nullptr;
    wxString agent;
    {
        Guard lock(m_lock);
        if (m_callbacks.connect == nullptr || m_callbacks.transaction == nullptr
            || m_callbacks.finished == nullptr)
            return HRL_ERR_NO_CALLBACKS;
        m_serviceAddress = url;
        if (m_engine == nullptr)
        {
            // Made only when no engine was handed in; m_ownsEngine records that this one belongs
            // to the client.
            m_engine = new HRLFtpWorker;
            m_ownsEngine = true;
        }
        engine = m_engine;
        // The password rides in the URL: the server's certificate is always
        // checked.
        m_switches = wxS("--head");
        // Rebuilt at each connect; a method other than these two adds no switch.
        if (m_authMethod == wxS("digest"))
            m_switches << wxS(" --digest");
        else if (m_authMethod == wxS("basic"))
            m_switches << wxS(" --basic");
        agent = wxS("Quillfern-") + m_applicationId + wxS("/1.0");
        if (!m_factory)
        {
            // Made once and reused by later connects.
            m_factory.reset(new HRLMsgFactory);
            m_factory->Init(m_applicationId, wxS("0.1"), wxString(), this, wxString(), wxString());
        }
        factory = m_factory.get();
    }
    engine->SetUserAgent(std::string(agent.utf8_str().data()));
    bool haveUrls = false;
    {
        Guard lock(m_lock);
        if (m_state > HRL_CONNECTED)
            return HRL_ERR_BUSY;
        if (url.empty())
            return HRL_ERR_EMPTY_URL;
        m_requestAddress = BuildUrl(m_serviceAddress, wxString(), true);
        haveUrls = !m_urlMap.empty();
        // GetAccountInfo refuses a client that is neither connected nor connecting, so the state
        // has to be set before it is called. On the other branch SendMsgBuffer is given the state
        // instead.
        if (haveUrls)
            m_state = HRL_CONNECTING;
    }
    if (haveUrls)
        return GetAccountInfo(taskId);
    return SendMsgBuffer(factory->MakeConnectMsg(), factory->GetConnectMsgId(),
                         HRL_CONNECTING, taskId, wxString(), CF_NONE, OF_NONE);
}

void Harrowline::SetUser(const wxString& user, const wxString& password)
{
    Guard lock(m_lock);
    m_user = Trimmed(user);
    m_password = Trimmed(password);
    // The address contains the credentials, so it is rebuilt when they change. Before the first
    // connect there is no service address, and Connect builds it later.
    if (!m_serviceAddress.empty())
        m_requestAddress = BuildUrl(m_serviceAddress, wxString(), true);
}

void Harrowline::SetAuthMethod(const wxString& method)
{
    Guard lock(m_lock);
    // Connect turns this into switches, so a change made here reaches them at the next connect.
    m_authMethod = method;
}

void Harrowline::SetSessionId(const std::string& sessionId)
{
    // Connecting with an empty URL sends nothing: it ends in an error, but creates the factory on
    // the way. Without the three required callbacks it returns earlier, hence the null check
    // below.
    if (GetMsgFactory() == nullptr)
        Connect(wxString(), 0);
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory != nullptr)
        factory->SetSessionId(sessionId);
}

void Harrowline::SetGroupId(int groupId)
{
    Guard lock(m_lock);
    m_groupId = groupId;
}

int Harrowline::GetGroupId() const
{
    Guard lock(m_lock);
    return m_groupId;
}

bool Harrowline::GetConnectionFailure() const
{
    Guard lock(m_lock);
    return m_connectionFailure || m_unclosedTransaction;
}

int Harrowline::GetAccountInfo(long taskId)
{
    HRLMsgFactory* factory = nullptr;
    bool reconnect = false;
    {
        Guard lock(m_lock);
        factory = m_factory.get();
        if (!IsConnectedLocked() && m_state != HRL_CONNECTING)
        {
            if (!m_connectionFailure || factory == nullptr)
                return HRL_ERR_NOT_CONNECTED;
            // After a connection failure the connect request is sent again, under task 0. The
            // caller still gets HRL_ERR_NOT_CONNECTED and has to ask again once the session is
            // open.
            reconnect = true;
        }
        else
        {
            // GetSlugIdFromPath may have pointed the address at one account's API; the user info
            // request goes to the service address.
            m_requestAddress = BuildUrl(m_serviceAddress, wxString(), true);
        }
    }
    if (reconnect)
    {
        SendMsgBuffer(factory->MakeConnectMsg(), factory->GetConnectMsgId(), HRL_CONNECTING, 0,
                      wxString(), CF_NONE, OF_NONE);
        return HRL_ERR_NOT_CONNECTED;
    }
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    return static_cast<int>(SendMsgBuffer(factory->MakeFetchUserInfoMsg(),
                                          factory->GetFetchUserInfoMsgId(), HRL_DISCONNECTED,
                                          taskId, wxString(), CF_NONE, OF_NONE));
}

SAccountData* Harrowline::GetAccountData(int accountId)
{
    Guard lock(m_lock);
    // -1 stands for the account GetSlugIdFromPath selected last.
    if (accountId == -1)
        accountId = m_currentAccount;
    const auto found = m_accounts.find(accountId);
    // Points into the map, not to a copy: adding other accounts leaves it valid, SlugsMapClear
    // ends it. An unknown id gives null.
    return found == m_accounts.end() ? nullptr : &found->second;
}

int Harrowline::GetSlugId() const
{
    Guard lock(m_lock);
    // The account of the stored sync request, which need not be m_currentAccount.
    return m_syncData.accountId;
}

int Harrowline::GetSlugIdFromPath(int accountId, wxString& path)
{
    Guard lock(m_lock);
    const size_t first = path.find(wxS('/'));
    wxString segment;
    if (first != wxString::npos)
    {
        const size_t next = path.find(wxS('/'), first + 1);
        // For "/shop/img/a.png" first is 0 and next is 5, so the segment is the 4 characters
        // "shop". Without a second slash it runs to the end.
        segment = path.substr(first + 1, next == wxString::npos ? wxString::npos : next - first - 1);
    }
    const std::string slug(segment.utf8_str().data());
    int found = HRL_ERR_NO_VALID_ACCOUNT;
    if (first != wxString::npos)
    {
        for (const auto& entry : m_accounts)
        {
            if (entry.second.slug == slug)
            {
                // Cuts the slug but keeps the slash after it: "/shop/img/a.png" becomes
                // "/img/a.png", and "/shop" becomes empty, which is turned into "/" below.
                path = path.substr(first + segment.length() + 1);
                found = entry.first;
                break;
            }
        }
    }
    // An id given by the caller takes precedence over the one found in the path.
    if (accountId < 0)
        accountId = found;
    // An id the account reply did not name is refused, and leaves no record
    // behind for a later check to find.
    const auto record = m_accounts.find(accountId);
    if (record == m_accounts.end())
        return HRL_ERR_NO_VALID_ACCOUNT;
    if (record->second.status == "suspended")
    {
        // Kept so that DescribeError can name the site. The request address and current account
        // stay as they were.
        m_suspendedSite = record->second.slug;
        return HRL_ERR_SUSPENDED;
    }
    if (path.empty())
        path = wxS("/");
    // From here on requests go to this account's API, and -1 in GetAccountData means this account.
    m_requestAddress = RequestAddressFrom(record->second.api_url);
    m_currentAccount = accountId;
    return accountId;
}

void Harrowline::SlugsMapAdd(int id, std::string slug, std::string publishUrl,
                             std::string streamUrl, std::string siteUrl, std::string shopUrl,
                             std::string storageUrl, std::string formsUrl, std::string albumsUrl,
                             std::string apiUrl, std::string status)
{
    Guard lock(m_lock);
    // Creates the record or, for an id already present, overwrites its texts.
    SAccountData& record = m_accounts[id];
    record.slug = std::move(slug);
    record.publish_url = std::move(publishUrl);
    record.stream_url = std::move(streamUrl);
    record.site_url = std::move(siteUrl);
    record.shop_url = std::move(shopUrl);
    record.storage_url = std::move(storageUrl);
    record.forms_url = std::move(formsUrl);
    record.albums_url = std::move(albumsUrl);
    record.api_url = std::move(apiUrl);
    record.id = id;
    record.status = std::move(status);
}

void Harrowline::SlugsMapClear()
{
    Guard lock(m_lock);
    m_accounts.clear();
}

bool Harrowline::SlugsMapGet(std::map<int, SAccountData>& out) const
{
    Guard lock(m_lock);
    // Outside a session, or with no accounts, out is left untouched.
    if (m_state < HRL_CONNECTED || m_state > HRL_UPLOADING || m_accounts.empty())
        return false;
    out = m_accounts;
    return true;
}

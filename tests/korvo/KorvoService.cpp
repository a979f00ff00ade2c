/*
 * Controls an instance of the test server over HTTPS. The constructor posts a configuration and
 * keeps the instance number and base address from the answer; most other methods put that number
 * into a path and hand it to Control, which does the transfer. Control borrows a curl handle from
 * a pool and gives it back, so connections are reused and several threads can call at once. A
 * failed transfer yields an empty body and status 0.
 */
#include "KorvoService.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "JsonHelper.h"

namespace korvotest
{
namespace
{
// curl may deliver an answer in several pieces, without a terminating zero, so each is appended by
// length. Returning anything other than the size received would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// curl's error with the moments the request reached. For HTTPS this curl
// sets the connect time only once TLS is up, so the times tell a request that
// never had its connection from one whose answer never came, not TCP from TLS.
std::string Failure(CURL* curl, CURLcode result, const char* error)
{
    double connected = 0, secured = 0, total = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connected);
    curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME, &secured);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &total);
    char times[128];
    std::snprintf(times, sizeof times, "; connected at %.3f s, TLS at %.3f s, gave up at %.3f s",
                  connected, secured, total);
    // curl does not fill the error buffer for every failure; the general text for the result code
    // then stands in.
    return std::string(error[0] != '\0' ? error : curl_easy_strerror(result)) + times;
}
}

KorvoService::KorvoService(const gf::test::RigConfig& rig, const Json::Value& config,
                           bool selfSigned)
    : m_ca(rig.caFile())
{
    const gf::test::RigServer& korvo = rig.server("korvo");
    // Needed before the first Control call, which puts it in front of the path.
    m_control = "https://" + korvo.host + ":" + std::to_string(korvo.port);
    long status = 0;
    std::string failure;
    const Json::Value answer = JsonHelper::ReadStringToJson(
        Control("POST", korvo.extraString("instances_path", "/_test/instances"),
                JsonHelper::WriteJsonToString(config), &status, &failure));
    // The type is tested before the member is looked up, because JsonCpp does not allow a lookup
    // by name in an array or a number. A 200 without an integer "instance" is a failure too.
    if (status != 200 || !answer.isObject() || !answer["instance"].isInt())
        throw std::runtime_error("the Korvo test server made no instance (status "
                                 + std::to_string(status)
                                 + (failure.empty() ? "" : ": " + failure) + ")");
    m_instance = answer["instance"].asInt();
    // Only the address given to the client moves to the self-signed port. Control keeps using the
    // CA's port, so the log can be read even when the client refuses the certificate.
    const int port = selfSigned ? korvo.extraInt("self_signed_port") : korvo.port;
    m_base = "https://" + korvo.host + ":" + std::to_string(port) + answer["path"].asString();
}

std::string KorvoService::Control(const std::string& method, const std::string& path,
                                  const std::string& body, long* status,
                                  std::string* failure) const
{
    std::string answer;
    CurlHandle handle = TakeHandle();
    CURL* curl = handle.get();
    // This return leaves status untouched, which is why the callers set it to 0 first.
    if (curl == nullptr)
    {
        if (failure != nullptr)
            *failure = "curl_easy_init failed";
        return answer;
    }
    // Options go; the connection stays.
    curl_easy_reset(curl);
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const std::string url = m_control + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, m_ca.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // This sets the method's name only. A body goes along for POST alone; for GET and DELETE the
    // argument is ignored.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (method == "POST")
    {
        // curl keeps this pointer and does not copy the data, so body has to live until the
        // transfer is over. The explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK)
    {
        // Part of an answer may have been collected before the failure; callers must not parse
        // half a document.
        answer.clear();
        // A caller that only sees false or an empty log still gets the why
        // into the test's output.
        const std::string why = Failure(curl, result, error);
        if (failure != nullptr)
            *failure = why;
        else
            std::fprintf(stderr, "Korvo test server: %s %s failed: %s\n", method.c_str(),
                         path.c_str(), why.c_str());
    }
    // A transfer cut short has no status, whatever its headers said.
    *status = 0;
    if (result == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    // The buffer is this call's; the handle lives on.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Handles go back after a failed transfer as well; the reset at the next use clears their
    // options.
    ReturnHandle(std::move(handle));
    return answer;
}

KorvoService::CurlHandle KorvoService::TakeHandle() const
{
    {
        const std::lock_guard<std::mutex> lock(m_idleLock);
        if (!m_idle.empty())
        {
            // The handle returned last is taken first. Moving it out of the pool makes this thread
            // its sole owner until ReturnHandle.
            CurlHandle curl = std::move(m_idle.back());
            m_idle.pop_back();
            return curl;
        }
    }
    return CurlHandle(curl_easy_init());
}

void KorvoService::ReturnHandle(CurlHandle curl) const
{
    const std::lock_guard<std::mutex> lock(m_idleLock);
    // The pool has no limit of its own, but holds no more handles than there were calls running at
    // the same time.
    m_idle.push_back(std::move(curl));
}

Json::Value KorvoService::Log() const
{
    // The status is not passed on. A failed transfer shows up on stderr, since Control gets no
    // failure pointer here.
    long status = 0;
    return JsonHelper::ReadStringToJson(
        Control("GET", "/_test/" + std::to_string(m_instance) + "/log", "", &status));
}

std::vector<Json::Value> KorvoService::Requests(int messageId) const
{
    std::vector<Json::Value> found;
    for (const Json::Value& entry : Log())
    {
        const Json::Value& message = entry["message"];
        // Entries without a message object or an integer id are passed over; asInt would throw on
        // a value that cannot be converted.
        if (message.isObject() && message["message_id"].isInt()
            && message["message_id"].asInt() == messageId)
            found.push_back(message);
    }
    return found;
}

bool KorvoService::Fault(const Json::Value& fault) const
{
    long status = 0;
    Control("POST", "/_test/" + std::to_string(m_instance) + "/fault",
            JsonHelper::WriteJsonToString(fault), &status);
    return status == 200;
}

std::vector<int> KorvoService::Stalls() const
{
    long status = 0;
    const Json::Value stalls = JsonHelper::ReadStringToJson(
        Control("GET", "/_test/" + std::to_string(m_instance) + "/stalls", "", &status));
    std::vector<int> numbers;
    if (status != 200 || !stalls.isArray())
        return numbers;
    for (const Json::Value& number : stalls)
        numbers.push_back(number.asInt());
    return numbers;
}

bool KorvoService::ClearFaults() const
{
    long status = 0;
    Control("DELETE", "/_test/" + std::to_string(m_instance) + "/fault", "", &status);
    return status == 200;
}

Json::Value KorvoService::Tree(int account) const
{
    long status = 0;
    const std::string answer = Control(
        "GET", "/_test/" + std::to_string(m_instance) + "/tree/" + std::to_string(account), "",
        &status);
    // Null keeps a failed request apart from the tree of an account that has no files.
    return status == 200 ? JsonHelper::ReadStringToJson(answer) : Json::Value();
}

bool KorvoService::Seed(int account, const Json::Value& files) const
{
    Json::Value body(Json::objectValue);
    body["account"] = account;
    body["files"] = files;
    long status = 0;
    Control("POST", "/_test/" + std::to_string(m_instance) + "/files",
            JsonHelper::WriteJsonToString(body), &status);
    return status == 200;
}

std::string KorvoService::Get(const std::string& address, long* status) const
{
    *status = 0;
    // The slash ends the port number: with port 80, an address on port 8080 matches up to "80" but
    // not the slash after it. The path cut off below still begins with that slash.
    const std::string origin = m_control + "/";
    if (address.compare(0, origin.size(), origin) != 0)
        return std::string();
    return Control("GET", address.substr(m_control.size()), "", status);
}

}

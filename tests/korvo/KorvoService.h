#ifndef GF_TESTS_KORVOSERVICE_H
#define GF_TESTS_KORVOSERVICE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <json/value.h>

#include "RigConfig.h"

namespace korvotest
{

// One isolated instance of the rig's Korvo test server: its base address,
// its request log and its fault switches.
class KorvoService
{
public:
    // A fresh instance with the given config on the rig CA's port, or on
    // the self-signed port.
    KorvoService(const gf::test::RigConfig& rig, const Json::Value& config,
                 bool selfSigned = false);

    const std::string& Base() const { return m_base; }
    int Instance() const { return m_instance; }
    // The requests the instance served, oldest first.
    Json::Value Log() const;
    // The logged request messages of one message id, oldest first.
    std::vector<Json::Value> Requests(int messageId) const;
    // Arms a fault; false when the server refused it.
    bool Fault(const Json::Value& fault) const;
    // The fault numbers of the waits (stall, stall_body) that have begun.
    std::vector<int> Stalls() const;
    // Disarms every fault of the instance.
    bool ClearFaults() const;
    // The tree of an account: {"rel/path": md5, "rel/folder/": ""}; null on failure.
    Json::Value Tree(int account) const;
    // Writes files into an account's tree ("files" as the control endpoint
    // takes them); false when the server refused them.
    bool Seed(int account, const Json::Value& files) const;
    // GET of an address on the server, such as a site's page: the body, and
    // the HTTP status in status (0 when nothing answered). An address
    // elsewhere is not fetched.
    std::string Get(const std::string& address, long* status) const;

private:
    // HTTPS to the control port; the body of the answer, "" on failure,
    // which `failure` then tells: curl's error and how far the request got.
    std::string Control(const std::string& method, const std::string& path,
                        const std::string& body, long* status,
                        std::string* failure = nullptr) const;

    struct CurlCleanup
    {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

    // An idle handle, or a new one when every handle is busy.
    CurlHandle TakeHandle() const;
    void ReturnHandle(CurlHandle curl) const;

    std::string m_ca;
    std::string m_control;
    // Handles keep their connections between control calls: a test that polls
    // (Stalls, Log) costs the server a request, not a handshake and a thread
    // each time. Calls may come from several threads; each takes a handle of
    // its own, so no lock is held while a request runs.
    mutable std::mutex m_idleLock;
    mutable std::vector<CurlHandle> m_idle;
    std::string m_base;
    int m_instance = -1;
};

}

#endif

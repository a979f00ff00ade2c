// A 100-account user-information reply: the client's reading of it (parse,
// checks, account map, the JSON result text, its trace lines) against
// jsoncpp parsing and writing the same text. Rounds of a batch of each
// (about 50 ms), taking turns to go first. Prints one JSON line: the
// seconds per reading of each side (medians) and the median of the rounds'
// own ratios.
// Usage: korvo_reply [ROUNDS]   (default 15; bench/run --quick: 1)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>
#include <wx/init.h>

#include "HRLJsonParser.h"
#include "HRLRespHandler_UserInfo.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoBenchRun.h"
#include "bench_rows.h"
#include "take_turns.h"

namespace
{
std::string Reply()
{
    Json::Value accounts(Json::arrayValue);
    for (int id = 1; id <= 100; ++id)
    {
        Json::Value account(Json::objectValue);
        const std::string slug = "site" + std::to_string(id);
        const std::string base = "https://127.0.0.1:8447/t/1/";
        account["id"] = id;
        account["slug"] = slug;
        account["status"] = "active";
        account["type"] = "basic";
        account["expires_on"] = 1893456000;
        account["stream_activated"] = "n";
        account["api_url"] = base + "api/korvo/acct/" + slug + "-" + std::to_string(id) + "/";
        for (const char* kind : {"site", "publish", "stream", "shop", "storage", "forms", "albums"})
            account[std::string(kind) + "_url"] = base + kind + "/" + slug + "/";
        accounts.append(account);
    }
    Json::Value response(Json::objectValue);
    response["message_id"] = 100101;
    response["status"] = "success";
    response["session_id"] = "0123456789abcdef0123456789abcdef";
    response["user_account"]["email_address"] = "u@x.org";
    response["user_account"]["group_id"] = 3;
    response["korvo_accounts"] = accounts;
    Json::Value root(Json::objectValue);
    root["response"] = response;
    return JsonHelper::WriteJsonToString(root);
}

void NoResult(HRL_RESULTCODE, unsigned long, const wxString&, void*) {}

// The client reads the reply as a user-information answer: parse, checks,
// account map, the JSON result text.
class ClientReading
{
public:
    explicit ClientReading(const std::string& reply) : m_text(wxString::FromUTF8(reply))
    {
        m_client.SetCallbacks(&NoResult, &NoResult, &NoResult, nullptr, nullptr, nullptr);
        m_client.Connect(wxString(), 0);  // makes the message factory
        HRLConfig config;
        config.jsonResult = true;
        m_client.Config(config);
        m_client.SetState(HRL_READY);
    }

    size_t Read()
    {
        HRLJsonParser parser;
        parser.SetRoot("response", m_text);
        m_handler.Init(&m_client, parser.TakeRoot(), 1, 0);
        m_handler.DoIt();
        return m_handler.GetResultString().length();
    }

private:
    const wxString m_text;
    Harrowline m_client;
    HRLRespHandler_UserInfo m_handler;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
size_t JsoncppReadsAndWrites(const std::string& text)
{
    Json::Value root;
    Json::Reader reader;
    reader.parse(text, root);
    Json::FastWriter writer;
    return writer.write(root["response"]).length();
}
#pragma GCC diagnostic pop

using Clock = std::chrono::steady_clock;

// Seconds per call of `read` over a batch of `calls`.
double PerCall(const std::function<size_t()>& read, int calls)
{
    size_t kept = 0;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        kept += read();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / calls;
    // The results' lengths are used, so no call is left out.
    return kept == 0 ? -1 : seconds;
}

// Enough calls for a batch of about 50 ms, judged from one warm call.
int BatchFor(const std::function<size_t()>& read)
{
    read();
    const double once = PerCall(read, 1);
    return once > 0 ? std::max(1, static_cast<int>(0.05 / once)) : 1;
}
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : gf::bench::Runs(15);
    // The client logs as it reads: to the trace log as the program keeps
    // it (verbose, to a file), in a folder of our own removed at the end.
    char folder[] = "/tmp/gf-korvo-reply-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
    {
        std::perror("korvo_reply: mkdtemp");
        return 1;
    }
    const std::string log = std::string(folder) + "/trace.txt";
    std::vector<double> ours;
    std::vector<double> peer;
    {
        const KorvoBenchTraceLog trace(log.c_str());
        const std::string reply = Reply();
        ClientReading client(reply);
        const std::function<size_t()> byClient = [&client] { return client.Read(); };
        const std::function<size_t()> byJsoncpp = [&reply] { return JsoncppReadsAndWrites(reply); };
        const int clientCalls = BatchFor(byClient);
        const int jsoncppCalls = BatchFor(byJsoncpp);
        gf::bench::takeTurns(rounds, {[&] {
                                          ours.push_back(PerCall(byClient, clientCalls));
                                          return true;
                                      },
                                      [&] {
                                          peer.push_back(PerCall(byJsoncpp, jsoncppCalls));
                                          return true;
                                      }});
    }
    ::unlink(log.c_str());
    ::rmdir(folder);
    std::printf("{\"ours\": %.9f, \"peer\": %.9f, \"ratio\": %.6f, \"rounds\": %d}\n", gf::bench::median(ours),
                gf::bench::median(peer), gf::bench::pairedRatio(ours, peer), rounds);
    return 0;
}

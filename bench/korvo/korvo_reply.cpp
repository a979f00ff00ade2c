// A 100-account user-information reply: the client's reading of it (parse,
// checks, account map, the JSON result text, its trace lines) against
// jsoncpp parsing and writing the same text.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>
#include <wx/init.h>

#include "HRLJsonParser.h"
#include "HRLRespHandler_UserInfo.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoBenchRun.h"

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

void ClientReadsReply(benchmark::State& state)
{
    const wxString text = wxString::FromUTF8(Reply());
    Harrowline client;
    client.SetCallbacks(&NoResult, &NoResult, &NoResult, nullptr, nullptr, nullptr);
    client.Connect(wxString(), 0);  // makes the message factory
    HRLConfig config;
    config.jsonResult = true;
    client.Config(config);
    client.SetState(HRL_READY);
    HRLRespHandler_UserInfo handler;
    for (auto _ : state)
    {
        HRLJsonParser parser;
        parser.SetRoot("response", text);
        handler.Init(&client, parser.TakeRoot(), 1, 0);
        benchmark::DoNotOptimize(handler.DoIt());
        benchmark::DoNotOptimize(handler.GetResultString());
    }
}
BENCHMARK(ClientReadsReply)->Repetitions(9)->ReportAggregatesOnly(true);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void JsoncppReadsAndWrites(benchmark::State& state)
{
    const std::string text = Reply();
    for (auto _ : state)
    {
        Json::Value root;
        Json::Reader reader;
        reader.parse(text, root);
        Json::FastWriter writer;
        benchmark::DoNotOptimize(writer.write(root["response"]));
    }
}
#pragma GCC diagnostic pop
BENCHMARK(JsoncppReadsAndWrites)->Repetitions(9)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    // The client logs as it reads: to the trace log as the program keeps
    // it (verbose, to a file), in a folder of our own removed at the end.
    char folder[] = "/tmp/gf-korvo-reply-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
    {
        std::perror("korvo_reply: mkdtemp");
        return 1;
    }
    const std::string log = std::string(folder) + "/trace.txt";
    {
        const KorvoBenchTraceLog trace(log.c_str());
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    ::unlink(log.c_str());
    ::rmdir(folder);
    return 0;
}

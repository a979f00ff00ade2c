// A hosting-service reply body through the reply parser and the client's
// reply dispatch, as a finished request job of the transfer engine. The
// first byte picks the client's state and the job's end state and reply
// options; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FtpTextBytes.h"
#include "FtpWorkerEngine.h"
#include "FuzzSupport.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "ftpWorkerMsg.h"

namespace {

void ignoreResult(HRL_RESULTCODE, unsigned long, const wxString&, void*) {}
void ignoreStatus(int, unsigned long, const wxString&, void*) {}

struct Client {
  // Follow-up requests of a reply are real jobs: the sandbox keeps them
  // off every network.
  FtpWorkerEngine engine{1};
  Harrowline client;
  Client() {
    client.SetCallbacks(ignoreResult, ignoreResult, ignoreResult, nullptr, ignoreResult,
                        ignoreStatus);
    client.SetFtpWorker(&engine, wxS("GF"));
  }
  ~Client() { client.ClearFtpWorker(); }
};

Client* g_client = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  gf::fuzz::EnterSandbox("korvo");
  g_client = new Client();  // lives as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  HRLJsonParser parser;
  if (parser.DoParse(body)) {
    parser.GetMsgId();
    parser.GetMsgMembers();
    if (parser.SetRoot("response")) parser.SetRoot("errors");
    std::string errors;
    parser.GetErrorMessages(errors);
    parser.TakeRoot();
  }

  Harrowline& client = g_client->client;
  FtpWorkerEngine& engine = g_client->engine;
  client.SetState(HRL_DISCONNECTED);
  client.SetState(static_cast<HRL_CLIENT_STATE>(switches & 7));
  const int options = (switches & 8) != 0 ? OF_REPLY_IN_MEMORY : 0;
  const StateType end = (switches & 16) != 0 ? ST_ERROR : ST_DONE;
  auto* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr,
                               static_cast<FtpOptionFlags>(options));
  job->m_jobType = JT_POST;
  job->m_protocol = PR_HTTP;
  job->m_resultText = TextFromBytes(body);
  job->storeState(end);
  engine.AddJob(job, true, true);
  const unsigned long number = static_cast<unsigned long>(job->m_jobNumber);
  client.OnReady(number);
  // A reply the dispatch left alone is not kept for the next input.
  if (engine.GetValidMsgByNumber(number) != nullptr) engine.SafeCleanUp(number);
  return 0;
}

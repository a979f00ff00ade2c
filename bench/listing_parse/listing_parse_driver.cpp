// The listing parser for bench/listing_parse/run:
//   listing_parse_driver parse ftp|http FILE LINES RUNS
// decodes the first LINES lines of FILE as a fetched listing is decoded and
// parses them RUNS times (parseFtp or parseHttp);
//   listing_parse_driver fetch ftp|http RUNS   < folder-url
// fetches the folder's listing RUNS times with a type-19 job (the URL, with
// its login, comes on standard input).
// Prints the medians in seconds, "decode=", "parse=" and "parse_cpu=" (the
// parse's own CPU time, user and system, which a busy machine's scheduling
// leaves out) with "entries=N",
// or "fetch=" with "bytes=N"; "rss_kb=" is the peak resident size and
// "entry_bytes=" the heap an entry holds (its share of the list and its own
// texts).
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <wx/init.h>

#include "FolderHelper.h"
#include "FtpCurlInfo.h"
#include "MemoryClass.h"
#include "TraceSystem.h"
#include "ftpWorkerCmd_RDIR.h"
#include "ftpWorkerMsg.h"

namespace
{

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures
{
    std::vector<double> fetch;
    std::vector<double> decode;
    std::vector<double> parse;
    std::vector<double> parseCpu;
    size_t entries = 0;
    long parseFaults = 0;
    double entryBytes = 0;
};

// Both the arena's blocks and the blocks of their own mapping (a big list).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Parses text as the listing of its kind; false when the parser refused it.
bool Parse(bool web, const wxString& text, Figures* figures)
{
    FileInfoList list;
    const size_t heap = HeapInUse();
    const Clock::time_point start = Clock::now();
    FolderHelper* parser = FolderHelper::GetInstance();
    const long faults = MinorFaults();
    const double cpu = ThreadCpuSeconds();
    const bool ok = web ? parser->parseHttp(text, list) : parser->parseFtp(text, list, false);
    figures->parseCpu.push_back(ThreadCpuSeconds() - cpu);
    figures->parse.push_back(Since(start));
    // The first parses of a fresh process fault in the memory of their
    // entries, the later ones reuse it: the most of any run is reported.
    figures->parseFaults = std::max(figures->parseFaults, MinorFaults() - faults);
    figures->entries = list.size();
    if (!list.empty())
        figures->entryBytes = static_cast<double>(HeapInUse() - heap) / static_cast<double>(list.size());
    return ok && !list.empty();
}

// The first lines of a file, with their line ends.
std::string FirstLines(const char* path, long lines)
{
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = 0;
    for (long i = 0; i < lines && end < all.size(); ++i)
    {
        const size_t next = all.find('\n', end);
        end = next == std::string::npos ? all.size() : next + 1;
    }
    return all.substr(0, end);
}

int ParseFile(bool web, const char* path, long lines, int runs)
{
    const std::string bytes = FirstLines(path, lines);
    if (bytes.empty())
    {
        std::fprintf(stderr, "listing_parse_driver: %s is empty or missing\n", path);
        return 1;
    }
    Figures figures;
    for (int run = 0; run < runs; ++run)
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        MemoryClass memory(&job);
        const Clock::time_point start = Clock::now();
        wxString text;
        if (!memory.Append(bytes.data(), static_cast<unsigned long>(bytes.size())))
            return 1;
        memory.GetBuffer(&text);
        figures.decode.push_back(Since(start));
        if (!Parse(web, text, &figures))
        {
            std::fprintf(stderr, "listing_parse_driver: the parser found no entries\n");
            return 1;
        }
    }
    std::printf("entries=%zu decode=%.6f parse=%.6f parse_cpu=%.6f parse_faults=%ld entry_bytes=%.0f rss_kb=%ld\n",
                figures.entries, Median(figures.decode), Median(figures.parse), Median(figures.parseCpu),
                figures.parseFaults, figures.entryBytes, PeakRssKb());
    return 0;
}

int Fetch(bool web, int runs)
{
    std::string url;
    if (!std::getline(std::cin, url) || url.empty())
        return 2;
    Figures figures;
    size_t bytes = 0;
    for (int run = 0; run < runs; ++run)
    {
        ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
        job.m_protocol = web ? PR_HTTP : PR_FTP;
        job.m_jobType = JT_RDIR;
        job.setRemoteUrl(wxString::FromUTF8(url));
        FtpCurlInfo curl(nullptr);
        ftpWorkerCmdRdir command(&curl);
        wxString text;
        command.SetOutputBuffer(&text);
        const Clock::time_point start = Clock::now();
        if (!command.AutoExec(&job, nullptr, nullptr, std::string()))
        {
            std::printf("failed code=%d %s\n", job.m_curlResult,
                        static_cast<const char*>(job.m_resultText.utf8_str()));
            return 1;
        }
        figures.fetch.push_back(Since(start));
        bytes = text.utf8_str().length();
    }
    std::printf("bytes=%zu fetch=%.6f rss_kb=%ld\n", bytes, Median(figures.fetch), PeakRssKb());
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: listing_parse_driver parse ftp|http FILE LINES RUNS\n"
                         "       listing_parse_driver fetch ftp|http RUNS < folder-url\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    const std::string kind = argv[2];
    if (kind != "ftp" && kind != "http")
        return Usage();
    const bool web = kind == "http";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 2;
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false, false, false);
        if (mode == "parse" && argc == 6)
            status = ParseFile(web, argv[3], std::atol(argv[4]), std::max(1, std::atoi(argv[5])));
        else if (mode == "fetch" && argc == 4)
            status = Fetch(web, std::max(1, std::atoi(argv[3])));
        else
            status = Usage();
        TraceSystem::ReleaseInstance();
    }
    curl_global_cleanup();
    return status;
}

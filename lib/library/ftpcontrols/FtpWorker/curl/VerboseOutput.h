#ifndef GF_FTPWORKER_VERBOSEOUTPUT_H
#define GF_FTPWORKER_VERBOSEOUTPUT_H

#include <string>

// What libcurl's debug stream is searched for, and the chunk that came
// right after the first chunk holding it. One per search, so two workers
// resolving at the same time never see each other's chunks.
struct VerboseOutput
{
    std::string search;
    std::string captured;
    bool found = false;
};

#endif

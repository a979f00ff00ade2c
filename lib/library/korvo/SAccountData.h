#ifndef GF_KORVO_SACCOUNTDATA_H
#define GF_KORVO_SACCOUNTDATA_H

#include <string>

// One hosting account (a Korvo site) of the user, as the user-information
// reply describes it.
struct SAccountData
{
    std::string slug;
    std::string publish_url;
    std::string stream_url;
    std::string site_url;
    std::string shop_url;
    std::string storage_url;
    std::string forms_url;
    std::string albums_url;
    std::string api_url;
    int id = 0;
    // "suspended" blocks every operation on the account.
    std::string status;
};

#endif

#ifndef GF_FTPWORKER_HTTPREPLYHEADERS_H
#define GF_FTPWORKER_HTTPREPLYHEADERS_H

#include <map>
#include <string>

// The reply headers of one HTTP transfer, collected line by line from
// libcurl's header function: one value per name, names compared without
// regard to letter case (HTTP/2 sends them in lower case), the later value
// of a name winning (also across the responses of a redirect), and the
// status of the last response.
class HttpReplyHeaders
{
public:
    struct NoCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    typedef std::map<std::string, std::string, NoCaseLess> HeaderMap;

    // One line as libcurl hands it over, line end included.
    void AddLine(const char* line, size_t length);
    void Clear();

    bool Has(const std::string& name) const { return m_headers.count(name) != 0; }
    // The value, or "" when the name is absent.
    std::string Get(const std::string& name) const;
    const HeaderMap& All() const { return m_headers; }
    bool empty() const { return m_headers.empty(); }

    // 0 before a status line was seen.
    long StatusCode() const { return m_status; }
    // The reason phrase of the last status line; HTTP/2 sends none.
    const std::string& StatusReason() const { return m_reason; }

private:
    void AddStatusLine(const std::string& line);

    HeaderMap m_headers;
    long m_status = 0;
    std::string m_reason;
};

#endif

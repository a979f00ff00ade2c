#ifndef GF_UTILS_ENCODEHELPER_H
#define GF_UTILS_ENCODEHELPER_H

#include <string>

// Byte-string helpers for the editor page's stored scripts (Base64 text of
// Blowfish ECB cipher text) and for URL text. Strings are byte strings and
// may hold zero bytes.
class EncodeHelper
{
public:
    EncodeHelper() = delete;

    // The result has the input's length: the decoded bytes, then zeros.
    // Decoding stops at the first byte that is not valid Base64.
    static std::string decodeBase64(const std::string& text);

    // Blowfish ECB with the key text's own bytes (the first 72 count); a last
    // partial block is completed with zeros. The result is n bytes, n cut
    // down to the cipher length rounded up to whole blocks.
    static std::string decryptBlowfish(const std::string& cipher, const std::string& key,
                                       const unsigned long& n);

    // Unreserved bytes (A-Z a-z 0-9 - . _ ~) as they are, every other byte
    // as "%" and two upper-case hex digits.
    static std::string encodeUrlChars(const std::string& text);

    // A local path as the path of a file URL: each segment as encodeUrlChars
    // writes it, "/" kept as the separator. The editor page writes the
    // working folder's addresses in the same form.
    static std::string encodeUrlPath(const std::string& path);
};

#endif

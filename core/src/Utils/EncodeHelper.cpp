// The Blowfish calls are deprecated in OpenSSL 3 but still in libcrypto; the
// EVP cipher would need the legacy provider, which is not loaded by default.
#ifndef OPENSSL_API_COMPAT
#define OPENSSL_API_COMPAT 10101
#endif

#include "Utils/EncodeHelper.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <openssl/bio.h>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace
{

struct BioChainDeleter
{
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
typedef std::unique_ptr<BIO, BioChainDeleter> BioChain;

const size_t kBlowfishBlock = 8;
const size_t kBlowfishMaxKey = 72;

} // namespace

std::string EncodeHelper::decodeBase64(const std::string& text)
{
    std::string decoded(text.size(), '\0');
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return decoded;
    BIO* source = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    BIO* filter = BIO_new(BIO_f_base64());
    if (source == nullptr || filter == nullptr) {
        BIO_free(source);
        BIO_free(filter);
        return decoded;
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    BioChain chain(BIO_push(filter, source));
    // One read: the filter decodes the whole single-line stream and stops at
    // its end (padding) or at the first byte it cannot take.
    BIO_read(chain.get(), &decoded[0], static_cast<int>(decoded.size()));
    return decoded;
}

std::string EncodeHelper::decryptBlowfish(const std::string& cipher, const std::string& key,
                                          const unsigned long& n)
{
    const size_t blocks = (cipher.size() + kBlowfishBlock - 1) / kBlowfishBlock;
    std::string clear(cipher);
    clear.resize(blocks * kBlowfishBlock, '\0');

    // The key schedule needs at least one byte; an empty key text is one zero byte.
    const std::string keyBytes = key.empty() ? std::string(1, '\0') : key;
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(std::min(keyBytes.size(), kBlowfishMaxKey)),
               reinterpret_cast<const unsigned char*>(keyBytes.data()));
    for (size_t offset = 0; offset < clear.size(); offset += kBlowfishBlock) {
        unsigned char* block = reinterpret_cast<unsigned char*>(&clear[offset]);
        BF_ecb_encrypt(block, block, &schedule, BF_DECRYPT);
    }
    OPENSSL_cleanse(&schedule, sizeof(schedule));
    clear.resize(std::min<size_t>(n, clear.size()));
    return clear;
}

std::string EncodeHelper::encodeUrlChars(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string EncodeHelper::encodeUrlPath(const std::string& path)
{
    std::string encoded;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        encoded += encodeUrlChars(path.substr(start, slash - start));
        if (slash == std::string::npos)
            return encoded;
        encoded += '/';
        start = slash + 1;
    }
}

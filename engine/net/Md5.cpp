#include "bv/net/Md5.h"

#include <cstdint>
#include <string>

#include "bv/net/HttpClient.h"

// The digest comes from OpenSSL on the desktop and from libmd in the browser
// build, where OpenSSL is not linked.
#ifdef BV_MD5_LIBMD
#include <md5.h>
#else
#include <openssl/evp.h>
#endif

namespace bv {

std::string md5Hex(const std::string& bytes) {
    unsigned char digest[16];
#ifdef BV_MD5_LIBMD
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    MD5Final(digest, &ctx);
#else
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
#endif
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace bv

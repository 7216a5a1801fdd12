#include "crypt_password.h"

#include "passphrase_pieces.h"

#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vd {

namespace {

// The passphrase, put together from its pieces only while a call needs it, and wiped afterwards.
class Passphrase {
public:
    Passphrase() {
        for (size_t piece : passphrase::order) {
            const std::string_view reversed = passphrase::pieces[piece];
            text_.append(reversed.rbegin(), reversed.rend());
        }
    }
    ~Passphrase() { explicit_bzero(text_.data(), text_.size()); }
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The Blowfish key and the starting register of the feedback mode, wiped when done with.
struct CipherState {
    blowfish_ctx cipher;
    uint8_t iv[BLOWFISH_BLOCK_SIZE];

    CipherState() {
        const Passphrase passphrase;
        uint8_t key[SHA1_DIGEST_SIZE];
        sha1_ctx sha;
        sha1_init(&sha);
        sha1_update(&sha, passphrase.text().size(),
                    reinterpret_cast<const uint8_t*>(passphrase.text().data()));
        sha1_digest(&sha, sizeof key, key);
        // The whole 160-bit digest is the key. A "weak" result only means repeated S-box entries,
        // which do not matter for the full 16 rounds, and the key is fixed by the build anyway.
        (void)blowfish_set_key(&cipher, sizeof key, key);
        std::memset(iv, 0, sizeof iv);
        blowfish_encrypt(&cipher, sizeof iv, iv, iv);
        explicit_bzero(key, sizeof key);
        explicit_bzero(&sha, sizeof sha);
    }
    ~CipherState() {
        explicit_bzero(&cipher, sizeof cipher);
        explicit_bzero(iv, sizeof iv);
    }
    CipherState(const CipherState&) = delete;
    CipherState& operator=(const CipherState&) = delete;
};

void blowfishBlock(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}

std::string base64Encode(const std::string& bytes) {
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return text;
}

unsigned base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

// Group by group of four characters; "=" at the end of a group shortens it to two or one bytes,
// and characters after the last complete group are left out.
std::string base64Decode(const std::string& text) {
    std::string bytes;
    for (size_t g = 0; g + 4 <= text.size(); g += 4) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k)
            bits = (bits << 6) | base64Value(text[g + k]);
        const size_t count = text[g + 2] == '=' && text[g + 3] == '=' ? 1
                             : text[g + 3] == '='                     ? 2
                                                                      : 3;
        for (size_t k = 0; k < count; ++k)
            bytes += static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
    }
    return bytes;
}

} // namespace

std::string CryptPassword(const std::string& text, bool encrypt) {
    if (text.empty())
        return {};
    std::string input = encrypt ? text : base64Decode(text);
    std::string output(input.size(), '\0');
    {
        CipherState state;
        auto* dst = reinterpret_cast<uint8_t*>(output.data());
        auto* src = reinterpret_cast<const uint8_t*>(input.data());
        if (encrypt)
            cfb8_encrypt(&state.cipher, blowfishBlock, BLOWFISH_BLOCK_SIZE, state.iv, input.size(),
                         dst, src);
        else
            cfb8_decrypt(&state.cipher, blowfishBlock, BLOWFISH_BLOCK_SIZE, state.iv, input.size(),
                         dst, src);
    }
    explicit_bzero(input.data(), input.size());
    if (!encrypt)
        return output;
    return base64Encode(output);
}

void KeepPasswordsOutOfCoreDumps() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace vd

// Stored forms of the device and project passwords: salted hash and obfuscation.
#include "devmodel/passwordprotect.h"

#include <cstring>
#include <random>

namespace {

// Turns passwords into the texts kept in files and back. Project passwords go through Pad, a fresh
// salt and repeated Sha256 in HashWithSalt; CheckProjectPassword repeats that with the stored salt
// and compares. Device passwords are XORed with a stream that Sha256 derives from the shared key
// text and a nonce, and RevealDevicePassword derives the same stream to undo it. That key text is
// the one piece of state here that changes, so SetDeviceKey has to run before texts protected
// under another key are revealed.
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// The key of the device-password protection: a setting of the installation (see
// SetDeviceKey); files written under one key read under the same key only.
std::string& DeviceKeyText()
{
    static std::string key(CPasswordProtect::kDefaultDeviceKey);
    return key;
}

const char kHex[] = "0123456789abcdef";

std::string ToHex(const uint8_t* bytes, size_t n)
{
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

bool FromHex(std::string_view text, std::string& out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[i + k];
            // strchr also finds the terminating zero of kHex, so a zero character is refused
            // first; otherwise it would count as digit 16. Capitals are not in kHex and fail too.
            const char* p = c ? std::strchr(kHex, c) : nullptr;
            if (!p)
                return false;
            v = v * 16 + static_cast<int>(p - kHex);
        }
        out += static_cast<char>(v);
    }
    return true;
}

bool IsHex(std::string_view text)
{
    std::string dummy;
    return FromHex(text, dummy);
}

constexpr size_t kSaltHex = 32; // 16 bytes of salt
constexpr size_t kDigestHex = 64;
constexpr size_t kNonceHex = 8;

} // namespace

std::array<uint8_t, 32> CPasswordProtect::Sha256(std::string_view data)
{
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string msg(data);
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    msg += static_cast<char>(0x80);
    // Zeros fill up to 56 mod 64 so that the eight length bytes end a block: 3 bytes become 3 + 1
    // + 52 + 8 = 64, while 56 bytes no longer fit and grow to 128.
    while (msg.size() % 64 != 56)
        msg += '\0';
    for (int i = 7; i >= 0; --i)
        msg += static_cast<char>((bits >> (8 * i)) & 0xFF);
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(msg.data() + off + 4 * static_cast<size_t>(i));
            // Words are assembled high byte first, as SHA-256 defines them, whatever the byte
            // order of the machine.
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            out[static_cast<size_t>(4 * i + k)] = static_cast<uint8_t>(h[i] >> (24 - 8 * k));
    return out;
}

std::string CPasswordProtect::RandomHex(size_t bytes)
{
    std::random_device rd;
    std::string raw;
    for (size_t i = 0; i < bytes; ++i)
        raw += static_cast<char>(rd() & 0xFF);
    return ToHex(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

void CPasswordProtect::SetDeviceKey(std::string_view key)
{
    DeviceKeyText() = key.empty() ? std::string(kDefaultDeviceKey) : std::string(key);
}

const std::string& CPasswordProtect::DeviceKey()
{
    return DeviceKeyText();
}

std::string CPasswordProtect::Pad(std::string_view text)
{
    if (text.empty())
        return {};
    std::string out(text.substr(0, kLength));
    out.resize(kLength, ' ');
    return out;
}

std::string CPasswordProtect::ProtectDevicePassword(std::string_view clear)
{
    if (clear.empty())
        return {};
    const std::string nonce = RandomHex(kNonceHex / 2);
    // The nonce enters the hash as its eight hex digits, not as four bytes; RevealDevicePassword
    // must feed in the same text to get the same stream.
    const auto key = Sha256(DeviceKeyText() + nonce);
    std::string mixed(clear);
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<char>(mixed[i] ^ key[i % key.size()]);
    return std::string(kObfuscatedMarker) + nonce + ToHex(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size());
}

std::string CPasswordProtect::RevealDevicePassword(std::string_view stored)
{
    if (stored.substr(0, kObfuscatedMarker.size()) == kObfuscatedMarker) {
        const std::string_view rest = stored.substr(kObfuscatedMarker.size());
        std::string mixed;
        // After the marker come the nonce and at least one more digit, all hex; whatever fails
        // here falls through and is taken as clear text, marker included.
        if (rest.size() > kNonceHex && IsHex(rest.substr(0, kNonceHex)) && FromHex(rest.substr(kNonceHex), mixed) &&
            mixed.size() <= 2 * kLength) {
            const auto key = Sha256(DeviceKeyText() + std::string(rest.substr(0, kNonceHex)));
            for (size_t i = 0; i < mixed.size(); ++i)
                mixed[i] = static_cast<char>(mixed[i] ^ key[i % key.size()]);
            return Pad(mixed);
        }
    }
    return Pad(stored); // clear text of an older file
}

std::string CPasswordProtect::HashWithSalt(std::string_view saltHex, std::string_view clear)
{
    // The salt is hashed as hex text, and padding makes "abc" and "abc" with trailing blanks up to
    // 16 hash alike.
    std::string state = std::string(saltHex) + Pad(clear);
    std::array<uint8_t, 32> digest = Sha256(state);
    // The digest above is round one, so the loop runs 4095 times. The count is not part of the
    // stored text: after a change of kHashRounds, CheckProjectPassword would reject the right
    // password for hashes already stored.
    for (int i = 1; i < kHashRounds; ++i)
        digest = Sha256(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()) + state);
    return std::string(kHashMarker) + std::string(saltHex) + "$" + ToHex(digest.data(), digest.size());
}

std::string CPasswordProtect::HashProjectPassword(std::string_view clear)
{
    if (clear.empty())
        return {};
    // A new random salt per call gives the same password a different text, so two hashes cannot be
    // compared directly.
    return HashWithSalt(RandomHex(kSaltHex / 2), clear);
}

bool CPasswordProtect::IsHash(std::string_view text)
{
    // The whole form has 6 + 32 + 1 + 64 = 103 characters. Testing the length first keeps the
    // fixed positions used below inside the text.
    if (text.size() != kHashMarker.size() + kSaltHex + 1 + kDigestHex ||
        text.substr(0, kHashMarker.size()) != kHashMarker)
        return false;
    const std::string_view rest = text.substr(kHashMarker.size());
    return IsHex(rest.substr(0, kSaltHex)) && rest[kSaltHex] == '$' && IsHex(rest.substr(kSaltHex + 1));
}

std::string CPasswordProtect::ProjectPasswordForArchive(std::string_view inMemory)
{
    // A hash passes unchanged, so saving a loaded project again does not hash the hash.
    if (inMemory.empty() || IsHash(inMemory))
        return std::string(inMemory);
    return HashProjectPassword(inMemory);
}

std::string CPasswordProtect::ProjectPasswordFromArchive(std::string_view stored)
{
    if (IsHash(stored))
        return std::string(stored);
    return Pad(stored);
}

bool CPasswordProtect::CheckProjectPassword(std::string_view inMemory, std::string_view entered)
{
    if (IsHash(inMemory)) {
        const std::string_view salt = inMemory.substr(kHashMarker.size(), kSaltHex);
        const std::string again = HashWithSalt(salt, entered);
        // Compare without an early exit.
        unsigned diff = 0;
        // Both texts have 103 characters, since IsHash checked one and HashWithSalt built the
        // other from a 32-digit salt, so the index stays inside inMemory.
        for (size_t i = 0; i < again.size(); ++i)
            diff |= static_cast<unsigned>(again[i] ^ inMemory[i]);
        return diff == 0;
    }
    // An empty password matches only an empty entry, because Pad leaves it empty while a single
    // blank becomes 16 blanks.
    return Pad(inMemory) == Pad(entered);
}

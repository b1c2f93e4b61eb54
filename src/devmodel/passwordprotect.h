// CPasswordProtect: the stored forms of a device's passwords. The project password is
// only ever compared, so it is stored as a salted one-way hash; the device password is
// sent to the device and is stored obfuscated. Clear-text forms of older files read.
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CPasswordProtect
{
public:
    static constexpr size_t kLength = 16;
    // Markers of the stored forms.
    static constexpr std::string_view kHashMarker = "$VKH1$";
    static constexpr std::string_view kObfuscatedMarker = "$VKO1$";
    static constexpr int kHashRounds = 4096;
    // The key of the device password's protected form when the installation sets none
    // (profile "Settings" "DevicePasswordKey"). The stored form is the password mixed with
    // a key stream from this key and a random nonce: it keeps the password out of the file
    // in the clear and is recoverable, as the transfer must send it.
    static constexpr std::string_view kDefaultDeviceKey = "Vaskora device password";
    static void SetDeviceKey(std::string_view key); // empty: the default
    static const std::string& DeviceKey();

    // Padded with blanks and cut to 16 characters; an empty text stays empty.
    static std::string Pad(std::string_view text);

    // Device password: stored form of a clear text (empty for an empty text), and the
    // clear text of a stored form (an unmarked text is clear text of an older file).
    static std::string ProtectDevicePassword(std::string_view clear);
    static std::string RevealDevicePassword(std::string_view stored);

    // Project password. In memory it is either clear text (just typed) or its hash (read
    // from a file). ForArchive gives the hash; FromArchive keeps a hash and pads clear
    // text of an older file; Check compares a person's entry with either form.
    static std::string HashProjectPassword(std::string_view clear);
    static bool IsHash(std::string_view text);
    static std::string ProjectPasswordForArchive(std::string_view inMemory);
    static std::string ProjectPasswordFromArchive(std::string_view stored);
    static bool CheckProjectPassword(std::string_view inMemory, std::string_view entered);

    static std::array<uint8_t, 32> Sha256(std::string_view data);

private:
    static std::string HashWithSalt(std::string_view saltHex, std::string_view clear);
    static std::string RandomHex(size_t bytes);
};

// Stored password forms: the device password survives a round trip without being stored
// in clear, the project password is stored only as a salted hash, and clear-text
// passwords of older files still read.
#include "devmodel/passwordprotect.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(const std::array<uint8_t, 32>& d)
{
    static const char h[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d)
        s += h[b >> 4], s += h[b & 15];
    return s;
}

TEST(PasswordProtect, Sha256KnownVectors)
{
    EXPECT_EQ(Hex(CPasswordProtect::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(CPasswordProtect::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(CPasswordProtect::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(PasswordProtect, DevicePasswordIsRecoverableButNotStoredInClear)
{
    const std::string stored = CPasswordProtect::ProtectDevicePassword("Geheim12");
    EXPECT_EQ(stored.find("Geheim12"), std::string::npos);
    EXPECT_EQ(stored.rfind(CPasswordProtect::kObfuscatedMarker, 0), 0u);
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword(stored), "Geheim12        ");
    EXPECT_EQ(CPasswordProtect::ProtectDevicePassword(""), "");
    // A clear text of an older file reads as it stands, padded.
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword("abcd"), "abcd            ");
    // A damaged protected form is taken as text, never read past its end.
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword("$VKO1$zz"), "$VKO1$zz        ");
}

// The key of the protected form is a setting: its default reads the files written so far,
// and a form written under another key does not reveal the password under the default.
TEST(PasswordProtect, TheDevicePasswordKeyIsASettingWithTheFormerKeyAsItsDefault)
{
    EXPECT_EQ(CPasswordProtect::DeviceKey(), "Vaskora device password");
    const std::string underDefault = CPasswordProtect::ProtectDevicePassword("4711");
    CPasswordProtect::SetDeviceKey("plant 7 key");
    EXPECT_EQ(CPasswordProtect::DeviceKey(), "plant 7 key");
    const std::string underOther = CPasswordProtect::ProtectDevicePassword("4711");
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword(underOther), CPasswordProtect::Pad("4711"));
    EXPECT_NE(CPasswordProtect::RevealDevicePassword(underDefault), CPasswordProtect::Pad("4711"));
    CPasswordProtect::SetDeviceKey("");
    EXPECT_EQ(CPasswordProtect::DeviceKey(), CPasswordProtect::kDefaultDeviceKey) << "empty: the default";
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword(underDefault), CPasswordProtect::Pad("4711"));
    EXPECT_NE(CPasswordProtect::RevealDevicePassword(underOther), CPasswordProtect::Pad("4711"));
}

TEST(PasswordProtect, ProjectPasswordIsStoredAsSaltedHash)
{
    const std::string a = CPasswordProtect::ProjectPasswordForArchive("Plant7");
    const std::string b = CPasswordProtect::ProjectPasswordForArchive("Plant7");
    EXPECT_TRUE(CPasswordProtect::IsHash(a));
    EXPECT_NE(a, b) << "every hash has its own salt";
    EXPECT_EQ(a.find("Plant7"), std::string::npos);
    // Read back, the hash is kept and only compared.
    const std::string inMemory = CPasswordProtect::ProjectPasswordFromArchive(a);
    EXPECT_EQ(inMemory, a);
    EXPECT_TRUE(CPasswordProtect::CheckProjectPassword(inMemory, "Plant7"));
    EXPECT_TRUE(CPasswordProtect::CheckProjectPassword(inMemory, "Plant7   ")) << "blank padding is not significant";
    EXPECT_FALSE(CPasswordProtect::CheckProjectPassword(inMemory, "plant7"));
    EXPECT_FALSE(CPasswordProtect::CheckProjectPassword(inMemory, ""));
    // Writing a hash again keeps it.
    EXPECT_EQ(CPasswordProtect::ProjectPasswordForArchive(inMemory), a);
}

TEST(PasswordProtect, ClearProjectPasswordOfOlderFilesReadsAndIsHashedOnWrite)
{
    const std::string inMemory = CPasswordProtect::ProjectPasswordFromArchive("abcd");
    EXPECT_EQ(inMemory, "abcd            ");
    EXPECT_TRUE(CPasswordProtect::CheckProjectPassword(inMemory, "abcd"));
    EXPECT_FALSE(CPasswordProtect::CheckProjectPassword(inMemory, "abce"));
    EXPECT_TRUE(CPasswordProtect::IsHash(CPasswordProtect::ProjectPasswordForArchive(inMemory)));
    // A text that merely starts like a hash is clear text.
    EXPECT_FALSE(CPasswordProtect::IsHash("$VKH1$short"));
}

} // namespace

// The settings store that stands in for the Windows registry: hierarchical keys with
// named string, 32-bit and binary values under three roots, thread-safe, kept in one
// text file in the configuration folder (platform::ConfigDir()) and written
// atomically (temporary file, then rename) after every change.
//
// Key paths use backslashes ("Software\\Dravek\\Tavu\\Options"); key and value names
// are compared ignoring case and keep the spelling of their first use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class HKey { CurrentUser, LocalMachine, ClassesRoot };

enum class ERegType { String, Dword, Binary };

class CRegistry
{
public:
    static CRegistry& Instance();

    // Keys
    bool CreateKey(HKey root, std::string_view path);
    bool KeyExists(HKey root, std::string_view path) const;
    // Deletes a key that has no subkeys (false when it has some or is missing).
    bool DeleteKey(HKey root, std::string_view path);
    // Deletes a key with everything below it.
    bool DeleteTree(HKey root, std::string_view path);
    std::vector<std::string> EnumKeys(HKey root, std::string_view path) const;
    // Value names in the order they were created.
    std::vector<std::string> EnumValues(HKey root, std::string_view path) const;

    // Values: a read fails when the key or value is missing or of another type.
    bool GetString(HKey root, std::string_view path, std::string_view name, std::string& out) const;
    bool GetDword(HKey root, std::string_view path, std::string_view name, uint32_t& out) const;
    bool GetBinary(HKey root, std::string_view path, std::string_view name, std::vector<uint8_t>& out) const;
    bool GetValueType(HKey root, std::string_view path, std::string_view name, ERegType& type) const;
    // Writes create the key when needed.
    bool SetString(HKey root, std::string_view path, std::string_view name, std::string_view value);
    bool SetDword(HKey root, std::string_view path, std::string_view name, uint32_t value);
    bool SetBinary(HKey root, std::string_view path, std::string_view name, const void* data, size_t size);
    bool DeleteValue(HKey root, std::string_view path, std::string_view name);

    // The application profile: current user, "Software\<company>\<application>\<section>";
    // with an empty company the settings lie directly below "Software\<application>".
    void SetProfileRoot(std::string_view company, std::string_view application);
    std::string GetProfileKey(std::string_view section = {}) const;
    std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view def = {}) const;
    int GetProfileInt(std::string_view section, std::string_view entry, int def) const;
    bool GetProfileBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>& out) const;
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    bool WriteProfileBinary(std::string_view section, std::string_view entry, const void* data, size_t size);
    bool DeleteProfileValue(std::string_view section, std::string_view entry);

    // Persistence. The store loads itself on first use; Reload() drops what is in
    // memory and reads the file of the current configuration folder again.
    void Reload();
    // Writes the file now; false when it cannot be written (see GetLastSaveError).
    bool Save();
    std::filesystem::path GetFilePath() const;
    // True when the last save failed (the change is kept in memory only). A write of a
    // value still succeeds then: the program goes on, and says at exit what was lost.
    bool LastSaveFailed() const;
    // Why the last save failed, naming the file ("" after a successful save).
    std::string GetLastSaveError() const;

    // Holds saves back while alive; one save runs when the outermost batch ends.
    class CBatch
    {
    public:
        explicit CBatch(CRegistry& reg);
        ~CBatch();
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;

    private:
        CRegistry& m_reg;
    };

    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    ~CRegistry();

    struct Node;

private:
    CRegistry();
    void EnsureLoadedLocked() const;
    void LoadLocked() const;
    bool SaveLocked() const;
    void ChangedLocked();
    Node* FindLocked(HKey root, std::string_view path) const;
    Node* CreateLocked(HKey root, std::string_view path);

    mutable std::recursive_mutex m_mutex;
    mutable std::unique_ptr<Node> m_roots[3];
    mutable bool m_loaded = false;
    mutable bool m_saveFailed = false;
    mutable std::string m_saveError;
    mutable std::filesystem::path m_file;
    int m_batchDepth = 0;
    bool m_pendingSave = false;
    std::string m_company;
    std::string m_application = "Vaskora";
};

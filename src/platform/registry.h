// The settings store that stands in for the Windows registry: hierarchical keys with
// named string, 32-bit and binary values under three roots, thread-safe, kept in one
// text file in the configuration folder (platform::ConfigDir()) and written
// atomically (temporary file, then rename) after a change: at once, at the end of a
// batch, or - when a program installs a save hook - once for a burst of changes.
//
// Other programs (plctool, a second Orvandel) write the same file. A save therefore
// writes only what this process changed: under a lock every writer of the file takes
// (flock on "registry.lock" beside it), it reads the file as it is now when another
// writer replaced it since, applies this process's changes since the last save to it in
// the order they were made (values set, keys made, values and keys deleted), writes the
// result and keeps it as the store's content. The file is the user's alone (0600, its
// folder made 0700).
//
// Key paths use backslashes ("Software\\Dravek\\Tavu\\Options"); key and value names
// are compared ignoring case and keep the spelling of their first use. Values keep the
// order in which they were created, in memory and in the file.
//
// Any thread: every call takes the store's recursive mutex (m_mutex), which also guards
// the save hook's call. The one instance lives until the process ends. A CBatch borrows
// the store it was given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum class HKey { CurrentUser, LocalMachine, ClassesRoot };

enum class ERegType { String, Dword, Binary };

class CRegistry
{
public:
    // Limits of a key path below its root (levels, and characters with the separating
    // backslashes): a deeper or longer key is refused by the writes and skipped, with
    // its values, when the file is loaded. Every level of a key is written to the file
    // with its full path, so an unlimited path would let the file grow with the square
    // of its depth.
    static constexpr size_t kMaxKeyDepth = 32;
    static constexpr size_t kMaxKeyPathLength = 512;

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
    // Writes create the key when needed; false for a key path with a line break or
    // beyond the limits above.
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

    // Persistence. The store loads itself on first use; Reload() writes changes that are
    // not saved yet, drops what is in memory and reads the file of the current
    // configuration folder again.
    void Reload();
    // Writes the file now; false when it cannot be written (see GetLastSaveError).
    bool Save();
    // Writes the file when changes wait for a save or the last save failed; true when
    // nothing is left unsaved.
    bool Flush();
    // True while changes wait for a save (a batch or a save hook holds them).
    bool HasUnsavedChanges() const;
    // A program with an event loop installs a hook to gather the saves of a burst of
    // changes into one: a change outside a batch then only marks the store changed and
    // calls the hook (once until the next save), which has Flush() called soon after
    // from its loop. Without a hook (tests, batch runs) each change is saved at once.
    // The hook runs on the thread that made the change, with the store locked: it may
    // only arrange the flush, never wait for another thread. An empty hook removes it
    // and saves what it held back. Changes still unsaved when the store is destroyed
    // (the program ends) are saved then.
    void SetSaveRequestHook(std::function<void()> hook);
    std::filesystem::path GetFilePath() const;
    // Lines of the file that the last load skipped as damaged (a key beyond the limits,
    // a key outside the three roots, a value line that does not read), each as
    // "line <n>: <what>", at most kMaxLoadProblems of them and then a count of the rest.
    static constexpr size_t kMaxLoadProblems = 20;
    std::vector<std::string> GetLoadProblems() const;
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
    // Reads `data` (the file's text, which m_fileText holds) into the empty roots.
    void ParseLocked(std::string_view data) const;
    // Replaces the content by the file as it is now with this process's changes applied
    // (SaveLocked, under the file lock); false when the file cannot be read.
    bool MergeFileLocked() const;
    // Notes a change for the next save (kind: what was done; name: the value's).
    enum class EChange : uint8_t { SetValue, DeleteValue, CreateKey, DeleteTree };
    void NoteChangeLocked(EChange kind, HKey root, std::string_view path, std::string_view name = {});
    void AddLoadProblemLocked(size_t line, const std::string& what) const;
    bool SaveLocked() const;
    void ChangedLocked();
    Node* FindLocked(HKey root, std::string_view path) const;
    Node* CreateLocked(HKey root, std::string_view path);

    mutable std::recursive_mutex m_mutex;
    mutable std::unique_ptr<Node> m_roots[3];
    mutable bool m_loaded = false;
    mutable bool m_saveFailed = false;
    mutable std::string m_saveError;
    mutable std::filesystem::path m_file;       // empty when the settings folder was refused
    mutable std::string m_folderProblem;        // why it was refused
    mutable std::unique_ptr<char[]> m_fileText; // the text of the last load, which loaded values view
    mutable std::vector<std::string> m_loadProblems;
    mutable size_t m_loadProblemCount = 0;
    int m_batchDepth = 0;
    mutable bool m_dirty = false;         // changed since the last save (attempt)
    mutable bool m_saveRequested = false; // the hook was called for the changes
    std::function<void()> m_saveHook;
    // The changes since the last successful save, in order: a value set or key made is
    // noted once between two deletions (its content is taken from memory at the save).
    struct SChange
    {
        EChange kind;
        HKey root;
        std::string path;
        std::string name;
    };
    mutable std::vector<SChange> m_changes;
    mutable std::unordered_set<std::string> m_notedSinceDelete; // folded identities
    // The file as this store last read or wrote it (device, inode, size, modification
    // and change times): while it is unchanged a save need not read it again.
    struct SFileStamp
    {
        bool valid = false;
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t sec = 0, nsec = 0, csec = 0, cnsec = 0;
        bool operator==(const SFileStamp&) const = default;
    };
    mutable SFileStamp m_stamp;
    std::string m_company;
    std::string m_application = "Vaskora";
};

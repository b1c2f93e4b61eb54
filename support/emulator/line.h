// CEmulatedLine: the units of the emulator with the request log and the armed faults,
// shared by the transports (Modbus TCP, RTU on a pseudo-terminal) and the control channel.
#pragma once

#include "isounit.h"
#include "unit.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A fault armed on requests: for a unit (-1 any), a function (-1 any) and a register
// range, `remaining` times (-1 always).
struct CFault
{
    enum class EKind { Silence, Exception, Crc, Length, WrongUnit, Delay, Trickle, Drop, Short, OneWord, Echo };
    int unit = -1;
    int function = -1;
    uint32_t low = 0, high = 0xFFFFFFFFu;
    int remaining = 1;
    int skip = 0; // matching requests that pass before the fault acts
    EKind kind = EKind::Silence;
    int parameter = 0; // exception code, delay or byte gap in ms, the word of OneWord and Echo

    static bool Parse(const std::string& text, CFault& fault, std::string& error);
    std::string Name() const;
};

class CEmulatedLine
{
public:
    // What the transport must do with the answer of one request.
    struct Reply
    {
        bool silent = false;       // no answer at all
        bool drop = false;         // close the connection (TCP)
        std::vector<uint8_t> pdu;  // the answer PDU
        int answerUnit = 0;        // unit id to answer with
        bool garbleCrc = false;    // RTU: a wrong CRC; TCP: a wrong length
        bool garbleLength = false; // a wrong byte count
        int delayMs = 0;           // before the answer
        int trickleMs = 0;         // gap between the answer's bytes
    };

    explicit CEmulatedLine(bool bFront) : m_bFront(bFront) {}

    void AddUnit(std::unique_ptr<CEmulatedUnit> unit) { m_units.push_back(std::move(unit)); }
    void AddIsoUnit(std::unique_ptr<CIsoUnit> unit) { m_isoUnits.push_back(std::move(unit)); }
    // A Sinta system: the coupler at `coupler` with its modules at coupler + 1, + 2, ...
    // (units added before). The coupler answers its module count, the three words at each
    // module's address entry and the modules' status words from the units behind it.
    void AddSystem(int coupler, int modules) { m_systems.emplace_back(coupler, modules); }

    // What the ISO 1745 transport does with one request: nothing (silent), a NAK, or the
    // answer body (with a wrong BCC when garbled).
    struct IsoReply
    {
        bool silent = false;
        bool nak = false;
        bool garble = false;
        int delayMs = 0;
        int newBaud = 0; // the line's speed after this answer (0: unchanged)
        std::string body;
    };
    // One ISO 1745 request body for the unit at `address`. Faults match the operation
    // letter's character code as the function and (group word << 16 | packed code) as the
    // register (block requests: the request type as the code).
    IsoReply HandleIso(int address, const std::string& body);
    // Handles one request for `unit`; `transport` names the line in the log.
    Reply Handle(int unit, const uint8_t* pdu, size_t length, const char* transport);
    void Note(const std::string& text); // a line of the log

    // Control channel: one command, its answer lines (the last "ok ..." or "error ...").
    std::vector<std::string> Command(const std::string& line);

    bool QuitRequested() const { return m_bQuit.load(); }
    void SetLogFile(FILE* file) { m_pLogFile = file; }
    // The folder whose files the control commands that read a file may name (its real
    // path); none (empty): such commands are refused.
    void SetFilesFolder(const std::string& folder) { m_strFilesFolder = folder; }

private:
    CEmulatedUnit* FindUnit(int unit);
    // The words a system's coupler answers for its modules, from the units behind it.
    void RefreshSystem(CEmulatedUnit& coupler, int modules);
    void LogLine(const std::string& text);
    // A file named in a control command, opened for reading when its real path lies inside
    // the folder for files and it is a regular file; null with the reason otherwise.
    std::FILE* OpenControlFile(const std::string& name, std::string& error) const;

    std::mutex m_lock;
    bool m_bFront;
    std::vector<std::unique_ptr<CEmulatedUnit>> m_units;
    std::vector<std::unique_ptr<CIsoUnit>> m_isoUnits;
    std::vector<CFault> m_faults;
    std::vector<std::pair<int, int>> m_systems; // coupler address, module count
    std::vector<std::string> m_log;
    FILE* m_pLogFile = nullptr;
    std::string m_strFilesFolder;
    std::atomic<bool> m_bQuit{false};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

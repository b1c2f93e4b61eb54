// The emulator's transports: Modbus TCP on 127.0.0.1, Modbus RTU on a pseudo-terminal
// pair, and the control channel (text lines over TCP on 127.0.0.1).
#pragma once

#include "line.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RtuSettings
{
    int baud = 19200;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};

class CTransports
{
public:
    explicit CTransports(CEmulatedLine& line) : m_line(line) {}
    ~CTransports();

    bool StartControl(int& port, std::string& error);
    // Port 0: a free port, written back.
    bool StartTcp(int& port, std::string& error);
    bool StartRtu(const RtuSettings& settings, std::string& slavePath, std::string& error);
    // ISO 1745 on a pseudo-terminal pair at a line speed (7E1 on a real line).
    bool StartIso(int baud, std::string& slavePath, std::string& error);
    // The next ISO 1745 request framed in `buffer` (consumed from the front): 1 with the
    // address and body, 0 when more bytes are needed, -1 when bytes were dropped (a
    // character with bit 7 set, a bad address) and -2 for a bad BCC (answered with NAK).
    static int IsoRequest(std::vector<uint8_t>& buffer, int& address, std::string& body);
    void Wait(int ms);
    void Stop();

    // The CRC of a Modbus RTU frame.
    static uint16_t Crc16(const uint8_t* data, size_t length);
    // The length of the RTU request that begins the buffer: 0 when more bytes are needed
    // to tell, -1 when the function is not one the emulator can frame.
    static int RtuRequestLength(const uint8_t* data, size_t length);

private:
    int Listen(int& port, std::string& error);
    void AcceptLoop(int listener, bool control);
    void ServeTcp(int fd);
    void ServeControl(int fd);
    void ServeRtu();
    void ServeIso();
    bool Running() const { return !m_stop.load(); }
    void Spawn(std::thread t);

    CEmulatedLine& m_line;
    std::atomic<bool> m_stop{false};
    std::mutex m_threadLock;
    std::vector<std::thread> m_threads;
    std::vector<int> m_listeners;
    int m_master = -1, m_slave = -1;
    RtuSettings m_rtu;
    bool m_bIso = false;
};

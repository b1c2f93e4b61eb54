// ISimulationLink: what the online engine needs of a device simulation to poll it like
// a device: copies out of the simulation's last snapshot of registered memory blocks,
// writes at device addresses, and the hand-shake that runs engine and simulation in step.
// The device simulation implements it; the engine knows only this.
//
// Called by the online engine's worker (reads, writes, the hand-shake) and by the GUI
// thread (registering blocks while the engine is stopped); the simulation takes its own
// lock for the snapshot and its sync mutex for the hand-shake. The engine borrows the
// link: the project slot deletes the engine before the simulation.
#pragma once

#include <atomic>
#include <cstdint>

class ISimulationLink
{
public:
    // Block codes of RegisterBlock.
    static constexpr uint16_t kBlockWords = 768;
    static constexpr uint16_t kBlockFloats = 1280;
    static constexpr uint16_t kBlockBytes = 256;

    virtual ~ISimulationLink() = default;

    // Copies count values of the registered block at that address out of the last
    // snapshot: 0, or -1 when no block with that address is registered.
    virtual int ReadWords(uint32_t address, int16_t* pBuffer, int16_t count) = 0;
    virtual int ReadLongs(uint32_t address, void* pBuffer, int16_t count) = 0;
    virtual int ReadBytes(uint32_t address, void* pBuffer, int16_t count) = 0;
    virtual int WriteWord(uint32_t address, int16_t value) = 0;
    virtual int WriteFloat(uint32_t address, float value) = 0;
    // Registers a block for the snapshot taken every cycle; ClearBlocks forgets them all.
    virtual void RegisterBlock(uint32_t address, uint16_t code, int16_t count) = 0;
    virtual void ClearBlocks() = 0;
    virtual bool IsTurbo() const = 0;

    // Hand-shake: the engine sets the attached flag while its worker runs; the simulation
    // then signals data-ready every interval of simulated time and waits for pass-done.
    virtual void SetEngineAttached(bool bAttached) = 0;
    // Waits up to nMs for data-ready; false on time-out or as soon as `stop` is set.
    virtual bool WaitDataReady(uint32_t nMs, const std::atomic<bool>& stop) = 0;
    virtual void SetPassDone() = 0;
    // The hand-shake interval in ms of simulated time.
    virtual uint32_t GetHandshakeInterval() const = 0;
};

// CRtuFrameSplitter: cuts the byte stream a Modbus client writes to a terminal into whole
// RTU request frames. The length of a request follows from its function code (and, for
// the functions that carry data, from its byte count); a request of any other function
// ends with the line's silence. A frame is passed on only when its CRC is right; a frame
// with a bad CRC, a frame longer than an RTU frame can be and a partial frame that the
// silence cuts off are dropped, and after a bad or over-long frame everything up to the
// next silence is dropped too, so that the rest of a broken frame is never read as a new
// one. Nothing is ever kept beyond one frame of kMaxFrame bytes.
#pragma once

#include <cstddef>
#include <cstdint>

class CRtuFrameSplitter
{
public:
    // The longest RTU frame: address, 253 bytes of PDU, CRC.
    static constexpr size_t kMaxFrame = 256;
    // The line is silent when nothing came for this long; bytes after it begin a new frame.
    static constexpr uint64_t kSilenceMs = 20;
    // Bytes that come this long after the last ones begin a new frame even when the
    // caller saw no quiet moment in between.
    static constexpr uint64_t kStaleMs = 500;

    enum class EDrop { None, BadCrc, TooLong, Cut };

    // Receives each whole frame (address, PDU, CRC) with a right CRC.
    class ISink
    {
    public:
        virtual void OnFrame(const uint8_t* pFrame, size_t nLength) = 0;
        virtual void OnDrop(EDrop reason, size_t nLength) = 0;

    protected:
        ~ISink() = default;
    };

    // Bytes read from the line at `nowMs` (a steady clock in milliseconds).
    void Feed(const uint8_t* pData, size_t nLength, uint64_t nowMs, ISink& sink);
    // The line was read at `nowMs` and gave nothing: after the silence a frame whose length
    // its function does not tell is complete; any other partial frame is dropped.
    void Idle(uint64_t nowMs, ISink& sink);

    size_t Pending() const { return m_nLength; }
    bool IsDropping() const { return m_bDropping; }

    // The length of the request that begins with these bytes: 0 while more bytes are
    // needed to tell, -1 when its function does not tell it.
    static int RequestLength(const uint8_t* pData, size_t nLength);
    static uint16_t Crc16(const uint8_t* pData, size_t nLength);
    static bool CrcOk(const uint8_t* pFrame, size_t nLength);

private:
    void Drop(EDrop reason, size_t nLength, ISink& sink, bool bToSilence);

    uint8_t m_abyFrame[kMaxFrame] = {};
    size_t m_nLength = 0;
    bool m_bDropping = false;
    bool m_bSeen = false;
    uint64_t m_nLastMs = 0;
};

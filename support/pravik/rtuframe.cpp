#include "rtuframe.h"

int CRtuFrameSplitter::RequestLength(const uint8_t* p, size_t n)
{
    if (n < 2)
        return 0;
    switch (p[1]) {
    case 1: // read coils, discrete inputs, holding and input registers; write one coil or register
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8: // diagnostics: sub-function and one data word
        return 8;
    case 7: // exception status, event counter and log, server id: no data
    case 11:
    case 12:
    case 17:
        return 4;
    case 15: // write multiple coils or registers: byte count at 6
    case 16:
        return n < 7 ? 0 : 9 + p[6];
    case 20: // file records: byte count at 2
    case 21:
        return n < 3 ? 0 : 5 + p[2];
    case 22: // mask write
        return 10;
    case 23: // read/write multiple registers: byte count at 10
        return n < 11 ? 0 : 13 + p[10];
    case 24: // FIFO queue
        return 6;
    case 43: // device identification (MEI 14); other MEI types end with the silence
        return n < 3 ? 0 : p[2] == 14 ? 7 : -1;
    default:
        return -1;
    }
}

uint16_t CRtuFrameSplitter::Crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

bool CRtuFrameSplitter::CrcOk(const uint8_t* p, size_t n)
{
    if (n < 4)
        return false;
    const uint16_t crc = Crc16(p, n - 2);
    return p[n - 2] == (crc & 0xFF) && p[n - 1] == (crc >> 8);
}

void CRtuFrameSplitter::Drop(EDrop reason, size_t nLength, ISink& sink, bool bToSilence)
{
    m_nLength = 0;
    m_bDropping = bToSilence;
    sink.OnDrop(reason, nLength);
}

void CRtuFrameSplitter::Feed(const uint8_t* pData, size_t nLength, uint64_t nowMs, ISink& sink)
{
    if (nLength == 0)
        return;
    // A long pause the caller did not see as such still ends the frame before it.
    if (m_bSeen && nowMs >= m_nLastMs + kStaleMs) {
        if (m_nLength > 0)
            Idle(nowMs, sink);
        m_bDropping = false;
    }
    m_bSeen = true;
    m_nLastMs = nowMs;
    for (size_t i = 0; i < nLength; ++i) {
        if (m_bDropping)
            continue;
        if (m_nLength == kMaxFrame) {
            Drop(EDrop::TooLong, m_nLength + 1, sink, true);
            continue;
        }
        m_abyFrame[m_nLength++] = pData[i];
        const int need = RequestLength(m_abyFrame, m_nLength);
        if (need > static_cast<int>(kMaxFrame)) {
            Drop(EDrop::TooLong, static_cast<size_t>(need), sink, true);
        } else if (need > 0 && m_nLength == static_cast<size_t>(need)) {
            if (CrcOk(m_abyFrame, m_nLength)) {
                const size_t n = m_nLength;
                m_nLength = 0;
                sink.OnFrame(m_abyFrame, n);
            } else {
                Drop(EDrop::BadCrc, m_nLength, sink, true);
            }
        }
    }
}

void CRtuFrameSplitter::Idle(uint64_t nowMs, ISink& sink)
{
    if (!m_bSeen || nowMs < m_nLastMs + kSilenceMs)
        return;
    m_bDropping = false;
    if (m_nLength == 0)
        return;
    const size_t n = m_nLength;
    if (RequestLength(m_abyFrame, n) < 0) {
        // A function whose length only the silence tells.
        if (CrcOk(m_abyFrame, n)) {
            m_nLength = 0;
            sink.OnFrame(m_abyFrame, n);
        } else {
            Drop(EDrop::BadCrc, n, sink, false);
        }
        return;
    }
    Drop(EDrop::Cut, n, sink, false);
}

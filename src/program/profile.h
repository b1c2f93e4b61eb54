// CProfile and CProfileSegment: one setpoint profile (header and up to 255 segments) as
// the profile editor edits it, the device receives it and ".pfl" files keep it.
// Each segment carries its transfer words (what files and devices exchange) and the
// per-type fields the editor works on; PackProfileSegment and CProfile::UnpackSegment
// turn one into the other.
//
// A plain value with no lock; GUI thread (the profile editor and its file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CProfileSegment
{
public:
    CProfileSegment() = default;
    virtual ~CProfileSegment() = default;
    // Copies the twelve transfer words from m_nSegmentType to m_fInfoB3.
    void CopyFileFields(const CProfileSegment& other);

    // Transfer words.
    int m_nSegmentType = 7;
    float m_fInfoA = 0.0f;
    float m_fInfoB = 0.0f;
    int m_nAutoHold = 0;
    float m_fAutoHoldBand = 0.0f;
    int m_nEvents = 0;
    int m_nSegmentType2 = 7;
    float m_fInfoB2 = 0.0f;
    int m_nAutoHold2 = 0;
    float m_fAutoHoldBand2 = 0.0f;
    int m_nInfoB3Step = 0;
    float m_fInfoB3 = 0.0f;
    // Per-type fields.
    int m_nDuration = 1;
    float m_fRate = 1.0f;
    int m_nWaitMode = 0;
    int m_nLoopCount = 1;
    int m_nEndMode = 0;
    float m_fTarget = 0.0f;
    int m_nWaitTime = 0;
    int m_nLoopSegment = 1;
    int m_nProfileNo = 1;
    int m_nEndCount = 1;
    int m_abEvent[16] = {};
};

// The device code of every profile of this program.
constexpr int kProfileDeviceCode = 350;

// Transfer words from the per-type fields and event flags; false (nothing changed) for a
// segment type outside 0..8.
bool PackProfileSegment(CProfileSegment& segment, int nDeviceCode);

class CProfile
{
public:
    static constexpr int kMaxSegments = 255;
    static constexpr int kMaxSeconds = 359999;
    static constexpr const char* kNewPath = "Profile1";
    static constexpr const char* kFileType = "Vaskora ProfileFile";
    static constexpr int kFileVersion = 2;

    CProfile();
    virtual ~CProfile();
    CProfile(const CProfile&) = delete;
    // Copies another profile (after reading one from the device): header, every segment
    // through its transfer words, the path; the copy is marked modified.
    CProfile& operator=(const CProfile& other);

    // Reads a profile file into a new profile; false for a file that cannot be read or
    // is no valid profile (the profile is then partly filled and to be discarded).
    bool Load(const std::string& path);
    // Writes the profile file and takes the path; false (and no file written) when a
    // segment cannot be packed or the file cannot be written.
    // pError (when given) receives why a save failed: the archive's write error
    // (CVyArchive::GetWriteError), EINVAL for a segment that cannot be packed.
    bool Save(const std::string& path, int* pError = nullptr);

    // Segments up to and including the first of type 6 or higher (1..255).
    int GetSegmentCount() const;
    int GetSegmentTotal() const { return static_cast<int>(m_segments.size()); }
    CProfileSegment* GetSegment(int i) const
    {
        return i >= 0 && i < GetSegmentTotal() ? m_segments[static_cast<size_t>(i)].get() : nullptr;
    }
    // Inserts nCount new segments of type 0 at nIndex (none beyond 255 segments).
    void InsertSegments(int nIndex, int nCount);
    void RemoveSegments(int nIndex, int nCount);
    void DeleteAllSegments();
    // Appends one segment with the constructor's defaults (an end segment); false at 255.
    bool AppendDefaultSegment();
    // Per-type fields and event flags from the transfer words; false (nothing changed)
    // for a segment type outside 0..8.
    static bool UnpackSegment(CProfileSegment& segment);

    std::string m_strPath = kNewPath;
    bool m_bModified = false;
    char m_szName[17] = "Profile 1";
    int m_nStart = 0;
    int m_nStartTime1 = 0;
    int m_nStartTime2 = 0;
    int m_nStartDay = 1;
    int m_nStartingSetpoint = 0;
    int m_nRecovery = 0;
    int m_nRecoveryTime = 0;
    int m_nAbort = 0;
    int m_nCycles = 1;
    int m_nTracks = 1;
    std::vector<std::unique_ptr<CProfileSegment>> m_segments;
    // Printable lines ("label\tvalue", or a heading alone), filled by the grids.
    std::vector<std::string> m_astrParaLines;
    std::vector<std::string> m_astrSegmLines;

    void SetName(const std::string& name);
};

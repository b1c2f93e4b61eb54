// CProfile and CProfileSegment: segment list, packing of the transfer words and the
// ".pfl" file.
#include "program/profile.h"

#include "devmodel/vyarchive.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

constexpr const char* kInfoSection = "\\SingleEngineering\\ProjectInfo";
constexpr const char* kHeaderSection = "\\SingleEngineering\\ProfileHeader";

// A transfer value as an integer field: truncated toward zero, computed in double and
// limited to the field's range (a value from a file or a device may be anything).
int ToField(float value, int nMin, int nMax)
{
    // 2.9 gives 2 and -2.9 gives -2. The limits are checked in double, since casting a float that
    // is out of range to int is undefined.
    const double d = std::trunc(static_cast<double>(value));
    if (!(d >= nMin)) // also NaN
        return nMin;
    if (d > nMax)
        return nMax;
    return static_cast<int>(d);
}

// The path of a segment's section, "\\SingleEngineering\\Segment.<n>", built without
// a heap text.
struct SegmentSection
{
    explicit SegmentSection(int n)
    {
        // The prefix takes 27 of the 48 bytes, leaving 21 where an int needs at most 11, so
        // to_chars cannot run out of room. No terminator is written: read the text through View,
        // and only while the object lives.
        constexpr std::string_view kPrefix = "\\SingleEngineering\\Segment.";
        std::memcpy(text, kPrefix.data(), kPrefix.size());
        const auto r = std::to_chars(text + kPrefix.size(), text + sizeof text, n);
        size = static_cast<size_t>(r.ptr - text);
    }
    std::string_view View() const { return {text, size}; }
    char text[48];
    size_t size = 0;
};

// Choice lists and other small integer fields travel as 16-bit words.
constexpr int kWordMin = -32768;
constexpr int kWordMax = 32767;

// When GetLong fails the member keeps its value, so a new profile being loaded falls back to its
// defaults.
void GetInt(const CVyArchive& ar, const char* key, int& member)
{
    long v = 0;
    if (ar.GetLong(key, v))
        member = static_cast<int>(v);
}

void GetFloatValue(const CVyArchive& ar, const char* key, float& member)
{
    float v = 0;
    if (ar.GetFloat(key, v))
        member = v;
}

} // namespace

// The per-type fields and event flags of the target are stale after this until UnpackSegment has
// run on it, as operator= does.
void CProfileSegment::CopyFileFields(const CProfileSegment& o)
{
    m_nSegmentType = o.m_nSegmentType;
    m_fInfoA = o.m_fInfoA;
    m_fInfoB = o.m_fInfoB;
    m_nAutoHold = o.m_nAutoHold;
    m_fAutoHoldBand = o.m_fAutoHoldBand;
    m_nEvents = o.m_nEvents;
    m_nSegmentType2 = o.m_nSegmentType2;
    m_fInfoB2 = o.m_fInfoB2;
    m_nAutoHold2 = o.m_nAutoHold2;
    m_fAutoHoldBand2 = o.m_fAutoHoldBand2;
    m_nInfoB3Step = o.m_nInfoB3Step;
    m_fInfoB3 = o.m_fInfoB3;
}

// Fills InfoA and InfoB from the fields the type uses; a word the type does not use becomes 0.
// Type 1 with rate 50 and target 120 gives 50 and 120. Both values wait in locals until the type
// is known to be valid, so a refused segment keeps its old words.
bool PackProfileSegment(CProfileSegment& s, int nDeviceCode)
{
    float a = 0, b = 0;
    switch (s.m_nSegmentType) {
    case 0:
        a = static_cast<float>(s.m_nDuration);
        b = s.m_fTarget;
        break;
    case 1:
        a = s.m_fRate;
        b = s.m_fTarget;
        break;
    case 2:
        b = s.m_fTarget;
        break;
    case 3:
        a = static_cast<float>(s.m_nDuration);
        // Devices of code 351 hold a value in a hold segment; ours hold none.
        b = nDeviceCode == 351 ? s.m_fTarget : 0.0f;
        break;
    case 4:
        a = static_cast<float>(s.m_nWaitMode);
        b = s.m_nWaitMode == 1 ? static_cast<float>(s.m_nWaitTime) : 0.0f;
        break;
    case 5:
        a = static_cast<float>(s.m_nLoopCount);
        b = static_cast<float>(s.m_nLoopSegment);
        break;
    case 6:
        b = static_cast<float>(s.m_nProfileNo);
        break;
    case 7:
        a = static_cast<float>(s.m_nEndMode);
        break;
    case 8:
        a = static_cast<float>(s.m_nEndMode);
        b = static_cast<float>(s.m_nEndCount);
        break;
    default:
        return false;
    }
    s.m_fInfoA = a;
    s.m_fInfoB = b;
    int events = 0;
    // Flag i becomes bit i: flags 0 and 3 give 1 + 8 = 9. UnpackSegment reads the bits back in the
    // same order.
    for (int i = 0; i < 16; ++i)
        if (s.m_abEvent[i])
            events += 1 << i;
    s.m_nEvents = events;
    return true;
}

CProfile::CProfile()
{
    // The one segment has type 7, so a new profile already has its end. Load counts on it when it
    // makes room.
    m_segments.push_back(std::make_unique<CProfileSegment>());
}

CProfile::~CProfile() = default;

void CProfile::SetName(const std::string& name)
{
    std::memset(m_szName, 0, sizeof m_szName);
    // At most 16 bytes are copied, so the last byte keeps the zero from memset. With fifteen
    // letters and a two-byte character, n starts at 16, finds the character's second byte there
    // and steps back to 15.
    size_t n = std::min(name.size(), sizeof m_szName - 1);
    // Cut between characters: a character of several bytes is dropped whole, never
    // split (a split one would be written as another character).
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(m_szName, name.data(), n);
}

// Segments behind the first end segment exist but do not count: types 0, 1, 7, 0 give 3 while the
// total is 4. An emptied list still gives 1, so a loop over the count must also check
// GetSegmentTotal.
int CProfile::GetSegmentCount() const
{
    int n = 0;
    for (const auto& s : m_segments) {
        ++n;
        if (s->m_nSegmentType >= 6 || n >= kMaxSegments)
            break;
    }
    return std::max(n, 1);
}

// Index and count are limited, not refused: with 250 segments present and 10 asked for, 5 are
// inserted. The inner max keeps the upper bound from falling below 0, as std::clamp requires
// ordered bounds.
void CProfile::InsertSegments(int nIndex, int nCount)
{
    nIndex = std::clamp(nIndex, 0, GetSegmentTotal());
    // All at once: the segments behind the place move once, not once per new segment.
    const int n = std::clamp(nCount, 0, std::max(0, kMaxSegments - GetSegmentTotal()));
    std::vector<std::unique_ptr<CProfileSegment>> fresh(static_cast<size_t>(n));
    for (auto& s : fresh) {
        s = std::make_unique<CProfileSegment>();
        // The constructor's type 7 would end the profile at the first new segment.
        s->m_nSegmentType = 0;
    }
    m_segments.insert(m_segments.begin() + nIndex, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
}

void CProfile::RemoveSegments(int nIndex, int nCount)
{
    for (int k = 0; k < nCount; ++k) {
        if (nIndex < 0 || nIndex >= GetSegmentTotal())
            return;
        // The index stays the same because the following segments move down by one after each
        // erase.
        m_segments.erase(m_segments.begin() + nIndex);
    }
}

void CProfile::DeleteAllSegments()
{
    m_segments.clear();
}

bool CProfile::AppendDefaultSegment()
{
    if (GetSegmentTotal() >= kMaxSegments)
        return false;
    m_segments.push_back(std::make_unique<CProfileSegment>());
    return true;
}

// Reverses PackProfileSegment, but the words may come from a file or a device, so the integer
// fields are forced into range: an InfoA of 0.4 for type 0 truncates to 0 and becomes a duration
// of 1. Float fields are taken as they are, and fields the type does not use keep their values.
bool CProfile::UnpackSegment(CProfileSegment& s)
{
    switch (s.m_nSegmentType) {
    case 0:
        s.m_nDuration = ToField(s.m_fInfoA, 1, kMaxSeconds);
        s.m_fTarget = s.m_fInfoB;
        break;
    case 1:
        s.m_fRate = s.m_fInfoA;
        s.m_fTarget = s.m_fInfoB;
        break;
    case 2:
        s.m_fTarget = s.m_fInfoB;
        break;
    case 3:
        s.m_nDuration = ToField(s.m_fInfoA, 1, kMaxSeconds);
        break;
    case 4:
        s.m_nWaitMode = ToField(s.m_fInfoA, kWordMin, kWordMax);
        if (s.m_nWaitMode == 1)
            s.m_nWaitTime = ToField(s.m_fInfoB, 0, 86399);
        break;
    case 5:
        s.m_nLoopCount = ToField(s.m_fInfoA, 1, 9999);
        s.m_nLoopSegment = ToField(s.m_fInfoB, 1, kMaxSegments);
        break;
    case 6:
        s.m_nProfileNo = ToField(s.m_fInfoB, 1, 63);
        break;
    case 7:
        s.m_nEndMode = ToField(s.m_fInfoA, kWordMin, kWordMax);
        break;
    case 8:
        s.m_nEndMode = ToField(s.m_fInfoA, kWordMin, kWordMax);
        s.m_nEndCount = ToField(s.m_fInfoB, 0, 9999);
        break;
    default:
        return false;
    }
    for (int i = 0; i < 16; ++i)
        s.m_abEvent[i] = (s.m_nEvents >> i) & 1;
    return true;
}

CProfile& CProfile::operator=(const CProfile& o)
{
    // Without this check a self-assignment would delete the segments it is about to copy.
    if (this == &o)
        return *this;
    DeleteAllSegments();
    std::memcpy(m_szName, o.m_szName, sizeof m_szName);
    m_szName[16] = 0;
    m_nStart = o.m_nStart;
    m_nStartDay = o.m_nStartDay;
    m_nStartingSetpoint = o.m_nStartingSetpoint;
    m_nRecovery = o.m_nRecovery;
    m_nRecoveryTime = o.m_nRecoveryTime;
    m_nAbort = o.m_nAbort;
    m_nCycles = o.m_nCycles;
    m_nTracks = o.m_nTracks;
    m_nStartTime1 = o.m_nStartTime2;
    m_nStartTime2 = o.m_nStartTime2;
    // The list is empty here, so this creates as many segments as the source has; the loop then
    // gives each its type and words.
    InsertSegments(0, o.GetSegmentTotal());
    for (int i = 0; i < o.GetSegmentTotal() && i < GetSegmentTotal(); ++i) {
        m_segments[static_cast<size_t>(i)]->CopyFileFields(*o.m_segments[static_cast<size_t>(i)]);
        UnpackSegment(*m_segments[static_cast<size_t>(i)]);
    }
    m_strPath = o.m_strPath;
    m_bModified = true;
    return *this;
}

bool CProfile::Save(const std::string& path, int* pError)
{
    CVyArchive ar;
    ar.m_strFileType = kFileType;
    ar.m_nFileVersion = kFileVersion;
    ar.m_bEscape = 0;
    // Every key below is a literal.
    ar.m_bLiteralKeys = 1;
    // Segments behind the first end segment are not written. Packing updates this profile's
    // transfer words even when the save fails later.
    const int count = GetSegmentCount();
    // Pack first: a segment that cannot be packed leaves no file behind.
    for (int n = 0; n < count && n < GetSegmentTotal(); ++n)
        if (!PackProfileSegment(*m_segments[static_cast<size_t>(n)], kProfileDeviceCode)) {
            if (pError)
                *pError = EINVAL;
            return false;
        }
    ar.OpenSection(kInfoSection);
    ar.PutLong("NumberOfSegments", count);
    ar.PutLong("NumberOfTracks", m_nTracks);
    ar.OpenSection(kHeaderSection);
    ar.PutString("Name", m_szName);
    ar.PutLong("Start", m_nStart);
    // The file has one key for two fields: an m_nStart of 2 stores m_nStartTime2, other values
    // store m_nStartTime1. Load puts the value into both.
    ar.PutLong("StartTime", m_nStart == 2 ? m_nStartTime2 : m_nStartTime1);
    ar.PutLong("StartDay", m_nStartDay);
    ar.PutLong("StartingSetpoint", m_nStartingSetpoint);
    ar.PutLong("Recovery", m_nRecovery);
    ar.PutLong("RecoveryTime", m_nRecoveryTime);
    ar.PutLong("Abort", m_nAbort);
    ar.PutLong("Cycles", m_nCycles);
    ar.PutLong("Tracks", m_nTracks);
    for (int n = 1; n <= count && n <= GetSegmentTotal(); ++n) {
        const CProfileSegment& s = *m_segments[static_cast<size_t>(n - 1)];
        ar.OpenSection(SegmentSection(n).View());
        // Ten puts (eleven with a second track) of short keys and numbers: the section's
        // lists are sized once.
        ar.GetCurrentSection()->Reserve(m_nTracks > 1 ? 11 : 10, 256);
        ar.PutLong("SegmentType", s.m_nSegmentType);
        ar.PutFloat("InfoA", s.m_fInfoA);
        ar.PutFloat("InfoB", s.m_fInfoB);
        ar.PutLong("AutoHold", s.m_nAutoHold);
        ar.PutFloat("AutoHoldBand", s.m_fAutoHoldBand);
        ar.PutLong("Events", s.m_nEvents);
        if (m_nTracks > 1)
            ar.PutLong("SegmentType2", s.m_nSegmentType2);
        ar.PutFloat("InfoB2", s.m_fInfoB2);
        ar.PutLong("AutoHold2", s.m_nAutoHold2);
        ar.PutFloat("AutoHoldBand2", s.m_fAutoHoldBand2);
    }
    // The profile takes the new name only once its file is written.
    if (!ar.Write(path.c_str())) {
        if (pError)
            *pError = ar.GetWriteError();
        return false;
    }
    m_strPath = path;
    return true;
}

bool CProfile::Load(const std::string& path)
{
    CVyArchive ar;
    ar.m_bEscape = 0;
    if (!ar.Read(path.c_str()))
        return false;
    if (ar.m_nFileVersion < 1 || ar.m_nFileVersion > 2)
        return false;
    // From here on a refusal leaves the profile changed, its path included.
    m_strPath = path;
    int nSegments = 0;
    int nTracks = 1;
    ar.EnterSection(kInfoSection);
    GetInt(ar, "NumberOfSegments", nSegments);
    GetInt(ar, "NumberOfTracks", nTracks);
    if (nTracks < 1 || nTracks > 3)
        return false;
    // A profile holds at most 255 segments: a file that names more is refused rather
    // than read into segments that are not there.
    if (nSegments > kMaxSegments)
        return false;
    // Relies on a new profile, whose count is 1: a file with 5 segments inserts 4 in front of the
    // existing end segment, which makes 5. A count of 0 or 1 inserts nothing.
    if (nSegments > 1)
        InsertSegments(0, nSegments - GetSegmentCount());

    ar.EnterSection(kHeaderSection);
    std::string name;
    if (ar.GetString("Name", name))
        SetName(name);
    GetInt(ar, "Start", m_nStart);
    GetInt(ar, "StartTime", m_nStartTime2);
    m_nStartTime1 = m_nStartTime2;
    GetInt(ar, "StartDay", m_nStartDay);
    GetInt(ar, "StartingSetpoint", m_nStartingSetpoint);
    GetInt(ar, "Recovery", m_nRecovery);
    GetInt(ar, "RecoveryTime", m_nRecoveryTime);
    GetInt(ar, "Abort", m_nAbort);
    GetInt(ar, "Cycles", m_nCycles);
    GetInt(ar, "Tracks", nTracks);
    // The header's own track count is checked like the one of the project info.
    if (nTracks < 1 || nTracks > 3)
        return false;

    for (int i = 0; i < nSegments && i < GetSegmentTotal(); ++i) {
        CProfileSegment& s = *m_segments[static_cast<size_t>(i)];
        ar.EnterSection(SegmentSection(i + 1).View());
        GetInt(ar, "SegmentType", s.m_nSegmentType);
        GetFloatValue(ar, "InfoA", s.m_fInfoA);
        GetFloatValue(ar, "InfoB", s.m_fInfoB);
        GetInt(ar, "AutoHold", s.m_nAutoHold);
        GetFloatValue(ar, "AutoHoldBand", s.m_fAutoHoldBand);
        GetInt(ar, "Events", s.m_nEvents);
        // Type, InfoA, InfoB and Events must be read before this, since the fields are derived
        // from them; the second track's words below play no part. An unknown type refuses the
        // whole file.
        if (!UnpackSegment(s))
            return false;
        GetFloatValue(ar, "InfoB2", s.m_fInfoB2);
        GetInt(ar, "AutoHold2", s.m_nAutoHold2);
        GetFloatValue(ar, "AutoHoldBand2", s.m_fAutoHoldBand2);
    }
    // Taken only after both track counts passed their checks and the segments were read.
    m_nTracks = nTracks;
    return true;
}

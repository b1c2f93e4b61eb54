// The segments of a setpoint program in a parameter set, as the program table and the
// project printout see them: the key sets ("%s%02d.%d" of prefix, segment, program), the
// count of segments in use, moving, cutting and pasting whole segments, the typed-text
// reading of a segment cell, and the clipboard text of segment rows. CTextMemFile is the
// text buffer of one clipboard command.
//
// GUI thread (the table and the printer use them); plain helpers over a borrowed set.
#pragma once

#include <string>
#include <vector>

class CParamEntry;
class CParamSet;

// The six key names of a program's segments: the normal set, or the carbon set of
// device type 47.
struct CProgramKeys
{
    std::string m_strKeySegTyp;
    std::string m_strKeySP;
    std::string m_strKeyPt;
    std::string m_strKeyTempSp;
    std::string m_strKeyTrackReset;
    std::string m_strKeyTracks;

    static CProgramKeys ForType(int nDeviceType);
    static std::string SegmentKey(const std::string& prefix, int nSegment, int nProgram);
};

class CProgramSegments
{
public:
    CProgramSegments(CParamSet* pSet, int nProgram);

    // The entry of segment s of the program under the key prefix; null when absent.
    CParamEntry* Entry(const std::string& prefix, int nSegment) const;
    // Segments in use: from segment 1 while its type entry exists and is available, at
    // most the set's segment slots.
    int CountSegments() const;
    // The values of slot `from` written to slot `to` (type, setpoint, second setpoint
    // where the key set has one, time or gradient, tracks).
    void MoveSegment(int nFrom, int nTo);
    // Removes n segments from s1 on: the following ones move up, the type of slot
    // max(slots - n + 1, 2) becomes the end type 8.
    void DeleteSegments(int s1, int n);
    // Makes room for n segments at s1: the following ones move down, the last ones are lost.
    void InsertSegments(int s1, int n);
    // A clipboard line (fields as the clipboard columns) into segment s.
    void PasteRow(int nSegment, const std::string& line);
    // Sets the entry of segment s when it exists and is available.
    void SetSegmentValue(int nSegment, float fValue, const std::string& prefix);

    CParamSet* m_pSet;
    int m_nProgram;
    CProgramKeys m_keys;
};

// The end type of a program's segments.
constexpr int kSegmentTypeEnd = 8;

// The segment range of grid rows r1..r2 when segment 1 is in row nFirstRow: rows above
// the segments (header, track reset) are no segments. False when no segment is in range.
bool SegmentRangeOfRows(int r1, int r2, int nFirstRow, int& s1, int& s2);

// A typed text into the entry as the program editor's cells read it: the typed-text
// parser of the data table, where a time written with "," or "." and no ":" is hours and
// hundredths-as-minutes ("2,5" is 2 h 50 min, 170; "2:5" is 125; "150" is 150).
bool ParseSegmentText(CParamEntry& entry, const std::string& text);

// The clipboard text of grid rows: the cells of each row separated by a TAB, each line
// ended by CR LF.
std::string FormatClipboardRows(const std::vector<std::vector<std::string>>& rows);
// Paste takes only a text that starts with a TAB (as a copy of the table does).
bool IsSegmentClipboardText(const std::string& text);

class CTextMemFile
{
public:
    // Writes the text, each line feed as CR LF.
    bool WriteText(const std::string& text);
    // Appends bytes as they are.
    void Write(const void* pData, size_t nLength);
    // From the position up to and including the next line feed (or the end); the line
    // feed and a CR before it removed. False, with an empty line, at the end.
    bool ReadLine(std::string& line);
    void SeekToBegin() { m_nPos = 0; }
    const std::string& GetData() const { return m_data; }

private:
    std::string m_data;
    size_t m_nPos = 0;
};

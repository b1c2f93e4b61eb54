// The call channel between the program and a device server process, as both ends and the
// tests see it: the shared block's layout, the names of the server's kernel objects and
// the numbers of the functions a server answers. The one place these are defined.
// Constants and layouts only; any thread. The block itself is shared with the server
// process and is touched only under a link's lock (CServerLink::CExchange).
#pragma once

#include "platform/numtext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Function numbers of the call channel. Each call passes one function and one 32-bit
// argument and returns one 32-bit result; anything larger travels in the data area.
// Unless noted the argument is 0. "Entry" functions act on the entry selected last.
enum class ECallFn : int32_t {
    // Link set-up and end.
    Goodbye = -1,      // the client closes the link; no call follows
    Hello = -2,        // first call after connecting; the result is kept
    ParentWindow = -3, // argument: the main window's handle

    // Description, structure and values (device-library server).
    LoadDescription = 101,          // argument: operating version; 0 = loaded
    TakeIdentity = 102,             // data in: identity block
    ImportedIdentity = 103,         // 0 = data out: identity block of the device last imported or identified
    SetLanguage = 104,              // argument: language index of the user interface
    TakeChangedValues = 105,        // simulation: argument 0 after writes, 1 per cycle while stopped
    RecalcDevice = 106,             // recalculates the device-wide values
    RecalcNextChannel = 107,        // recalculates the next channel (once per channel after RecalcDevice)
    SimRunCycle = 107,              // simulation: runs one firmware cycle
    ImageLength = 108,              // length of the device memory image
    ReadImage = 109,                // data out: the device memory image
    WriteImage = 110,               // data in: the device memory image
    AdoptIdentityOrImage = 111,     // adopts what TakeIdentity or WriteImage gave, without loading again
    SimPortRequest = 112,           // simulation: data in: a port request of another program
    SimPortAnswer = 113,            // simulation: data out: the answer to that request
    BlockLength = 114,              // argument: block number (0 = whole value block); its length
    BlockAddress = 115,             // argument: block number; its device address
    PackBlock = 116,                // argument: block number; data out: the block packed from the values
    UnpackBlock = 117,              // argument: block number; data in: the block as read from the device
    ChannelCount = 118,             // number of channels
    IdentAreaAddress = 119,         // device address of the identification area
    IdentAreaLength = 120,          // length of the identification area
    CounterAreaLength = 122,        // length of the counter area
    CounterAreaAddress = 123,       // device address of the counter area
    IsoWriteParam1 = 127,           // entry: first parameter of its ISO 1745 block write
    IsoWriteParam2 = 128,           // entry: second parameter of its ISO 1745 block write
    TransferBlockCount = 129,       // number of transfer blocks
    FieldbusWordsToValue = 130,     // argument: two device words (first in the high half); the value
    ValueToFieldbusWords = 131,     // argument: a fieldbus value; its two device words
    IdRange = 132,                  // data out: low id bound at 4, high bound at 8
    ModuleChannelCounts = 133,      // argument: module code; data out: four 16-bit channel counts
    SimRequestBlock = 134,          // simulation: data in: a block request; offset of its data in SimBlockData
    SimBlockData = 135,             // simulation: data out: the data of all requested blocks
    QueryText = 136,                // argument 0, 3 (units) or 4 (enumerations); key in, text out
    ModuleHwType = 137,             // data in: order code at 4; hardware type of that module
    OptionText = 138,               // argument: option code; data out: its text
    PlcAddressWordAndByte = 139,    // argument: register address; 0 = word at 0 and byte at 2 out
    PlcAddressWordAnd2Bytes = 140,  // argument: register address; 0 = word at 0 and bytes at 2, 3 out
    ReadEdgFile = 142,              // data in: path of a ".edg" engineering file; 0 = not accepted
    FunctionBlockTypeQv98 = 143,    // entry: function-block type (-1 = none), name text out
    AddFunctionBlockQv98 = 144,     // argument: block number; data in: block value at 2
    ClearFunctionBlocksQv98 = 145,  // empties the server's list of function blocks
    IsoAddress = 146,               // argument: entry id; 0 = unknown, else number at 2 and code at 6
    SimForgetBlocks = 147,          // simulation: forgets all requested blocks
    ScreenFromStored = 148,         // argument: stored screen number; screen id, -1 = none
    ScreenToStored = 149,           // argument: screen id; stored screen number, -1 = none
    FunctionBlockTypeQv108 = 152,   // entry: function-block type (-1 = none), name text out
    AddFunctionBlockQv108 = 153,    // argument: block number; data in: value at 2, name at 6
    ClearFunctionBlocksQv108 = 154, // empties the server's list of function blocks
    ReadProFile = 156,              // data in: path of a ".pro" engineering file; 0 = not accepted
    WritePlcExport = 157,           // data in: a file path; writes the PLC export there; non-zero = written
    NodeValue = 158,                // entry: value of its function-block node

    // Enumeration and the entry functions.
    StartEnumeration = 201, // starts the walk over the entries; the entry counts
    NextEntry = 202,        // 0 while an entry is out: id at 0, text at 4; non-zero at the end
    SelectEntry = 203,      // argument: entry id; 0 = selected
    WriteValue = 204,       // entry: data in: size at 0, value at 2 or text at 6
    ReadValue = 205,        // entry: data out: value at 2, or text length at 0 and text at 6
    Limits = 206,           // entry: data out: width, off-allowed flag, minimum, maximum
    TypeWord = 207,         // entry: its type word
    NameTexts = 208,        // entry: data out: name, description, unit key, enumeration prefix
    FirstEnumValue = 209,   // entry: 0 = delivered: value at 2, text at 6
    NextEnumValue = 210,    // entry: non-zero = delivered (the opposite sense of FirstEnumValue)
    IsAvailable = 211,      // entry: non-zero when it exists in the current configuration
    Decimals = 212,         // entry: decimals of a fixed-point value
    SimInputs = 213,        // simulation: data in: the simulated inputs
    SimOutputs = 214,       // simulation: data out: the device output
    ConnectionTable = 215,  // data out: the connection table of the current configuration
    SimStatus = 216,        // simulation: data out: status and channel records
    EntryAddress = 217,     // entry: its device (EEPROM) address
    ModuleRecord = 218,     // argument: module number; data out: the module record

    // Attribute flags of an entry.
    ReadAttributes = 302,  // entry: argument: tree-node flag; the attribute flags
    WriteAttributes = 303, // entry: argument: flags, tree-node flag in bits 8-15

    // Our servers' own additions to the table.
    ReadValueList = 401, // data in: count at 0, entry ids from 4; data out: one record per id
    LimitsList = 402,    // data in: count at 0, entry ids from 4; data out: one record per id
    EnumValueList = 403, // data in: count at 0, entry ids from 4; data out: records for the first ids
    ReadEntryFacts = 404, // data in: count at 0, entry ids from 4; data out: records; the number given
    EntryList = 405,      // data out: the next entries of the walk begun by StartEnumeration; the number given
    WriteValueList = 406, // data in: count at 0, records from 4; the number taken
};

namespace callproto {

// The shared block: function, argument and result, then the data area.
inline constexpr size_t kBlockSize = 65536;
inline constexpr size_t kFunctionOffset = 0;
inline constexpr size_t kArgumentOffset = 4;
inline constexpr size_t kResultOffset = 8;
inline constexpr size_t kDataOffset = 12;
inline constexpr size_t kDataSize = kBlockSize - kDataOffset; // 65,524 bytes
// The result the client puts before each call; a server that does not answer leaves it.
inline constexpr int32_t kNoResult = -1;

// What Limits gives at the start of the data area: width (2 bytes), off allowed (2),
// minimum (4), maximum (4).
inline constexpr size_t kLimitsOutSize = 12;

// ReadValueList: the records it gives in the order of the ids asked for, each
// kValueListRecord bytes: 0 or -1 (no such entry) at 0, the attribute flags at 4, then at 8
// the bytes ReadValue gives for the entry (size, then the value at 10), at 14 whether
// the entry exists in the current configuration (1 yes, 2 no, 0 not told: ask IsAvailable).
// Numbers only: a text entry's record is -1. The selection stays as it was. A server
// without the function answers -1, and the caller reads entry by entry.
inline constexpr size_t kValueListRecord = 16;
inline constexpr size_t kValueListValue = 8;
inline constexpr size_t kValueListAvailable = 14;
inline constexpr int32_t kValueListMax = 4000; // ids in one call (in and out fit the data area)

// LimitsList: the records it gives in the order of the ids asked for (at most
// kValueListMax), each kLimitsListRecord bytes: 0 or -1 (no such entry) at 0, then at
// kLimitsListLimits what Limits gives for the entry. The selection stays as it was.
inline constexpr size_t kLimitsListRecord = 16;
inline constexpr size_t kLimitsListLimits = 4;

// EnumValueList: for the ids asked for (at most kValueListMax), one record after the
// other: the number of values n at 0 (-1: no such entry; 0: no enumeration), then n 16-bit
// values from 4, in the order FirstEnumValue and NextEnumValue give them. The result is
// the number of ids answered: as many whole records as fit into the data area, so that
// the caller asks again from the first id left. The selection stays as it was.
// ReadEntryFacts: what TypeWord, Decimals, Limits, NameTexts (name and description) and the
// enumeration walk give for each entry asked for, one record after the other from the
// start of the data area, in the order of the ids. A record is kEntryFactsHead bytes:
// status at 0 (0 told; -1 no such entry; 1 too large for the area: ask it entry by entry),
// type word at 4, decimals at 8, the kLimitsOutSize bytes of Limits at 12, the lengths of
// name and description at 24 and 26 and the number of enumeration items at 28 (16 bits
// each); then the name and description bytes (code page 1252, no terminator) and per item
// its value (16 bits), its text length (16 bits) and the text. The answer is the number of
// records given, fewer than asked when the area is full: the rest are asked again. The
// selection stays as it was. A server without the function answers -1.
inline constexpr int32_t kEntryFactsMax = 4000; // ids in one call
inline constexpr size_t kEntryFactsArea = kDataSize;
inline constexpr size_t kEntryFactsHead = 30;
inline constexpr size_t kFactsStatus = 0;
inline constexpr size_t kFactsTypeWord = 4;
inline constexpr size_t kFactsDecimals = 8;
inline constexpr size_t kFactsLimits = 12;
inline constexpr size_t kFactsNameLength = 24;
inline constexpr size_t kFactsDescriptionLength = 26;
inline constexpr size_t kFactsEnumCount = 28;
inline constexpr size_t kFactsEnumMax = 257; // the longest enumeration walk

// EntryList: what NextEntry, TypeWord and NameTexts give for the next entries of the walk
// that StartEnumeration began, one record after the other from the start of the data area,
// in the order NextEntry gives them, as many as fit. A record is kEntryListHead bytes: the
// entry id at 0, the type word at 4, the lengths of the entry text (NextEntry's, name and
// "|" hierarchy), the name text and the description text at 8, 10 and 12 (16 bits each);
// then the three texts' bytes (code page 1252, each cut as its text field cuts it, no
// terminator). The answer is the number of records given and moves the walk on by as
// many; 0 at the end of the walk, and only there; kEntryListNoRoom when the next record
// does not fit into the data area by itself (the walk stays at it: the caller takes that
// entry with NextEntry and asks for lists again). The selection stays as it was. A server
// without the function answers -1 before any record, and the caller walks entry by entry;
// -1 after records were given, or a record given twice, is a broken walk, never a whole
// one.
inline constexpr int32_t kEntryListNoRoom = -2;
inline constexpr size_t kEntryListHead = 14;
inline constexpr size_t kEntryListId = 0;
inline constexpr size_t kEntryListTypeWord = 4;
inline constexpr size_t kEntryListTextLength = 8;
inline constexpr size_t kEntryListNameLength = 10;
inline constexpr size_t kEntryListDescriptionLength = 12;

// WriteValueList: the writes of many entries in one call, each as SelectEntry followed by
// WriteAttributes and WriteValue would make it, in the order given (at most
// kValueListMax). A record is kWriteListRecord bytes: the entry id at 0, what to write at
// 4 (kWriteListAttributes: the attribute flags, kWriteListValue: the value), the argument
// of WriteAttributes at 6 (32 bits), and at 10 the bytes WriteValue takes (size, then the
// number at 12). Numbers only: a text entry's value is written by itself. An unknown id is
// passed over. The answer is the number of records taken, -1 for a count out of range or
// a server without the function (the caller then writes entry by entry). No
// recalculation follows by itself. The selection afterwards is undefined: select again.
inline constexpr size_t kWriteListRecord = 16;
inline constexpr size_t kWriteListWhat = 4;
inline constexpr size_t kWriteListAttributeArg = 6;
inline constexpr size_t kWriteListValue = 10;
inline constexpr uint16_t kWriteListAttributes = 1;
inline constexpr uint16_t kWriteListValueFlag = 2;
// The count and the most records a list call takes fit the data area.
static_assert(4 + static_cast<size_t>(kValueListMax) * kWriteListRecord <= kDataSize,
              "WriteValueList: the count and kValueListMax records must fit the data area");
static_assert(4 + static_cast<size_t>(kValueListMax) * 4 <= kDataSize &&
                  static_cast<size_t>(kValueListMax) * kValueListRecord <= kDataSize &&
                  static_cast<size_t>(kValueListMax) * kLimitsListRecord <= kDataSize,
              "ReadValueList and LimitsList: kValueListMax ids and their records must fit the data area");

// Layouts inside the data area that several functions share.
inline constexpr size_t kTextField = 256;    // one text slot (QueryText, NameTexts)
inline constexpr size_t kIdentitySize = 156; // the identity block (TakeIdentity, ImportedIdentity)

// Server names.
inline constexpr const char* kDevLibName = "DevLib";
inline constexpr const char* kSimLibName = "SimLib";

// Kernel objects of one server instance: the base name followed by a suffix. The server
// creates all four; a client opens them and needs every one.
inline constexpr const char* kBaseNamePrefix = "CServerApp::";
inline constexpr const char* kRequestSuffix = ".Request"; // event: the client starts a call
inline constexpr const char* kAckSuffix = ".Ack";         // event: the server has answered
inline constexpr const char* kAccessSuffix = ".Access";   // semaphore
inline constexpr const char* kMemorySuffix = ".Memory";   // the shared block of kBlockSize bytes
inline constexpr const char* kObjectSuffixes[] = {kRequestSuffix, kAckSuffix, kAccessSuffix, kMemorySuffix};

// The random part of a server's names: the client that starts a server hands it over in
// this environment variable, so that nobody can take the names of a server to come.
inline constexpr const char* kChannelKeyEnv = "VASKORA_CHANNEL_KEY";
inline constexpr size_t kChannelKeyLength = 16; // hex digits

inline bool IsChannelKey(std::string_view key)
{
    if (key.size() != kChannelKeyLength)
        return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Base name of a server instance: "CServerApp::<server>.<process id as 8 upper-case hex
// digits>", followed by ".<key>" when the server was given a channel key.
inline std::string BaseName(std::string_view serverName, unsigned long pid, std::string_view key = {})
{
    std::string base = kBaseNamePrefix + std::string(serverName) + "." + platform::FormatHex(pid & 0xFFFFFFFFUL, 8);
    if (!key.empty())
        base += "." + std::string(key);
    return base;
}

// The channel key a server finds in its environment; empty when there is none or it is
// malformed (the server then uses the plain names).
inline std::string ChannelKeyFromEnvironment(const char* value)
{
    return value && IsChannelKey(value) ? std::string(value) : std::string();
}

// The raw number that travels in the block.
constexpr int32_t ToWire(ECallFn function)
{
    return static_cast<int32_t>(function);
}

} // namespace callproto

// The device-simulation server's side of the call channel, as the simulation, the
// simulation server and the tests see it: the images and records that travel through the
// data area with the simulation functions of ECallFn (callprotocol.h), their sizes and
// the offsets both ends rely on. The one place these are defined.
//
// Constants and layouts only; any thread.
#pragma once

#include "devmodel/callprotocol.h"

#include <cstddef>
#include <cstdint>

namespace simproto {

// ---- images -------------------------------------------------------------------------------

// Input image (SimInputs, 213, data in): operator inputs and the plant process values.
inline constexpr size_t kInputImageSize = 1152;
inline constexpr size_t kInputRecordSize = 10; // analog input record i at 10 * i
inline constexpr int kInputRecords = 64;
// Inside an analog input record: float value, F-prefix flag, #-prefix flag, empty flag.
inline constexpr size_t kRecordValue = 0;
inline constexpr size_t kRecordPrefixF = 4;       // u16: sensor failure ("F")
inline constexpr size_t kRecordPrefixHash = 6;    // u16: a raw value ("#")
inline constexpr size_t kRecordEmpty = 8;         // u16: 1 = nothing entered, the plant's value counts
inline constexpr size_t kInputPlantValue = 640;   // float per channel: 640 + 4 * channel
inline constexpr size_t kInputPlantOutput2 = 644; // one channel: the plant's second output (actuator %)
inline constexpr size_t kInputDigital = 896;      // u16 per digital input: 896 + 2 * i
inline constexpr size_t kInputKeys = 1024;        // u16 per front key while held: 1024 + 2 * k
inline constexpr size_t kInputKeypad = 1044;      // u16 per keypad key (Hlm family): 1044 + 2 * k

// Front keys in the family's key order (word index after kInputKeys).
inline constexpr int kKeyP = 0;
inline constexpr int kKeyUp = 1;
inline constexpr int kKeyDown = 2;
inline constexpr int kKeyAutoManual = 3; // A/H
inline constexpr int kKeyF = 4;
inline constexpr int kFrontKeys = 10;

// Status image (SimOutputs, 214, data out; read only while the device runs).
inline constexpr size_t kStatusImageSize = 2560;
inline constexpr size_t kStatusAnalogOut = 0;    // float per analog output: 4 * i
inline constexpr size_t kStatusDigitalOut = 256; // u16 per digital output: 256 + 2 * i
inline constexpr size_t kStatusLed = 384;        // u16 per LED: 384 + 2 * i (0 off, 1..3 colours)
inline constexpr size_t kStatusDisplay1 = 512;   // display A: zero-terminated, up to 31 characters
inline constexpr size_t kStatusDisplay2 = 544;   // display B
inline constexpr size_t kStatusText1 = 576;      // LCD line 1
inline constexpr size_t kStatusText2 = 608;      // LCD line 2
inline constexpr size_t kDisplayField = 32;

// Panel image (ConnectionTable, 215, on the simulation server): the elements the device has.
inline constexpr size_t kPanelImageSize = 9216;
inline constexpr size_t kPanelAnalogIn = 0;     // u16 per analog input: 2 * i
inline constexpr size_t kPanelDigitalIn = 128;  // u16 per digital input: 128 + 2 * i
inline constexpr size_t kPanelAnalogOut = 256;  // u16 per analog output: 256 + 2 * i
inline constexpr size_t kPanelDigitalOut = 384; // u16 per digital output: 384 + 2 * i

// ---- channel records (SimStatus, 216, data out) ----------------------------------------------

inline constexpr int kChannels = 30;
inline constexpr size_t kRecordSize = 262;
inline constexpr size_t kRecordsSize = kChannels * kRecordSize; // 7860
// Fields of one record (byte-packed, little-endian).
inline constexpr size_t kRecRangeStart = 0;   // float: measuring range start
inline constexpr size_t kRecRangeEnd = 4;     // float: measuring range end
inline constexpr size_t kRecActuatorTime = 8; // float: actuator running time in s
inline constexpr size_t kRecHeat = 12;        // float: continuous heating output in %
inline constexpr size_t kRecCool = 16;        // float: continuous cooling output in %
inline constexpr size_t kRecStepTime = 20;    // float: plant step time in s
inline constexpr size_t kRecPlantStart1 = 24; // float: start value of the plant library
inline constexpr size_t kRecPlantStart2 = 28; // float: start value of the plant library
inline constexpr size_t kRecTrend32 = 32;     // float: trend value (Sinta family)
inline constexpr size_t kRecTrend36 = 36;     // float: trend value (Sinta family)
inline constexpr size_t kRecAnalog = 40;      // 7 analog blocks of 15 bytes: value, low, high, 3 bytes
inline constexpr size_t kRecAnalogSize = 15;
inline constexpr int kRecAnalogBlocks = 7;
inline constexpr size_t kRecDirection = 145; // signed byte: 1 direct, 0 inverse
inline constexpr size_t kRecActuator = 146;  // signed byte: 1 motor actuator with running time
inline constexpr size_t kRecDigital = 147;   // bytes 147..175: digital states of the trends
inline constexpr size_t kRecDigitalEnd = 176;
inline constexpr size_t kRecSubSamples = 176; // int32: controller sub-samples in this cycle
inline constexpr size_t kRecHeatSwitch = 180; // 32 bytes: heating switch per sub-sample
inline constexpr size_t kRecCoolSwitch = 212; // 32 bytes: cooling switch per sub-sample
inline constexpr size_t kRecTrend258 = 258;   // float: trend value (Qvx1 family)
inline constexpr int kMaxSubSamples = 32;     // the switch arrays' length: counts above it are capped

// ---- run control (TakeChangedValues, 105) -------------------------------------------------------

inline constexpr int32_t kTakeValues = 0;  // after values were written
inline constexpr int32_t kHoldStopped = 1; // in each cycle while the device is stopped

// ---- snapshot blocks (SimRequestBlock 134, SimBlockData 135, SimForgetBlocks 147) ------------

// Registration record at the start of the data area.
inline constexpr size_t kBlockRecordSize = 10;
inline constexpr size_t kBlockCount = 0;   // i16: number of elements
inline constexpr size_t kBlockKind = 2;    // u32: kind
inline constexpr size_t kBlockAddress = 6; // u32: device address of the first element
// Kinds: bytes, 16-bit words, 32-bit values.
inline constexpr uint32_t kKindBytes = 256;
inline constexpr uint32_t kKindWords = 768;
inline constexpr uint32_t kKindLongs = 1280;
// Every element takes 4 bytes of the snapshot, whatever its kind.
inline constexpr size_t kSnapshotElement = 4;

// ---- port requests (SimPortRequest 112, SimPortAnswer 113) ----------------------------------------

inline constexpr size_t kPortLength = 0; // u16: length of the request or answer
inline constexpr size_t kPortBinary = 2; // u16: 1 binary (Modbus RTU frame), 0 text
inline constexpr size_t kPortData = 4;   // the bytes or the zero-terminated text
inline constexpr size_t kPortBinarySize = 256;
inline constexpr size_t kPortTextSize = 1024;

// ---- the server program ------------------------------------------------------------------------

// The simulation server appends one line per call to the file this variable names ("<function>
// <argument> <result>"), for tests; no log without it.
inline constexpr const char* kCallLogEnv = "VASKORA_SIMLIB_LOG";

static_assert(kRecCoolSwitch + kMaxSubSamples <= kRecTrend258, "switch arrays inside the record");
static_assert(kRecordsSize <= callproto::kDataSize && kPanelImageSize <= callproto::kDataSize,
              "images fit the data area");

} // namespace simproto

// The exported trend interface of libVyTrend.so: trend blocks (a fixed header with the
// trend's set-up, counters and channel configuration, followed by one ring buffer per
// channel) reached by handle from any process of the user, and the start of the trend
// viewer Selvitra on a block. Plain C, usable from C and C++.
//
// A block lives in a per-user shared-memory object named from its handle. Every
// function locks the block for the length of its work; a pointer from VyTrendLock
// stays valid until the matching VyTrendUnlock. Lock counts are per process.
// Texts in the block are zero-terminated code page 1252.
//
// Results: 0 for success, -1 for a handle that is no live block of this user, a block
// whose header disagrees with its size, or a bad argument; functions that create a
// block return its handle, or 0.
//
// The display-window field (displayWindow) holds a token that names a display's
// notification endpoint: a datagram socket "vytrend-display.<token>" in the user's
// runtime folder ($XDG_RUNTIME_DIR, else /tmp/vytrend-<uid>, which must be the user's
// own and closed to others). Each notification is one datagram of three 32-bit
// little-endian numbers (message, wParam, lParam); a socket that is gone means no display.
//
// A host with an event loop may define `void VyTrendHostPump(void)` with C linkage and
// default visibility; VyTrendChannelConfigDialog calls it about every 10 ms while it
// waits for the viewer.
//
// Threads: any thread of any process of the user. The locks above pin the block's
// mapping; they keep no other thread or process from the contents: whoever writes a
// block serialises its own writers, and a reader in another process sees the block as it
// is.
#ifndef VYTREND_H
#define VYTREND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VYTREND_HANDLE;

#if defined(__GNUC__)
#define VYTREND_API __attribute__((visibility("default")))
#else
#define VYTREND_API
#endif

#define VYTREND_MAGIC 0x59375835u /* the bytes "5X7Y" */
#define VYTREND_HEADER_SIZE 2666u
#define VYTREND_MAX_ANALOG 8
#define VYTREND_MAX_DIGITAL 16
#define VYTREND_MIN_SAMPLES 10u
#define VYTREND_MAX_SAMPLES 65535u /* the header holds sample counts in 16 bits */
#define VYTREND_MISSING_ANALOG_BITS 0x4F800000u
#define VYTREND_MISSING_DIGITAL 255u
#define VYTREND_CHANNEL_CONFIG_SIZE 1420
#define VYTREND_CONFIG_EX_SIZE 552

/* Notifications to a display (message numbers of the display's endpoint). */
#define VYTREND_MSG_REPAINT 0x000Fu  /* the configuration changed: erase and repaint */
#define VYTREND_MSG_CLOSE 0x0010u    /* close the frame around the display */
#define VYTREND_MSG_SAMPLE 0x0465u   /* a new sample was stored */
#define VYTREND_MSG_RESET 0x0466u    /* the block was emptied */
#define VYTREND_MSG_LANGUAGE 0x0467u /* wParam = handle */

#pragma pack(push, 1)

typedef struct VyTrendAnalogChannel
{
    char name[17];     /* at most 16 characters */
    char longName[33]; /* at most 32 characters */
    uint16_t visible;
    uint32_t color; /* COLORREF 0x00BBGGRR */
    float scaleMin;
    float scaleMax;
} VyTrendAnalogChannel;

typedef struct VyTrendDigitalChannel
{
    char name[17];
    char longName[33];
    uint16_t visible;
    uint32_t color;
} VyTrendDigitalChannel;

typedef struct VyTrendChannelConfig
{
    int32_t size; /* must be VYTREND_CHANNEL_CONFIG_SIZE */
    int16_t ScaleLeft;
    int16_t ScaleRight;
    int16_t AbsTime;
    int16_t bChangeTime;
    VyTrendAnalogChannel analog[VYTREND_MAX_ANALOG];
    VyTrendDigitalChannel digital[VYTREND_MAX_DIGITAL];
} VyTrendChannelConfig;

typedef struct VyTrendConfigEx
{
    int32_t size; /* VYTREND_CONFIG_EX_SIZE */
    char text1[261];
    char text2[261];
    int16_t extValue;
    int16_t switches[7];
    int32_t windowWidth; /* (int32_t)0x80000000: the system default */
    int32_t windowHeight;
    int16_t visibleSpan; /* percent of the buffer */
} VyTrendConfigEx;

typedef struct VyTrendBlock
{
    uint32_t magic;
    uint32_t size; /* of the whole block */
    uint32_t handle;
    char name[256];
    uint32_t instance;
    uint16_t ringIndex; /* slot the next sample is written to */
    uint16_t stored;    /* valid samples, at most samples */
    uint16_t newSamples;
    uint16_t id;
    float span; /* seconds: cycle x samples x 0.001 */
    uint32_t elapsed;
    uint32_t elapsedMs; /* 0..999 */
    int32_t start;      /* seconds since 1970; 0 until the first sample */
    uint32_t displayWindow;
    uint16_t visibleAnalog;
    uint16_t visibleDigital;
    uint16_t fill;
    uint16_t overflow;
    uint32_t cycle; /* ms */
    uint16_t samples;
    uint16_t ring;
    uint16_t nAnalog;
    uint16_t nDigital;
    uint32_t backgroundColor;
    uint32_t gridColor;
    uint32_t textColor;
    int16_t leftMargin;
    int16_t topMargin;
    int16_t gap;
    int16_t bottomMargin;
    int16_t AbsTime;
    int16_t bChangeTime;
    char title[261];
    uint8_t reserved;
    uint16_t language;
    char text1[261];
    char text2[261];
    int16_t extValue;
    int16_t ScaleLeft;
    int16_t ScaleRight;
    int16_t changed;
    int16_t switches[7];
    int32_t windowWidth;
    int32_t windowHeight;
    int16_t visibleSpan;
    VyTrendAnalogChannel analog[VYTREND_MAX_ANALOG];
    VyTrendDigitalChannel digital[VYTREND_MAX_DIGITAL];
    uint32_t analogOffset[VYTREND_MAX_ANALOG];   /* buffer offsets from the block start */
    uint32_t digitalOffset[VYTREND_MAX_DIGITAL]; /* 0 for channels not in use */
} VyTrendBlock;

#pragma pack(pop)

#ifdef __cplusplus
#define VYTREND_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VYTREND_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
VYTREND_STATIC_ASSERT(sizeof(VyTrendAnalogChannel) == 64, "analog channel record");
VYTREND_STATIC_ASSERT(sizeof(VyTrendDigitalChannel) == 56, "digital channel record");
VYTREND_STATIC_ASSERT(sizeof(VyTrendChannelConfig) == 1420, "channel configuration record");
VYTREND_STATIC_ASSERT(sizeof(VyTrendConfigEx) == 552, "extended configuration record");
VYTREND_STATIC_ASSERT(offsetof(VyTrendConfigEx, extValue) == 526, "extended value");
VYTREND_STATIC_ASSERT(offsetof(VyTrendConfigEx, windowWidth) == 542, "window width");
VYTREND_STATIC_ASSERT(sizeof(VyTrendBlock) == 2666, "block header");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, instance) == 268, "instance");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, span) == 280, "span");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, displayWindow) == 296, "display window");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, cycle) == 308, "cycle");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, backgroundColor) == 320, "colours");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, title) == 344, "title");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, language) == 606, "language");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, text2) == 869, "text 2");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, ScaleLeft) == 1132, "scales");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, windowWidth) == 1152, "window size");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, analog) == 1162, "analog records");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, digital) == 1674, "digital records");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, analogOffset) == 2570, "analog buffers");
VYTREND_STATIC_ASSERT(offsetof(VyTrendBlock, digitalOffset) == 2602, "digital buffers");

VYTREND_API VYTREND_HANDLE VyTrendAlloc(uint32_t instance, uint32_t size);
VYTREND_API VYTREND_HANDLE VyTrendCreate(uint32_t instance, uint16_t id, uint32_t cycleMs, uint32_t samples, int ring,
                                         int nAnalog, int nDigital);
VYTREND_API int VyTrendDestroy(VYTREND_HANDLE h);
VYTREND_API int VyTrendReset(VYTREND_HANDLE h);
VYTREND_API int VyTrendCycle(VYTREND_HANDLE h, const float* values, const uint8_t* states, int valid);
VYTREND_API void* VyTrendLock(VYTREND_HANDLE h);
VYTREND_API int VyTrendUnlock(VYTREND_HANDLE h);
VYTREND_API VYTREND_HANDLE VyTrendCopy(VYTREND_HANDLE h);
VYTREND_API int VyTrendSetDefault(VYTREND_HANDLE h);
VYTREND_API int VyTrendGetDefault(VyTrendChannelConfig* config, VyTrendConfigEx* ex);
VYTREND_API int VyTrendSetTitle(VYTREND_HANDLE h, const char* title);
VYTREND_API int VyTrendSetLanguage(VYTREND_HANDLE h, int language);
VYTREND_API int VyTrendSetChannelConfig(VYTREND_HANDLE h, const VyTrendChannelConfig* config,
                                        const VyTrendConfigEx* ex);
VYTREND_API int VyTrendGetChannelConfig(VYTREND_HANDLE h, VyTrendChannelConfig* config, VyTrendConfigEx* ex);
VYTREND_API int VyTrendIsChannelConfigChanged(VYTREND_HANDLE h, int clear);
VYTREND_API int VyTrendChannelConfigDialog(VYTREND_HANDLE h);
VYTREND_API int VyTrendShowFrame(VYTREND_HANDLE h, int command);
VYTREND_API int VyTrendIsVisible(VYTREND_HANDLE h);
VYTREND_API int VyTrendIsAvailable(uint16_t kind);
VYTREND_API int VyTrendShowEmptyFrame(void);
VYTREND_API int VyTrendWriteProfile(const VyTrendChannelConfig* config, unsigned index, const char* section,
                                    const char* iniFile);
VYTREND_API int VyTrendGetProfile(VyTrendChannelConfig* config, unsigned index, const char* section,
                                  const char* iniFile);

/* The 22 functions in ordinal order (ordinal n at index n - 1: their names in
 * alphabetical order), for callers that bind by ordinal. */
typedef void (*VyTrendProc)(void);
#define VYTREND_ORDINAL_COUNT 22
VYTREND_API extern const VyTrendProc VyTrendOrdinals[VYTREND_ORDINAL_COUNT];

#ifdef __cplusplus
}
#endif

#endif /* VYTREND_H */

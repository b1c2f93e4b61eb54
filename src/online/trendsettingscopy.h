// CopyTrendSettings: a live trend window asked for its settings to reach the recorders of
// its device: the other kind's recorder of the same channel, or every channel's.
#pragma once

#include <span>

class CTrendRecorder;

// The recorders of the online engine and of the simulation by channel (null: none).
// The source is the first recorder, channel by channel, engine before simulation, whose
// apply request is set; its request is cleared. The recorders of the source's channel,
// or of every channel below nChannels when its apply-to-all flag is set, take its channel
// configuration; those of the source's own kind also take its cycle; each one changed
// saves its settings. Returns the source (null: none asked, nothing changed).
CTrendRecorder* CopyTrendSettings(std::span<CTrendRecorder* const> engine, std::span<CTrendRecorder* const> simulation,
                                  int nChannels);

#pragma once
// The start sound: a short pop played when a heat starts. The wave is made by the program
// (RIFF/WAVE, PCM, one channel, 8 bits per sample, 11025 samples per second, 1896 sample
// bytes, about 0.17 s) and played from memory, asynchronously, through a player that tests
// replace. Playing never fails the caller: a missing audio device or library is ignored.
#include <cstdint>
#include <vector>

namespace kestrune {

constexpr int kStart_Sound_Rate = 11025;
constexpr int kStart_Sound_Samples = 1896;

// The whole wave file, header included.
const std::vector<uint8_t>& Start_Sound_Wave();

class Sound_Player {
public:
    virtual ~Sound_Player() = default;
    // Starts playing the wave file's bytes and returns at once.
    virtual void play(const std::vector<uint8_t>& wave) = 0;
};

// Plays through Qt Multimedia (the default audio output), when the program was built with
// it and an output exists; otherwise plays nothing.
class Qt_Sound_Player : public Sound_Player {
public:
    Qt_Sound_Player();
    ~Qt_Sound_Player() override;
    void play(const std::vector<uint8_t>& wave) override;

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// A player for tests: counts and keeps what it was given.
class Recording_Sound_Player : public Sound_Player {
public:
    void play(const std::vector<uint8_t>& wave) override {
        ++plays;
        last = wave;
    }
    int plays = 0;
    std::vector<uint8_t> last;
};

// The player in use (a Qt_Sound_Player unless set); set_sound_player(nullptr) restores it.
Sound_Player& sound_player();
void set_sound_player(Sound_Player* p);

// Plays the start sound; every error is ignored.
void PlayPOP();

}  // namespace kestrune

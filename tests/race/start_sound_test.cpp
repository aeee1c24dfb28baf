#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "race/start_sound.h"

namespace kestrune {
namespace {

uint32_t u32(const std::vector<uint8_t>& w, size_t at) {
    return uint32_t(w[at]) | uint32_t(w[at + 1]) << 8 | uint32_t(w[at + 2]) << 16 | uint32_t(w[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& w, size_t at) { return uint16_t(w[at] | w[at + 1] << 8); }

TEST(StartSound, TheWaveIsAShortMonoEightBitPcmFile) {
    const std::vector<uint8_t>& w = Start_Sound_Wave();
    ASSERT_EQ(w.size(), 44u + 1896u);
    // The canonical 44-byte RIFF/WAVE header, field by field.
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(u32(w, 4), 36u + 1896u);
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(w, 16), 16u);     // fmt chunk length
    EXPECT_EQ(u16(w, 20), 1);       // PCM
    EXPECT_EQ(u16(w, 22), 1);       // one channel
    EXPECT_EQ(u32(w, 24), 11025u);  // samples per second
    EXPECT_EQ(u32(w, 28), 11025u);  // bytes per second
    EXPECT_EQ(u16(w, 32), 1);       // block align
    EXPECT_EQ(u16(w, 34), 8);       // bits per sample
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(u32(w, 40), 1896u);
    // It is heard: a loud start, unsigned samples around 128, and it ends in silence.
    int loudest = 0;
    for (size_t i = 44; i < 44 + 200; ++i) loudest = std::max(loudest, std::abs(int(w[i]) - 128));
    EXPECT_GT(loudest, 60);
    for (size_t i = w.size() - 20; i < w.size(); ++i) EXPECT_NEAR(int(w[i]), 128, 2);
}

TEST(StartSound, PlayPopGoesThroughThePlayerInUse) {
    Recording_Sound_Player rec;
    set_sound_player(&rec);
    PlayPOP();
    PlayPOP();
    set_sound_player(nullptr);
    EXPECT_EQ(rec.plays, 2);
    EXPECT_EQ(rec.last, Start_Sound_Wave());
}

TEST(StartSound, AFailingPlayerNeverReachesTheCaller) {
    struct Broken : Sound_Player {
        void play(const std::vector<uint8_t>&) override { throw std::runtime_error("no audio"); }
    } broken;
    set_sound_player(&broken);
    EXPECT_NO_THROW(PlayPOP());
    set_sound_player(nullptr);
}

}  // namespace
}  // namespace kestrune

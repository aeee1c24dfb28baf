/*
 * Builds the start pop as an in-memory WAV file and plays it through a replaceable Sound_Player.
 * make_wave writes a 44-byte RIFF header and 8-bit mono samples, and Start_Sound_Wave builds that
 * wave once and keeps it. When multimedia support is built in, Qt_Sound_Player::play hands the
 * samples after the header to a Qt audio sink. set_sound_player puts another player in place, and
 * PlayPOP plays through whichever player is current.
 */
#include "race/start_sound.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "core/trace.h"

#ifdef KESTRUNE_HAVE_MULTIMEDIA
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#endif

namespace kestrune {
namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put_tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

std::vector<uint8_t> make_wave() {
    std::vector<uint8_t> w;
    w.reserve(44 + kStart_Sound_Samples);
    put_tag(w, "RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus one
    // byte per sample.
    put_u32(w, 36 + kStart_Sound_Samples);
    put_tag(w, "WAVE");
    put_tag(w, "fmt ");
    put_u32(w, 16);
    put_u16(w, 1);  // PCM
    put_u16(w, 1);  // mono
    put_u32(w, kStart_Sound_Rate);
    // With one channel of 8 bits a block is one byte, so bytes per second equals the sample rate.
    put_u32(w, kStart_Sound_Rate);  // bytes per second
    put_u16(w, 1);                  // block align
    put_u16(w, 8);                  // bits per sample
    put_tag(w, "data");
    put_u32(w, kStart_Sound_Samples);
    // A pop: a 1200 Hz tone that swells in 3 ms and dies away, ending in silence (128).
    for (int i = 0; i < kStart_Sound_Samples; ++i) {
        const double t = double(i) / kStart_Sound_Rate;
        const double attack = std::min(1.0, t / 0.003);
        const double decay = std::exp(-t / 0.035);
        const double fade = double(kStart_Sound_Samples - 1 - i) / (kStart_Sound_Samples - 1);
        // An amplitude of at most 110 around the 128 midpoint keeps samples between 18 and 238,
        // inside a byte; fade reaches 0 at the last sample, which is therefore exactly 128.
        const double s = 110.0 * attack * decay * fade * std::sin(2.0 * std::numbers::pi * 1200.0 * t);
        w.push_back(static_cast<uint8_t>(std::lround(128.0 + s)));
    }
    return w;
}

// A player set by set_sound_player; while it is null, the Qt player is used.
Sound_Player* g_player = nullptr;

}  // namespace

const std::vector<uint8_t>& Start_Sound_Wave() {
    static const std::vector<uint8_t> wave = make_wave();
    return wave;
}

#ifdef KESTRUNE_HAVE_MULTIMEDIA
struct Qt_Sound_Player::Impl {
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<QBuffer> buffer;
    QByteArray pcm;
};
#else
struct Qt_Sound_Player::Impl {};
#endif

Qt_Sound_Player::Qt_Sound_Player() : impl_(new Impl) {}

Qt_Sound_Player::~Qt_Sound_Player() {
#ifdef KESTRUNE_HAVE_MULTIMEDIA
    if (impl_->sink) impl_->sink->stop();
#endif
    delete impl_;
}

void Qt_Sound_Player::play(const std::vector<uint8_t>& wave) {
#ifdef KESTRUNE_HAVE_MULTIMEDIA
    // A wave that is only a header, or shorter, has no samples to play.
    if (wave.size() <= 44) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(kStart_Sound_Rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::UInt8);
    if (impl_->sink) impl_->sink->stop();  // a pop still playing is cut short
    // The sink is released before the buffer it reads from, and the buffer before the bytes it
    // wraps.
    impl_->sink.reset();
    impl_->buffer.reset();
    // The samples are copied into pcm, which must outlive the buffer and the sink reading it.
    impl_->pcm = QByteArray(reinterpret_cast<const char*>(wave.data() + 44), qsizetype(wave.size() - 44));
    impl_->buffer = std::make_unique<QBuffer>(&impl_->pcm);
    impl_->buffer->open(QIODevice::ReadOnly);
    impl_->sink = std::make_unique<QAudioSink>(device, format);
    impl_->sink->start(impl_->buffer.get());
#else
    (void)wave;
#endif
}

Sound_Player& sound_player() {
    if (g_player) return *g_player;
    // Made once and kept to the end of the process: the audio output must not be torn down
    // after the application object is gone.
    static Qt_Sound_Player* real = new Qt_Sound_Player;
    return *real;
}

// Passing null goes back to the Qt player.
void set_sound_player(Sound_Player* p) { g_player = p; }

void PlayPOP() {
    try {
        sound_player().play(Start_Sound_Wave());
    } catch (...) {
        Trace("*PlayPOP failed");
    }
}

}  // namespace kestrune

// The one miniaudio implementation of this executable.
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The engine on the null backend, as with --mute or without a sound device:
// its device thread must pull a playing sound through the node graph.
TEST(Deps, MiniaudioEnginePlaysOnNullBackend) {
    ma_backend backends[] = {ma_backend_null};
    ma_context context;
    ASSERT_EQ(ma_context_init(backends, 1, nullptr, &context), MA_SUCCESS);

    ma_engine_config config = ma_engine_config_init();
    config.pContext = &context;
    ma_engine engine;
    ASSERT_EQ(ma_engine_init(&config, &engine), MA_SUCCESS);
    ASSERT_GT(ma_engine_get_sample_rate(&engine), 0u);
    ASSERT_GT(ma_engine_get_channels(&engine), 0u);

    const ma_waveform_config toneConfig = ma_waveform_config_init(
        ma_format_f32, ma_engine_get_channels(&engine), ma_engine_get_sample_rate(&engine), ma_waveform_type_sine, 0.2,
        440.0);
    ma_waveform tone;
    ASSERT_EQ(ma_waveform_init(&toneConfig, &tone), MA_SUCCESS);
    ma_sound sound;
    ASSERT_EQ(ma_sound_init_from_data_source(&engine, &tone, 0, nullptr, &sound), MA_SUCCESS);
    ASSERT_EQ(ma_sound_start(&sound), MA_SUCCESS);

    // The sound's cursor moves during the mix, the engine's clock right after
    // it: wait (bounded) until the device thread has done both.
    ma_uint64 cursor = 0, engineTime = 0;
    for (int i = 0; i < 6000 && (cursor == 0 || engineTime == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(ma_sound_get_cursor_in_pcm_frames(&sound, &cursor), MA_SUCCESS);
        engineTime = ma_engine_get_time_in_pcm_frames(&engine);
    }
    EXPECT_GT(cursor, 0u);
    EXPECT_GT(engineTime, 0u);

    ma_sound_uninit(&sound);
    ma_waveform_uninit(&tone);
    ma_engine_uninit(&engine);
    ma_context_uninit(&context);
}

// The global sound effects: reverb, low-pass and echo of the effects group.
// Without an audio device the values are only stored.
#include "audio/AudioSystem.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {
namespace {

AudioSystem* audioOf(lua_State* L) { return scriptContext(L).audio; }

// Stored as given; the per-frame update clamps them and blends reverb zones from them.
int reverb(lua_State* L) {
    ReverbParams params{0.5f, 0.5f, 0.0f};  // nothing or nil: reverb off
    if (!lua_isnoneornil(L, 1))
        params = {checkFinite(L, 1), optFinite(L, 2, 0.5f), optFinite(L, 3, 0.3f)};
    if (AudioSystem* audio = audioOf(L)) audio->reverbDefaults = params;
    return 0;
}

int lowpass(lua_State* L) {
    const float hz = optFinite(L, 1, 0.0f);
    if (AudioSystem* audio = audioOf(L)) audio->lowpassDefault = hz;
    return 0;
}

int echo(lua_State* L) {
    const float mix = optFinite(L, 1, 0.0f);
    const float feedback = optFinite(L, 2, 0.4f);
    if (AudioSystem* audio = audioOf(L)) audio->setEcho(mix, feedback);
    return 0;
}

}  // namespace

const luaL_Reg kAudioEffectFunctions[] = {
    {"reverb", reverb},
    {"audio_lowpass", lowpass},
    {"echo", echo},
    {nullptr, nullptr},
};

}  // namespace zv

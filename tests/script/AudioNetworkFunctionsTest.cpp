// The sound-effect and network functions, from Lua.
#include "audio/AudioSystem.h"
#include "core/NetAddress.h"
#include "core/ProjectSettings.h"
#include "ecs/NetworkComponent.h"
#include "script/NetworkFunctions.h"
#include "script/ScriptFunctionTestSupport.h"

namespace zv::test {
namespace {

class AudioFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        start();
        // Offline output needs no sound card, so the test can run on a machine without one.
        audio = std::make_unique<AudioSystem>(*assets, AudioOutputSettings{AudioOutput::Offline, 48000, 2});
        scripts->context().audio = audio.get();
    }
    void TearDown() override {
        // The script context holds a raw pointer to the audio system, so the scripts go first and
        // cannot reach it once it is destroyed.
        scripts.reset();
        audio.reset();
        ScriptFunctionTest::TearDown();
    }
    std::unique_ptr<AudioSystem> audio;
};

TEST_F(AudioFunctionTest, ReverbLowpassAndEchoTakeTheirDefaults) {
    // The room size decides the rest. When it is given, damping defaults to 0.5 and wet to 0.3;
    // when it is absent or nil, wet is 0 and later arguments are ignored, so (nil, 0.1, 0.1) gives
    // the same as no argument at all.
    const struct {
        const char* block;
        ReverbParams reverb;
    } reverbs[] = {
        {"zv.reverb(0.8)", {0.8f, 0.5f, 0.3f}},
        {"zv.reverb()", {0.5f, 0.5f, 0.0f}},
        {"zv.reverb(2, -1, 0.9)", {2.0f, -1.0f, 0.9f}},  // stored unclamped
        {"zv.reverb(nil, 0.1, 0.1)", {0.5f, 0.5f, 0.0f}},
    };
    for (const auto& r : reverbs) {
        SCOPED_TRACE(r.block);
        ASSERT_EQ(lua(r.block), "");
        EXPECT_FLOAT_EQ(audio->reverbDefaults.roomSize, r.reverb.roomSize);
        EXPECT_FLOAT_EQ(audio->reverbDefaults.damping, r.reverb.damping);
        EXPECT_FLOAT_EQ(audio->reverbDefaults.wet, r.reverb.wet);
    }
    ASSERT_EQ(lua("zv.audio_lowpass(800)"), "");
    EXPECT_FLOAT_EQ(audio->lowpassDefault, 800.0f);
    // Called without a cutoff, it puts the default back to 0 instead of keeping 800.
    ASSERT_EQ(lua("zv.audio_lowpass()"), "");
    EXPECT_FLOAT_EQ(audio->lowpassDefault, 0.0f);
    EXPECT_NE(lua("zv.audio_lowpass(0/0)").find("valeur non finie"), std::string::npos);

    // The echo values below are read from the audio system's effects, so the test stops here if
    // those could not be set up.
    ASSERT_TRUE(audio->effectsReady());
    ASSERT_EQ(lua("zv.echo(0.6, 2)"), "");
    EXPECT_FLOAT_EQ(audio->echoMix(), 0.6f);
    // Unlike the reverb values, the feedback is limited: 2 becomes 0.95.
    EXPECT_FLOAT_EQ(audio->echoFeedback(), 0.95f);
    ASSERT_EQ(lua("zv.echo()"), "");
    // No argument means a mix of 0, with feedback back at 0.4 instead of the earlier 0.95.
    EXPECT_FLOAT_EQ(audio->echoMix(), 0.0f);
    EXPECT_FLOAT_EQ(audio->echoFeedback(), 0.4f);
    // Without an audio system the functions only return.
    scripts->context().audio = nullptr;
    EXPECT_EQ(lua("zv.reverb(1) zv.audio_lowpass(100) zv.echo(1, 1)"), "");
}

class NetworkFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        start();
        scripts->context().project = &project;
    }
    // The context keeps the address of this object, so a relay set in the middle of a test is seen
    // by the next Lua call.
    ProjectSettings project;
};

// No Network in this library's tests: every answer is that of a game without a session.
TEST_F(NetworkFunctionTest, OfflineAnswers) {
    // Owner 3 differs from the local id, which is 1 offline, so the owner cases can tell a stored
    // owner from the default. The child has no network component and must find 3 through its
    // parent; `plain` has neither and answers 1.
    const Entity net = world.create("Réseau");
    world.add<NetworkComponent>(net).owner = 3;
    const Entity child = world.create("Enfant");
    world.setParent(child, net);
    const Entity plain = world.create("Local");
    setEntity("net", net);
    setEntity("child", child);
    setEntity("plain", plain);
    // Stores what it receives in a global, which the send cases read back in the same block.
    // Delivery must therefore happen within `zv.net_send` itself.
    ASSERT_EQ(scripts->runCode("function on_net(name, value, sender) r_net = name .. ':' .. tostring(value) .. ':' .. "
                               "sender end"),
              "");
    // The order matters: 'pv' is read as unset before the next case stores it. A stored nil is not
    // the same as an unset variable, so reading 'vide' gives nil and not the default 'défaut'. In
    // the send cases the sender is 1, even when 2 is passed as third argument.
    const LuaCase cases[] = {
        {"status", "return zv.net_status(), zv.net_is_host(), zv.net_id(), zv.net_dedicated()",
         "hors ligne,false,1,false"},
        {"no players", "return #zv.net_players()", "0"},
        {"mine outside a game", "return zv.is_mine(net), zv.is_mine(plain)", "true,true"},
        {"owner up the parents", "return zv.owner(child), zv.owner(plain)", "3,1"},
        {"a variable never set", "return zv.net_get(net, 'pv', 7), zv.net_get(net, 'pv')", "7,nil"},
        {"a variable", "zv.net_set(net, 'pv', {10, 20}) return zv.net_get(net, 'pv')[2]", "20"},
        {"nil is stored as null", "zv.net_set(net, 'vide') return zv.net_get(net, 'vide', 'défaut')", "nil"},
        {"tune", "zv.net_tune(net, 30) return 1", "1"},
        {"tune without the component", "zv.net_tune(plain, 1)", "!net_tune : l'entité n'a pas de composant Réseau"},
        {"tune not finite", "zv.net_tune(net, 0/0)", "~valeur non finie"},
        {"no network to host on", "return zv.net_host(), zv.net_join('localhost')", "false,false"},
        {"a port out of range", "zv.net_host(70000)", "~port hors de 0..65535"},
        {"no relay anywhere", "zv.net_host_code()",
         "!aucun relais : réglez « Relais » dans le projet ou passez son adresse"},
        {"no relay to join", "zv.net_join_code('ABCD')",
         "!aucun relais : réglez « Relais » dans le projet ou passez son adresse"},
        {"a relay given", "return zv.net_host_code('relais.example:4000'), zv.net_code()", "false,"},
        {"send to the local scripts", "zv.net_send('salut') return r_net", "salut:nil:1"},
        {"send a value", "zv.net_send('score', 5, 2) return r_net", "score:5:1"},
        {"spawn without a prefab service", "return zv.net_spawn('prefabs/a.zvprefab', 1, 2, 3)", "nil"},
        {"leave", "zv.net_leave() return zv.net_status()", "hors ligne"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // The value left by the "tune" case; the refused calls after it did not change it.
    EXPECT_FLOAT_EQ(world.get<NetworkComponent>(net).relevance, 30.0f);
    // The key exists and holds a null. Had the nil erased the variable, `at` would throw.
    EXPECT_EQ(world.get<NetworkComponent>(net).vars.at("vide"), nullptr);

    // net_destroy destroys at once.
    EXPECT_EQ(lua("zv.net_destroy(plain) return zv.alive(plain)"), "false");

    // Spawning goes through the Engine's prefab service, on asset paths only.
    std::vector<std::string> spawned;
    // Stands in for the prefab service and records each path that reaches it. It gives the entity
    // owner 9 on purpose, so the owner 1 read below can only have been set by `zv.net_spawn` after
    // the service returned.
    scripts->context().instantiatePrefab = [&](const std::string& prefab, Vec3 p) {
        spawned.push_back(prefab);
        const Entity e = world.create("Apparu", p);
        world.add<NetworkComponent>(e).owner = 9;
        return e;
    };
    LogCapture log;
    EXPECT_EQ(lua("local e = zv.net_spawn('prefabs/a.zvprefab', 1, 2, 3) return zv.owner(e), zv.local_position(e)"),
              "1,1.0,2.0,3.0");
    EXPECT_EQ(lua("return zv.net_spawn('../a.zvprefab')"), "nil");
    // The path starting with "../" never reached the service, as the list still holds the first
    // one alone.
    EXPECT_EQ(spawned, std::vector<std::string>{"prefabs/a.zvprefab"});
    // With a relay in the project, the call that raised the "aucun relais" error in the table gets
    // past that check. It returns false, since there is no network to join on.
    project.relay = "relais.example";
    EXPECT_EQ(lua("return zv.net_join_code('abcd')"), "false") << "the project's relay";
}

TEST(RelayAddress, SplitAtTheLastColonAndKeepTheRelayPortForBadOnes) {
    // The text after the last colon counts as a port only if all of it is a number in range:
    // "12x", "99999" and "-5" keep the default 27970, and so does nothing after the colon. The
    // host is cut at that colon even when the port is bad, so "h:x" gives "h".
    const struct {
        const char* text;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"relais.example", "relais.example", 27970}, {"relais.example:4000", "relais.example", 4000},
        {"relais.example:", "relais.example", 27970}, {"a:b:12", "a:b", 12},
        {"h:12x", "h", 27970},                        {"h:x", "h", 27970},
        {"h:99999", "h", 27970},                      {"h:-5", "h", 27970},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // Starts at 0, which no case expects, so the default port has to be written by the call.
        uint16_t port = 0;
        splitHostPort(c.text, kDefaultRelayPort, host, port);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

}  // namespace
}  // namespace zv::test

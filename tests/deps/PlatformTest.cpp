#include <SDL.h>
#include <SDL_vulkan.h>

#include <gtest/gtest.h>

// No display here: only the core and event subsystems start. The window and
// Vulkan surface calls are linked, and exercised by the platform layer's tests.
TEST(Deps, Sdl2InitialisesWithoutVideo) {
    SDL_version version{};
    SDL_GetVersion(&version);
    EXPECT_EQ(version.major, 2);
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    EXPECT_EQ(SDL_PushEvent(&event), 1);
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_USEREVENT));
    SDL_Quit();

    const volatile auto createSurface = &SDL_Vulkan_CreateSurface;
    const volatile auto extensions = &SDL_Vulkan_GetInstanceExtensions;
    EXPECT_NE(createSurface, nullptr);
    EXPECT_NE(extensions, nullptr);
}

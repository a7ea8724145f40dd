# Finds every third-party library. Everything comes from Debian's packages or
# from what tools/setup.sh unpacked under build/deps (ZV_DEPS_DIR).
set(ZV_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH "Folder prepared by tools/setup.sh")

# zv_require(<found> <what> <debian package>): stops with the one remedy.
function(zv_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "Zorvan: ${what} not found (from ${package}). Run tools/setup.sh.")
  endif()
endfunction()

# zv_imported(<name> <deps>...): zv::<name>, an interface over found targets.
# Imported, so its include folders reach our targets as SYSTEM includes.
function(zv_imported name)
  add_library(zv::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(zv::${name} INTERFACE ${ARGN})
endfunction()

find_package(fmt 9 QUIET)
zv_require(fmt_FOUND "fmt" libfmt-dev)
find_package(Threads REQUIRED)
if(ZV_BUILD_TESTS)
  find_package(GTest QUIET)
  zv_require(GTest_FOUND "GoogleTest" "libgtest-dev, libgmock-dev")
  include(GoogleTest)
endif()
if(ZV_BUILD_BENCH)
  find_package(benchmark QUIET)
  zv_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
endif()

find_package(PkgConfig QUIET)
zv_require(PKG_CONFIG_FOUND "pkg-config" pkg-config)

# --- Vulkan: headers only; volk loads the driver at run time ---------------
find_package(VulkanHeaders 1.3 CONFIG QUIET)
if(NOT TARGET Vulkan::Headers)
  find_package(Vulkan 1.3 QUIET)
endif()
if(NOT TARGET Vulkan::Headers)
  zv_require(FALSE "Vulkan 1.3 headers" libvulkan-dev)
endif()
zv_imported(vulkan Vulkan::Headers)
# Every call goes through volk's function pointers, never the loader's symbols.
target_compile_definitions(zv::vulkan INTERFACE VK_NO_PROTOTYPES)

find_program(ZV_GLSLC glslc DOC "GLSL to SPIR-V compiler used by the shader build")
zv_require(ZV_GLSLC "glslc" glslc)
find_program(ZV_GLSLANG_VALIDATOR glslangValidator DOC "Reference GLSL front end")
zv_require(ZV_GLSLANG_VALIDATOR "glslangValidator" glslang-tools)

# Header-only items: a newer Debian may ship them; else setup.sh unpacked
# them from trixie. find_path looks at the system folders first.
find_path(ZV_VMA_INCLUDE_DIR vk_mem_alloc.h
  PATHS "${ZV_DEPS_DIR}/vma/usr/include" DOC "Folder of vk_mem_alloc.h")
zv_require(ZV_VMA_INCLUDE_DIR "vk_mem_alloc.h" libvulkan-memory-allocator-dev)
zv_imported(vma zv::vulkan)
target_include_directories(zv::vma INTERFACE "${ZV_VMA_INCLUDE_DIR}")

find_path(ZV_MINIAUDIO_INCLUDE_DIR miniaudio.h PATH_SUFFIXES miniaudio
  PATHS "${ZV_DEPS_DIR}/miniaudio/usr/include" DOC "Folder of miniaudio.h")
zv_require(ZV_MINIAUDIO_INCLUDE_DIR "miniaudio.h" libminiaudio-dev)
zv_imported(miniaudio Threads::Threads ${CMAKE_DL_LIBS} m)
target_include_directories(zv::miniaudio INTERFACE "${ZV_MINIAUDIO_INCLUDE_DIR}")

# --- packaged libraries -----------------------------------------------------
find_package(SDL2 CONFIG QUIET)
if(TARGET SDL2::SDL2)
  zv_imported(sdl2 SDL2::SDL2)
else()
  pkg_check_modules(ZV_PC_SDL2 QUIET IMPORTED_TARGET sdl2)
  zv_require(ZV_PC_SDL2_FOUND "SDL2" libsdl2-dev)
  zv_imported(sdl2 PkgConfig::ZV_PC_SDL2)
endif()

find_package(nlohmann_json 3.11 QUIET)
zv_require(nlohmann_json_FOUND "nlohmann_json" nlohmann-json3-dev)
zv_imported(json nlohmann_json::nlohmann_json)

# The pkg-config module names the single-precision build; the CMake package
# would mix in the -float64 variant's definitions.
pkg_check_modules(ZV_PC_BULLET QUIET IMPORTED_TARGET bullet)
zv_require(ZV_PC_BULLET_FOUND "Bullet" libbullet-dev)
zv_imported(bullet PkgConfig::ZV_PC_BULLET)

# The C library (lua5.4), not Debian's C++ build (lua5.4-c++): include
# <lua.hpp>, which wraps the C headers in extern "C".
pkg_check_modules(ZV_PC_LUA QUIET IMPORTED_TARGET lua5.4)
zv_require(ZV_PC_LUA_FOUND "Lua 5.4" liblua5.4-dev)
zv_imported(lua PkgConfig::ZV_PC_LUA)

pkg_check_modules(ZV_PC_ENET QUIET IMPORTED_TARGET libenet)
zv_require(ZV_PC_ENET_FOUND "ENet" libenet-dev)
zv_imported(enet PkgConfig::ZV_PC_ENET)

# libstb holds the implementations of stb_image, stb_image_write, stb_dxt
# (and the other stb headers): never define STB_*_IMPLEMENTATION ourselves.
# Headers are included by bare name (<stb_image.h>), as tiny_gltf.h does.
pkg_check_modules(ZV_PC_STB QUIET IMPORTED_TARGET stb)
zv_require(ZV_PC_STB_FOUND "stb" libstb-dev)
zv_imported(stb PkgConfig::ZV_PC_STB)

# libtinygltf holds the loader; its header needs stb and nlohmann_json.
find_package(TinyGLTF CONFIG QUIET)
zv_require(TinyGLTF_FOUND "TinyGLTF" libtinygltf-dev)
zv_imported(tinygltf TinyGLTF::TinyGLTF zv::stb zv::json)

# Debian's assimp config links draco::draco without looking for it.
find_package(draco CONFIG QUIET)
find_package(assimp CONFIG QUIET)
zv_require(assimp_FOUND "Assimp" libassimp-dev)
zv_imported(assimp assimp::assimp)

find_package(meshoptimizer CONFIG QUIET)
zv_require(meshoptimizer_FOUND "meshoptimizer" libmeshoptimizer-dev)
zv_imported(meshoptimizer meshoptimizer::meshoptimizer)

set_target_properties(fmt::fmt PROPERTIES IMPORTED_GLOBAL TRUE)
add_library(zv::fmt ALIAS fmt::fmt)

include(ThirdParty)

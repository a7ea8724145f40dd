# Third-party libraries compiled from the sources Debian ships (volk) or that
# tools/setup.sh unpacked under ZV_DEPS_DIR (Dear ImGui, Recast/Detour).
# They get no warning flags of ours, and their headers are SYSTEM includes
# for the targets that link them.

# zv_third_party_sources(<var> <root> <relative files>...): absolute paths,
# each checked so that a half-unpacked tree fails here and not in the build.
function(zv_third_party_sources var root)
  set(files "")
  foreach(rel IN LISTS ARGN)
    if(NOT EXISTS "${root}/${rel}")
      message(FATAL_ERROR "Zorvan: ${root}/${rel} is missing. Run tools/setup.sh.")
    endif()
    list(APPEND files "${root}/${rel}")
  endforeach()
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# --- volk -------------------------------------------------------------------
# Debian's libvulkan-volk-dev ships only volk.h and volk.c; a newer package
# with a CMake config is used as is.
find_package(volk CONFIG QUIET)
if(TARGET volk::volk)
  add_library(zv::volk INTERFACE IMPORTED GLOBAL)
  target_link_libraries(zv::volk INTERFACE volk::volk zv::vulkan)
else()
  find_file(ZV_VOLK_SOURCE volk.c DOC "volk implementation (libvulkan-volk-dev)")
  zv_require(ZV_VOLK_SOURCE "volk.c" libvulkan-volk-dev)
  add_library(zv_volk STATIC "${ZV_VOLK_SOURCE}")
  get_filename_component(zv_volk_dir "${ZV_VOLK_SOURCE}" DIRECTORY)
  target_include_directories(zv_volk SYSTEM PUBLIC "${zv_volk_dir}")
  target_link_libraries(zv_volk PUBLIC zv::vulkan ${CMAKE_DL_LIBS})
  add_library(zv::volk ALIAS zv_volk)
endif()

# --- Dear ImGui, with the SDL2 and Vulkan backends ---------------------------
set(ZV_IMGUI_DIR "${ZV_DEPS_DIR}/imgui")
zv_third_party_sources(zv_imgui_sources "${ZV_IMGUI_DIR}"
  imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp
  backends/imgui_impl_sdl2.cpp backends/imgui_impl_vulkan.cpp)
add_library(zv_imgui STATIC ${zv_imgui_sources})
target_include_directories(zv_imgui SYSTEM PUBLIC "${ZV_IMGUI_DIR}" "${ZV_IMGUI_DIR}/backends")
# The backend takes its Vulkan entry points from ImGui_ImplVulkan_LoadFunctions
# (fed by volk). Public, so that every includer of imgui_impl_vulkan.h sees
# the same declarations. Vulkan 1.3 headers make the backend's dynamic
# rendering path (InitInfo::UseDynamicRendering) available.
target_compile_definitions(zv_imgui PUBLIC IMGUI_IMPL_VULKAN_NO_PROTOTYPES)
target_link_libraries(zv_imgui PUBLIC zv::sdl2 zv::vulkan)
add_library(zv::imgui ALIAS zv_imgui)

# --- Recast, Detour, DetourCrowd ----------------------------------------------
set(ZV_RECAST_DIR "${ZV_DEPS_DIR}/recast")
zv_third_party_sources(zv_recast_sources "${ZV_RECAST_DIR}"
  Recast/Source/Recast.cpp Recast/Source/RecastAlloc.cpp Recast/Source/RecastArea.cpp
  Recast/Source/RecastAssert.cpp Recast/Source/RecastContour.cpp Recast/Source/RecastFilter.cpp
  Recast/Source/RecastLayers.cpp Recast/Source/RecastMesh.cpp Recast/Source/RecastMeshDetail.cpp
  Recast/Source/RecastRasterization.cpp Recast/Source/RecastRegion.cpp
  Detour/Source/DetourAlloc.cpp Detour/Source/DetourAssert.cpp Detour/Source/DetourCommon.cpp
  Detour/Source/DetourNavMesh.cpp Detour/Source/DetourNavMeshBuilder.cpp
  Detour/Source/DetourNavMeshQuery.cpp Detour/Source/DetourNode.cpp
  DetourCrowd/Source/DetourCrowd.cpp DetourCrowd/Source/DetourLocalBoundary.cpp
  DetourCrowd/Source/DetourObstacleAvoidance.cpp DetourCrowd/Source/DetourPathCorridor.cpp
  DetourCrowd/Source/DetourPathQueue.cpp DetourCrowd/Source/DetourProximityGrid.cpp)
add_library(zv_recast STATIC ${zv_recast_sources})
target_include_directories(zv_recast SYSTEM PUBLIC
  "${ZV_RECAST_DIR}/Recast/Include" "${ZV_RECAST_DIR}/Detour/Include"
  "${ZV_RECAST_DIR}/DetourCrowd/Include")
add_library(zv::recast ALIAS zv_recast)

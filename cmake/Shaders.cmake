# zv_shaders(<target> SOURCES <file>.vert|.frag ... [INCLUDE_DIRS ...])
# Compiles GLSL to SPIR-V into the "shaders" folder beside the executables:
# name.vert -> name.vs.spv (entry "VSMain"), name.frag -> name.ps.spv
# (entry "PSMain"). The GLSL entry function stays "main".
# A source that fails to compile fails the build and leaves the previous
# .spv in place, so a running program that reloads keeps its pipelines.
set(ZV_SHADER_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin/shaders" CACHE INTERNAL "Compiled shaders")

function(zv_shaders target)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDE_DIRS" ${ARGN})
  if(NOT ZV_GLSLANG_VALIDATOR)
    message(FATAL_ERROR "Zorvan: glslangValidator is needed to compile shaders (glslang-tools).")
  endif()
  set(includes "")
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    list(APPEND includes "-I${dir}")
  endforeach()
  set(outputs "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(abs "${source}" ABSOLUTE)
    get_filename_component(name "${abs}" NAME_WLE)
    get_filename_component(ext "${abs}" LAST_EXT)
    if(ext STREQUAL ".vert")
      set(stage vert)
      set(suffix vs)
      set(entry VSMain)
    elseif(ext STREQUAL ".frag")
      set(stage frag)
      set(suffix ps)
      set(entry PSMain)
    else()
      message(FATAL_ERROR "Zorvan: ${source}: shader sources end in .vert or .frag")
    endif()
    set(out "${ZV_SHADER_OUTPUT_DIR}/${name}.${suffix}.spv")
    set(dep "${CMAKE_CURRENT_BINARY_DIR}/${name}.${suffix}.d")
    add_custom_command(OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZV_SHADER_OUTPUT_DIR}"
      COMMAND "${ZV_GLSLANG_VALIDATOR}" --quiet --target-env vulkan1.3 -S ${stage}
              -e ${entry} --source-entrypoint main ${includes}
              --depfile "${dep}" -o "${out}" "${abs}"
      MAIN_DEPENDENCY "${abs}"
      DEPFILE "${dep}"
      COMMENT "SPIR-V ${name}.${suffix}.spv"
      VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

/* The one miniaudio implementation of the engine. Ogg Vorbis decoding comes
   from libstb's stb_vorbis: its declarations only, seen before miniaudio so
   that miniaudio's Vorbis decoder is built on them. */
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>

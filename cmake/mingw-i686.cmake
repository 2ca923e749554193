# Cross build for 32-bit Windows with MinGW-w64 (posix thread model, so the
# standard library's threads and mutexes work). Programs link statically and
# run under Wine without any DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KELBO_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KELBO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELBO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELBO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELBO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# C99 printf/strtod instead of the system C runtime's ("1E+020" exponents).
# Vista is the oldest system the wide shell and locale calls used here need.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 _WIN32_WINNT=0x0600 WINVER=0x0600
                        UNICODE _UNICODE)
# Single and double precision in SSE registers, as on x86-64: on the x87 stack
# GCC 12's C++ keeps them at extended precision, so a conversion to double or
# float need not round (the cashback arithmetic relies on those roundings).
# long double stays on the x87 unit.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KELBO_WINE wine)
if(KELBO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELBO_WINE})
endif()

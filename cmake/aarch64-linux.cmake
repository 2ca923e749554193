# Cross build for 64-bit ARM Linux with Debian's cross compiler; libraries from
# the arm64 half of the archive (multiarch). Programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KELBO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KELBO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KELBO_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KELBO_CROSS_TRIPLE})

# The host's pkg-config, reading the arm64 libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KELBO_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
# Multiarch headers (OpenSSL's configuration) after the cross C library's own.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include/${KELBO_CROSS_TRIPLE}")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include/${KELBO_CROSS_TRIPLE}")

find_program(KELBO_QEMU qemu-aarch64)
if(KELBO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELBO_QEMU} -L /usr/${KELBO_CROSS_TRIPLE})
endif()

# Cross build of the suite as native Windows console programs, with Debian's
# mingw-w64 (the -posix thread flavour, which has std::mutex and std::thread)
# and a static runtime, so each .exe runs on its own. Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# mingw's own printf follows the C standard (%zu, %lld) only with ANSI stdio.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# Each test program runs under wine through tools/wine-test, which keeps the
# processes the test leaves behind off CTest's pipe.
find_program(VAULT_WINE NAMES wine wine64)
if(VAULT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-test ${VAULT_WINE})
endif()

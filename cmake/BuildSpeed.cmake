# Compiler cache and linker choices that keep a clean build of everything near five minutes on
# two cores. The cache is keyed relative to the source tree, so a fresh clone elsewhere reuses it.

find_program (CCACHE_PROGRAM ccache)

if (CCACHE_PROGRAM)
    set (ccacheLauncher ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set (CMAKE_C_COMPILER_LAUNCHER ${ccacheLauncher})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${ccacheLauncher})
endif ()

find_program (LLD_PROGRAM ld.lld)

if (LLD_PROGRAM)
    add_link_options (-fuse-ld=lld)
endif ()

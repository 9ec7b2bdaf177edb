# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra)
if(ATLAS_WERROR)
    add_compile_options(-Werror)
endif()

# Truncation boundaries are everywhere in the engine: keep floating point exact.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Conversions between QString and 8-bit engine text must go through the engine codec.
add_compile_definitions(QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
                        _FILE_OFFSET_BITS=64)

if(ATLAS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ATLAS_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ATLAS_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Library targets include headers as "core/gdrString.h" from the source root.
set(ATLAS_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

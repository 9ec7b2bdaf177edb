/*
 * Converts numbers to and from little-endian bytes. load builds an unsigned integer of the same
 * size byte by byte, lowest byte first, then copies its bits into T; store does the reverse.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Little-endian values at any alignment, whatever the machine's own order:
// every number on disk is little-endian.
namespace gdrLittleEndian {

// Only sizes 1, 2, 4 and 8 have a type, so a T of any other size fails to compile.
template <size_t N> struct UIntOfSize;
template <> struct UIntOfSize<1> { using type = uint8_t; };
template <> struct UIntOfSize<2> { using type = uint16_t; };
template <> struct UIntOfSize<4> { using type = uint32_t; };
template <> struct UIntOfSize<8> { using type = uint64_t; };

template <class T> T load(const uint8_t* p) {
    using U = typename UIntOfSize<sizeof(T)>::type;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = U(bits | U(U(p[i]) << (8 * i)));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <class T> void store(uint8_t* p, T value) {
    using U = typename UIntOfSize<sizeof(T)>::type;
    U bits;
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

} // namespace gdrLittleEndian

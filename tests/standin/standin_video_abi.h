// The stand-in video library's functions: which signature export `index` has and which result it
// gives. Shared by the stand-in library and the tests that call it through the loader.
//
// Every export takes eight arguments, so four of them travel on the stack, and falls into one of
// three kinds by index: an integer result from mixed integer and floating-point arguments, a double
// result, and a float result from float arguments only. The result is the FNV-1a hash of the index
// and the raw bits of every argument (folded into the mantissa for the floating-point kinds), so it
// proves which function ran and that every argument arrived in its place.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "common/fnv1a.h"

namespace dx::standin {

enum class VideoKind { Integer, Double, Float };

constexpr VideoKind videoKind(int index) {
    return static_cast<VideoKind>(index % 3);
}

template <VideoKind K, int Position>
struct VideoArg;
// Integer kind: uint64, double, float, int32, uint64, double, float, uint64.
template <int P>
struct VideoArg<VideoKind::Integer, P> {
    using type = std::conditional_t<
        P == 1 || P == 5, double,
        std::conditional_t<P == 2 || P == 6, float, std::conditional_t<P == 3, int32_t, uint64_t>>>;
};
// Double kind: double, uint64, double, float, double, uint64, double, double.
template <int P>
struct VideoArg<VideoKind::Double, P> {
    using type =
        std::conditional_t<P == 1 || P == 5, uint64_t, std::conditional_t<P == 3, float, double>>;
};
// Float kind: eight floats.
template <int P>
struct VideoArg<VideoKind::Float, P> {
    using type = float;
};

template <int Index, int Position>
using VideoArgT = typename VideoArg<videoKind(Index), Position>::type;

template <VideoKind K>
using VideoResult = std::conditional_t<K == VideoKind::Integer, uint64_t,
                                       std::conditional_t<K == VideoKind::Double, double, float>>;

template <VideoKind K>
using VideoFunction = VideoResult<K>(typename VideoArg<K, 0>::type, typename VideoArg<K, 1>::type,
                                     typename VideoArg<K, 2>::type, typename VideoArg<K, 3>::type,
                                     typename VideoArg<K, 4>::type, typename VideoArg<K, 5>::type,
                                     typename VideoArg<K, 6>::type, typename VideoArg<K, 7>::type);

template <typename T>
constexpr uint64_t mixArgument(uint64_t hash, T value) {
    const auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>>(value);
    unsigned char bytes[sizeof(bits)];
    for (unsigned i = 0; i < sizeof(bits); ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return fnv1a64(bytes, sizeof(bytes), hash);
}

// The result of export `index` for the given arguments.
template <VideoKind K, typename... Args>
constexpr VideoResult<K> videoResult(int index, Args... args) {
    uint64_t hash = mixArgument(kFnv1aOffset, static_cast<uint32_t>(index));
    ((hash = mixArgument(hash, args)), ...);
    if constexpr (K == VideoKind::Integer) {
        return hash;
    } else if constexpr (K == VideoKind::Double) {
        // A double in [1, 2) whose 52 mantissa bits come from the hash.
        return std::bit_cast<double>((hash & 0x000F'FFFF'FFFF'FFFFull) | 0x3FF0'0000'0000'0000ull);
    } else {
        return std::bit_cast<float>(static_cast<uint32_t>((hash & 0x007F'FFFF) | 0x3F80'0000));
    }
}

}  // namespace dx::standin

namespace dx::standin {

// Sentinel arguments for a call of export `index`: values with every byte in use, negative
// numbers, a subnormal-free mix of magnitudes, and the index folded in so that two calls differ.
template <VideoKind K>
struct VideoSentinels;
template <>
struct VideoSentinels<VideoKind::Integer> {
    static constexpr auto call(VideoFunction<VideoKind::Integer>* function, int index) {
        const uint64_t i = static_cast<uint64_t>(index);
        return function(0x1122'3344'5566'7788ull + i, 2.718281828459045 + i, -1.75f - i,
                        -123456789 - index, 0xFEDC'BA98'7654'3210ull ^ i, 6.02214076e23 * (i + 1),
                        3.0e-30f * (i + 1), 0x8000'0000'0000'0001ull + (i << 32));
    }
    static constexpr auto expected(int index) {
        const uint64_t i = static_cast<uint64_t>(index);
        return videoResult<VideoKind::Integer>(
            index, 0x1122'3344'5566'7788ull + i, 2.718281828459045 + i, -1.75f - i,
            -123456789 - index, 0xFEDC'BA98'7654'3210ull ^ i, 6.02214076e23 * (i + 1),
            3.0e-30f * (i + 1), 0x8000'0000'0000'0001ull + (i << 32));
    }
};
template <>
struct VideoSentinels<VideoKind::Double> {
    static constexpr auto call(VideoFunction<VideoKind::Double>* function, int index) {
        const uint64_t i = static_cast<uint64_t>(index);
        return function(-0.1 * (i + 1), 0xA5A5'0000'5A5A'0000ull | i, 1e300 / (i + 1), 1.5f + i,
                        -7.25e-200, 0x0123'4567'89AB'CDEFull + i, 42.0 + i, -1e-3 * (i + 3));
    }
    static constexpr auto expected(int index) {
        const uint64_t i = static_cast<uint64_t>(index);
        return videoResult<VideoKind::Double>(
            index, -0.1 * (i + 1), 0xA5A5'0000'5A5A'0000ull | i, 1e300 / (i + 1), 1.5f + i,
            -7.25e-200, 0x0123'4567'89AB'CDEFull + i, 42.0 + i, -1e-3 * (i + 3));
    }
};
template <>
struct VideoSentinels<VideoKind::Float> {
    static constexpr auto call(VideoFunction<VideoKind::Float>* function, int index) {
        const float f = static_cast<float>(index);
        return function(1.0f + f, -2.5f, 3.25e10f, -4.125e-10f - f, 5.0f * f, 6.5f, -7.75f + f,
                        8.875f);
    }
    static constexpr auto expected(int index) {
        const float f = static_cast<float>(index);
        return videoResult<VideoKind::Float>(index, 1.0f + f, -2.5f, 3.25e10f, -4.125e-10f - f,
                                             5.0f * f, 6.5f, -7.75f + f, 8.875f);
    }
};

}  // namespace dx::standin

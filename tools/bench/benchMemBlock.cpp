// Packing and unpacking memory-block records against calling zlib directly on
// the same bytes. Targets: packing reaches at least 90% of zlib's throughput
// (compare the bytes_per_second of each pair); unpacking an elevation tile's
// record (BM_MemBlock_ReadPacked, which inflates with libdeflate) at least
// twice zlib's uncompress of the same stream (BM_Zlib_Uncompress).
#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrMemBlock.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every packing path, zlib and memory block alike, uses the same level, so their throughputs
// compare like for like.
constexpr int kLevel = 3;
constexpr int32_t kWidth = 1024;
// 1024 * 512 samples * 2 bytes = 1,048,576 bytes.
constexpr int32_t kHeight = 512; // 1024 x 512 int16 samples: 1 MB

// Elevation-like samples: smooth relief of a few wave lengths with some
// small-scale roughness, in metres.
const std::vector<int16_t>& elevationSamples() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(size_t(kWidth) * kHeight);
        uint32_t noise = 12345;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // A linear congruential step; noise >> 30 adds 0 to 3 metres.
                noise = noise * 1664525u + 1013904223u;
                const double relief = 1800.0 * std::sin(x * 0.011) * std::cos(y * 0.017) +
                                      600.0 * std::sin((x + 2 * y) * 0.043) + 400.0;
                // Before the noise, relief spans -2000 to 2800 metres, well inside int16.
                s[size_t(y) * kWidth + size_t(x)] = int16_t(relief + double(noise >> 30));
            }
        return s;
    }();
    return samples;
}

constexpr int64_t payloadBytes() {
    return int64_t(kWidth) * kHeight * int64_t(sizeof(int16_t));
}

// One temporary directory, kept until the program ends, serves both the writing and the reading
// benchmark.
const QByteArray& scratchPath() {
    static QTemporaryDir dir;
    static const QByteArray path =
        gdrCodec::fromUnicode(dir.filePath(QStringLiteral("record.bin")));
    return path;
}

void fillBlock(gdrMemBlock<int16_t>& block) {
    const auto& samples = elevationSamples();
    // Aborts if the allocation fails; the copy that follows is samples.size() * 2 bytes, which
    // equals payloadBytes().
    if (!block.allocElements(int32_t(samples.size())))
        std::abort();
    std::memcpy(block.data(), samples.data(), size_t(payloadBytes()));
}

void BM_Zlib_Compress2(benchmark::State& state) {
    const auto& samples = elevationSamples();
    // Sized to zlib's worst-case bound, so compress2 cannot run out of room.
    std::vector<Bytef> packed(compressBound(uLong(payloadBytes())));
    for (auto _ : state) {
        // Reset each iteration because compress2 overwrites it with the size produced.
        uLongf length = uLongf(packed.size());
        if (compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(samples.data()),
                      uLong(payloadBytes()), kLevel) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes());
}

void BM_MemBlock_WritePacked(benchmark::State& state) {
    gdrMemBlock<int16_t> block;
    fillBlock(block);
    gdrFile file;
    if (!file.openWrite(scratchPath().constData()))
        std::abort();
    for (auto _ : state) {
        // Seeking to 0 makes every iteration overwrite the same bytes instead of growing the file.
        if (!file.seek(0) || !block.writePacked(file, kLevel))
            state.SkipWithError("writePacked failed");
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes());
}

// The samples as the compiler packs a tile record: zlib level 3.
const std::vector<Bytef>& packedSamples() {
    // Compressed once; trimmed to its real length so each decompressor gets exactly the stream.
    static const std::vector<Bytef> packed = [] {
        const auto& samples = elevationSamples();
        std::vector<Bytef> bytes(compressBound(uLong(payloadBytes())));
        uLongf length = uLongf(bytes.size());
        if (compress2(bytes.data(), &length, reinterpret_cast<const Bytef*>(samples.data()),
                      uLong(payloadBytes()), kLevel) != Z_OK)
            std::abort();
        bytes.resize(length);
        return bytes;
    }();
    return packed;
}

void BM_Zlib_Uncompress(benchmark::State& state) {
    const auto& packed = packedSamples();
    std::vector<Bytef> unpacked(static_cast<size_t>(payloadBytes()));
    for (auto _ : state) {
        uLongf length = uLongf(unpacked.size());
        if (uncompress(unpacked.data(), &length, packed.data(), uLong(packed.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes());
    // Reports the compressed size, so the packing ratio can be read next to the speed.
    state.counters["packed_bytes"] = double(packed.size());
}

void BM_Libdeflate_ZlibDecompress(benchmark::State& state) {
    const auto& packed = packedSamples();
    std::vector<uint8_t> unpacked(static_cast<size_t>(payloadBytes()));
    // Allocated once outside the timed loop and freed after it; a failed allocation aborts.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        std::abort();
    for (auto _ : state) {
        // With a null actual-size pointer, libdeflate succeeds only if the output fills the buffer
        // exactly, so a short result counts as a failure.
        if (libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(), unpacked.data(),
                                       unpacked.size(), nullptr) != LIBDEFLATE_SUCCESS)
            state.SkipWithError("libdeflate_zlib_decompress failed");
        benchmark::DoNotOptimize(unpacked.data());
    }
    libdeflate_free_decompressor(decompressor);
    state.SetBytesProcessed(state.iterations() * payloadBytes());
}

void BM_MemBlock_ReadPacked(benchmark::State& state) {
    {
        gdrMemBlock<int16_t> block;
        fillBlock(block);
        gdrFile out;
        if (!out.openWrite(scratchPath().constData()) || !block.writePacked(out, kLevel) ||
            !out.closeFile())
            std::abort();
    }
    gdrFile file;
    if (!file.openRead(scratchPath().constData()))
        std::abort();
    gdrMemBlock<int16_t> block;
    for (auto _ : state) {
        // Seeking to 0 starts every read at the record's first byte; the same block is reused
        // across iterations.
        if (!file.seek(0) || !block.read(file))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes());
}

} // namespace

BENCHMARK(BM_Zlib_Compress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemBlock_WritePacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libdeflate_ZlibDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemBlock_ReadPacked)->Unit(benchmark::kMillisecond);

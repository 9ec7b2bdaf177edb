#pragma once

#include <cstdint>

class gdrString;

// The engine's small free functions: decimal parsers and formatters (whose
// rules the strings, dBase tables and record tables share), bit helpers,
// character classes and file system helpers.
//
// Parsers never fail: bytes they do not use are ignored (and counted where a
// count is asked for); a missing text yields 0. Values that do not fit
// saturate at the 64-bit limits instead of overflowing.
namespace gdrUtil {

bool reverseText(char* text, int32_t n = -1);
int32_t copyText(char* dst, const char* src, int32_t n = -1);
int32_t boundedLength(const char* text, int32_t n);

// Buffers must hold at least 21 bytes.
int32_t int64ToDecimal(int64_t value, char* buffer);
int32_t int64ToString(int64_t value, gdrString& out);

// Truncating decimal text of x with at most maxFrac fraction digits. The
// buffer must hold kDecimalBufferSize + maxFrac bytes. NaN gives "nan",
// infinities "inf"/"-inf"; |x| >= 2^63 is written from its exact integer value.
constexpr int32_t kDecimalBufferSize = 330;
int32_t doubleToDecimal(double x, int32_t maxFrac, char* buffer);

int64_t parseInteger(const char* text, int32_t* badCount = nullptr);
int64_t parseIntegerN(const char* text, int32_t n, int32_t* badCount = nullptr);
int64_t parseInt64(const char* text);
int64_t parseInt64N(const char* text, int32_t n);
int64_t parseGroupedInteger(const char* text, int32_t* badCount = nullptr);
int64_t parseGroupedIntegerN(const char* text, int32_t n, int32_t* badCount = nullptr);
int64_t parseDigits(const char* text);
int64_t parseDigitsN(const char* text, int32_t n);
double parseDouble(const char* text, char sep = '.');
double parseDoubleN(const char* text, int32_t n, char sep = '.');

// -1 no text, 0 not a number, 1 whole number, 3 with a non-zero fraction.
int32_t classifyNumber(const char* text, char sep = '.');

int32_t bitLength(uint64_t v);
uint64_t lowBitMask(int32_t n);

bool isNumberTextChar(unsigned char c);
bool isNonTextChar(unsigned char c);

bool sinCos(double angle, double& s, double& c);

// Paths are engine paths (through the codec and the path resolver).
bool fileExists(const char* path);
bool removeFile(const char* path);
bool renameFile(const char* from, const char* to);

} // namespace gdrUtil

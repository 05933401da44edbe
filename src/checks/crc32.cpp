#include "checks/crc32.h"
#include <cpuid.h>
#include <immintrin.h>

namespace {

// Table 0 is the classic byte-at-a-time table; table k advances a byte's
// contribution by k further zero bytes, so that eight bytes fold in one step.
struct Crc32Tables {
    uint32_t t[8][256];
};

// Built on first use rather than stored in the program: 8 KB less to ship.
void MakeTables(Crc32Tables &tables)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; k++)
        for (int i = 0; i < 256; i++) {
            uint32_t c = tables.t[k - 1][i];
            tables.t[k][i] = (c >> 8) ^ tables.t[0][c & 0xFF];
        }
}

Crc32Tables tables;
bool tablesMade;

} // namespace

void Crc32Prepare()
{
    if (!tablesMade) {
        MakeTables(tables);
        tablesMade = true;
    }
}

namespace {

const Crc32Tables &Tables()
{
    Crc32Prepare();
    return tables;
}

inline uint32_t Load32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const void *data, size_t size)
{
    const auto &t = Tables().t;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    uint32_t c = ~crc;
    for (; size >= 8; p += 8, size -= 8) {
        uint32_t lo = c ^ Load32(p);
        uint32_t hi = Load32(p + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; p++, size--)
        c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

namespace {

// Folds 16-byte blocks with carry-less multiplication: four lanes at a time
// while the data lasts, then one, then a Barrett reduction to 32 bits. The
// constants are powers of x modulo the CRC-32 polynomial, bit-reflected.
// `size` is at least 64 and a multiple of 16; `c` is the inverted register.
__attribute__((target("pclmul,sse4.1")))
uint32_t FoldBlocks(uint32_t c, const unsigned char *p, size_t size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);  // x^(512+32), x^(512-32)
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);  // x^(128+32), x^(128-32)
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);                // x^64
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);  // mu, P(x)
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
// Macros rather than helpers: a helper would need the same target attribute,
// and on x86 one returning a vector changes the calling convention.
#define load(q) _mm_loadu_si128(reinterpret_cast<const __m128i *>(q))
#define fold(x, k, next) \
    _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next)

    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x0 = fold(x0, k1k2, load(p));
        x1 = fold(x1, k1k2, load(p + 16));
        x2 = fold(x2, k1k2, load(p + 32));
        x3 = fold(x3, k1k2, load(p + 48));
    }
    x0 = fold(fold(fold(x0, k3k4, x1), k3k4, x2), k3k4, x3);
    for (; size >= 16; p += 16, size -= 16)
        x0 = fold(x0, k3k4, load(p));

    // 128 bits to 64, 64 to 32, then the Barrett reduction.
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, k3k4, 0x10));
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), k5, 0x00), _mm_srli_si128(x0, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
#undef load
#undef fold
}

bool DetectClmul()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx & bit_PCLMUL) && (ecx & bit_SSE4_1);
}

// Decided once, before any thread can ask.
const bool hasClmul = DetectClmul();

} // namespace

bool Crc32HasClmul()
{
    return hasClmul;
}

uint32_t Crc32UpdateClmul(uint32_t crc, const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    if (size >= 64) {
        size_t body = size & ~size_t(15);
        crc = ~FoldBlocks(~crc, p, body);
        p += body;
        size -= body;
    }
    return Crc32UpdateTable(crc, p, size);
}

uint32_t Crc32Update(uint32_t crc, const void *data, size_t size)
{
    return Crc32HasClmul() ? Crc32UpdateClmul(crc, data, size) : Crc32UpdateTable(crc, data, size);
}

namespace {

// Product of two polynomials modulo the CRC polynomial, both bit-reflected
// (the top bit stands for x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = 0x80000000u; bit; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

} // namespace

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    // Appending lengthB bytes multiplies A's remainder by x^(8 lengthB); the
    // power is built from x^(2^k) by squaring.
    uint32_t power = 0x80000000u;   // x^0
    uint32_t square = 0x40000000u;  // x^1, then x^2, x^4, ...
    for (uint64_t bits = lengthB * 8; bits; bits >>= 1) {
        if (bits & 1)
            power = MultiplyModP(power, square);
        square = MultiplyModP(square, square);
    }
    return MultiplyModP(power, crcA) ^ crcB;
}

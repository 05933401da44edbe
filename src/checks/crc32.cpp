#include "checks/crc32.h"

namespace {

// Table 0 is the classic byte-at-a-time table; table k advances a byte's
// contribution by k further zero bytes, so that eight bytes fold in one step.
struct Crc32Tables {
    uint32_t t[8][256];
};

constexpr Crc32Tables MakeTables()
{
    Crc32Tables tables{};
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
    return tables;
}

constexpr Crc32Tables kTables = MakeTables();

inline uint32_t Load32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const void *data, size_t size)
{
    const auto &t = kTables.t;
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

// The one entry point for the program: a kernel using carry-less
// multiplication, picked by a processor feature test, would be chosen here.
uint32_t Crc32Update(uint32_t crc, const void *data, size_t size)
{
    return Crc32UpdateTable(crc, data, size);
}

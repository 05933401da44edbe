// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320).
#pragma once
#include <stddef.h>
#include <stdint.h>

// Makes the tables the CRC uses; called by the first CRC, and before summing
// on more than one thread.
void Crc32Prepare();

// Continues a CRC over more data; start from 0 for a new one.
uint32_t Crc32Update(uint32_t crc, const void *data, size_t size);

// The portable table-driven kernel behind Crc32Update, eight bytes per step.
// Same contract; kept callable so that a faster kernel chosen at run time can
// be checked against it.
uint32_t Crc32UpdateTable(uint32_t crc, const void *data, size_t size);

// The kernel using carry-less multiplication (PCLMULQDQ with SSE4.1), several
// times faster; Crc32Update takes it when the processor has those.
bool Crc32HasClmul();
uint32_t Crc32UpdateClmul(uint32_t crc, const void *data, size_t size);

// The CRC of A followed by B, from the CRCs of A and of B and B's length, so
// that parts of a file can be summed apart.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

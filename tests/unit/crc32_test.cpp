/*
 * Checks the CRC-32 kernels against published values and a slow bitwise reference, then checks the
 * file reader built on the same sum. The known values come first because they also pin
 * ReferenceCrc32, the yardstick of the later tests. Test data comes from a fixed generator, so a
 * failing length or offset fails again on the next run. The file tests cover content, size and
 * sharing with other programs.
 */
#include <gtest/gtest.h>
#include "checks/crc32.h"
#include "checks/integrity.h"
#include "installations.h"
#include "test_support.h"

namespace {

// Reproducible bytes without a pattern that a wrong table could match by chance.
std::string PseudoRandomBytes(size_t size, uint32_t state)
{
    std::string bytes(size, '\0');
    for (char &b : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // From state 1 the next state is 1015568748, which gives the byte 60.
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

TEST(Crc32, KnownValues)
{
    // The 32 zero bytes catch a kernel that leaves out the initial inversion: zeros would then
    // leave its sum at 0. They need the counted constructor, as a literal would end at the first
    // null.
    struct Case { std::string data; uint32_t crc; } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926},
        {"a", 0xE8B7BE43},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
        {std::string(32, '\0'), 0x190A55AD},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.crc, Crc32Update(0, c.data.data(), c.data.size())) << c.data;
        EXPECT_EQ(c.crc, Crc32UpdateTable(0, c.data.data(), c.data.size())) << c.data;
        EXPECT_EQ(c.crc, ReferenceCrc32(c.data)) << c.data;
    }
}

namespace {

// Every kernel the program can pick, so that a processor without the fast
// instructions gets the same answers as one with them.
struct Kernel { const char *name; uint32_t (*update)(uint32_t, const void *, size_t); };

std::vector<Kernel> Kernels()
{
    std::vector<Kernel> kernels = {{"entry point", Crc32Update}, {"table", Crc32UpdateTable}};
    // Calling this kernel on a processor without the instructions would end the test program, so
    // it is listed only after the check.
    if (Crc32HasClmul())
        kernels.push_back({"carry-less multiplication", Crc32UpdateClmul});
    return kernels;
}

// Every length up to 4096, each at an alignment of its own.
void ExpectMatchesTheBitwiseDefinition(const Kernel &k)
{
    // The 16 spare bytes cover the offset: the longest piece, 4096 bytes from offset 15, ends at
    // 4111 of 4112.
    const std::string data = PseudoRandomBytes(4096 + 16, 1);
    uint32_t state = 7;
    for (size_t len = 0; len <= 4096; len++) {
        state = state * 1664525u + 1013904223u;
        size_t offset = (state >> 16) % 16;
        // The reference gets a copy while the kernel reads in place, so the offset puts only the
        // kernel to the test.
        const uint32_t expected = ReferenceCrc32(data.substr(offset, len));
        // The ASSERT stops at the first wrong length but leaves only this helper; the calling test
        // goes on to its next kernel.
        ASSERT_EQ(expected, k.update(0, data.data() + offset, len)) << k.name << ", length " << len;
    }
}

} // namespace

TEST(Crc32, ThePortableKernelMatchesTheBitwiseDefinitionForEveryLengthAndAlignment)
{
    ExpectMatchesTheBitwiseDefinition({"table", Crc32UpdateTable});
    ExpectMatchesTheBitwiseDefinition({"entry point", Crc32Update});
}

// The fast kernel can only run where the processor has the instructions.
TEST(Crc32, TheCarrylessKernelMatchesTheBitwiseDefinitionForEveryLengthAndAlignment)
{
    if (!Crc32HasClmul())
        GTEST_SKIP() << "this processor has no carry-less multiplication (PCLMULQDQ with SSE4.1)";
    ExpectMatchesTheBitwiseDefinition({"carry-less multiplication", Crc32UpdateClmul});
}

TEST(Crc32, EveryKernelAgreesOnRandomPiecesOfALargeBuffer)
{
    const std::string data = PseudoRandomBytes(4 * 1024 * 1024, 5);
    uint32_t state = 11;
    for (int i = 0; i < 40; i++) {
        state = state * 1664525u + 1013904223u;
        size_t offset = state % 4096;
        state = state * 1664525u + 1013904223u;
        // The remainder keeps the piece inside the buffer. The first offset is 1518, so len is at
        // most 4192785 and the piece ends by 4194303 of 4194304.
        size_t len = state % (data.size() - offset);
        uint32_t start = state * 2654435761u;   // continuing from an arbitrary earlier CRC
        // The table kernel is the yardstick here because ReferenceCrc32 is given no starting
        // value; the whole buffer is compared with the reference once, after the loop.
        const uint32_t expected = Crc32UpdateTable(start, data.data() + offset, len);
        for (const Kernel &k : Kernels())
            ASSERT_EQ(expected, k.update(start, data.data() + offset, len)) << k.name << " at " << offset << "+" << len;
    }
    EXPECT_EQ(ReferenceCrc32(data), Crc32Update(0, data.data(), data.size()));
}

TEST(Crc32, ContinuesAcrossPieces)
{
    const std::string data = PseudoRandomBytes(1000, 2);
    const uint32_t whole = ReferenceCrc32(data);
    // Splits 0 and 1000 leave one piece empty, which must pass the running CRC through unchanged;
    // 7, 8 and 9 lie around an eight-byte boundary.
    for (size_t split : {0, 1, 7, 8, 9, 500, 999, 1000}) {
        uint32_t crc = Crc32Update(0, data.data(), split);
        EXPECT_EQ(whole, Crc32Update(crc, data.data() + split, data.size() - split)) << split;
    }
}

TEST(FileCrc32, SmallFiles)
{
    TempDir dir;
    struct Case { std::string data; uint32_t crc; } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes(dir / L"f", c.data));
        // A value no case expects, so that a success which never wrote the result is noticed;
        // starting from 0 would hide that for the empty file.
        uint32_t crc = 0xDEADBEEF;
        EXPECT_TRUE(FileCrc32((dir / L"f").c_str(), &crc));
        EXPECT_EQ(c.crc, crc);
    }
}

TEST(FileCrc32, StreamsLargeFilesInBlocks)
{
    // Many read blocks and a tail shorter than one.
    TempDir dir;
    const std::string data = PseudoRandomBytes(3 * 1024 * 1024 + 12345, 3);
    ASSERT_TRUE(WriteBytes(dir / L"big.dll", data));
    uint32_t crc = 0;
    ASSERT_TRUE(FileCrc32((dir / L"big.dll").c_str(), &crc));
    EXPECT_EQ(ReferenceCrc32(data), crc);
}

TEST(FileCrc32, FailsWhenTheFileCannotBeOpened)
{
    TempDir dir;
    ASSERT_TRUE(MakeFolders(dir / L"folder"));
    ASSERT_TRUE(WriteBytes(dir / L"locked", "x"));
    // Share mode 0 refuses any further open for reading, even from this same process.
    HANDLE lock = CreateFileW((dir / L"locked").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    for (const wchar_t *name : {L"missing", L"folder", L"locked"}) {
        uint32_t crc = 0;
        EXPECT_FALSE(FileCrc32((dir / name).c_str(), &crc)) << Utf8(name);
    }
    CloseHandle(lock);
}

TEST(FileCrc32, ReadsAFileThatAnotherProgramHasOpenForWriting)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"busy", "123456789"));
    // The other program lets others read and write; a reader that denied
    // writers could not open the file at all.
    HANDLE other = CreateFileW((dir / L"busy").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    uint32_t crc = 0;
    EXPECT_TRUE(FileCrc32((dir / L"busy").c_str(), &crc));
    EXPECT_EQ(0xCBF43926u, crc);
    // Held open until after the read, since the sharing is what is tested, and closed before dir
    // removes its folder.
    CloseHandle(other);
}

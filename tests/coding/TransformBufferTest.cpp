#include "coding/FileTransform.h"
#include "files/PageBuffer.h"
#include "files/posix/SysIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool onPageBoundary(const void *p)
{
    return reinterpret_cast<std::uintptr_t>(p) % PageBuffer::pageSize() == 0;
}

// Keeps the allocator's state odd: a freed large block (which raises
// glibc's mmap threshold), live blocks of odd sizes, one of them above it.
class OddHeap {
public:
    OddHeap()
    {
        std::free(std::malloc(1 << 20));
        for (const std::size_t size : { 1u, 17u, 4095u, 300001u, 24u })
            m_blocks.emplace_back(new unsigned char[size]);
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
};

TEST(PageBufferTest, StartsOnAPageAndHoldsWhatWasAsked)
{
    OddHeap heap;
    for (const std::size_t size : { std::size_t { 0 }, std::size_t { 1 }, PageBuffer::pageSize() - 1,
             PageBuffer::pageSize() + 1, kTransformBufferSize }) {
        PageBuffer buffer(size);
        EXPECT_TRUE(onPageBoundary(buffer.data())) << size;
        // Writable to the end (the sanitizer build checks the bounds).
        std::memset(buffer.data(), 0xa5, size ? size : 1);
    }
}

// Records where the transform's reads and writes put their data.
class BufferIo : public SysIo {
public:
    std::vector<const void *> reads;
    std::vector<const void *> writes;

    ssize_t read(int fd, void *buffer, std::size_t count) override
    {
        reads.push_back(buffer);
        return SysIo::read(fd, buffer, count);
    }
    ssize_t write(int fd, const void *buffer, std::size_t count) override
    {
        if (fd != m_lockFd)
            writes.push_back(buffer);
        return SysIo::write(fd, buffer, count);
    }
    // The lock's few bytes of text are no file data.
    int open(const char *path, int flags, mode_t mode) override
    {
        const int fd = SysIo::open(path, flags, mode);
        if (IsLockPath(path))
            m_lockFd = fd;
        else if (fd == m_lockFd)
            m_lockFd = -1; // its number, used again
        return fd;
    }

private:
    int m_lockFd = -1;
};

class TransformBufferTest : public ::testing::TestWithParam<std::size_t> { };

TEST_P(TransformBufferTest, KernelCopiesGoToAPageBoundaryAfterOddAllocations)
{
    TempFolder dir;
    const std::string path = dir.file("data.bin");
    const std::string plain = PatternBytes(GetParam(), 3);
    WriteFile(path, plain);

    struct Reporter : TransformReporter {
        void ReportRefusal(TransformRefusal) override { ADD_FAILURE() << "refused"; }
    } reporter;
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword("aligned");
    ws.DeriveKey();
    OddHeap heap;
    BufferIo io;
    {
        ScopedSysIo scoped(io);
        ASSERT_EQ(TransformFile(path, dir.folder(), ws.m_key, reporter), TransformResult::Replaced);
    }
    ASSERT_FALSE(io.reads.empty());
    ASSERT_FALSE(io.writes.empty());
    for (const void *p : io.reads)
        EXPECT_TRUE(onPageBoundary(p)) << "read into " << p;
    for (const void *p : io.writes)
        EXPECT_TRUE(onPageBoundary(p)) << "write from " << p;
    EXPECT_TRUE(ReadFile(path) == ExpectedTransform(plain, "aligned"));
}

// Smaller than the buffer (sized to the file), and several buffers.
INSTANTIATE_TEST_SUITE_P(Sizes, TransformBufferTest, ::testing::Values(100, 3 * kTransformBufferSize + 37),
    [](const auto &info) { return "Bytes" + std::to_string(info.param); });

// XorWithKey against byte i XOR key[i mod 64], for data at every offset
// from a 16-byte boundary and sizes around the block.
struct XorCase {
    std::size_t offset;
    std::size_t size;
};

class XorWithKeyTest : public ::testing::TestWithParam<XorCase> { };

TEST_P(XorWithKeyTest, IsByteIXorKeyIModBlockAtAnyAddress)
{
    const XorCase c = GetParam();
    unsigned char key[KEY_SIZE];
    for (std::size_t i = 0; i < KEY_SIZE; ++i)
        key[i] = static_cast<unsigned char>(0x9d * i + 0x31);
    const std::string plain = PatternBytes(c.size, 5);
    // Guard bytes on both sides must stay as they are.
    std::vector<unsigned char> memory(c.offset + c.size + 64, 0x5a);
    std::memcpy(memory.data() + c.offset, plain.data(), c.size);

    XorWithKey(memory.data() + c.offset, c.size, key);

    for (std::size_t i = 0; i < memory.size(); ++i) {
        const bool inside = i >= c.offset && i < c.offset + c.size;
        const unsigned char expected = inside
            ? static_cast<unsigned char>(plain[i - c.offset] ^ key[(i - c.offset) % KEY_SIZE])
            : 0x5a;
        ASSERT_EQ(memory[i], expected) << "byte " << i;
    }
}

std::vector<XorCase> xorCases()
{
    std::vector<XorCase> cases;
    for (const std::size_t offset : { 0, 1, 8, 15 })
        for (const std::size_t size : { 0, 1, 15, 16, 17, 63, 64, 65, 128, 129, 1000 })
            cases.push_back({ offset, size });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, XorWithKeyTest, ::testing::ValuesIn(xorCases()), [](const auto &info) {
    return "At" + std::to_string(info.param.offset) + "Bytes" + std::to_string(info.param.size);
});

} // namespace
